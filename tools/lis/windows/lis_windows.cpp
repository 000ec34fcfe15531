// lis.exe [--] FILE: the notes viewer of kalvor2 on Windows: lis's own page and keys over the
// Windows console, in a screen buffer of its own, returning on q or Esc with the user's
// console as it was. A bare name that is not in the current directory is looked for beside
// lis.exe, where the release keeps the notes. Without a console it prints the file and ends.
// Every write is checked: one that fails is reported, with status 1, as lis does elsewhere.
#include "windows/win32.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/visible_text.hpp"
#include "front_door/command_line.hpp"
#include "lis/page_text.hpp"
#include "lis/page_view.hpp"
#include "windows/console_keys.hpp"
#include "windows/standard_stream.hpp"
#include "windows/wide_text.hpp"

namespace {

using kalvor::windows::StandardStream;

constexpr WORD kText = 0x07;
constexpr WORD kStatus = 0x70;  // the status line in reverse video
constexpr std::string_view kPressAnyKey = "Premere un tasto per tornare.";

// The viewer speaks Italian whatever the system's language, as it does elsewhere.
std::string Reason(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return "File o directory non esistente";
    case ERROR_PATH_NOT_FOUND: return "Percorso non esistente";
    case ERROR_ACCESS_DENIED: return "Permesso negato";
    case ERROR_SHARING_VIOLATION: return "File in uso da un altro programma";
    case ERROR_DIRECTORY: return "non è un file di testo";
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: return "Impossibile allocare memoria";
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return "Spazio esaurito sul device";
    case ERROR_BROKEN_PIPE: case ERROR_NO_DATA: return "Pipe interrotta";
    case ERROR_INVALID_HANDLE: return "Descrittore di file non valido";
    default: return "Errore " + std::to_string(error);
  }
}

// Reads a regular file whole; 0, or the Windows error that stopped it.
DWORD ReadRegularFile(const std::wstring& path, std::string& bytes) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return ERROR_DIRECTORY;
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD error = 0;
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
    error = ERROR_DIRECTORY;
  } else {
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[65536];
    for (;;) {
      DWORD count = 0;
      if (!ReadFile(file, buffer, sizeof buffer, &count, nullptr)) {
        error = GetLastError();
        break;
      }
      if (count == 0) break;
      bytes.append(buffer, count);
    }
  }
  CloseHandle(file);
  return error;
}

// Opens `name` as given; a bare name missing from the current directory is then looked for
// beside lis.exe. The error reported is that of the name as given.
DWORD OpenNotes(const std::wstring& name, std::string& bytes) {
  const DWORD error = ReadRegularFile(name, bytes);
  if (error != ERROR_FILE_NOT_FOUND || name.find_first_of(L"\\/:") != std::wstring::npos) return error;
  const std::wstring own = kalvor::windows::ExecutableDirectory();
  if (own.empty()) return error;
  std::string found;
  if (ReadRegularFile(own + L"\\" + name, found) != 0) return error;
  bytes = std::move(found);
  return 0;
}

// The page on the console, drawn whenever it moves or the window changes size.
class ConsolePager {
 public:
  ConsolePager(std::string_view file, std::string_view title, HANDLE input, HANDLE buffer)
      : input_(input), buffer_(buffer), view_(file, title, true, Size()) {}

