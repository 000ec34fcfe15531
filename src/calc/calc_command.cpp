#include "calc/calc_command.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <string_view>
#include <vector>

#include "base/run_time_error.hpp"
#include "calc/calc_arguments.hpp"
#include "system/io.hpp"

namespace kalvor::calc {
namespace {

constexpr std::string_view kHelp =
    "usage: kalvor2 calc [OPTIONS]\n"
    "\n"
    "Computes one coil design, or a sweep of designs, exactly as the panel does and prints\n"
    "the results. Values not given come from --from FILE, or else from the defaults.\n"
    "\n"
    "  --length MM        winding length (default 300)\n"
    "  --turns N          number of turns (default 30)\n"
    "  --diameter MM      former diameter (default 300)\n"
    "  --cmin PF          minimum tuning capacitance (default 10)\n"
    "  --cmax PF          maximum tuning capacitance (default 10)\n"
    "  --inductance UH    the inductance itself, as item 6 on the panel\n"
    "  --from FILE        read the five values from a parameter file like PARAM.DAT\n"
    "  --sweep NAME=FROM:TO:STEP\n"
    "                     one row for each value of length, turns, diameter, cmin, cmax\n"
    "                     or inductance from FROM to TO (both included); at most 100000\n"
    "  --format FORMAT    text (default), csv or json\n"
    "\n"
    "Exit status: 0 computed; 1 a design could not be computed or the output could not be\n"
    "written; 2 bad arguments. See kalvor2(1).\n";

// One cell of the output: nothing, a single, a double or a flag.
struct Cell {
  enum class Kind { kAbsent, kSingle, kDouble, kFlag } Of = Kind::kAbsent;
  float Single = 0;
  double Double = 0;
  bool Flag = false;
};

Cell Of(float value) { return Cell{Cell::Kind::kSingle, value, 0, false}; }
Cell Of(const std::optional<float>& value) { return value ? Of(*value) : Cell{}; }
Cell Of(const std::optional<double>& value) { return value ? Cell{Cell::Kind::kDouble, 0, *value, false} : Cell{}; }
Cell OfFlag(bool value) { return Cell{Cell::Kind::kFlag, 0, 0, value}; }

template <typename Field>
Cell Result(const CalcRow& row, Field field) {
  return row.Results ? field(*row.Results) : Cell{};
}

struct Column {
  std::string_view Name;    // the JSON and CSV name, with its unit
  std::string_view Header;  // the text table's header, with its unit
  Cell (*Get)(const CalcRow&);
};

constexpr std::array<Column, 18> kColumns = {{
    {"length_mm", "length mm", [](const CalcRow& r) { return Of(r.Design.CoilLength()); }},
    {"turns", "turns", [](const CalcRow& r) { return Of(r.Design.Turns()); }},
    {"diameter_mm", "diameter mm", [](const CalcRow& r) { return Of(r.Design.FormerDiameter()); }},
    {"cmin_pF", "Cmin pF", [](const CalcRow& r) { return Of(r.Design.CapMin()); }},
    {"cmax_pF", "Cmax pF", [](const CalcRow& r) { return Of(r.Design.CapMax()); }},
    {"inductance_uH", "L uH",
     [](const CalcRow& r) { return Result(r, [](const CoilResults& c) { return Of(c.Inductance); }); }},
    {"f_min_MHz", "f min MHz",
     [](const CalcRow& r) { return Result(r, [](const CoilResults& c) { return Of(c.MinFrequency); }); }},
    {"f_max_MHz", "f max MHz",
     [](const CalcRow& r) { return Result(r, [](const CoilResults& c) { return Of(c.MaxFrequency); }); }},
    {"reactance_min_ohm", "X min ohm",
     [](const CalcRow& r) { return Result(r, [](const CoilResults& c) { return Of(c.ReactanceAtMin); }); }},
    {"reactance_max_ohm", "X max ohm",
     [](const CalcRow& r) { return Result(r, [](const CoilResults& c) { return Of(c.ReactanceAtMax); }); }},
    {"spacing_mm", "spacing mm",
     [](const CalcRow& r) { return Result(r, [](const CoilResults& c) { return Of(c.TurnSpacing); }); }},
    {"spacing_too_small", "too small",
     [](const CalcRow& r) { return Result(r, [](const CoilResults& c) { return OfFlag(c.SpacingTooSmall); }); }},
    {"wire_m", "wire m",
     [](const CalcRow& r) { return Result(r, [](const CoilResults& c) { return Of(c.WireLength); }); }},
    {"loop_side_cm", "loop side cm",
     [](const CalcRow& r) { return Result(r, [](const CoilResults& c) { return Of(c.LoopSide); }); }},
    {"loop_diagonal_cm", "loop diag cm",
     [](const CalcRow& r) { return Result(r, [](const CoilResults& c) { return Of(c.LoopDiagonal); }); }},
    {"nagaoka_uH", "Nagaoka uH",
     [](const CalcRow& r) { return r.Results ? Of(r.Accuracy.CurrentSheetInductance) : Cell{}; }},
    {"wheeler_deviation_percent", "Wheeler dev %",
     [](const CalcRow& r) { return r.Results ? Of(r.Accuracy.WheelerDeviation) : Cell{}; }},
    {"self_resonance_MHz", "self-res MHz",
     [](const CalcRow& r) { return r.Results ? Of(r.Accuracy.SelfResonance) : Cell{}; }},
}};

constexpr std::string_view kErrorName = "error";

// The shortest digits that read back to the same single or double, in the C locale's form.
template <typename Number>
void AppendNumber(std::string& text, Number value) {
  std::array<char, 40> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  text.append(digits.data(), result.ptr);
}

enum class Style { kText, kCsv, kJson };

void AppendCell(std::string& text, const Cell& cell, Style style) {
  switch (cell.Of) {
    case Cell::Kind::kAbsent:
      if (style == Style::kJson) text += "null";
      break;
    case Cell::Kind::kSingle: AppendNumber(text, cell.Single); break;
    case Cell::Kind::kDouble: AppendNumber(text, cell.Double); break;
    case Cell::Kind::kFlag:
      if (style == Style::kText) text += cell.Flag ? "yes" : "no";
      else text += cell.Flag ? "true" : "false";
      break;
  }
}

void AppendJsonString(std::string& text, std::string_view value) {
  text += '"';
  for (const char c : value) {
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      text += "\\u00";
      text += kHex[(c >> 4) & 0xF];
      text += kHex[c & 0xF];
    } else {
      text += c;
    }
  }
  text += '"';
}

// A CSV field in quotes only when it needs them (RFC 4180).
void AppendCsvText(std::string& text, std::string_view value) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
    text += value;
    return;
  }
  text += '"';
  for (const char c : value) {
    if (c == '"') text += '"';
    text += c;
  }
  text += '"';
}

