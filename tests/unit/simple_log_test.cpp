// The simple import log when a block is written only in part (the file goes
// back to its earlier length and the lines stay for the next attempt), and
// in a folder that other users may write to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "AsNobody.h"
#include "FileSizeLimit.h"
#include "TempDir.h"
#include "import/SimpleLog.h"
#include "platform/os/Clock.h"

namespace keltrix {
namespace {

TEST(SimpleLogCutBack, BlockWrittenInPartIsCutAwayAndWrittenWholeLater) {
  test::TempDir dir;
  ::setenv("KELTRIX_LOG_DIR", dir.path().c_str(), 1);
  TSimpleImportLog log;
  ::unsetenv("KELTRIX_LOG_DIR");
  log.Add("first");
  log.Flush();
  log.Add("second line");
  log.Add("third line");
  {
    test::FileSizeLimit limit(12);
    try {
      log.Flush();
      ADD_FAILURE() << "the block beyond the limit was written";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot write " + log.FileName() + ": File too large");
    }
  }
  EXPECT_EQ(test::ReadFileBytes(log.FileName()), "first\r\n");
  EXPECT_EQ(log.Buffered(), 2u);
  log.Flush();
  EXPECT_EQ(test::ReadFileBytes(log.FileName()), "first\r\nsecond line\r\nthird line\r\n");
  EXPECT_EQ(log.Buffered(), 0u);
}

// A log folder that every user may write to, as a shared folder may be
// (without the sticky bit, so the kernel's own guard for links in /tmp does
// not apply), and a clock that fixes the log's name in advance. The log is
// written by the user nobody; root plays the other user.
class SharedLogFolder : public ::testing::Test {
 protected:
  SharedLogFolder() {
    ::chmod(dir_.path().c_str(), 0777);
    ::setenv("KELTRIX_LOG_DIR", dir_.path().c_str(), 1);
    SetClockForTest(EncodeDateTime({2026, 12, 19, 9, 4, 37, 500}));
  }
  ~SharedLogFolder() override {
    SetClockForTest(std::nullopt);
    ::unsetenv("KELTRIX_LOG_DIR");
  }
  static std::string LogName() { return TSimpleImportLog().FileName(); }

  // Writes one line as nobody: 0 when written, else 1 and the message in
  // `failure` (a file of the folder, as the child's memory is its own).
  int WriteOneLine() {
    const std::string failure = dir_.File("failure");
    const int outcome = test::RunAsNobody([&] {
      ::alarm(10);  // a write that blocks ends the child, not the test
      TSimpleImportLog log;
      log.Add("N1@d");
      try {
        log.Flush();
        return 0;
      } catch (const std::runtime_error& e) {
        test::WriteFileBytes(failure, e.what());
        return 1;
      }
    });
    if (outcome == 1) failure_ = test::ReadFileBytes(failure);
    return outcome;
  }

  test::TempDir dir_;
  std::string failure_;
};

TEST_F(SharedLogFolder, LogIsTheUsersOwnWithItsUsualMode) {
  ASSERT_EQ(WriteOneLine(), 0);
  EXPECT_EQ(test::ReadFileBytes(LogName()), "N1@d\r\n");
  struct stat st{};
  ASSERT_EQ(::lstat(LogName().c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
  if (::geteuid() == 0) {
    EXPECT_EQ(st.st_uid, 65534u);
  }
}

TEST_F(SharedLogFolder, SymlinkPlantedAtTheLogsNameIsNotFollowed) {
  // The user's own file, which another user's link points at.
  const std::string own = dir_.File("own.txt");
  test::WriteFileBytes(own, "mine\n");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
  }
  std::filesystem::create_symlink(own, LogName());
  ASSERT_EQ(WriteOneLine(), 1) << "0: written through the link";
  EXPECT_EQ(failure_, "Cannot write " + LogName() + ": a symbolic link stands at its name");
  EXPECT_EQ(test::ReadFileBytes(own), "mine\n");
  EXPECT_TRUE(std::filesystem::is_symlink(LogName()));
}

TEST_F(SharedLogFolder, PipePlantedAtTheLogsNameIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(LogName().c_str(), 0666), 0);
  ASSERT_EQ(::chmod(LogName().c_str(), 0666), 0);  // writable for the user, whatever the umask
  ASSERT_EQ(WriteOneLine(), 1) << "-1: the write blocked on the pipe";
  EXPECT_EQ(failure_.rfind("Cannot write " + LogName() + ": ", 0), 0u) << failure_;
}

}  // namespace
}  // namespace keltrix
