// The command line of `kalvor2 calc`: the five design values (from the options, a parameter
// file or the defaults), an inductance given directly, one sweep and the output format.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.hpp"
#include "core/design_state.hpp"

namespace kalvor::calc {

// The values a sweep can vary: the five persistent ones and the inductance.
enum class Input { kLength, kTurns, kDiameter, kCapMin, kCapMax, kInductance };

enum class Format { kText, kCsv, kJson };

inline constexpr std::size_t kMaxSweepRows = 100'000;

struct Sweep {
  Input Varied = Input::kLength;
  std::vector<float> Values;  // one a row, FROM and TO included
};

struct CalcRequest {
  SavedParams Params = kDefaultParams;
  std::optional<float> Inductance;  // given directly, as item 6 on the panel
  std::optional<Sweep> Swept;
  Format Output = Format::kText;
  bool Help = false;
};

// A command line that cannot be run; Message names the problem, without the program's name.
struct UsageError {
  std::string Message;
};

// The arguments after "calc"; a --from file is read from `files`. Raises UsageError; an
// unreadable --from file is one too.
CalcRequest ParseCalcArguments(std::span<const std::string> arguments, FileSystem& files);

// A number as the options take it: an optional sign, decimal digits with an optional point and
// an optional exponent, rounded once to the nearest single. Nothing for any other text, for
// "inf" and "nan", and for a value beyond the single range.
std::optional<float> ParseOptionNumber(std::string_view text);

// The values of a sweep from FROM to TO by STEP, each worked out exactly in decimal and then
// rounded once to the nearest single, so that a step of 0.1 lands on TO when TO is a whole
// number of steps away. Raises UsageError for a step of 0 or of the wrong sign, for more than
// kMaxSweepRows rows and for a text that is not a number.
std::vector<float> SweepValues(std::string_view from, std::string_view to, std::string_view step);

}  // namespace kalvor::calc
