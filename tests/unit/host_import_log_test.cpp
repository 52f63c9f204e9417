// The simple import log when it cannot be written: a file size limit
// (RLIMIT_FSIZE) refuses the write that follows a file. The registry lives
// on a private Firebird server, so that the limit holds only the log back:
// the registry's pages are written by the server's process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DbLoginWriter.h"
#include "FileSizeLimit.h"
#include "FirebirdServer.h"
#include "HostProgram.h"
#include "TestText.h"
#include "import/ImportTools.h"
#include "platform/os/MessageSink.h"

namespace keltrix {
namespace {

using test::Cp;
using Rows = std::vector<std::vector<std::string>>;
using Lines = std::vector<std::string>;

// The log lines of documents N-1 to N-2 hold 12 bytes.
constexpr int kFirstFileBytes = 12;

class ImportLogOnServer : public test::HostFixture {
 protected:
  ImportLogOnServer() {
    test::WriteLoginSettings(dir.File("keltrix.conf"), server.clerk().user, server.clerk().password);
  }

  Rows Documents() const { return server.registry().Select("SELECT doc_idtxt FROM documents ORDER BY doc_id"); }
  // The one file in the log folder.
  std::string LogFile() const { return std::filesystem::directory_iterator(logDir.path())->path().string(); }

  test::FirebirdServer server;
};

// The write after the second file is refused: the host ends with status 1
// there, and the second file's documents are in the registry.
TEST_F(ImportLogOnServer, HostWhoseLogCannotBeWrittenStopsAfterTheFileInHand) {
  const std::string one = Batch("one.xml", 1, 2), two = Batch("two.xml", 3, 2), three = Batch("three.xml", 5, 1);
  test::HostRun run;
  {
    test::FileSizeLimit limit(kFirstFileBytes);
    run = Host({"--db", server.Database(), one, two, three});
  }
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("keltrix: Грешка при импортване на документи [LoadXMLinData] Cannot write " + LogFile() +
                            ": File too large\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("keltrix-import: the import failed in " + two + "; later files were not imported"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Започване парсване на файл " + three), std::string::npos) << run.output;
  EXPECT_EQ(Documents(), (Rows{{"N-1"}, {"N-2"}, {"N-3"}, {"N-4"}}));
  EXPECT_EQ(SimpleLogLines(), (Lines{"N-1@\r", "N-2@\r"}));
}

// Through the routines behind the exports: a refused write fails the call
// with its reason, also after a list that failed by itself, and the lines
// stay buffered until a write succeeds, in their order.
TEST_F(ImportLogOnServer, LinesThatCannotBeWrittenGoOutWithTheNextWrite) {
  Lines messages;
  SetMessageSinkForTest([&](const std::string& text) { messages.push_back(text); });
  TInitArguments args;
  args.DatabaseName = server.Database();
  ASSERT_TRUE(InitKeltrixInner(args)) << test::Utf8(messages.empty() ? "" : messages.back());
  const std::string one = Batch("one.xml", 1, 2), two = Batch("two.xml", 3, 2), three = Batch("three.xml", 5, 1);
  ASSERT_TRUE(LoadXMLinData(one));
  {
    test::FileSizeLimit limit(kFirstFileBytes);
    EXPECT_FALSE(LoadXMLinData(two));
    EXPECT_FALSE(LoadXMLinData(dir.File("missing.xml")));
  }
  EXPECT_EQ(SimpleLogLines(), (Lines{"N-1@\r", "N-2@\r"}));
  ASSERT_TRUE(LoadXMLinData(three));
  EXPECT_EQ(SimpleLogLines(), (Lines{"N-1@\r", "N-2@\r", "N-3@\r", "N-4@\r", "N-5@\r"}));
  FreeImportObjects();
  SetMessageSinkForTest({});

  const std::string refused = Cp("Грешка при импортване на документи [LoadXMLinData] ") + "Cannot write " + LogFile() +
                              ": File too large";
  ASSERT_EQ(messages.size(), 4u) << test::Utf8(messages.back());
  EXPECT_EQ(messages[0], refused);
  EXPECT_EQ(messages[2], Cp("Грешка при зареждане на ") + dir.File("missing.xml"));
  EXPECT_EQ(messages[3], refused);
  EXPECT_EQ(Documents(), (Rows{{"N-1"}, {"N-2"}, {"N-3"}, {"N-4"}, {"N-5"}}));
}

}  // namespace
}  // namespace keltrix
