// Turns the bytes a terminal sends for key presses into PC key presses (character code and
// scan code of a US keyboard), and recognises the terminal's replies to the keyboard queries.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/key_event.hpp"

namespace kalvor {

struct DecodedInput {
  enum class Kind {
    kKey,               // a key press (or repeat) that gives `Key`
    kModifierPress,     // a bare Shift, Ctrl or Alt press: ends a pause, gives no KeyEvent
    kProtocolFlags,     // reply to the keyboard-protocol query (CSI ? flags u): `Value`
    kDeviceAttributes,  // reply to the primary device-attributes request (CSI ? ... c)
  };
  Kind Type = Kind::kKey;
  KeyEvent Key;
  int Value = 0;
  friend bool operator==(const DecodedInput&, const DecodedInput&) = default;
};

class KeyDecoder {
 public:
  // Decodes `bytes`; complete inputs are queued for Next(). A sequence cut short at the end
  // of `bytes` waits for the rest.
  void Feed(std::string_view bytes);

  // True while the bytes fed so far end in the middle of a possible sequence (a lone ESC
  // among them): the caller waits a short time-out for more, then calls Flush().
  bool Incomplete() const;

  // Takes what is pending as complete: a lone ESC becomes the Esc key.
  void Flush();

  // The next decoded input, in the order the bytes came.
  bool Next(DecodedInput& input);
  bool Empty() const { return decoded_.empty(); }

 private:
  std::string pending_;
  std::deque<DecodedInput> decoded_;
};

}  // namespace kalvor
