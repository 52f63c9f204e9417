// The simple import log: its file name, its bytes, its blocks, and what
// happens when it cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "TestText.h"
#include "WalkerRecorder.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugOutput.h"

namespace keltrix {
namespace {

using test::Cp;
using Trace = std::vector<std::string>;

// Numbers run from 1, so the first document of a file gives the log line "N1@d" with the default
// prefix.
std::string Documents(int count, const std::string& prefix = "N") {
  std::string xml = "<Export><Documents>";
  for (int i = 1; i <= count; ++i)
    xml += "<D><DocNumber>" + prefix + std::to_string(i) + "</DocNumber><DocDateInput>d</DocDateInput></D>";
  return xml + "</Documents></Export>";
}

// The log text expected for Documents() with the default prefix, both ends included: Lines(1, 2)
// is "N1@d\r\nN2@d\r\n".
std::string Lines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "N" + std::to_string(i) + "@d\r\n";
  return out;
}

// Set before the walker is made: it takes its file name from the clock.
struct FixedClock {
  FixedClock() { SetClockForTest(EncodeDateTime({2026, 12, 19, 9, 4, 37, 500})); }
  // Gives the clock back, also after a test has set another time itself.
  ~FixedClock() { SetClockForTest(std::nullopt); }
};

class SimpleLog : public ::testing::Test {
 protected:
  // Must stay declared before rec: members are built in this order, so the time is fixed when the
  // recorder makes its walker. They are destroyed in reverse, so it is still fixed when that
  // walker goes.
  FixedClock clock;

  std::string LogPath() const { return rec.logDir.File("LWImport-simpleLog19.12.2026-09-04.log"); }

  test::WalkerRecorder rec;
};

TEST_F(SimpleLog, FileIsNamedAfterTheCreationMinuteAndHoldsCp1251LinesWithCrLf) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Export><Documents>"
                          "<D><DocNumber>Вх-№1</DocNumber><DocDateInput>19.12.2026</DocDateInput></D>"
                          "<D><DocDateInput>20.12.2026 10:00</DocDateInput></D>"
                          "<D><DocNumber>7</DocNumber></D></Documents></Export>";
  ASSERT_TRUE(rec.Import({rec.File("a.xml", xml)}));
  SetClockForTest(EncodeDateTime({2026, 12, 19, 23, 59, 0, 0}));  // writing later changes no name
  // Releasing the walker writes the lines it still holds, so the file is read only after this.
  rec.walker.reset();
  // A missing number or date leaves its side of the "@" empty. Hex shows the exact bytes when the
  // comparison fails.
  EXPECT_EQ(test::Hex(test::ReadFileBytes(LogPath())),
            test::Hex(Cp("Вх-№1@19.12.2026\r\n@20.12.2026 10:00\r\n7@\r\n")));
  // A single entry in the folder means that no second file was made for 23:59.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rec.logDir.path()), {}), 1);
}

TEST_F(SimpleLog, ReleasedWalkerLeavesAnEmptyFileWhenNothingWasImported) {
  rec.walker.reset();
  EXPECT_EQ(test::ReadFileBytes(LogPath()), "");
}

TEST_F(SimpleLog, TwoWalkersOfOneMinuteAppendToOneFile) {
  ASSERT_TRUE(rec.Import({rec.File("a.xml", Documents(1))}));
  rec.MakeWalker();
  ASSERT_TRUE(rec.Import({rec.File("b.xml", Documents(2))}));
  // The first walker's N1 comes before N1 and N2 of the second, so the later one adds to the file
  // and does not replace it.
  EXPECT_EQ(rec.SimpleLogAfterRelease(), Lines(1, 1) + Lines(1, 2));
}

TEST_F(SimpleLog, DocumentAfterAThousandWritesTheBlockFirst) {
  ASSERT_TRUE(rec.Import({rec.File("a.xml", Documents(1000))}));
  // A thousand lines are held in memory and no file exists yet. The next document triggers the
  // write.
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
  ASSERT_TRUE(rec.Import({rec.File("b.xml", Documents(1, "M"))}));
  // Only the full block is on disk. M1 waits until the release.
  EXPECT_EQ(test::ReadFileBytes(LogPath()), Lines(1, 1000));
  EXPECT_EQ(rec.SimpleLogAfterRelease(), Lines(1, 1000) + "M1@d\r\n");
}

TEST_F(SimpleLog, FolderIsMadeWithItsParents) {
  const std::string nested = rec.logDir.File("a/b");
  ::setenv("KELTRIX_LOG_DIR", nested.c_str(), 1);
  // A new walker is needed, as the one made with the fixture was created before the variable
  // changed.
  rec.MakeWalker();
  rec.walker.reset();
  EXPECT_TRUE(std::filesystem::is_regular_file(nested + "/LWImport-simpleLog19.12.2026-09-04.log"));
}

// A directory where the file should be makes every write fail.
TEST_F(SimpleLog, FailedBlockWriteFailsTheFileAndKeepsTheLines) {
  ASSERT_TRUE(rec.Import({rec.File("a.xml", Documents(1000))}));
  std::filesystem::create_directory(LogPath());
  EXPECT_FALSE(rec.Import({rec.File("b.xml", Documents(1, "M"))}));
  EXPECT_EQ(rec.Only("box"), (Trace{"box " + Cp("Грешка в ParseAXMLDoc ") + "Cannot write " + LogPath() +
                                    ": Is a directory"}));
  // The obstacle has to go before the release, which writes the kept block again. M1, whose
  // arrival triggered the failed write, is not in the result.
  std::filesystem::remove(LogPath());
  rec.walker.reset();
  EXPECT_EQ(test::ReadFileBytes(LogPath()), Lines(1, 1000));
}

TEST_F(SimpleLog, WriteThatFailsAtReleaseIsReportedNotThrown) {
  std::vector<std::string> debug;
  // The hook refers to the local list, so it is removed again below, after the release has
  // reported.
  SetDebugOutputForTest([&](const std::string& line) { debug.push_back(line); });
  ASSERT_TRUE(rec.Import({rec.File("a.xml", Documents(2))}));
  std::filesystem::create_directory(LogPath());
  rec.trace.clear();
  rec.walker.reset();
  SetDebugOutputForTest({});
  const std::string text = Cp("Грешка при записване на ") + LogPath() + " : Cannot write " + LogPath() +
                           ": Is a directory";
  EXPECT_EQ(rec.trace, (Trace{"box " + text}));
  ASSERT_EQ(debug.size(), 1u);
  // Only the end is compared, so the debug line may carry something before the message.
  EXPECT_EQ(debug[0].substr(debug[0].size() - text.size()), text);
}

}  // namespace
}  // namespace keltrix
