#include "calc/calc_command.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/run_time_error.hpp"
#include "calc/calc_arguments.hpp"
#include "base/visible_text.hpp"
#include "physics/design_solver.hpp"
#include "physics/readable_number.hpp"
#include "system_calls/io.hpp"
#include "system_calls/locale.hpp"

namespace kalvor::calc {
namespace {

constexpr std::string_view kHelp =
    "usage: kalvor2 calc [OPTIONS]\n"
    "\n"
    "Computes one coil design, or a sweep of designs, exactly as the panel does, with\n"
    "the coil's real behaviour beside it, and prints the results. Values not given\n"
    "come from --from FILE, or else from the defaults.\n"
    "\n"
    "  --length MM          winding length (default 300)\n"
    "  --turns N            number of turns (default 30)\n"
    "  --diameter MM        former diameter (default 300)\n"
    "  --cmin PF            minimum tuning capacitance (default 10)\n"
    "  --cmax PF            maximum tuning capacitance (default 10)\n"
    "  --inductance UH      the inductance itself, as item 6 on the panel\n"
    "  --from FILE          read the five values from a parameter file like PARAM.DAT\n"
    "  --wire MM|GAUGE      bare wire diameter in mm (at most 30), or a gauge:\n"
    "                       awg0000 to awg56, swg7/0 to swg50\n"
    "  --metal METAL        copper (default), silver, aluminium, or a resistivity in\n"
    "                       ohm m (1.7241e-8 is copper)\n"
    "  --former-er ER       the former's relative permittivity, 1 (air, the default)\n"
    "                       to 20\n"
    "  --stray PF           stray capacitance across the coil, 0 (the default) to\n"
    "                       1000\n"
    "  --frequency MHZ      where resistance_ohm, q and apparent_inductance_uH are\n"
    "                       given, at most 3000 (default: the top of the loaded\n"
    "                       tuning range)\n"
    "  --want-inductance UH design for this inductance, 0.01 to 100000 (the\n"
    "                       round-wire figure with --wire, the current sheet's\n"
    "                       without)\n"
    "  --want-band FMIN:FMAX\n"
    "                       design so that the loaded tuning range covers the band\n"
    "                       with the capacitor's --cmin and --cmax\n"
    "  --solve VALUE        the value a target leaves free: turns (the default),\n"
    "                       length or diameter; the turns with --wire and no\n"
    "                       --length: close-wound, the length with them\n"
    "  --sweep NAME=FROM:TO:STEP\n"
    "                       one row for each value of length, turns, diameter,\n"
    "                       cmin, cmax, inductance, wire (mm), stray, frequency or\n"
    "                       former_er from FROM to TO (both included); at most\n"
    "                       100000 rows\n"
    "  --format FORMAT      text (default), csv or json\n"
    "  --fields NAME,...    the fields to print, in this order, or 'all' alone\n"
    "  --crlf               end CSV lines in CR LF (RFC 4180) instead of LF\n"
    "  -h, --help           this help\n"
    "  -V, --version        the version\n"
    "  --                   the end of the options\n"
    "\n"
    "A value follows its option or an '=' (--turns=40); names are not abbreviated.\n"
    "Numbers are decimals (with a point and an exponent if need be) that a single-\n"
    "precision value holds; others are out of range. Text prints one design as lines\n"
    "of name, value and unit, and a sweep as a table of the swept value and\n"
    "inductance_uH, f_min_MHz, f_max_MHz and spacing_mm, numbers rounded to six\n"
    "digits; CSV and JSON print every field in full. The rows of a sweep end in an\n"
    "error field, empty (null) for a row that computed. A result whose inputs are\n"
    "missing is '-' in text, empty in CSV, null in JSON.\n"
    "\n"
    "Fields:\n"
    "  length_mm, turns, diameter_mm, cmin_pF, cmax_pF   the design\n"
    "  inductance_uH              inductance (Wheeler's), or the one entered\n"
    "  f_min_MHz, f_max_MHz       the tuning range, with cmax and with cmin\n"
    "  reactance_min_ohm          reactance at f_min_MHz\n"
    "  reactance_max_ohm          reactance at f_max_MHz\n"
    "  spacing_mm                 winding length per turn\n"
    "  spacing_too_small          the spacing is below 0.1 mm\n"
    "  wire_m                     wire length\n"
    "  loop_side_cm, loop_diagonal_cm\n"
    "                             square loop antenna of the same cross-section\n"
    "                             (diameter 250 mm or more)\n"
    "  nagaoka_uH                 current-sheet inductance (Nagaoka)\n"
    "  wheeler_deviation_percent  inductance_uH against nagaoka_uH\n"
    "  self_resonance_MHz         self-resonance: the sheath helix's half-wave with\n"
    "                             the capacitance of the coil's ends\n"
    "  mean_diameter_mm           at the wire's centre: diameter + wire (--wire)\n"
    "  inductance_round_wire_uH   with Rosa's round-wire corrections (--wire)\n"
    "  self_capacitance_pF        Knight's, with --former-er\n"
    "  self_resonance_medhurst_MHz  from Medhurst's self-capacitance, to compare\n"
    "  f_min_loaded_MHz, f_max_loaded_MHz\n"
    "                             the tuning range with the coil's own and the\n"
    "                             stray capacitance\n"
    "  frequency_MHz              where the next three are given\n"
    "  resistance_ohm, q          series resistance and Q there (--wire)\n"
    "  apparent_inductance_uH     the inductance as the coil shows it there\n"
    "  above_self_resonance       cmin (cmax if cmin is 0), with --stray, would tune\n"
    "                             the coil to half its self-resonance or above\n"
    "  turns_overlap              the wire is thicker than the spacing (--wire)\n"
    "  wire_diameter_mm, stray_pF, former_er   the extra inputs\n"
    "  self_resonance_lumped_MHz  from Knight's self-capacitance, to compare\n"
    "  self_resonance_helix_MHz   from the sheath helix alone, to compare\n"
    "\n"
    "Exit status: 0 computed; 1 a design could not be computed (or met no target),\n"
    "the output could not be written, or the stack limit (ulimit -s) is too small\n"
    "for calc, which is said before anything is computed; 2 bad arguments. See\n"
    "kalvor2(1).\n"
    "Report problems as README.md, installed with the package's documentation, says.\n";

constexpr std::string_view kTryHelp = "Try 'kalvor2 calc --help'.\n";

struct FieldText {
  std::string_view Label;   // the text's name of the field
  std::string_view Unit;    // its unit, as the text prints it
  std::string_view Header;  // the text table's header, with the unit
};

// By Field.
constexpr std::array<FieldText, kFieldCount> kFieldTexts = {{
    {"length", "mm", "length mm"},
    {"turns", "", "turns"},
    {"diameter", "mm", "diameter mm"},
    {"cmin", "pF", "Cmin pF"},
    {"cmax", "pF", "Cmax pF"},
    {"inductance", "uH", "L uH"},
    {"f_min", "MHz", "f min MHz"},
    {"f_max", "MHz", "f max MHz"},
    {"reactance_min", "ohm", "X min ohm"},
    {"reactance_max", "ohm", "X max ohm"},
    {"spacing", "mm", "spacing mm"},
    {"spacing_too_small", "", "too small"},
    {"wire", "m", "wire m"},
    {"loop_side", "cm", "loop side cm"},
    {"loop_diagonal", "cm", "loop diag cm"},
    {"nagaoka", "uH", "Nagaoka uH"},
    {"wheeler_deviation", "%", "Wheeler dev %"},
    {"self_resonance", "MHz", "self-res MHz"},
    {"mean_diameter", "mm", "mean D mm"},
    {"inductance_round_wire", "uH", "L wire uH"},
    {"self_capacitance", "pF", "C self pF"},
    {"self_resonance_medhurst", "MHz", "SRF Medhurst MHz"},
    {"f_min_loaded", "MHz", "f min load MHz"},
    {"f_max_loaded", "MHz", "f max load MHz"},
    {"frequency", "MHz", "f MHz"},
    {"resistance", "ohm", "R ohm"},
    {"q", "", "Q"},
    {"apparent_inductance", "uH", "L app uH"},
    {"above_self_resonance", "", "above SRF"},
    {"turns_overlap", "", "overlap"},
    {"wire_diameter", "mm", "wire d mm"},
    {"stray", "pF", "stray pF"},
    {"former_er", "", "former er"},
    {"self_resonance_lumped", "MHz", "SRF lumped MHz"},
    {"self_resonance_helix", "MHz", "SRF helix MHz"},
}};

const FieldText& TextOf(Field field) { return kFieldTexts[static_cast<std::size_t>(field)]; }

bool NeedsFigures(Field field) {
  return field == Field::kNagaoka || field == Field::kWheelerDeviation || field == Field::kSelfResonance ||
         IsPhysicsField(field);
}

// Output collected in a block of its own and handed to the stream when full. Numbers are
// written in place, with no string of their own in between.
class Buffer {
 public:
  explicit Buffer(std::size_t capacity) : bytes_(new char[capacity]), capacity_(capacity) {}
  void Append(std::string_view text) {
    Reserve(text.size());
    std::memcpy(bytes_.get() + size_, text.data(), text.size());
    size_ += text.size();
  }
  void Append(char c) {
    Reserve(1);
    bytes_[size_++] = c;
  }
  void Blanks(std::size_t count) {
    Reserve(count);
    std::memset(bytes_.get() + size_, ' ', count);
    size_ += count;
  }
  // The shortest digits that read back to the same single or double, in the C locale's form.
  template <typename Number>
  void AppendNumber(Number value) {
    Reserve(kNumberRoom);
    char* const at = bytes_.get() + size_;
    size_ += static_cast<std::size_t>(std::to_chars(at, at + kNumberRoom, value).ptr - at);
  }
  // For a person: `decimals` places after the point (the panel's own, for the figures the
  // panel shows) while the number is below a billion, six significant digits otherwise.
  void AppendReadable(double value, int decimals) {
    Reserve(kNumberRoom);
    char* const at = bytes_.get() + size_;
    const bool fixed = decimals >= 0 && std::abs(value) < 1e9;
    char* const end = fixed ? Fixed(at, at + kNumberRoom, value, decimals)
                            : std::to_chars(at, at + kNumberRoom, value, std::chars_format::general, kReadableDigits).ptr;
    size_ += static_cast<std::size_t>(end - at);
  }
  // Room for `count` bytes written straight in; Commit gives the end of what was written.
  char* Claim(std::size_t count) {
    Reserve(count);
    return bytes_.get() + size_;
  }
  void Commit(const char* end) { size_ = static_cast<std::size_t>(end - bytes_.get()); }
  void DropTrailingBlanks() {
    while (size_ > 0 && bytes_[size_ - 1] == ' ') --size_;
  }
  std::string_view View(std::size_t from = 0) const { return {bytes_.get() + from, size_ - from}; }
  std::size_t Size() const { return size_; }
  void Clear() { size_ = 0; }

