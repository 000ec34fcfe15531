// The command interpreter as the notes command starts it, and the executable's own seal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "windows/wide_text.hpp"
#include "windows/win32.hpp"
#include "windows/windows_process.hpp"

namespace kalvor::windows {
namespace {

namespace fs = std::filesystem;

std::wstring Block(std::initializer_list<std::wstring_view> entries) {
  std::wstring block;
  for (std::wstring_view entry : entries) {
    block += entry;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

TEST(CommandInterpreter, IsComspecOrTheSystemsCmdByItsFullPath) {
  EXPECT_EQ(Interpreter(L"D:\\tools\\tcc.exe"), L"D:\\tools\\tcc.exe");
  const std::wstring cmd = Interpreter(L"");
  EXPECT_TRUE(cmd.size() > 8 && cmd.compare(cmd.size() - 8, 8, L"\\cmd.exe") == 0 && cmd[1] == L':')
      << Narrow(cmd) << ": a full path, never a bare name looked for in the current directory";
  EXPECT_EQ(InterpreterCommandLine(L"C:\\Windows\\system32\\cmd.exe", "lis note.txt"),
            L"\"C:\\Windows\\system32\\cmd.exe\" /c lis note.txt");
}

TEST(CommandInterpreter, GetsTheProgramsDirectoryLastOnPath) {
  EXPECT_EQ(WithDirectoryOnPath(Block({L"A=1", L"Path=C:\\bin;D:\\x", L"B=2"}), L"E:\\kalvor"),
            Block({L"A=1", L"Path=C:\\bin;D:\\x;E:\\kalvor", L"B=2"}))
      << "PATH in any case";
  EXPECT_EQ(WithDirectoryOnPath(Block({L"PATH=C:\\bin;"}), L"E:\\k"), Block({L"PATH=C:\\bin;E:\\k"}))
      << "no empty entry from a trailing semicolon";
  EXPECT_EQ(WithDirectoryOnPath(Block({L"=C:=C:\\", L"A=1"}), L"E:\\k"), Block({L"=C:=C:\\", L"A=1", L"PATH=E:\\k"}))
      << "a PATH made where there was none; the drive entries kept";
  EXPECT_EQ(WithDirectoryOnPath(Block({L"PATHEXT=.COM"}), L"E:\\k"), Block({L"PATHEXT=.COM", L"PATH=E:\\k"}));
}

TEST(CommandInterpreter, LooksForItsCommandOnPathOnly) {
  EXPECT_EQ(InterpreterEnvironment(Block({L"A=1", L"PATH=C:\\bin"}), L"E:\\k"),
            Block({L"A=1", L"PATH=C:\\bin;E:\\k", L"NoDefaultCurrentDirectoryInExePath=1"}));
  EXPECT_EQ(InterpreterEnvironment(Block({L"nodefaultcurrentdirectoryinexepath=x", L"PATH=C:\\bin"}), L"E:\\k"),
            Block({L"nodefaultcurrentdirectoryinexepath=x", L"PATH=C:\\bin;E:\\k"}))
      << "the user's own setting, in any case, stays";
}

// The interpreter as the notes start it: a stand-in that writes down how it was started.
TEST(CommandInterpreter, RunsTheCommandLineThroughComspecAndWaits) {
  const fs::path scratch = fs::temp_directory_path() / ("kalvor-comspec-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(scratch);
  const fs::path previous = fs::current_path();
  fs::current_path(scratch);
  // A path of the build machine, on wine's drive Z: whatever the current drive.
  const std::wstring fake = L"Z:" + fs::path(KALVOR_FAKE_COMSPEC).make_preferred().wstring();
  SetEnvironmentVariableW(L"COMSPEC", fake.c_str());
  const CommandOutcome outcome = RunThroughInterpreter("lis note.txt");
  SetEnvironmentVariableW(L"COMSPEC", nullptr);
  std::ifstream in(scratch / "comspec.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  fs::current_path(previous);
  fs::remove_all(scratch);

  EXPECT_EQ(outcome, CommandOutcome::kRan);
  ASSERT_NE(text.find('\n'), std::string::npos) << "the interpreter ran before the call returned";
  EXPECT_EQ(text.substr(0, text.find('\n')), "\"" + Narrow(fake) + "\" /c lis note.txt");
  const std::string directory = Narrow(ExecutableDirectory());
  EXPECT_NE(text.find(";" + directory + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n1\n"), std::string::npos) << "the current directory is not searched: " << text;
}

TEST(CommandInterpreter, ThatCannotStartIsSaidSo) {
  SetEnvironmentVariableW(L"COMSPEC", L"Z:\\no\\such\\interpreter.exe");
  EXPECT_EQ(RunThroughInterpreter("lis note.txt"), CommandOutcome::kCannotStart);
  SetEnvironmentVariableW(L"COMSPEC", nullptr);
}

TEST(SelfCheck, AnUnsealedExecutableIsAltered) {
  // The test programs carry no seal.
  EXPECT_EQ(CheckRunningExecutable(), ExecutableCheck::kAltered);
}

}  // namespace
}  // namespace kalvor::windows
