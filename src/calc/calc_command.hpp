// `kalvor2 calc`: the panel's calculation of one design, or of a sweep of designs, printed for
// scripts and people as text, CSV or JSON, with the fields chosen. It never touches the
// terminal.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>

#include "base/file_system.hpp"
#include "core/accuracy.hpp"
#include "core/coil_calc.hpp"
#include "core/design_state.hpp"

namespace kalvor::calc {

// One design as the panel computes it, with the accuracy line's figures.
struct CalcRow {
  DesignState Design;                  // after the calculation
  std::optional<CoilResults> Results;  // nothing when the calculation faulted
  AccuracyFigures Accuracy;
  std::string Error;                   // the fault's message
};

// The panel's calculation of `params`: with the inductance entered as item 6 when
// `inductance` is given (Selection 6), computed from the geometry otherwise (Selection 3).
CalcRow ComputeRow(const SavedParams& params, std::optional<float> inductance);
// The same with the constants of the design's shape already known; the accuracy figures are
// left out when `withAccuracy` is false.
CalcRow ComputeRow(const SavedParams& params, std::optional<float> inductance, const ShapeConstants& shape,
                   bool withAccuracy);

// What --version prints, for kalvor2 and its calc command alike.
std::string VersionText();

// Runs `kalvor2 calc` with the arguments that follow "calc": a --from file read from `files`,
// the results on `out`, problems on `err`. Returns the exit status: 0; 1 when a design faults or `out` fails; 2 for a command
// line that cannot run, with nothing written on `out`.
int RunCalc(std::span<const std::string> arguments, FileSystem& files, std::ostream& out, std::ostream& err);

// An output stream's buffer that writes straight to a file descriptor (no C library buffering
// in between) and remembers the errno of a failed write, so that the failure can be named.
class DescriptorBuffer final : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) {}
  int Error() const { return error_; }

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int_type overflow(int_type c) override;

 private:
  int fd_;
  int error_ = 0;
};

// RunCalc on `files` and the process's standard output and standard error.
int RunCalcCommand(int argc, char** argv, FileSystem& files);

}  // namespace kalvor::calc
