#include "number_text/file_number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <system_error>
#include <type_traits>
#include <utility>

#include "base/run_time_error.hpp"
#include "number_text/digit_string.hpp"

namespace kalvor {

namespace {

constexpr int kPrintDigits = 7;
constexpr unsigned char kEndOfFileMark = 26;

// ---- Print form ------------------------------------------------------------------------------

std::string PrintDigits(const DigitString& rounded) {
  if (rounded.IsZero()) return "0";
  const std::string digits(rounded.Text());
  const int count = rounded.Count;
  const int lastExponent = rounded.PointPosition - count;  // the value is digits × 10^lastExponent
  if (lastExponent > kPrintDigits || lastExponent < -kPrintDigits || rounded.PointPosition > kPrintDigits) {
    std::string text(1, digits[0]);
    if (count > 1) text += "." + digits.substr(1);
    return text + ExponentText(rounded.PointPosition - 1);
  }
  if (rounded.PointPosition <= 0) {
    return "." + std::string(static_cast<std::size_t>(-rounded.PointPosition), '0') + digits;
  }
  if (lastExponent < 0) {
    const auto before = static_cast<std::size_t>(rounded.PointPosition);
    return digits.substr(0, before) + "." + digits.substr(before);
  }
  return digits + std::string(static_cast<std::size_t>(lastExponent), '0');
}

// ---- Input form ------------------------------------------------------------------------------

// Reads `text` in `format` (scientific or hexadecimal digits) into `value`, correctly rounded;
// false when the value is out of range: beyond the largest finite value, or a non-zero value
// that rounds to zero. A library without floating-point from_chars (libc++ 14, which the web
// build uses) reads it with the C library's strtod and strtof, which round alike; their range
// is judged by the value itself, as the C library need not say.
template <typename Floating>
bool ReadFloating(const std::string& text, std::chars_format format, Floating& value) {
#if defined(__cpp_lib_to_chars)
  return std::from_chars(text.data(), text.data() + text.size(), value, format).ec != std::errc::result_out_of_range;
#else
  const bool hex = format == std::chars_format::hex;
  if constexpr (std::is_same_v<Floating, float>) {
    value = std::strtof((hex ? "0x" + text : text).c_str(), nullptr);
  } else {
    value = std::strtod((hex ? "0x" + text : text).c_str(), nullptr);
  }
  const std::string_view digits = hex ? std::string_view(text) : std::string_view(text).substr(0, text.find_first_of("eE"));
  const bool nonZero = digits.find_first_not_of("0.") != std::string_view::npos;
  return !std::isinf(value) && !(value == 0 && nonZero);
#endif
}

bool EndsField(unsigned char c) { return c == ' ' || c == ',' || c == '\r' || c == '\n'; }

// A line end is one CR or LF, with the other one of the pair if it follows at once.
void TakeRestOfLineEnd(CharacterReader& reader, unsigned char first) {
  const unsigned char partner = first == '\r' ? '\n' : '\r';
  if (const std::optional<unsigned char> next = reader.Next(); next && *next != partner) {
    reader.PushBack(*next);
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number found at the start of a field.
struct FieldNumber {
  bool Found = false;     // digits were read; otherwise the field gives 0
  bool Negative = false;
  bool Whole = true;      // no significant digit stands after the point
  // Text that std::from_chars reads in the given format, exactly as long as needed.
  std::string Text;
  std::chars_format Format = std::chars_format::scientific;
  bool Huge = false;      // certainly beyond the range of a double
  bool BelowOne = false;  // a value out of range is then one that rounds to zero
  std::size_t End = 0;    // where the conversion stopped
};

// The digits after &H or &O: regrouped as hexadecimal, which from_chars reads exactly.
FieldNumber ReadRadixNumber(std::string_view text, std::size_t start, int bitsPerDigit) {
  FieldNumber number;
  std::string bits;
  std::size_t i = start;
  for (; i < text.size(); ++i) {
    const int value = HexDigitValue(text[i]);
    if (value < 0 || value >= (1 << bitsPerDigit)) break;
    number.Found = true;
    for (int bit = bitsPerDigit - 1; bit >= 0; --bit) {
      const char b = ((value >> bit) & 1) ? '1' : '0';
      if (b == '1' || !bits.empty()) bits += b;
    }
  }
  number.End = i;
  // 2^1024 and above is past the largest double.
  if (bits.size() > 1024) {
    number.Huge = true;
    return number;
  }
  bits.insert(0, (4 - bits.size() % 4) % 4, '0');
  constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t b = 0; b < bits.size(); b += 4) {
    number.Text += kHex[(bits[b] - '0') * 8 + (bits[b + 1] - '0') * 4 + (bits[b + 2] - '0') * 2 + (bits[b + 3] - '0')];
  }
  if (number.Text.empty()) number.Text = "0";
  number.Format = std::chars_format::hex;
  return number;
}

// Sign, digits with an optional point, and an optional exponent (E or D) with optional sign.
FieldNumber ReadDecimalNumber(std::string_view text) {
  FieldNumber number;
  const char* const end = text.data() + text.size();
  const char* c = text.data();
  if (c != end && (*c == '+' || *c == '-')) number.Negative = *c++ == '-';

  const char* const integerStart = c;
  while (c != end && IsDigit(*c)) ++c;
  std::string mantissa(integerStart, c);
  const auto integerDigits = static_cast<std::int64_t>(mantissa.size());
  if (c != end && *c == '.') {
    const char* const fractionStart = ++c;
    while (c != end && IsDigit(*c)) ++c;
    mantissa.append(fractionStart, c);
  }
  if (mantissa.empty()) return number;  // a sign or point alone is no number
  number.Found = true;

  std::int64_t exponent = 0;
  if (c != end && (*c == 'E' || *c == 'e' || *c == 'D' || *c == 'd')) {
    ++c;
    bool negativeExponent = false;
    if (c != end && (*c == '+' || *c == '-')) negativeExponent = *c++ == '-';
    // Past a billion the value is 0 or overflows whatever the digits: stop counting there, so a
    // long run of exponent digits cannot overflow the count.
    constexpr std::int64_t kExponentCap = 1'000'000'000;
    for (; c != end && IsDigit(*c); ++c) {
      if (exponent < kExponentCap) exponent = exponent * 10 + (*c - '0');
    }
    if (negativeExponent) exponent = -exponent;
  }
  number.End = static_cast<std::size_t>(c - text.data());

  const std::size_t first = mantissa.find_first_not_of('0');
  if (first == std::string::npos) {
    number.Text = "0";
    return number;
  }
  const std::size_t last = mantissa.find_last_not_of('0');
  // The value is 0.<significant digits> × 10^point.
  const std::int64_t point = integerDigits - static_cast<std::int64_t>(first) + exponent;
  const std::size_t significantDigits = last + 1 - first;
  number.Whole = static_cast<std::int64_t>(significantDigits) <= point;
  number.BelowOne = point <= 0;
  if (point > 400) {
    number.Huge = true;
    return number;
  }
  if (point < -400) {
    number.Text = "0";  // far below the smallest single
    return number;
  }
  // Beyond 800 digits only whether anything non-zero follows can still change the rounding,
  // and the last digit is never 0: a sticky 1 stands for all the rest.
  constexpr std::size_t kDigitsThatMatter = 800;
  number.Text = "0.";
  number.Text.append(mantissa, first, std::min(significantDigits, kDigitsThatMatter));
  if (significantDigits > kDigitsThatMatter) number.Text += '1';
  number.Text += 'e';
  number.Text += std::to_string(point);
  return number;
}

// Reads the number at the start of the field text and rounds it to a single.
float FieldValue(std::string& field) {
  constexpr std::string_view kIgnored = " \t\r\n";
  if (field.find_first_of(kIgnored) != std::string::npos) {
    std::erase_if(field, [&](char c) { return kIgnored.find(c) != std::string_view::npos; });
  }
  const std::string& text = field;

  FieldNumber number;
  if (text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) {
    number = ReadRadixNumber(text, 2, 4);
  } else if (text.size() >= 2 && text[0] == '&' && (text[1] == 'O' || text[1] == 'o')) {
    number = ReadRadixNumber(text, 2, 3);
  } else {
    number = ReadDecimalNumber(text);
  }
  if (!number.Found) return 0;
  if (number.Huge) throw RunTimeError(failure::kOverflow);

  // from_chars reports both ends of the range alike: out of range below 1 is a value that
  // rounds to zero.
  double wide = 0;
  if (!ReadFloating(number.Text, number.Format, wide)) {
    if (!number.BelowOne) throw RunTimeError(failure::kOverflow);
    wide = 0;
  }
  if (number.End < text.size() && text[number.End] == '%') {
    if (!number.Whole || wide > std::numeric_limits<std::int16_t>::max() + (number.Negative ? 1.0 : 0.0)) {
      throw RunTimeError(failure::kTypeMismatch);
    }
  }
  // Rounded to the single straight from the decimal text: through the double it could round twice.
  float single = 0;
  if (!ReadFloating(number.Text, number.Format, single)) {
    if (!number.BelowOne) throw RunTimeError(failure::kOverflow);
    single = 0;
  }
  return number.Negative ? -single : single;
}

}  // namespace

std::string NumberToText(float value) {
  if (std::isnan(value)) return " NAN ";
  if (std::isinf(value)) return value < 0 ? "-INF " : " INF ";
  const std::string body = PrintDigits(RoundToDigits(DigitStringOf(value), kPrintDigits));
  return (value < 0 ? "-" : " ") + body + " ";
}

std::optional<unsigned char> FileReader::Next() {
  if (pushedBack_) return std::exchange(pushedBack_, std::nullopt);
  if (ended_) return std::nullopt;
  if (begin_ == end_) {
    begin_ = 0;
    end_ = limit_ > fetched_ ? file_.Read(std::span(buffer_).first(std::min(buffer_.size(), limit_ - fetched_))) : 0;
    fetched_ += end_;
    if (end_ == 0) {
      ended_ = true;
      return std::nullopt;
    }
  }
  const unsigned char character = buffer_[begin_++];
  if (character == kEndOfFileMark) {
    ended_ = true;
    return std::nullopt;
  }
  return character;
}

void FileReader::PushBack(unsigned char character) { pushedBack_ = character; }

void FileReader::GiveBackReadAhead() {
  const std::size_t unread = (end_ - begin_) + (pushedBack_ ? 1 : 0);
  if (unread > 0) file_.StepBack(unread);
  fetched_ -= std::min(fetched_, unread);
  begin_ = end_ = 0;
  pushedBack_.reset();
}

float ParseNumberField(CharacterReader& reader) {
  std::optional<unsigned char> c = reader.Next();
  while (c && *c == ' ') c = reader.Next();
  if (!c) throw RunTimeError(failure::kInputPastEndOfFile);

  std::string field;
  for (; c && !EndsField(*c); c = reader.Next()) {
    if (*c != '\0') field += static_cast<char>(*c);
  }

  // What ends the field is consumed with the blanks after it and one separator: a comma or a
  // line end. Anything else starts the next field.
  if (c && *c != ',') {
    while (c && *c == ' ') c = reader.Next();
    if (c && (*c == '\r' || *c == '\n')) {
      TakeRestOfLineEnd(reader, *c);
    } else if (c && *c != ',') {
      reader.PushBack(*c);
    }
  }
  return FieldValue(field);
}

}  // namespace kalvor
