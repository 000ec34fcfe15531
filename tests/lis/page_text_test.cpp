#include "lis/page_text.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace lis {
namespace {

// Character widths are the locale's, as for the viewer on a UTF-8 terminal.
class PageTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    saved_ = current ? current : "C";
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_CTYPE, saved_.c_str()); }

 private:
  std::string saved_;
};

std::vector<std::string> Rows(std::string_view file, int width, bool utf8) {
  std::vector<std::string> rows;
  ForEachRow(file, width, utf8, [&](const ScreenLine& row) { rows.push_back(row.Text); });
  return rows;
}

struct LayoutCase {
  const char* Reason;
  std::string File;
  int Width;
  bool Utf8;
  std::vector<std::string> Expected;
};

TEST_F(PageTextTest, RowsAreAsWideAsTheTerminalShowsThem) {
  const LayoutCase cases[] = {
      {"CJK characters take two columns", "漢字漢字漢", 4, true, {"漢字", "漢字", "漢"}},
      {"a wide character without room goes to the next row whole", "a漢字", 4, true, {"a漢", "字"}},
      {"so it does on a row of two", "a漢字", 2, true, {"a", "漢", "字"}},
      {"emoji take two columns", "😀😀😀", 5, true, {"😀😀", "😀"}},
      {"a combining mark takes none", "e\u0301e\u0301e\u0301", 2, true, {"e\u0301e\u0301", "e\u0301"}},
      {"a code point that is no character shows as the replacement", "a\u0378b", 8, true, {"a\uFFFDb"}},
      {"a byte that is no UTF-8 too", "a\xff" "b", 8, true, {"a\uFFFDb"}},
      {"a tab runs to its stop, across rows if it must", "ab\tc", 4, true, {"ab  ", "    ", "c"}},
      {"tab stops count from the line's start", "abcdefghij\tk", 6, true, {"abcdef", "ghij  ", "    k"}},
      {"a control byte shows as ^X and stays whole", "abc\x01", 4, true, {"abc", "^A"}},
      {"CR LF ends a line like LF", "ab\r\ncd\n", 10, true, {"ab", "cd"}},
      {"a final line feed makes no empty last line", "a\n\nb\n", 10, true, {"a", "", "b"}},
      {"a last line without its line feed", "a\nb", 10, true, {"a", "b"}},
      {"without UTF-8 a sign is spelled, each letter a column", "caffè", 3, false, {"caf", "fe'"}},
      {"a right-to-left override is shown, not obeyed", "txt.\u202Eexe", 20, true, {"txt.<U+202E>exe"}},
      {"so are the embeddings, isolates and marks", "\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F", 80,
       true, {"<U+202A><U+202B><U+202C><U+202D><U+2066><U+2067><U+2068><U+2069><U+200E><U+200F>"}},
      {"and other invisible format characters", "a\u200Bb\uFEFFc\u2060d\U000E0041", 80, true,
       {"a<U+200B>b<U+FEFF>c<U+2060>d<U+E0041>"}},
      {"a substitute stays whole on its row", "ab\u202E", 8, true, {"ab", "<U+202E>"}},
      {"without UTF-8 too", "a\u202Eb", 20, false, {"a<U+202E>b"}},
      {"a soft hyphen is shown as the terminal shows it", "a\u00ADb", 8, true, {"a\u00ADb"}},
  };
  for (const LayoutCase& c : cases) EXPECT_EQ(Rows(c.File, c.Width, c.Utf8), c.Expected) << c.Reason;
}

TEST_F(PageTextTest, ARowStartsWhereTheOneBeforeLeftOff) {
  // Laid out from the middle of a line, as the pager does from the top of its page.
  const std::string file = "ab\tcd漢e\nx";
  std::vector<RowStart> starts;
  std::string text;
  RowStart at;
  for (;;) {
    starts.push_back(at);
    const Row row = LayOutRow(file, at, 3, true, &text);
    text += '|';
    if (row.LineEnds) break;
    at = row.Next;
  }
  EXPECT_EQ(text, "ab |   |  c|d漢|e|");
  std::string again;
  LayOutRow(file, starts[3], 3, true, &again);
  EXPECT_EQ(again, "d漢") << "a row laid out alone from its start is the same";
}

TEST(PageText, LinesAreCountedAsTheFileHasThem) {
  struct Count {
    std::string_view File;
    std::size_t Lines;
  };
  constexpr Count cases[] = {{"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"\n\n", 2}, {"a\r\nb\r\n", 2}};
  for (const Count& c : cases) EXPECT_EQ(CountLines(c.File), c.Lines) << testing::PrintToString(std::string(c.File));
}

TEST(PageText, NamesAreRenderedOnOneLineWithControlsVisible) {
  EXPECT_EQ(RenderLine("x\x1b[2Jy", true), "x^[[2Jy");
  EXPECT_EQ(RenderLine("a\nb\tc", true), "a^Jb    c");
}

}  // namespace
}  // namespace lis
