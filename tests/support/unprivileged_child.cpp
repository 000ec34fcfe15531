#include "support/unprivileged_child.hpp"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace kalvor::test {
namespace {

namespace fs = std::filesystem;

// One failure of the child as a record on the pipe: the file, the line and the message, each
// ended by a null byte.
void WriteFailure(int fd, const ::testing::TestPartResult& result) {
  const std::string record = std::string(result.file_name() ? result.file_name() : "") + '\0' +
                             std::to_string(result.line_number()) + '\0' + result.message() + '\0';
  std::string_view rest = record;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool GiveAway(const fs::path& directory, std::string& error) {
  const auto give = [&](const fs::path& path) {
    if (::lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) == 0) return true;
    error = "chown " + path.string() + ": " + std::strerror(errno);
    return false;
  };
  if (!give(directory)) return false;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory, ignored)) {
    if (!give(entry.path())) return false;
  }
  return true;
}

// Takes on `user` for good: groups first, while the rights to change them are still there.
bool Become(const User& user, std::string& error) {
  const std::vector<gid_t> groups = user.Groups.empty() ? std::vector<gid_t>{user.Gid} : user.Groups;
  if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(user.Gid) != 0 || ::setuid(user.Uid) != 0) {
    error = "becoming uid " + std::to_string(user.Uid) + ": " + std::strerror(errno);
    return false;
  }
  if (user.Uid != 0 && ::setuid(0) == 0) {
    error = "root could be taken back after dropping it";
    return false;
  }
  return true;
}

bool DropPrivileges(std::string& error) { return Become(kNobody, error); }

[[noreturn]] void RunChild(int fd, const fs::path& directory, const std::function<void()>& body) {
  ::testing::TestPartResultArray results;
  {
    const ::testing::ScopedFakeTestPartResultReporter capture(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    std::string error;
    if (!GiveAway(directory, error) || !DropPrivileges(error)) {
      ADD_FAILURE() << error;
    } else {
      body();
    }
  }
  for (int i = 0; i < results.size(); ++i) {
    if (results.GetTestPartResult(i).failed()) WriteFailure(fd, results.GetTestPartResult(i));
  }
  ::close(fd);
  // No exit handlers, no flushing of the parent's buffers twice: the parent reports.
  ::_exit(0);
}

}  // namespace

bool CanBecomeOtherUsers() { return ::geteuid() == 0; }

std::optional<int> RunAsUser(const User& user, const std::function<int()>& body) {
  constexpr int kCannotBecomeUser = 254;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    std::string error;
    if (!Become(user, error)) ::_exit(kCannotBecomeUser);
    ::umask(022);
    int result = kCannotBecomeUser;
    try {
      result = body();
    } catch (...) {
    }
    ::_exit(result & 0xFF);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == kCannotBecomeUser) return std::nullopt;
  return WEXITSTATUS(status);
}

void AsUnprivilegedUser(const fs::path& directory, const std::function<void()>& body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0) << std::strerror(errno);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    ::close(pipe[0]);
    RunChild(pipe[1], directory, body);
  }
  ::close(pipe[1]);
  std::string records;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    records.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The records come in threes: file, line, message.
  std::size_t at = 0;
  const auto next = [&] {
    const std::size_t end = records.find('\0', at);
    std::string field = records.substr(at, end - at);
    at = end == std::string::npos ? records.size() : end + 1;
    return field;
  };
  while (at < records.size()) {
    const std::string file = next();
    const std::string line = next();
    const std::string message = next();
    ADD_FAILURE_AT(file.c_str(), std::stoi(line)) << "as uid 65534: " << message;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unprivileged child ended with status " << status;
}

}  // namespace kalvor::test
