#include "panel/spoken_summary.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <utility>

#include "base/run_time_error.hpp"
#include "pc_console/numeric_formats.hpp"
#include "panel/panel_layout.hpp"
#include "panel/results_panel.hpp"
#include "panel/second_page.hpp"
#include "panel/second_page_layout.hpp"

namespace kalvor {
namespace {

namespace second = layout::second;

struct SpokenItemName {
  std::string_view Name;
  std::string_view Unit;  // after the value; empty for the turns
};

constexpr std::array<SpokenItemName, kItemCount> kItemNames = {{
    {"Lunghezza della bobina", "millimetri"},
    {"Spire", ""},
    {"Diametro del supporto", "millimetri"},
    {"Capacità minima", "picofarad"},
    {"Capacità massima", "picofarad"},
    {"Induttanza voluta", "microhenry"},
}};

// The mask an item's value is shown through: its field's, or for item 6 the inductance's.
const NumericMask& MaskOf(Item item) {
  const NumericMask* mask = layout::FieldOf(item).Mask;
  return mask != nullptr ? *mask : masks::kInductance;
}

std::string Quantity(const NumericMask& mask, float value, std::string_view unit) {
  std::string text = SpokenNumber(mask, value);
  if (!unit.empty()) {
    text += ' ';
    text += unit;
  }
  return text;
}

// A figure of the physics as the screen shows it, a single; none when there is none or it is
// no finite single.
std::optional<float> Single(const std::optional<double>& value) {
  if (!value || !std::isfinite(static_cast<float>(*value))) return std::nullopt;
  return static_cast<float>(*value);
}

std::string Sentence(std::string text) {
  text += '.';
  return text;
}

// A tuning range, "Accordo da 3,688 a 3,688 megahertz.", or what there is of it.
std::string TuningRange(std::string_view name, const NumericMask& mask, const std::optional<float>& low,
                        const std::optional<float>& high) {
  const auto frequency = [&mask](float value) { return SpokenNumber(mask, value); };
  const std::string said(name);
  if (low && high) return said + " da " + frequency(*low) + " a " + frequency(*high) + " megahertz.";
  if (high) return said + ": massima " + frequency(*high) + " megahertz, minima non calcolata.";
  if (low) return said + ": minima " + frequency(*low) + " megahertz, massima non calcolata.";
  return said + " non calcolato.";
}

std::string MainResults(const CoilResults& results) {
  return Sentence("Induttanza " + Quantity(masks::kInductance, results.Inductance, "microhenry")) + " " +
         TuningRange("Accordo", masks::kFrequency, results.MinFrequency, results.MaxFrequency);
}

std::string FixedSpacing(const DesignState& design) {
  return design.FixedSpacing ? "Spaziatura fissa attiva: la lunghezza segue le spire."
                             : "Spaziatura fissa disattivata.";
}

std::string AccuracyText(const std::optional<AccuracyFigures>& figures) {
  if (!figures) return "Riga della precisione nascosta.";
  const auto figure = [](const std::optional<double>& value, const NumericMask& mask, std::string_view unit) {
    const std::optional<float> shown = Single(value);
    return shown ? Quantity(mask, *shown, unit) : std::string("non calcolabile");
  };
  // The deviation carries its sign, as on the line.
  const std::string sign = Single(figures->WheelerDeviation).value_or(-1.0f) >= 0 ? "+" : "";
  return "Precisione: induttanza di Nagaoka " +
         figure(figures->CurrentSheetInductance, masks::kInductance, "microhenry") + ", scarto di Wheeler " + sign +
         figure(figures->WheelerDeviation, masks::kDeviation, "per cento") + ", autorisonanza " +
         figure(figures->SelfResonance, masks::kInductance, "megahertz") +
         (figures->AboveSelfResonance.value_or(false) ? ": l'accordo va oltre la sua metà." : ".");
}

bool SameValues(const DesignState& a, const DesignState& b) { return a.Items == b.Items && a.Selection == b.Selection; }

// ---- The second page ------------------------------------------------------------------------

constexpr std::string_view kSecondPageTitle = "Seconda pagina.";
constexpr std::string_view kFirstPageTitle = "Prima pagina.";

// The units of the second page's rows and messages, spelled out.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kUnitWords = {{
    {"mm", "millimetri"},
    {"µH", "microhenry"},
    {"pF", "picofarad"},
    {"MHz", "megahertz"},
    {"ohm", "ohm"},
}};

