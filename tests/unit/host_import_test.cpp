// keltrix-import end to end: the example batch into a fresh registry, its
// attachments onto a real FTP server, a batch stopped by SIGTERM, one
// stopped at once by a second signal, and one killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "FtpServer.h"
#include "HostProgram.h"
#include "TempDir.h"
#include "TestRegistry.h"
#include "TestText.h"

namespace keltrix {
namespace {

namespace fs = std::filesystem;
using test::Cp;
using Rows = std::vector<std::vector<std::string>>;

const std::string kExamples = std::string(KELTRIX_SOURCE_DIR) + "/examples";

class HostImport : public test::HostFixture {
 protected:
  // The example batch as demo.sh imports it.
  static std::vector<std::string> ExampleArgs(const std::string& database) {
    std::vector<std::string> args = {"--db", database, "--person", "Стефка Ангелова Начева", "--dest", "Деловодство",
                                     "--attach-root", kExamples + "/attachments/", "--synonyms",
                                     kExamples + "/synonyms.txt", "--use-input-date"};
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(kExamples))
      if (e.path().extension() == ".xml") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    args.insert(args.end(), files.begin(), files.end());
    return args;
  }
};

TEST_F(HostImport, ExampleBatchLandsWithItsAttachmentsOnTheStore) {
  test::TestRegistry registry;
  test::FtpServer server;
  UseStore(registry, server);
  const test::HostRun run = Host(ExampleArgs(registry.path()));
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* file : {"01-molbi-11.03.2024.xml", "02-писма-12.03.2024.xml", "03-vatreshni-13.03.2024.xml"})
    EXPECT_NE(run.output.find("Започване парсване на файл " + kExamples + "/" + file), std::string::npos) << file;

  EXPECT_EQ(registry.Select("SELECT doc_idtxt FROM documents ORDER BY doc_id"),
            (Rows{{"94-00-117"}, {"94-00-118"}, {"94-00-119"}, {"94-00-117-1"}, {"94-00-120"}, {"94-00-121"}}));
  // The letter answers the application of the first file, found by its
  // number and input date.
  EXPECT_EQ(registry.Value("SELECT p.doc_idtxt FROM documents d JOIN documents p ON p.doc_id = d.doc_old_our "
                           "WHERE d.doc_idtxt = '94-00-117-1'"),
            "94-00-117");
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM resols"), "5");
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM docpropdetail"), "3");
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM doccor"), "1");
  // The same applicant in two files is one correspondent.
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM coresp WHERE cor_egn = '7503124567'"), "1");
  // The synonym file made "М. Иванова" the executor of the letter.
  EXPECT_EQ(registry.Value("SELECT r.res_txt FROM documents d JOIN resolutors_nom r ON r.res_id = d.doc_exec "
                           "WHERE d.doc_idtxt = '94-00-117-1'"),
            Cp("Мария Стоянова Иванова"));

  const Rows stored = registry.Select("SELECT ftps_ftp_name FROM ftp_storage WHERE ftps_id <> 0 ORDER BY ftps_uid");
  ASSERT_EQ(stored.size(), 6u);
  for (const auto& row : stored)
    EXPECT_TRUE(fs::is_regular_file(server.OnDisk(row[0]))) << row[0];

  EXPECT_EQ(SimpleLogLines(), (std::vector<std::string>{
                                  "94-00-117@11.03.2024 09:42\r", "94-00-118@11.03.2024 11:05\r",
                                  "94-00-119@11.03.2024 15:20\r", "94-00-117-1@12.03.2024 10:00\r",
                                  "94-00-120@12.03.2024 13:45\r", "94-00-121@13.03.2024 08:30\r"}));
}

TEST_F(HostImport, CachesGiveTheSameRows) {
  const char* tables[] = {
      "SELECT doc_id, doc_idtxt, doc_old_our, doc_how, doc_direction, doc_ictype, doc_from, doc_type, doc_class, "
      "doc_regid, doc_dest, doc_exec, doc_service, doc_req, doc_trgsubdev, doc_subd, doc_zone, doc_dtclose, "
      "doc_dtend, CAST(doc_about AS VARCHAR(200)) FROM documents ORDER BY doc_id",
      "SELECT * FROM coresp ORDER BY cor_id",
      "SELECT * FROM doccor ORDER BY dc_docid, dc_corid",
      "SELECT res_id, res_num, CAST(res_task AS VARCHAR(200)), res_request, res_pers, res_inputby, res_term, "
      "CAST(res_txt AS VARCHAR(200)), true_pers, data_ans FROM resols ORDER BY res_id, res_num",
      "SELECT * FROM docpropdetail ORDER BY dpd_id",
      "SELECT res_id, res_txt, res_state, res_group FROM resolutors_nom ORDER BY res_id",
      "SELECT * FROM destination_nom ORDER BY dest_id",
      "SELECT doct_id, doct_txt FROM doctype_nom ORDER BY doct_id",
      "SELECT * FROM classtype_nom ORDER BY classt_id",
      "SELECT regind_id, regind_txt, ri_prefix FROM regind_nom ORDER BY regind_id",
      "SELECT service_id, service_txt FROM services ORDER BY service_id",
      "SELECT * FROM subdev ORDER BY sd_id",
  };
  test::TestRegistry plain, cached;
  // Each registry's attachments go to a store of its own, so that both
  // imports succeed whole.
  test::FtpServer plainStore, cachedStore;
  UseStore(plain, plainStore);
  UseStore(cached, cachedStore);
  ASSERT_EQ(Host(ExampleArgs(plain.path())).status, 0);
  std::vector<std::string> args = ExampleArgs(cached.path());
  args.insert(args.begin(), "--caches");
  ASSERT_EQ(Host(args).status, 0);
  for (const char* sql : tables) EXPECT_EQ(plain.Select(sql), cached.Select(sql)) << sql;
}

