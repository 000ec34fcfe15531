// lis on large files beside less, both on a pseudo-terminal of 80 x 25 with a warm cache: the
// time from the start to the complete first page and the resident memory then, for files of
// 64 MiB and 1 GiB of numbered lines; lis's End (G) to the last page of the 1 GiB file; and a
// page forward (Space) in each, as the median of 50.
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

class Viewer {
 public:
  Viewer(const std::vector<std::string>& argv) {
    winsize size{25, 80, 0, 0};
    start_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      for (const char* name : {"LC_ALL", "PAGER", "LESS", "LESSOPEN", "LESSCLOSE"}) unsetenv(name);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  ~Viewer() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(master_);
  }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // Milliseconds from `since` until `text` has come and nothing more follows at once; < 0
  // when it never comes.
  double MillisecondsUntil(const std::string& text, Clock::time_point since, int timeoutMs = 10000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      const bool seen = seen_.find(text) != std::string::npos;
      pollfd fd{master_, POLLIN, 0};
      const int ready = poll(&fd, 1, seen ? 0 : 100);
      if (ready == 0 && seen) return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
      if (ready > 0) {
        char buffer[65536];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return -1;
        seen_.append(buffer, static_cast<std::size_t>(n));
      }
    }
    return -1;
  }
  double FirstPage(const std::string& text) { return MillisecondsUntil(text, start_); }
  // Types `keys` and times the answer up to `text`.
  double Key(const std::string& keys, const std::string& text) {
    seen_.clear();
    const auto now = Clock::now();
    [[maybe_unused]] const ssize_t n = write(master_, keys.data(), keys.size());
    return MillisecondsUntil(text, now);
  }
  long StatusKilobytes(const char* field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind(std::string(field) + ":", 0) == 0) return std::strtol(line.c_str() + std::strlen(field) + 1, nullptr, 10);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  Clock::time_point start_;
  std::string seen_;
};

// A scratch file of numbered lines of 64 bytes, read once so that the cache is warm.
class NumberedFile {
 public:
  explicit NumberedFile(std::size_t bytes) {
    char pattern[] = "/tmp/kalvor-lis-XXXXXX";
    const int fd = mkstemp(pattern);
    path_ = pattern;
    std::string block;
    char line[80];
    for (std::size_t n = 1; lines_ * 64 < bytes; ++n) {
      std::snprintf(line, sizeof line, "riga %010zu: appunti di prova per il confronto dei visori .\n", n);
      block.append(line, 64);
      ++lines_;
      if (block.size() >= (1u << 20) || lines_ * 64 >= bytes) {
        [[maybe_unused]] const ssize_t written = write(fd, block.data(), block.size());
        block.clear();
      }
    }
    close(fd);
    std::ifstream warm(path_, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (warm.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
  ~NumberedFile() { unlink(path_.c_str()); }
  const std::string& Path() const { return path_; }
  std::size_t Lines() const { return lines_; }
  static std::string Line(std::size_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "riga %010zu", n);
    return text;
  }

 private:
  std::string path_;
  std::size_t lines_ = 0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

void Open(benchmark::State& state, bool ours) {
  const NumberedFile file(static_cast<std::size_t>(state.range(0)) << 20);
  for (auto _ : state) {
    std::vector<double> first, rss, paging, end;
    for (int run = 0; run < 5; ++run) {
      Viewer viewer(ours ? std::vector<std::string>{LIS_BINARY, file.Path()}
                         : std::vector<std::string>{"less", file.Path()});
      // The first page is complete once its last line (24 of them above the status line) has come.
      const double ms = viewer.FirstPage(NumberedFile::Line(24));
      if (ms < 0) {
        state.SkipWithError("the first page never came");
        return;
      }
      first.push_back(ms);
      rss.push_back(static_cast<double>(viewer.StatusKilobytes("VmRSS")));
      if (run == 0) {
        for (int k = 0; k < 50; ++k) paging.push_back(viewer.Key(" ", NumberedFile::Line(static_cast<std::size_t>(24 * (k + 2)))));
        if (ours) end.push_back(viewer.Key("G", "(fine)"));
      }
    }
    state.counters["first_page_ms"] = Median(first);
    state.counters["rss_kB"] = Median(rss);
    state.counters["page_forward_ms"] = Median(paging);
    if (ours) state.counters["end_ms"] = end.empty() ? -1 : end.front();
  }
}

void BM_LisOpens(benchmark::State& state) { Open(state, true); }
void BM_LessOpens(benchmark::State& state) { Open(state, false); }
BENCHMARK(BM_LisOpens)->Arg(64)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LessOpens)->Arg(64)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