  // Pages until the user leaves or the console cannot be read; 0, or the error of a write
  // to the console that failed.
  DWORD Run() {
    if (const DWORD error = Draw(); error != 0) return error;
    std::array<INPUT_RECORD, 32> records{};
    for (;;) {
      DWORD count = 0;
      if (!ReadConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &count)) return 0;
      bool redraw = false;
      for (DWORD i = 0; i < count; ++i) {
        if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
          view_.Resize(Size());
          redraw = true;
        }
        if (records[i].EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        const std::optional<kalvor::KeyInput> input = kalvor::ConsoleKeyPress(kalvor::ConsoleKeyRecord{
            key.bKeyDown != 0, key.wVirtualKeyCode, key.wVirtualScanCode, static_cast<char16_t>(key.uChar.UnicodeChar),
            key.dwControlKeyState});
        if (!input || !input->IsKey()) continue;
        const lis::Action action = lis::ActionOfKey(input->Key);
        if (action == lis::Action::kQuit) return 0;
        for (WORD repeat = 0; repeat < std::max<WORD>(key.wRepeatCount, 1); ++repeat) redraw = view_.Apply(action) || redraw;
      }
      if (!redraw) continue;
      if (const DWORD error = Draw(); error != 0) return error;
    }
  }

 private:
  lis::PageSize Size() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    lis::PageSize size;
    if (GetConsoleScreenBufferInfo(buffer_, &info)) {
      window_ = info.srWindow;
      size.Rows = std::max(window_.Bottom - window_.Top + 1, 2);
      size.Columns = std::max(window_.Right - window_.Left + 1, 1);
    }
    columns_ = size.Columns;
    return size;
  }

  bool WriteRow(int row, std::string_view utf8, WORD attribute) {
    const COORD at{window_.Left, static_cast<SHORT>(window_.Top + row)};
    const std::wstring text = kalvor::windows::Widen(utf8);
    DWORD done = 0;
    return FillConsoleOutputCharacterW(buffer_, L' ', static_cast<DWORD>(columns_), at, &done) &&
           FillConsoleOutputAttribute(buffer_, attribute, static_cast<DWORD>(columns_), at, &done) &&
           (text.empty() || WriteConsoleOutputCharacterW(buffer_, text.data(), static_cast<DWORD>(text.size()), at, &done));
  }

  // 0, or the error of the write that failed.
  DWORD Draw() {
    const lis::PageFrame frame = view_.Frame();
    int row = 0;
    for (const std::string& text : frame.Rows) {
      if (!WriteRow(row++, text, kText)) return GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
    }
    if (!WriteRow(row, frame.Status, kStatus)) return GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
    return 0;
  }

  HANDLE input_;
  HANDLE buffer_;
  SMALL_RECT window_{0, 0, 79, 24};
  int columns_ = 80;
  lis::PageView view_;
};

// Pages through the file in a screen buffer of its own: nothing when standard input and
// output are not a console, else 0 or the error of a write to it that failed.
std::optional<DWORD> Page(std::string_view file, std::string_view title) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD inputMode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleMode(input, &inputMode) || !GetConsoleScreenBufferInfo(output, &info)) return std::nullopt;
  const HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) return GetLastError();
  const COORD size{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                   static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
  SetConsoleScreenBufferSize(buffer, size);
  CONSOLE_CURSOR_INFO cursor{25, FALSE};
  SetConsoleCursorInfo(buffer, &cursor);
  SetConsoleMode(input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  DWORD error = 0;
  if (SetConsoleActiveScreenBuffer(buffer)) {
    error = ConsolePager(file, title, input, buffer).Run();
  } else {
    error = GetLastError();
  }
  SetConsoleActiveScreenBuffer(output);
  SetConsoleMode(input, inputMode);
  CloseHandle(buffer);
  return error;
}

void WaitForKey(StandardStream& err) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode)) return;
  err.Write(std::string(kPressAnyKey) + "\n");
  err.Flush();
  SetConsoleMode(input, ENABLE_EXTENDED_FLAGS);
  for (;;) {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!ReadConsoleInputW(input, &record, 1, &count)) break;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
  SetConsoleMode(input, mode);
}

// Reports `message` (already safe to show) on standard error and gives the exit status 1;
// with `wait`, in a console, the report stays until a key is pressed, so that it is read
// before kalvor2's panel comes back over it.
int Report(const std::string& message, bool wait) {
  StandardStream err(STD_ERROR_HANDLE, Reason);
  err.Write("lis: " + message + "\n");
  if (wait) WaitForKey(err);
  return 1;
}

int WriteFailure(DWORD error) { return Report("errore di scrittura: " + Reason(error), false); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  namespace front_door = kalvor::front_door;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(kalvor::windows::Narrow(argv[i]));
  const front_door::Verdict verdict = front_door::ReadLisCommandLine(arguments, front_door::System::kWindows, true);
  if (verdict.What != front_door::Verdict::Kind::kRun) {
    StandardStream out(STD_OUTPUT_HANDLE, Reason);
    StandardStream err(STD_ERROR_HANDLE, Reason);
    return front_door::Answer(verdict, "lis", "errore di scrittura", out, err);
  }

  const std::string& name = verdict.File;
  std::string text;
  if (const DWORD error = OpenNotes(kalvor::windows::Widen(name), text); error != 0) {
    // The name comes from outside: shown with its control characters made visible.
    return Report("impossibile aprire " + kalvor::VisibleText(name, true) + ": " + Reason(error), true);
  }
  if (const std::optional<DWORD> paged = Page(text, name)) return *paged == 0 ? 0 : WriteFailure(*paged);
  // No console to page in: the file as it stands, each piece checked as it is written.
  StandardStream out(STD_OUTPUT_HANDLE, Reason);
  lis::ForEachRow(text, 1 << 20, true, [&](const lis::ScreenLine& row) { return out.Write(row.Text) && out.Write("\n"); });
  if (!out.Flush()) return WriteFailure(out.Error());
  return 0;
}
