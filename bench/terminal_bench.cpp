// The bytes the terminal writer puts on the wire over a fixed sequence of keys that uses every
// panel command (editing, selection, N on and off, F on and off) and two resizes, side by side
// with ncurses painting the very same model screens into a memory file: use_default_colors and
// leaveok, as a user of ncurses would set them, on xterm-256color, whose terminfo entry gives
// both sides their capabilities.
#include <benchmark/benchmark.h>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "base/cp437.hpp"
#include "panel/main_loop.hpp"
#include "testing/scripted_platform.hpp"
#include "terminal/frame_writer.hpp"

namespace kalvor {
namespace {

constexpr const char* kTerm = "xterm-256color";

// ncurses painting model screens at the panel's place in a terminal of a given size.
class CursesPainter {
 public:
  explicit CursesPainter(bool colour) : colour_(colour) {
    std::setlocale(LC_ALL, "C.UTF-8");
    memory_ = memfd_create("curses-frames", 0);
    output_ = fdopen(memory_, "w");
    input_ = std::fopen("/dev/null", "r");
    screen_ = newterm(kTerm, output_, input_);
    set_term(screen_);
    if (colour_) {
      start_color();
      use_default_colors();
    }
    leaveok(stdscr, TRUE);
    curs_set(0);
    Resize(kScreenRows, kScreenColumns);
  }
  ~CursesPainter() {
    endwin();
    delscreen(screen_);
    std::fclose(output_);
    std::fclose(input_);
  }
  CursesPainter(const CursesPainter&) = delete;
  CursesPainter& operator=(const CursesPainter&) = delete;

  void Resize(int rows, int columns) {
    resizeterm(rows, columns);
    placement_ = PlacePanel(rows, columns);
  }

  // The bytes refresh() wrote for `screen`.
  long Paint(const Screen& screen) {
    const long before = Written();
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const Cell& cell = screen.At(row, column);
        const wchar_t glyph[2] = {static_cast<wchar_t>(cp437::ToUnicode(cell.Character)), 0};
        cchar_t wide;
        attr_t attributes = cell.Colours.Blink() ? A_BLINK : A_NORMAL;
        short pair = 0;
        if (colour_) {
          pair = Pair(cell.Colours);
        } else if (!IsPlain(Attribute::Of(cell.Colours.Foreground(), cell.Colours.Background()),
                            ColourMode::kMonochrome)) {
          attributes |= A_REVERSE;
        }
        setcchar(&wide, glyph, attributes, pair, nullptr);
        mvadd_wch(placement_.RowOffset + row - 1, placement_.ColumnOffset + column - 1, &wide);
      }
    }
    refresh();
    return Written() - before;
  }

