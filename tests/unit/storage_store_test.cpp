/*
 * Runs a file store against a scratch registry and a test FTP server, and checks what ends up in
 * the server's folder, the ftp_storage rows and the staging folder. A typical test writes the
 * settings rows, opens a connection with a TStorage on it, calls Init, stores files and last reads
 * the rows back. That reading closes the connection, so the store is questioned before it. Message
 * sinks, log and FTP time limits are process-wide, and the fixture sets them anew for each test.
 * Tests without a fixture cover comment tags and the counting of time-outs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AsNobody.h"
#include "FtpLoginWriter.h"
#include "FtpServer.h"
#include "FtpTestLimits.h"
#include "TempDir.h"
#include "TestRegistry.h"
#include "TestText.h"
#include "foundation/IBXMan.h"
#include "foundation/ODSLog.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/MessageSink.h"
#include "storage/FTP_Access.h"
#include "storage/Storage.h"
#include "storage/ZLIBArchive.h"
#include "storage/codefile.h"

namespace keltrix {
namespace {

namespace fs = std::filesystem;

using test::Cp;
using test::FtpServer;
using test::FtpServerOptions;
using Rows = std::vector<std::vector<std::string>>;

// This one value goes both into the settings file and into ScrambleLogin. If the two differed,
// Init would not get back the login that UseServer wrote.
const std::string kLoginKey = "KQZXWVUTSRPON";
const std::string kArchiveKey = "ABCDEFGHIJ";

// The stored form of a login that the descrambler turns back into `plain`.
std::string ScrambleLogin(const std::string& plain) {
  // Base letters 'A' and 'A' and modulus 13 have to equal the values ReadFtpLoginScheme reports,
  // because the store takes only the key from the settings file.
  return test::EncodeFtpLogin(plain, FtpLoginScheme{kLoginKey, 'A', 'A', 13});
}

// The order of calls is Settings or UseServer, then Open, then Init on the store. Select ends that
// life: the reference Open returned is dead afterwards, and a test that goes on has to call Open
// again.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string conf = settings_.File("keltrix.conf");
    test::WriteFileBytes(conf, "ftp_login_key=" + kLoginKey + "\narchive_scramble_key=" + kArchiveKey + "\n");
    // A settings file with mode 0644 is refused with an exception, so the mode is set here and not
    // left to the umask.
    chmod(conf.c_str(), 0600);
    setenv("KELTRIX_SETTINGS", conf.c_str(), 1);
    SetFtpTimeLimits(test::QuickFtpLimits());
    // Both sinks capture `this`, so TearDown has to replace them before the fixture goes away.
    // Tests read the collected texts from messages_ and debug_.
    SetMessageSinkForTest([this](const std::string& text) { messages_.push_back(text); });
    SetDebugOutputForTest([this](const std::string& line) { debug_.push_back(line); });
    InitLog(false, false);
    LogEnabled = true;
  }
  // The store goes before the connection it was built on. The sinks are emptied after that, so
  // whatever the store reports while closing still reaches live vectors.
  void TearDown() override {
    store_.reset();
    db_.reset();
    SetMessageSinkForTest({});
    SetDebugOutputForTest({});
    ResetLogForTest();
    unsetenv("KELTRIX_SETTINGS");
  }

  // Rows 11 and 12 (and any further SQL), written before this process connects.
  void Settings(const std::string& location, const std::string& login, const std::string& more = "") {
    // The texts go into the SQL unescaped, so an apostrophe in them has to be doubled by the
    // caller. `more` needs its own closing semicolons, because commit follows directly.
    reg_.Isql("update system_strings set sys_str = '" + location + "' where sys_id = 11;\n" +
              "update system_strings set sys_str = '" + login + "' where sys_id = 12;\n" + more + "commit;\n");
  }
  // The location is the server's host text plus a slash, and the login is user@password with the
  // server's own password. The user has to be one the server accepts, so tests that want "dx" set
  // it in the server options as well.
  void UseServer(const FtpServer& server, const std::string& user = "keltrix", const std::string& more = "") {
    Settings(server.host() + "/", ScrambleLogin(user + "@" + server.password()), more);
  }
  // A store that stages in Staging, the test's own staging folder unless
  // given.
  TStorage& Open(const std::string& Staging = "") {
    // db_ is replaced before store_, so a test that opens more than once first drops both, by hand
    // or through Select. Otherwise the old store would outlive its connection.
    db_ = TIBXMan::CreateWithLogin(reg_.path(), "SYSDBA", "", "", "");
    db_->fRaiseErrors = true;
    store_ = std::make_unique<TStorage>(*db_, Staging.empty() ? staging_.path() + "/" : Staging);
    return *store_;
  }
  // Closes this process's connection (committing) and reads through isql.
  Rows Select(const std::string& sql) {
    // Any value a test still needs from the store, such as LastError or a uid, has to be taken
    // before this call.
    store_.reset();
    db_.reset();
    return reg_.Select(sql);
  }
  // The file is created under its UTF-8 name, but the path returned is the Cp form that StoreFile
  // is given. A test that needs the file on disk again converts it back with test::Utf8.
  std::string Source(const std::string& utf8Name, const std::string& bytes) {
    test::WriteFileBytes(files_.File(utf8Name), bytes);
    return Cp(files_.File(utf8Name));
  }
  // Counts entries in the fixture's default staging folder. Files staged in a folder passed to
  // Open are not seen here.
  std::size_t StagedFiles() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(staging_.path())) ++n;
    return n;
  }

  // Members are destroyed in reverse order: store_, then db_, then the registry, then the folders.
  // Keep each one below what it depends on.
  test::TempDir settings_, staging_, files_;
  test::TestRegistry reg_;
  std::unique_ptr<TIBXMan> db_;
  std::unique_ptr<TStorage> store_;
  std::vector<std::string> messages_, debug_;
};

// A value runs from its tag to the next marker or the end of the text, and tag and value are both
// cut out. The first three rows form a chain, each rest being the next text: "@" yields "5;7",
// "{>" yields "COPY", "[>" yields the note. The last two rows hold the length limit: after 997
// characters the second "@" still ends the value, after 998 it becomes the value's 999th character
// and nothing behind it is kept.
TEST(StorageComment, TaggedPartsAreCutOut) {
  struct Case {
    std::string text, tag, value, rest;
  } cases[] = {
      {"scan @5;7{>COPY[>see page 2", "@", "5;7", "scan {>COPY[>see page 2"},
      {"scan {>COPY[>see page 2", "{>", "COPY", "scan [>see page 2"},
      {"scan [>see page 2", "[>", "see page 2", "scan "},
      {"@12@13", "@", "12", "@13"},
      {"no markers", "@", "", "no markers"},
      {"{>", "{>", "", ""},
      {"a@" + std::string(997, 'x') + "@b", "@", std::string(997, 'x'), "a@b"},
      {"a@" + std::string(998, 'x') + "@b", "@", std::string(998, 'x') + "@", "a"},
  };
  for (const Case& c : cases) {
    std::string text = c.text, value;
    // Text and value are both changed in place, so the loop works on a copy and the case's own
    // text stays available for the failure message, cut to 40 characters.
    ExtractTagValue(c.tag, text, value);
    EXPECT_EQ(value, c.value) << c.text.substr(0, 40);
    EXPECT_EQ(text, c.rest) << c.text.substr(0, 40);
  }
}

// Kind 0 means no store, because the location or the login is empty. A location starting with '#'
// gives 1, any other gives 2. The login splits at its first '@', so "Dave@pw@x" has the password
// "pw@x", and a login without '@' is all password.
TEST_F(Store, SettingsGiveTheKind) {
  struct Case {
    std::string location, login;
    int kind;
    std::string user, password;
  } cases[] = {
      {"", ScrambleLogin("u@p"), 0, "", ""},
      {"srv/docs", "", 0, "", ""},
      {"#other", "", 0, "", ""},
      {"#other", ScrambleLogin("u@p"), 1, "u", "p"},
      {"srv/docs", ScrambleLogin("Dave@pw@x"), 2, "Dave", "pw@x"},
      {"srv/docs", ScrambleLogin("nopassword"), 2, "", "nopassword"},
  };
  for (const Case& c : cases) {
    Settings(c.location, c.login);
    TStorage& s = Open();
    std::string location, user, password;
    s.ReadSettings(location, user, password);
    EXPECT_EQ(s.Kind(), c.kind) << c.location;
    EXPECT_EQ(user, c.user) << c.location;
    EXPECT_EQ(password, c.password) << c.location;
    // The location is reported even when the empty login makes the kind 0, as for "srv/docs". A
    // '#' location comes back empty.
    const bool named = !c.location.empty() && c.location[0] != '#';
    EXPECT_EQ(location, named ? c.location : "") << c.location;
    // The next round writes its rows through isql before it connects, so this connection has to be
    // closed first, store before database.
    store_.reset();
    db_.reset();
  }
}

// Kind 1 makes Init raise, but the object stays usable: StoreFile still copies the source into
// staging and then returns 0, its value for "not stored".
TEST_F(Store, UnsupportedKindRaisesAndThenOnlyStages) {
  Settings("#other", ScrambleLogin("u@p"));
  TStorage& s = Open();
  try {
    s.Init();
    FAIL() << "Init should raise";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unsupported Storage");
  }
  const std::string source = Source("a.txt", "abc");
  // The source is made readable by others on purpose. With a private source, a copy that merely
  // took over its mode would pass unnoticed.
  chmod(test::Utf8(source).c_str(), 0644);
  EXPECT_EQ(s.StoreFile(7, 0, source, "", 0, 3), 0);
  ASSERT_EQ(StagedFiles(), 1u);
  // The staged copy is private, whatever the source's mode.
  for (const auto& e : fs::directory_iterator(staging_.path())) {
    EXPECT_EQ(test::ReadFileBytes(e.path().string()), "abc");
    EXPECT_EQ(fs::status(e.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
}

// Without a login Init is silent and StoreFile returns 0 before it stages anything. RegisterFile
// needs no server: it writes the row, returns the number it was given (4), and takes the comment
// apart by the same tags, "@1{>COPY" giving code ids "1" and type "COPY".
TEST_F(Store, NoLoginMeansNoStoreAndNoStagingButRegistrationWorks) {
  Settings("srv/docs", "");
  TStorage& s = Open();
  s.Init();
  EXPECT_EQ(s.Kind(), 0);
  EXPECT_EQ(s.StoreFile(7, 0, Source("a.txt", "abc"), "", 0, 3), 0);
  EXPECT_EQ(StagedFiles(), 0u);
  EXPECT_EQ(s.RegisterFile(7, 0, 4, "old.pdf", "_dir00001/old.pdf", "@1{>COPY", 0, 3), 4);
  const Rows rows = Select("select ftps_org_num, ftps_org_name, ftps_ftp_name, ftps_codeids, ftps_type "
                           "from ftp_storage where ftps_id = 7");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"4", "old.pdf", "_dir00001/old.pdf", "1", "COPY"}));
}

TEST_F(Store, MissingLoginKeyLeavesTheStoreOffAndSaysSo) {
  FtpServer server;
  UseServer(server);
  const std::string conf = settings_.File("keltrix.conf");
  // The login row is a good one and the server is running, so the absent key is the one thing that
  // can turn the store off. The reason has to show up in LastError, in one message and in the
  // debug output.
  test::WriteFileBytes(conf, "archive_scramble_key=" + kArchiveKey + "\n");
  TStorage& s = Open();
  s.Init();
  EXPECT_EQ(s.Kind(), 0);
  EXPECT_EQ(s.LastError(), "setting ftp_login_key is missing");
  EXPECT_EQ(messages_, (std::vector<std::string>{"setting ftp_login_key is missing"}));
  bool logged = false;
  for (const auto& line : debug_)
    logged |= line.find("TStorage.TestFTPDir  : setting ftp_login_key is missing") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_FALSE(fs::exists(server.OnDisk("_dir00001")));  // no connection was made
}

// Directories are recorded in the same table as attachments, told apart by ftps_id 0. Their number
// is in ftps_num and their name, with a closing slash, in ftps_org_name.
TEST_F(Store, FirstInitMakesAndRecordsDirectoryOne) {
  FtpServer server;
  UseServer(server);
  TStorage& s = Open();
  s.Init();
  EXPECT_EQ(s.Kind(), 2);
  EXPECT_FALSE(s.ArchiveMode());
  EXPECT_TRUE(fs::is_directory(server.OnDisk("_dir00001")));
  EXPECT_TRUE(messages_.empty());
  const Rows rows =
      Select("select ftps_id, ftps_num, ftps_org_num, ftps_org_name from ftp_storage where ftps_id = 0");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"0", "1", "0", "_dir00001/"}));
}

TEST_F(Store, ExistingDirectoryIsRecordedWhateverTheMkdReplySays) {
  FtpServerOptions o;
  // The server refuses MKD although the directory is there. Init has to go by whether the
  // directory can be used, since a refusal alone does not tell "exists already" from a real
  // failure.
  o.mkdReply = "550 Create directory operation failed.";
  FtpServer server(o);
  fs::create_directory(server.OnDisk("_dir00001"));
  UseServer(server);
  TStorage& s = Open();
  s.Init();
  EXPECT_EQ(s.Kind(), 2);
  EXPECT_EQ(s.StoreFile(7, 0, Source("a.txt", "abc"), "", 0, 3), 1) << s.LastError();
  EXPECT_EQ(Select("select ftps_org_name from ftp_storage where ftps_id = 0"), (Rows{{"_dir00001/"}}));
}

// The counterpart of the test above: the name is taken, but not by a directory. Init has to
// notice, report it once and leave no directory row that a later run would rely on.
TEST_F(Store, FileOfTheDirectorysNameTurnsTheStoreOff) {
  FtpServer server;
  test::WriteFileBytes(server.OnDisk("_dir00001"), "not a directory");
  UseServer(server);
  TStorage& s = Open();
  s.Init();
  EXPECT_EQ(s.Kind(), 0);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(Select("select ftps_uid from ftp_storage where ftps_id = 0").empty());
}

TEST_F(Store, StoredFileArrivesAndIsRecorded) {
  FtpServer server;
  UseServer(server);
  TStorage& s = Open();
  s.Init();
  std::string content;
  // Because 31 is odd, i * 31 runs through all 256 byte values before it repeats. The content
  // therefore holds zero bytes and line ends, which a text-mode transfer or a C string would
  // damage.
  for (int i = 0; i < 100000; ++i) content += static_cast<char>(i * 31);
  int uid = 0;
  int calls = 0, storedUid = 0;
  // The callback gets the comment with its tags already cut out, the file name without its folder,
  // and the same uid the caller receives. It is cleared before the second file, whose values
  // differ from the ones expected here.
  s.OnFileStored = [&](int resId, int u, const std::string& comment, const std::string& file, int id) {
    ++calls;
    storedUid = u;
    EXPECT_EQ(resId, 5);
    EXPECT_EQ(comment, "scan ");
    EXPECT_EQ(file, Cp("Документ 1.txt"));
    EXPECT_EQ(id, 7);
  };
  // One comment feeds four columns: "scan " stays the comment, "5;7" becomes the code ids, "COPY"
  // the type, and the rest the note, in which each double quote is doubled.
  const std::string comment = "scan @5;7{>COPY[>see \"page\" 2";
  // The return value is the attachment's number within its owner, 1 here and 2 for the next file.
  // The uid, which is the row's own key, comes back through the last argument.
  EXPECT_EQ(s.StoreFileWithUID(7, 0, Source("Документ 1.txt", content), comment, 5, 3, uid), 1) << s.LastError();
  EXPECT_GT(uid, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(storedUid, uid);
  s.OnFileStored = nullptr;
  EXPECT_EQ(s.StoreFile(7, 0, Source("b.txt", "second"), "", 0, 3), 2) << s.LastError();
  const Rows rows = Select(
      "select ftps_org_num, ftps_org_name, ftps_ftp_name, ftps_comment, ftps_codeids, ftps_type, ftps_unote, "
      "ftps_resid, ftps_editstate, ftps_lockid, ftps_uid from ftp_storage where ftps_id = 7 order by ftps_org_num");
  ASSERT_EQ(rows.size(), 2u);
  const auto& r = rows[0];
  ASSERT_EQ(r.size(), 11u) << ::testing::PrintToString(rows);
  EXPECT_EQ(r[0], "1");
  EXPECT_EQ(r[1], Cp("Документ 1.txt"));
  // The directory and the extension of the stored name are checked. The part between them is
  // chosen by the store, so the test reads it from the row to find the file on the server.
  ASSERT_EQ(r[2].rfind("_dir00001/", 0), 0u) << r[2];
  EXPECT_EQ(r[2].substr(r[2].size() - 4), ".txt");
  EXPECT_EQ(r[3], "scan ");
  EXPECT_EQ(r[4], "5;7");
  EXPECT_EQ(r[5], "COPY");
  EXPECT_EQ(r[6], "see \"\"page\"\" 2");
  EXPECT_EQ(r[7], "5");
  EXPECT_EQ(r[8], "3");
  EXPECT_EQ(r[9], "0");
  EXPECT_EQ(r[10], std::to_string(uid));
  EXPECT_EQ(test::ReadFileBytes(server.OnDisk(r[2])), content);
  // A comment without a "{>" tag gives the type ORIGINAL.
  EXPECT_EQ(rows[1][5], "ORIGINAL");
  EXPECT_EQ(test::ReadFileBytes(server.OnDisk(rows[1][2])), "second");
}

// Logging in as "dx" is what switches packing on; the same set-up with "keltrix" leaves
// ArchiveMode false.
TEST_F(Store, ArchiveModePacksBeforeUpload) {
  FtpServerOptions o;
  o.user = "dx";
  FtpServer server(o);
  UseServer(server, "dx");
  TStorage& s = Open();
  s.Init();
  EXPECT_TRUE(s.ArchiveMode());
  // A run of one repeated character packs to far less than 50000 bytes, so the smaller size on the
  // server shows that packing took place.
  const std::string content(50000, 'z');
  EXPECT_EQ(s.StoreFile(9, 2, Source("a.doc", content), "", 0, 3), 1) << s.LastError();
  const Rows rows = Select("select ftps_ftp_name from ftp_storage where ftps_id = 9");
  ASSERT_EQ(rows.size(), 1u);
  std::string stored = test::ReadFileBytes(server.OnDisk(rows[0][0]));
  EXPECT_LT(stored.size(), content.size());
  // Applying the same scrambling with the same key a second time restores the head. It has to
  // happen before OpenArchive, which could not read the file as it lies on the server.
  ScrambleArchiveHead(stored, kArchiveKey);
  const std::string plain = files_.File("plain.zlb");
  test::WriteFileBytes(plain, stored);
  TZLBArchive archive;
  ASSERT_TRUE(archive.OpenArchive(plain));
  ASSERT_EQ(archive.Count(), 1);
  TZLBEntry entry;
  archive.GetEntry(0, entry);
  EXPECT_EQ(entry.FileSize(), static_cast<std::int32_t>(content.size()));
}

// The next number is the largest absolute org_num plus one, so 1, 2 and -5 give 6. Rows with ver
// -1 are left out, so 2 and a 9 of that version give 3. An owner without rows starts at 1.
TEST_F(Store, AttachmentNumberFollowsTheLargestInUse) {
  struct Case {
    std::vector<std::pair<int, int>> rows;  // (org_num, ver) of the owner's rows
    int expected;
  } cases[] = {
      {{}, 1}, {{{1, 0}, {2, 0}, {-5, 0}}, 6}, {{{3, 0}, {-2, 0}}, 4}, {{{2, 0}, {9, -1}}, 3},
  };
  // Each case gets an owner of its own, 101 for the first, so one registry and one Init serve all
  // of them.
  std::string sql;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    for (const auto& [orgNum, ver] : cases[i].rows)
      sql += "insert into ftp_storage (ftps_id, ftps_num, ftps_org_num, ftps_ver) values (" +
             std::to_string(101 + i) + ", 0, " + std::to_string(orgNum) + ", " + std::to_string(ver) + ");\n";
  FtpServer server;
  UseServer(server, "keltrix", sql);
  TStorage& s = Open();
  s.Init();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(::testing::PrintToString(cases[i].rows));
    EXPECT_EQ(s.StoreFile(static_cast<int>(101 + i), 0, Source("f.txt", "x"), "", 0, 3), cases[i].expected)
        << s.LastError();
  }
}

TEST_F(Store, NewDirectoryOpensWhenTheUidPassesAThousand) {
  FtpServer server;
  fs::create_directory(server.OnDisk("_dir00001"));
  // Directory one exists on the server and has its row already, so Init uses up no uid. With the
  // generator at 1998 the first file gets exactly 1999 and the second 2000, which is the one that
  // opens _dir00002.
  UseServer(server, "keltrix",
            "insert into ftp_storage (ftps_uid, ftps_id, ftps_num, ftps_org_num, ftps_org_name) "
            "values (1, 0, 1, 0, '_dir00001/');\nset generator gen_ftps_uid to 1998;\n");
  TStorage& s = Open();
  s.Init();
  int uid = 0;
  ASSERT_EQ(s.StoreFileWithUID(7, 0, Source("a.txt", "a"), "", 0, 3, uid), 1) << s.LastError();
  EXPECT_EQ(uid, 1999);
  EXPECT_FALSE(fs::exists(server.OnDisk("_dir00002")));
  ASSERT_EQ(s.StoreFileWithUID(7, 0, Source("b.txt", "b"), "", 0, 3, uid), 2) << s.LastError();
  EXPECT_EQ(uid, 2000);
  EXPECT_TRUE(fs::is_directory(server.OnDisk("_dir00002")));
  ASSERT_EQ(s.StoreFile(7, 0, Source("c.txt", "c"), "", 0, 3), 3) << s.LastError();
  const Rows dirs = Select("select ftps_num, ftps_org_name from ftp_storage where ftps_id = 0 order by ftps_num");
  EXPECT_EQ(dirs, (Rows{{"1", "_dir00001/"}, {"2", "_dir00002/"}}));
  const Rows files = Select("select ftps_ftp_name from ftp_storage where ftps_id = 7 order by ftps_org_num");
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0][0].rfind("_dir00001/", 0), 0u);
  EXPECT_EQ(files[1][0].rfind("_dir00001/", 0), 0u);  // its own uid opened the next directory
  EXPECT_EQ(files[2][0].rfind("_dir00002/", 0), 0u);
}

TEST_F(Store, StoreThatCannotConnectSaysSoAndEveryAttachmentFailsVisibly) {
  int port;
  {
    // The server lives just long enough to give its port number. Once the block ends nothing
    // listens there, so the connection fails.
    FtpServer gone;
    port = gone.port();
  }
  Settings("127.0.0.1:" + std::to_string(port) + "/", ScrambleLogin("keltrix@pw-Secret7"));
  TStorage& s = Open();
  s.Init();
  EXPECT_EQ(s.Kind(), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind(Cp("Грешка при достъп до FTP директория /"), 0), 0u) << test::Utf8(messages_[0]);
  // The message is shown to the user and therefore must not carry the password from the login.
  EXPECT_EQ(messages_[0].find("pw-Secret7"), std::string::npos);
  bool logged = false;
  for (const auto& line : debug_) logged |= line.find("TStorage.TestFTPDir  : ") != std::string::npos;
  EXPECT_TRUE(logged);
  // Init has logged already. Clearing its lines makes sure the last one checked below comes from
  // StoreFile.
  debug_.clear();
  EXPECT_EQ(s.StoreFile(7, 0, Source("a.txt", "a"), "", 0, 3), 0);
  EXPECT_NE(s.LastError(), "");
  ASSERT_FALSE(debug_.empty());
  EXPECT_NE(debug_.back().find("TStorage.StoreFile : "), std::string::npos);
}

// The row is written after the upload, so a failed upload leaves none. The directory is still
// empty after Init, which is why a plain remove can take it away.
TEST_F(Store, FailedUploadWritesNoRowAndKeepsTheStagedCopy) {
  FtpServer server;
  UseServer(server);
  TStorage& s = Open();
  s.Init();
  fs::remove(server.OnDisk("_dir00001"));
  EXPECT_EQ(s.StoreFile(7, 0, Source("a.txt", "abc"), "", 0, 3), 0);
  EXPECT_NE(s.LastError().find("upload"), std::string::npos) << s.LastError();
  EXPECT_EQ(StagedFiles(), 1u);
  EXPECT_TRUE(Select("select ftps_uid from ftp_storage where ftps_id = 7").empty());
}

// The reason is the upload's own, taken with its result: neither a later
// attempt on the closed connection nor the process-wide last error.
TEST_F(Store, UploadCutOffByItsTimeLimitGivesItsOwnReason) {
  FtpServerOptions o;
  o.replyDelay = 0.1;
  FtpServer server(o);
  UseServer(server);
  TStorage& s = Open();
  s.Init();
  ASSERT_EQ(s.Kind(), 2);
  // The limit is lowered after Init, so the slow replies hit the upload and not the directory
  // test. Starting from the limits in force keeps the others unchanged, and SetUp restores the
  // quick ones for the next test.
  TFtpTimeLimits limits = FtpTimeLimits();
  limits.UploadRepliesMs = 250;
  SetFtpTimeLimits(limits);
  EXPECT_EQ(s.StoreFile(7, 0, Source("a.txt", "abc"), "", 0, 3), 0);
  EXPECT_NE(s.LastError().find("timed out"), std::string::npos) << s.LastError();
}

// Success is settled by the confirmation of the upload. A connection lost at QUIT comes later and
// must not cost the row, or the file would lie on the server unknown to the registry.
TEST_F(Store, DroppedQuitAfterAConfirmedUploadStillRecordsTheFile) {
  FtpServerOptions o;
  o.dropAtQuit = true;
  FtpServer server(o);
  UseServer(server);
  TStorage& s = Open();
  s.Init();
  EXPECT_EQ(s.StoreFile(7, 0, Source("a.txt", "abc"), "", 0, 3), 1) << s.LastError();
  const Rows rows = Select("select ftps_ftp_name from ftp_storage where ftps_id = 7");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(test::ReadFileBytes(server.OnDisk(rows[0][0])), "abc");
}

TEST_F(Store, FailingProcedureRollsBackAndGivesZero) {
  FtpServer server;
  // The fault row makes INSERT_INTO_STORAGE fail once. The second file then gets number 1, which
  // shows that the first attempt left nothing behind.
  UseServer(server, "keltrix",
            "insert into test_faults (tf_proc, tf_count, tf_message) values ('INSERT_INTO_STORAGE', 1, 'no');\n");
  TStorage& s = Open();
  s.Init();
  EXPECT_EQ(s.StoreFile(7, 0, Source("a.txt", "abc"), "", 0, 3), 0);
  EXPECT_EQ(s.StoreFile(7, 0, Source("b.txt", "abc"), "", 0, 3), 1) << s.LastError();
  const Rows rows = Select("select ftps_org_name from ftp_storage where ftps_id = 7");
  EXPECT_EQ(rows, (Rows{{"b.txt"}}));
}

// An upload whose row the procedure refuses (a comment longer than its
// column) is removed from the server again, whether the manager raises or
// reports the failure; a removal the server refuses is named, and the
// store goes on.
TEST_F(Store, UploadWhoseRowIsRefusedIsRemovedAgain) {
  struct Case {
    bool raise, refuseDele;
    const char* says;
    std::vector<std::string> left;  // on the server afterwards
  } cases[] = {
      {true, false, "was removed again", {"stored"}},
      {false, false, "was removed again", {"stored"}},
      {true, true, "could not be removed: 550 Deletion refused.", {"refused", "stored"}},
  };
  // The registry is shared by the cases while each server is new, so every case takes the next
  // owner id, starting at 8. Its good file can then expect number 1 again.
  int id = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    FtpServerOptions o;
    o.refuseDele = c.refuseDele;
    FtpServer server(o);
    UseServer(server);
    TStorage& s = Open();
    // Open switches raising on, so the case's choice has to be made after it and before Init.
    db_->fRaiseErrors = c.raise;
    s.Init();
    EXPECT_EQ(s.StoreFile(++id, 0, Source("a.txt", "refused"), std::string(5000, 'c'), 0, 3), 0);
    EXPECT_NE(s.LastError().find("INSERT_INTO_STORAGE failed: "), std::string::npos) << s.LastError();
    EXPECT_NE(s.LastError().find(c.says), std::string::npos) << s.LastError();
    EXPECT_EQ(s.StoreFile(id, 0, Source("b.txt", "stored"), "", 0, 3), 1) << s.LastError();
    EXPECT_EQ(Select("select ftps_org_name from ftp_storage where ftps_id = " + std::to_string(id)),
              (Rows{{"b.txt"}}));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(server.OnDisk("_dir00001")))
      left.push_back(test::ReadFileBytes(e.path().string()));
    // Directory iteration has no fixed order, so the contents are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
  }
}

// Only a file whose upload was confirmed is ours to remove.
TEST_F(Store, UnconfirmedUploadIsLeftOnTheServer) {
  FtpServerOptions o;
  // This is the answer when the store asks for the size of a file that is there. The bytes arrive,
  // yet the upload cannot be confirmed, so no number is given and the file stays.
  o.sizeOfExisting = "550 No such file.";
  FtpServer server(o);
  UseServer(server);
  TStorage& s = Open();
  s.Init();
  EXPECT_EQ(s.StoreFile(7, 0, Source("a.txt", "abc"), "", 0, 3), 0);
  EXPECT_NE(s.LastError().find("not confirmed"), std::string::npos) << s.LastError();
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(server.OnDisk("_dir00001"))) ++files;
  EXPECT_EQ(files, 1u);
}

// The third time-out in a row turns the store off. An answered upload starts the count again, so
// T, T, A, T, T stays on. Any other end neither counts nor resets: in T, T, O, T the fourth upload
// is the one that reaches three.
TEST(StorageTimeOuts, OnlyTimeOutsInARowTurnTheStoreOff) {
  constexpr TFtpEnd T = TFtpEnd::TimedOut, A = TFtpEnd::Answered, O = TFtpEnd::Other;
  struct Case {
    std::vector<TFtpEnd> ends;
    int offAt;  // the upload after which the store is off, 0 for none
  } cases[] = {
      {{T, T, T}, 3}, {{T, T, A, T, T}, 0}, {{T, T, A, T, T, T}, 6}, {{T, T, O, T}, 4}, {{O, O, O, O, O}, 0},
  };
  for (const Case& c : cases) {
    TTimeOutCount count;
    int offAt = 0;
    for (std::size_t i = 0; i < c.ends.size() && offAt == 0; ++i)
      if (count.Note(c.ends[i])) offAt = static_cast<int>(i + 1);
    EXPECT_EQ(offAt, c.offAt) << ::testing::PrintToString(c.ends);
  }
}

// Init has to commit the directory row itself. If the row were still pending, this rollback would
// take it away and the next upload would have no recorded directory.
TEST_F(Store, DirectoryRowSurvivesALaterRollback) {
  FtpServer server;
  UseServer(server);
  TStorage& s = Open();
  s.Init();
  db_->Rollback(true);  // some later unit of work fails
  EXPECT_EQ(s.StoreFile(7, 0, Source("a.txt", "abc"), "", 0, 3), 1) << s.LastError();
}

// The staging folder after set-up, replaced the ways a local user, or a
// cleaner of temporary folders, could leave it.
TEST_F(Store, StagingFolderThatIsNoLongerTheOneSetUpStagesNothing) {
  // The change also names the folder, so each case works in a fresh one. "opened to others" has a
  // new inode as well as the wrong mode and expects the mode as its reason, so the mode is checked
  // before the identity.
  struct Case {
    const char* change;
    const char* reason;
  } cases[] = {
      {"removed", "is missing"},
      {"made again", "is no longer the folder the store was set up with"},
      {"a symbolic link", "is a symbolic link"},
      {"opened to others", "has mode 0755, not 0700"},
      {"a file", "is not a directory"},
  };
  Settings("#other", ScrambleLogin("u@p"));  // staging without any FTP
  for (const Case& c : cases) {
    const std::string folder = staging_.File(c.change);
    TStorage& s = Open(folder + "/");
    // Init makes the staging folder before it raises for the unsupported kind, so there is a known
    // folder to replace.
    EXPECT_THROW(s.Init(), std::runtime_error);
    ASSERT_TRUE(fs::is_directory(folder));
    const std::string change = c.change;
    // A folder made while the old one still exists has an inode of its own.
    const std::string other = folder + ".other";
    fs::create_directory(other);
    fs::permissions(other, change == "opened to others" ? fs::perms(0755) : fs::perms::owner_all);
    fs::remove(folder);
    if (change == "made again" || change == "opened to others") fs::rename(other, folder);
    if (change == "a symbolic link") fs::create_directory_symlink(other, folder);
    if (change == "a file") test::WriteFileBytes(folder, "");
    EXPECT_EQ(s.StoreFile(7, 0, Source("a.txt", "abc"), "", 0, 3), 0);
    EXPECT_EQ(s.LastError(), "staging folder " + folder + "/ " + c.reason) << c.change;
    // The replacement is still here unless it was renamed into place. For the symbolic link it is
    // the target, and a file in it would mean that the copy went through the link.
    if (fs::is_directory(other)) {
      EXPECT_TRUE(fs::is_empty(other)) << c.change;
    }
    store_.reset();
    db_.reset();
  }
}

// A folder shared by all, like /tmp, and the staging folder in it.
class SharedStaging : public Store, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    Store::SetUp();
    // With the sticky bit, everyone may create entries here but other users cannot rename or
    // remove ours, as in /tmp.
    fs::permissions(shared_.path(), fs::perms(01777));
  }
  // Another user makes the folder, open to all, with `file` in it.
  void OtherUserMakesTheFolder(const std::string& file = "", const std::string& bytes = "") {
    // The umask can take bits away from the mode given to mkdir, so chmod sets it again. A failure
    // in the other user's process comes back as 1 and fails this assertion.
    ASSERT_EQ(test::RunAsNobody([&] {
                if (mkdir(folder_.c_str(), 0777) != 0 || chmod(folder_.c_str(), 0777) != 0) return 1;
                if (!file.empty()) test::WriteFileBytes(file, bytes);
                return 0;
              }),
              0);
  }
  // A store on a server of its own that stages in the shared folder, and
  // packs when the parameter says so.
  TStorage& OpenShared() {
    FtpServerOptions o;
    o.user = GetParam() ? "dx" : "keltrix";
    server_ = std::make_unique<FtpServer>(o);
    UseServer(*server_, o.user);
    TStorage& s = Open(folder_ + "/");
    s.Init();
    EXPECT_EQ(s.Kind(), 2);
    EXPECT_EQ(s.ArchiveMode(), GetParam());
    return s;
  }
  // A store refused for the other user's folder: nothing on the server, no row.
  void ExpectRefusedAndNothingStored(TStorage& s) {
    // Select closes the store, so this has to be the last use of `s` in a test. The whole server
    // tree is searched for files; directories are allowed, since Init has made one.
    EXPECT_EQ(s.StoreFile(7, 0, Source("a.txt", "ours"), "", 0, 3), 0);
    EXPECT_EQ(s.LastError(), "staging folder " + folder_ + "/ belongs to another user");
    for (const auto& e : fs::recursive_directory_iterator(server_->root()))
      EXPECT_FALSE(e.is_regular_file()) << e.path();
    EXPECT_TRUE(Select("select ftps_uid from ftp_storage where ftps_id = 7").empty());
  }

  test::TempDir shared_;
  // Initialised from shared_, so it has to stay below it.
  const std::string folder_ = shared_.File("__lw_");
  std::unique_ptr<FtpServer> server_;
};

// The work folder goes after set-up (a cleaner, or the user's own other
// import) and another user makes it again, open to all.
TEST_P(SharedStaging, FolderMadeAgainByAnotherUserIsRefusedBeforeStaging) {
  TStorage& s = OpenShared();
  fs::remove(folder_);
  OtherUserMakesTheFolder();
  ExpectRefusedAndNothingStored(s);
  EXPECT_TRUE(fs::is_empty(folder_));
}

// The folder is swapped between staging and upload, and the other user's
// file waits under the staged name.
TEST_P(SharedStaging, StagedCopySwappedBeforeTheUploadIsNotUploaded) {
  TStorage& s = OpenShared();
  // The hook runs once the copy is staged and before it is uploaded. Our folder is moved aside and
  // theirs takes its place, so the path the store remembers now leads to their bytes. The refusal
  // shows that the folder is checked again before the upload.
  s.OnStagedForTest = [&](const std::string& staged) {
    fs::rename(folder_, folder_ + ".ours");
    OtherUserMakesTheFolder(test::Utf8(staged), "their bytes");
  };
  ExpectRefusedAndNothingStored(s);
}

INSTANTIATE_TEST_SUITE_P(PlainAndPacked, SharedStaging, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Packed" : "Plain"; });

}  // namespace
}  // namespace keltrix
