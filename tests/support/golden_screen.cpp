/*
 * Turns a screen into text, reads such text back into a screen, and compares two screens cell by
 * cell. GoldenText gives each attribute one character through Legend, then writes glyph rows,
 * colour rows, the legend and the cursor. ParseGolden takes the same form apart line by line and
 * joins colours to cells once all lines are read. MatchesGolden either writes the file or parses
 * it and passes both screens to DescribeDifferences, where an empty string means a match. Rows and
 * columns count from 1, while the vectors and strings that hold them count from 0.
 */
#include "support/golden_screen.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "base/cp437.hpp"
#include "support/screen_text.hpp"

namespace kalvor::test {
namespace {

// The colours of the panel by the letter a reader would guess; anything else takes the next
// free character of kSpare in the order it first appears on the screen.
struct Mnemonic {
  char Letter;
  Attribute Colours;
};
constexpr std::array<Mnemonic, 11> kMnemonics = {{
    {'.', Attribute::Of(1, 7)},    // blue on light grey, the panel
    {'k', Attribute::Of(0, 7)},    // black on light grey
    {'c', Attribute::Of(0, 3)},    // black on cyan: help bars, highlight
    {'T', Attribute::Of(11, 1)},   // light cyan on blue: the title
    {'g', Attribute::Of(10, 0)},   // light green on black: units, contact line
    {'b', Attribute::Of(6, 6)},    // brown on brown: the former
    {'t', Attribute::Of(1, 6)},    // blue on brown: the turns
    {'w', Attribute::Of(7, 0)},    // light grey on black
    {'y', Attribute::Of(14, 0)},   // yellow on black: the banner
    {'d', Attribute::Of(2, 0)},    // green on black: the disclaimer
    {'f', Attribute::Of(11, 0)},   // light cyan on black: the fixed-spacing indicator
}};
// Leaves out the eleven letters of kMnemonics, and the '~' that Legend falls back on, so a spare
// character cannot be mistaken for one of those. A letter added to the table above has to be taken
// out here.
constexpr std::string_view kSpare = "ABCDEFGHIJKLMNOPQRSUVWXYZ0123456789aehijlmnopqrsuvxz#*+=@$%&?!";

constexpr std::string_view kGlyphsHeading = "glyphs";
constexpr std::string_view kColoursHeading = "colours";
constexpr std::string_view kLegendHeading = "legend";

// Gives for example "11 on 1", or "1 on 7 blinking". ParseColourName reads this form back, so the
// two must change together.
std::string ColourName(Attribute colours) {
  std::string name = std::to_string(colours.Foreground()) + " on " + std::to_string(colours.Background());
  if (colours.Blink()) name += " blinking";
  return name;
}

std::optional<Attribute> ParseColourName(std::string_view name) {
  int foreground = -1;
  int background = -1;
  char blinking[16] = {};
  const std::string text(name);
  // The count tells the forms apart: "11 on 1" fills 2 fields and "1 on 7 blinking" fills 3. The
  // width of 15 leaves room in the buffer for the closing null.
  const int fields = std::sscanf(text.c_str(), "%d on %d %15s", &foreground, &background, blinking);
  // The background ends at 7 where the foreground goes to 15, as blinking is passed as a flag of
  // its own.
  if (fields < 2 || foreground < 0 || foreground > 15 || background < 0 || background > 7) return std::nullopt;
  if (fields == 3 && std::string_view(blinking) != "blinking") return std::nullopt;
  return Attribute::Of(foreground, background, fields == 3);
}

// The legend of a screen: every attribute on it with its character.
std::map<std::uint8_t, char> Legend(const Screen& screen) {
  std::map<std::uint8_t, char> legend;
  std::size_t spare = 0;
  for (const Cell& cell : screen.Cells) {
    // An attribute keeps the character it got at its first cell, and spare is not advanced again
    // for it. If 3 on 1 and then 5 on 0 are the first colours outside the table, they become A and
    // B.
    if (legend.contains(cell.Colours.Value)) continue;
    char letter = 0;
    for (const Mnemonic& m : kMnemonics) {
      if (m.Colours == cell.Colours) letter = m.Letter;
    }
    if (letter == 0) letter = spare < kSpare.size() ? kSpare[spare++] : '~';
    legend[cell.Colours.Value] = letter;
  }
  return legend;
}

// The prefix is as wide as a RowLabel, so each digit stands over its column. Column 40 shows 4
// above 0, while column 41 has a blank above 1.
void AppendRuler(std::string& out) {
  std::string tens = "   |";
  std::string units = "   |";
  for (int column = 1; column <= kScreenColumns; ++column) {
    tens.push_back(column % 10 == 0 ? static_cast<char>('0' + column / 10 % 10) : ' ');
    units.push_back(static_cast<char>('0' + column % 10));
  }
  out += tens + "|\n" + units + "|\n";
}

std::string RowLabel(int row) {
  char label[8];
  // The number is padded to two places, as in " 7 |", so the cells start at index 4 in each row,
  // which SplitRowLine relies on.
  std::snprintf(label, sizeof label, "%2d |", row);
  return label;
}

// "NN |<cells>|": the row number and the text between the bars.
bool SplitRowLine(std::string_view line, int& row, std::string_view& cells) {
  // Only the fixed positions and the last character are tested, so a '|' among the cells does no
  // harm. Five characters are the label and the closing bar with nothing between.
  if (line.size() < 5 || line[2] != ' ' || line[3] != '|' || line.back() != '|') return false;
  const std::string number(line.substr(0, 2));
  row = std::atoi(number.c_str());
  // A ruler line has its bars in the same places but blanks for a number, so atoi gives 0 and the
  // line is turned away here.
  if (row < 1 || row > kScreenRows) return false;
  // The view points into the caller's line and holds only as long as that does. A colour row of 85
  // characters loses 4 in front and 1 behind, which leaves 80.
  cells = line.substr(4, line.size() - 5);
  return true;
}

// Columns 3 and 5 give "  ^ ^", with the blanks after the last caret cut off. Columns must lie
// from 1 to kScreenColumns, as they index the string directly.
std::string Carets(const std::vector<int>& columns) {
  std::string carets(kScreenColumns, ' ');
  for (const int column : columns) carets[static_cast<std::size_t>(column - 1)] = '^';
  while (!carets.empty() && carets.back() == ' ') carets.pop_back();
  return carets;
}

std::string CursorLine(const Screen& screen) {
  std::string line = "cursor " + std::to_string(screen.CursorRow) + "," + std::to_string(screen.CursorColumn);
  // A column past the last one, such as 81, is marked for the reader, as in "cursor 5,81 pending
  // hidden".
  if (screen.CursorColumn > kScreenColumns) line += " pending";
  line += screen.CursorVisible ? " visible" : " hidden";
  return line;
}

}  // namespace

std::string GoldenText(const Screen& screen) {
  const std::map<std::uint8_t, char> legend = Legend(screen);
  std::string out;
  out += std::string(kGlyphsHeading) + "\n";
  AppendRuler(out);
  for (int row = 1; row <= kScreenRows; ++row) out += RowLabel(row) + RowText(screen, row) + "|\n";
  out += std::string(kColoursHeading) + "\n";
  AppendRuler(out);
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string map;
    // The lookup cannot fail, because the legend was built from the cells of this same screen.
    for (int column = 1; column <= kScreenColumns; ++column) map.push_back(legend.at(screen.At(row, column).Colours.Value));
    out += RowLabel(row) + map + "|\n";
  }
  out += std::string(kLegendHeading) + "\n";
  // Listed by character, so a file reads the same whatever the order of the screen.
  std::map<char, Attribute> byLetter;
  // Turns the map round, from attribute byte to character into character to attribute, as std::map
  // then lists the entries sorted by character.
  for (const auto& [value, letter] : legend) byLetter[letter] = Attribute{value};
  for (const auto& [letter, colours] : byLetter) out += std::string(1, letter) + " " + ColourName(colours) + "\n";
  out += CursorLine(screen) + "\n";
  return out;
}

