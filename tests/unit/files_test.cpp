#include "platform/os/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempDir.h"

namespace keltrix {
namespace {

// A pipe with no writer would block a plain open for reading forever.
TEST(Files, PipeIsRefusedAtOnceInsteadOfBlocking) {
  test::TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(FileSize(fifo), -1);
  EXPECT_FALSE(CopyFileTo(fifo, dir.File("copy"), false));
  EXPECT_FALSE(FileExists(dir.File("copy")));
}

TEST(Files, CopyReplacesOrKeepsTheTarget) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("a"), std::string("abc\0def", 7));
  test::WriteFileBytes(dir.File("b"), "old content");
  EXPECT_FALSE(CopyFileTo(dir.File("a"), dir.File("b"), true));
  EXPECT_EQ(test::ReadFileBytes(dir.File("b")), "old content");
  EXPECT_TRUE(CopyFileTo(dir.File("a"), dir.File("b"), false));
  EXPECT_EQ(test::ReadFileBytes(dir.File("b")), std::string("abc\0def", 7));
  EXPECT_FALSE(CopyFileTo(dir.File("missing"), dir.File("c"), false));
}

}  // namespace
}  // namespace keltrix
