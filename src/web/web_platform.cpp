#include "web/web_platform.hpp"

namespace kalvor {
namespace {

constexpr std::string_view kViewerCommand = "lis ";

}  // namespace

WebPlatform::WebPlatform(ByteStorage& storage, ExecutableCheck executable)
    : files_(storage), executable_(executable) {}

void WebPlatform::Present(const Screen& screen) { lastPresented_ = screen; }

KeyRead WebPlatform::ReadKey() {
  if (typeAhead_.empty()) return KeyRead::NoKeyYet();
  const KeyEvent key = typeAhead_.front();
  typeAhead_.pop_front();
  return KeyRead::Of(key);
}

bool WebPlatform::WaitForKeyPress(std::optional<std::chrono::microseconds> timeout) {
  displays_.push_back(Display{Display::Kind::kPause, lastPresented_, timeout, {}});
  return false;  // the page shows the pause later; nothing here tells how it ends
}

void WebPlatform::DiscardTypeAhead() { typeAhead_.clear(); }

CommandOutcome WebPlatform::RunCommand(std::string_view commandLine) {
  if (!commandLine.starts_with(kViewerCommand)) return CommandOutcome::kCannotStart;
  std::string_view file = commandLine.substr(kViewerCommand.size());
  while (file.starts_with(' ')) file.remove_prefix(1);
  while (file.ends_with(' ')) file.remove_suffix(1);
  if (file.empty()) return CommandOutcome::kCannotStart;
  displays_.push_back(Display{Display::Kind::kViewer, lastPresented_, std::nullopt, std::string(file)});
  return CommandOutcome::kRan;
}

}  // namespace kalvor
