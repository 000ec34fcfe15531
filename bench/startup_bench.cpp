// Start-up to the first complete frame, and resident memory under a flood of typed-ahead keys:
// the whole kalvor2 process on a pseudo-terminal, the self-check of the executable included,
// side by side with a one-screen ncurses program (curses_screen.cpp). The bench plays the
// terminal: it answers the device-attributes request as a terminal without the kitty protocol
// and without synchronized output would.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Both screens are drawn with full blocks: in UTF-8, E2 96 88.
constexpr std::string_view kBlockGlyph = "\xE2\x96\x88";

// A program under test on a pseudo-terminal of 80 x 25, in a scratch directory.
class Child {
 public:
  // `trace`, when given, is a file for strace's record of the program's system calls.
  Child(const char* binary, const char* directory, const char* trace = nullptr) {
    winsize size{25, 80, 0, 0};
    start_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(directory) != 0) _exit(127);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("LC_ALL");
      unsetenv("NO_COLOR");
      if (trace) execlp("strace", "strace", "-qq", "-o", trace, binary, static_cast<char*>(nullptr));
      execl(binary, binary, static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // Waits for the program to end by itself; its exit status, or -1.
  int Wait() {
    for (int round = 0; round < 1000; ++round) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      char buffer[4096];
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 10) > 0 && read(master_, buffer, sizeof buffer) <= 0) continue;
    }
    return -1;
  }

  // Reads until nothing more has come for `quiet`.
  void Settle(std::chrono::milliseconds quiet) {
    for (;;) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(quiet.count())) <= 0 || !ReadSome()) return;
    }
  }
  ~Child() {
    if (pid_ < 0) {
      close(master_);
      return;
    }
    kill(pid_, SIGTERM);
    // Drain until the child has gone, so that it never blocks on a full pseudo-terminal.
    for (int status = 0; waitpid(pid_, &status, WNOHANG) == 0;) {
      char buffer[4096];
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 10) > 0 && read(master_, buffer, sizeof buffer) <= 0) {
        waitpid(pid_, &status, 0);
        break;
      }
    }
    close(master_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Seconds from the fork until the first frame with a block glyph has come whole (nothing
  // more is pending right after it); negative when it never comes.
  double SecondsToFirstFrame() {
    const auto deadline = start_ + std::chrono::seconds(5);
    bool seen = false;
    while (Clock::now() < deadline) {
      pollfd fd{master_, POLLIN, 0};
      const int ready = poll(&fd, 1, seen ? 0 : 100);
      if (ready == 0 && seen) return std::chrono::duration<double>(Clock::now() - start_).count();
      if (ready <= 0) continue;
      if (!ReadSome()) break;
      seen = seen || seen_.find(kBlockGlyph) != std::string::npos;
    }
    return -1;
  }

  // Reads until `text` has come (or five seconds have passed).
  bool WaitFor(std::string_view text) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (seen_.find(text) == std::string::npos && Clock::now() < deadline) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 100) > 0 && !ReadSome()) return false;
    }
    return seen_.find(text) != std::string::npos;
  }

  // Types `count` copies of `key` as fast as the terminal takes them, reading what the
  // program writes meanwhile.
  void Flood(char key, long count) {
    std::string chunk(4096, key);
    long left = count;
    while (left > 0) {
      pollfd fd{master_, POLLIN | POLLOUT, 0};
      if (poll(&fd, 1, 1000) <= 0) return;
      if (fd.revents & POLLIN) ReadSome();
      if (fd.revents & POLLOUT) {
        const ssize_t n = write(master_, chunk.data(), static_cast<std::size_t>(std::min<long>(left, 4096)));
        if (n > 0) left -= n;
      }
    }
  }

  // A field of /proc/<pid>/status in kB, such as "VmRSS" or "VmHWM".
  long StatusKilobytes(std::string_view field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind(std::string(field) + ":", 0) == 0)
        return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
  }

  void Type(std::string_view bytes) { [[maybe_unused]] const ssize_t n = write(master_, bytes.data(), bytes.size()); }

 private:
  bool ReadSome() {
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen_.append(buffer, static_cast<std::size_t>(n));
    if (const std::size_t query = seen_.find("\x1b[c"); query != std::string::npos) {
      Type("\x1b[?62;22c");
      seen_.erase(query, 3);
    }
    // Only the tail is needed to find what is waited for.
    if (seen_.size() > 65536) seen_.erase(0, seen_.size() - 4096);
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  Clock::time_point start_;
  std::string seen_;
};

struct Scratch {
  Scratch() {
    char pattern[] = "/tmp/kalvor-startup-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~Scratch() { rmdir(path.c_str()); }
  std::string path;
};

void StartUp(benchmark::State& state, const char* binary) {
  Scratch scratch;
  for (auto _ : state) {
    Child child(binary, scratch.path.c_str());
    const double seconds = child.SecondsToFirstFrame();
    if (seconds < 0) {
      state.SkipWithError("the first frame never came");
      break;
    }
    state.SetIterationTime(seconds);
    state.counters["peak_rss_kB"] = static_cast<double>(child.StatusKilobytes("VmHWM"));
  }
}

// kalvor2 to its complete splash, and the ncurses program to its one screen.
void BM_StartUpToSplash(benchmark::State& state) { StartUp(state, KALVOR_BINARY); }
void BM_StartUpNcursesOneScreen(benchmark::State& state) { StartUp(state, KALVOR_CURSES_SCREEN); }
BENCHMARK(BM_StartUpToSplash)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StartUpNcursesOneScreen)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);

