#include "physics/wire.hpp"

#include <array>
#include <cmath>
#include <cstdint>

#include "number_text/decimal_text.hpp"
#include "physics/input_limits.hpp"
#include "physics/readable_number.hpp"

namespace kalvor::physics {
namespace {

constexpr double kInch = 25.4;  // mm

// The Imperial Standard Wire Gauge in inches, from 7/0 (index 0) to 50 (Board of Trade
// Order in Council, 1883; BS 3737:1964).
constexpr std::array<double, 57> kSwgInches = {
    0.500,  0.464,  0.432,  0.400,  0.372,  0.348,  0.324,                                   // 7/0 .. 0
    0.300,  0.276,  0.252,  0.232,  0.212,  0.192,  0.176,  0.160,  0.144,  0.128,          // 1 .. 10
    0.116,  0.104,  0.092,  0.080,  0.072,  0.064,  0.056,  0.048,  0.040,  0.036,          // 11 .. 20
    0.032,  0.028,  0.024,  0.022,  0.020,  0.018,  0.0164, 0.0148, 0.0136, 0.0124,         // 21 .. 30
    0.0116, 0.0108, 0.0100, 0.0092, 0.0084, 0.0076, 0.0068, 0.0060, 0.0052, 0.0048,         // 31 .. 40
    0.0044, 0.0040, 0.0036, 0.0032, 0.0028, 0.0024, 0.0020, 0.0016, 0.0012, 0.0010,         // 41 .. 50
};
constexpr int kSwgFirst = -6;
constexpr int kAwgFirst = -3;
constexpr int kAwgLast = 56;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (Lower(text[i]) != word[i]) return false;
  }
  return true;
}

bool SameWord(std::string_view text, std::string_view word) {
  return text.size() == word.size() && StartsWithWord(text, word);
}

// "22", "0", "00", "0000", "4/0": the gauge number, zeros as negative numbers.
std::optional<int> ReadGaugeNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::size_t slash = text.find('/');
  if (slash != std::string_view::npos) {
    // n/0 is n zeros.
    if (text.substr(slash) != "/0" || slash != 1 || text[0] < '1' || text[0] > '9') return std::nullopt;
    return 1 - (text[0] - '0');
  }
  if (text.size() > 1 && text.find_first_not_of('0') == std::string_view::npos) {
    return 1 - static_cast<int>(text.size());
  }
  int number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || number > 1000) return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  return number;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

bool WireDiameterAllowed(double millimetres) { return millimetres > 0.0 && millimetres <= kMaxWireDiameter; }

std::string WireDiameterProblem(std::string_view shown) {
  return "a wire of " + std::string(shown) + " mm: the diameter must be above 0 and at most " +
         ReadableNumber(kMaxWireDiameter) + " mm";
}

std::optional<double> GaugeDiameter(Gauge gauge) {
  if (gauge.System == GaugeSystem::kAwg) {
    if (gauge.Number < kAwgFirst || gauge.Number > kAwgLast) return std::nullopt;
    return 0.005 * kInch * std::pow(92.0, (36.0 - gauge.Number) / 39.0);
  }
  const int index = gauge.Number - kSwgFirst;
  if (index < 0 || index >= static_cast<int>(kSwgInches.size())) return std::nullopt;
  return kSwgInches[static_cast<std::size_t>(index)] * kInch;
}

std::string GaugeName(Gauge gauge) {
  std::string name = gauge.System == GaugeSystem::kAwg ? "awg" : "swg";
  if (gauge.Number >= 0) return name + std::to_string(gauge.Number);
  const int zeros = 1 - gauge.Number;
  if (gauge.System == GaugeSystem::kSwg && zeros > 1) return name + std::to_string(zeros) + "/0";
  return name + std::string(static_cast<std::size_t>(zeros), '0');
}

double MetalResistivity(Metal metal) {
  switch (metal) {
    case Metal::kCopper: return kCopperResistivity;
    case Metal::kSilver: return 1.587e-8;
    case Metal::kAluminium: return 2.65e-8;
  }
  return kCopperResistivity;
}

