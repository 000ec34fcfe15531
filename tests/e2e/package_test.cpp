// The program as a user installs it: cmake --install into a staging directory (stripped or
// not) and the Debian package that CPack builds, installed into and removed from a dpkg
// database of its own. The build directory the test runs from is only read.
#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/seal.hpp"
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
    {"share/doc/kalvor2/docs/panel.svg", "docs/panel.svg", false},  // the README's picture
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

// Builds the .deb of the test's build directory into `output` with CPack under `umask`,
// without SOURCE_DATE_EPOCH unless `environment` sets it; its path, or empty.
fs::path BuildPackage(const fs::path& output, const char* umask, std::vector<std::string> environment = {}) {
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
  const ChildResult built = RunChild({"sh", "-c", "umask $0 && exec cpack -G DEB --config \"$1\" -B \"$2\"", umask,
                                      config.string(), output.string()},
                                     options);
  EXPECT_EQ(built.ExitStatus, 0) << built.Out << built.Err;
  for (const auto& entry : fs::directory_iterator(output)) {
    if (entry.path().extension() == ".deb") return entry.path();
  }
  ADD_FAILURE() << "no package: " << built.Out << built.Err;
  return {};
}

// One .deb per test, built from the test's build directory into a directory of its own.
class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunChild({"sh", "-c", "command -v dpkg-deb"}).ExitStatus != 0) GTEST_SKIP() << "dpkg-deb is not installed";
    package_ = BuildPackage(output_.Path(), "022");
    ASSERT_FALSE(package_.empty());
  }

  std::string Field(const std::string& name) const {
    const ChildResult field = RunChild({"dpkg-deb", "--field", package_.string(), name});
    std::string value = field.Out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  TemporaryDirectory output_;
  fs::path package_;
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

  if (RunChild({"sh", "-c", "command -v dpkg-shlibdeps"}).ExitStatus != 0)
    GTEST_SKIP() << "dpkg-shlibdeps is not installed: the package names no dependencies";
  const std::string depends = Field("Depends");
  EXPECT_NE(depends.find("libc6 (>= "), std::string::npos) << depends;
  EXPECT_NE(depends.find("libstdc++6"), std::string::npos) << depends;
  EXPECT_NE(depends.find("libtinfo6"), std::string::npos) << "the terminal's capabilities: " << depends;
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

std::string Member(const fs::path& package, const char* member) {
  return RunChild({"ar", "p", package.string(), member}).Out;
}

// Two packages of one tree are the same bytes, built at any time: every file dated by the
// tree's last commit (or SOURCE_DATE_EPOCH when it is set) and owned by root. The packager's
// umask changes nothing that dpkg reads: the files and the control data are the same bytes
// (only the modes of the ar archive's own members follow it).
TEST_F(DebianPackage, IsReproducible) {
  TemporaryDirectory again;
  const fs::path second = BuildPackage(again.Path(), "022");
  ASSERT_FALSE(second.empty());
  EXPECT_TRUE(ReadWholeFile(package_) == ReadWholeFile(second)) << "two builds of one tree differ";
  TemporaryDirectory strict;
  const fs::path private_ = BuildPackage(strict.Path(), "077");
  ASSERT_FALSE(private_.empty());
  for (const char* member : {"data.tar.gz", "control.tar.gz"}) {
    EXPECT_TRUE(Member(package_, member) == Member(private_, member)) << member << " follows the umask";
  }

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

  TemporaryDirectory dated;
  const fs::path fixed = BuildPackage(dated.Path(), "022", {"SOURCE_DATE_EPOCH=946684800"});
  ASSERT_FALSE(fixed.empty());
  const ChildResult fixedListing =
      RunChild({"sh", "-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -tv --full-time", fixed.string()});
  EXPECT_NE(fixedListing.Out.find("2000-01-01 00:00:00 ./usr/bin/kalvor2"), std::string::npos) << fixedListing.Out;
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
