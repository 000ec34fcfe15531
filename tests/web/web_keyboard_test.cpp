// The page's keyboard: each keydown, as a browser reports it, and the PC key press it gives.
#include "web/web_keyboard.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "terminal/key_decoder.hpp"

namespace kalvor {
namespace {

constexpr int kNone = 0;
constexpr int kShift = kWebShift;
constexpr int kAlt = kWebAlt;
constexpr int kCtrl = kWebCtrl;

constexpr WebKeyInput Key(int character, int scanCode) {
  return {WebKeyInput::Kind::kKey, KeyEvent{static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scanCode)}};
}
constexpr WebKeyInput kBare{WebKeyInput::Kind::kBarePress, {}};
constexpr WebKeyInput kNotTaken{WebKeyInput::Kind::kNotTaken, {}};

struct KeyCase {
  const char* Reason;
  const char* Code;
  char32_t Typed;  // the one character of the event's key; 0 for a key name
  int Modifiers;
  WebKeyInput Expected;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.Reason; }

class WebKeyboard : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WebKeyboard, GivesThePcKeyPress) {
  const KeyCase& c = GetParam();
  const WebKeyInput input = WebKeyPress(c.Code, c.Typed, c.Modifiers);
  EXPECT_EQ(input.Type, c.Expected.Type);
  EXPECT_EQ(int{input.Key.Character}, int{c.Expected.Key.Character});
  EXPECT_EQ(int{input.Key.ScanCode}, int{c.Expected.Key.ScanCode});
}

INSTANTIATE_TEST_SUITE_P(
    Events, WebKeyboard,
    ::testing::Values(
        KeyCase{"a letter types itself at its position", "KeyH", U'h', kNone, Key('h', 0x23)},
        KeyCase{"a capital letter keeps the letter's scan code", "KeyH", U'H', kShift, Key('H', 0x23)},
        KeyCase{"Ctrl with a letter gives its control character", "KeyH", U'h', kCtrl, Key(8, 0x23)},
        KeyCase{"Ctrl+M gives 13 with M's scan code, which saves", "KeyM", U'm', kCtrl, Key(13, 0x32)},
        KeyCase{"Ctrl+Shift+M is Ctrl+M still", "KeyM", U'M', kCtrl | kShift, Key(13, 0x32)},
        KeyCase{"Enter gives 13 with its own scan code", "Enter", 0, kNone, Key(13, 0x1C)},
        KeyCase{"Ctrl+Enter gives a line feed", "Enter", 0, kCtrl, Key(10, 0x1C)},
        KeyCase{"the keypad's Enter recomputes as Enter does", "NumpadEnter", 0, kNone, Key(13, 0x1C)},
        KeyCase{"Alt with a letter gives only the scan code", "KeyH", U'h', kAlt, Key(0, 0x23)},
        KeyCase{"Esc", "Escape", 0, kNone, Key(27, 0x01)},
        KeyCase{"an arrow by position", "ArrowDown", 0, kNone, Key(0, 0x50)},
        KeyCase{"Ctrl with an arrow gives the PC's other code", "ArrowUp", 0, kCtrl, Key(0, 0x8D)},
        KeyCase{"PgUp", "PageUp", 0, kNone, Key(0, 0x49)},
        KeyCase{"+ typed with Shift on the main keyboard", "Equal", U'+', kShift, Key('+', 0x0D)},
        KeyCase{"the keypad's + by position", "NumpadAdd", U'+', kNone, Key('+', 0x4E)},
        KeyCase{"the keypad's - by position", "NumpadSubtract", U'-', kNone, Key('-', 0x4A)},
        KeyCase{"a keypad digit with NumLock on types it", "Numpad4", U'4', kNone, Key('4', 0x4B)},
        KeyCase{"a keypad digit with NumLock off is the cursor key", "Numpad4", 0, kNone, Key(0, 0x4B)},
        KeyCase{"the keypad's point with NumLock off is Delete", "NumpadDecimal", 0, kNone, Key(0, 0x53)},
        KeyCase{"F1", "F1", 0, kNone, Key(0, 0x3B)},
        KeyCase{"Shift+F1", "F1", 0, kShift, Key(0, 0x54)},
        KeyCase{"Shift+Tab", "Tab", 0, kShift, Key(0, 0x0F)},
        KeyCase{"Ctrl+2 gives code 0", "Digit2", U'2', kCtrl, Key(0, 0x03)},
        KeyCase{"Ctrl+Break gives 0 with scan code 0", "Pause", 0, kCtrl, Key(0, 0)},
        KeyCase{"Pause alone only ends a pause", "Pause", 0, kNone, kBare},
        KeyCase{"a bare Shift ends a pause and gives no key", "ShiftLeft", 0, kShift, kBare},
        KeyCase{"a bare Ctrl likewise", "ControlRight", 0, kCtrl, kBare},
        KeyCase{"a bare Alt likewise", "AltLeft", 0, kAlt, kBare},
        KeyCase{"Caps Lock likewise", "CapsLock", 0, kNone, kBare},
        KeyCase{"a dead key likewise", "Quote", 0, kNone, kBare},
        KeyCase{"a layout's own letter in code page 437", "Semicolon", U'ò', kNone, Key(0x95, 0x27)},
        KeyCase{"a character code page 437 lacks only ends a pause", "KeyE", U'€', kNone, kBare},
        KeyCase{"AltGr types the layout's third character", "Semicolon", U'@', kCtrl | kAlt, Key('@', 0x27)},
        KeyCase{"another layout's letter keeps its position's scan code", "KeyQ", U'a', kNone, Key('a', 0x10)},
        KeyCase{"a key without a position goes by its character", "", U'h', kNone, Key('h', 0x23)},
        KeyCase{"space", "Space", U' ', kNone, Key(' ', 0x39)},
        KeyCase{"anything with Meta is the browser's", "KeyR", U'r', kWebMeta, kNotTaken},
        KeyCase{"a key the PC lacks only ends a pause", "F13", 0, kNone, kBare}));

