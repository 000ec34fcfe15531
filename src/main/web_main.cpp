// kalvor2.wasm: the entry points of the web page. The page's module (web/kalvor2.js) hands in
// its key presses and timer ends and draws what the session shows; the parameter file lives in
// the browser's storage through the imports below. One program runs at a time; beginning again
// starts a fresh one, as running the program again would.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/cp437.hpp"
#include "panel/main_loop.hpp"
#include "web/web_keyboard.hpp"
#include "web/web_platform.hpp"
#include "web/web_session.hpp"

#define KALVOR_IMPORT(name) __attribute__((import_module("kalvor2"), import_name(#name)))
#define KALVOR_EXPORT(name) __attribute__((export_name(#name)))

extern "C" {
// The size of the bytes kept under the name, or -1 when there are none.
KALVOR_IMPORT(storage_size) int StorageSize(const char* name, int nameLength);
// Copies the bytes kept under the name to `into`, which has room for StorageSize of them.
KALVOR_IMPORT(storage_read) void StorageRead(const char* name, int nameLength, char* into);
// Keeps the bytes under the name; 0 when the storage refused them.
KALVOR_IMPORT(storage_write) int StorageWrite(const char* name, int nameLength, const char* bytes, int length);
}

namespace {

using namespace kalvor;

class BrowserStorage final : public ByteStorage {
 public:
  std::optional<std::string> Load(std::string_view name) override {
    const int size = StorageSize(name.data(), static_cast<int>(name.size()));
    if (size < 0) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    StorageRead(name.data(), static_cast<int>(name.size()), bytes.data());
    return bytes;
  }
  bool Store(std::string_view name, std::string_view bytes) override {
    return StorageWrite(name.data(), static_cast<int>(name.size()), bytes.data(), static_cast<int>(bytes.size())) != 0;
  }
};

struct Page {
  explicit Page(ExecutableCheck executable)
      : platform(storage, executable), program(platform), steps(program), session(platform, steps) {}
  BrowserStorage storage;
  WebPlatform platform;
  Program program;
  StepsOf<Program> steps;
  WebSession session;
};

std::unique_ptr<Page> page;
std::array<char, 64> keyCode{};
// Each cell as the page draws it: the glyph's code point in bits 0-20, the PC colour
// attribute in bits 24-31.
std::array<std::uint32_t, kScreenRows * kScreenColumns> cells{};

}  // namespace

extern "C" {

// Starts a program; `executableIntact` is the page's verdict on the wasm's own bytes: 1 when
// they match the hash the build wrote, 0 when they do not or no hash was written.
KALVOR_EXPORT(kalvor_begin) void Begin(int executableIntact) {
  page.reset();
  page = std::make_unique<Page>(executableIntact == 1 ? ExecutableCheck::kIntact : ExecutableCheck::kAltered);
  page->session.Begin();
}

// Where the page writes a key's `code` (ASCII) before kalvor_press.
KALVOR_EXPORT(kalvor_key_code) char* KeyCode() { return keyCode.data(); }

// One keydown: its code (written at kalvor_key_code), the one character its key typed (0 for a
// named key) and its modifiers (Shift 1, Alt 2, Ctrl 4, Meta 8). Returns 1 when the page takes
// the key, so that the browser must not act on it too.
KALVOR_EXPORT(kalvor_press) int Press(int codeLength, std::uint32_t typed, int modifiers) {
  if (!page || codeLength < 0 || static_cast<std::size_t>(codeLength) > keyCode.size()) return 0;
  const WebKeyInput input = WebKeyPress(std::string_view(keyCode.data(), static_cast<std::size_t>(codeLength)),
                                        static_cast<char32_t>(typed), modifiers);
  return page->session.Press(input) ? 1 : 0;
}

KALVOR_EXPORT(kalvor_hold_ended) void HoldEnded(std::uint32_t hold) {
  if (page) page->session.HoldEnded(hold);
}

// 0 waiting for a key, 1 a pause, 2 the notes viewer, 3 ended.
KALVOR_EXPORT(kalvor_state) int State() { return page ? static_cast<int>(page->session.CurrentState()) : 3; }
KALVOR_EXPORT(kalvor_hold) std::uint32_t Hold() { return page ? page->session.Hold() : 0; }
// The time of the pause shown, in milliseconds; -1 when it lasts until a key press.
KALVOR_EXPORT(kalvor_hold_milliseconds) double HoldMilliseconds() {
  if (!page || !page->session.HoldTimeout()) return -1;
  return static_cast<double>(page->session.HoldTimeout()->count()) / 1000.0;
}
KALVOR_EXPORT(kalvor_exit_status) int ExitStatus() { return page ? page->session.ExitStatus() : 0; }
KALVOR_EXPORT(kalvor_viewer_file) const char* ViewerFile() { return page ? page->session.ViewerFile().c_str() : ""; }

// Changes whenever the screen shown does.
KALVOR_EXPORT(kalvor_shown_serial) std::uint32_t ShownSerial() { return page ? page->session.ShownSerial() : 0; }

// The screen shown, as kScreenRows × kScreenColumns cells (see `cells`).
KALVOR_EXPORT(kalvor_cells) const std::uint32_t* Cells() {
  if (page) {
    const Screen& screen = page->session.Shown();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const Cell& cell = screen.Cells[i];
      cells[i] = static_cast<std::uint32_t>(cp437::ToUnicode(cell.Character)) |
                 static_cast<std::uint32_t>(cell.Colours.Value) << 24;
    }
  }
  return cells.data();
}

}  // extern "C"