// Collects the output and hands it to the stream in large blocks.
class Writer {
 public:
  explicit Writer(std::ostream& out) : out_(out) { text_.reserve(kBlock + 4096); }
  std::string& Text() { return text_; }
  // False once the stream has failed: there is no point in computing more.
  bool Pass() {
    if (text_.size() >= kBlock) Flush();
    return static_cast<bool>(out_);
  }
  bool Finish() {
    Flush();
    out_.flush();
    return static_cast<bool>(out_);
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  void Flush() {
    if (out_) out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }
  std::ostream& out_;
  std::string text_;
};

// The designs of the request, one a row.
class Rows {
 public:
  explicit Rows(const CalcRequest& request) : request_(request) {}
  std::size_t Count() const { return request_.Swept ? request_.Swept->Values.size() : 1; }
  CalcRow At(std::size_t index) const {
    SavedParams params = request_.Params;
    std::optional<float> inductance = request_.Inductance;
    if (request_.Swept) {
      const float value = request_.Swept->Values[index];
      if (request_.Swept->Varied == Input::kInductance) inductance = value;
      else params[static_cast<Item>(static_cast<int>(request_.Swept->Varied) + 1)] = value;
    }
    return ComputeRow(params, inductance);
  }

 private:
  const CalcRequest& request_;
};

// Writes every row; returns whether any of them faulted.
bool WriteCsv(const Rows& rows, bool withError, Writer& writer) {
  std::string& text = writer.Text();
  for (const Column& column : kColumns) {
    if (&column != kColumns.data()) text += ',';
    text += column.Name;
  }
  if (withError) text += ",error";
  text += "\r\n";
  bool faulted = false;
  for (std::size_t i = 0; i < rows.Count() && writer.Pass(); ++i) {
    const CalcRow row = rows.At(i);
    faulted |= !row.Results;
    for (const Column& column : kColumns) {
      if (&column != kColumns.data()) text += ',';
      AppendCell(text, column.Get(row), Style::kCsv);
    }
    if (withError) {
      text += ',';
      AppendCsvText(text, row.Error);
    }
    text += "\r\n";
  }
  return faulted;
}

void AppendJsonObject(std::string& text, const CalcRow& row, bool withError) {
  text += '{';
  for (const Column& column : kColumns) {
    if (&column != kColumns.data()) text += ", ";
    text += '"';
    text += column.Name;
    text += "\": ";
    AppendCell(text, column.Get(row), Style::kJson);
  }
  if (withError) {
    text += ", \"error\": ";
    if (row.Results) text += "null";
    else AppendJsonString(text, row.Error);
  }
  text += '}';
}

bool WriteJson(const Rows& rows, bool sweep, Writer& writer) {
  std::string& text = writer.Text();
  if (!sweep) {
    AppendJsonObject(text, rows.At(0), false);
    text += '\n';
    return false;
  }
  bool faulted = false;
  text += "[\n";
  for (std::size_t i = 0; i < rows.Count() && writer.Pass(); ++i) {
    const CalcRow row = rows.At(i);
    faulted |= !row.Results;
    text += "  ";
    AppendJsonObject(text, row, true);
    text += i + 1 < rows.Count() ? ",\n" : "\n";
  }
  text += "]\n";
  return faulted;
}

// The text table: every column as wide as its widest cell, numbers to the right, the error
// to the left; no blanks at the ends of the lines. The widths take one pass over the rows
// and the table a second one, so that no sweep is held in memory.
bool WriteText(const Rows& rows, bool withError, Writer& writer) {
  std::array<std::size_t, kColumns.size()> widths{};
  for (std::size_t c = 0; c < kColumns.size(); ++c) widths[c] = kColumns[c].Header.size();
  std::string cell;
  for (std::size_t i = 0; i < rows.Count(); ++i) {
    const CalcRow row = rows.At(i);
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
      cell.clear();
      AppendCell(cell, kColumns[c].Get(row), Style::kText);
      widths[c] = std::max(widths[c], cell.size());
    }
  }

