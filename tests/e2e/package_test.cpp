// The program as a user installs it: cmake --install into a staging directory (stripped or
// not) and the Debian package that CPack builds, installed into and removed from a dpkg
// database of its own. The build directory the test runs from is only read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "posix_platform/seal.hpp"
#include "support/child_process.hpp"

namespace kalvor::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path kSource = KALVOR_SOURCE_DIR;
const fs::path kBuild = KALVOR_BUILD_DIR;

// Every file the package installs, under its prefix, and where it comes from.
struct InstalledFile {
  const char* Path;
  const char* Source;  // in the source tree; nullptr for a program or a file the build makes
  bool Compressed;     // gzip -9n of the source, as Debian wants documentation
};
constexpr InstalledFile kInstalledFiles[] = {
    {"bin/kalvor2", nullptr, false},
    {"bin/lis", nullptr, false},
    {"share/man/man1/kalvor2.1.gz", "docs/kalvor2.1", true},
    {"share/man/man1/lis.1.gz", "docs/lis.1", true},
    {"share/kalvor2/note.txt", "note.txt", false},      // where lis finds the notes for H
    {"share/doc/kalvor2/note.txt", "note.txt", false},  // for reading: a link to the one above
    {"share/doc/kalvor2/README.md.gz", "README.md", true},
    {"share/doc/kalvor2/docs/panel.svg", "docs/panel.svg", false},  // the README's pictures
    {"share/doc/kalvor2/docs/panel-xterm.png", "docs/panel-xterm.png", false},
    {"share/doc/kalvor2/CONTRIBUTING.md", "CONTRIBUTING.md", false},  // the documents it links
    {"share/doc/kalvor2/docs/real-terminals.md", "docs/real-terminals.md", false},
    {"share/doc/kalvor2/docs/windows.md", "docs/windows.md", false},
    {"share/doc/kalvor2/docs/physics.md", "docs/physics.md", false},
    {"share/doc/kalvor2/changelog.gz", "docs/changelog", true},
    {"share/doc/kalvor2/copyright", nullptr, false},  // from LICENSE
    {"share/lintian/overrides/kalvor2", "cmake/lintian-overrides", false},
    {"share/bash-completion/completions/kalvor2", "tools/completion/kalvor2", false},
    {"share/bash-completion/completions/lis", "tools/completion/lis", false},
};

std::string Decompressed(const fs::path& path) {
  const ChildResult gzip = RunChild({"gzip", "-dc", path.string()});
  EXPECT_EQ(gzip.ExitStatus, 0) << path;
  return gzip.Out;
}

bool IsExecutable(const fs::path& path) { return ::access(path.c_str(), X_OK) == 0; }

void FlipByte(const fs::path& from, const fs::path& to, std::size_t offset) {
  std::string bytes = ReadWholeFile(from);
  bytes.at(offset) = static_cast<char>(bytes.at(offset) ^ 0x01);
  WriteWholeFile(to, bytes);
}

std::string VersionOfTheBuild() {
  const std::string out = RunChild({KALVOR_BINARY, "--version"}).Out;  // "kalvor2 X.Y.Z\n" and more
  const std::size_t end = out.find('\n');
  return end != std::string::npos && end > 8 ? out.substr(8, end - 8) : "";
}

class Installed : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::vector<std::string> install = {"cmake", "--install", kBuild.string(), "--prefix", "/usr"};
    if (GetParam()) install.push_back("--strip");
    ChildOptions options;
    options.SetEnvironment = {"DESTDIR=" + stage_.Path().string()};
    options.Timeout = 120s;
    const ChildResult result = RunChild(install, options);
    ASSERT_EQ(result.ExitStatus, 0) << result.Out << result.Err;
  }

  fs::path Prefix() const { return stage_.Path() / "usr"; }

  TemporaryDirectory stage_;
};

