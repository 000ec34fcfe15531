// kalvor2.wasm: the entry points of the web page. The page's module (web/kalvor2.js) hands in
// its key presses and timer ends and draws what the session shows; the parameter file lives in
// the browser's storage through the imports below. One program runs at a time; beginning again
// starts a fresh one, as running the program again would. The notes viewer is lis's own page,
// over the file's bytes that the page fetched.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/cp437.hpp"
#include "base/utf8.hpp"
#include "page_text.hpp"
#include "page_view.hpp"
#include "panel/main_loop.hpp"
#include "panel/panel_layout.hpp"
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

// The notes viewer: the file's bytes, and lis's page over them (or the report that the file
// could not be read, shown until a key).
std::string viewerBytes;
std::optional<lis::PageView> viewer;
std::string viewerReport;
std::uint32_t viewerSerial = 0;
constexpr std::uint32_t kNormal = 0x07;
constexpr std::uint32_t kReverse = 0x70;

bool ViewerShown() { return viewer.has_value() || !viewerReport.empty(); }

// Writes UTF-8 `text` into the row from its first column on, one cell a character; what the
// row lacks room for is cut.
void PutRow(std::size_t row, std::string_view text, std::uint32_t colours) {
  std::size_t column = 0;
  while (!text.empty() && column < kScreenColumns) {
    const Utf8Char decoded = DecodeUtf8(text);
    text.remove_prefix(decoded.Length);
    const int width = lis::ColumnsOf(decoded.CodePoint);
    if (width == 0) continue;  // a combining mark stays with the cell before it
    cells[row * kScreenColumns + column++] = static_cast<std::uint32_t>(decoded.CodePoint) | colours << 24;
    if (width == 2 && column < kScreenColumns) cells[row * kScreenColumns + column++] = ' ' | colours << 24;
  }
}

void DrawViewer() {
  cells.fill(' ' | kNormal << 24);
  if (viewer) {
    const lis::PageFrame frame = viewer->Frame();
    for (std::size_t row = 0; row < frame.Rows.size() && row < kScreenRows; ++row) PutRow(row, frame.Rows[row], kNormal);
    PutRow(kScreenRows - 1, frame.Status, kReverse);
    return;
  }
  std::size_t row = 0;
  lis::ForEachRow(viewerReport, kScreenColumns, true, [&](const lis::ScreenLine& line) {
    if (row < kScreenRows) PutRow(row++, line.Text, kNormal);
  });
}

void CloseViewer() {
  viewer.reset();
  viewerReport.clear();
  viewerBytes.clear();
  ++viewerSerial;
  if (page) page->session.HoldEnded(page->session.Hold());
}

// A row of the screen shown, as UTF-8 (rows from 1).
std::string RowText(const Screen& screen, int row) {
  std::string text;
  for (int column = 0; column < kScreenColumns; ++column) {
    AppendUtf8(text, cp437::ToUnicode(screen.Cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column)].Character));
  }
  return text;
}

// The text from `from` on up to a gap of two blanks, without its blanks at either end.
std::string Phrase(std::string_view text, std::size_t from) {
  if (from >= text.size()) return {};
  text.remove_prefix(from);
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  text = text.substr(0, text.find("  "));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// The number written just before `label` on the row (as in "3.688 Mhz min"); empty when the
// row has no such label or no number there.
std::string NumberBefore(std::string_view row, std::string_view label) {
  const std::size_t at = row.find(label);
  if (at == std::string_view::npos) return {};
  std::size_t end = at;
  while (end > 0 && row[end - 1] == ' ') --end;
  std::size_t begin = end;
  while (begin > 0 && row[begin - 1] != ' ') --begin;
  return std::string(row.substr(begin, end - begin));
}

constexpr std::array<std::string_view, kItemCount> kItemNames = {
    "lunghezza della bobina", "spire", "diametro del supporto", "capacità minima", "capacità massima",
    "induttanza voluta"};

// What a screen reader says after a key: the notice of a pause (the save confirmation among
// them), the selected item with its value as shown, and the main results, in Italian as the
// panel is.
std::string Announcement() {
  if (!page) return {};
  const Screen& screen = page->session.Shown();
  std::string said;
  for (int row = 1; row <= kScreenRows; ++row) {
    const std::string text = RowText(screen, row);
    const std::size_t open = text.find("*** ");
    const std::size_t close = open == std::string::npos ? open : text.find(" ***", open + 4);
    if (close != std::string::npos) said += text.substr(open + 4, close - open - 4) + ". ";
  }
  if (page->session.CurrentState() != WebSession::State::kWaiting) return said;
  const DesignState& design = page->program.Panel().Design;
  const int selected = ToWhole(design.Selection);
  if (selected >= 1 && selected <= kItemCount) {
    const layout::Place field = layout::FieldOf(static_cast<Item>(selected)).At;
    const std::string row = RowText(screen, field.Row);
    // The field's column counts characters; the row's text is UTF-8.
    std::size_t byte = 0;
    for (int column = 1; column < field.Column && byte < row.size(); ++column) {
      byte += DecodeUtf8(std::string_view(row).substr(byte)).Length;
    }
    said += std::string(kItemNames[static_cast<std::size_t>(selected - 1)]) + ": " + Phrase(row, byte) + ". ";
  }
  std::string inductance;
  std::string minimum;
  std::string maximum;
  for (int row = 1; row <= kScreenRows; ++row) {
    const std::string text = RowText(screen, row);
    if (inductance.empty()) inductance = NumberBefore(text, " µH");
    if (minimum.empty()) minimum = NumberBefore(text, " Mhz min");
    if (maximum.empty()) maximum = NumberBefore(text, " Mhz max");
  }
  if (!inductance.empty()) said += "Induttanza " + inductance + " µH. ";
  if (!minimum.empty() || !maximum.empty()) {
    said += "Accordo da " + (minimum.empty() ? std::string("—") : minimum) + " a " +
            (maximum.empty() ? std::string("—") : maximum) + " MHz.";
  }
  while (!said.empty() && said.back() == ' ') said.pop_back();
  return said;
}

std::string announcement;

}  // namespace

