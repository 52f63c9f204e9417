// Attachment import driven through the walker against a real sample
// registry and the test FTP server: files recorded as already stored,
// files uploaded from below the attachment folder, paths that leave it (at
// once or by a race), names the walker could not convert, "File153" on the
// row of the file it belongs to, the one log line of each attachment not
// stored, and a server that stops answering.
#include <fcntl.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "FtpTestLimits.h"
#include "ZLBTestReader.h"
#include "foundation/VTMPDir.h"
#include "importer_fixture.h"
#include "platform/net/FtpClient.h"
#include "storage/codefile.h"

namespace keltrix {
namespace {

namespace fs = std::filesystem;

using test::Cp;
using test::Fields;
using test::ImportSetUp;
using test::Rows;
using test::XmlFields;
using test::XmlItem;
using test::XmlList;

const std::string kWay1 = "<Flags><OrgExportWay>1</OrgExportWay></Flags>";

const std::string kNotStored = "Attachment not stored: ";

class Attachments : public test::ImporterFixture {
 protected:
  void TearDown() override {
    ImporterFixture::TearDown();
    SetFtpTimeLimits(TFtpTimeLimits{});
  }
  // The attachment folder, made below the test's own folder.
  std::string Root() const { return files_.path() + "/att/"; }
  // A file below the attachment folder (or, with "../", beside it).
  std::string Put(const std::string& relative, const std::string& bytes) {
    const std::string path = Root() + relative;
    fs::create_directories(fs::path(path).parent_path());
    test::WriteFileBytes(path, bytes);
    return path;
  }
  std::string InitWithRoot(const std::string& root) {
    ImportSetUp s;
    s.attachRoot = root;
    return Init(s);
  }
  int LogLinesStarting(const std::string& start) const {
    return static_cast<int>(std::count_if(log_.begin(), log_.end(),
                                          [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
  }
  // The importer set up with its store on `server`, the tests' short FTP
  // limits and "a.txt" to upload; from then on an upload to a stopped
  // server waits kStoppedMs.
  void SetUpToUploadTo(const test::FtpServer& server) {
    SetFtpTimeLimits(test::QuickFtpLimits());
    UseFtp(server);
    Put("a.txt", "a");
    ASSERT_EQ(InitWithRoot(Root()), "");
    SetLogInLimit(kStoppedMs);
  }
  static constexpr int kStoppedMs = 400;
  static void SetLogInLimit(int milliseconds) {
    TFtpTimeLimits limits = FtpTimeLimits();
    limits.LoginMs = milliseconds;
    SetFtpTimeLimits(limits);
  }
  // The log lines of attachments not stored, in their order.
  std::vector<std::string> NotStoredLines() const {
    std::vector<std::string> lines;
    std::copy_if(log_.begin(), log_.end(), std::back_inserter(lines),
                 [](const std::string& l) { return l.rfind(kNotStored, 0) == 0; });
    return lines;
  }
};

// The regular files below `folder` whose bytes are `bytes`.
int FilesHolding(const std::string& folder, const std::string& bytes) {
  int n = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && test::ReadFileBytes(entry.path().string()) == bytes) ++n;
  return n;
}

std::string DocWith(const std::string& number, const std::vector<Fields>& attachments,
                    const std::string& more = "") {
  return "<Doc>" + XmlFields({{"DocNumber", number}}) + XmlList("DocAttachments", attachments) + more + "</Doc>";
}
// One resolution with the given attachments.
std::string ResolutionWith(const std::vector<Fields>& attachments) {
  return "<Resolutions>" + XmlItem({{"ResTaskText", "t"}}, XmlList("ResAttachments", attachments)) +
         "</Resolutions>";
}

TEST_F(Attachments, RecordedFilesAreCommittedByTheirOwnUnit) {
  // The property detail's insert fails and rolls back after the files.
  reg_.Isql("SET TERM ^ ;\nCREATE TRIGGER no_props FOR docpropdetail BEFORE INSERT AS BEGIN "
            "EXCEPTION e_registry 'props refused'; END^\nSET TERM ; ^\n");
  ASSERT_EQ(Init(), "");
  ASSERT_TRUE(Walk(DocWith("N1",
                           {{{"FileName", "a.pdf"}, {"FileFTPName", "_dir00001/x1.pdf"}, {"FileComment", "c1"},
                             {"File153", "153-a"}},
                            {{"FileName", "b.pdf"}}},
                           ResolutionWith({{{"FileName", "r.pdf"}, {"FileFTPName", "_dir00001/r.pdf"}}}) +
                               XmlList("PropsDetail", {{{"User", Cp("Иван Петров")}, {"Street", "s"}}}))));
  EXPECT_TRUE(Logged(Cp("Грешка при въвеждане на данни за имот DocID = 1")));
  EXPECT_EQ(Select("select ftps_num, ftps_org_num, ftps_org_name, ftps_ftp_name, ftps_comment, ftps_doc153, "
                   "ftps_editstate from ftp_storage where ftps_id = 1 order by ftps_num, ftps_org_num"),
            (Rows{{"0", "1", "a.pdf", "_dir00001/x1.pdf", "c1", "153-a", "3"},
                  {"0", "2", "b.pdf", "", "", "<null>", "3"},
                  {"1", "1", "r.pdf", "_dir00001/r.pdf", "", "<null>", "3"}}));
}

TEST_F(Attachments, LocalFilesAreUploadedUnchanged) {
  test::FtpServer server;
  UseFtp(server);
  std::string binary;
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>(i * 7 % 256);
  Put("sub/a.txt", binary);
  Put("r.txt", "resolution file");
  const std::string absolute = Put("abs.txt", "absolute path inside the folder");
  ASSERT_EQ(InitWithRoot(Root()), "");
  ASSERT_TRUE(Walk(DocWith("N1",
                           {{{"FileName", "a.txt"}, {"FileFTPName", "sub/x.txt"}, {"File153", "F1"}},
                            {{"FileName", absolute}}},
                           ResolutionWith({{{"FileName", "r.txt"}}})),
                   kWay1));
  const Rows rows = Select("select ftps_num, ftps_org_num, ftps_org_name, ftps_doc153, ftps_ftp_name from ftp_storage "
                           "where ftps_id = 1 order by ftps_num, ftps_org_num");
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::vector<std::string>> expected{
      {"0", "1", "a.txt", "F1"}, {"0", "2", "abs.txt", "<null>"}, {"1", "1", "r.txt", "<null>"}};
  const std::string contents[] = {binary, "absolute path inside the folder", "resolution file"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(std::vector<std::string>(rows[i].begin(), rows[i].begin() + 4), expected[i]);
    EXPECT_EQ(test::ReadFileBytes(server.OnDisk(rows[i][4])), contents[i]) << rows[i][4];
  }
}

TEST_F(Attachments, ArchiveModeUploadsAnArchiveOfTheFile) {
  test::FtpServerOptions options;
  options.user = "dx";
  test::FtpServer server(options);
  UseFtp(server);
  const std::string content(40000, 'z');
  Put("big.doc", content);
  ASSERT_EQ(InitWithRoot(Root()), "");
  ASSERT_TRUE(Walk(DocWith("N1", {{{"FileName", "big.doc"}, {"FileFTPName", "/"}}}), kWay1));
  const std::string remote = Value("select ftps_ftp_name from ftp_storage where ftps_id = 1");
  std::string stored = test::ReadFileBytes(server.OnDisk(remote));
  EXPECT_LT(stored.size(), content.size());
  ScrambleArchiveHead(stored, kArchiveKey);
  const test::ParsedArchive archive = test::ParseArchive(stored);
  ASSERT_EQ(archive.members.size(), 1u);
  EXPECT_EQ(archive.members[0].content, content);
}

TEST_F(Attachments, PathsThatLeaveTheFolderAndMissingFilesAreLoggedAndTheWalkGoesOn) {
  test::FtpServer server;
  UseFtp(server);
  test::WriteFileBytes(files_.File("secret.txt"), "not for the store");
  Put("sub/ok.txt", "ok");
  Put("ok2.txt", "ok2");
  fs::create_symlink(files_.File("secret.txt"), Root() + "sub/link.txt");
  ASSERT_EQ(InitWithRoot(Root()), "");
  ASSERT_TRUE(Walk(DocWith("N1",
                           {{{"FileName", "secret.txt"}, {"FileFTPName", "../"}},
                            {{"FileName", "link.txt"}, {"FileFTPName", "sub/"}},
                            {{"FileName", files_.File("secret.txt")}},
                            {{"FileName", "missing.txt"}, {"FileFTPName", "sub/"}},
                            {{"FileName", Root() + "sub"}},
                            {{"FileName", "ok.txt"}, {"FileFTPName", "sub/"}}}) +
                       DocWith("N2", {{{"FileName", "ok2.txt"}, {"FileFTPName", "/"}}}),
                   kWay1));
  EXPECT_EQ(LogLinesStarting("Attachment not stored: "), 3);
  EXPECT_TRUE(Logged("Attachment not stored: " + Root() + "..\\\\secret.txt : outside the attachment folder"));
  EXPECT_EQ(LogLinesStarting("Attachment file not found: "), 2);
  EXPECT_EQ(Select("select ftps_id, ftps_org_num, ftps_org_name from ftp_storage where ftps_id > 0 "
                   "order by ftps_id"),
            (Rows{{"1", "1", "ok.txt"}, {"2", "1", "ok2.txt"}}));
  for (const auto& entry : fs::recursive_directory_iterator(server.root())) {
    if (entry.is_regular_file()) {
      EXPECT_NE(test::ReadFileBytes(entry.path().string()), "not for the store");
    }
  }
}

TEST_F(Attachments, File153GoesToTheRowOfTheFileJustStored) {
  test::FtpServer server;
  UseFtp(server);
  // Document 1 had two attachments before this import.
  reg_.Isql("insert into ftp_storage (ftps_id, ftps_num, ftps_org_num, ftps_org_name) values (1, 0, 1, 'old1');"
            "insert into ftp_storage (ftps_id, ftps_num, ftps_org_num, ftps_org_name) values (1, 0, 2, 'old2');");
  Put("ok.txt", "ok");
  ASSERT_EQ(InitWithRoot(Root()), "");
  ASSERT_TRUE(Walk(DocWith("N1", {{{"FileName", "missing.txt"}, {"FileFTPName", "/"}, {"File153", "X"}},
                                  {{"FileName", "ok.txt"}, {"FileFTPName", "/"}, {"File153", "Y"}}}),
                   kWay1));
  EXPECT_EQ(Select("select ftps_org_num, ftps_org_name, ftps_doc153 from ftp_storage where ftps_id = 1 "
                   "order by ftps_org_num"),
            (Rows{{"1", "old1", "<null>"}, {"2", "old2", "<null>"}, {"3", "ok.txt", "Y"}}));
}

TEST_F(Attachments, OtherWayStoresNothingAndUpdatesTheRowOfItsPosition) {
  reg_.Isql("insert into ftp_storage (ftps_id, ftps_num, ftps_org_num, ftps_org_name) values (1, 0, 1, 'old1');");
  Put("a.txt", "a");
  ASSERT_EQ(InitWithRoot(Root()), "");
  ASSERT_TRUE(Walk(DocWith("N1", {{{"FileName", "a.txt"}, {"FileFTPName", "/"}, {"File153", "W"}}}),
                   "<Flags><OrgExportWay>2</OrgExportWay></Flags>"));
  EXPECT_EQ(Select("select ftps_org_num, ftps_org_name, ftps_doc153 from ftp_storage where ftps_id = 1"),
            (Rows{{"1", "old1", "W"}}));
}

TEST_F(Attachments, UploadWithoutAFolderOrAStoreIsLogged) {
  Put("a.txt", "a");
  struct Case {
    std::string root, line;
  } cases[] = {
      {"", "Attachment not uploaded, no attachment folder is set: \\\\a.txt"},
      {Root(), "Attachment not uploaded, the registry names no file store: " + Root() + "\\\\a.txt"},
  };
  for (const Case& c : cases) {
    log_.clear();
    ASSERT_EQ(InitWithRoot(c.root), "");
    ASSERT_TRUE(Walk(DocWith("N1", {{{"FileName", "a.txt"}, {"FileFTPName", "/"}}}), kWay1));
    EXPECT_TRUE(Logged(c.line)) << c.line;
    importer_.reset();
  }
  EXPECT_EQ(reg_.Value("select count(*) from ftp_storage"), "0");
}

// Below the folder, sub/ holds the file; sub_alt is a symbolic link to a
// folder outside with a file of the same name, and the two names are
// swapped all the while. What is stored is what was checked.
TEST_F(Attachments, FileSwappedForAnOutsideOneWhileBeingStoredNeverLeavesTheFolder) {
  test::FtpServer server;
  UseFtp(server);
  Put("sub/file.txt", "inside");
  fs::create_directory(files_.File("outside"));
  test::WriteFileBytes(files_.File("outside/file.txt"), "outside");
  fs::create_directory_symlink(files_.File("outside"), Root() + "sub_alt");
  ASSERT_EQ(InitWithRoot(Root()), "");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string a = Root() + "sub", b = Root() + "sub_alt";
    while (!stop) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  const std::vector<Fields> attachments(300, Fields{{"FileName", "file.txt"}, {"FileFTPName", "sub/x"}});
  const bool walked = Walk(DocWith("N1", attachments), kWay1);
  stop = true;
  swapper.join();
  ASSERT_TRUE(walked);
  const Rows rows = Select("select ftps_org_name, ftps_ftp_name from ftp_storage where ftps_id = 1");
  for (const auto& row : rows) {
    EXPECT_EQ(row[0], "file.txt");
    EXPECT_EQ(test::ReadFileBytes(server.OnDisk(row[1])), "inside") << row[1];
  }
  EXPECT_EQ(FilesHolding(server.root(), "outside"), 0);
  EXPECT_EQ(FilesHolding(work_.path(), "outside"), 0);  // nor among the staged copies
  EXPECT_EQ(rows.size() + NotStoredLines().size(), attachments.size());
}

// The folder is named through a symbolic link, its real name holds letters
// that CP1251 lacks, and a link inside it points to a file inside it.
TEST_F(Attachments, RootThroughALinkAndLinksThatStayInsideAreStored) {
  test::FtpServer server;
  UseFtp(server);
  const std::string real = files_.File("\xE6\x97\xA5\xE6\x9C\xAC");  // "日本" in UTF-8, on disk
  fs::create_directories(real + "/sub");
  test::WriteFileBytes(real + "/sub/a.txt", "A");
  fs::create_symlink("sub/a.txt", real + "/alias.txt");
  fs::create_directory_symlink(real, files_.File("link"));
  ASSERT_EQ(InitWithRoot(files_.File("link") + "/"), "");
  ASSERT_TRUE(Walk(DocWith("N1", {{{"FileName", "a.txt"}, {"FileFTPName", "sub/"}},
                                  {{"FileName", "alias.txt"}, {"FileFTPName", "/"}}}),
                   kWay1));
  EXPECT_TRUE(NotStoredLines().empty()) << ::testing::PrintToString(NotStoredLines());
  const Rows rows = Select("select ftps_org_name, ftps_ftp_name from ftp_storage where ftps_id = 1 "
                           "order by ftps_org_num");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    EXPECT_EQ(row[0], "a.txt");  // the name of the file the link leads to
    EXPECT_EQ(test::ReadFileBytes(server.OnDisk(row[1])), "A");
  }
}

// A name the walker could not convert to CP1251 arrives with "?" in place
// of each such letter (here from character references, as a UTF-8 file
// gives them); a file that really bears the "?" is not taken for it.
TEST_F(Attachments, NameThatCp1251CouldNotHoldIsRefusedNeverReplaced) {
  test::FtpServer server;
  UseFtp(server);
  Put("??.txt", "a file that bears the question marks");
  Put("?/a.txt", "a file in a folder that bears one");
  ASSERT_EQ(InitWithRoot(Root()), "");
  const std::string attachments =
      "<DocAttachments><Item><FileName>&#26085;&#26412;.txt</FileName><FileFTPName>/</FileFTPName></Item>"
      "<Item><FileName>a.txt</FileName><FileFTPName>&#26085;/a.txt</FileFTPName></Item></DocAttachments>";
  ASSERT_TRUE(Walk("<Doc><DocNumber>N1</DocNumber>" + attachments + "</Doc>", kWay1));
  const std::string why = " : \"?\" stands for a character that Windows-1251 lacks";
  EXPECT_EQ(NotStoredLines(), (std::vector<std::string>{kNotStored + Root() + "\\\\??.txt" + why,
                                                        kNotStored + Root() + "?\\\\a.txt" + why}));
  EXPECT_EQ(Value("select count(*) from ftp_storage where ftps_id = 1"), "0");
}

// Each way an attachment whose file exists can fail to be stored gives one
// line; a missing file and the other export ways give none.
TEST_F(Attachments, EveryAttachmentNotStoredGetsOneLineAndNoOtherLineBeginsSo) {
  test::FtpServer server;
  UseFtp(server);
  test::WriteFileBytes(files_.File("secret.txt"), "not for the store");
  Put("ok.txt", "ok");
  ASSERT_EQ(InitWithRoot(Root()), "");
  const Fields ok{{"FileName", "ok.txt"}, {"FileFTPName", "/"}};
  Fields longComment = ok;
  longComment.push_back({"FileComment", std::string(5000, 'c')});  // the column holds 4000
  ASSERT_TRUE(Walk(DocWith("N1", {{{"FileName", "secret.txt"}, {"FileFTPName", "../"}},
                                  longComment,
                                  {{"FileName", "missing.txt"}, {"FileFTPName", "/"}},
                                  ok}),
                   kWay1));
  ASSERT_TRUE(Walk(DocWith("N2", {ok}), "<Flags><OrgExportWay>2</OrgExportWay></Flags>"));
  fs::permissions(test::Utf8(WorkDir()), fs::perms(0755));
  ASSERT_TRUE(Walk(DocWith("N3", {ok}), kWay1));
  fs::permissions(test::Utf8(WorkDir()), fs::perms(0700));
  fs::remove_all(server.OnDisk("_dir00001"));
  ASSERT_TRUE(Walk(DocWith("N4", {ok}), kWay1));

  const std::vector<std::string> lines = NotStoredLines();
  const char* reasons[] = {"outside the attachment folder", "INSERT_INTO_STORAGE failed", "staging folder",
                           "upload of"};
  ASSERT_EQ(lines.size(), std::size(reasons)) << ::testing::PrintToString(lines);
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_NE(lines[i].find(std::string(" : ") + reasons[i]), std::string::npos) << lines[i];
  EXPECT_NE(lines[1].find("was removed again"), std::string::npos) << lines[1];
  EXPECT_EQ(LogLinesStarting("Attachment file not found: "), 1);
  EXPECT_EQ(Select("select ftps_id from ftp_storage where ftps_id > 0"), (Rows{{"1"}}));
  EXPECT_EQ(FilesHolding(server.root(), "ok"), 0);  // the directory went with the one file stored
}

// A store that is off from set-up although the registry names one: each
// attachment whose file exists is one line. A registry without a store is
// no failure of the store.
TEST_F(Attachments, StoreOffFromSetUpGivesALineForEachAttachment) {
  Put("a.txt", "a");
  struct Case {
    const char* name;
    std::function<void(test::FtpServer&)> prepare;
    std::string reason;  // in each line; empty: no line
  } cases[] = {
      {"refused log-in",
       [&](test::FtpServer& server) {
         reg_.SetSystemString(12, test::EncodeFtpLogin(server.user() + "@wrong",
                                                       FtpLoginScheme{kFtpLoginKey, 'A', 'A', 13}));
       },
       "530"},
      {"failed directory test",
       [](test::FtpServer& server) { test::WriteFileBytes(server.OnDisk("_dir00001"), "a file"); }, "550"},
      {"missing login key",
       [&](test::FtpServer&) { test::WriteFileBytes(settings_.File("keltrix.conf"), "archive_scramble_key=x\n"); },
       "setting ftp_login_key is missing"},
      {"login key of the wrong length",
       [&](test::FtpServer&) { test::WriteFileBytes(settings_.File("keltrix.conf"), "ftp_login_key=short\n"); },
       "setting ftp_login_key must have 13 characters"},
      {"no login", [&](test::FtpServer&) { reg_.SetSystemString(12, ""); }, "row 12 holds no FTP login"},
      {"unsupported kind", [&](test::FtpServer&) { reg_.SetSystemString(11, "#archive"); }, "unsupported storage"},
      {"no store named", [&](test::FtpServer&) { reg_.SetSystemString(11, ""); }, ""},
  };
  const std::string conf = test::ReadFileBytes(settings_.File("keltrix.conf"));
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FtpServer server;
    UseFtp(server);
    c.prepare(server);
    log_.clear();
    InitWithRoot(Root());
    const auto doc = [&] {
      return DocWith("N" + std::to_string(++number), {{{"FileName", "a.txt"}, {"FileFTPName", "/"}}});
    };
    ASSERT_TRUE(Walk(doc() + doc() + DocWith("M" + std::to_string(number), {{{"FileName", "missing.txt"}}}),
                     kWay1));
    const std::vector<std::string> lines = NotStoredLines();
    ASSERT_EQ(lines.size(), c.reason.empty() ? 0u : 2u) << ::testing::PrintToString(log_);
    for (const std::string& line : lines) EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    importer_.reset();
    test::WriteFileBytes(settings_.File("keltrix.conf"), conf);
  }
  EXPECT_EQ(LogLinesStarting("Attachment not uploaded, the registry names no file store: "), 3);
  EXPECT_EQ(reg_.Value("select count(*) from documents"), std::to_string(number / 2 * 3));
  EXPECT_EQ(reg_.Value("select count(*) from ftp_storage where ftps_id > 0"), "0");
}

// The server stops (SIGSTOP) after set-up: each upload waits out its log-in
// limit until three in a row have, and then the store is off for the rest
// of its life, for later imports too; what needs no FTP server goes on. A
// new set-up tries the server again.
TEST_F(Attachments, ServerThatStopsAnsweringTurnsTheStoreOffAfterThreeTimeOuts) {
  test::FtpServer server;
  SetUpToUploadTo(server);
  const int setUpConnections = server.Connections();
  server.Pause();
  const std::vector<Fields> two(2, Fields{{"FileName", "a.txt"}, {"FileFTPName", "/"}});
  ASSERT_TRUE(Walk(DocWith("N1", two) + DocWith("N2", two) + DocWith("N3", two), kWay1));
  ASSERT_TRUE(Walk(DocWith("N4", two), kWay1));  // a later ImportFromXML of the same set-up

  const std::vector<std::string> lines = NotStoredLines();
  ASSERT_EQ(lines.size(), 8u) << ::testing::PrintToString(log_);
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_NE(lines[i].find(i < 3 ? "timed out" : "the file store is off: 3 uploads in a row ran out of time"),
              std::string::npos)
        << lines[i];
  const std::string off = "File store off until the library is set up again: 3 uploads in a row ran out of time";
  ASSERT_EQ(LogLinesStarting(off), 1);
  // It follows the third time-out's line.
  const auto offLine =
      std::find_if(log_.begin(), log_.end(), [&](const std::string& l) { return l.rfind(off, 0) == 0; });
  EXPECT_EQ(std::count_if(log_.begin(), offLine, [](const std::string& l) { return l.rfind(kNotStored, 0) == 0; }),
            3);
  EXPECT_EQ(FilesHolding(work_.path(), "a"), 3);  // staged before each of the three uploads only

  // Once it answers again, it turns out that no connection came after the third.
  server.Resume();
  TFtpClient probe("127.0.0.1", server.port(), server.user(), server.password());
  probe.Connect(2000, 2000);
  probe.Quit();
  EXPECT_EQ(server.Connections(), setUpConnections + 3 + 1);

  ASSERT_TRUE(Walk(DocWith("N5", {{{"FileName", "old.pdf"}, {"FileFTPName", "_dir00001/old.pdf"},
                                   {"File153", "F"}}})));
  EXPECT_EQ(Select("select ftps_org_name, ftps_doc153 from ftp_storage where ftps_id = 5"), (Rows{{"old.pdf", "F"}}));
  EXPECT_EQ(reg_.Value("select count(*) from documents"), "5");

  SetFtpTimeLimits(test::QuickFtpLimits());
  ASSERT_EQ(InitWithRoot(Root()), "");
  ASSERT_TRUE(Walk(DocWith("N6", {two[0]}), kWay1));
  EXPECT_EQ(Select("select ftps_org_name from ftp_storage where ftps_id = 6"), (Rows{{"a.txt"}}));
}

// Two time-outs, an upload the server answers (and fails), three more: only
// the last three in a row turn the store off.
TEST_F(Attachments, AnsweredUploadStartsTheCountOfTimeOutsAgain) {
  test::FtpServer server;
  SetUpToUploadTo(server);
  server.Pause();
  int seen = 0;
  onLog_ = [&](const std::string& line) {
    if (line.rfind(kNotStored, 0) != 0) return;
    if (++seen == 2) {
      fs::remove_all(server.OnDisk("_dir00001"));  // the next upload is refused
      SetLogInLimit(5000);                          // however busy the machine
      server.Resume();
    } else if (seen == 3) {
      SetLogInLimit(kStoppedMs);
      server.Pause();
    }
  };
  const std::vector<Fields> seven(7, Fields{{"FileName", "a.txt"}, {"FileFTPName", "/"}});
  ASSERT_TRUE(Walk(DocWith("N1", seven), kWay1));
  onLog_ = nullptr;
  server.Resume();
  const std::vector<std::string> lines = NotStoredLines();
  ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(log_);
  const char* reasons[] = {"timed out", "timed out", "550", "timed out", "timed out", "timed out",
                           "the file store is off"};
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(reasons[i]), std::string::npos) << lines[i];
  EXPECT_EQ(LogLinesStarting("File store off until the library is set up again: "), 1);
}

// A refused connection fails at once and is no sign of a silent server.
TEST_F(Attachments, RefusedConnectionsNeverTurnTheStoreOff) {
  auto server = std::make_unique<test::FtpServer>();
  SetUpToUploadTo(*server);
  server.reset();
  const std::vector<Fields> four(4, Fields{{"FileName", "a.txt"}, {"FileFTPName", "/"}});
  ASSERT_TRUE(Walk(DocWith("N1", four), kWay1));
  const std::vector<std::string> lines = NotStoredLines();
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(log_);
  for (const std::string& line : lines) EXPECT_NE(line.find("Connection refused"), std::string::npos) << line;
  EXPECT_EQ(LogLinesStarting("File store off"), 0);
  EXPECT_EQ(Imp().Storage()->Kind(), 2);
}

}  // namespace
}  // namespace keltrix
