// The peer of the start-up and flood benchmarks: a one-screen ncurses program, set up as a user
// of ncurses would (use_default_colors, leaveok, no cursor), that paints an 80 x 25 screen of
// text and block glyphs in two colour pairs and then reads keys until "q".
#include <clocale>
#include <cwchar>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  start_color();
  use_default_colors();
  leaveok(stdscr, TRUE);
  curs_set(0);
  init_pair(1, COLOR_BLUE, COLOR_WHITE);
  init_pair(2, COLOR_YELLOW, COLOR_BLUE);
  const wchar_t* text = L"Una schermata di prova per il confronto: \u2588\u2588 \u2500\u2500 ";
  const std::size_t length = std::wcslen(text);
  std::size_t k = 0;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const wchar_t glyph[2] = {text[k++ % length], 0};
      cchar_t wide;
      setcchar(&wide, glyph, 0, static_cast<short>(row % 5 == 0 ? 2 : 1), nullptr);
      mvadd_wch(row, column, &wide);
    }
  }
  refresh();
  while (getch() != 'q') {
  }
  endwin();
  return 0;
}
