#include "platform/terminal/key_decoder.hpp"

namespace kalvor {

// Placeholder until the decoder is built: every byte is a key with no scan code.
void KeyDecoder::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    decoded_.push_back(DecodedInput{DecodedInput::Kind::kKey, KeyEvent{static_cast<std::uint8_t>(c), 0}, 0});
  }
}
bool KeyDecoder::Incomplete() const { return !pending_.empty(); }
void KeyDecoder::Flush() { pending_.clear(); }
bool KeyDecoder::Next(DecodedInput& input) {
  if (decoded_.empty()) return false;
  input = decoded_.front();
  decoded_.pop_front();
  return true;
}

}  // namespace kalvor