// Works in two passes, because the legend stands after the colour rows in the file: glyphs go into
// the screen at once, colour rows are kept as characters until the end. The first fault found ends
// the parse, with its reason in `error` if the caller gave one.
std::optional<Screen> ParseGolden(std::string_view text, std::string* error) {
  const auto fail = [&](const std::string& why) -> std::optional<Screen> {
    if (error) *error = why;
    return std::nullopt;
  };
  Screen screen;
  std::array<std::string, kScreenRows> maps;
  std::array<bool, kScreenRows> glyphsSeen{};
  std::map<char, Attribute> legend;
  bool cursorSeen = false;
  std::string_view section;

  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    if (line == kGlyphsHeading || line == kColoursHeading || line == kLegendHeading) {
      section = line == kGlyphsHeading ? kGlyphsHeading : line == kColoursHeading ? kColoursHeading : kLegendHeading;
      continue;
    }
    // Tested before the section, since the cursor line follows the legend and would otherwise be
    // refused as an unreadable legend entry.
    if (line.rfind("cursor ", 0) == 0) {
      char pending[16] = {};
      char visibility[16] = {};
      if (std::sscanf(line.c_str(), "cursor %d,%d %15s %15s", &screen.CursorRow, &screen.CursorColumn, pending,
                      visibility) < 3) {
        return fail("unreadable cursor line: " + line);
      }
      // The last word decides. "cursor 5,10 visible" puts its only word in `pending` and leaves
      // `visibility` empty, while "cursor 5,81 pending hidden" fills both. The word "pending"
      // itself is not kept, as the column already says it.
      const std::string last = visibility[0] ? visibility : pending;
      screen.CursorVisible = last == "visible";
      cursorSeen = true;
      continue;
    }
    int row = 0;
    std::string_view cells;
    if (section == kLegendHeading) {
      // The shortest line with any content is a character, a space and one more character;
      // ParseColourName judges the rest.
      if (line.size() < 3 || line[1] != ' ') return fail("unreadable legend line: " + line);
      const std::optional<Attribute> colours = ParseColourName(std::string_view(line).substr(2));
      if (!colours) return fail("unreadable legend line: " + line);
      legend[line[0]] = *colours;
    } else if (SplitRowLine(line, row, cells)) {
      if (section == kGlyphsHeading) {
        // Converted before counting, because a glyph outside ASCII takes several bytes in UTF-8
        // but only one cell.
        const std::string codes = cp437::FromUtf8(cells);
        if (codes.size() != kScreenColumns) return fail("row " + std::to_string(row) + " of the glyphs is not 80 cells");
        for (int column = 1; column <= kScreenColumns; ++column) {
          screen.At(row, column).Character = static_cast<std::uint8_t>(codes[static_cast<std::size_t>(column - 1)]);
        }
        glyphsSeen[static_cast<std::size_t>(row - 1)] = true;
      } else if (section == kColoursHeading) {
        if (cells.size() != kScreenColumns) return fail("row " + std::to_string(row) + " of the colours is not 80 cells");
        maps[static_cast<std::size_t>(row - 1)] = cells;
      }
    }
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    const std::string& map = maps[static_cast<std::size_t>(row - 1)];
    // An accepted colour row has 80 characters, so an empty one was never read. Glyphs leave no
    // such trace in the screen, hence the separate flags.
    if (!glyphsSeen[static_cast<std::size_t>(row - 1)] || map.empty()) {
      return fail("row " + std::to_string(row) + " is missing");
    }
    // The legend is complete only now, so this is the first point where a map character can be
    // given its attribute.
    for (int column = 1; column <= kScreenColumns; ++column) {
      const auto found = legend.find(map[static_cast<std::size_t>(column - 1)]);
      if (found == legend.end()) return fail("row " + std::to_string(row) + " uses a colour the legend lacks");
      screen.At(row, column).Colours = found->second;
    }
  }
  if (!cursorSeen) return fail("the cursor line is missing");
  return screen;
}

