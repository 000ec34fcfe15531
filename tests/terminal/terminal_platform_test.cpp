#include "terminal/terminal_platform.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include "base/run_time_error.hpp"
#include "posix_platform/command_runner.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/pty_platform.hpp"
#include "support/vt_grid.hpp"
#include "terminal/tty_mode.hpp"
#include "support/scratch_directory.hpp"

namespace kalvor {
namespace {

using namespace std::chrono_literals;

// The answer of a terminal without the kitty keyboard protocol, of the VT100 class so that
// nothing else is asked of it either.
constexpr std::string_view kPlainTerminalAnswer = "\x1b[?1;2c";

bool IsRaw(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

Screen Filled(char character, bool cursorVisible = false) {
  Screen screen;
  for (Cell& cell : screen.Cells) cell = Cell{static_cast<std::uint8_t>(character), Attribute::Of(1, 7)};
  screen.CursorVisible = cursorVisible;
  return screen;
}

std::size_t Count(const std::string& text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

class TerminalPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.Ok()); }

  std::unique_ptr<TerminalPlatform> OpenOnPty() { return test::OpenOnPty(pty_); }

  test::PseudoTerminal pty_;
};

TEST_F(TerminalPlatformTest, RefusesWhatIsNotATerminalAndLeavesTheTerminalAlone) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  std::string error;
  TerminalPlatform::Options options;
  options.InputFd = pipeFds[0];
  options.OutputFd = pty_.Slave();
  EXPECT_EQ(TerminalPlatform::Open(options, error), nullptr);
  EXPECT_EQ(error, "standard input is not a terminal");
  options.InputFd = pty_.Slave();
  options.OutputFd = pipeFds[1];
  EXPECT_EQ(TerminalPlatform::Open(options, error), nullptr);
  EXPECT_EQ(error, "standard output is not a terminal");
  close(pipeFds[0]);
  close(pipeFds[1]);
  EXPECT_TRUE(test::SameTerminalModes(pty_.Modes(), pty_.Original()));
  EXPECT_EQ(pty_.ReadAvailable(), "");
}

TEST_F(TerminalPlatformTest, TakesTheTerminalAndRestoreGivesItAllBack) {
  auto platform = OpenOnPty();
  ASSERT_NE(platform, nullptr);
  EXPECT_TRUE(IsRaw(pty_.Modes()));
  const std::string start = pty_.ReadUntil("\x1b[c");
  EXPECT_EQ(start.rfind("\x1b[?u" + std::string(kTakeScreen), 0), 0u)
      << "the user's keyboard flags asked for, then alternate screen, hidden cursor, no autowrap";

  // A terminal with the keyboard protocol: its answers end no pause and become no keys.
  pty_.Type("\x1b[?0u\x1b[?62;22c");
  EXPECT_FALSE(platform->WaitForKeyPress(50ms));
  EXPECT_NE(pty_.ReadUntil("\x1b[>31u").find("\x1b[>31u"), std::string::npos) << "the protocol is pushed";

  platform->Restore();
  EXPECT_EQ(pty_.ReadUntil(kGiveScreenBack), "\x1b[<u" + std::string(kOtherProgramsModesOff) + std::string(kGiveScreenBack))
      << "popped while still on the alternate screen, then everything given back";
  EXPECT_TRUE(test::SameTerminalModes(pty_.Modes(), pty_.Original()));
  platform->Restore();
  EXPECT_EQ(pty_.ReadAvailable(), "") << "a second Restore does nothing";
}