 private:
  static constexpr std::size_t kNumberRoom = 32;  // "-1.2345678901234567e-308" and more
  static constexpr int kReadableDigits = 6;
  // `value` with `decimals` places, exactly as to_chars gives it: by integer arithmetic where
  // the rounding is beyond doubt (the scaled value's fraction not within 0.001 of a half, and
  // no "-0.000"), which is twice as fast as the library's exact algorithm; by the library
  // otherwise.
  static char* Fixed(char* at, char* end, double value, int decimals) {
    static constexpr double kScale[] = {1, 10, 100, 1000};
    if (decimals <= 3 && std::abs(value) < 1e9) {
      const double scaled = std::abs(value) * kScale[decimals];
      const double whole = std::floor(scaled);
      const double fraction = scaled - whole;
      const std::uint64_t rounded = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
      if (std::abs(fraction - 0.5) > 1e-3 && !(std::signbit(value) && rounded == 0)) {
        char buffer[24];
        const char* const digits = buffer;
        const char* const last = std::to_chars(buffer, buffer + sizeof buffer, rounded).ptr;
        const auto count = static_cast<std::size_t>(last - digits);
        const auto places = static_cast<std::size_t>(decimals);
        if (std::signbit(value)) *at++ = '-';
        if (count <= places) {  // below 1: "0.052"
          *at++ = '0';
          *at++ = '.';
          for (std::size_t i = count; i < places; ++i) *at++ = '0';
          return std::copy(digits, last, at);
        }
        at = std::copy(digits, last - places, at);
        if (places == 0) return at;
        *at++ = '.';
        return std::copy(last - places, last, at);
      }
    }
    return std::to_chars(at, end, value, std::chars_format::fixed, decimals).ptr;
  }
  void Reserve(std::size_t more) {
    if (size_ + more <= capacity_) return;
    capacity_ = std::max(capacity_ * 2, size_ + more);
    std::unique_ptr<char[]> larger(new char[capacity_]);  // left uninitialised: written before read
    std::memcpy(larger.get(), bytes_.get(), size_);
    bytes_ = std::move(larger);
  }
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

// The output: a buffer that goes to the output in large blocks.
class Writer : public Buffer {
 public:
  explicit Writer(Output& out) : Buffer(kBlock + 4096), out_(out) {}
  // False once the output has failed: there is no point in computing more.
  bool Pass() {
    if (Size() >= kBlock) Flush();
    return ok_;
  }
  bool Finish() {
    Flush();
    return ok_;
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  void Flush() {
    if (ok_ && Size() > 0) ok_ = out_.Write(View());
    Clear();
  }
  Output& out_;
  bool ok_ = true;
};

enum class Style { kText, kCsv, kJson };

// The places after the point that text gives a field: the panel's, for a figure the panel
// (or its accuracy line) shows; -1 for six significant digits.
int TextDecimals(Field field) {
  switch (field) {
    case Field::kInductance:
    case Field::kMinFrequency:
    case Field::kMaxFrequency:
    case Field::kReactanceAtMin:
    case Field::kReactanceAtMax:
    case Field::kNagaoka:
    case Field::kSelfResonance: return 3;
    case Field::kSpacing:
    case Field::kWire:
    case Field::kLoopDiagonal:
    case Field::kWheelerDeviation: return 2;
    case Field::kLoopSide: return 1;
    default: return -1;
  }
}

template <typename Number>
void AppendValue(Buffer& out, Number value, Style style, int decimals = -1) {
  if (style == Style::kText) out.AppendReadable(value, decimals);
  else out.AppendNumber(value);
}

template <typename Number>
void AppendOptional(Buffer& out, const std::optional<Number>& value, Style style, int decimals = -1) {
  if (value) AppendValue(out, *value, style, decimals);
  else if (style == Style::kJson) out.Append("null");
  else if (style == Style::kText) out.Append('-');
}

void AppendFlag(Buffer& out, const std::optional<bool>& flag, Style style) {
  if (!flag) AppendOptional(out, std::optional<float>(), style);
  else if (style == Style::kText) out.Append(*flag ? "yes" : "no");
  else out.Append(*flag ? "true" : "false");
}

// The cell of `field` in `row`: nothing when the row faulted, except for the design's values.
void AppendCell(Buffer& out, const CalcRow& row, Field field, Style style) {
  const std::optional<CoilResults>& results = row.Results;
  const int decimals = TextDecimals(field);
  const auto result = [&](auto member) {
    using Value = std::remove_cvref_t<decltype((*results).*member)>;
    if constexpr (std::is_same_v<Value, float>) {
      AppendOptional(out, results ? std::optional<float>((*results).*member) : std::nullopt, style, decimals);
    } else {
      AppendOptional(out, results ? (*results).*member : std::nullopt, style, decimals);
    }
  };
  const auto figure = [&](const std::optional<double>& value) {
    AppendOptional(out, results ? value : std::nullopt, style, decimals);
  };
  const auto flag = [&](const std::optional<bool>& value) { AppendFlag(out, results ? value : std::nullopt, style); };
  const physics::CoilFigures& coil = row.Physics;
  switch (field) {
    case Field::kLength: AppendValue(out, row.Design.CoilLength(), style); break;
    case Field::kTurns: AppendValue(out, row.Design.Turns(), style); break;
    case Field::kDiameter: AppendValue(out, row.Design.FormerDiameter(), style); break;
    case Field::kCapMin: AppendValue(out, row.Design.CapMin(), style); break;
    case Field::kCapMax: AppendValue(out, row.Design.CapMax(), style); break;
    case Field::kInductance: result(&CoilResults::Inductance); break;
    case Field::kMinFrequency: result(&CoilResults::MinFrequency); break;
    case Field::kMaxFrequency: result(&CoilResults::MaxFrequency); break;
    case Field::kReactanceAtMin: result(&CoilResults::ReactanceAtMin); break;
    case Field::kReactanceAtMax: result(&CoilResults::ReactanceAtMax); break;
    case Field::kSpacing: result(&CoilResults::TurnSpacing); break;
    case Field::kSpacingTooSmall: flag(results ? std::optional<bool>(results->SpacingTooSmall) : std::nullopt); break;
    case Field::kWire: result(&CoilResults::WireLength); break;
    case Field::kLoopSide: result(&CoilResults::LoopSide); break;
    case Field::kLoopDiagonal: result(&CoilResults::LoopDiagonal); break;
    case Field::kNagaoka: figure(row.Accuracy.CurrentSheetInductance); break;
    case Field::kWheelerDeviation: figure(row.Accuracy.WheelerDeviation); break;
    case Field::kSelfResonance: figure(coil.SelfResonance); break;
    case Field::kMeanDiameter: figure(coil.MeanDiameter); break;
    case Field::kRoundWireInductance: figure(coil.RoundWireInductance); break;
    case Field::kSelfCapacitance: figure(coil.SelfCapacitance); break;
    case Field::kSelfResonanceMedhurst: figure(coil.SelfResonanceMedhurst); break;
    case Field::kMinFrequencyLoaded: figure(coil.MinFrequencyLoaded); break;
    case Field::kMaxFrequencyLoaded: figure(coil.MaxFrequencyLoaded); break;
    case Field::kFrequency: figure(coil.Frequency); break;
    case Field::kResistance: figure(coil.Resistance); break;
    case Field::kQ: figure(coil.Q); break;
    case Field::kApparentInductance: figure(coil.ApparentInductance); break;
    case Field::kAboveSelfResonance: flag(coil.AboveSelfResonance); break;
    case Field::kTurnsOverlap: flag(coil.TurnsOverlap); break;
    case Field::kWireDiameter: AppendOptional(out, row.Extras.WireDiameter, style); break;
    case Field::kStray: AppendValue(out, row.Extras.StrayCapacitance, style); break;
    case Field::kFormerPermittivity: AppendValue(out, row.Extras.FormerPermittivity, style); break;
    case Field::kSelfResonanceLumped: figure(coil.SelfResonanceLumped); break;
    case Field::kSelfResonanceHelix: figure(coil.SelfResonanceHelix); break;
  }
}

void AppendJsonString(Buffer& out, std::string_view value) {
  out.Append('"');
  for (const char c : value) {
    if (c == '"' || c == '\\') {
      out.Append('\\');
      out.Append(c);
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out.Append("\\u00");
      out.Append(kHex[(c >> 4) & 0xF]);
      out.Append(kHex[c & 0xF]);
    } else {
      out.Append(c);
    }
  }
  out.Append('"');
}

// A CSV field in quotes only when it needs them (RFC 4180).
void AppendCsvText(Buffer& out, std::string_view value) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.Append(value);
    return;
  }
  out.Append('"');
  for (const char c : value) {
    if (c == '"') out.Append('"');
    out.Append(c);
  }
  out.Append('"');
}

// Why no design met the target, in the words calc prints.
std::string ProblemText(const physics::SolveRequest& request, const physics::SolveResult& result) {
  const auto number = [](double value) { return physics::ReadableNumber(value); };
  using physics::SolveProblem;
  switch (result.Problem) {
    case SolveProblem::kNone: break;
    case SolveProblem::kNoTarget: return "no target: an inductance or a band";
    case SolveProblem::kBadInductance: return "the inductance wanted must be above 0";
    case SolveProblem::kBadBand: return "the band must run from a frequency above 0 to a higher one";
    case SolveProblem::kNoCapacitorRange:
      return "a band needs the capacitor's range: a minimum above 0 and a larger maximum";
    case SolveProblem::kNoWire: return "close-wound turns need the wire's diameter";
    case SolveProblem::kBandTooWide:
      // The coil's own and the stray capacitance narrow the ratio; before a first design
      // there is no coil whose own capacitance could be said.
      return "the capacitor's " + number(request.Start.CapMin) + " to " + number(request.Start.CapMax) + " pF" +
             (result.OwnAndStray > 0.0
                  ? ", with " + number(result.OwnAndStray) + " pF of the coil's own and stray capacitance,"
                  : std::string()) +
             " spans a frequency ratio of " + number(result.RatioAvailable) + ", and the band needs " +
             number(result.RatioNeeded);
    case SolveProblem::kAboveReach:
    case SolveProblem::kBelowReach: {
      const bool above = result.Problem == SolveProblem::kAboveReach;
      std::string text = "no design with the " + std::string(FreeName(request.Free)) + " free reaches " +
                         number(result.Wanted.value_or(0.0)) + " uH: ";
      if (!result.Reach) return text + (above ? "it gives less" : "it gives more");
      text += (above ? "the most it gives is " : "the least it gives is ") + number(*result.Reach) + " uH";
      if (above && physics::ReachIsCloseWound(request)) text += ", close-wound";
      return text;
    }
    case SolveProblem::kOutOfRange: return "the design found leaves the single range";
  }
  return "";
}

// The designs of the request, one a row. The constants of the coil's shape are computed again
// only when the shape changes, so that a sweep of the turns, a capacitance or the inductance
// computes them once.
class Rows {
 public:
  Rows(const CalcRequest& request, std::span<const Field> fields) : request_(request) {
    for (const Field field : fields) figures_ |= NeedsFigures(field);
  }
  std::size_t Count() const { return request_.Swept ? request_.Swept->Values.size() : 1; }
  // A single design is asked for twice, for its fault before anything is written and to be
  // written: it is computed (and solved for its target) once.
  CalcRow At(std::size_t index) {
    if (request_.Swept) return Compute(index);
    if (!single_) single_ = Compute(0);
    return *single_;
  }

