#include "panel/save_command.hpp"

#include <string>

namespace kalvor {
namespace {

constexpr int kNoticeRow = 21;
constexpr int kNoticeColumn = 30;
static_assert(kSavedNotice.size() == kNotSavedNotice.size(), "the erase covers either notice");

}  // namespace

void SaveParams(PanelState& panel) {
  const bool saved = panel.Params.WriteParams(panel.Design.Persistent());

  TextConsole& console = panel.Console;
  console.MoveCursor(kNoticeRow, kNoticeColumn);
  console.WriteText(saved ? kSavedNotice : kNotSavedNotice, true);
  console.Pause(1);
  console.MoveCursor(kNoticeRow, kNoticeColumn);
  console.WriteText(std::string(kSavedNotice.size(), ' '), true);
}

}  // namespace kalvor