 private:
  short Pair(Attribute attribute) {
    const std::uint8_t colours = attribute.Value & 0x7F;
    auto [it, added] = pairs_.try_emplace(colours, static_cast<short>(pairs_.size() + 1));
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

  bool colour_;
  int memory_ = -1;
  FILE* output_ = nullptr;
  FILE* input_ = nullptr;
  SCREEN* screen_ = nullptr;
  PanelPlacement placement_;
  std::map<std::uint8_t, short> pairs_;
};

struct Resize {
  int Rows, Columns;
};
struct Step {
  const char* Name;
  std::variant<KeyEvent, Resize> What;
};

constexpr KeyEvent kPlus{'+', 0x0D}, kMinus{'-', 0x0C}, kUp{0, 0x48}, kDown{0, 0x50}, kN{'n', 0x31}, kF{'f', 0x21};

const std::vector<Step> kSequence = {
    {"+ on the former diameter", kPlus},
    {"- back", kMinus},
    {"Down to item 4", kDown},
    {"+ on item 4", kPlus},
    {"Down to item 5", kDown},
    {"- on item 5", kMinus},
    {"Up", kUp},
    {"Up", kUp},
    {"N: accuracy line on", kN},
    {"+ with the accuracy line", kPlus},
    {"N: accuracy line off", kN},
    {"F: fixed spacing on", kF},
    {"- with fixed spacing", kMinus},
    {"F: fixed spacing off", kF},
    {"resize 80x25 to 80x26", Resize{26, 80}},
    {"+ after it", kPlus},
    {"resize to 100x30, centred", Resize{30, 100}},
    {"- after it", kMinus},
};

struct Frame {
  std::string Name;
  long Ours = 0;
  long Peer = 0;
};

// The program on the scripted platform from its first panel on (the splash ended by a Shift
// press): before each key is read, the frame the terminal would get is made by both sides.
std::vector<Frame> RunSequence(ColourMode mode) {
  const TerminalDescription terminal = DescribeTerminal(kTerm, nullptr, nullptr);
  FrameWriter writer(mode, GlyphMode::kUtf8, terminal.Caps);
  CursesPainter curses(mode != ColourMode::kMonochrome);
  ScriptedPlatform platform;
  platform.PressModifierLater(std::chrono::milliseconds(1));
  std::vector<Frame> frames;
  std::size_t next = 0;
  std::string pending = "full repaint of the first panel";
  const auto measure = [&](const std::string& name) {
    const Screen& screen = platform.LastFrame();
    frames.push_back({name, static_cast<long>(writer.Render(screen).size()), curses.Paint(screen)});
  };
  platform.SetKeySource([&]() -> std::optional<KeyEvent> {
    measure(pending);
    while (next < kSequence.size()) {
      const Step& step = kSequence[next++];
      if (const auto* size = std::get_if<Resize>(&step.What)) {
        writer.Resize(size->Rows, size->Columns);
        curses.Resize(size->Rows, size->Columns);
        measure(step.Name);
        continue;
      }
      pending = step.Name;
      return std::get<KeyEvent>(step.What);
    }
    return std::nullopt;
  });
  Program app{platform};
  app.Run();  // until the sequence has no key left
  return frames;
}

void Report(benchmark::State& state, ColourMode mode) {
  std::vector<Frame> frames;
  for (auto _ : state) frames = RunSequence(mode);
  long ours = 0, peer = 0, worstKey = 0;
  double worstRatio = 0;
  std::printf("\n| frame | ours | ncurses | ours / ncurses |\n|---|---|---|---|\n");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    ours += f.Ours;
    peer += f.Peer;
    const double ratio = f.Peer > 0 ? static_cast<double>(f.Ours) / static_cast<double>(f.Peer) : 0.0;
    if (i > 0 && ratio > worstRatio) {
      worstRatio = ratio;
      worstKey = static_cast<long>(i);
    }
    std::printf("| %s | %ld | %ld | %.2f |\n", f.Name.c_str(), f.Ours, f.Peer, ratio);
  }
  std::printf("| whole sequence | %ld | %ld | %.2f |\n\n", ours, peer,
              static_cast<double>(ours) / static_cast<double>(peer));
  state.counters["full_ours"] = static_cast<double>(frames.front().Ours);
  state.counters["full_ncurses"] = static_cast<double>(frames.front().Peer);
  state.counters["ratio_full"] = static_cast<double>(frames.front().Ours) / static_cast<double>(frames.front().Peer);
  state.counters["ratio_sequence"] = static_cast<double>(ours) / static_cast<double>(peer);
  state.counters["ratio_worst_frame"] = worstRatio;
  state.counters["worst_frame"] = static_cast<double>(worstKey);
}

void BM_SequenceBytes256(benchmark::State& state) { Report(state, ColourMode::kIndexed256); }
void BM_SequenceBytesNoColor(benchmark::State& state) { Report(state, ColourMode::kMonochrome); }
BENCHMARK(BM_SequenceBytes256)->Iterations(1);
BENCHMARK(BM_SequenceBytesNoColor)->Iterations(1);

}  // namespace
}  // namespace kalvor

BENCHMARK_MAIN();