TEST_P(Installed, PutsEveryFileInItsPlaceAndNothingElse) {
  std::vector<std::string> expected;
  for (const InstalledFile& file : kInstalledFiles) {
    const fs::path path = Prefix() / file.Path;
    expected.push_back(file.Path);
    ASSERT_TRUE(fs::is_regular_file(path)) << file.Path;
    if (file.Source != nullptr) {
      EXPECT_EQ(file.Compressed ? Decompressed(path) : ReadWholeFile(path), ReadWholeFile(kSource / file.Source))
          << file.Path;
    }
  }
  EXPECT_TRUE(IsExecutable(Prefix() / "bin/kalvor2"));
  EXPECT_TRUE(IsExecutable(Prefix() / "bin/lis"));

  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(stage_.Path())) {
    if (!entry.is_directory()) found.push_back(entry.path().lexically_relative(Prefix()).string());
  }
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected) << "the sealing tool and the tests stay out of the package";

  // The data file is the one copy: the documentation directory links to it.
  const fs::path docNotes = Prefix() / "share/doc/kalvor2/note.txt";
  EXPECT_TRUE(fs::is_symlink(docNotes));
  EXPECT_TRUE(fs::equivalent(docNotes, Prefix() / "share/kalvor2/note.txt"));

  for (const auto& program : fs::directory_iterator(Prefix() / "bin")) {
    const std::string name = program.path().filename().string();
    EXPECT_TRUE(fs::is_regular_file(Prefix() / "share/man/man1" / (name + ".1.gz"))) << "a manual page for " << name;
  }
}

// The installed README is read where it lies: every link of it that is not a web address
// leads to a file installed beside it (its pictures above all).
TEST_P(Installed, LinksOfTheInstalledReadmeLeadToInstalledFiles) {
  const fs::path doc = Prefix() / "share/doc/kalvor2";
  const std::string readme = Decompressed(doc / "README.md.gz");
  int local = 0;
  for (std::size_t at = readme.find("]("); at != std::string::npos; at = readme.find("](", at + 2)) {
    const std::size_t end = readme.find(')', at);
    ASSERT_NE(end, std::string::npos) << readme.substr(at, 80);
    const std::string target = readme.substr(at + 2, end - at - 2);
    if (target.find("://") != std::string::npos || target.starts_with('#') || target.starts_with("mailto:")) continue;
    ++local;
    EXPECT_TRUE(fs::is_regular_file(doc / target)) << "the README links " << target << ", which is not installed";
  }
  EXPECT_GT(local, 0) << "the README's pictures are linked by relative paths";
}