std::string_view MetalName(Metal metal) {
  switch (metal) {
    case Metal::kCopper: return "copper";
    case Metal::kSilver: return "silver";
    case Metal::kAluminium: return "aluminium";
  }
  return "copper";
}

std::optional<double> ReadDecimal(std::string_view text) {
  const std::optional<DecimalText> written = ScanDecimal(text);
  if (!written) return std::nullopt;
  std::uint64_t digits = 0;
  int exponent = static_cast<int>(written->Exponent);
  const auto take = [&](char c, bool fraction) {
    if (digits < 100'000'000'000'000'000ULL) {
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      if (fraction) --exponent;
    } else if (!fraction) {
      ++exponent;  // a digit past the nineteenth stands for a power of ten
    }
  };
  for (const char c : written->Whole) take(c, false);
  for (const char c : written->Fraction) take(c, true);
  // Scaled in two steps so that a tiny or huge exponent does not overflow the power itself.
  double value = static_cast<double>(digits);
  if (exponent < 0) {
    value /= std::pow(10.0, std::min(-exponent, 300));
    if (exponent < -300) value /= std::pow(10.0, -exponent - 300);
  } else if (exponent > 0) {
    value *= std::pow(10.0, std::min(exponent, 300));
    if (exponent > 300) value *= std::pow(10.0, exponent - 300);
  }
  if (!std::isfinite(value)) return std::nullopt;
  return written->Negative ? -value : value;
}

Reading<WireChoice> ReadWire(std::string_view text) {
  for (const auto& [prefix, system] : {std::pair{std::string_view("awg"), GaugeSystem::kAwg},
                                       std::pair{std::string_view("swg"), GaugeSystem::kSwg}}) {
    if (!StartsWithWord(text, prefix)) continue;
    std::string_view number = text.substr(prefix.size());
    if (!number.empty() && number.front() == ' ') number.remove_prefix(1);
    const std::optional<int> read = ReadGaugeNumber(number);
    const Gauge gauge{system, read.value_or(0)};
    const std::optional<double> diameter = read ? GaugeDiameter(gauge) : std::nullopt;
    if (!diameter) {
      return {std::nullopt, Quoted(text) + " is no " + std::string(system == GaugeSystem::kAwg ? "AWG (0000 to 56)" : "SWG (7/0 to 50)") +
                                " gauge"};
    }
    return {WireChoice{*diameter, gauge}, ""};
  }
  const std::optional<double> millimetres = ReadDecimal(text);
  if (!millimetres) return {std::nullopt, Quoted(text) + " is neither a diameter in mm nor a gauge (awg22, swg20)"};
  if (!WireDiameterAllowed(*millimetres)) return {std::nullopt, WireDiameterProblem(text)};
  return {WireChoice{*millimetres, std::nullopt}, ""};
}

Reading<MetalChoice> ReadMetal(std::string_view text) {
  for (const Metal metal : {Metal::kCopper, Metal::kSilver, Metal::kAluminium}) {
    if (SameWord(text, MetalName(metal)) || (metal == Metal::kAluminium && SameWord(text, "aluminum"))) {
      return {MetalChoice{MetalResistivity(metal), metal}, ""};
    }
  }
  const std::optional<double> resistivity = ReadDecimal(text);
  if (!resistivity) {
    return {std::nullopt, Quoted(text) + " is neither copper, silver, aluminium nor a resistivity in ohm m"};
  }
  if (!(*resistivity >= kLowestResistivity && *resistivity <= kHighestResistivity)) {
    return {std::nullopt, "a resistivity of " + std::string(text) +
                              " ohm m is no metal's: it must lie between 1e-9 and 1e-4 (copper is 1.7241e-8)"};
  }
  return {MetalChoice{*resistivity, std::nullopt}, ""};
}

}  // namespace kalvor::physics
