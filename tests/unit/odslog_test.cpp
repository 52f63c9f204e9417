/*
 * Drives the debug log through its public calls under a fixed clock and checks the line prefix,
 * the debugger and file writers and the log file's name. The fixture catches debugger output in
 * lines_, so a test can compare whole lines. Output needs two things together: LogEnabled set and
 * a writer chosen by InitLog. The tests that write a file also point USERPROFILE at a temporary
 * folder before they call InitLog.
 */
#include "foundation/ODSLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "TempDir.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugOutput.h"

namespace keltrix {
namespace {

class DebugLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLogForTest();
    SetDebugOutputForTest([this](const std::string& line) { lines_.push_back(line); });
    // 19.12.2026 09:04:05.007
    SetClockForTest(At(2026, 12, 19, 9, 4, 5, 7));
  }
  void TearDown() override {
    // The hook holds this, so it has to go before the fixture does; a later log line would
    // otherwise write into a destroyed vector.
    SetDebugOutputForTest({});
    SetClockForTest(std::nullopt);
    ResetLogForTest();
    unsetenv("USERPROFILE");
  }
  static TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
  }
  std::vector<std::string> lines_;
};

TEST_F(DebugLogTest, LinesCarryTheTimePrefixWithTwoBlanksBeforeTheDash) {
  LogEnabled = true;
  InitLog(false, false);
  Log("message");
  LogText("Caption", "text");
  // Empty parts still leave the separator, so this line is the prefix followed by " : ".
  LogText("", "");
  LogError("Connect", std::runtime_error("refused"));
  Log("two\r\nlines");
  const std::string prefix = "19.12.2026 09:04:05.007  - : ";
  EXPECT_EQ(lines_, (std::vector<std::string>{prefix + "message", prefix + "Caption : text", prefix + " : ",
                                               prefix + "Connect exception : refused",
                                               prefix + "two\r\nlines"}));
}

TEST_F(DebugLogTest, MillisecondsAndTimeFieldsArePadded) {
  SetClockForTest(At(2001, 2, 3, 0, 0, 0, 0));
  EXPECT_EQ(LogLinePrefix(), "03.02.2001 00:00:00.000  - : ");
  SetClockForTest(At(2001, 2, 3, 23, 59, 59, 999));
  EXPECT_EQ(LogLinePrefix(), "03.02.2001 23:59:59.999  - : ");
}

TEST_F(DebugLogTest, NothingIsWrittenBeforeTheLogIsOnOrWithoutWriter) {
  // LogEnabled is still false here, so the chosen writer gets nothing; after the reset below it is
  // the other way round, enabled but with no writer.
  InitLog(false, false);
  Log("off");
  LogError("off", std::runtime_error("x"));
  ResetLogForTest();
  LogEnabled = true;
  Log("no writer");
  LogText("no", "writer");
  EXPECT_TRUE(lines_.empty());
}

TEST_F(DebugLogTest, FileNameHasHoursMinutesSecondsWithoutLeadingZeros) {
  test::TempDir dir;
  setenv("USERPROFILE", dir.path().c_str(), 1);
  InitLog(true, true);
  EXPECT_EQ(LogFileName(), dir.path() + "/LW1219-945.log");
  // 1:23:45 and 12:03:45 both give 12345 without leading zeros, so the two times share one file
  // name.
  SetClockForTest(At(2026, 12, 19, 1, 23, 45, 0));
  InitLog(true, true);
  const std::string early = LogFileName();
  SetClockForTest(At(2026, 12, 19, 12, 3, 45, 0));
  InitLog(true, true);
  EXPECT_EQ(LogFileName(), early);
  EXPECT_EQ(early, dir.path() + "/LW1219-12345.log");
}

TEST_F(DebugLogTest, FileWriterAppendsEachLineWithCrLfToAPrivateFile) {
  test::TempDir dir;
  setenv("USERPROFILE", dir.path().c_str(), 1);
  LogEnabled = true;
  InitLog(true, true);
  Log("one");
  LogText("two", "2");
  EXPECT_EQ(test::ReadFileBytes(LogFileName()),
            "19.12.2026 09:04:05.007  - : one\r\n19.12.2026 09:04:05.007  - : two : 2\r\n");
  struct stat st{};
  ASSERT_EQ(stat(LogFileName().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(DebugLogTest, ProfileFolderFallsBackToTheRootFolder) {
  InitLog(true, true);
  EXPECT_EQ(LogFileName(), "/LW1219-945.log");
  setenv("USERPROFILE", "", 1);
  InitLog(true, true);
  EXPECT_EQ(LogFileName(), "/LW1219-945.log");
  setenv("USERPROFILE", "/home/someone", 1);
  // With the second argument false the variable is ignored although it is set, and the root folder
  // is used.
  InitLog(true, false);
  EXPECT_EQ(LogFileName(), "/LW1219-945.log");
}

TEST_F(DebugLogTest, UnwritableFileLosesTheLineAndTheCallerGoesOn) {
  test::TempDir dir;
  setenv("USERPROFILE", (dir.path() + "/missing/folder").c_str(), 1);
  LogEnabled = true;
  InitLog(true, true);
  EXPECT_NO_THROW(Log("lost"));
  EXPECT_NO_THROW(LogError("lost", std::runtime_error("x")));
}

TEST_F(DebugLogTest, DebuggerWriterChosenAgainKeepsTheFileName) {
  test::TempDir dir;
  setenv("USERPROFILE", dir.path().c_str(), 1);
  LogEnabled = true;
  InitLog(true, true);
  const std::string file = LogFileName();
  // Choosing the debugger writer only redirects the output; the name formed for the file stays
  // readable.
  InitLog(false, false);
  Log("to debugger");
  EXPECT_EQ(LogFileName(), file);
  EXPECT_EQ(lines_.size(), 1u);
}

}  // namespace
}  // namespace keltrix