std::string_view SpokenUnit(std::string_view shown) {
  for (const auto& [unit, word] : kUnitWords) {
    if (unit == shown) return word;
  }
  return shown;
}

// The inputs' names in full (the screen's labels are cut to their field), and what the value
// 0 means where the screen shows a word for it.
struct SpokenInputName {
  std::string_view Name;
  std::string_view ZeroWord;
};
constexpr std::array<SpokenInputName, kExtraCount> kInputNames = {{
    {"Diametro nudo del filo", "non dato"},
    {"Conduttore", {}},
    {"Permittività relativa del supporto", {}},
    {"Capacità parassita", {}},
    {"Frequenza di lavoro", "agli estremi della sintonia"},
    {"Obiettivo", {}},
    {"Induttanza voluta", {}},
    {"Gamma voluta, minima", {}},
    {"Gamma voluta, massima", {}},
    {"Da trovare", {}},
}};

// The figures' names in full, in the order of layout::second::Figure, and whether they need
// the wire.
struct SpokenFigureName {
  std::string_view Name;
  bool NeedsWire;
};
constexpr std::array<SpokenFigureName, second::kFigureRows.size()> kFigureNames = {{
    {"Diametro medio", true},
    {"Induttanza a foglio di corrente", false},
    {"Induttanza con il filo tondo", true},
    {"Capacità propria", false},
    {"Aria tra le spire", true},
    {"Autorisonanza", false},
    {"Autorisonanza secondo Medhurst", false},
    {"Sintonia, minima", false},
    {"Sintonia, massima", false},
}};
// The same of the figures at a frequency, in the order of layout::second::AtFigure.
constexpr std::array<SpokenFigureName, second::kAtRows.size()> kAtNames = {{
    {"frequenza", false},
    {"resistenza in corrente alternata", true},
    {"fattore di merito Q", true},
    {"induttanza apparente", false},
}};

template <typename Row, std::size_t N>
constexpr const Row& RowShowing(const std::array<Row, N>& rows, decltype(Row::Shows) shows) {
  for (const Row& row : rows) {
    if (row.Shows == shows) return row;
  }
  return rows.front();
}

bool WireGiven(const SecondPage& page) { return page.Inputs[ExtraItem::Wire] > 0.0f; }

// A figure of a row: its name, `separator`, and its value with the unit, or why it is blank.
template <typename Row>
std::string Figure(const SpokenFigureName& name, std::string_view separator, const Row& row,
                   const std::optional<double>& value, bool wireGiven) {
  const std::string said = std::string(name.Name) + std::string(separator);
  const std::optional<float> shown = Single(value);
  if (!shown) return said + (name.NeedsWire && !wireGiven ? "non calcolabile senza il filo" : "non calcolabile");
  return said + Quantity(row.Mask, *shown, SpokenUnit(row.Unit));
}

std::string CoilFigure(const SecondPageFacts& facts, second::Figure figure) {
  return Figure(kFigureNames[static_cast<std::size_t>(figure)], ": ", RowShowing(second::kFigureRows, figure),
                FigureOf(figure, facts.Figures), WireGiven(facts.Page));
}

std::string LoadedRange(const SecondPageFacts& facts) {
  const physics::CoilFigures& coil = facts.Figures.Coil;
  return TuningRange("Sintonia con la capacità propria e la parassita", second::kDecades,
                     Single(coil.MinFrequencyLoaded), Single(coil.MaxFrequencyLoaded));
}

