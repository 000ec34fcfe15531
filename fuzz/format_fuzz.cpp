// Lays arbitrary singles (each four bytes of the input, the finite ones) out in every mask of the
// panel and in the print form of the parameter file. Every masked text must be the mask's
// prefix, a field of the shape its form allows, and the mask's suffix, and the field must show
// the value to within its last place. Every print form must have its one shape, read back
// through the file reader to a single with the same print form, and to the very same single
// when seven digits hold it exactly.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "number_text/file_number_text.hpp"
#include "pc_console/numeric_formats.hpp"
#include "testing/memory_file_system.hpp"

namespace {

using kalvor::NumericMask;
using kalvor::ParseMask;
namespace masks = kalvor::masks;

// Names the broken property before stopping, so that a crash report says what went wrong.
#define Check(condition) \
  ((condition) ? void(0) : (std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition), std::abort()))

constexpr NumericMask kMasks[] = {
    masks::kWhole,         masks::kOneDecimal,  masks::kInductance,      masks::kFrequency,
    masks::kReactance,     masks::kTurnSpacing, masks::kWireLength,      masks::kCoilLength,
    masks::kLoopSide,      masks::kLoopDiagonal, ParseMask("####"),      ParseMask("####.#"),
    ParseMask("##.##"),    ParseMask("###.##"), ParseMask("###.#"),
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits, grouped by "," in threes from the right when `grouping` is on, with no
// leading zero. Returns the number of digits; `text` is left after the run.
int ReadIntegerDigits(std::string_view& text, bool grouping) {
  std::size_t end = 0;
  while (end < text.size() && (IsDigit(text[end]) || (grouping && text[end] == ','))) ++end;
  const std::string_view run = text.substr(0, end);
  text.remove_prefix(end);
  int digits = 0;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const bool commaHere = grouping && (run.size() - 1 - i) % 4 == 3;  // every fourth from the right
    Check((run[i] == ',') == commaHere);
    if (run[i] != ',') ++digits;
  }
  Check(!grouping || run.size() % 4 != 0);  // never a comma first
  if (digits > 1) Check(run[0] != '0');
  return digits;
}

int IntegerCharacters(int digits, bool grouping) {
  return digits == 0 ? 0 : digits + (grouping ? (digits - 1) / 3 : 0);
}

// Reads "." and exactly `decimals` digits when the mask has a point.
void ReadDecimals(std::string_view& text, const NumericMask& mask) {
  if (!mask.HasPoint) return;
  Check(!text.empty() && text[0] == '.');
  text.remove_prefix(1);
  for (int i = 0; i < mask.DecimalPositions; ++i) {
    Check(!text.empty() && IsDigit(text[0]));
    text.remove_prefix(1);
  }
}

// The number a field shows, read with "," and blanks dropped.
long double Shown(std::string_view text) {
  std::string plain;
  for (const char c : text) {
    if (c != ',' && c != ' ' && c != '%') plain += c;
  }
  return std::strtold(plain.c_str(), nullptr);
}

void CheckClose(long double shown, long double value, long double lastPlace) {
  // Half a unit of the last place shown, plus the 16-digit rounding of the digit string.
  const long double allowed = lastPlace / 2 * (1 + 1e-9L) + std::fabs(value) * 1e-15L;
  Check(std::fabs(shown - value) <= allowed);
}

void CheckMaskedText(const NumericMask& mask, float value) {
  const std::string text = kalvor::FormatMasked(mask, value);
  const std::string_view whole = text;
  Check(whole.substr(0, mask.Prefix.size()) == mask.Prefix);
  Check(whole.size() >= mask.Prefix.size() + mask.Suffix.size());
  Check(whole.substr(whole.size() - mask.Suffix.size()) == mask.Suffix);
  const std::string_view field =
      whole.substr(mask.Prefix.size(), whole.size() - mask.Prefix.size() - mask.Suffix.size());
  const bool negative = value < 0;
  const int decimals = mask.HasPoint ? mask.DecimalPositions : 0;
  const long double lastPlace = std::pow(10.0L, -decimals);

  std::string_view rest = field;
  if (field.empty() || field[0] != '%') {
    // The plain form: exactly the mask's width, right-aligned.
    Check(static_cast<int>(field.size()) == mask.IntegerPositions + (mask.HasPoint ? 1 + decimals : 0));
    while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    const std::size_t blanks = field.size() - rest.size();
    const bool minus = !rest.empty() && rest[0] == '-';
    Check(minus == negative);
    if (minus) rest.remove_prefix(1);
    const int digits = ReadIntegerDigits(rest, mask.Grouping);
    if (digits == 0) Check(blanks == 0);  // else a 0 would stand before the point
    ReadDecimals(rest, mask);
    Check(rest.empty());
    CheckClose(Shown(field), value, lastPlace);
    return;
  }

  rest.remove_prefix(1);
  if (field.find('E') == std::string_view::npos) {
    // Too wide by one to four characters: the whole number after the %.
    const bool minus = !rest.empty() && rest[0] == '-';
    Check(minus == negative);
    if (minus) rest.remove_prefix(1);
    const int digits = ReadIntegerDigits(rest, mask.Grouping);
    Check(digits > 0);
    const int excess = IntegerCharacters(digits, mask.Grouping) + (minus ? 1 : 0) - mask.IntegerPositions;
    Check(excess >= 1 && excess <= 4);
    ReadDecimals(rest, mask);
    Check(rest.empty());
    CheckClose(Shown(field), value, lastPlace);
    return;
  }

  // The exponent form: a blank or "-", I - 1 mantissa digits, the decimals, E, sign, exponent.
  Check(!rest.empty() && (rest[0] == ' ' || rest[0] == '-'));
  Check((rest[0] == '-') == negative);
  rest.remove_prefix(1);
  const int mantissaDigits = mask.IntegerPositions - 1;
  const auto mantissaLength = static_cast<std::size_t>(mantissaDigits + (mask.HasPoint ? 1 + decimals : 0));
  const std::string_view mantissa = rest.substr(0, mantissaLength);
  for (int i = 0; i < mantissaDigits; ++i) {
    Check(!rest.empty() && IsDigit(rest[0]));
    rest.remove_prefix(1);
  }
  Check(mantissa[0] != '0');
  ReadDecimals(rest, mask);
  Check(rest.size() >= 4 && rest[0] == 'E' && (rest[1] == '+' || rest[1] == '-'));
  const int exponent = std::atoi(std::string(rest.substr(1)).c_str());
  for (const char c : rest.substr(2)) Check(IsDigit(c));
  // Only a number that needs at least five characters more than the field has takes this form
  // (one character of slack: the rounding to fewer digits may carry where the plain one did not).
  const int integerDigits = exponent + mantissaDigits;
  Check(IntegerCharacters(integerDigits, mask.Grouping) + (negative ? 1 : 0) >= mask.IntegerPositions + 4);
  const long double shown = std::strtold(std::string(mantissa).c_str(), nullptr) * std::pow(10.0L, exponent);
  CheckClose(shown, std::fabs(value), lastPlace * std::pow(10.0L, exponent));
}

