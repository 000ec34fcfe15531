// kalvor2-screen-svg [--keys "down,down,+"] > panel.svg
//
// Runs the program on the scripted platform, the splash ended at once, presses the keys in
// order and writes the screen it then waits on as an SVG picture to standard output.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "panel/main_loop.hpp"
#include "platform/scripted_platform.hpp"
#include "screen_svg.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: kalvor2-screen-svg [--keys LIST] > picture.svg\n"
    "  LIST: keys separated by commas, each a single character (+ - q m ...) or one of\n"
    "        up down left right pgup pgdn enter esc plus minus comma space\n"
    "The program starts with the default design in an empty scratch directory.\n";

// An empty directory, current while the object lives: the picture shows the default design
// whatever parameter file lies where the tool is run, and a save among the keys writes there.
class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvor2-screen-svg-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::filesystem::filesystem_error("cannot make a scratch directory", pattern,
                                              std::error_code(errno, std::generic_category()));
    }
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string_view keyList;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--keys" && i + 1 < argc) {
      keyList = argv[++i];
    } else if (argument.starts_with("--keys=")) {
      keyList = argument.substr(7);
    } else if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  std::string error;
  const auto keys = kalvor::screen_svg::ParseKeys(keyList, &error);
  if (!keys) {
    std::cerr << "kalvor2-screen-svg: " << error << "\n" << kUsage;
    return 2;
  }

  kalvor::ScriptedPlatform platform;
  try {
    const ScratchDirectory scratch;
    platform.PressModifierLater(std::chrono::microseconds(1));
    for (const kalvor::KeyEvent key : *keys) platform.TypeKey(key);
    kalvor::Program program(platform);
    try {
      program.Run();
    } catch (const kalvor::ScriptExhausted&) {
      // The keys are used up and the program waits for the next one: the screen to draw.
    }
  } catch (const std::exception& failure) {
    std::cerr << "kalvor2-screen-svg: " << failure.what() << "\n";
    return 1;
  }
  std::cout << kalvor::screen_svg::RenderSvg(platform.LastFrame());
  return std::cout.good() ? 0 : 1;
}