 private:
  CalcRow Compute(std::size_t index) {
    SavedParams params = request_.Params;
    std::optional<float> inductance = request_.Inductance;
    physics::CoilExtras extras = request_.Extras;
    if (request_.Swept) {
      const float value = request_.Swept->Values[index];
      switch (request_.Swept->Varied) {
        case Input::kInductance: inductance = value; break;
        case Input::kWire: extras.WireDiameter = value; break;
        case Input::kStray: extras.StrayCapacitance = value; break;
        case Input::kFrequency: extras.DesignFrequency = value; break;
        case Input::kFormer: extras.FormerPermittivity = value; break;
        default: params[static_cast<Item>(static_cast<int>(request_.Swept->Varied) + 1)] = value; break;
      }
    }
    if (request_.Target && !Solve(params, extras)) {
      CalcRow row;
      row.Design.SetPersistent(params);
      row.Extras = extras;
      row.Error = problem_;
      row.Unsolved = true;
      return row;
    }
    if (figures_) {
      const float length = params[Item::CoilLength];
      const float diameter = params[Item::FormerDiameter];
      if (!shapeKnown_ || std::bit_cast<std::uint32_t>(length) != std::bit_cast<std::uint32_t>(shapeLength_) ||
          std::bit_cast<std::uint32_t>(diameter) != std::bit_cast<std::uint32_t>(shapeDiameter_)) {
        shape_ = ComputeShape(diameter, length);
        shapeLength_ = length;
        shapeDiameter_ = diameter;
        shapeKnown_ = true;
      }
    }
    return ComputeRow(params, inductance, shape_, extras, figures_);
  }