TEST_F(TerminalPlatformTest, KeysTypedAheadAreTakenBeforeAnythingIsDrawn) {
  auto platform = OpenOnPty();
  ASSERT_NE(platform, nullptr);
  pty_.Type(kPlainTerminalAnswer);
  // The answer taken first (nothing is presented yet, so nothing is drawn), so that "ab" is all
  // that waits and the slave side has both when the keys are read.
  ASSERT_FALSE(platform->WaitForKeyPress(50ms)) << "the terminal's answer is no key press";
  pty_.Type("ab");
  ASSERT_TRUE(pty_.WaitTyped());
  pty_.ReadAvailable();

  platform->Present(Filled('A'));
  EXPECT_EQ(platform->ReadKey().Key.Character, 'a');
  platform->Present(Filled('B'));
  EXPECT_EQ(platform->ReadKey().Key.Character, 'b');
  EXPECT_EQ(pty_.ReadAvailable(), "") << "nothing drawn while keys were waiting";

  platform->Present(Filled('C'));
  auto key = std::async(std::launch::async, [&] { return platform->ReadKey(); });
  const std::string frame = pty_.ReadUntil("CCCC");
  pty_.Type("c");
  EXPECT_EQ(key.get().Key.Character, 'c');
  EXPECT_EQ(Count(frame, "\x1b[2J"), 1u) << "one frame, the last one presented";
  EXPECT_EQ(frame.find('A'), std::string::npos);
  EXPECT_EQ(frame.find('B'), std::string::npos);
}

TEST_F(TerminalPlatformTest, WaitForKeyPressEndsOnlyOnANewPressAndConsumesNothing) {
  auto platform = OpenOnPty();
  ASSERT_NE(platform, nullptr);
  pty_.Type(kPlainTerminalAnswer);
  platform->Present(Filled(' '));
  // The answer taken first, so that the "x" below is all that waits and the slave side has it
  // when the wait begins: a pseudo-terminal hands typed bytes on a moment later.
  ASSERT_FALSE(platform->WaitForKeyPress(50ms)) << "the terminal's answer is no key press";
  pty_.Type("x");
  ASSERT_TRUE(pty_.WaitTyped());

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform->WaitForKeyPress(100ms)) << "a key typed before the wait does not end it";
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);

  std::thread typist([&] {
    std::this_thread::sleep_for(50ms);
    pty_.Type("y");
  });
  EXPECT_TRUE(platform->WaitForKeyPress(10s));
  typist.join();
  EXPECT_EQ(platform->ReadKey().Key.Character, 'x');
  EXPECT_EQ(platform->ReadKey().Key.Character, 'y') << "the press that ended the wait stays to be read";

  pty_.Type("abc");
  ASSERT_TRUE(pty_.WaitTyped());
  platform->DiscardTypeAhead();
  pty_.Type("z");
  EXPECT_EQ(platform->ReadKey().Key.Character, 'z');
}

// Keys waiting when a pause begins never end it, whatever resolves them during the pause.
TEST_F(TerminalPlatformTest, AKeyTypedBeforeAPauseNeverEndsItEscIncluded) {
  struct TypedAhead {
    const char* Reason;
    std::string_view Bytes;
    std::vector<int> Keys;  // what is read after the pause
  };
  const TypedAhead cases[] = {
      {"a lone Esc, resolved by its time-out only during the pause", "\x1b", {27}},
      {"a key and Esc in one read, as when m and Esc come together", "m\x1b", {'m', 27}},
      {"a plain key", "x", {'x'}},
  };
  auto platform = OpenOnPty();
  ASSERT_NE(platform, nullptr);
  pty_.Type(kPlainTerminalAnswer);
  platform->Present(Filled(' '));
  // The answer taken first, so that what the slave side has to read when a case's pause begins
  // is that case's bytes alone: a pseudo-terminal hands bytes on some time after they are typed.
  ASSERT_FALSE(platform->WaitForKeyPress(50ms)) << "the terminal's answer is no key press";
  for (const TypedAhead& c : cases) {
    pty_.Type(c.Bytes);
    ASSERT_TRUE(pty_.WaitTyped());
    EXPECT_FALSE(platform->WaitForKeyPress(200ms)) << c.Reason;
    for (const int key : c.Keys) EXPECT_EQ(platform->ReadKey().Key.Character, key) << c.Reason << ": kept to be read";
  }
}

