#include "terminal/raw_terminal.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <utility>

#include "system_calls/io.hpp"
#include "system_calls/raw_mode.hpp"
#include "terminal/terminal_signals.hpp"

namespace kalvor {


RawTerminal::RawTerminal(int in, int out, std::string_view take, std::string_view giveBack, bool dropTypedAhead)
    : in_(in), out_(out), take_(take), giveBack_(giveBack) {
  if (::tcgetattr(in_, &saved_) != 0) return;
  const termios raw = sys::RawModeOf(saved_);
  if (!terminal_signals::Install({in_, out_, saved_, raw, take_, giveBack_})) {
    terminal_signals::Uninstall();
    return;
  }
  if (sys::RetryOnEintr([&] { return ::tcsetattr(in_, TCSADRAIN, &raw); }) != 0) {
    terminal_signals::Uninstall();
    return;
  }
  // Keys typed before are read and dropped, raw, every byte of them.
  if (dropTypedAhead) sys::DropPendingInput(in_);
  active_ = true;
  sys::WriteAll(out_, take_);  // when the terminal has gone there is nothing more to show
}

RawTerminal::~RawTerminal() {
  if (!active_) return;
  // From here on a signal finds the terminal already given back.
  terminal_signals::SetHandedOver(true);
  if (!terminal_signals::Suspended()) {
    sys::WriteAll(out_, giveBack_);
    // What was typed and not read is the viewer's: dropped while still raw, so that none of
    // it reaches the program that has the terminal next.
    sys::DropPendingInput(in_);
    sys::RetryOnEintr([&] { return ::tcsetattr(in_, TCSADRAIN, &saved_); });
  }
  terminal_signals::Uninstall();
}

bool RawTerminal::TakeResized() { return std::exchange(resized_, false); }
bool RawTerminal::TakeRepaint() { return std::exchange(repaint_, false); }

bool RawTerminal::InputWaiting() {
  if (ahead_) return true;
  DecodedInput input;
  while (decoder_.Next(input)) {
    if (input.IsKey()) {
      ahead_ = input.Input.Key;
      return true;
    }
  }
  if (gone_ || decoder_.Deadline() || terminal_signals::Suspended()) return true;
  pollfd fds[2] = {{in_, POLLIN, 0}, {terminal_signals::WakeFd(), POLLIN, 0}};
  return ::poll(fds, 2, 0) != 0;
}

RawTerminal::Read RawTerminal::NextKey() {
  using Clock = KeyDecoder::Clock;
  if (ahead_) return {Read::Kind::kKey, *std::exchange(ahead_, std::nullopt)};
  for (;;) {
    DecodedInput input;
    while (decoder_.Next(input)) {
      // Bare modifiers and the replies to queries are no key here.
      if (input.IsKey()) return {Read::Kind::kKey, input.Input.Key};
    }
    if (gone_) return {Read::Kind::kGone, {}};
    if (terminal_signals::Suspended() && !terminal_signals::RetakeIfForeground()) {
      // Continued in the background: stopped as a background job that wants its terminal
      // is, until fg continues the program and the terminal is taken again.
      ::raise(SIGTTIN);
      return {Read::Kind::kWoken, {}};
    }
    // A sequence cut short is taken as it stands once the decoder's time-out has passed.
    int timeoutMs = -1;
    if (const auto deadline = decoder_.Deadline()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      timeoutMs = static_cast<int>(std::clamp<long long>(left.count(), 0, 1'000'000));
    }
    pollfd fds[2] = {{in_, POLLIN, 0}, {terminal_signals::WakeFd(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs);
    if (ready < 0 && errno == EINTR) return {Read::Kind::kWoken, {}};
    if (ready > 0 && (fds[1].revents & POLLIN)) {
      const terminal_signals::Events events = terminal_signals::TakeEvents();
      resized_ = resized_ || events.Resized;
      repaint_ = repaint_ || events.Repaint;
      return {Read::Kind::kWoken, {}};
    }
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      char bytes[256];
      const ssize_t n = ::read(in_, bytes, sizeof bytes);
      if (n > 0) {
        decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), Clock::now());
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    }
    if (ready != 0) {
      // Hung up, or the input cannot be read: what is pending is taken as it stands.
      gone_ = true;
      decoder_.Flush();
      continue;
    }
    decoder_.AdvanceTo(Clock::now());
  }
}

}  // namespace kalvor
