// keltrix-import when attachments whose local files exist are not stored:
// the batch is imported, the status is 3 in place of 0, and the last line
// on standard error counts the log's "Attachment not stored: " lines. A
// missing local file, which the import passes over, counts for nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <optional>
#include <sstream>

#include "FtpLoginWriter.h"
#include "FtpServer.h"
#include "HostProgram.h"
#include "TestRegistry.h"

namespace keltrix {
namespace {

using test::HostRun;
using test::LastLine;

// The lines of OUTPUT that begin with PREFIX.
int LinesBeginning(const std::string& output, const std::string& prefix) {
  std::istringstream lines(output);
  int count = 0;
  for (std::string line; std::getline(lines, line);) count += line.rfind(prefix, 0) == 0;
  return count;
}

std::string CountLine(int n) {
  return "keltrix-import: " + std::to_string(n) + " attachments not stored; the log names each one";
}

class HostAttachments : public test::HostFixture {
 protected:
  // Two documents with one attachment each, their files present or not.
  HostRun ImportTwo(bool present = true) {
    return Host({"--db", registry.path(), "--attach-root", AttachRoot(), AttachmentBatch("a.xml", 1, 2, {present})});
  }
  std::string StoredRows() const { return registry.Value("SELECT COUNT(*) FROM ftp_storage WHERE ftps_id <> 0"); }

  test::TestRegistry registry;
};

// The server goes away in the middle of the batch. The test closes it at
// the start line of the second file, whose missing local files log more
// than the host's page of pipe: the host is held there until the server is
// gone, so the first file's attachments are stored and the third's are not.
TEST_F(HostAttachments, ServerKilledInTheMiddleOfABatchGivesThreeAndTheCount) {
  std::optional<test::FtpServer> server(std::in_place);
  UseStore(registry, *server);
  const std::string one = AttachmentBatch("one.xml", 1, 2, {true});
  const std::string two = AttachmentBatch("two.xml", 3, 1, std::vector<bool>(100, false));
  const std::string three = AttachmentBatch("three.xml", 4, 5, {true, true});
  test::HostProcess host({"--db", registry.path(), "--attach-root", AttachRoot(), one, two, three},
                         dir.File("stderr"));
  const bool atTwo = host.ReadUntil("Започване парсване на файл " + two + "\n");
  server.reset();
  host.ReadToEnd();
  const int status = host.Wait();
  const std::string errors = test::ReadFileBytes(dir.File("stderr"));
  ASSERT_TRUE(atTwo) << host.output() << errors;
  ASSERT_TRUE(WIFEXITED(status)) << errors;
  EXPECT_EQ(WEXITSTATUS(status), 3) << errors;
  EXPECT_EQ(LastLine(errors), CountLine(10)) << errors;
  EXPECT_EQ(LinesBeginning(host.output(), "Attachment not stored: "), 10) << host.output();
  EXPECT_EQ(LinesBeginning(host.output(), "Attachment file not found: "), 100) << host.output();
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM documents"), "8");
  EXPECT_EQ(StoredRows(), "2");
}

TEST_F(HostAttachments, RowThatTheRegistryRefusesGivesThreeAndTheCount) {
  test::FtpServer server;
  UseStore(registry, server);
  registry.PlanFailure("INSERT_INTO_STORAGE", 1, "no room for this file");
  const HostRun run = ImportTwo();
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_EQ(LinesBeginning(run.output, "Attachment not stored: "), 1) << run.output;
  EXPECT_EQ(LastLine(run.output), CountLine(1)) << run.output;
  EXPECT_EQ(StoredRows(), "1");
}

TEST_F(HostAttachments, FtpLoginRefusedAtSetUpGivesThreeAndTheCount) {
  test::FtpServer server;
  UseStore(registry, server);
  registry.SetSystemString(12, test::EncodeFtpLogin(server.user() + "@not-" + server.password(),
                                                    FtpLoginScheme{kLoginKey, 'A', 'A', 13}));
  const HostRun run = ImportTwo();
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_EQ(LinesBeginning(run.output, "Attachment not stored: "), 2) << run.output;
  EXPECT_EQ(LastLine(run.output), CountLine(2)) << run.output;
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM documents"), "2");
}

TEST_F(HostAttachments, MissingLocalFilesLeaveTheStatusZero) {
  test::FtpServer server;
  UseStore(registry, server);
  const HostRun run = ImportTwo(false);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(LinesBeginning(run.output, "Attachment file not found: "), 2) << run.output;
  EXPECT_EQ(run.output.find("not stored"), std::string::npos) << run.output;
}

TEST_F(HostAttachments, RegistryThatNamesNoStoreLeavesTheStatusZero) {
  const HostRun run = ImportTwo();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("not stored"), std::string::npos) << run.output;
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM documents"), "2");
}

// A failed batch keeps its status 1; the count still ends standard error.
TEST_F(HostAttachments, FailedBatchKeepsOneAndStillCounts) {
  test::FtpServer server;
  UseStore(registry, server);
  registry.PlanFailure("INSERT_INTO_STORAGE", 1, "no room for this file");
  const HostRun run = Host({"--db", registry.path(), "--attach-root", AttachRoot(),
                            AttachmentBatch("a.xml", 1, 1, {true}), dir.File("missing.xml")});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(LastLine(run.output), CountLine(1)) << run.output;
}

}  // namespace
}  // namespace keltrix
