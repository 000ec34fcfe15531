// What the program tells the terminal about the keyboard, and the short negotiation behind it.
// Where the terminal speaks the kitty keyboard protocol, every key comes as an escape code with
// its press, repeat and release events, the bare modifier keys included; elsewhere xterm's
// modifyOtherKeys is asked for, so that Ctrl+M, Ctrl+[ and Ctrl+H are still told apart where
// the terminal can. All sequences are plain bytes to write to the terminal as they are; none
// of the calls allocates, so they may be made from the terminal's signal paths.
//
// The terminal layer drives it like this:
//
//   Open, after raw mode and after entering the alternate screen (kitty keeps one stack of
//   keyboard modes per screen, so the push and the pop must both happen on the alternate one):
//       write(EnterSequence());
//   Every DecodedInput of kind kProtocolFlags or kDeviceAttributes from the KeyDecoder:
//       write(OnInput(input));   // usually empty; the push once the terminal said yes
//     Those replies are not key presses: they end no pause and never become KeyEvents.
//   Before the terminal is handed away (RunCommand, Restore), still on the alternate screen:
//       write(WithdrawMode());   // empty when nothing is in force; safe to repeat
//   When it is taken back (after RunCommand), on the alternate screen again:
//       write(ReinstateMode());  // empty when there is nothing to put back
//   The signal handlers cannot ask; they are given WithdrawBytes() and ReinstateBytes() ready-
//   made whenever those change, for a stop and a continuation (SIGTSTP, SIGCONT).
//
// The query is answered within a round trip. If Restore comes while Negotiating(), the replies
// are still on their way: wait briefly for them or discard the pending input (tcflush) so that
// they do not land in the shell.
#pragma once

#include <string>
#include <string_view>

#include "terminal/key_decoder.hpp"

namespace kalvor {

class KeyboardProtocol {
 public:
  // The kitty flags pushed: 1 disambiguates Esc, Alt+key and Ctrl+key from the legacy bytes;
  // 2 adds repeat and release events (releases are dropped, repeats act like presses); 8
  // reports every key as an escape code, Enter, Tab, Backspace and the bare modifier presses
  // among them, which is what lets a lone Shift end a pause; 4 adds the key of the same
  // position on a US layout, which gives the PC scan code on any keyboard layout, and the
  // shifted key; 16 adds the text the key produces, which gives the character on any layout.
  static constexpr int kPushedFlags = 1 | 2 | 4 | 8 | 16;

  // The kitty query alone, sent on the user's screen before the alternate one is taken: its
  // answer is the flags the user's programs had there.
  static constexpr std::string_view kUserScreenQuery = "\x1b[?u";

  // The kitty query followed by a primary device-attributes request. Every terminal answers
  // the second; one that speaks the protocol answers the first before it. So the outcome is
  // known after one round trip, without a time-out. Starts the negotiation.
  std::string_view EnterSequence();

  // Takes a reply the decoder recognised (other kinds of input are ignored) and gives what
  // the terminal must be sent now: the push once the terminal is known to speak the
  // protocol, modifyOtherKeys once it is known not to (and looks able to take it).
  std::string_view OnInput(const DecodedInput& input);

  // True from EnterSequence() until the device-attributes reply has come.
  bool Negotiating() const { return negotiating_; }

  // Withdraws whatever keyboard mode is in force: gives the bytes that undo it (kitty pop or
  // modifyOtherKeys reset), empty when nothing is in force, and holds back any mode a later
  // reply settles on until ReinstateMode().
  std::string_view WithdrawMode();
  // Puts back the mode settled on: gives the bytes that do it, empty when there is none or it
  // is already in force.
  std::string_view ReinstateMode();

  // Kitty keeps a stack of keyboard flags per screen, and a command may push flags and end
  // without popping them. Gives the bytes that empty the stack of the screen showing and put
  // back the flags found there at start (first answer: the user's screen, second: the
  // alternate one), so that the shell and the panel get their keyboard back; empty where the
  // terminal does not speak the protocol.
  enum class Screen { kUser, kAlternate };
  std::string ForeignFlagsReset(Screen screen) const;

  // The bytes that would undo the mode in force now, and those that would put the mode settled
  // on back once undone; neither changes anything.
  std::string_view WithdrawBytes() const;
  std::string_view ReinstateBytes() const;

 private:
  enum class Mode { kNone, kKitty, kModifyOtherKeys };
  std::string_view Apply(Mode mode);

  bool negotiating_ = false;
  bool supported_ = false;
  bool handedAway_ = false;    // between WithdrawMode() and ReinstateMode()
  Mode chosen_ = Mode::kNone;  // what the negotiation settled on
  bool inForce_ = false;       // `chosen_` has been sent and not undone
  int flagAnswers_ = 0;        // kitty flags answers seen so far
  int userFlags_ = 0;          // the flags found on the user's screen at start
  int alternateFlags_ = 0;     // and on the alternate screen
};

}  // namespace kalvor
