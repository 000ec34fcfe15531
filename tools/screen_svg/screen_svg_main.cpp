// kalvor2-screen-svg [--keys "down,down,+"] > panel.svg
//
// Runs the program on the scripted platform, the splash ended at once, presses the keys in
// order and writes the screen it then waits on as an SVG picture to standard output.
#include <iostream>
#include <string>
#include <string_view>

#include "panel/main_loop.hpp"
#include "testing/scripted_platform.hpp"
#include "screen_svg.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: kalvor2-screen-svg [--keys LIST] > picture.svg\n"
    "  LIST: keys separated by commas, each a single character (+ - q m ...) or one of\n"
    "        up down left right pgup pgdn enter esc plus minus comma space\n"
    "The program starts with the default design; its files are held in memory.\n";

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
    platform.PressModifierLater(std::chrono::microseconds(1));
    for (const kalvor::KeyEvent key : *keys) platform.TypeKey(key);
    kalvor::Program program(platform);
    // Until the keys are used up and the program waits for the next one: the screen to draw.
    program.Run();
  } catch (const std::exception& failure) {
    std::cerr << "kalvor2-screen-svg: " << failure.what() << "\n";
    return 1;
  }
  std::cout << kalvor::screen_svg::RenderSvg(platform.LastFrame());
  return std::cout.good() ? 0 : 1;
}