TEST_F(TerminalPlatformTest, LoneEscIsTheEscKeyAfterAShortTimeOut) {
  auto platform = OpenOnPty();
  ASSERT_NE(platform, nullptr);
  pty_.Type(kPlainTerminalAnswer);
  pty_.Type("\x1b");
  // Should the time-out never come, this q would join the ESC into Alt+Q.
  std::thread late([&] {
    std::this_thread::sleep_for(1s);
    pty_.Type("q");
  });
  const KeyEvent esc = platform->ReadKey().Key;
  late.join();
  EXPECT_EQ(esc.Character, 27);
  EXPECT_EQ(platform->ReadKey().Key.Character, 'q');
}

TEST_F(TerminalPlatformTest, RunCommandHandsTheTerminalOverInItsNormalModeAndTakesItBack) {
  test::ScratchDirectory scratch;
  std::optional<std::string> comspec;
  if (const char* value = std::getenv("COMSPEC")) comspec = value;
  unsetenv("COMSPEC");
  const std::string probe = "stty -g < " + pty_.Name() + " > modes.txt";
  ASSERT_EQ(RunThroughInterpreter(probe), CommandOutcome::kRan);
  const std::string userModes = scratch.ReadFile("modes.txt");

  auto platform = OpenOnPty();
  ASSERT_NE(platform, nullptr);
  pty_.Type(kPlainTerminalAnswer);
  Screen screen = Filled(' ', true);
  screen.CursorRow = 3;
  screen.CursorColumn = 9;
  platform->Present(screen);
  EXPECT_EQ(platform->RunCommand(probe), CommandOutcome::kRan);
  EXPECT_EQ(scratch.ReadFile("modes.txt"), userModes) << "the command saw the user's settings";
  EXPECT_TRUE(IsRaw(pty_.Modes())) << "and the panel has its own again";

  const std::string around = pty_.ReadAvailable();
  const std::size_t cursorShown = around.find("\x1b[3;9H\x1b[?25h");
  const std::size_t givenBack = around.find(kGiveScreenBack);
  const std::size_t takenAgain = around.find(kTakeScreen, givenBack);
  EXPECT_NE(cursorShown, std::string::npos) << "the cursor shows where the console has it";
  EXPECT_LT(cursorShown, givenBack);
  EXPECT_NE(takenAgain, std::string::npos);

  platform->Present(Filled(' '));
  EXPECT_FALSE(platform->WaitForKeyPress(10ms));
  EXPECT_NE(pty_.ReadAvailable().find("\x1b[2J"), std::string::npos) << "the panel is drawn afresh";

  platform.reset();
  if (comspec) setenv("COMSPEC", comspec->c_str(), 1);
}

// A command may leave bracketed paste, focus reports and pushed kitty keyboard flags on;
// taking the terminal back resets them on both screens, and the end resets the modes again.
TEST_F(TerminalPlatformTest, ModesACommandLeftOnAreResetAfterItAndAtTheEnd) {
  test::ScratchDirectory scratch;
  std::optional<std::string> comspec;
  if (const char* value = std::getenv("COMSPEC")) comspec = value;
  unsetenv("COMSPEC");
  auto platform = OpenOnPty();
  ASSERT_NE(platform, nullptr);
  // kitty, its user's screen with flags 5 pushed by the shell, the alternate screen with none.
  pty_.Type("\x1b[?5u\x1b[?0u\x1b[?62;22c");
  EXPECT_FALSE(platform->WaitForKeyPress(50ms));
  pty_.ReadUntil("\x1b[>31u");
  platform->Present(Filled(' '));
  const std::string leftOn = "\\033[?2004h\\033[?1004h\\033[>1u";
  EXPECT_EQ(platform->RunCommand("printf '" + leftOn + "' > " + pty_.Name()), CommandOutcome::kRan);

  const std::string around = pty_.ReadAvailable();
  const std::size_t givenBack = around.find(kGiveScreenBack);
  const std::size_t userReset = around.find("\x1b[<99u\x1b[>5u" + std::string(kTakeScreen), givenBack);
  const std::size_t modesOff = around.find(kOtherProgramsModesOff, userReset);
  const std::size_t alternateReset = around.find(std::string(kOtherProgramsModesOff) + "\x1b[<99u\x1b[>31u", userReset);
  ASSERT_NE(givenBack, std::string::npos) << around;
  EXPECT_NE(userReset, std::string::npos) << "the user's screen emptied and its flags put back: " << around;
  EXPECT_NE(modesOff, std::string::npos) << "the other programs' modes reset";
  EXPECT_NE(alternateReset, std::string::npos) << "the alternate screen emptied before the panel's own push";
  for (std::string_view mode : {"\x1b[?2004l", "\x1b[?1004l"})
    EXPECT_NE(std::string(kOtherProgramsModesOff).find(mode), std::string::npos) << "among the modes reset";

  platform->Restore();
  EXPECT_EQ(pty_.ReadUntil(kGiveScreenBack), "\x1b[<u" + std::string(kOtherProgramsModesOff) + std::string(kGiveScreenBack));
  platform.reset();
  if (comspec) setenv("COMSPEC", comspec->c_str(), 1);
}