// The same key, as a terminal sends it and as the browser reports it, is the same KeyEvent.
struct SameKeyCase {
  const char* Reason;
  std::string TerminalBytes;
  const char* Code;
  char32_t Typed;
  int Modifiers;
};

void PrintTo(const SameKeyCase& c, std::ostream* out) { *out << c.Reason; }

class SameKeyAsTheTerminal : public ::testing::TestWithParam<SameKeyCase> {};

TEST_P(SameKeyAsTheTerminal, GivesTheSameKeyEvent) {
  const SameKeyCase& c = GetParam();
  KeyDecoder decoder;
  decoder.Feed(c.TerminalBytes, KeyDecoder::Clock::time_point{});
  decoder.Flush();
  DecodedInput decoded;
  ASSERT_TRUE(decoder.Next(decoded));
  ASSERT_EQ(decoded.Type, DecodedInput::Kind::kKey);
  const WebKeyInput web = WebKeyPress(c.Code, c.Typed, c.Modifiers);
  ASSERT_EQ(web.Type, WebKeyInput::Kind::kKey);
  EXPECT_EQ(int{web.Key.Character}, int{decoded.Key.Character});
  EXPECT_EQ(int{web.Key.ScanCode}, int{decoded.Key.ScanCode});
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SameKeyAsTheTerminal,
    ::testing::Values(
        SameKeyCase{"a letter", "n", "KeyN", U'n', kNone},
        SameKeyCase{"a capital", "N", "KeyN", U'N', kShift},
        SameKeyCase{"Ctrl+M in the kitty protocol", "\x1b[109;5u", "KeyM", U'm', kCtrl},
        SameKeyCase{"Enter", "\r", "Enter", 0, kNone},
        SameKeyCase{"Alt with a letter", "\x1bh", "KeyH", U'h', kAlt},
        SameKeyCase{"Esc", "\x1b", "Escape", 0, kNone},
        SameKeyCase{"Up", "\x1b[A", "ArrowUp", 0, kNone},
        SameKeyCase{"Ctrl+Up", "\x1b[1;5A", "ArrowUp", 0, kCtrl},
        SameKeyCase{"PgDn", "\x1b[6~", "PageDown", 0, kNone},
        SameKeyCase{"F1", "\x1bOP", "F1", 0, kNone},
        SameKeyCase{"Shift+Tab", "\x1b[Z", "Tab", 0, kShift},
        SameKeyCase{"the keypad's + in application mode", "\x1bOk", "NumpadAdd", U'+', kNone},
        SameKeyCase{"a keypad digit in the kitty protocol", "\x1b[57403u", "Numpad4", U'4', kNone},
        SameKeyCase{"a code page 437 letter in UTF-8", "\xc3\xb2", "", U'ò', kNone}));

}  // namespace
}  // namespace kalvor
