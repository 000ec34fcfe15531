// Start-up to the first frame: the whole kalvor2 process, from fork to the splash on a pseudo-
// terminal, the self-check of the executable included. The bench plays the terminal: it
// answers the device-attributes request as a terminal without the kitty protocol would.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The splash banner is drawn with full blocks: in UTF-8, E2 96 88.
constexpr std::string_view kSplashGlyph = "\xE2\x96\x88";

double SecondsToSplash(const char* directory) {
  int master = -1;
  winsize size{25, 80, 0, 0};
  const auto start = Clock::now();
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    if (chdir(directory) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    execl(KALVOR_BINARY, "kalvor2", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  double elapsed = -1;
  const auto deadline = start + std::chrono::seconds(5);
  while (elapsed < 0 && Clock::now() < deadline) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (seen.find("\x1b[c") != std::string::npos) {
      const char reply[] = "\x1b[?62;22c";
      if (write(master, reply, sizeof reply - 1) < 0) break;
      seen.replace(seen.find("\x1b[c"), 3, "");
    }
    if (seen.find(kSplashGlyph) != std::string::npos) {
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  kill(child, SIGTERM);
  // Drain until the child has gone, so that it never blocks on a full pseudo-terminal.
  for (int status = 0; waitpid(child, &status, WNOHANG) == 0;) {
    char buffer[4096];
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 10) > 0 && read(master, buffer, sizeof buffer) <= 0) {
      waitpid(child, &status, 0);
      break;
    }
  }
  close(master);
  return elapsed;
}

void BM_StartUpToSplash(benchmark::State& state) {
  char pattern[] = "/tmp/kalvor-startup-XXXXXX";
  const char* directory = mkdtemp(pattern);
  for (auto _ : state) {
    const double seconds = SecondsToSplash(directory);
    if (seconds < 0) {
      state.SkipWithError("the splash never came");
      break;
    }
    state.SetIterationTime(seconds);
  }
  rmdir(directory);
}
BENCHMARK(BM_StartUpToSplash)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
