// The floor of the start-up benchmark: the least any full-screen program must do before its
// first frame shows, written against the C library alone. It takes the terminal (raw mode,
// alternate screen, cursor hidden), asks it for its device attributes and waits for the
// answer, as kalvor2 does to learn the keyboard it has, writes one 80 x 25 frame of text and
// block glyphs in two colours, then reads keys until "q".
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace {

bool WriteAll(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main() {
  termios original{};
  if (tcgetattr(STDIN_FILENO, &original) != 0) return 1;
  termios raw = original;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  const char take[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[c";
  WriteAll(take, sizeof take - 1);
  // The answer ends with "c".
  for (char byte = 0; byte != 'c';) {
    if (read(STDIN_FILENO, &byte, 1) != 1) return 1;
  }
  static char frame[25 * (80 * 3 + 16) + 64];
  std::size_t size = 0;
  const char* glyphs = "Una schermata di prova per il confronto: ";
  const std::size_t length = std::strlen(glyphs);
  std::size_t k = 0;
  for (int row = 0; row < 25; ++row) {
    const char* colours = row % 5 == 0 ? "\x1b[0;33;44m" : "\x1b[0;34;47m";
    std::memcpy(frame + size, colours, std::strlen(colours));
    size += std::strlen(colours);
    for (int column = 0; column < 80; ++column) {
      if (column % 20 == 19) {
        std::memcpy(frame + size, "\xE2\x96\x88", 3);  // a full block
        size += 3;
      } else {
        frame[size++] = glyphs[k++ % length];
      }
    }
    if (row < 24) {
      std::memcpy(frame + size, "\r\n", 2);
      size += 2;
    }
  }
  WriteAll(frame, size);
  for (char byte = 0; byte != 'q';) {
    if (read(STDIN_FILENO, &byte, 1) != 1) break;
  }
  const char giveBack[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
  WriteAll(giveBack, sizeof giveBack - 1);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &original);
  return 0;
}