// Debian's machine-readable copyright format, with the licence of LICENSE word for word.
TEST_P(Installed, StatesTheLicenceAndTheVersionInTheDebianWay) {
  const std::string copyright = ReadWholeFile(Prefix() / "share/doc/kalvor2/copyright");
  EXPECT_TRUE(copyright.starts_with("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
      << copyright;
  EXPECT_NE(copyright.find("\nFiles: *\nCopyright: 2026 the KALVOR-2 authors\nLicense: Expat\n"), std::string::npos)
      << copyright;
  std::istringstream license(ReadWholeFile(kSource / "LICENSE"));
  bool granted = false;
  for (std::string line; std::getline(license, line);) {
    granted = granted || line.starts_with("Permission is hereby granted");
    if (!granted) continue;
    const std::string expected = line.empty() ? "\n .\n" : "\n " + line + "\n";
    EXPECT_NE(copyright.find(expected), std::string::npos) << "[" << line << "] in\n" << copyright;
  }
  EXPECT_TRUE(granted);

  const std::string changelog = Decompressed(Prefix() / "share/doc/kalvor2/changelog.gz");
  EXPECT_TRUE(changelog.starts_with("kalvor2 (" + VersionOfTheBuild() + ") ")) << changelog;
}

TEST_P(Installed, KalvorCarriesAValidSealThatAnyChangedByteBreaks) {
  const fs::path program = Prefix() / "bin/kalvor2";
  ASSERT_TRUE(FileHasValidSeal(program.string()));
  const std::string bytes = ReadWholeFile(program);
  EXPECT_EQ(bytes.find(".symtab") == std::string::npos, GetParam())
      << "a stripped install has no symbol table, and was sealed after the strip";
  if (GetParam()) {
    for (const char* name : {"bin/kalvor2", "bin/lis"}) {
      EXPECT_EQ(ReadWholeFile(Prefix() / name).find(".comment"), std::string::npos)
          << name << ": stripped of the compilers' notes too, as Debian strips";
    }
  }

  const fs::path altered = stage_.Path() / "altered";
  const std::size_t kOffsets[] = {
      0,                          // the executable's header
      bytes.size() / 2,           // its code
      bytes.size() - kSealSize - 1,  // the last byte the seal covers
      bytes.size() - kSealSize,   // the seal's mark
      bytes.size() - 6,           // its checksum
      bytes.size() - 2,           // the length it covers
  };
  for (const std::size_t offset : kOffsets) {
    FlipByte(program, altered, offset);
    EXPECT_FALSE(FileHasValidSeal(altered.string())) << "byte " << offset << " of " << bytes.size();
  }

  const ChildResult version = RunChild({program.string(), "--version"});
  EXPECT_EQ(version.ExitStatus, 0);
  EXPECT_TRUE(version.Out.starts_with("kalvor2 " + VersionOfTheBuild() + "\n")) << version.Out;
}

TEST_P(Installed, LisFindsTheInstalledNotesFromAnyDirectoryWhereThereAreNone) {
  TemporaryDirectory elsewhere;
  const std::string notes = ReadWholeFile(kSource / "note.txt");
  const auto showNotes = [&](const fs::path& lis) {
    ChildOptions options;
    options.WorkingDirectory = elsewhere.Path();
    options.UnsetEnvironment = {"PAGER"};
    return RunChild({lis.string(), "note.txt"}, options);
  };
  ChildResult shown = showNotes(Prefix() / "bin/lis");
  EXPECT_EQ(shown.ExitStatus, 0) << shown.Err;
  EXPECT_EQ(shown.Out, notes);

  // The look-up is relative to lis itself, so the installed tree may be moved as a whole.
  const fs::path moved = stage_.Path() / "opt-kalvor2";
  fs::rename(Prefix(), moved);
  shown = showNotes(moved / "bin/lis");
  EXPECT_EQ(shown.Out, notes);

  // A notes file of the user's own in the current directory comes first.
  WriteWholeFile(elsewhere.Path() / "note.txt", "le mie note\n");
  shown = showNotes(moved / "bin/lis");
  EXPECT_EQ(shown.Out, "le mie note\n");

  // Only a bare name is looked up elsewhere: a path means that file and no other.
  ChildOptions options;
  options.WorkingDirectory = elsewhere.Path();
  const ChildResult withPath = RunChild({(moved / "bin/lis").string(), "./docs/note.txt"}, options);
  EXPECT_EQ(withPath.ExitStatus, 1);
  EXPECT_EQ(withPath.Err, "lis: impossibile aprire ./docs/note.txt: File o directory non esistente\n");
}

INSTANTIATE_TEST_SUITE_P(Install, Installed, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Stripped" : "AsBuilt"; });

// The tools without which CPack refuses to make the Debian package, and their packages.
struct PackagingTool {
  const char* Name;
  const char* Package;
};
constexpr PackagingTool kPackagingTools[] = {
    {"dpkg-shlibdeps", "dpkg-dev"},  // names the libraries the programs link
    {"file", "file"},                // CPack runs it to find the programs to ask about
};

// `text` with every run of blanks and line ends made one blank.
std::string Collapsed(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (!blank) out.push_back(c);
    else if (!out.empty() && out.back() != ' ') out.push_back(' ');
  }
  return out;
}

bool OnPath(const char* program) { return RunChild({"sh", "-c", "command -v \"$0\"", program}).ExitStatus == 0; }

// A directory to use as the whole PATH: every program of the test's PATH but `hidden`, as on
// a machine where their packages are not installed.
fs::path PathWithout(const fs::path& directory, const std::vector<std::string>& hidden) {
  fs::create_directories(directory);
  std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string entry; std::getline(path, entry, ':');) {
    std::error_code error;
    for (const auto& program : fs::directory_iterator(entry, error)) {
      const std::string name = program.path().filename().string();
      if (std::find(hidden.begin(), hidden.end(), name) != hidden.end() || fs::exists(directory / name)) continue;
      fs::create_symlink(program.path(), directory / name);
    }
  }
  return directory;
}

// Runs CPack on the test's build directory, writing into `output`, under `umask`, without
// SOURCE_DATE_EPOCH; `environment` is added to the test's.
ChildResult RunCpack(const fs::path& output, const char* umask, std::vector<std::string> environment = {}) {
  // CPack builds the project before it installs it, with the build tool of the build
  // directory's generator; a test must not rebuild the directory it runs from. Named as a
  // generator whose builds have no such step, CPack only installs and packages.
  const fs::path config = output / "package.cmake";
  WriteWholeFile(config, "include(\"" + (kBuild / "CPackConfig.cmake").string() +
                             "\")\nset(CPACK_CMAKE_GENERATOR \"Ninja\")\n");
  ChildOptions options;
  options.Timeout = 180s;
  options.UnsetEnvironment = {"SOURCE_DATE_EPOCH"};
  options.SetEnvironment = std::move(environment);
  return RunChild({"sh", "-c", "umask $0 && exec cpack -G DEB --config \"$1\" -B \"$2\"", umask, config.string(),
                   output.string()},
                  options);
}

// The .deb that CPack made into `output`, or empty.
fs::path PackageIn(const fs::path& output) {
  for (const auto& entry : fs::directory_iterator(output)) {
    if (entry.path().extension() == ".deb") return entry.path();
  }
  return {};
}

// The bytes of a .deb (an ar archive) with the mode of each member blanked: the one field of
// the archive that follows the packager's umask, and that dpkg does not read.
std::string WithoutMemberModes(std::string archive) {
  constexpr std::string_view kMagic = "!<arch>\n";
  constexpr std::size_t kHeader = 60, kModeAt = 40, kModeSize = 8, kSizeAt = 48, kSizeSize = 10;
  if (!archive.starts_with(kMagic)) return archive;
  for (std::size_t at = kMagic.size(); at + kHeader <= archive.size();) {
    const std::size_t size = std::stoul(archive.substr(at + kSizeAt, kSizeSize));
    archive.replace(at + kModeAt, kModeSize, kModeSize, ' ');
    at += kHeader + size + size % 2;  // members are padded to an even length
  }
  return archive;
}

// The package of the test's build directory, built once for the whole suite: its tests only
// read it.
class DebianPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!OnPath("dpkg-deb")) {
      skip_ = "dpkg-deb is not installed";
      return;
    }
    for (const PackagingTool& tool : kPackagingTools) {
      if (!OnPath(tool.Name)) {
        skip_ = std::string(tool.Name) + " is not installed: scripts/deps.sh package installs what the package needs";
        return;
      }
    }
    output_ = new TemporaryDirectory;
    built_ = RunCpack(output_->Path(), "022");
    package_ = PackageIn(output_->Path());
  }
  static void TearDownTestSuite() {
    delete output_;
    output_ = nullptr;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_EQ(built_.ExitStatus, 0) << built_.Out << built_.Err;
    ASSERT_FALSE(package_.empty()) << "no package: " << built_.Out << built_.Err;
  }

  static std::string Field(const std::string& name) {
    const ChildResult field = RunChild({"dpkg-deb", "--field", package_.string(), name});
    std::string value = field.Out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  static inline std::string skip_;
  static inline TemporaryDirectory* output_ = nullptr;
  static inline ChildResult built_;
  static inline fs::path package_;
};

