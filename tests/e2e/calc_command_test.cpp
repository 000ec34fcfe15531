// `kalvor2 calc` as scripts meet it: through pipes, without a terminal and with TERM unset;
// every fault and every bad command line with its standard output, standard error and exit
// status; and a terminal that stays as it was.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace kalvor::test {
namespace {

constexpr const char* kTry = "Try 'kalvor2 --help'.\n";

struct CalcCase {
  const char* Reason;
  std::vector<std::string> Arguments;  // after "calc"
  const char* Out;                     // a pattern for the whole of standard output
  std::string Err;
  int Status;
  bool ToFullDevice = false;           // standard output is /dev/full
};

void PrintTo(const CalcCase& c, std::ostream* out) { *out << c.Reason; }

const std::string kCsvHeader =
    "length_mm,turns,diameter_mm,cmin_pF,cmax_pF,inductance_uH,f_min_MHz,f_max_MHz,reactance_min_ohm,"
    "reactance_max_ohm,spacing_mm,spacing_too_small,wire_m,loop_side_cm,loop_diagonal_cm,nagaoka_uH,"
    "wheeler_deviation_percent,self_resonance_MHz";

std::vector<CalcCase> Cases() {
  const std::string bad = "kalvor2: ";
  return {
      // Designs that compute, and sweeps whose faulty rows carry their message.
      {"the defaults as a CSV row", {"--format", "csv"},
       "length_mm,[^\r\n]*\r\n300,30,300,10,10,186.20691,3.6882446,3.6882446,4317.3833,4317.3833,10,false,"
       "28.275919,26.580069,37.589893,[0-9.]+,[0-9.]+,[0-9.]+\r\n",
       "", 0},
      {"values from a parameter file, read as the panel reads it", {"--from", "one-line.dat", "--format", "csv"},
       "[^\r\n]*\r\n100,20,50,5,100,[^\r\n]*\r\n", "", 0},
      {"an option overrides the file's value", {"--from", "one-line.dat", "--turns", "7", "--format", "csv"},
       "[^\r\n]*\r\n100,7,50,5,100,[^\r\n]*\r\n", "", 0},
      {"a sweep with a faulty row: the message in its error column, the other rows computed, status 1",
       {"--sweep", "turns=0:1:1", "--format", "csv"},
       "length_mm,[^\r\n]*,error\r\n300,0,300,10,10,,,,,,,,,,,,,,Division by zero\r\n300,1,300,10,10,[0-9.]+,"
       "[^\r\n]*,\r\n",
       "", 1},
      {"the same in JSON: an error field, null where a result is absent", {"--sweep", "turns=0:1:1", "--format", "json"},
       "\\[\n  \\{\"length_mm\": 300, \"turns\": 0, [^\n]*\"inductance_uH\": null, [^\n]*"
       "\"error\": \"Division by zero\"\\},\n  \\{[^\n]*\"turns\": 1, [^\n]*\"error\": null\\}\n\\]\n",
       "", 1},
      {"the same as text", {"--sweep", "turns=0:1:1"}, "length mm[^\n]*  error\n +300 +0 +300 +10 +10 +Division by zero\n"
       " +300 +1 [^\n]*[0-9]\n", "", 1},

      // A single design that faults: one line, nothing on standard output.
      {"no turns", {"--turns", "0"}, "", bad + "cannot compute this design: Division by zero\n", 1},
      {"no diameter: zero inductance", {"--diameter", "0"}, "", bad + "cannot compute this design: Division by zero\n", 1},
      {"no turns with the inductance entered: the spacing", {"--turns", "0", "--inductance", "5"}, "",
       bad + "cannot compute this design: Division by zero\n", 1},
      {"beyond the single range", {"--turns", "1e20", "--diameter", "1e20"}, "",
       bad + "cannot compute this design: Overflow\n", 1},

      // Command lines that cannot run.
      {"an unknown option", {"--foo"}, "", bad + "unknown option '--foo'\n" + kTry, 2},
      {"an unknown short option", {"-x"}, "", bad + "unknown option '-x'\n" + kTry, 2},
      {"an argument that is no option", {"stray"}, "", bad + "unexpected argument 'stray'\n" + kTry, 2},
      {"a malformed number", {"--length", "3oo"}, "", bad + "--length: not a number: '3oo'\n" + kTry, 2},
      {"a decimal comma", {"--cmin=1,5"}, "", bad + "--cmin: not a number: '1,5'\n" + kTry, 2},
      {"a number beyond the single range", {"--turns", "1e39"}, "", bad + "--turns: not a number: '1e39'\n" + kTry, 2},
      {"a missing value", {"--length"}, "", bad + "option '--length' needs a value\n" + kTry, 2},
      {"a sweep step of 0", {"--sweep", "turns=1:10:0"}, "", bad + "--sweep: the step is 0\n" + kTry, 2},
      {"a sweep step of the wrong sign", {"--sweep", "length=10:1:1"}, "",
       bad + "--sweep: a step of 1 never leads from 10 to 1\n" + kTry, 2},
      {"more than 100000 rows", {"--sweep", "length=0:100000:1"}, "",
       bad + "--sweep: '0:100000:1' gives more than 100000 rows\n" + kTry, 2},
      {"a sweep of an unknown value", {"--sweep", "wire=1:2:1"}, "",
       bad + "--sweep: cannot vary 'wire' (length, turns, diameter, cmin, cmax or inductance)\n" + kTry, 2},
      {"a sweep without its range", {"--sweep", "turns"}, "", bad + "--sweep: 'turns' is not NAME=FROM:TO:STEP\n" + kTry, 2},
      {"two sweeps", {"--sweep", "turns=1:2:1", "--sweep", "length=1:2:1"}, "", bad + "only one --sweep at a time\n" + kTry,
       2},
      {"a sweep of a value also given", {"--turns", "5", "--sweep", "turns=1:2:1"}, "",
       bad + "--sweep varies the value that --turns sets\n" + kTry, 2},
      {"an unknown format", {"--format", "xml"}, "", bad + "--format: unknown format 'xml' (text, csv or json)\n" + kTry,
       2},
      {"a parameter file that is not there", {"--from", "missing.dat"}, "",
       bad + "cannot read 'missing.dat': File not found\n" + kTry, 2},
      {"a directory for a parameter file", {"--from", "."}, "", bad + "cannot read '.': Path/File access error\n" + kTry, 2},
      {"a parameter file that ends before the fifth field", {"--from", "four.dat"}, "",
       bad + "cannot read 'four.dat': Input past end of file\n" + kTry, 2},
      {"a bad argument after a faulty design: the argument is reported", {"--turns", "0", "--bogus"}, "",
       bad + "unknown option '--bogus'\n" + kTry, 2},

      // Output that cannot be written.
      {"a full device", {}, "", bad + "cannot write the results: No space left on device\n", 1, true},
      {"a full device for a sweep", {"--sweep", "turns=1:1000:1", "--format", "csv"}, "",
       bad + "cannot write the results: No space left on device\n", 1, true},
  };
}

class CalcCommand : public ::testing::TestWithParam<CalcCase> {
 protected:
  static void SetUpTestSuite() {
    directory_ = new TemporaryDirectory;
    WriteWholeFile(directory_->Path() / "one-line.dat", "100,20,50,5,100\r\n");
    WriteWholeFile(directory_->Path() / "four.dat", " 250 \r\n 40 \r\n 100 \r\n 5 \r\n");
  }
  static void TearDownTestSuite() {
    delete directory_;
    directory_ = nullptr;
  }
  static ChildResult RunCalc(const std::vector<std::string>& arguments, bool toFullDevice) {
    ChildOptions options;
    options.WorkingDirectory = directory_->Path();
    // Scripts run it without a terminal, TERM unset, in any locale.
    options.UnsetEnvironment = {"TERM"};
    options.SetEnvironment = {"LC_ALL=de_DE.UTF-8"};
    std::vector<std::string> argv{KALVOR_BINARY, "calc"};
    if (toFullDevice) argv = {"sh", "-c", "exec \"$0\" calc \"$@\" >/dev/full", KALVOR_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunChild(argv, options);
  }

 private:
  static TemporaryDirectory* directory_;
};

TemporaryDirectory* CalcCommand::directory_ = nullptr;

TEST_P(CalcCommand, PrintsWritesAndExitsAsExpected) {
  const CalcCase& c = GetParam();
  const ChildResult result = RunCalc(c.Arguments, c.ToFullDevice);
  EXPECT_EQ(result.ExitStatus, c.Status);
  EXPECT_TRUE(std::regex_match(result.Out, std::regex(c.Out))) << result.Out;
  EXPECT_EQ(result.Err, c.Err);
}

INSTANTIATE_TEST_SUITE_P(Table, CalcCommand, ::testing::ValuesIn(Cases()));

TEST(CalcCommandLine, HelpDescribesTheOptions) {
  const ChildResult help = RunChild({KALVOR_BINARY, "calc", "--help"});
  EXPECT_EQ(help.ExitStatus, 0);
  EXPECT_EQ(help.Err, "");
  EXPECT_TRUE(help.Out.starts_with("usage: kalvor2 calc [OPTIONS]\n")) << help.Out;
  for (const char* option : {"--length", "--turns", "--diameter", "--cmin", "--cmax", "--inductance", "--from",
                             "--sweep NAME=FROM:TO:STEP", "--format", "100000"}) {
    EXPECT_NE(help.Out.find(option), std::string::npos) << option;
  }
}

TEST(CalcCommandLine, LeavesTheTerminalAlone) {
  for (const std::vector<std::string>& argv : {std::vector<std::string>{KALVOR_BINARY, "calc"},
                                               std::vector<std::string>{KALVOR_BINARY, "calc", "--bogus"}}) {
    auto run = PtyChild::Start(argv);
    ASSERT_TRUE(run->WaitForExit().has_value()) << argv.back();
    EXPECT_EQ(run->Output().find('\x1b'), std::string::npos) << argv.back() << ": no escape sequence reached it";
    EXPECT_TRUE(run->IsCooked()) << argv.back();
  }
}

}  // namespace
}  // namespace kalvor::test
