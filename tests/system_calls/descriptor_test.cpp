#include "system_calls/descriptor.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kalvor {
namespace {

// The descriptor is open in this process.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(DescriptorTest, ClosesWhatItOwnsWhenItGoes) {
  int fd = -1;
  {
    const sys::Descriptor owner(OpenNull());
    fd = owner.Get();
    ASSERT_TRUE(owner.Valid());
    ASSERT_TRUE(IsOpen(fd));
  }
  EXPECT_FALSE(IsOpen(fd));
  EXPECT_EQ(errno, EBADF);
}

TEST(DescriptorTest, AMoveHandsTheDescriptorOnAndClosesItOnce) {
  sys::Descriptor first(OpenNull());
  const int fd = first.Get();
  sys::Descriptor second(std::move(first));
  EXPECT_FALSE(first.Valid()) << "the owner moved from owns nothing";
  EXPECT_EQ(second.Get(), fd);

  // Assigning over an owner closes what it had.
  sys::Descriptor third(OpenNull());
  const int replaced = third.Get();
  third = std::move(second);
  EXPECT_FALSE(IsOpen(replaced));
  EXPECT_EQ(third.Get(), fd);
  EXPECT_TRUE(IsOpen(fd));
  EXPECT_EQ(third.Close(), 0) << "closed once, and the close reported";
  EXPECT_FALSE(IsOpen(fd));
  EXPECT_FALSE(third.Valid());
  EXPECT_EQ(third.Close(), 0) << "nothing left to close";
}

TEST(DescriptorTest, ReleaseGivesTheDescriptorUpOpen) {
  sys::Descriptor owner(OpenNull());
  const int fd = owner.Release();
  EXPECT_FALSE(owner.Valid());
  EXPECT_TRUE(IsOpen(fd));
  ::close(fd);
}

TEST(DescriptorTest, ADirectoryStreamClosesItsDescriptorWithIt) {
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    const sys::DirectoryStream stream(::fdopendir(fd));
    ASSERT_TRUE(stream.Valid());
    EXPECT_EQ(::dirfd(stream.Get()), fd);
  }
  EXPECT_FALSE(IsOpen(fd));
}

}  // namespace
}  // namespace kalvor
