// kalvor2.exe in a real console: run under wine in a tmux pane, whose console wine draws on
// the pane's terminal, typed into with send-keys and read back glyph by glyph and colour by
// colour against the same golden screens as the model; a save and a reload, a save refused,
// the notes command through a COMSPEC of the test's own, Ctrl+C as a key, Esc.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/golden_screen.hpp"
#include "support/tmux_session.hpp"

namespace kalvor::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSavedAfterPlus = " 300 \r\n 30 \r\n 301 \r\n 10 \r\n 10 \r\n";
constexpr std::string_view kDefaultsFile = " 300 \r\n 30 \r\n 300 \r\n 10 \r\n 10 \r\n";

fs::path ProgramDirectory() { return fs::path(KALVOR_WINDOWS_BIN); }

// A path of this machine as the Windows programs under wine see it: on drive Z:.
std::string WindowsPath(const fs::path& path) {
  std::string out = "Z:" + path.string();
  for (char& c : out) c = c == '/' ? '\\' : c;
  return out;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<Screen> Golden(const std::string& name) {
  return ReadGolden(fs::path(KALVOR_SOURCE_DIR) / "tests" / "panel" / "golden" / (name + ".txt"));
}

// wine's console writes the console's default colours, grey on black, as the terminal's own
// default colours; they are taken back as the PC colours they stand for.
TerminalScreen AsConsoleColours(TerminalScreen screen) {
  for (int row = 1; row <= screen.Rows(); ++row) {
    for (int column = 1; column <= screen.Columns(); ++column) {
      TerminalCell& cell = screen.At(row, column);
      if (cell.Foreground == kDefaultColour) cell.Foreground = 7;
      if (cell.Background == kDefaultColour) cell.Background = 0;
      cell.Written = true;
    }
  }
  return screen;
}

// kalvor2.exe under wine in a pane of its own; the tests' wine prefix, quiet.
class WineConsole {
 public:
  WineConsole() : tmux_(Options()) {}

  TmuxSession& Tmux() { return tmux_; }
  const fs::path& Work() const { return tmux_.WorkDirectory(); }

  bool Start() { return tmux_.Run({KALVOR_WINE, (ProgramDirectory() / "kalvor2.exe").string()}); }

  // Started with COMSPEC set to `comspec`. wine sets COMSPEC from its registry over whatever
  // the environment says, so the variable is set by a command interpreter in between, as a
  // Windows user's own would.
  bool StartWithComspec(const std::string& comspec) {
    return tmux_.Run({KALVOR_WINE, "cmd", "/c",
                      "set COMSPEC=" + comspec + "&& " + WindowsPath(ProgramDirectory() / "kalvor2.exe")});
  }

  // The pane equal to `golden`, cell for cell (waiting for the frame to arrive whole): "" or
  // the rows that differ.
  std::string Shows(const Screen& golden) {
    tmux_.WaitUntil([&](const TerminalScreen& screen) { return CompareWithModel(AsConsoleColours(screen), golden).empty(); });
    return CompareWithModel(AsConsoleColours(tmux_.Capture()), golden);
  }

  bool WaitForFile(const fs::path& name, std::string_view contents) {
    const auto deadline = TmuxSession::Clock::now() + TmuxSession::kWait;
    while (TmuxSession::Clock::now() < deadline) {
      if (ReadFile(Work() / name) == contents) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  static TmuxOptions Options() {
    TmuxOptions options;
    options.Environment["WINEPREFIX"] = KALVOR_WINE_PREFIX;
    options.Environment["WINEDEBUG"] = "-all";
    options.Environment["HOME"] = fs::path(KALVOR_WINE_PREFIX).parent_path().string();
    return options;
  }

  TmuxSession tmux_;
};

TEST(WindowsConsole, TheFirstPanelIsTheGoldenScreenWithTheCursorHidden) {
  KALVOR_REQUIRE_TMUX();
  WineConsole console;
  const std::optional<Screen> golden = Golden("defaults");
  ASSERT_TRUE(golden.has_value());
  ASSERT_TRUE(console.Start());
  ASSERT_TRUE(EndSplash(console.Tmux())) << console.Tmux().CaptureText();
  EXPECT_EQ(console.Shows(*golden), "");
  EXPECT_FALSE(console.Tmux().CursorVisible());
  EXPECT_TRUE(fs::is_empty(console.Work())) << "showing the panel writes no file";
}

struct KeysCase {
  const char* Reason;
  std::vector<std::string> Keys;
  const char* Golden;
  friend void PrintTo(const KeysCase& c, std::ostream* out) { *out << c.Reason; }
};

class KeysOnTheConsole : public ::testing::TestWithParam<KeysCase> {};

TEST_P(KeysOnTheConsole, GiveTheGoldenScreen) {
  KALVOR_REQUIRE_TMUX();
  const KeysCase& c = GetParam();
  WineConsole console;
  const std::optional<Screen> golden = Golden(c.Golden);
  ASSERT_TRUE(golden.has_value());
  ASSERT_TRUE(console.Start());
  ASSERT_TRUE(EndSplash(console.Tmux())) << console.Tmux().CaptureText();
  for (const std::string& key : c.Keys) console.Tmux().SendKeys({key});
  EXPECT_EQ(console.Shows(*golden), "") << c.Reason;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeysOnTheConsole,
    ::testing::Values(KeysCase{"q recomputes: nothing changes", {"q"}, "defaults"},
                      KeysCase{"+ steps the diameter up", {"+"}, "diameter_plus"},
                      KeysCase{"Down selects the minimum capacitance", {"Down"}, "selection_4"},
                      KeysCase{"PgDn takes the large step up", {"PageDown"}, "diameter_310"},
                      KeysCase{"Up twice selects the length", {"Up", "Up"}, "selection_1"},
                      KeysCase{"N shows the accuracy line", {"n"}, "accuracy_defaults"},
                      KeysCase{"Enter on the diameter recomputes", {"Enter"}, "defaults"},
                      KeysCase{"Ctrl+C is a key without a command, not the end", {"C-c", "+"}, "diameter_plus"}));

TEST(WindowsConsole, ASaveComesBackAfterARestart) {
  KALVOR_REQUIRE_TMUX();
  const std::optional<Screen> golden = Golden("diameter_plus");
  ASSERT_TRUE(golden.has_value());
  std::string saved;
  {
    WineConsole console;
    ASSERT_TRUE(console.Start());
    ASSERT_TRUE(EndSplash(console.Tmux())) << console.Tmux().CaptureText();
    console.Tmux().SendKeys({"+", "m"});
    ASSERT_TRUE(console.WaitForFile("PARAM.DAT", kSavedAfterPlus)) << ReadFile(console.Work() / "PARAM.DAT");
    EXPECT_EQ(console.Shows(*golden), "") << "the panel after the confirmation";
    console.Tmux().SendKeys({"Escape"});
    EXPECT_EQ(console.Tmux().WaitForExit(), 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(console.Work())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"PARAM.DAT"}) << "no temporary file stays";
    saved = ReadFile(console.Work() / "PARAM.DAT");
  }
  WineConsole again;
  std::ofstream(again.Work() / "PARAM.DAT", std::ios::binary) << saved;
  ASSERT_TRUE(again.Start());
  ASSERT_TRUE(EndSplash(again.Tmux())) << again.Tmux().CaptureText();
  EXPECT_EQ(again.Shows(*golden), "") << "the saved design, loaded at start";
}

TEST(WindowsConsole, ARefusedSaveSaysNotSavedAndKeepsTheFile) {
  KALVOR_REQUIRE_TMUX();
  WineConsole console;
  const fs::path file = console.Work() / "PARAM.DAT";
  std::ofstream(file, std::ios::binary) << kDefaultsFile;
  // No write permission: wine shows the file as read-only.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(console.Start());
  ASSERT_TRUE(EndSplash(console.Tmux())) << console.Tmux().CaptureText();
  console.Tmux().SendKeys({"+", "m"});
  EXPECT_TRUE(console.Tmux().WaitUntil([](const TerminalScreen& screen) {
    return screen.RowText(21, 30, 50) == " *** NON SALVATO *** ";
  })) << console.Tmux().CaptureText();
  const std::optional<Screen> golden = Golden("diameter_plus");
  ASSERT_TRUE(golden.has_value());
  EXPECT_EQ(console.Shows(*golden), "") << "the design is kept";
  EXPECT_EQ(ReadFile(file), kDefaultsFile);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(console.Work())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"PARAM.DAT"}) << "no temporary file stays";
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

TEST(WindowsConsole, TheNotesRunThroughComspecAndThePanelComesBack) {
  KALVOR_REQUIRE_TMUX();
  WineConsole console;
  const std::optional<Screen> golden = Golden("defaults");
  ASSERT_TRUE(golden.has_value());
  ASSERT_TRUE(console.StartWithComspec(WindowsPath(KALVOR_FAKE_COMSPEC)));
  ASSERT_TRUE(EndSplash(console.Tmux())) << console.Tmux().CaptureText();
  console.Tmux().SendKeys({"h"});
  const fs::path record = console.Work() / "comspec.txt";
  ASSERT_TRUE(console.Tmux().WaitUntil([&](const TerminalScreen&) { return ReadFile(record).find('\n') != std::string::npos; }))
      << console.Tmux().CaptureText();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string text = ReadFile(record);
  const std::string commandLine = text.substr(0, text.find('\n'));
  const std::string path = text.substr(text.find('\n') + 1);
  EXPECT_EQ(commandLine, "\"" + WindowsPath(KALVOR_FAKE_COMSPEC) + "\" /c lis note.txt");
  const std::string directory = WindowsPath(ProgramDirectory());
  EXPECT_TRUE(path.size() > directory.size() &&
              path.compare(path.size() - directory.size() - 1, directory.size() + 1, directory + "\n") == 0)
      << "the program's directory last on PATH: " << path;
  EXPECT_EQ(console.Shows(*golden), "") << "the panel drawn again";
  console.Tmux().SendKeys({"Escape"});
  EXPECT_EQ(console.Tmux().WaitForExit(), 0);
}

TEST(WindowsConsole, EscEndsWithStatusZero) {
  KALVOR_REQUIRE_TMUX();
  WineConsole console;
  ASSERT_TRUE(console.Start());
  ASSERT_TRUE(EndSplash(console.Tmux())) << console.Tmux().CaptureText();
  console.Tmux().SendKeys({"Escape"});
  EXPECT_EQ(console.Tmux().WaitForExit(), 0);
  EXPECT_TRUE(fs::is_empty(console.Work()));
}

}  // namespace
}  // namespace kalvor::test