// Q at the frequencies shown: "Q 250 a 2,673 megahertz e 260 a 3,901 megahertz."; empty
// without it.
std::string MeritFigures(const SecondPageFacts& facts) {
  std::string said;
  for (const FiguresAt& at : facts.Figures.At) {
    const std::optional<float> q = Single(at.Q);
    const std::optional<float> frequency = Single(at.Frequency);
    if (!q || !frequency) continue;
    said += said.empty() ? "Q " : " e ";
    said += SpokenNumber(second::kMerit, *q) + " a " + Quantity(second::kDecades, *frequency, "megahertz");
  }
  return said.empty() ? said : Sentence(std::move(said));
}

// The losses at each frequency shown, a sentence each.
std::vector<std::string> Losses(const SecondPageFacts& facts) {
  std::vector<std::string> lines;
  const bool atWork = facts.Page.Inputs[ExtraItem::Frequency] > 0.0f;
  const bool lowEnd = Single(facts.Figures.Coil.MinFrequencyLoaded).has_value();
  for (std::size_t i = 0; i < facts.Figures.At.size(); ++i) {
    const FiguresAt& at = facts.Figures.At[i];
    const std::optional<float> frequency = Single(at.Frequency);
    if (!frequency) continue;
    std::string line = atWork ? "Alla frequenza di lavoro"
                       : i == 0 && lowEnd ? "All'estremo basso della sintonia"
                       : "All'estremo alto della sintonia";
    line += ", " + Quantity(second::kDecades, *frequency, "megahertz") + ":";
    const char* separator = " ";
    for (const second::AtRow& row : second::kAtRows) {
      if (row.Shows == second::AtFigure::kFrequency) continue;
      line += separator;
      line += Figure(kAtNames[static_cast<std::size_t>(row.Shows)], " ", row, FigureAt(row.Shows, at),
                     WireGiven(facts.Page));
      separator = ", ";
    }
    lines.push_back(Sentence(std::move(line)));
  }
  if (lines.empty()) lines.emplace_back("Perdite e Q non calcolabili: nessuna frequenza, né di lavoro né di sintonia.");
  return lines;
}

// The warning as the screen shows it, without its mark and blanks: "Avviso: filo più grosso
// del passo."
std::string Warning(const layout::Text& warning) {
  std::string_view text = warning.Utf8;
  while (!text.empty() && (text.front() == ' ' || text.front() == '!')) text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return "Avviso: " + std::string(text) + ".";
}

std::vector<std::string> Warnings(const SecondPageFacts& facts) {
  std::vector<std::string> said;
  if (facts.Figures.Coil.AboveSelfResonance.value_or(false)) said.push_back(Warning(second::kSelfResonanceWarning));
  if (facts.Figures.Coil.TurnsOverlap.value_or(false)) said.push_back(Warning(second::kOverlapWarning));
  return said;
}

// The design of the first page the second is of, as row 2 shows it.
std::string DesignLine(const DesignState& design) {
  const auto piece = [&design](std::size_t i) {
    return SpokenNumber(second::kDesignPieces[i].Mask, design[second::kDesignPieces[i].Shows]);
  };
  return "Progetto della prima pagina: lunghezza " + piece(0) + " millimetri, spire " + piece(1) + ", diametro " +
         piece(2) + " millimetri, capacità da " + piece(3) + " a " + piece(4) + " picofarad.";
}

// What a key on the second page changed: its message, the selected input, the coil's main
// figures and the warnings.
std::string SecondPageChange(const SecondPageFacts& facts) {
  std::string said;
  const auto add = [&said](const std::string& text) {
    if (text.empty()) return;
    if (!said.empty()) said += ' ';
    said += text;
  };
  if (!facts.Page.Message.empty()) add(SpokenMessage(facts.Page.Message));
  add(Sentence(SpokenInput(facts.Page, facts.Page.Selected)));
  const bool roundWire = Single(facts.Figures.Coil.RoundWireInductance).has_value();
  add(Sentence(CoilFigure(facts, roundWire ? second::Figure::kRoundWire : second::Figure::kCurrentSheet)));
  add(Sentence(CoilFigure(facts, second::Figure::kSelfResonance)));
  add(LoadedRange(facts));
  add(MeritFigures(facts));
  for (const std::string& warning : Warnings(facts)) add(warning);
  return said;
}