  std::string& text = writer.Text();
  const auto endLine = [&text] {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += '\n';
  };
  for (std::size_t c = 0; c < kColumns.size(); ++c) {
    if (c > 0) text += "  ";
    text.append(widths[c] - kColumns[c].Header.size(), ' ');
    text += kColumns[c].Header;
  }
  if (withError) {
    text += "  ";
    text += kErrorName;
  }
  endLine();
  bool faulted = false;
  for (std::size_t i = 0; i < rows.Count() && writer.Pass(); ++i) {
    const CalcRow row = rows.At(i);
    faulted |= !row.Results;
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
      if (c > 0) text += "  ";
      cell.clear();
      AppendCell(cell, kColumns[c].Get(row), Style::kText);
      text.append(widths[c] - cell.size(), ' ');
      text += cell;
    }
    if (withError) {
      text += "  ";
      text += row.Error;
    }
    endLine();
  }
  return faulted;
}

// Why `out` failed, as far as it knows.
std::string WriteFailure(std::ostream& out) {
  const auto* buffer = dynamic_cast<const DescriptorBuffer*>(out.rdbuf());
  return buffer && buffer->Error() != 0 ? std::strerror(buffer->Error()) : "write error";
}

}  // namespace

CalcRow ComputeRow(const SavedParams& params, std::optional<float> inductance) {
  CalcRow row;
  row.Design.SetPersistent(params);
  // As on the panel: the inductance field holds 1 until the first calculation replaces it,
  // and item 6 selected means that the entered inductance is the coil's.
  row.Design.InductanceEntry() = inductance.value_or(1.0f);
  row.Design.Select(inductance ? Item::InductanceEntry : Item::FormerDiameter);
  try {
    row.Results = ComputeCoilResults(row.Design);
  } catch (const RunTimeError& error) {
    row.Error = std::string(error.Message());
    return row;
  }
  row.Accuracy = ComputeAccuracy(row.Design, row.Results->Inductance);
  return row;
}

int RunCalc(std::span<const std::string> arguments, FileSystem& files, std::ostream& out, std::ostream& err) {
  CalcRequest request;
  try {
    request = ParseCalcArguments(arguments, files);
  } catch (const UsageError& error) {
    err << "kalvor2: " << error.Message << "\nTry 'kalvor2 --help'.\n";
    return 2;
  }
  if (request.Help) {
    out << kHelp;
    out.flush();
    if (out) return 0;
    err << "kalvor2: cannot write the help: " << WriteFailure(out) << '\n';
    return 1;
  }

  const Rows rows(request);
  const bool sweep = request.Swept.has_value();
  if (!sweep) {
    // A single design either prints or faults, so the fault is known before anything is written.
    const CalcRow row = rows.At(0);
    if (!row.Results) {
      err << "kalvor2: cannot compute this design: " << row.Error << '\n';
      return 1;
    }
  }

  Writer writer(out);
  bool faulted = false;
  switch (request.Output) {
    case Format::kText: faulted = WriteText(rows, sweep, writer); break;
    case Format::kCsv: faulted = WriteCsv(rows, sweep, writer); break;
    case Format::kJson: faulted = WriteJson(rows, sweep, writer); break;
  }
  if (!writer.Finish()) {
    err << "kalvor2: cannot write the results: " << WriteFailure(out) << '\n';
    return 1;
  }
  return faulted ? 1 : 0;
}

std::streamsize DescriptorBuffer::xsputn(const char* bytes, std::streamsize count) {
  errno = 0;
  if (sys::WriteAll(fd_, std::string_view(bytes, static_cast<std::size_t>(count)))) return count;
  error_ = errno != 0 ? errno : EIO;  // a descriptor that takes nothing sets no errno
  return 0;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

int RunCalcCommand(int argc, char** argv, FileSystem& files) {
  const std::vector<std::string> arguments(argv, argv + argc);
  DescriptorBuffer buffer(STDOUT_FILENO);
  std::ostream out(&buffer);
  return RunCalc(arguments, files, out, std::cerr);
}

}  // namespace kalvor::calc