  // Sets the free value of `params` to what meets the target, as the nearest single; false,
  // with the reason kept, when no design does.
  bool Solve(SavedParams& params, const physics::CoilExtras& extras) {
    physics::SolveRequest solve;
    solve.Start = {params[Item::CoilLength], params[Item::Turns], params[Item::FormerDiameter], params[Item::CapMin],
                   params[Item::CapMax]};
    solve.Extras = extras;
    solve.Free = request_.Free;
    solve.CloseWound = request_.CloseWound;
    solve.Target = *request_.Target;
    physics::SolveResult result = physics::SolveDesign(solve);
    if (!result.Design) {
      problem_ = ProblemText(solve, result);
      return false;
    }
    const auto single = [&](double value, Item item) {
      const float stored = static_cast<float>(value);
      if (!std::isfinite(stored)) return false;
      params[item] = stored;
      return true;
    };
    const bool fits = single(result.Design->Turns, Item::Turns) && single(result.Design->Length, Item::CoilLength) &&
                      single(result.Design->FormerDiameter, Item::FormerDiameter);
    if (!fits) {
      result.Problem = physics::SolveProblem::kOutOfRange;
      problem_ = ProblemText(solve, result);
    }
    return fits;
  }

  const CalcRequest& request_;
  bool figures_ = false;
  bool shapeKnown_ = false;
  float shapeLength_ = 0;
  float shapeDiameter_ = 0;
  ShapeConstants shape_;
  std::string problem_;
  std::optional<CalcRow> single_;
};

// Writes every row; returns whether any of them faulted.
bool WriteCsv(Rows& rows, std::span<const Field> fields, bool withError, std::string_view end, Writer& out) {
  for (const Field field : fields) {
    if (field != fields.front()) out.Append(',');
    out.Append(FieldName(field));
  }
  if (withError) out.Append(",error");
  out.Append(end);
  bool faulted = false;
  for (std::size_t i = 0; i < rows.Count() && out.Pass(); ++i) {
    const CalcRow row = rows.At(i);
    faulted |= !row.Results;
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (f > 0) out.Append(',');
      AppendCell(out, row, fields[f], Style::kCsv);
    }
    if (withError) {
      out.Append(',');
      AppendCsvText(out, row.Error);
    }
    out.Append(end);
  }
  return faulted;
}

// What comes before each value of an object: `{"name": ` for the first, `, "name": ` after.
std::vector<std::string> JsonNames(std::span<const Field> fields, bool withError) {
  std::vector<std::string> names;
  for (const Field field : fields) names.push_back((names.empty() ? "{\"" : ", \"") + std::string(FieldName(field)) + "\": ");
  if (withError) names.push_back(names.empty() ? "{\"error\": " : ", \"error\": ");
  return names;
}

void AppendJsonObject(Buffer& out, const CalcRow& row, std::span<const Field> fields,
                      const std::vector<std::string>& names, bool withError) {
  if (names.empty()) out.Append('{');
  for (std::size_t f = 0; f < fields.size(); ++f) {
    out.Append(names[f]);
    AppendCell(out, row, fields[f], Style::kJson);
  }
  if (withError) {
    out.Append(names.back());
    if (row.Results) out.Append("null");
    else AppendJsonString(out, row.Error);
  }
  out.Append('}');
}

bool WriteJson(Rows& rows, std::span<const Field> fields, bool sweep, Writer& out) {
  const std::vector<std::string> names = JsonNames(fields, sweep);
  if (!sweep) {
    AppendJsonObject(out, rows.At(0), fields, names, false);
    out.Append('\n');
    return false;
  }
  bool faulted = false;
  out.Append("[\n");
  for (std::size_t i = 0; i < rows.Count() && out.Pass(); ++i) {
    const CalcRow row = rows.At(i);
    faulted |= !row.Results;
    out.Append("  ");
    AppendJsonObject(out, row, fields, names, true);
    out.Append(i + 1 < rows.Count() ? ",\n" : "\n");
  }
  out.Append("]\n");
  return faulted;
}

// One design as text: a line for each field, its name, its value and its unit in columns.
void WriteDesign(const CalcRow& row, std::span<const Field> fields, Writer& out) {
  std::size_t nameWidth = 0;
  std::size_t valueWidth = 0;
  Buffer cells(256);
  std::vector<std::size_t> ends;
  for (const Field field : fields) {
    nameWidth = std::max(nameWidth, TextOf(field).Label.size());
    const std::size_t begin = cells.Size();
    AppendCell(cells, row, field, Style::kText);
    valueWidth = std::max(valueWidth, cells.Size() - begin);
    ends.push_back(cells.Size());
  }
  std::size_t begin = 0;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const FieldText& text = TextOf(fields[f]);
    out.Append(text.Label);
    out.Blanks(nameWidth - text.Label.size() + 2);
    const std::string_view value = cells.View(begin).substr(0, ends[f] - begin);
    out.Append(value);
    out.Blanks(valueWidth - value.size() + 2);
    out.Append(text.Unit);
    out.DropTrailingBlanks();
    out.Append('\n');
    begin = ends[f];
  }
}