TEST_F(TerminalPlatformTest, ACommandThatCannotStartIsReportedAndTheTerminalTakenBack) {
  std::optional<std::string> comspec;
  if (const char* value = std::getenv("COMSPEC")) comspec = value;
  setenv("COMSPEC", "/nonexistent/command.com", 1);
  auto platform = OpenOnPty();
  ASSERT_NE(platform, nullptr);
  pty_.Type(kPlainTerminalAnswer);
  platform->Present(Filled(' '));
  EXPECT_EQ(platform->RunCommand("lis note.txt"), CommandOutcome::kCannotStart);
  EXPECT_TRUE(IsRaw(pty_.Modes()));
  if (comspec) {
    setenv("COMSPEC", comspec->c_str(), 1);
  } else {
    unsetenv("COMSPEC");
  }
}

TEST_F(TerminalPlatformTest, HangUpEndsTheProgramInsteadOfSpinning) {
  auto platform = OpenOnPty();
  ASSERT_NE(platform, nullptr);
  platform->Present(Filled(' '));
  // The emulator's side closing is what a dropped connection looks like to the program.
  pty_.HangUp();
  const KeyRead read = platform->ReadKey();
  EXPECT_EQ(read.What, KeyRead::Kind::kInputGone) << "a key read from a terminal that has gone";
  EXPECT_EQ(read.ExitStatus, 128 + SIGHUP);
  EXPECT_EQ(platform->ReadKey().What, KeyRead::Kind::kInputGone) << "and at every read after it";
  EXPECT_FALSE(platform->WaitForKeyPress(std::nullopt)) << "a wait ends at once";
}

// The last cell the child's frame writes: once it has come, the whole frame has.
constexpr char kLastCell = 'Z';

// The program under test in a child process of its own, so that it may die of a signal. It
// takes the pseudo-terminal, says so on `ready`, and reads keys until it ends.
[[noreturn]] void RunChildProgram(int terminal, int ready) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  TerminalPlatform::Options options;
  options.InputFd = options.OutputFd = terminal;
  std::string error;
  auto platform = TerminalPlatform::Open(options, error);
  if (!platform) _exit(100);
  Screen screen = Filled('k');
  screen.At(kScreenRows, kScreenColumns).Character = kLastCell;
  platform->Present(screen);
  [[maybe_unused]] const ssize_t n = write(ready, "r", 1);
  while (platform->ReadKey().What == KeyRead::Kind::kKey) {
  }
  _exit(101);
}

bool WaitForByte(int fd) {
  pollfd readable{fd, POLLIN, 0};
  char byte = 0;
  return poll(&readable, 1, 5000) == 1 && read(fd, &byte, 1) == 1;
}

struct SignalCase {
  int Signal;
  const char* Reason;
};

