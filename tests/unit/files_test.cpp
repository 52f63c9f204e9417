#include "platform/os/Files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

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

// Only a regular file opens; anything else comes back without a descriptor,
// a name that is missing with the system's reason.
TEST(Files, OpenRegularFileKeepsOnlyRegularFiles) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("f"), "12345");
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  const struct {
    std::string path;
    bool opened;
    int error;
  } cases[] = {
      {dir.File("f"), true, 0},
      {dir.File("missing"), false, ENOENT},
      {dir.path(), false, 0},
      {dir.File("pipe"), false, 0},
  };
  for (const auto& c : cases) {
    const TOpenedFile file = OpenRegularFile(c.path, O_RDONLY);
    EXPECT_EQ(file.Fd.Valid(), c.opened) << c.path;
    EXPECT_EQ(file.Error, c.error) << c.path;
  }
  const TOpenedFile file = OpenRegularFile(dir.File("f"), O_RDONLY);
  EXPECT_EQ(file.Size, 5);
  EXPECT_EQ(::fcntl(file.Fd.Get(), F_GETFL) & O_NONBLOCK, 0) << "the descriptor blocks as usual";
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