class HostStop : public test::HostFixture {};

// The host's standard output is a pipe of one page that the test reads a
// byte at a time, so the host can never be more than a page of log lines
// ahead of what the test has read: when the test sees the second file's
// start line, the host is still importing that file (which logs more than a
// page), and SIGTERM is pending before the file ends.
TEST_F(HostStop, SigtermEndsTheBatchAfterTheCurrentFile) {
  test::TestRegistry registry;
  const std::string one = Batch("one.xml", 1, 1), two = Batch("two.xml", 2, 300), three = Batch("three.xml", 302, 1);
  test::HostProcess host({"--db", registry.path(), one, two, three}, dir.File("stderr"));
  const bool signalled = host.ReadUntil("Започване парсване на файл " + two + "\n");
  if (signalled) {
    EXPECT_EQ(kill(host.pid(), SIGTERM), 0);
  }
  host.ReadToEnd();
  const int status = host.Wait();
  const std::string& output = host.output();
  ASSERT_TRUE(signalled) << output;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(output.find("Започване парсване на файл " + three), std::string::npos) << output;
  EXPECT_NE(test::ReadFileBytes(dir.File("stderr")).find("stopped after 2 of 3 files"), std::string::npos);
  EXPECT_EQ(SimpleLogLines().size(), 301u);
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM documents"), "301");
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM documents WHERE doc_idtxt = 'N-302'"), "0");
}

// The library waits on a store that stopped answering after set-up, with
// the production time limits (30 s for the log-in). The first file's
// missing attachments log more than the host's page of pipe, so the host
// is held there until the server is stopped; the second file's document
// N-2 logs its missing first attachment and then waits in the upload of the
// second. Two signals 1 s apart end the host at once: N-2's row stays, its
// attachment and N-3 never come, and the import log has the first file.
TEST_F(HostStop, SecondSignalEndsTheHostAtOnceWhileTheLibraryWaits) {
  for (const int first : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(first == SIGINT ? "SIGINT, then SIGTERM" : "SIGTERM twice");
    test::TempDir logs;
    ::setenv("KELTRIX_LOG_DIR", logs.path().c_str(), 1);
    test::TestRegistry registry;
    test::FtpServer server;
    UseStore(registry, server);
    const std::string one = AttachmentBatch("one.xml", 1, 1, std::vector<bool>(100, false));
    const std::string two = AttachmentBatch("two.xml", 2, 2, {false, true});
    test::HostProcess host({"--db", registry.path(), "--attach-root", AttachRoot(), one, two}, dir.File("stderr"));
    ASSERT_TRUE(host.ReadUntil("Започване парсване на файл " + one + "\n")) << host.output();
    server.Pause();  // the server's destructor lets it go on
    ASSERT_TRUE(host.ReadUntil("Attachment file not found: " + AttachRoot() + "docs\\\\N-2-1.txt\n")) << host.output();
    kill(host.pid(), first);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(host.pid(), SIGTERM);
    const bool ended = host.WaitWithin(std::chrono::seconds(15));
    const int status = host.Wait();
    const std::string errors = test::ReadFileBytes(dir.File("stderr"));
    ASSERT_TRUE(ended) << "still waiting on the server 15 s after the second signal\n" << errors;
    ASSERT_TRUE(WIFEXITED(status)) << errors;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(test::LastLine(errors),
              "keltrix-import: a second signal: stopped at once; the file being imported was not finished and the "
              "import log lacks it");
    EXPECT_EQ(registry.Select("SELECT doc_idtxt FROM documents ORDER BY doc_id"), (Rows{{"N-1"}, {"N-2"}}));
    EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM ftp_storage WHERE ftps_id <> 0"), "0");
    EXPECT_EQ(test::ImportLogLines(logs.path()), std::vector<std::string>{"N-1@\r"});
  }
}

// The import log is written after each file: a host killed once the third
// file has started keeps exactly the lines of the first two.
TEST_F(HostStop, KilledHostKeepsTheLogLinesOfTheFilesItFinished) {
  test::TestRegistry registry;
  const std::string one = Batch("one.xml", 1, 2), two = Batch("two.xml", 3, 3), three = Batch("three.xml", 6, 300);
  test::HostProcess host({"--db", registry.path(), one, two, three}, dir.File("stderr"));
  ASSERT_TRUE(host.ReadUntil("Започване парсване на файл " + three + "\n")) << host.output();
  kill(host.pid(), SIGKILL);
  host.Wait();
  EXPECT_EQ(SimpleLogLines(), (std::vector<std::string>{"N-1@\r", "N-2@\r", "N-3@\r", "N-4@\r", "N-5@\r"}));
}

}  // namespace
}  // namespace keltrix