void CheckPrintForm(float value) {
  const std::string text = kalvor::NumberToText(value);
  Check(text.size() >= 3 && text.back() == ' ');
  Check(text[0] == (value < 0 ? '-' : ' '));
  const std::string_view body = std::string_view(text).substr(1, text.size() - 2);

  // The digits, their count n and the exponent e of the last one, for either form.
  std::string digits;
  int lastExponent = 0;
  const std::size_t e = body.find('E');
  if (e == std::string_view::npos) {
    const std::size_t point = body.find('.');
    for (const char c : body) {
      if (c != '.') {
        Check(IsDigit(c));
        digits += c;
      }
    }
    Check(body.find('.', point == std::string_view::npos ? body.size() : point + 1) == std::string_view::npos);
    if (point == std::string_view::npos) {
      Check(body == "0" || body[0] != '0');
      const std::size_t significant = digits.find_last_not_of('0') + 1;
      lastExponent = static_cast<int>(digits.size() - significant);
      digits.resize(significant);
    } else {
      Check(point + 1 < body.size() && body.back() != '0');  // no trailing zeros, no bare point
      Check(point == 0 || body[0] != '0');                    // no 0 before the point
      lastExponent = -static_cast<int>(body.size() - point - 1);
      digits.erase(0, digits.find_first_not_of('0'));
    }
    if (body != "0") {
      const int n = static_cast<int>(digits.size());
      Check(lastExponent <= 7 && lastExponent >= -7 && n + lastExponent <= 7);
    }
  } else {
    const std::string_view mantissa = body.substr(0, e);
    Check(IsDigit(mantissa[0]) && mantissa[0] != '0');
    digits += mantissa[0];
    if (mantissa.size() > 1) {
      Check(mantissa[1] == '.' && mantissa.size() > 2 && mantissa.back() != '0');
      for (const char c : mantissa.substr(2)) {
        Check(IsDigit(c));
        digits += c;
      }
    }
    const std::string_view exponentText = body.substr(e + 1);
    Check(exponentText.size() >= 3 && (exponentText[0] == '+' || exponentText[0] == '-'));
    for (const char c : exponentText.substr(1)) Check(IsDigit(c));
    const int exponent = std::atoi(std::string(exponentText).c_str());
    const int n = static_cast<int>(digits.size());
    lastExponent = exponent - n + 1;
    Check(lastExponent > 7 || lastExponent < -7 || n + lastExponent > 7);
  }
  Check(digits.size() <= 7);

  // Read back as the parameter file is.
  const std::string line = text + "\r\n";
  kalvor::MemoryInputFile file(line);
  kalvor::FileReader reader(file);
  const float read = kalvor::ParseNumberField(reader);
  reader.GiveBackReadAhead();
  Check(file.Position() == line.size());
  Check(kalvor::NumberToText(read) == text);
  if (kalvor::DigitStringOf(value).Count <= 7) Check(read == value);
  // Seven digits are within 5E-7 of the value; the nearest single adds half its spacing.
  const double magnitude = std::fabs(static_cast<double>(value));
  Check(std::fabs(static_cast<double>(read) - value) <= magnitude * (5e-7 + 0x1p-24) + 0x1p-150);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMostValues = 64;
  for (std::size_t offset = 0; offset + 4 <= size && offset < 4 * kMostValues; offset += 4) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, data + offset, sizeof bits);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    for (const NumericMask& mask : kMasks) CheckMaskedText(mask, value);
    CheckPrintForm(value);
  }
  return 0;
}