std::vector<std::string> SecondPageResults(const PanelFacts& facts) {
  const SecondPageFacts& page = *facts.Second;
  std::vector<std::string> lines = {
      "Seconda pagina: il filo, le perdite e il progetto da un obiettivo; P torna alla prima.",
      DesignLine(facts.Design),
  };
  for (const second::InputRow& row : second::kInputRows) {
    if (!ExtraShown(row.Shows, page.Page.Inputs)) continue;
    std::string line = SpokenInput(page.Page, row.Shows);
    if (row.Shows == page.Page.Selected) line += " (voce selezionata)";
    lines.push_back(Sentence(std::move(line)));
  }
  for (const second::FigureRow& row : second::kFigureRows) lines.push_back(Sentence(CoilFigure(page, row.Shows)));
  for (std::string& line : Losses(page)) lines.push_back(std::move(line));
  std::vector<std::string> warnings = Warnings(page);
  if (warnings.empty()) warnings.emplace_back("Nessun avviso.");
  for (std::string& line : warnings) lines.push_back(std::move(line));
  if (!page.Page.Message.empty()) lines.push_back(SpokenMessage(page.Page.Message));
  return lines;
}

}  // namespace

PanelFacts FactsOf(const PanelState& panel) {
  PanelFacts facts{panel.Design, std::nullopt, std::nullopt, std::nullopt};
  DesignState copy = panel.Design;
  try {
    if (panel.Second.Shown) {
      facts.Second = SecondPageFacts{panel.Second, ComputeSecondPageFigures(copy, panel.Second.Inputs)};
    }
    facts.Results = ComputeCoilResults(copy);
  } catch (const RunTimeError&) {
    return facts;  // the panel went back to the defaults; nothing to tell of this design
  }
  if (panel.Accuracy.On()) facts.Accuracy = PanelAccuracy(copy, panel.Second.Inputs, facts.Results->Inductance);
  return facts;
}

std::string SpokenNumber(const NumericMask& mask, float value) {
  NumericMask field = mask;
  field.Prefix = {};
  field.Suffix = {};
  std::string spoken;
  for (const char c : FormatMasked(field, value)) {
    if (c == ' ' || c == ',' || c == '%') continue;  // the blanks, the grouping, a too-wide value's mark
    spoken += c == '.' ? ',' : c;
  }
  return spoken;
}

std::string SpokenItem(const DesignState& design, Item item) {
  const SpokenItemName& name = kItemNames[static_cast<std::size_t>(item) - 1];
  return std::string(name.Name) + ": " + Quantity(MaskOf(item), design[item], name.Unit);
}

std::string SpokenInput(const SecondPage& page, ExtraItem input) {
  const second::InputRow& row = second::RowOf(input);
  const SpokenInputName& name = kInputNames[static_cast<std::size_t>(input) - 1];
  const float value = page.Inputs[input];
  std::string said = std::string(name.Name) + ": ";
  if (!row.ZeroWord.empty() && value == 0.0f) return said + std::string(name.ZeroWord);
  if (row.Mask != nullptr) return said + Quantity(*row.Mask, value, SpokenUnit(row.Unit));
  const int choice = ToWhole(value);
  return said + std::string(choice >= 1 && choice <= static_cast<int>(row.Words.size())
                                ? row.Words[static_cast<std::size_t>(choice - 1)]
                                : std::string_view("nessuna scelta"));
}

std::string SpokenMessage(std::string_view message) {
  const auto inWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || (c & 0x80) != 0; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string said;
  for (std::size_t i = 0; i < message.size();) {
    if (i == 0 || !inWord(message[i - 1])) {
      const std::string_view rest = message.substr(i);
      const auto unit = std::find_if(kUnitWords.begin(), kUnitWords.end(), [&](const auto& entry) {
        const std::string_view shown = entry.first;
        return rest.starts_with(shown) && (rest.size() == shown.size() || !inWord(rest[shown.size()]));
      });
      if (unit != kUnitWords.end()) {
        said += unit->second;
        i += unit->first.size();
        continue;
      }
    }
    const char c = message[i];
    const bool decimalPoint =
        c == '.' && i > 0 && digit(message[i - 1]) && i + 1 < message.size() && digit(message[i + 1]);
    said += decimalPoint ? ',' : c;
    ++i;
  }
  return said;
}