extern "C" {

// Starts a program; `executableIntact` is the page's verdict on the wasm's own bytes: 1 when
// they match the hash the build wrote, 0 when they do not or no hash was written.
KALVOR_EXPORT(kalvor_begin) void Begin(int executableIntact) {
  viewer.reset();
  viewerReport.clear();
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

// Where the page writes `size` bytes: the notes file it fetched for the viewer, or the reason
// it could not, before kalvor_viewer_open or kalvor_viewer_failed.
KALVOR_EXPORT(kalvor_viewer_bytes) char* ViewerBytes(int size) {
  viewerBytes.assign(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  return viewerBytes.data();
}

// Opens the viewer over the bytes written, titled with the file's name.
KALVOR_EXPORT(kalvor_viewer_open) void ViewerOpen() {
  if (!page) return;
  viewerReport.clear();
  viewer.emplace(viewerBytes, page->session.ViewerFile(), true, lis::PageSize{kScreenRows, kScreenColumns});
  ++viewerSerial;
}

// The file could not be read, for the reason written: lis reports it and waits for a key.
KALVOR_EXPORT(kalvor_viewer_failed) void ViewerFailed() {
  if (!page) return;
  viewer.reset();
  viewerReport = "lis: impossibile aprire " + page->session.ViewerFile() + ": " + viewerBytes +
                 " Premere un tasto per tornare.";
  ++viewerSerial;
}

// A key press in the viewer (as kalvor_press): 1 when the viewer takes it, 0 when it is the
// browser's. A key that leaves the viewer ends its hold, and the program goes on.
KALVOR_EXPORT(kalvor_viewer_press) int ViewerPress(int codeLength, std::uint32_t typed, int modifiers) {
  if (!ViewerShown() || codeLength < 0 || static_cast<std::size_t>(codeLength) > keyCode.size()) return 0;
  const WebKeyInput input = WebKeyPress(std::string_view(keyCode.data(), static_cast<std::size_t>(codeLength)),
                                        static_cast<char32_t>(typed), modifiers);
  if (input.Type == WebKeyInput::Kind::kNotTaken) return 0;
  if (!viewer) {
    CloseViewer();  // any key after the report
    return 1;
  }
  if (input.Type != WebKeyInput::Kind::kKey) return 1;
  const lis::Action action = lis::ActionOfKey(input.Key);
  if (action == lis::Action::kQuit) {
    CloseViewer();
  } else if (viewer->Apply(action)) {
    ++viewerSerial;
  }
  return 1;
}

// The text for a screen reader after a key (see Announcement), NUL-ended UTF-8.
KALVOR_EXPORT(kalvor_announcement) const char* AnnouncementText() {
  announcement = Announcement();
  return announcement.c_str();
}

KALVOR_EXPORT(kalvor_viewer_shown) int ViewerIsShown() { return ViewerShown() ? 1 : 0; }

// Changes whenever the screen shown does.
KALVOR_EXPORT(kalvor_shown_serial) std::uint32_t ShownSerial() {
  return (page ? page->session.ShownSerial() : 0) + viewerSerial;
}

// The screen shown, the viewer's while it is open, as kScreenRows × kScreenColumns cells (see
// `cells`).
KALVOR_EXPORT(kalvor_cells) const std::uint32_t* Cells() {
  if (ViewerShown()) {
    DrawViewer();
  } else if (page) {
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
