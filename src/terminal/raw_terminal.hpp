// A terminal taken by a program that reads keys and writes its own screen (the notes viewer):
// the keyboard raw with the signal handling kalvor2 has too (a signal that ends the program
// gives the terminal back first, a stop gives it back and the continuation takes it again),
// the screen taken and given back, and key presses read through the one KeyDecoder, with its
// Esc time-out, as the panel reads them.
#pragma once

#include <termios.h>

#include <optional>
#include <string_view>

#include "base/key_event.hpp"
#include "terminal/key_decoder.hpp"

namespace kalvor {

class RawTerminal {
 public:
  // Takes the terminal of `in` and `out`. `take` and `giveBack` are the bytes that take the
  // screen over and give it back (empty: the screen stays as it is). With `dropTypedAhead`
  // keys typed before are dropped; without it a key typed as soon as a prompt showed counts.
  RawTerminal(int in, int out, std::string_view take, std::string_view giveBack, bool dropTypedAhead);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  // False when the terminal could not be taken: nothing was changed.
  bool Active() const { return active_; }

  struct Read {
    enum class Kind {
      kKey,    // `Key` was pressed
      kWoken,  // a signal came first (a resize, a continuation), or a stop in the background
      kGone,   // the terminal cannot be read any more
    };
    Kind What = Kind::kKey;
    KeyEvent Key{};
  };
  // Waits for the next key press, without time-out.
  Read NextKey();

  // Whether NextKey would have something at once: a key, the rest of a sequence, a signal's
  // news or the end of the input. Waits for nothing.
  bool InputWaiting();

  // Whether the terminal was resized, or taken again after a stop (its screen is gone), since
  // the last call.
  bool TakeResized();
  bool TakeRepaint();

 private:
  int in_;
  int out_;
  std::string_view take_;
  std::string_view giveBack_;
  bool active_ = false;
  bool gone_ = false;
  bool resized_ = false;
  bool repaint_ = false;
  termios saved_{};
  KeyDecoder decoder_;
  std::optional<KeyEvent> ahead_;  // a key InputWaiting took from the decoder
};

}  // namespace kalvor