std::string SpokenChange(const PanelFacts& before, const PanelFacts& after) {
  if (after.Second) {
    const std::string change = SecondPageChange(*after.Second);
    return before.Second ? change : std::string(kSecondPageTitle) + " " + change;
  }
  std::string said;
  const auto add = [&said](const std::string& text) {
    if (!said.empty()) said += ' ';
    said += text;
  };
  if (before.Second) add(std::string(kFirstPageTitle));
  const bool fixedSpacing = before.Design.FixedSpacing != after.Design.FixedSpacing;
  const bool accuracyLine = before.Accuracy.has_value() != after.Accuracy.has_value();
  if (fixedSpacing) add(FixedSpacing(after.Design));
  if (accuracyLine) add(AccuracyText(after.Accuracy));
  if ((fixedSpacing || accuracyLine) && SameValues(before.Design, after.Design)) return said;
  const int selected = ToWhole(after.Design.Selection);
  if (selected >= 1 && selected <= kItemCount) add(Sentence(SpokenItem(after.Design, static_cast<Item>(selected))));
  if (after.Results) add(MainResults(*after.Results));
  return said;
}

std::vector<std::string> SpokenResults(const PanelFacts& facts) {
  if (facts.Second) return SecondPageResults(facts);
  std::vector<std::string> lines;
  for (int item = 1; item <= kItemCount; ++item) {
    std::string line = SpokenItem(facts.Design, static_cast<Item>(item));
    if (facts.Design.Selects(static_cast<Item>(item))) line += " (voce selezionata)";
    lines.push_back(Sentence(std::move(line)));
  }
  if (!facts.Results) {
    lines.emplace_back("Risultati non calcolati.");
    return lines;
  }
  const CoilResults& results = *facts.Results;
  lines.push_back(MainResults(results));
  lines.push_back(results.SpacingTooSmall
                      ? std::string("Spaziatura tra le spire sotto 0,1 millimetri: allungare la bobina.")
                      : Sentence("Spaziatura tra le spire: " + Quantity(masks::kTurnSpacing, results.TurnSpacing, "millimetri")));
  lines.push_back(Sentence("Lunghezza del filo: " + Quantity(masks::kWireLength, results.WireLength, "metri")));
  const auto reactance = [&lines](std::string_view end, const std::optional<float>& frequency,
                                  const std::optional<float>& ohms) {
    if (!frequency || !ohms) return;
    lines.push_back(Sentence("Reattanza di condensatore e bobina alla frequenza " + std::string(end) + ", " +
                             Quantity(masks::kFrequency, *frequency, "megahertz") + ": " +
                             Quantity(masks::kReactance, *ohms, "ohm")));
  };
  reactance("minima", results.MinFrequency, results.ReactanceAtMin);
  reactance("massima", results.MaxFrequency, results.ReactanceAtMax);
  if (results.LoopSide && results.LoopDiagonal) {
    lines.push_back("Antenna a telaio quadrato della stessa area: lato " +
                    Quantity(layout::kLoop.Side, *results.LoopSide, "centimetri") + ", diagonale " +
                    Quantity(layout::kLoop.Diagonal, *results.LoopDiagonal, "centimetri") + ".");
  } else {
    lines.emplace_back("Antenna a telaio: solo per un diametro di almeno 250 millimetri.");
  }
  lines.push_back(FixedSpacing(facts.Design));
  lines.push_back(AccuracyText(facts.Accuracy));
  return lines;
}

std::string_view SpokenSplash() {
  return "KALVOR-2, calcolo di bobine cilindriche. Si declina ogni responsabilità per danni a cose e/o persone. "
         "Un tasto qualsiasi prosegue.";
}

std::string SpokenSave(bool saved, std::string_view reason) {
  if (saved) return "MEMORIZZATO.";
  std::string said = "NON SALVATO";
  if (!reason.empty()) {
    said += ": ";
    said += reason;
  }
  return Sentence(std::move(said));
}

}  // namespace kalvor
