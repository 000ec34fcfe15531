#include "web/web_keyboard.hpp"

#include <array>
#include <optional>

#include "base/cp437.hpp"
#include "base/pc_keyboard.hpp"

namespace kalvor {
namespace {

using pc::PcKey;

// A key the PC has without a character of its own, by its KeyboardEvent code.
struct NamedKey {
  std::string_view Code;
  PcKey Key;
};

constexpr std::array kNamedKeys = {
    NamedKey{"ArrowUp", PcKey::kUp},           NamedKey{"ArrowDown", PcKey::kDown},
    NamedKey{"ArrowLeft", PcKey::kLeft},       NamedKey{"ArrowRight", PcKey::kRight},
    NamedKey{"PageUp", PcKey::kPageUp},        NamedKey{"PageDown", PcKey::kPageDown},
    NamedKey{"Home", PcKey::kHome},            NamedKey{"End", PcKey::kEnd},
    NamedKey{"Insert", PcKey::kInsert},        NamedKey{"Delete", PcKey::kDelete},
    NamedKey{"F1", PcKey::kF1},                NamedKey{"F2", PcKey::kF2},
    NamedKey{"F3", PcKey::kF3},                NamedKey{"F4", PcKey::kF4},
    NamedKey{"F5", PcKey::kF5},                NamedKey{"F6", PcKey::kF6},
    NamedKey{"F7", PcKey::kF7},                NamedKey{"F8", PcKey::kF8},
    NamedKey{"F9", PcKey::kF9},                NamedKey{"F10", PcKey::kF10},
    NamedKey{"F11", PcKey::kF11},              NamedKey{"F12", PcKey::kF12},
    NamedKey{"Enter", PcKey::kEnter},          NamedKey{"Tab", PcKey::kTab},
    NamedKey{"Escape", PcKey::kEsc},           NamedKey{"Backspace", PcKey::kBackspace},
    NamedKey{"NumpadEnter", PcKey::kPadEnter}, NamedKey{"NumpadAdd", PcKey::kPadPlus},
    NamedKey{"NumpadSubtract", PcKey::kPadMinus}, NamedKey{"NumpadMultiply", PcKey::kPadStar},
    NamedKey{"NumpadDivide", PcKey::kPadSlash},
};

// The keypad's digits and point: with NumLock on they type, with it off they are the cursor
// keys of the same position, which the PC gives for them with Shift.
constexpr std::array kPadKeys = {
    NamedKey{"Numpad0", PcKey::kPad0}, NamedKey{"Numpad1", PcKey::kPad1}, NamedKey{"Numpad2", PcKey::kPad2},
    NamedKey{"Numpad3", PcKey::kPad3}, NamedKey{"Numpad4", PcKey::kPad4}, NamedKey{"Numpad5", PcKey::kPad5},
    NamedKey{"Numpad6", PcKey::kPad6}, NamedKey{"Numpad7", PcKey::kPad7}, NamedKey{"Numpad8", PcKey::kPad8},
    NamedKey{"Numpad9", PcKey::kPad9}, NamedKey{"NumpadDecimal", PcKey::kPadDot},
};

// The keys that type a character, by position: the character of the US key there.
struct PositionKey {
  std::string_view Code;
  char UsCharacter;
};

constexpr std::array kPositionKeys = {
    PositionKey{"Backquote", '`'},   PositionKey{"Minus", '-'},        PositionKey{"Equal", '='},
    PositionKey{"BracketLeft", '['}, PositionKey{"BracketRight", ']'}, PositionKey{"Backslash", '\\'},
    PositionKey{"Semicolon", ';'},   PositionKey{"Quote", '\''},       PositionKey{"Comma", ','},
    PositionKey{"Period", '.'},      PositionKey{"Slash", '/'},        PositionKey{"Space", ' '},
};

std::optional<PcKey> Find(std::string_view code, const auto& table) {
  for (const NamedKey& entry : table) {
    if (entry.Code == code) return entry.Key;
  }
  return std::nullopt;
}

// The US character at the position of `code`; 0 for a position the US keyboard lacks.
char UsCharacterAt(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return static_cast<char>(code[3] - 'A' + 'a');
  }
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') return code[5];
  for (const PositionKey& entry : kPositionKeys) {
    if (entry.Code == code) return entry.UsCharacter;
  }
  return 0;
}

WebKeyInput Key(KeyEvent key) { return WebKeyInput{WebKeyInput::Kind::kKey, key}; }
WebKeyInput BarePress() { return WebKeyInput{WebKeyInput::Kind::kBarePress, KeyEvent{}}; }

// A key that typed `character` at the position of scan code `scanCode`.
WebKeyInput Typed(char32_t character, std::uint8_t scanCode) {
  const auto code = cp437::FromUnicode(character);
  if (!code) return BarePress();
  return Key(KeyEvent{*code, scanCode});
}

constexpr bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

WebKeyInput WebKeyPress(std::string_view code, char32_t typed, int modifiers) {
  if ((modifiers & kWebMeta) != 0) return WebKeyInput{};
  const int mods = modifiers & (pc::kShiftBit | pc::kAltBit | pc::kCtrlBit);
  const bool ctrl = (mods & pc::kCtrlBit) != 0;
  const bool alt = (mods & pc::kAltBit) != 0;

  if (const auto key = Find(code, kNamedKeys)) return Key(pc::PcKeyEvent(*key, mods));
  if (const auto key = Find(code, kPadKeys)) {
    const bool numLockOn = typed != 0;
    return Key(pc::PcKeyEvent(*key, numLockOn ? mods & ~pc::kShiftBit : mods | pc::kShiftBit));
  }
  // Pause is Break with Ctrl held; alone it stops a PC and gives no key.
  if (code == "Pause") return ctrl ? Key(KeyEvent{0, 0}) : BarePress();
  // Modifiers alone, the lock keys, the keys the PC keyboard lacks, dead keys and input methods.
  if (typed < 0x20 || typed == 0x7F || (typed >= 0x80 && typed < 0xA0)) return BarePress();

  // By position where the event says it, else by the character as a terminal would.
  const char usCharacter = UsCharacterAt(code);
  const char32_t position = usCharacter != 0 ? static_cast<char32_t>(usCharacter) : typed;
  const std::uint8_t scanCode = pc::UsScan(position);

  // Ctrl and Alt together with a character that is not the US one of the key are AltGr, which
  // types the layout's third character.
  const bool altGraph = ctrl && alt && usCharacter != 0 && Lower(typed) != static_cast<char32_t>(usCharacter);
  if (altGraph) return Typed(typed, scanCode);
  if (alt) return scanCode != 0 ? Key(KeyEvent{0, scanCode}) : BarePress();
  if (ctrl) {
    // Ctrl works on the letter of the key; a layout letter that is no ASCII one falls back to
    // the US letter at its position.
    const char32_t letter = IsAsciiLetter(typed) || usCharacter == 0 ? typed : static_cast<char32_t>(usCharacter);
    const auto control = pc::ControlCharacter(letter);
    if (!control) return BarePress();
    return Typed(*control, scanCode);
  }
  return Typed(typed, scanCode);
}

}  // namespace kalvor