TEST_F(DebianPackage, DescribesItselfForApt) {
  EXPECT_EQ(package_.filename().string().rfind("kalvor2_" + VersionOfTheBuild() + "_", 0), 0u) << package_;
  EXPECT_EQ(Field("Package"), "kalvor2");
  EXPECT_EQ(Field("Version"), VersionOfTheBuild());
  EXPECT_EQ(Field("Section"), "hamradio");
  EXPECT_EQ(Field("Priority"), "optional");
  EXPECT_NE(Field("Maintainer").find('@'), std::string::npos) << Field("Maintainer");
  EXPECT_FALSE(Field("Architecture").empty());
  const std::string description = Field("Description");
  EXPECT_NE(description.find("air-core coils"), std::string::npos) << description;
  EXPECT_NE(description.find('\n'), std::string::npos) << "a summary line and a long description";

  const std::string depends = Field("Depends");
  EXPECT_NE(depends.find("libc6 (>= "), std::string::npos) << depends;
  EXPECT_NE(depends.find("libstdc++6"), std::string::npos) << depends;
  EXPECT_NE(depends.find("libtinfo6"), std::string::npos) << "the terminal's capabilities: " << depends;
}

// Without the tools that name its dependencies, as on a machine without dpkg-dev, CPack
// refuses the package and says what to install, rather than make one that depends on
// nothing; with them (the suite's own package) it names them.
TEST_F(DebianPackage, IsRefusedWithoutTheToolsThatNameItsDependencies) {
  struct Hidden {
    std::vector<std::string> Tools;
    const char* Reason;
  };
  const Hidden kCases[] = {
      {{"dpkg-shlibdeps", "file"}, "a machine as bare as a minimal Debian install"},
      {{"dpkg-shlibdeps"}, "file is installed, dpkg-dev is not"},
      {{"file"}, "dpkg-dev is installed, file is not"},
  };
  for (const Hidden& hidden : kCases) {
    TemporaryDirectory scratch;
    const fs::path path = PathWithout(scratch.Path() / "bin", hidden.Tools);
    const fs::path output = scratch.Path() / "package";
    fs::create_directory(output);
    const ChildResult refused = RunCpack(output, "022", {"PATH=" + path.string()});
    EXPECT_NE(refused.ExitStatus, 0) << hidden.Reason << "\n" << refused.Out << refused.Err;
    EXPECT_TRUE(PackageIn(output).empty()) << hidden.Reason;
    std::string tools, packages;
    for (const PackagingTool& tool : kPackagingTools) {
      if (std::find(hidden.Tools.begin(), hidden.Tools.end(), tool.Name) == hidden.Tools.end()) continue;
      tools += (tools.empty() ? "" : " and ") + std::string(tool.Name);
      packages += (packages.empty() ? "" : " ") + std::string(tool.Package);
    }
    // CMake wraps a message at blanks.
    const std::string said = Collapsed(refused.Out + refused.Err);
    EXPECT_NE(said.find("cannot make the Debian package: " + tools + " not found"), std::string::npos)
        << hidden.Reason << "\n" << said;
    EXPECT_NE(said.find("Install them with scripts/deps.sh package (as root, or: sudo apt-get install " + packages +
                        ")"),
              std::string::npos)
        << hidden.Reason << "\n" << said;
  }
  EXPECT_NE(Field("Depends").find("libc6 (>= "), std::string::npos) << "with the tools the package names what it needs";
}

