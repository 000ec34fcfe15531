// Turns the bytes a terminal sends for key presses into PC key presses (character code and
// scan code of a US keyboard), and recognises the terminal's replies to the keyboard queries.
// It reads what xterm, VT220, rxvt, tmux and the Linux console send, xterm's modifyOtherKeys
// forms and the kitty keyboard protocol; the replies go to KeyboardProtocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "base/key_event.hpp"

namespace kalvor {

struct DecodedInput {
  enum class Kind {
    kKey,               // a key press (or repeat) that gives `Key`
    kModifierPress,     // a press that gives no KeyEvent but ends a pause: a bare Shift, Ctrl
                        // or Alt, Caps Lock and the like, a key the PC keyboard does not have
    kProtocolFlags,     // reply to the keyboard-protocol query (CSI ? flags u): `Value`
    kDeviceAttributes,  // reply to the primary device-attributes request (CSI ? ... c):
                        // `Value` is its first parameter, the terminal's class (1 VT100,
                        // 6 Linux console, 62 to 65 VT220 to VT525 and their emulators)
    kSynchronizedOutput,  // reply to the mode request for synchronized output (CSI ? 2026 ;
                          // state $ y): `Value` is the state, 1 or 2 where the terminal has it
  };
  Kind Type = Kind::kKey;
  KeyEvent Key;
  int Value = 0;
  friend bool operator==(const DecodedInput&, const DecodedInput&) = default;
};

class KeyDecoder {
 public:
  // Decodes `bytes`; complete inputs are queued for Next(). A sequence cut short at the end
  // of `bytes` waits for the rest. Unknown and malformed sequences are dropped whole.
  void Feed(std::string_view bytes);

  // True while the bytes fed so far end in the middle of a possible sequence (a lone ESC
  // among them): the caller waits a short time-out (about 25 ms) for more, then calls Flush().
  bool Incomplete() const;

  // Takes what is pending as complete: a lone ESC becomes the Esc key, ESC with one more
  // byte that could begin a sequence becomes Alt with that key, a cut-off UTF-8 character
  // is taken byte by byte as Latin-1, and a cut-off sequence is dropped.
  void Flush();

  // The next decoded input, in the order the bytes came.
  bool Next(DecodedInput& input);
  bool Empty() const { return decoded_.empty(); }

  // A sequence longer than this is no key: it is dropped up to its final byte, so that the
  // bytes waiting here stay bounded whatever the terminal sends.
  static constexpr std::size_t kMaxSequence = 256;

 private:
  void Decode(bool flushing);

  std::string pending_;
  bool skipping_ = false;  // inside an over-long sequence, dropping up to its end
  std::deque<DecodedInput> decoded_;
};

}  // namespace kalvor
