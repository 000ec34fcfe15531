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
#include "base/palette.hpp"
#include "base/utf8.hpp"
#include "lis/page_text.hpp"
#include "lis/page_view.hpp"
#include "panel/main_loop.hpp"
#include "panel/spoken_summary.hpp"
#include "web/web_keyboard.hpp"
#include "web/web_platform.hpp"
#include "web/speakable_text.hpp"
#include "web/web_session.hpp"

#define KALVOR_IMPORT(name) __attribute__((import_module("kalvor2"), import_name(#name)))
#define KALVOR_EXPORT(name) __attribute__((export_name(#name)))

extern "C" {
// The size of the bytes kept under the name, or -1 when there are none.
KALVOR_IMPORT(storage_size) int StorageSize(const char* name, int nameLength);
// Copies the bytes kept under the name to `into`, which has room for StorageSize of them.
KALVOR_IMPORT(storage_read) void StorageRead(const char* name, int nameLength, char* into);
// Keeps the bytes under the name: 1 when kept, else why not (see kRefusals).
KALVOR_IMPORT(storage_write) int StorageWrite(const char* name, int nameLength, const char* bytes, int length);
}

namespace {

using namespace kalvor;

// Why the browser's storage refused a write, by storage_write's answer: 0, -1, -2.
constexpr std::array<std::string_view, 3> kRefusals = {
    "il browser ha rifiutato la scrittura",
    "la memoria del browser per questo sito è piena",
    "la memoria del browser è disattivata per questo sito",
};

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
    const int answer = StorageWrite(name.data(), static_cast<int>(name.size()), bytes.data(), static_cast<int>(bytes.size()));
    ++writes_;
    lastRefusal_ = answer == 1 ? std::string_view{} : kRefusals[static_cast<std::size_t>(std::clamp(-answer, 0, 2))];
    return answer == 1;
  }
  // How many writes were asked for, and why the last one was refused (empty: it was kept).
  std::uint32_t Writes() const { return writes_; }
  std::string_view LastRefusal() const { return lastRefusal_; }

 private:
  std::uint32_t writes_ = 0;
  std::string_view lastRefusal_;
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

// What the screen reader was last told, and the panel it was told of.
std::string announcement;
std::optional<PanelFacts> toldFacts;
// The panel's facts after the last step, computed once for the two texts that tell of them
// (what changed, and the whole panel); every step that can change the panel announces itself,
// which forgets them.
std::optional<PanelFacts> stepFacts;
const PanelFacts& StepFacts() {
  if (!stepFacts) stepFacts = FactsOf(page->program.Panel());
  return *stepFacts;
}
std::uint32_t toldWrites = 0;

// The viewer's page as text, one row a line, the frame and block characters left out.
std::string ViewerText() {
  std::string text;
  const auto line = [&text](std::string_view row) {
    const std::string said = SpeakableText(row);
    if (said.empty()) return;
    if (!text.empty()) text += '\n';
    text += said;
  };
  if (viewer) {
    for (const std::string& row : viewer->Frame().Rows) line(row);
  } else {
    line(viewerReport);
  }
  return text;
}

// What the page tells a screen reader once something happened: the notice of a pause (the
// opening notice, or the save's outcome with its reason), what the last key changed on the
// panel, where the notes stand, or the end.
std::string Announcement() {
  if (!page) return {};
  switch (page->session.CurrentState()) {
    case WebSession::State::kPause:
      if (page->storage.Writes() != toldWrites) {
        toldWrites = page->storage.Writes();
        return SpokenSave(page->storage.LastRefusal().empty(), page->storage.LastRefusal());
      }
      return std::string(SpokenSplash());
    case WebSession::State::kViewer:
      if (viewer) return "Note: " + SpeakableText(viewer->Frame().Status) + ".";
      return ViewerShown() ? SpeakableText(viewerReport) : "Apertura delle note.";
    case WebSession::State::kEnded: return "KALVOR-2 è terminato. Invio o il pulsante lo avviano di nuovo.";
    case WebSession::State::kWaiting: break;
  }
  if (page->program.FailureReport()) return *page->program.FailureReport() + ". Un tasto termina.";
  const PanelFacts& facts = StepFacts();
  std::string said = SpokenChange(toldFacts.value_or(facts), facts);
  toldFacts = facts;
  return said;
}

// Tells the screen reader what the step of the program just taken came to.
void Announce() {
  stepFacts.reset();
  announcement = Announcement();
}

}  // namespace

