#include "calc/calc_arguments.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cfloat>
#include <cstdint>
#include <system_error>

#include "base/run_time_error.hpp"
#include "core/param_file.hpp"
#include "number_text/decimal_text.hpp"
#include "physics/input_limits.hpp"
#include "physics/readable_number.hpp"
#include "physics/wire.hpp"

namespace kalvor::calc {
namespace {

// A decimal number as written: Sign × Digits × 10^Exponent, exactly.
struct Decimal {
  bool Negative = false;
  std::int64_t Digits = 0;
  int Exponent = 0;
  bool Exact = true;  // false when the text holds more significant digits than Digits can
};

constexpr int kMaxDigits = 18;  // every 18-digit number fits an int64

// Reads `text` by the one grammar of the options' numbers; nothing when it does not follow it.
std::optional<Decimal> ParseDecimal(std::string_view text) {
  const std::optional<DecimalText> written = ScanDecimal(text);
  if (!written) return std::nullopt;
  Decimal number;
  number.Negative = written->Negative;
  int significant = 0;
  long exponent = written->Exponent;
  const auto take = [&](char digit, bool fraction) {
    if (fraction) --exponent;
    if (digit == '0' && significant == 0) return;
    if (significant < kMaxDigits) {
      number.Digits = number.Digits * 10 + (digit - '0');
      ++significant;
    } else {
      ++exponent;  // the digit is dropped and stands for a power of ten
      if (digit != '0') number.Exact = false;
    }
  };
  for (const char digit : written->Whole) take(digit, false);
  for (const char digit : written->Fraction) take(digit, true);
  while (number.Digits != 0 && number.Digits % 10 == 0) {
    number.Digits /= 10;
    ++exponent;
  }
  number.Exponent = static_cast<int>(std::clamp(exponent, -200'000L, 200'000L));
  return number;
}

// The nearest single to Sign × Digits × 10^Exponent.
std::optional<float> NearestSingle(bool negative, std::int64_t digits, int exponent) {
  const std::string text = (negative ? "-" : "") + std::to_string(digits) + "e" + std::to_string(exponent);
  float value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || stop != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Digits × 10^shift, or nothing when it leaves the int64 range.
std::optional<std::int64_t> Scaled(std::int64_t digits, int shift) {
  for (int i = 0; i < shift; ++i) {
    if (__builtin_mul_overflow(digits, std::int64_t{10}, &digits)) return std::nullopt;
  }
  return digits;
}

struct Named {
  std::string_view Name;
  Input Value;
};
constexpr std::array<Named, kInputCount> kSweepNames = {{{"length", Input::kLength},
                                                         {"turns", Input::kTurns},
                                                         {"diameter", Input::kDiameter},
                                                         {"cmin", Input::kCapMin},
                                                         {"cmax", Input::kCapMax},
                                                         {"inductance", Input::kInductance},
                                                         {"wire", Input::kWire},
                                                         {"stray", Input::kStray},
                                                         {"frequency", Input::kFrequency},
                                                         {"former_er", Input::kFormer}}};

std::string_view OptionOf(Input input) {
  switch (input) {
    case Input::kLength: return "--length";
    case Input::kTurns: return "--turns";
    case Input::kDiameter: return "--diameter";
    case Input::kCapMin: return "--cmin";
    case Input::kCapMax: return "--cmax";
    case Input::kInductance: return "--inductance";
    case Input::kWire: return "--wire";
    case Input::kStray: return "--stray";
    case Input::kFrequency: return "--frequency";
    case Input::kFormer: return "--former-er";
  }
  return "";
}

std::string Number(double value) { return physics::ReadableNumber(value, 9); }

// The values the extra inputs may take (physics/input_limits.hpp, the second page's too); an
// empty text for a value that is fine.
std::string RefusalOf(Input input, double value) {
  const std::string shown = Number(value);
  switch (input) {
    case Input::kWire:
      if (!physics::WireDiameterAllowed(value)) return physics::WireDiameterProblem(shown);
      break;
    case Input::kStray:
      if (!(value >= 0.0) || value > physics::kMaxStrayCapacitance) {
        return "a stray capacitance of " + shown + " pF: it must lie between 0 and " +
               Number(physics::kMaxStrayCapacitance) + " pF";
      }
      break;
    case Input::kFrequency:
      if (!(value > 0.0) || value > physics::kMaxFrequency) {
        return "a frequency of " + shown + " MHz: it must be above 0 and at most " + Number(physics::kMaxFrequency) +
               " MHz";
      }
      break;
    case Input::kFormer:
      if (!(value >= physics::kMinFormerPermittivity) || value > physics::kMaxFormerPermittivity) {
        return "a relative permittivity of " + shown + ": it must lie between 1 (air) and " +
               Number(physics::kMaxFormerPermittivity);
      }
      break;
    default: break;
  }
  return "";
}

// The targets' bounds, the second page's too.
std::string TargetRefusal(std::string_view option, double value, bool band) {
  const double lowest = band ? physics::kMinBandFrequency : physics::kMinTargetInductance;
  const double highest = band ? physics::kMaxFrequency : physics::kMaxTargetInductance;
  if (value >= lowest && value <= highest) return "";
  const std::string unit = band ? " MHz" : " uH";
  return std::string(option) + ": " + Number(value) + unit + " lies outside " + Number(lowest) + " to " +
         Number(highest) + unit;
}

float NumberOf(std::string_view option, std::string_view text) {
  const OptionNumber number = ReadOptionNumber(text);
  if (number.OutOfRange) throw UsageError{std::string(option) + ": out of range: " + Quoted(text)};
  if (!number.Value) throw UsageError{std::string(option) + ": not a number: " + Quoted(text)};
  return *number.Value;
}

constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "length_mm",     "turns",           "diameter_mm",       "cmin_pF",           "cmax_pF",
    "inductance_uH", "f_min_MHz",       "f_max_MHz",         "reactance_min_ohm", "reactance_max_ohm",
    "spacing_mm",    "spacing_too_small", "wire_m",          "loop_side_cm",      "loop_diagonal_cm",
    "nagaoka_uH",    "wheeler_deviation_percent", "self_resonance_MHz",
    "mean_diameter_mm", "inductance_round_wire_uH", "self_capacitance_pF", "self_resonance_medhurst_MHz",
    "f_min_loaded_MHz", "f_max_loaded_MHz", "frequency_MHz", "resistance_ohm", "q", "apparent_inductance_uH",
    "above_self_resonance", "turns_overlap", "wire_diameter_mm", "stray_pF", "former_er", "self_resonance_lumped_MHz",
    "self_resonance_helix_MHz"};

std::string FieldList() {
  std::string list;
  for (const std::string_view name : kFieldNames) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

// NAME,NAME,... in the order given, or "all" alone.
std::vector<Field> ParseFields(std::string_view text) {
  std::vector<Field> fields;
  if (text == "all") {
    for (std::size_t i = 0; i < kFieldCount; ++i) fields.push_back(static_cast<Field>(i));
    return fields;
  }
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    if (name == "all") throw UsageError{"--fields: 'all' stands alone, not in a list of fields"};
    const auto found = std::find(kFieldNames.begin(), kFieldNames.end(), name);
    if (found == kFieldNames.end()) {
      throw UsageError{"--fields: unknown field " + Quoted(name) + " (a list of " + FieldList() + "; or all alone)"};
    }
    const auto field = static_cast<Field>(found - kFieldNames.begin());
    if (std::find(fields.begin(), fields.end(), field) != fields.end()) {
      throw UsageError{"--fields: " + Quoted(name) + " is given twice"};
    }
    fields.push_back(field);
    if (comma == std::string_view::npos) return fields;
    text.remove_prefix(comma + 1);
  }
}

Sweep ParseSweep(std::string_view text) {
  const std::size_t equals = text.find('=');
  const std::size_t colon1 = text.find(':', equals == std::string_view::npos ? 0 : equals);
  const std::size_t colon2 = colon1 == std::string_view::npos ? colon1 : text.find(':', colon1 + 1);
  if (equals == std::string_view::npos || colon2 == std::string_view::npos ||
      text.find(':', colon2 + 1) != std::string_view::npos) {
    throw UsageError{"--sweep: " + Quoted(text) + " is not NAME=FROM:TO:STEP"};
  }
  const std::string_view name = text.substr(0, equals);
  Sweep sweep;
  bool known = false;
  for (const Named& named : kSweepNames) {
    if (named.Name == name) {
      sweep.Varied = named.Value;
      known = true;
    }
  }
  if (!known) {
    throw UsageError{"--sweep: cannot vary " + Quoted(name) +
                     " (length, turns, diameter, cmin, cmax, inductance, wire, stray, frequency or former_er)"};
  }
  sweep.Values = SweepValues(text.substr(equals + 1, colon1 - equals - 1), text.substr(colon1 + 1, colon2 - colon1 - 1),
                             text.substr(colon2 + 1));
  // The values run from FROM to TO, so the two ends say whether every row may be computed.
  for (const float value : {sweep.Values.front(), sweep.Values.back()}) {
    const std::string refusal = RefusalOf(sweep.Varied, value);
    if (!refusal.empty()) throw UsageError{"--sweep: " + refusal};
  }
  return sweep;
}

}  // namespace

std::string_view FieldName(Field field) { return kFieldNames[static_cast<std::size_t>(field)]; }

std::string_view FreeName(physics::FreeValue free) {
  switch (free) {
    case physics::FreeValue::kTurns: return "turns";
    case physics::FreeValue::kLength: return "length";
    case physics::FreeValue::kDiameter: return "diameter";
  }
  return "turns";
}

bool IsPhysicsField(Field field) { return static_cast<std::size_t>(field) >= static_cast<std::size_t>(Field::kMeanDiameter); }

OptionNumber ReadOptionNumber(std::string_view text) {
  const std::optional<Decimal> number = ParseDecimal(text);
  if (!number) return {};
  // The text itself, so that every digit counts in the rounding; from_chars takes no '+'.
  if (text.front() == '+') text.remove_prefix(1);
  float value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) return {std::nullopt, true};
  if (error != std::errc() || stop != text.data() + text.size() || !std::isfinite(value)) return {};
  // The grammar has digits only, so a value that is not finite can only have overflowed; a
  // subnormal has lost digits that the text gave.
  if (value != 0 && std::abs(value) < FLT_MIN) return {std::nullopt, true};
  return {value, false};
}