// Every signal whose default action ends a program.
const SignalCase kEndingSignals[] = {
    {SIGTERM, "kill's default"},
    {SIGHUP, "the terminal's connection went"},
    {SIGINT, "sent by kill: Ctrl+C is a key in raw mode"},
    {SIGQUIT, "sent by kill: Ctrl+\\ is a key in raw mode"},
    {SIGSEGV, "a crash"},
    {SIGABRT, "abort(), an uncaught exception"},
    {SIGBUS, "a crash on a mapped file"},
    {SIGFPE, "an arithmetic fault"},
    {SIGILL, "an illegal instruction"},
    {SIGTRAP, "a breakpoint without a debugger"},
    {SIGSYS, "a system call a filter forbids"},
    {SIGUSR1, "a user's signal nobody handles"},
    {SIGUSR2, "the other user's signal"},
    {SIGALRM, "an alarm nobody set"},
    {SIGXCPU, "the CPU time limit"},
    {SIGVTALRM, "a virtual timer"},
    {SIGPROF, "a profiling timer"},
    {SIGIO, "input ready on a descriptor nobody asked about"},
    {SIGPWR, "a power failure"},
    {SIGSTKFLT, "a coprocessor stack fault"},
    {SIGRTMIN, "the first real-time signal"},
    {SIGRTMIN + 5, "a real-time signal"},
    {SIGRTMAX, "the last real-time signal"},
};

void PrintTo(const SignalCase& signal, std::ostream* out) { *out << sigabbrev_np(signal.Signal) << ": " << signal.Reason; }

class EndingSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignalTest, GivesTheTerminalBackThenDiesOfTheSameSignal) {
  test::PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) RunChildProgram(pty.Slave(), ready[1]);
  ASSERT_TRUE(WaitForByte(ready[0]));
  pty.ReadUntil("\x1b[c");
  ASSERT_FALSE(test::SameTerminalModes(pty.Modes(), pty.Original()));

  kill(child, GetParam().Signal);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().Signal) << "status " << status;
  EXPECT_TRUE(test::SameTerminalModes(pty.Modes(), pty.Original()));
  const std::string output = pty.ReadAvailable();
  EXPECT_NE(output.find(kGiveScreenBack), std::string::npos);
  close(ready[0]);
  close(ready[1]);
}

std::string SignalName(const ::testing::TestParamInfo<SignalCase>& signal) {
  if (const char* name = sigabbrev_np(signal.param.Signal)) return name;
  return "RT" + std::to_string(signal.param.Signal - SIGRTMIN);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest, ::testing::ValuesIn(kEndingSignals), SignalName);

// A child that a failed expectation would otherwise leave running: killed at the end unless
// it was waited for.
struct ChildGuard {
  pid_t Pid = -1;
  ~ChildGuard() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  }
  // Waits for the child's end; its wait status.
  int Wait() {
    int status = 0;
    if (waitpid(Pid, &status, 0) == Pid) Pid = -1;
    return status;
  }
};

// The program in a child of its own on `pty`, once it has sent its start-up query.
pid_t StartChildProgram(test::PseudoTerminal& pty) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) RunChildProgram(pty.Slave(), ready[1]);
  const bool started = WaitForByte(ready[0]);
  close(ready[0]);
  close(ready[1]);
  pty.ReadUntil("\x1b[c");
  return started ? child : -1;
}

TEST(BrokenPipeTest, SigpipeIsIgnoredAndTheProgramGoesOn) {
  test::PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  ChildGuard child{StartChildProgram(pty)};
  ASSERT_GT(child.Pid, 0);
  kill(child.Pid, SIGPIPE);
  kill(child.Pid, SIGTERM);
  const int status = child.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
      << "a write to a reader that has gone fails with EPIPE instead; status " << status;
}

// Nothing left to read on the program's side of the terminal, as the shell after it finds it.
bool InputIsEmpty(const test::PseudoTerminal& pty) {
  termios noLines = pty.Modes();
  noLines.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // a reply holds no line end
  tcsetattr(pty.Slave(), TCSANOW, &noLines);
  pollfd input{pty.Slave(), POLLIN, 0};
  return poll(&input, 1, 0) == 0;
}

