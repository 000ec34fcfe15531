#include "number_text/decimal_text.hpp"

#include <algorithm>

namespace kalvor {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits of `text` from `at` on; `at` moves past them.
std::string_view Digits(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  return text.substr(start, at - start);
}

}  // namespace

std::optional<DecimalText> ScanDecimal(std::string_view text) {
  DecimalText number;
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) number.Negative = text[at++] == '-';
  number.Whole = Digits(text, at);
  if (at < text.size() && text[at] == '.') {
    ++at;
    number.Fraction = Digits(text, at);
  }
  if (number.Whole.empty() && number.Fraction.empty()) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    const std::string_view written = Digits(text, at);
    if (written.empty()) return std::nullopt;
    long exponent = 0;
    for (const char digit : written) exponent = std::min(exponent * 10 + (digit - '0'), DecimalText::kExponentCap);
    number.Exponent = negative ? -exponent : exponent;
  }
  if (at != text.size()) return std::nullopt;
  return number;
}

}  // namespace kalvor