TEST_F(DebianPackage, HoldsTheFilesUnderUsr) {
  const ChildResult contents = RunChild({"dpkg-deb", "--contents", package_.string()});
  ASSERT_EQ(contents.ExitStatus, 0);
  for (const InstalledFile& file : kInstalledFiles) {
    const std::string entry = " ./usr/" + std::string(file.Path);
    EXPECT_TRUE(contents.Out.find(entry + "\n") != std::string::npos ||
                contents.Out.find(entry + " -> ") != std::string::npos)  // a link
        << file.Path << " in\n" << contents.Out;
  }
  EXPECT_EQ(contents.Out.find("kalvor2-seal"), std::string::npos);
  EXPECT_NE(contents.Out.find("-rwxr-xr-x root/root"), std::string::npos) << "programs owned by root";
}

// Two packages of one tree are the same bytes, built at any time and under any umask: every
// file dated by the tree's last commit (or SOURCE_DATE_EPOCH when it is set) and owned by
// root, and the packager's umask changes nothing that dpkg reads (only the modes of the ar
// archive's own members follow it). The second build runs under a stricter umask, so one
// comparison shows both.
TEST_F(DebianPackage, IsReproducible) {
  TemporaryDirectory again;
  const ChildResult built = RunCpack(again.Path(), "077");
  ASSERT_EQ(built.ExitStatus, 0) << built.Out << built.Err;
  const fs::path second = PackageIn(again.Path());
  ASSERT_FALSE(second.empty());
  EXPECT_TRUE(WithoutMemberModes(ReadWholeFile(package_)) == WithoutMemberModes(ReadWholeFile(second)))
      << "two builds of one tree differ in more than the archive's member modes";

  const ChildResult listing = RunChild(
      {"sh", "-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -tv --numeric-owner --full-time", package_.string()});
  ASSERT_EQ(listing.ExitStatus, 0) << listing.Err;
  const ChildResult commit = RunChild({"git", "-C", kSource.string(), "log", "-1", "--format=%ct"});
  if (commit.ExitStatus == 0) {
    const ChildResult date = RunChild({"date", "-u", "-d", "@" + commit.Out.substr(0, commit.Out.size() - 1),
                                       "+%Y-%m-%d %H:%M:%S"});
    std::istringstream lines(listing.Out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_NE(line.find(" 0/0 "), std::string::npos) << "owned by root: " << line;
      EXPECT_NE(line.find(date.Out.substr(0, date.Out.size() - 1)), std::string::npos) << "dated by the commit: " << line;
    }
  }
}