struct EarlyEnd {
  const char* Reason;
  bool AnswerFirst;  // the answer is waiting before the signal, or comes just after it
};

void PrintTo(const EarlyEnd& end, std::ostream* out) { *out << end.Reason; }

class EndBeforeTheAnswerTest : public ::testing::TestWithParam<EarlyEnd> {};

// Ended right after its start, the program must not leave the terminal's answer to its query
// to be typed into the shell's next command.
TEST_P(EndBeforeTheAnswerTest, TheAnswerIsDroppedNotLeftToTheShell) {
  test::PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  ChildGuard child{StartChildProgram(pty)};
  ASSERT_GT(child.Pid, 0);
  // The program may read a waiting answer before the signal comes, or not: either way it must
  // not be left in the input.
  if (GetParam().AnswerFirst) pty.Type(kPlainTerminalAnswer);
  kill(child.Pid, SIGTERM);
  if (!GetParam().AnswerFirst) {
    std::this_thread::sleep_for(30ms);
    pty.Type(kPlainTerminalAnswer);
  }
  const int status = child.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_TRUE(test::SameTerminalModes(pty.Modes(), pty.Original()));
  EXPECT_TRUE(InputIsEmpty(pty)) << GetParam().Reason;
}

INSTANTIATE_TEST_SUITE_P(Answers, EndBeforeTheAnswerTest,
                         ::testing::Values(EarlyEnd{"the answer already waiting is dropped", true},
                                           EarlyEnd{"the answer on its way is waited for and dropped", false}),
                         [](const auto& each) { return std::string(each.param.AnswerFirst ? "Waiting" : "OnItsWay"); });

// The program as the foreground job of a small job-control shell: a child that owns the
// terminal's session, runs the program in a process group of its own in the foreground, and
// reports each change of the job's state. Stops and resizes reach the program as from a
// real shell.
class ForegroundJob {
 public:
  explicit ForegroundJob(test::PseudoTerminal& pty) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(states_) != 0 || pipe(go) != 0) return;
    shell_ = fork();
    if (shell_ == 0) {
      setsid();
      ioctl(pty.Slave(), TIOCSCTTY, 0);
      signal(SIGTTOU, SIG_IGN);
      const pid_t job = fork();
      if (job == 0) {
        setpgid(0, 0);
        signal(SIGTTOU, SIG_DFL);
        WaitForByte(go[0]);
        RunChildProgram(pty.Slave(), ready[1]);
      }
      setpgid(job, job);
      tcsetpgrp(pty.Slave(), job);
      [[maybe_unused]] ssize_t n = write(states_[1], &job, sizeof job);
      n = write(go[1], "g", 1);
      for (;;) {
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) != job) _exit(103);
        n = write(states_[1], &status, sizeof status);
        if (!WIFSTOPPED(status)) _exit(0);
      }
    }
    if (read(states_[0], &job_, sizeof job_) != static_cast<ssize_t>(sizeof job_) || !WaitForByte(ready[0])) job_ = 0;
    for (const int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  }
  ~ForegroundJob() {
    if (job_ > 0) kill(job_, SIGKILL);
    if (shell_ > 0) waitpid(shell_, nullptr, 0);
    close(states_[0]);
    close(states_[1]);
  }
  ForegroundJob(const ForegroundJob&) = delete;
  ForegroundJob& operator=(const ForegroundJob&) = delete;

  bool Started() const { return job_ > 0; }
  void Send(int signal) const { kill(job_, signal); }
  // The job's next change of state, as waitpid gave it to the shell; -1 when none came.
  int NextState() {
    int status = -1;
    if (!WaitForReadable(states_[0]) || read(states_[0], &status, sizeof status) != static_cast<ssize_t>(sizeof status)) {
      return -1;
    }
    if (!WIFSTOPPED(status)) job_ = 0;
    return status;
  }

 private:
  static bool WaitForReadable(int fd) {
    pollfd readable{fd, POLLIN, 0};
    return poll(&readable, 1, 5000) == 1;
  }

  pid_t shell_ = -1;
  pid_t job_ = 0;
  int states_[2] = {-1, -1};
};

class JobControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Ok());
    job_.emplace(pty_);
    ASSERT_TRUE(job_->Started());
    pty_.ReadUntil(std::string(1, kLastCell));
  }

  test::PseudoTerminal pty_;
  std::optional<ForegroundJob> job_;
};

TEST_F(JobControlTest, StopGivesTheTerminalBackAndContinueTakesItAndRepaints) {
  job_->Send(SIGTSTP);
  int status = job_->NextState();
  EXPECT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTSTP) << "stopped as the default action stops";
  EXPECT_TRUE(test::SameTerminalModes(pty_.Modes(), pty_.Original())) << "the shell gets the user's settings";
  EXPECT_NE(pty_.ReadAvailable().find(kGiveScreenBack), std::string::npos);

  job_->Send(SIGCONT);
  const std::string resumed = pty_.ReadUntil(std::string(1, kLastCell));
  EXPECT_EQ(resumed.rfind(kTakeScreen, 0), 0u) << "the screen taken again first";
  EXPECT_NE(resumed.find("\x1b[2J"), std::string::npos) << "then drawn afresh";
  EXPECT_TRUE(IsRaw(pty_.Modes()));

  job_->Send(SIGTERM);
  status = job_->NextState();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(test::SameTerminalModes(pty_.Modes(), pty_.Original()));
}

// SIGSTOP cannot be caught: the program cannot give the terminal back, and the shell puts its
// own modes on. The continuation takes the terminal again all the same.
TEST_F(JobControlTest, ContinueAfterAStopItCouldNotSeeTakesTheTerminalAndRepaints) {
  job_->Send(SIGSTOP);
  const int status = job_->NextState();
  ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP);
  pty_.ReadAvailable();
  tcsetattr(pty_.Slave(), TCSANOW, &pty_.Original());  // what the shell does for itself

  job_->Send(SIGCONT);
  const std::string resumed = pty_.ReadUntil(std::string(1, kLastCell));
  EXPECT_EQ(resumed.rfind(kTakeScreen, 0), 0u) << "the screen taken again first";
  EXPECT_NE(resumed.find("\x1b[2J"), std::string::npos) << "then drawn afresh";
  EXPECT_TRUE(IsRaw(pty_.Modes())) << "the keyboard is the program's again";
}

TEST_F(JobControlTest, ResizeShowsTheNoticeWhileTooSmallThenThePanelCentred) {
  winsize size{};
  size.ws_row = 20;
  size.ws_col = 60;
  ioctl(pty_.Slave(), TIOCSWINSZ, &size);
  const std::string notice = pty_.ReadUntil("Esc per uscire");
  EXPECT_NE(notice.find("Finestra troppo piccola:"), std::string::npos);
  EXPECT_NE(notice.find("(ora 60 x 20)"), std::string::npos);
  EXPECT_EQ(notice.find(kLastCell), std::string::npos) << "no part of the panel";

  size.ws_row = 30;
  size.ws_col = 100;
  ioctl(pty_.Slave(), TIOCSWINSZ, &size);
  const std::string panel = pty_.ReadUntil(std::string(1, kLastCell));
  EXPECT_NE(panel.find("\x1b[2J"), std::string::npos);
  test::VtGrid terminal(30, 100);
  terminal.Feed(panel.substr(panel.rfind("\x1b[2J")));
  EXPECT_EQ(terminal.RowText(2), std::string(100, ' ')) << "2 rows above the panel";
  EXPECT_EQ(terminal.RowText(3), std::string(10, ' ') + std::string(80, 'k') + std::string(10, ' '))
      << "10 columns left of it";
  EXPECT_EQ(terminal.RowText(27), std::string(10, ' ') + std::string(79, 'k') + kLastCell + std::string(10, ' '))
      << "and its last row two rows above the bottom";
}

}  // namespace
}  // namespace kalvor
