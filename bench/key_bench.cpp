// The cost of one key, end to end in-process: the key read, its dispatch, the recalculation,
// the value fields and the frame the terminal writer makes of it. And the bytes each frame
// puts on the wire, side by side with ncurses painting the same frames.
#include <benchmark/benchmark.h>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include "base/cp437.hpp"
#include "panel/main_loop.hpp"
#include "platform/scripted_platform.hpp"
#include "platform/terminal/frame_writer.hpp"

namespace kalvor {
namespace {

constexpr KeyEvent kPlus{'+', 0x0D}, kMinus{'-', 0x0C}, kUp{0, 0x48}, kDown{0, 0x50}, kLetterA{'a', 0x1E};

// The program on the scripted platform, up to its first panel (splash ended by a Shift press).
struct PanelUp {
  PanelUp() {
    platform.PressModifierLater(std::chrono::milliseconds(1));
    app.Start();
  }

  // One pass of the main loop for `key`, then the frame bytes.
  std::size_t Key(KeyEvent key) {
    platform.TypeKey(key);
    app.Step();
    return writer.Render(app.ModelScreen()).size();
  }

  ScriptedPlatform platform;
  Program app{platform};
  FrameWriter writer{ColourMode::kIndexed256, GlyphMode::kUtf8};
};

long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void RunKeys(benchmark::State& state, KeyEvent first, KeyEvent second) {
  PanelUp panel;
  panel.writer.Render(panel.app.ModelScreen());
  bool flip = false;
  const long before = ResidentKilobytes();
  for (auto _ : state) {
    benchmark::DoNotOptimize(panel.Key(flip ? second : first));
    flip = !flip;
  }
  state.counters["rss_growth_kB"] = static_cast<double>(ResidentKilobytes() - before);
}

// "+" then "-" on the former diameter of the default design.
void BM_EditKey(benchmark::State& state) { RunKeys(state, kPlus, kMinus); }
// Down from item 3 to 4, then Up back.
void BM_SelectionMove(benchmark::State& state) { RunKeys(state, kDown, kUp); }
// A letter without a command: only the value fields are drawn again.
void BM_KeyWithoutCommand(benchmark::State& state) { RunKeys(state, kLetterA, kLetterA); }

BENCHMARK(BM_EditKey)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SelectionMove)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_KeyWithoutCommand)->Repetitions(5)->ReportAggregatesOnly(true);

// ncurses on xterm-256color painting into a memory file: every cell of each frame is put on
// its standard screen and refresh() sends what changed, by its own optimiser.
class CursesPainter {
 public:
  CursesPainter() {
    std::setlocale(LC_ALL, "C.UTF-8");
    memory_ = memfd_create("curses-frames", 0);
    output_ = fdopen(memory_, "w");
    input_ = std::fopen("/dev/null", "r");
    screen_ = newterm("xterm-256color", output_, input_);
    set_term(screen_);
    start_color();
    curs_set(0);
    resizeterm(kScreenRows, kScreenColumns);
  }
  ~CursesPainter() {
    endwin();
    delscreen(screen_);
    std::fclose(output_);
    std::fclose(input_);
  }

  // The bytes refresh() wrote for `screen`.
  long Paint(const Screen& screen) {
    const long before = Written();
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const Cell& cell = screen.At(row, column);
        const wchar_t glyph[2] = {static_cast<wchar_t>(cp437::ToUnicode(cell.Character)), 0};
        cchar_t wide;
        setcchar(&wide, glyph, 0, Pair(cell.Colours), nullptr);
        mvadd_wch(row - 1, column - 1, &wide);
      }
    }
    refresh();
    return Written() - before;
  }

 private:
  short Pair(Attribute attribute) {
    auto [it, added] = pairs_.try_emplace(attribute.Value, static_cast<short>(pairs_.size() + 1));
    if (added) {
      init_pair(it->second, static_cast<short>(NearestIndexed256(kVgaPalette[attribute.Foreground()])),
                static_cast<short>(NearestIndexed256(kVgaPalette[attribute.Background()])));
    }
    return it->second;
  }
  long Written() {
    std::fflush(output_);
    struct stat info {};
    fstat(memory_, &info);
    return info.st_size;
  }

  int memory_ = -1;
  FILE* output_ = nullptr;
  FILE* input_ = nullptr;
  SCREEN* screen_ = nullptr;
  std::map<std::uint8_t, short> pairs_;
};

// Bytes per frame: a full repaint, "+" on the diameter at the defaults, Down from item 3;
// each beside what ncurses writes for the same frames.
void BM_BytesPerFrame(benchmark::State& state) {
  for (auto _ : state) {
    PanelUp panel;
    CursesPainter curses;
    const Screen& model = panel.app.ModelScreen();
    const double fullOurs = static_cast<double>(panel.writer.Render(model).size());
    const double fullCurses = static_cast<double>(curses.Paint(model));
    const double plusOurs = static_cast<double>(panel.Key(kPlus));
    const double plusCurses = static_cast<double>(curses.Paint(model));
    const double downOurs = static_cast<double>(panel.Key(kDown));
    const double downCurses = static_cast<double>(curses.Paint(model));
    state.counters["full_ours"] = fullOurs;
    state.counters["full_ncurses"] = fullCurses;
    state.counters["plus_ours"] = plusOurs;
    state.counters["plus_ncurses"] = plusCurses;
    state.counters["down_ours"] = downOurs;
    state.counters["down_ncurses"] = downCurses;
    state.counters["plus_of_full_pct"] = 100.0 * plusOurs / fullOurs;
    state.counters["ratio_full"] = fullOurs / fullCurses;
    state.counters["ratio_plus"] = plusOurs / plusCurses;
    state.counters["ratio_down"] = downOurs / downCurses;
  }
}
BENCHMARK(BM_BytesPerFrame)->Iterations(1);

}  // namespace
}  // namespace kalvor

BENCHMARK_MAIN();