extern "C" {

// Starts a program; `executableIntact` is the page's verdict on the wasm's own bytes: 1 when
// they match the hash the build wrote, 0 when they do not or no hash was written.
KALVOR_EXPORT(kalvor_begin) void Begin(int executableIntact) {
  viewer.reset();
  viewerReport.clear();
  page.reset();
  page = std::make_unique<Page>(executableIntact == 1 ? ExecutableCheck::kIntact : ExecutableCheck::kAltered);
  toldFacts.reset();
  toldWrites = 0;
  page->session.Begin();
  Announce();
}

// Where the page writes a key's `code` (ASCII) before kalvor_press.
KALVOR_EXPORT(kalvor_key_code) char* KeyCode() { return keyCode.data(); }

// One keydown: its code (written at kalvor_key_code), the one character its key typed (0 for a
// named key) and its modifiers (Shift 1, Alt 2, Ctrl 4, Meta 8). Returns 1 when the page takes
// the key, so that the browser must not act on it too.
KALVOR_EXPORT(kalvor_press) int Press(int codeLength, std::uint32_t typed, int modifiers) {
  if (!page || codeLength < 0 || static_cast<std::size_t>(codeLength) > keyCode.size()) return 0;
  const std::optional<KeyInput> input = WebKeyPress(
      std::string_view(keyCode.data(), static_cast<std::size_t>(codeLength)), static_cast<char32_t>(typed), modifiers);
  const bool taken = page->session.Press(input);
  Announce();
  return taken ? 1 : 0;
}

KALVOR_EXPORT(kalvor_hold_ended) void HoldEnded(std::uint32_t hold) {
  if (!page) return;
  page->session.HoldEnded(hold);
  Announce();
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
  Announce();
}

// The file could not be read, for the reason written: lis reports it and waits for a key.
KALVOR_EXPORT(kalvor_viewer_failed) void ViewerFailed() {
  if (!page) return;
  viewer.reset();
  viewerReport = "lis: impossibile aprire " + page->session.ViewerFile() + ": " + viewerBytes +
                 " Premere un tasto per tornare.";
  ++viewerSerial;
  Announce();
}

// A key press in the viewer (as kalvor_press): 1 when the viewer takes it, 0 when it is the
// browser's. A key that leaves the viewer ends its hold, and the program goes on.
KALVOR_EXPORT(kalvor_viewer_press) int ViewerPress(int codeLength, std::uint32_t typed, int modifiers) {
  if (!ViewerShown() || codeLength < 0 || static_cast<std::size_t>(codeLength) > keyCode.size()) return 0;
  const std::optional<KeyInput> input = WebKeyPress(
      std::string_view(keyCode.data(), static_cast<std::size_t>(codeLength)), static_cast<char32_t>(typed), modifiers);
  if (!input) return 0;
  if (!viewer) {
    CloseViewer();  // any key after the report
  } else if (input->IsKey()) {
    const lis::Action action = lis::ActionOfKey(input->Key);
    if (action == lis::Action::kQuit) {
      CloseViewer();
    } else if (viewer->Apply(action)) {
      ++viewerSerial;
    }
  }
  Announce();
  return 1;
}

// The text for a screen reader after the last step (see Announcement), NUL-ended UTF-8.
KALVOR_EXPORT(kalvor_announcement) const char* AnnouncementText() { return announcement.c_str(); }

// Everything the panel shows, or the notes' page while the viewer is open, as text for a
// screen reader to read line by line: lines ended by "\n", NUL-ended UTF-8.
KALVOR_EXPORT(kalvor_screen_text) const char* ScreenText() {
  static std::string text;
  text.clear();
  if (ViewerShown()) {
    text = ViewerText();
  } else if (page && page->session.CurrentState() != WebSession::State::kEnded && !page->program.FailureReport()) {
    for (const std::string& line : SpokenResults(StepFacts())) {
      if (!text.empty()) text += '\n';
      text += line;
    }
  }
  return text.c_str();
}

// The sixteen PC colours as 0xRRGGBB, the one palette the cells are painted in.
KALVOR_EXPORT(kalvor_palette) const std::uint32_t* Palette() {
  static const std::array<std::uint32_t, kVgaPalette.size()> packed = [] {
    std::array<std::uint32_t, kVgaPalette.size()> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = PackedRgb(kVgaPalette[i]);
    return colours;
  }();
  return packed.data();
}

KALVOR_EXPORT(kalvor_viewer_shown) int ViewerIsShown() { return ViewerShown() ? 1 : 0; }

// The panel's page shown, or shown under the notes or a pause: 1 or 2 (P).
KALVOR_EXPORT(kalvor_panel_page) int PanelPage() { return page && page->program.Panel().Second.Shown ? 2 : 1; }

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
