// How fast `kalvor2 calc` turns out a sweep: 100,000 rows to /dev/null in each format, in
// process through the same output path the command uses, as rows per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "calc/calc_command.hpp"
#include "testing/memory_file_system.hpp"

namespace kalvor::calc {
namespace {

constexpr long kRows = 100'000;

void Sweep(benchmark::State& state, const char* format) {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  // Half turns from 0.5 to 50000: every row computes, none faults.
  const std::vector<std::string> arguments = {"--sweep", "turns=0.5:50000:0.5", "--format", format};
  std::ostringstream errors;
  MemoryFileSystem files;  // the sweep reads no file
  for (auto _ : state) {
    DescriptorBuffer buffer(fd);
    std::ostream out(&buffer);
    const int status = RunCalc(arguments, files, out, errors);
    if (status != 0) state.SkipWithError("the sweep did not compute");
  }
  ::close(fd);
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kRows), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(Sweep, csv, "csv")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Sweep, json, "json")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Sweep, text, "text")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kalvor::calc

BENCHMARK_MAIN();
