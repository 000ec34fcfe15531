// lis [--] FILE: the notes viewer of kalvor2. Shows a text file in the terminal and returns on q or
// Esc. The user's $PAGER gets the file when it is set; otherwise lis pages through it itself.
// Without a terminal to read keys from it prints the file and ends, so it never hangs.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <new>
#include <optional>
#include <vector>

#include "base/visible_text.hpp"
#include "file_view.hpp"
#include "front_door/command_line.hpp"
#include "lis/page_text.hpp"
#include "pager.hpp"
#include "system_calls/child.hpp"
#include "system_calls/io.hpp"
#include "system_calls/locale.hpp"
#include "system_calls/stack_limit.hpp"
#include "terminal/terminal_signals.hpp"

namespace {

// Where an installed lis finds the notes that kalvor2 asks for by bare name: the package's
// data and documentation directories, relative to the directory lis itself is installed in.
constexpr const char* kSearchDirectories = LIS_SEARCH_DIRECTORIES;

constexpr int kNotRegular = lis::FileView::kNotRegular;

// The stack the viewer takes beyond main, with a margin: about 17 KiB were measured (paging,
// printing, starting a $PAGER), in the debug and the release build alike.
constexpr std::size_t kViewerStack = 32 * 1024;

// A terminal that cannot page gets the lines whole (it wraps them itself), written out in
// pieces of about this size.
constexpr int kPrintedWidth = 1 << 20;
constexpr std::size_t kPrintChunk = 1 << 16;

// The program speaks Italian whatever locale is installed, so the usual reasons are spelled
// here; the system's text is the fallback for the rare ones.
std::string Reason(int error) {
  switch (error) {
    case kNotRegular: return "non è un file di testo";
    case lis::FileView::kCutShort: return "il file è stato accorciato";
    case ENOENT: return "File o directory non esistente";
    case EACCES: return "Permesso negato";
    case EPERM: return "Operazione non permessa";
    case EISDIR: return "È una directory";
    case ENOTDIR: return "Non è una directory";
    case ELOOP: return "Troppi livelli di collegamenti simbolici";
    case ENAMETOOLONG: return "Nome file troppo lungo";
    case EIO: return "Errore di input/output";
    case ENOMEM: return "Impossibile allocare memoria";
    case EMFILE: case ENFILE: return "Troppi file aperti";
    case ENOSPC: return "Spazio esaurito sul device";
    case EBADF: return "Descrittore di file non valido";
    case EFBIG: return "File troppo grande";
    case EDQUOT: return "Quota del disco superata";
    case EPIPE: return "Pipe interrotta";
    default: return std::strerror(error);
  }
}

std::string OwnDirectory() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/'));
}

// Opens `name` as given; a bare name that is not in the current directory is then looked
// for where the package keeps its notes. The error reported is that of the name as given.
int OpenNotes(const std::string& name, std::string& path, lis::FileView& file) {
  path = name;
  const int error = file.Open(name);
  if (error != ENOENT || name.find('/') != std::string::npos) return error;
  const std::string own = OwnDirectory();
  if (own.empty()) return error;
  std::string_view directories = kSearchDirectories;
  while (!directories.empty()) {
    const std::size_t colon = directories.find(':');
    const std::string directory(directories.substr(0, colon));
    directories = colon == std::string_view::npos ? std::string_view() : directories.substr(colon + 1);
    if (directory.empty()) continue;
    const std::string candidate = (directory.front() == '/' ? directory : own + "/" + directory) + "/" + name;
    lis::FileView found;
    if (found.Open(candidate) == 0) {
      path = candidate;
      file = std::move(found);
      return 0;
    }
  }
  return error;
}

// A message on standard error: when that cannot be written, there is nowhere left to say so.
void WriteAll(int fd, std::string_view bytes) { kalvor::sys::WriteAll(fd, bytes); }

// Writes all of `bytes` to `fd`; 0, or the error that stopped it.
int WriteOut(int fd, std::string_view bytes) { return kalvor::sys::WriteAllOrError(fd, bytes); }

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// How the user's $PAGER went: not set (lis pages itself), shown, or failed as `Failure` says.
struct PagerRun {
  bool Used = false;
  std::string Failure;  // empty when the pager did its work
};

// What became of a pager that did not succeed, in words: why it could not start, or how it ended.
std::string PagerFailure(int startError, int status) {
  if (startError != 0) return ": " + Reason(startError);
  if (WIFEXITED(status)) return " (stato di uscita " + std::to_string(WEXITSTATUS(status)) + ")";
  if (WIFSIGNALED(status)) {
    const char* name = sigabbrev_np(WTERMSIG(status));
    return " (terminato dal segnale " + std::to_string(WTERMSIG(status)) + (name ? std::string(", SIG") + name : "") + ")";
  }
  return " (stato " + std::to_string(status) + ")";
}

// Hands the file to the user's $PAGER and waits for it; not used when there is none. PAGER is
// split into words and started directly, never by a shell, and the file name goes to it as one
// argument of its own: the name must not be able to change what is run. A pager that cannot
// start or does not exit with status 0 has failed.
PagerRun RunUserPager(const std::string& path) {
  const char* pager = std::getenv("PAGER");
  if (pager == nullptr) return {};
  std::vector<std::string> words = Words(pager);
  if (words.empty()) return {};
  const std::string& program = words.front();
  if (program == "lis" || program.ends_with("/lis")) return {};  // it would only start itself
  words.push_back(path.front() == '-' ? "./" + path : path);  // never taken for an option
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // The pager owns Ctrl+C and Ctrl+\ while it runs, as with system(); lis must not end
  // under it and leave it on the terminal, and a signal that does end lis ends the pager too.
  int status = 0;
  const int error = kalvor::sys::RunChildInForeground(argv[0], argv.data(), nullptr, &status,
                                                      kalvor::sys::WhileChildRuns::kEndTogether);
  if (error == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, {}};
  return {true, std::string("il programma PAGER \"") + pager + "\" non è riuscito" + PagerFailure(error, status)};
}