// The characters of a text cell before its decimal point (all of them where it has none), so
// that a column's numbers line up on their points. Cells are a few characters: a loop of its
// own is several times faster than a call to memchr for each.
std::size_t Lead(std::string_view cell) {
  std::size_t at = 0;
  while (at < cell.size() && cell[at] != '.') ++at;
  return at;
}

// A sweep as a table: every column as wide as its widest cell or its header, numbers lined up
// on their decimal points and the column to the right, and the error, when a row has one, in
// a last column to the left. The rows are computed once: their cells are kept (a sweep has
// at most kMaxSweepRows rows) until the widths are known.
bool WriteTable(Rows& rows, std::span<const Field> fields, Writer& out) {
  std::vector<std::size_t> leads(fields.size(), 0);  // the most characters before a point
  std::vector<std::size_t> tails(fields.size(), 0);  // the most from the point on
  const std::size_t columns = fields.size() + 1;  // the error last
  // About ten bytes a cell: one growth at most for most sweeps.
  Buffer cells(std::max<std::size_t>(rows.Count() * (fields.size() * 10 + 1), 4096));
  std::vector<std::uint32_t> ends;  // of each cell in `cells`, a row's columns in a run
  ends.reserve(rows.Count() * columns);
  std::vector<std::uint8_t> cellLeads;  // each number cell's characters before its point
  cellLeads.reserve(rows.Count() * fields.size());
  bool faulted = false;
  for (std::size_t i = 0; i < rows.Count(); ++i) {
    const CalcRow row = rows.At(i);
    faulted |= !row.Results;
    std::size_t begin = cells.Size();
    for (std::size_t f = 0; f < fields.size(); ++f) {
      AppendCell(cells, row, fields[f], Style::kText);
      const std::string_view cell = cells.View(begin);
      const std::size_t lead = Lead(cell);  // a number's cell is at most 32 characters
      cellLeads.push_back(static_cast<std::uint8_t>(lead));
      leads[f] = std::max(leads[f], lead);
      tails[f] = std::max(tails[f], cell.size() - lead);
      begin = cells.Size();
      ends.push_back(static_cast<std::uint32_t>(begin));
    }
    cells.Append(row.Error);
    ends.push_back(static_cast<std::uint32_t>(cells.Size()));
  }

  std::vector<std::size_t> widths;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    widths.push_back(std::max(TextOf(fields[f]).Header.size(), leads[f] + tails[f]));
  }
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (f > 0) out.Blanks(2);
    out.Blanks(widths[f] - TextOf(fields[f]).Header.size());
    out.Append(TextOf(fields[f]).Header);
  }
  if (faulted) {
    if (!fields.empty()) out.Blanks(2);
    out.Append("error");
  }
  out.DropTrailingBlanks();
  out.Append('\n');
  std::size_t rowWidth = 0;
  for (const std::size_t width : widths) rowWidth += width + 2;
  const char* const all = cells.View().data();
  std::size_t begin = 0;
  for (std::size_t i = 0; i < rows.Count() && out.Pass(); ++i) {
    const std::uint32_t* const end = &ends[i * columns];
    const std::uint8_t* const lead = &cellLeads[i * fields.size()];
    // The cells are at most their widths; the error, the blanks before it and the line end more.
    char* const start = out.Claim(rowWidth + (end[columns - 1] - begin) + 3);
    char* at = start;
    for (std::size_t c = 0; c + 1 < columns; ++c) {
      const std::string_view cell(all + begin, end[c] - begin);
      if (c > 0) {
        at[0] = at[1] = ' ';
        at += 2;
      }
      const std::size_t tail = cell.size() - lead[c];
      const std::size_t before = widths[c] - (leads[c] + tails[c]) + (leads[c] - lead[c]);
      // A cell and its blanks are a few bytes: plain loops, not a call to the library for each.
      for (std::size_t n = before; n > 0; --n) *at++ = ' ';
      for (const char character : cell) *at++ = character;
      for (std::size_t n = tails[c] - tail; n > 0; --n) *at++ = ' ';
      begin = end[c];
    }
    const std::size_t size = end[columns - 1] - begin;  // the error
    if (size > 0) {
      if (columns > 1) {
        at[0] = at[1] = ' ';
        at += 2;
      }
      std::memcpy(at, all + begin, size);
      at += size;
    } else {
      while (at > start && at[-1] == ' ') --at;  // no blanks at a line's end
    }
    begin = end[columns - 1];
    *at++ = '\n';
    out.Commit(at);
  }
  return faulted;
}