// The date every file of the package carries, as CPack is given it (cmake/package_date.cmake):
// SOURCE_DATE_EPOCH when the environment has one, else the time of the tree's last commit.
// That CPack dates the files by it is the reproducibility test's listing.
TEST(PackageDate, IsSourceDateEpochWhenSetElseTheLastCommit) {
  TemporaryDirectory scratch;
  const fs::path script = scratch.Path() / "date.cmake";
  WriteWholeFile(script, "include(\"" + (kSource / "cmake/package_date.cmake").string() +
                             "\")\nmessage(\"$ENV{SOURCE_DATE_EPOCH}\")\n");
  const auto dateWith = [&](std::vector<std::string> environment) {
    ChildOptions options;
    options.UnsetEnvironment = {"SOURCE_DATE_EPOCH"};
    options.SetEnvironment = std::move(environment);
    const ChildResult run =
        RunChild({"cmake", "-DCPACK_KALVOR_SOURCE_DIR=" + kSource.string(), "-P", script.string()}, options);
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    return run.Err;  // message() writes to standard error
  };
  EXPECT_EQ(dateWith({"SOURCE_DATE_EPOCH=946684800"}), "946684800\n");
  const ChildResult commit = RunChild({"git", "-C", kSource.string(), "log", "-1", "--format=%ct"});
  if (commit.ExitStatus == 0) {
    EXPECT_EQ(dateWith({}), commit.Out);
  }
  EXPECT_EQ(dateWith({"SOURCE_DATE_EPOCH="}), commit.ExitStatus == 0 ? commit.Out : dateWith({}))
      << "an empty SOURCE_DATE_EPOCH counts as none";
}

// dpkg installs into a root directory with a database of its own, so the machine running the
// test is not changed. The database is told that the libraries the package depends on are
// installed exactly as on this machine, so the dependencies are checked, not forced.
TEST_F(DebianPackage, InstallsAndRemovesCleanly) {
  if (::geteuid() != 0) GTEST_SKIP() << "dpkg needs root to install files owned by root";
  TemporaryDirectory root;
  const fs::path admin = root.Path() / "var/lib/dpkg";
  fs::create_directories(admin / "updates");
  fs::create_directories(admin / "info");

  std::string status;
  std::istringstream depends(Field("Depends"));
  for (std::string dependency; std::getline(depends, dependency, ',');) {
    std::istringstream words(dependency);
    std::string name;
    words >> name;
    const ChildResult installed = RunChild({"dpkg-query", "--status", name});
    ASSERT_EQ(installed.ExitStatus, 0) << name << " is not installed on this machine";
    status += installed.Out + "\n";
    // Its list of files, empty: the package's own files are all this database tracks.
    const std::string qualified = RunChild({"dpkg-query", "--show", "--showformat=${binary:Package}", name}).Out;
    WriteWholeFile(admin / "info" / (qualified + ".list"), "");
  }
  WriteWholeFile(admin / "status", status);

  ChildOptions bounded;
  bounded.Timeout = 60s;
  const std::string dpkgRoot = "--root=" + root.Path().string();
  const ChildResult install = RunChild({"dpkg", dpkgRoot, "--log=/dev/null", "--install", package_.string()}, bounded);
  ASSERT_EQ(install.ExitStatus, 0) << install.Out << install.Err;
  EXPECT_EQ(install.Err, "");
  EXPECT_NE(RunChild({"dpkg-query", dpkgRoot, "--status", "kalvor2"}).Out.find("Status: install ok installed"),
            std::string::npos);
  for (const InstalledFile& file : kInstalledFiles) {
    EXPECT_TRUE(fs::is_regular_file(root.Path() / "usr" / file.Path)) << file.Path;
  }
  const fs::path program = root.Path() / "usr/bin/kalvor2";
  EXPECT_TRUE(FileHasValidSeal(program.string())) << "CPack strips, and the seal is renewed after it";
  EXPECT_TRUE(RunChild({program.string(), "--version"}).Out.starts_with("kalvor2 " + VersionOfTheBuild() + "\n"));

  const ChildResult remove = RunChild({"dpkg", dpkgRoot, "--log=/dev/null", "--purge", "kalvor2"}, bounded);
  ASSERT_EQ(remove.ExitStatus, 0) << remove.Out << remove.Err;
  EXPECT_FALSE(fs::exists(root.Path() / "usr")) << "every file and directory of the package is gone";
  EXPECT_NE(RunChild({"dpkg-query", dpkgRoot, "--status", "kalvor2"}).ExitStatus, 0);
}

}  // namespace
}  // namespace kalvor::test