// Glyphs and colours are gathered apart, so a cell that differs in both is reported under both.
// Nothing is written for equal rows, which is what makes the result empty for equal screens.
std::string DescribeDifferences(const Screen& expected, const Screen& actual) {
  std::ostringstream out;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::vector<int> glyphs;
    std::vector<int> colours;
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (expected.At(row, column).Character != actual.At(row, column).Character) glyphs.push_back(column);
      if (expected.At(row, column).Colours != actual.At(row, column).Colours) colours.push_back(column);
    }
    if (!glyphs.empty()) {
      out << "row " << row << ", glyphs:\n"
          << "  expected |" << RowText(expected, row) << "|\n"
          << "  actual   |" << RowText(actual, row) << "|\n"
          << "            " << Carets(glyphs) << "\n";
    }
    if (!colours.empty()) {
      out << "row " << row << ", colours (text |" << RowText(actual, row) << "|):\n"
          << "            " << Carets(colours) << "\n";
      // Runs of neighbouring cells with the same change, as one line each.
      for (std::size_t i = 0; i < colours.size();) {
        const int first = colours[i];
        const Attribute was = expected.At(row, first).Colours;
        const Attribute is = actual.At(row, first).Colours;
        std::size_t j = i + 1;
        // A run goes on while the next column is adjacent and has the same colours before and
        // after. Differing columns 3, 4, 5 and 9 with one and the same change give "columns 3-5"
        // and "column 9".
        while (j < colours.size() && colours[j] == colours[j - 1] + 1 &&
               expected.At(row, colours[j]).Colours == was && actual.At(row, colours[j]).Colours == is) {
          ++j;
        }
        const int last = colours[j - 1];
        out << (first == last ? "  column " + std::to_string(first)
                              : "  columns " + std::to_string(first) + "-" + std::to_string(last))
            << ": expected " << ColourName(was) << ", actual " << ColourName(is) << "\n";
        // The next run starts at the first column not yet reported; j is at least i + 1, so the
        // loop moves on each time.
        i = j;
      }
    }
  }
  if (expected.CursorRow != actual.CursorRow || expected.CursorColumn != actual.CursorColumn ||
      expected.CursorVisible != actual.CursorVisible) {
    out << "cursor: expected " << CursorLine(expected) << ", actual " << CursorLine(actual) << "\n";
  }
  return out.str();
}