std::optional<float> ParseOptionNumber(std::string_view text) { return ReadOptionNumber(text).Value; }

std::vector<float> SweepValues(std::string_view from, std::string_view to, std::string_view step) {
  for (const std::string_view text : {from, to, step}) {
    const OptionNumber number = ReadOptionNumber(text);
    if (number.OutOfRange) throw UsageError{"--sweep: out of range: " + Quoted(text)};
    if (!number.Value) throw UsageError{"--sweep: not a number: " + Quoted(text)};
  }
  const Decimal first = *ParseDecimal(from);
  const Decimal last = *ParseDecimal(to);
  const Decimal by = *ParseDecimal(step);
  if (by.Digits == 0) throw UsageError{"--sweep: the step is 0"};
  const std::string tooFine =
      "--sweep: " + Quoted(std::string(from) + ":" + std::string(to) + ":" + std::string(step)) +
      " needs too many digits to step exactly";
  if (!first.Exact || !last.Exact || !by.Exact) throw UsageError{tooFine};

  // All three as whole numbers of the finest unit among them.
  int unit = by.Exponent;
  if (first.Digits != 0) unit = std::min(unit, first.Exponent);
  if (last.Digits != 0) unit = std::min(unit, last.Exponent);
  const auto whole = [&](const Decimal& number) -> std::int64_t {
    if (number.Digits == 0) return 0;
    const std::optional<std::int64_t> scaled = Scaled(number.Digits, number.Exponent - unit);
    if (!scaled) throw UsageError{tooFine};
    return number.Negative ? -*scaled : *scaled;
  };
  const std::int64_t start = whole(first);
  const std::int64_t end = whole(last);
  const std::int64_t increment = whole(by);
  std::int64_t span = 0;
  if (__builtin_sub_overflow(end, start, &span)) throw UsageError{tooFine};
  if ((span > 0 && increment < 0) || (span < 0 && increment > 0)) {
    throw UsageError{"--sweep: a step of " + std::string(step) + " never leads from " + std::string(from) + " to " +
                     std::string(to)};
  }
  const std::int64_t steps = span / increment;  // the last row is the last value not past TO
  if (steps >= static_cast<std::int64_t>(kMaxSweepRows)) {
    throw UsageError{"--sweep: " + Quoted(std::string(from) + ":" + std::string(to) + ":" + std::string(step)) +
                     " gives more than " + std::to_string(kMaxSweepRows) + " rows"};
  }

  std::vector<float> values;
  values.reserve(static_cast<std::size_t>(steps) + 1);
  for (std::int64_t i = 0; i <= steps; ++i) {
    const std::int64_t value = start + i * increment;  // between start and end: no overflow
    const std::optional<float> single = NearestSingle(value < 0, value < 0 ? -value : value, value == 0 ? 0 : unit);
    if (!single) throw UsageError{"--sweep: " + std::string(from) + ":" + std::string(to) + " leaves the single range"};
    values.push_back(*single);
  }
  return values;
}

