// `kalvor2 calc`: the panel's calculation of one design, or of a sweep of designs, with the
// physics beyond it (wire, self-capacitance, resonance, Q) and designs found from a target,
// printed for scripts and people as text, CSV or JSON, with the fields chosen. It never
// touches the terminal, and it writes through whole writes of its own, without iostreams.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/file_system.hpp"
#include "core/accuracy.hpp"
#include "core/coil_calc.hpp"
#include "core/design_state.hpp"
#include "front_door/command_line.hpp"
#include "physics/coil_physics.hpp"

namespace kalvor::calc {

// One design as the panel computes it, with the accuracy line's figures and the physics.
struct CalcRow {
  DesignState Design;                  // after the calculation
  std::optional<CoilResults> Results;  // nothing when the calculation faulted or no design met the target
  AccuracyFigures Accuracy;
  physics::CoilFigures Physics;
  physics::CoilExtras Extras;          // the wire, metal, former, stray capacitance and frequency it had
  std::string Error;                   // the fault's message, or why no design met the target
  bool Unsolved = false;               // the error is the target's, not a fault of the arithmetic
};

// The panel's calculation of `params`: with the inductance entered as item 6 when
// `inductance` is given (Selection 6), computed from the geometry otherwise (Selection 3).
CalcRow ComputeRow(const SavedParams& params, std::optional<float> inductance);
// The same with the constants of the design's shape already known and the extra inputs; the
// accuracy figures and the physics are left out when `withFigures` is false.
CalcRow ComputeRow(const SavedParams& params, std::optional<float> inductance, const ShapeConstants& shape,
                   const physics::CoilExtras& extras, bool withFigures);

// Where calc writes: whole runs of bytes, and the reason of a failed write (the front door's
// answers go the same way).
using Output = front_door::Output;

// A file descriptor, written with system_calls' whole writes; remembers the errno of a failure.
class DescriptorOutput final : public Output {
 public:
  explicit DescriptorOutput(int fd) : fd_(fd) {}
  bool Write(std::string_view bytes) override;
  std::string Failure() const override;

 private:
  int fd_;
  int error_ = 0;
};

// A string in memory, for tests, benchmarks and fuzzers.
class StringOutput final : public Output {
 public:
  bool Write(std::string_view bytes) override {
    Text.append(bytes);
    return true;
  }
  std::string Failure() const override { return "write error"; }
  std::string Text;
};

// Runs `kalvor2 calc` with the arguments that follow "calc": a --from file read from `files`,
// the results on `out`, problems on `err`. Returns the exit status: 0; 1 when a design faults
// (or meets no target) or `out` fails; 2 for a command line that cannot run, with nothing
// written on `out`.
int RunCalc(std::span<const std::string> arguments, FileSystem& files, Output& out, Output& err);

// RunCalc on `files` and the process's standard output and standard error.
int RunCalcCommand(int argc, char** argv, FileSystem& files);

}  // namespace kalvor::calc
