#include "platform/terminal/keyboard_protocol.hpp"

namespace kalvor {
namespace {

constexpr std::string_view kQuery = "\x1b[?u\x1b[c";
constexpr std::string_view kKittyPush = "\x1b[>31u";
constexpr std::string_view kKittyPop = "\x1b[<u";
static_assert(KeyboardProtocol::kPushedFlags == 31, "kKittyPush spells the flags out");

// Level 2 is the one that also reports Ctrl+M, Ctrl+[ and Ctrl+H apart from Enter, Esc and
// Backspace. Leaving out the value puts back the terminal's own setting rather than forcing 0.
constexpr std::string_view kModifyOtherKeysOn = "\x1b[>4;2m";
constexpr std::string_view kModifyOtherKeysReset = "\x1b[>4m";

// The device-attributes class from which a terminal parses private CSI sequences as ECMA-48
// says (VT220 and later). Older kernels' Linux console (class 6) would print the tail of
// "CSI > 4 ; 2 m" as text, and tmux (class 1) only forwards it when configured to.
constexpr int kFirstModernTerminalClass = 62;

}  // namespace

std::string_view KeyboardProtocol::EnterSequence() {
  negotiating_ = true;
  supported_ = false;
  chosen_ = Mode::kNone;
  return kQuery;
}

std::string_view KeyboardProtocol::OnInput(const DecodedInput& input) {
  if (!negotiating_) return {};
  switch (input.Type) {
    case DecodedInput::Kind::kProtocolFlags:
      supported_ = true;
      return Apply(Mode::kKitty);
    case DecodedInput::Kind::kDeviceAttributes:
      negotiating_ = false;
      if (supported_ || input.Value < kFirstModernTerminalClass) return {};
      return Apply(Mode::kModifyOtherKeys);
    case DecodedInput::Kind::kKey:
    case DecodedInput::Kind::kModifierPress:
    case DecodedInput::Kind::kSynchronizedOutput:
      break;
  }
  return {};
}

std::string_view KeyboardProtocol::Apply(Mode mode) {
  chosen_ = mode;
  // A reply that comes in while the terminal is handed away is remembered for the return.
  if (handedAway_) return {};
  return ResumeSequence();
}

std::string_view KeyboardProtocol::ExitSequence() {
  handedAway_ = true;
  if (!inForce_) return {};
  inForce_ = false;
  return chosen_ == Mode::kKitty ? kKittyPop : kModifyOtherKeysReset;
}

std::string_view KeyboardProtocol::ResumeSequence() {
  handedAway_ = false;
  if (inForce_ || chosen_ == Mode::kNone) return {};
  inForce_ = true;
  return chosen_ == Mode::kKitty ? kKittyPush : kModifyOtherKeysOn;
}

}  // namespace kalvor