CalcRequest ParseCalcArguments(std::span<const std::string> arguments, FileSystem& files) {
  CalcRequest request;
  std::array<std::optional<float>, kSweepNames.size()> given{};  // by Input
  std::optional<std::string> fromFile;
  std::optional<physics::WireChoice> wire;
  std::optional<std::string_view> solve;

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--") {
      // calc takes no operands: nothing may follow the end of its options.
      if (i + 1 < arguments.size()) throw UsageError{"unexpected argument " + Quoted(arguments[i + 1])};
      break;
    }
    if (!argument.starts_with("-") || argument == "-") throw UsageError{"unexpected argument " + Quoted(argument)};
    const std::size_t equals = argument.find('=');
    const std::string_view option = argument.substr(0, equals);
    // --help and --version answer at once, whatever follows them.
    if (option == "--help" || option == "-h" || option == "--version" || option == "-V") {
      if (equals != std::string_view::npos) throw UsageError{"option " + Quoted(option) + " takes no value"};
      (option == "--help" || option == "-h" ? request.Help : request.Version) = true;
      return request;
    }
    if (option == "--crlf") {
      if (equals != std::string_view::npos) throw UsageError{"option '--crlf' takes no value"};
      request.CrLf = true;
      continue;
    }
    static constexpr std::array<std::string_view, 18> kWithValue = {
        "--length", "--turns",  "--diameter",  "--cmin",   "--cmax",      "--inductance",      "--from",
        "--sweep",  "--format", "--fields",    "--wire",   "--metal",     "--former-er",       "--stray",
        "--frequency", "--want-inductance", "--want-band", "--solve"};
    if (std::find(kWithValue.begin(), kWithValue.end(), option) == kWithValue.end()) {
      throw UsageError{"unknown option " + Quoted(option)};
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      throw UsageError{"option " + Quoted(option) + " needs a value"};
    }

    if (option == "--from") {
      fromFile = std::string(value);
    } else if (option == "--sweep") {
      if (request.Swept) throw UsageError{"only one --sweep at a time"};
      request.Swept = ParseSweep(value);
    } else if (option == "--fields") {
      request.Fields = ParseFields(value);
    } else if (option == "--format") {
      if (value == "text") request.Output = Format::kText;
      else if (value == "csv") request.Output = Format::kCsv;
      else if (value == "json") request.Output = Format::kJson;
      else throw UsageError{"--format: unknown format " + Quoted(value) + " (text, csv or json)"};
    } else if (option == "--wire") {
      const physics::Reading<physics::WireChoice> read = physics::ReadWire(value);
      if (!read.Value) throw UsageError{"--wire: " + read.Problem};
      wire = read.Value;
    } else if (option == "--metal") {
      const physics::Reading<physics::MetalChoice> read = physics::ReadMetal(value);
      if (!read.Value) throw UsageError{"--metal: " + read.Problem};
      request.Extras.Resistivity = read.Value->Resistivity;
    } else if (option == "--want-inductance") {
      const float wanted = NumberOf(option, value);
      if (!(wanted > 0.0f)) throw UsageError{"--want-inductance: the inductance wanted must be above 0"};
      if (const std::string refusal = TargetRefusal(option, wanted, false); !refusal.empty()) throw UsageError{refusal};
      if (request.Target) throw UsageError{"give one target: --want-inductance or --want-band"};
      request.Target = physics::DesignTarget{wanted, std::nullopt, std::nullopt};
    } else if (option == "--want-band") {
      const std::size_t colon = value.find(':');
      if (colon == std::string_view::npos) throw UsageError{"--want-band: " + Quoted(value) + " is not FMIN:FMAX"};
      const float low = NumberOf(option, value.substr(0, colon));
      const float high = NumberOf(option, value.substr(colon + 1));
      if (!(low > 0.0f) || !(high > low)) {
        throw UsageError{"--want-band: " + Quoted(value) + " must run from a frequency above 0 to a higher one"};
      }
      for (const float end : {low, high}) {
        if (const std::string refusal = TargetRefusal(option, end, true); !refusal.empty()) throw UsageError{refusal};
      }
      if (request.Target) throw UsageError{"give one target: --want-inductance or --want-band"};
      request.Target = physics::DesignTarget{std::nullopt, low, high};
    } else if (option == "--solve") {
      solve = value;
      if (value == "turns") request.Free = physics::FreeValue::kTurns;
      else if (value == "length") request.Free = physics::FreeValue::kLength;
      else if (value == "diameter") request.Free = physics::FreeValue::kDiameter;
      else throw UsageError{"--solve: cannot solve for " + Quoted(value) + " (turns, length or diameter)"};
    } else {
      for (const Named& named : kSweepNames) {
        if (OptionOf(named.Value) != option) continue;
        const float number = NumberOf(option, value);
        const std::string refusal = RefusalOf(named.Value, number);
        if (!refusal.empty()) throw UsageError{std::string(option) + ": " + refusal};
        given[static_cast<std::size_t>(named.Value)] = number;
      }
    }
  }

  const auto isGiven = [&](Input input) { return input == Input::kWire ? wire.has_value() : given[static_cast<std::size_t>(input)].has_value(); };
  if (request.Swept) {
    const Input varied = request.Swept->Varied;
    if (isGiven(varied)) {
      throw UsageError{"--sweep varies the value that " + std::string(OptionOf(varied)) + " sets"};
    }
  }
  if (solve && !request.Target) throw UsageError{"--solve needs a target: --want-inductance or --want-band"};
  if (request.Target) {
    const Input free = request.Free == physics::FreeValue::kTurns    ? Input::kTurns
                       : request.Free == physics::FreeValue::kLength ? Input::kLength
                                                                     : Input::kDiameter;
    const std::string wanted = request.Target->Inductance ? "--want-inductance" : "--want-band";
    if (isGiven(free)) {
      throw UsageError{wanted + " finds the " + std::string(FreeName(request.Free)) + ", which " +
                       std::string(OptionOf(free)) + " sets"};
    }
    if (request.Swept && request.Swept->Varied == free) {
      throw UsageError{wanted + " finds the " + std::string(FreeName(request.Free)) + ", which --sweep varies"};
    }
    if (isGiven(Input::kInductance) || (request.Swept && request.Swept->Varied == Input::kInductance)) {
      throw UsageError{wanted + " finds a geometry; --inductance would set the inductance instead"};
    }
    // The turns free with a known wire and no length given: close-wound, the length with them.
    request.CloseWound = request.Free == physics::FreeValue::kTurns && !isGiven(Input::kLength) &&
                         (wire || (request.Swept && request.Swept->Varied == Input::kWire)) &&
                         !(request.Swept && request.Swept->Varied == Input::kLength);
  }
  if (fromFile) {
    try {
      ReadParamFile(files, *fromFile, request.Params);
    } catch (const RunTimeError& error) {
      throw UsageError{"cannot read " + Quoted(*fromFile) + ": " + std::string(error.Message())};
    }
  }
  for (int item = 1; item <= kSavedCount; ++item) {
    if (const std::optional<float>& value = given[static_cast<std::size_t>(item - 1)]) {
      request.Params[static_cast<Item>(item)] = *value;
    }
  }
  request.Inductance = given[static_cast<std::size_t>(Input::kInductance)];
  if (wire) request.Extras.WireDiameter = wire->Diameter;
  if (const std::optional<float>& stray = given[static_cast<std::size_t>(Input::kStray)]) {
    request.Extras.StrayCapacitance = *stray;
  }
  request.Extras.DesignFrequency = given[static_cast<std::size_t>(Input::kFrequency)];
  if (const std::optional<float>& former = given[static_cast<std::size_t>(Input::kFormer)]) {
    request.Extras.FormerPermittivity = *former;
  }
  return request;
}

}  // namespace kalvor::calc