// The fields printed when --fields chose none: every one, except in a sweep's text table,
// which keeps to a width of 80 columns with the swept value and what it changes: the
// inductance, the tuning range and the spacing for the panel's values, the figures of the
// physics for the others.
std::vector<Field> DefaultFields(const CalcRequest& request) {
  std::vector<Field> fields;
  if (request.Output == Format::kText && request.Swept) {
    // By Input: the swept value first, then what it changes most.
    static constexpr std::array<std::array<Field, 5>, kInputCount> kColumns = {{
        {Field::kLength, Field::kInductance, Field::kMinFrequency, Field::kMaxFrequency, Field::kSpacing},
        {Field::kTurns, Field::kInductance, Field::kMinFrequency, Field::kMaxFrequency, Field::kSpacing},
        {Field::kDiameter, Field::kInductance, Field::kMinFrequency, Field::kMaxFrequency, Field::kSpacing},
        {Field::kCapMin, Field::kInductance, Field::kMinFrequency, Field::kMaxFrequency, Field::kSpacing},
        {Field::kCapMax, Field::kInductance, Field::kMinFrequency, Field::kMaxFrequency, Field::kSpacing},
        {Field::kInductance, Field::kMinFrequency, Field::kMaxFrequency, Field::kSpacing, Field::kSpacing},
        {Field::kWireDiameter, Field::kRoundWireInductance, Field::kSelfResonance, Field::kMaxFrequencyLoaded,
         Field::kQ},
        {Field::kStray, Field::kMinFrequencyLoaded, Field::kMaxFrequencyLoaded, Field::kAboveSelfResonance,
         Field::kAboveSelfResonance},
        {Field::kFrequency, Field::kResistance, Field::kQ, Field::kApparentInductance, Field::kApparentInductance},
        {Field::kFormerPermittivity, Field::kSelfCapacitance, Field::kSelfResonance, Field::kMinFrequencyLoaded,
         Field::kMaxFrequencyLoaded},
    }};
    for (const Field field : kColumns[static_cast<std::size_t>(request.Swept->Varied)]) {
      if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.push_back(field);
    }
    return fields;
  }
  for (std::size_t i = 0; i < kFieldCount; ++i) fields.push_back(static_cast<Field>(i));
  return fields;
}

