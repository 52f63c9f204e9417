// The simple import log when a block is written only in part: the file goes
// back to its earlier length and the lines stay for the next attempt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "FileSizeLimit.h"
#include "TempDir.h"
#include "import/SimpleLog.h"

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

}  // namespace
}  // namespace keltrix