// The three side by side: start after start in turn (kalvor2, ncurses, the floor), so that
// whatever else the machine does falls on all of them alike; medians over all the starts,
// and the median of the per-set ratios over 8 sets of 30.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_StartUpSideBySide(benchmark::State& state) {
  Scratch scratch;
  constexpr int kSets = 8, kStarts = 30;
  const char* binaries[] = {KALVOR_BINARY, KALVOR_CURSES_SCREEN, KALVOR_FLOOR_SCREEN};
  for (auto _ : state) {
    std::vector<double> all[3];
    std::vector<double> ratioToPeer, ratioToFloor;
    for (int set = 0; set < kSets; ++set) {
      std::vector<double> times[3];
      for (int start = 0; start < kStarts; ++start) {
        for (int which = 0; which < 3; ++which) {
          Child child(binaries[which], scratch.path.c_str());
          const double seconds = child.SecondsToFirstFrame();
          if (seconds < 0) {
            state.SkipWithError("a first frame never came");
            return;
          }
          times[which].push_back(seconds * 1e3);
          all[which].push_back(seconds * 1e3);
        }
      }
      ratioToPeer.push_back(Median(times[0]) / Median(times[1]));
      ratioToFloor.push_back(Median(times[0]) / Median(times[2]));
    }
    state.counters["kalvor2_ms"] = Median(all[0]);
    state.counters["ncurses_ms"] = Median(all[1]);
    state.counters["floor_ms"] = Median(all[2]);
    state.counters["ratio_to_ncurses"] = Median(ratioToPeer);
    state.counters["ratio_to_ncurses_min"] = *std::min_element(ratioToPeer.begin(), ratioToPeer.end());
    state.counters["ratio_to_ncurses_max"] = *std::max_element(ratioToPeer.begin(), ratioToPeer.end());
    state.counters["ratio_to_floor"] = Median(ratioToFloor);
  }
}
BENCHMARK(BM_StartUpSideBySide)->Unit(benchmark::kMillisecond)->Iterations(1);

// Resident memory before and after 10^6 keys typed ahead as fast as the terminal takes them:
// for kalvor2 "a" on the first panel (a key without a command), for the ncurses program any
// key but "q".
constexpr long kFloodKeys = 1'000'000;

void Flood(benchmark::State& state, const char* binary, bool endSplash) {
  Scratch scratch;
  for (auto _ : state) {
    Child child(binary, scratch.path.c_str());
    if (child.SecondsToFirstFrame() < 0) {
      state.SkipWithError("the first frame never came");
      break;
    }
    if (endSplash) {
      child.Type("x");
      if (!child.WaitFor("H= leggi note")) {
        state.SkipWithError("the first panel never came");
        break;
      }
    }
    const long before = child.StatusKilobytes("VmRSS");
    child.Flood('a', kFloodKeys);
    state.counters["rss_before_kB"] = static_cast<double>(before);
    state.counters["rss_after_kB"] = static_cast<double>(child.StatusKilobytes("VmRSS"));
    state.counters["peak_rss_kB"] = static_cast<double>(child.StatusKilobytes("VmHWM"));
  }
}

void BM_FloodOfKeys(benchmark::State& state) { Flood(state, KALVOR_BINARY, true); }
void BM_FloodOfKeysNcurses(benchmark::State& state) { Flood(state, KALVOR_CURSES_SCREEN, false); }
BENCHMARK(BM_FloodOfKeys)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FloodOfKeysNcurses)->Unit(benchmark::kMillisecond)->Iterations(1);

// System calls per paced key: the whole program under strace, its panel up, then `keys` keys
// typed one at a time, each once the frame of the one before has come, then Esc. The calls of
// a run without keys are taken off, so what is left is the keys' own.
long TracedCalls(const char* directory, int keys) {
  const std::string trace = std::string(directory) + "/trace";
  long lines = -1;
  {
    Child child(KALVOR_BINARY, directory, trace.c_str());
    if (child.SecondsToFirstFrame() < 0) return -2;
    child.Type("x");
    if (!child.WaitFor("H= leggi note")) return -3;
    child.Settle(std::chrono::milliseconds(100));
    for (int k = 0; k < keys; ++k) {
      child.Type(k % 2 == 0 ? "+" : "-");
      child.Settle(std::chrono::milliseconds(20));
    }
    child.Type("\x1b");
    if (const int status = child.Wait(); status != 0) return -100 - status;
  }
  std::ifstream in(trace);
  lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  unlink(trace.c_str());
  return lines;
}

void BM_SystemCallsPerKey(benchmark::State& state) {
  Scratch scratch;
  constexpr int kKeys = 100;
  for (auto _ : state) {
    const long without = TracedCalls(scratch.path.c_str(), 0);
    const long with = TracedCalls(scratch.path.c_str(), kKeys);
    if (without < 0 || with < 0) {
      std::fprintf(stderr, "traced runs: %ld and %ld\n", without, with);
      state.SkipWithError("strace could not run the program");
      break;
    }
    state.counters["calls_per_key"] = static_cast<double>(with - without) / kKeys;
  }
}
BENCHMARK(BM_SystemCallsPerKey)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