// Every terminal but a dumb one pages; without TERM it is taken for an xterm, as kalvor2 takes it.
bool TerminalCanPage() {
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

constexpr std::string_view kPressAnyKey = "Premere un tasto per tornare.";

// Reports `message` (already safe to show) on standard error and gives the exit status 1. With
// `wait`, on a terminal, the report stays until a key is pressed, so that it is read before
// kalvor2's panel comes back over it.
int Report(const std::string& message, bool wait) {
  WriteAll(STDERR_FILENO, "lis: " + message + "\n");
  if (wait && ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1) {
    lis::WaitForKey(kPressAnyKey);
    WriteAll(STDERR_FILENO, "\n");
  }
  return 1;
}

// A write to standard output that failed (a full disk, a file-size limit, a terminal that has
// gone): said with the reason, and status 1.
int WriteFailure(int error) { return Report("errore di scrittura: " + Reason(error), false); }

// Standard output or error, each write whole; a failure is said with the viewer's reason.
class StandardStream final : public kalvor::front_door::Output {
 public:
  explicit StandardStream(int fd) : fd_(fd) {}
  bool Write(std::string_view bytes) override {
    if (error_ == 0) error_ = WriteOut(fd_, bytes);
    return error_ == 0;
  }
  std::string Failure() const override { return Reason(error_); }

 private:
  int fd_;
  int error_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Whatever the parent held back, the signals the viewer handles reach it; a write past the
  // file-size limit fails with EFBIG and is reported like any failed write.
  kalvor::terminal_signals::LetHandledSignalsThrough();
  std::signal(SIGXFSZ, SIG_IGN);
  // A stack too small would end the viewer by SIGSEGV unexplained: said first, and nothing
  // else is touched. A key is not awaited: that would take more stack.
  if (const std::optional<std::size_t> needed = kalvor::sys::StackLimitNeeded(kViewerStack)) {
    return Report("il limite dello stack (ulimit -s) è di " +
                      std::to_string(kalvor::sys::StackLimit().value_or(0) / 1024) + " KiB; ne servono " +
                      std::to_string(*needed / 1024) + " KiB",
                  false);
  }
  namespace front_door = kalvor::front_door;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const front_door::Verdict verdict =
      front_door::ReadLisCommandLine(arguments, front_door::System::kPosix, kalvor::sys::LocaleIsUtf8());
  if (verdict.What != front_door::Verdict::Kind::kRun) {
    StandardStream out(STDOUT_FILENO);
    StandardStream err(STDERR_FILENO);
    return front_door::Answer(verdict, "lis", "errore di scrittura", out, err);
  }

  const bool utf8 = kalvor::sys::LocaleIsUtf8();
  // The widths of characters are the locale's, as the terminal's are.
  if (utf8) std::setlocale(LC_CTYPE, "");
  const bool keyboard = ::isatty(STDIN_FILENO) == 1;
  const std::string& name = verdict.File;
  std::string path;
  lis::FileView file;
  if (const int error = OpenNotes(name, path, file); error != 0) {
    // The name comes from outside: shown with its control characters made visible.
    return Report("impossibile aprire " + kalvor::VisibleText(name, utf8) + ": " +
                      kalvor::VisibleText(Reason(error), utf8),
                  keyboard);
  }

  // A file cut short from outside while it is read: said in the viewer's own words, and the
  // report stays on a terminal until a key is pressed.
  const auto cutShort = [&] {
    return Report("impossibile leggere " + kalvor::VisibleText(name, utf8) + ": " +
                      kalvor::VisibleText(Reason(lis::FileView::kCutShort), utf8),
                  keyboard);
  };
  const std::string_view text = file.Bytes();
  if (::isatty(STDOUT_FILENO) != 1) {
    // Into a pipe or a file: the bytes as they are (the kernel reads the missing pages of a
    // file cut short meanwhile as a fault of the write).
    const int error = WriteOut(STDOUT_FILENO, text);
    if (file.CutShort()) return cutShort();
    if (error != 0) return WriteFailure(error);
    return 0;
  }
  if (keyboard) {
    if (const PagerRun pager = RunUserPager(path); pager.Used) {
      if (pager.Failure.empty()) return 0;
      // PAGER comes from outside: shown with its control characters made visible.
      return Report(kalvor::VisibleText(pager.Failure, utf8), true);
    }
  }
  if (keyboard && TerminalCanPage()) {
    const int error = lis::Page(file, name, utf8);
    if (error == lis::FileView::kCutShort) return cutShort();
    if (error != 0) return WriteFailure(error);
    return 0;
  }

  // Printed a bounded piece at a time, whatever the file's size; a piece is checked against
  // the file before it is written.
  std::string printed;
  int error = 0;
  {
    const lis::CutShortGuard guard(file);
    const auto print = [&] {
      error = file.CutShort() ? lis::FileView::kCutShort : WriteOut(STDOUT_FILENO, printed);
      printed.clear();
      return error == 0;
    };
    lis::ForEachRow(text, kPrintedWidth, utf8, [&](const lis::ScreenLine& row) {
      printed += row.Text;
      printed += '\n';
      return printed.size() < kPrintChunk || print();
    });
    if (error == 0) print();
  }
  if (error == lis::FileView::kCutShort) return cutShort();
  if (error != 0) return WriteFailure(error);
  if (keyboard) {
    lis::WaitForKey(kPressAnyKey);
    WriteAll(STDERR_FILENO, "\n");
  }
  return 0;
}
