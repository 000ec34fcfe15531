// Reading back what `kalvor2 calc` prints: the cells of each row of a table, a CSV or a JSON
// output by their field names, so that a test can hold every printed number to its single.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor::test {

// The field names of calc's rows, in their order.
extern const std::vector<std::string> kCalcFields;

// One row: field name to its text as printed; an absent result is an empty text (JSON null
// included). The error field is there only when the output carries one.
using CalcCells = std::map<std::string, std::string>;

// The rows of an output in the given format ("text", "csv" with LF, "csv-crlf" or "json"),
// whatever fields it carries; nothing when the output is not of the shape calc prints.
std::optional<std::vector<CalcCells>> ReadCalcOutput(std::string_view format, std::string_view output);

// The single or double that printed digits read back to; nothing for a text that is not
// wholly a number.
std::optional<float> ReadSingle(std::string_view text);
std::optional<double> ReadDouble(std::string_view text);

}  // namespace kalvor::test
