#include "platform/os/FileDescriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace keltrix {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A move hands the descriptor on without closing it; an assignment closes
// what the target held, so nothing leaks and nothing is closed twice.
TEST(FileDescriptor, MovesHandTheDescriptorOnAndAssignmentClosesTheOldOne) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  FileDescriptor first(ends[0]);
  FileDescriptor second(ends[1]);
  FileDescriptor moved(std::move(first));
  EXPECT_FALSE(first.Valid());
  EXPECT_EQ(moved.Get(), ends[0]);
  EXPECT_TRUE(IsOpen(ends[0]));
  moved = std::move(second);
  EXPECT_FALSE(IsOpen(ends[0]));
  EXPECT_EQ(moved.Get(), ends[1]);
  EXPECT_TRUE(moved.Close());
  EXPECT_FALSE(IsOpen(ends[1]));
  EXPECT_FALSE(moved.Valid());
  EXPECT_TRUE(moved.Close());  // nothing left to close
}

}  // namespace
}  // namespace keltrix