::testing::AssertionResult MatchesGolden(const Screen& actual, const std::filesystem::path& file) {
  const char* update = std::getenv("KALVOR_UPDATE_GOLDEN");
  // Only the exact value "1" switches to writing; unset, empty or any other value compares. The
  // null test must come first, as a string_view cannot be made from a null pointer.
  if (update != nullptr && std::string_view(update) == "1") {
    // Binary mode keeps the line ends as "\n" on every platform, and the reading side opens the
    // file the same way.
    std::ofstream(file, std::ios::binary) << GoldenText(actual);
    return ::testing::AssertionSuccess() << "wrote " << file.filename();
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return ::testing::AssertionFailure() << "no golden screen " << file.filename()
                                         << "; run with KALVOR_UPDATE_GOLDEN=1 to write it, then check it by hand";
  }
  std::ostringstream contents;
  contents << in.rdbuf();
  std::string error;
  const std::optional<Screen> expected = ParseGolden(contents.str(), &error);
  // A file that cannot be parsed is reported with the parser's reason, apart from a screen that
  // merely differs.
  if (!expected) return ::testing::AssertionFailure() << file.filename() << " is damaged: " << error;
  const std::string differences = DescribeDifferences(*expected, actual);
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen differs from " << file.filename()
                                       << " (KALVOR_UPDATE_GOLDEN=1 rewrites it):\n"
                                       << differences;
}

// Takes no notice of KALVOR_UPDATE_GOLDEN and gives no reason on failure, unlike MatchesGolden.
std::optional<Screen> ReadGolden(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream contents;
  contents << in.rdbuf();
  return ParseGolden(contents.str());
}

}  // namespace kalvor::test
