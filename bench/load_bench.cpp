// What the start-up read of PARAM.DAT costs on files no user means to give it: a 2 GiB sparse
// file, a 64 MiB single field of digits, a link to a file that reads on for ever, against the
// program's own 32 bytes. Time per load, and the most heap memory in use during one load
// (every allocation of the process is counted here).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "base/run_time_error.hpp"
#include "core/param_file.hpp"
#include "posix_platform/posix_file_system.hpp"

namespace {

std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void Count(void* block) {
  if (block == nullptr) return;
  const std::size_t live = gLive += malloc_usable_size(block);
  std::size_t peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
}

}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  Count(block);
  return block;
}
// The blocks of this operator new come from malloc, so free is their match; g++ cannot see
// that through the replacement and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept {
  if (block != nullptr) gLive -= malloc_usable_size(block);
  std::free(block);
}
#pragma GCC diagnostic pop
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace kalvor {
namespace {

namespace fs = std::filesystem;

// A directory of its own with PARAM.DAT made by `make`, removed at the end.
class LoadFixture {
 public:
  explicit LoadFixture(void (*make)(const fs::path& file)) {
    std::string pattern = (fs::temp_directory_path() / "kalvor-load-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    directory_ = pattern;
    make(directory_ / "PARAM.DAT");
  }
  ~LoadFixture() {
    std::error_code ignored;
    if (!directory_.empty()) fs::remove_all(directory_, ignored);
  }
  const fs::path& Directory() const { return directory_; }

 private:
  fs::path directory_;
};

void WriteBytes(const fs::path& file, const std::string& bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void Load(benchmark::State& state, void (*make)(const fs::path& file)) {
  const LoadFixture fixture(make);
  if (fixture.Directory().empty()) {
    state.SkipWithError("cannot make a scratch directory");
    return;
  }
  PosixFileSystem files(fixture.Directory().string());
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t before = gLive.load();
    gPeak = before;
    SavedParams saved;
    try {
      ReadParamFile(files, kParamFileName, saved);
    } catch (const RunTimeError&) {
      // the defaults, as at start-up
    }
    benchmark::DoNotOptimize(saved);
    peak = std::max(peak, gPeak.load() - before);
  }
  state.counters["heap_peak_bytes"] = static_cast<double>(peak);
}

BENCHMARK_CAPTURE(Load, own_file, [](const fs::path& f) { WriteBytes(f, " 300 \r\n 30 \r\n 300 \r\n 10 \r\n 10 \r\n"); })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Load, sparse_2GiB, [](const fs::path& f) {
  WriteBytes(f, "");
  fs::resize_file(f, std::uintmax_t{2} << 30);  // a hole: no block on disk
})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Load, one_field_64MiB, [](const fs::path& f) { WriteBytes(f, std::string(64 << 20, '7')); })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Load, link_to_proc_pagemap, [](const fs::path& f) { fs::create_symlink("/proc/self/pagemap", f); })
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kalvor

BENCHMARK_MAIN();
