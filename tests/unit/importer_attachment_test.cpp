// Attachment import driven through the walker against a real sample
// registry and the test FTP server: files recorded as already stored,
// files uploaded from below the attachment folder, paths that leave it,
// and "File153" on the row of the file it belongs to.
#include <filesystem>

#include "ZLBTestReader.h"
#include "importer_fixture.h"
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

class Attachments : public test::ImporterFixture {
 protected:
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
};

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
  EXPECT_EQ(LogLinesStarting("Attachment outside the attachment folder, not uploaded: "), 3);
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
      {Root(), "Attachment not stored: " + Root() + "\\\\a.txt : the file store is off; " + Root() +
                   "a.txt is not stored"},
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

}  // namespace
}  // namespace keltrix