// Writes a whole answer (the help, the version); its exit status.
int Answer(Output& out, Output& err, std::string_view text, std::string_view what) {
  if (out.Write(text)) return 0;
  err.Write("kalvor2: cannot write the " + std::string(what) + ": " + out.Failure() + "\n");
  return 1;
}

}  // namespace

CalcRow ComputeRow(const SavedParams& params, std::optional<float> inductance) {
  return ComputeRow(params, inductance, ComputeShape(params[Item::FormerDiameter], params[Item::CoilLength]), {},
                    true);
}

CalcRow ComputeRow(const SavedParams& params, std::optional<float> inductance, const ShapeConstants& shape,
                   const physics::CoilExtras& extras, bool withFigures) {
  CalcRow row;
  row.Design.SetPersistent(params);
  row.Extras = extras;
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
  if (withFigures) {
    row.Physics = physics::ComputeCoilFigures(PhysicsDesign(row.Design), extras);
    row.Accuracy = ComputeAccuracy(row.Design, row.Results->Inductance, shape, row.Physics);
  }
  return row;
}

int RunCalc(std::span<const std::string> arguments, FileSystem& files, Output& out, Output& err) {
  CalcRequest request;
  try {
    request = ParseCalcArguments(arguments, files);
  } catch (const UsageError& error) {
    // The message names options, values and files from outside: their control characters
    // are shown, not obeyed.
    err.Write("kalvor2: " + VisibleText(error.Message, sys::LocaleIsUtf8()) + "\n" + std::string(kTryHelp));
    return 2;
  }
  if (request.Help) return Answer(out, err, kHelp, "help");
  if (request.Version) return Answer(out, err, front_door::VersionText("kalvor2"), "version");

  const std::vector<Field> fields = request.Fields.empty() ? DefaultFields(request) : request.Fields;
  Rows rows(request, fields);
  const bool sweep = request.Swept.has_value();
  if (!sweep) {
    // A single design either prints or faults, so the fault is known before anything is written.
    const CalcRow row = rows.At(0);
    if (!row.Results) {
      err.Write(row.Unsolved ? "kalvor2: " + row.Error + "\n"
                             : "kalvor2: cannot compute this design: " + row.Error + "\n");
      return 1;
    }
  }

  Writer writer(out);
  bool faulted = false;
  switch (request.Output) {
    case Format::kText:
      if (sweep) faulted = WriteTable(rows, fields, writer);
      else WriteDesign(rows.At(0), fields, writer);
      break;
    case Format::kCsv: faulted = WriteCsv(rows, fields, sweep, request.CrLf ? "\r\n" : "\n", writer); break;
    case Format::kJson: faulted = WriteJson(rows, fields, sweep, writer); break;
  }
  if (!writer.Finish()) {
    err.Write("kalvor2: cannot write the results: " + out.Failure() + "\n");
    return 1;
  }
  return faulted ? 1 : 0;
}

bool DescriptorOutput::Write(std::string_view bytes) {
  if (error_ != 0) return false;
  error_ = sys::WriteAllOrError(fd_, bytes);
  return error_ == 0;
}

std::string DescriptorOutput::Failure() const { return error_ != 0 ? std::strerror(error_) : "write error"; }

int RunCalcCommand(int argc, char** argv, FileSystem& files) {
  const std::vector<std::string> arguments(argv, argv + argc);
  DescriptorOutput out(STDOUT_FILENO);
  DescriptorOutput err(STDERR_FILENO);
  return RunCalc(arguments, files, out, err);
}

}  // namespace kalvor::calc
