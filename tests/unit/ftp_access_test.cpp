/*
 * Runs the upload, delete and directory calls of FTP_Access against a local FtpServer, then
 * compares what they report with what lies on the server's disk. A test configures a server
 * through FtpServerOptions, points the shared settings at it with Use and makes the call, which
 * leaves its explanation in reason_. Time limits, the debug sink and the log are global to the
 * process, so the fixture sets the limits before each test and clears the sink and log after it.
 * The directory tests also read the captured log lines, which show how many attempts were made and
 * how each one ended.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>

#include "FtpServer.h"
#include "FtpTestLimits.h"
#include "TempDir.h"
#include "TestText.h"
#include "foundation/ODSLog.h"
#include "platform/os/DebugOutput.h"
#include "storage/FTP_Access.h"

namespace keltrix {
namespace {

namespace fs = std::filesystem;
using test::Cp;
using test::FtpServer;
using test::FtpServerOptions;

// ftp_ is held by shared_ptr because Tstftpdir is handed the pointer itself, while the other calls
// get the object it points to.
class FtpAccess : public ::testing::Test {
 protected:
  // TearDown does not put the limits back, so setting them here is what keeps a test's own
  // SetFtpTimeLimits from reaching the next test.
  void SetUp() override {
    SetFtpTimeLimits(test::QuickFtpLimits());
  }
  // The sink set by CaptureLog holds `this`. It has to go before lines_ and linesLock_ are
  // destroyed with the fixture.
  void TearDown() override {
    SetDebugOutputForTest({});
    ResetLogForTest();
  }
  // Points the settings at `server` with the given root below its home.
  void Use(const FtpServer& server, const std::string& root = "") {
    // The slash is added here, so "docs" becomes "host/docs", a root relative to the log-in
    // directory, and "/docs" becomes "host//docs", an absolute one. An empty root leaves "host/".
    ftp_->SetFTPParams(server.host() + "/" + root, server.user(), server.password());
  }
  std::string LocalFile(const std::string& name, const std::string& bytes) {
    test::WriteFileBytes(local_.File(name), bytes);
    return local_.File(name);
  }
  // Debug-log lines of Tstftpdir, without their time stamp and caption.
  void CaptureLog() {
    LogEnabled = true;
    InitLog(false, false);
    // A line may be logged by a thread other than the test's, so lines_ is filled here and read in
    // Lines() under the same lock.
    SetDebugOutputForTest([this](const std::string& line) {
      std::lock_guard lock(linesLock_);
      // The marker is 12 characters long, hence the `at + 12`: the text kept starts right behind
      // it. Lines without the marker are dropped, so other log output cannot upset the
      // comparisons.
      const std::size_t at = line.find("Tstftpdir : ");
      if (at != std::string::npos) lines_.push_back(line.substr(at + 12));
    });
  }
  // Returns a copy, so a test can index the result without holding the lock.
  std::vector<std::string> Lines() {
    std::lock_guard lock(linesLock_);
    return lines_;
  }

  const std::shared_ptr<TFtpSettings> ftp_ = std::make_shared<TFtpSettings>();
  test::TempDir local_;
  std::string reason_;  // of the last call
  std::mutex linesLock_;
  std::vector<std::string> lines_;
};

// The first slash ends the host and the rest is the root, which gets a closing slash unless it has
// one. "srv//arch" therefore gives the absolute root "/arch/", and "srv:2121/a/b/" keeps the port
// with the host. Without a slash there is no host: "srv" becomes the root "srv/".
TEST_F(FtpAccess, LocationSplitsIntoHostAndRoot) {
  struct Case {
    const char* location;
    const char* host;
    const char* root;
  } cases[] = {{"srv/docs", "srv", "docs/"}, {"srv/", "srv", "/"},     {"srv//arch", "srv", "/arch/"},
               {"srv", "", "srv/"},          {"", "", "/"},            {"srv:2121/a/b/", "srv:2121", "a/b/"}};
  for (const Case& c : cases) {
    ftp_->SetFTPParams(c.location, "u", "p");
    EXPECT_EQ(ftp_->FTPHost(), c.host) << c.location;
    EXPECT_EQ(ftp_->FTPRoot(), c.root) << c.location;
  }
}

// The parameter is the value for SetFTPPassive. It sits in a class of its own so that the plain
// TEST_F tests on FtpAccess run once, not once per mode.
class FtpAccessModes : public FtpAccess, public ::testing::WithParamInterface<bool> {};

TEST_P(FtpAccessModes, UploadArrivesByteIdentical) {
  FtpServer server;
  fs::create_directory(server.OnDisk("_dir00001"));
  Use(server);
  ftp_->SetFTPPassive(GetParam());
  std::string content;
  for (int i = 0; i < 300000; ++i) content += static_cast<char>((i * 7919) & 0xFF);
  // The name mixes punctuation with bytes above 0x7F. The same bytes are used for the upload and
  // for the look on disk, so a name escaped or re-encoded on the way would not be found.
  const std::string name = "_dir00001/" + Cp("Ж") + "#&+[]{}^@\x95\xB0\xA9\xAB\xAE\xBB~x.bin";
  ASSERT_TRUE(PutFile(*ftp_, LocalFile("a.bin", content), name, reason_)) << reason_;
  EXPECT_EQ(test::ReadFileBytes(server.OnDisk(name)), content);
}

// Bool() yields false and true, and the lambda turns them into the readable suffixes Active and
// Passive.
INSTANTIATE_TEST_SUITE_P(PassiveAndActive, FtpAccessModes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

TEST_F(FtpAccess, UploadBelowRelativeAndAbsoluteRoots) {
  FtpServer server;
  fs::create_directories(server.OnDisk("docs/_dir00001"));
  for (const char* root : {"docs", "/docs"}) {
    Use(server, root);
    // Both rounds use one server, and a name already taken makes an upload fail, so each root gets
    // a file name of its own. Both files must end up in the same docs directory.
    const std::string remote = std::string("_dir00001/") + (root[0] == '/' ? "abs" : "rel");
    ASSERT_TRUE(PutFile(*ftp_, LocalFile("f", "abc"), remote, reason_)) << reason_;
    EXPECT_EQ(test::ReadFileBytes(server.OnDisk("docs/" + remote)), "abc");
  }
}

// Without SIZE the upload cannot tell whether the name is taken or whether the file arrived. It
// must stop before creating anything, with the server's 502 as the reason.
TEST_F(FtpAccess, ServerWithoutSizeGetsNothingAndUploadFails) {
  FtpServerOptions o;
  o.refuseSize = true;
  FtpServer server(o);
  Use(server);
  EXPECT_FALSE(PutFile(*ftp_, LocalFile("a", "content"), "a.bin", reason_));
  EXPECT_FALSE(fs::exists(server.OnDisk("a.bin")));
  EXPECT_NE(reason_.find("502"), std::string::npos) << reason_;
}

// The content is compared, not just the existence: an upload that appended blindly would leave
// "someone else'sours".
TEST_F(FtpAccess, RemoteFileThatExistedIsLeftUnchanged) {
  FtpServer server;
  test::WriteFileBytes(server.OnDisk("taken.bin"), "someone else's");
  Use(server);
  EXPECT_FALSE(PutFile(*ftp_, LocalFile("a", "ours"), "taken.bin", reason_));
  EXPECT_EQ(test::ReadFileBytes(server.OnDisk("taken.bin")), "someone else's");
}

TEST_F(FtpAccess, MissingLocalFileFailsWithoutTouchingTheServer) {
  FtpServer server;
  Use(server);
  EXPECT_FALSE(PutFile(*ftp_, local_.File("missing"), "m.bin", reason_));
  EXPECT_EQ(reason_, "cannot read local file " + local_.File("missing"));
  EXPECT_FALSE(fs::exists(server.OnDisk("m.bin")));
}

TEST_F(FtpAccess, NoServerFailsAtOnceWithAReason) {
  int port;
  {
    // The inner scope destroys this server, so the port was valid a moment ago and now has no
    // listener.
    FtpServer gone;
    port = gone.port();
  }
  ftp_->SetFTPParams("127.0.0.1:" + std::to_string(port) + "/", "u", "p");
  EXPECT_FALSE(PutFile(*ftp_, LocalFile("a", "x"), "a", reason_));
  EXPECT_NE(reason_, "");
  EXPECT_FALSE(MakeFTPDir(*ftp_, "d", reason_));
  // Without a slash the whole text goes to the root and the host stays empty, so ConnectFTP has to
  // fail with a reason of its own.
  ftp_->SetFTPParams("docs", "u", "p");  // no host at all
  EXPECT_EQ(ConnectFTP(*ftp_, reason_), nullptr);
  EXPECT_NE(reason_, "");
}

TEST_F(FtpAccess, PasswordNeverInTheError) {
  FtpServer server;
  ftp_->SetFTPParams(server.host() + "/", server.user(), "pw-Wrong42");
  EXPECT_EQ(ConnectFTP(*ftp_, reason_), nullptr);
  // An empty reason would pass the search below without proving anything.
  EXPECT_NE(reason_, "");
  EXPECT_EQ(reason_.find("pw-Wrong42"), std::string::npos) << reason_;
}

// Replies are parsed as received: a password found in a PASV address
// changes nothing there.
TEST_F(FtpAccess, UploadWithThePasswordZeroSucceeds) {
  FtpServerOptions o;
  // The address 127,0,0,1 in a PASV reply contains this password. Masking the text before parsing
  // it would spoil the address, which is why the test needs passive mode.
  o.password = "0";
  FtpServer server(o);
  Use(server);
  ftp_->SetFTPPassive(true);
  EXPECT_TRUE(PutFile(*ftp_, LocalFile("a", "payload"), "a.bin", reason_)) << reason_;
  EXPECT_EQ(test::ReadFileBytes(server.OnDisk("a.bin")), "payload");
}

// Every reply comes in time on its own; together they overrun the upload's share.
TEST_F(FtpAccess, UploadWhoseRepliesTogetherTakeTooLongFails) {
  FtpServerOptions o;
  // At 0.1 s a reply, two fit into the 250 ms set below and a third runs past it. The 3000 ms of
  // the second upload leave room for them all.
  o.replyDelay = 0.1;
  FtpServer server(o);
  Use(server);
  TFtpTimeLimits l = test::QuickFtpLimits();
  l.UploadRepliesMs = 250;
  SetFtpTimeLimits(l);
  EXPECT_FALSE(PutFile(*ftp_, LocalFile("a", "payload"), "a.bin", reason_));
  // The connection went with the time-out: no later attempt hides why.
  EXPECT_NE(reason_.find("timed out"), std::string::npos) << reason_;
  EXPECT_EQ(ftp_->LastFTPError(), reason_);
  l.UploadRepliesMs = 3000;
  SetFtpTimeLimits(l);
  // Another remote name, since the failed upload may have left an a.bin behind, and an existing
  // file is refused.
  EXPECT_TRUE(PutFile(*ftp_, LocalFile("b", "payload"), "b.bin", reason_)) << reason_;
}

TEST_F(FtpAccess, RetrySendsOnlyWhatABrokenUploadLacks) {
  FtpServerOptions o;
  o.loseHalfOnce = true;
  FtpServer server(o);
  Use(server);
  std::string content;
  // The letters depend on the position, so a wrong resume point shows. If 5000 bytes had arrived,
  // the next one must be 'i' (5000 % 26 = 8); starting over would append 'a' and make the file
  // 15000 bytes long.
  for (int i = 0; i < 10000; ++i) content += static_cast<char>('a' + i % 26);
  EXPECT_TRUE(PutFile(*ftp_, LocalFile("a", content), "a.bin", reason_)) << reason_;
  const std::string onDisk = test::ReadFileBytes(server.OnDisk("a.bin"));
  EXPECT_EQ(onDisk.size(), content.size());
  // Compared inside EXPECT_TRUE so that a failure does not print both 10000-byte strings.
  EXPECT_TRUE(onDisk == content);
}

// A server that has the file but denies it, or calls it empty, once bytes
// have gone out: the upload fails with that reply and sends nothing more.
TEST_F(FtpAccess, FileDeniedAfterItWasSentIsNotSentAgain) {
  std::string content;
  for (int i = 0; i < 300000; ++i) content += static_cast<char>('a' + i % 26);
  // The first reply denies the file, the second is a success code with size 0. Taken at face
  // value, either would invite a retry from the first byte.
  for (const char* reply : {"550 No such file.", "213 0"}) {
    FtpServerOptions o;
    o.sizeOfExisting = reply;
    FtpServer server(o);
    Use(server);
    EXPECT_FALSE(PutFile(*ftp_, LocalFile("a", content), "a.bin", reason_)) << reply;
    // Exactly one copy: a second send would append and give 600000 bytes.
    EXPECT_EQ(test::ReadFileBytes(server.OnDisk("a.bin")).size(), content.size()) << reply;
    EXPECT_NE(reason_.find(reply), std::string::npos) << reason_;
  }
}

// A server that lets no file be appended to (proftpd's default) refuses the
// rest of a broken upload: that refusal is the reason, not the size found
// after the last attempt.
TEST_F(FtpAccess, RefusedResumptionIsTheReasonOfTheFailure) {
  FtpServerOptions o;
  o.loseHalfOnce = true;
  o.refuseAppendExisting = true;
  FtpServer server(o);
  Use(server);
  TFtpTimeLimits l = test::QuickFtpLimits();
  l.PutAttempts = 3;  // an odd number of attempts would end on a SIZE
  SetFtpTimeLimits(l);
  // Starts as a value the test does not expect, so Answered can only come from PutFile.
  TFtpEnd end = TFtpEnd::Other;
  EXPECT_FALSE(PutFile(*ftp_, LocalFile("a", std::string(10000, 'x')), "a.bin", reason_, &end));
  EXPECT_EQ(reason_, "451 Append/Restart not permitted");
  EXPECT_EQ(end, TFtpEnd::Answered);
}

// What a caller that watches for a silent server learns from each way an
// upload ends.
TEST_F(FtpAccess, UploadSaysHowItEnded) {
  struct Case {
    const char* name;
    // Runs after Use, so a case can replace the account or the address that Use has just set.
    std::function<void(FtpServer&)> prepare;  // then the upload of "a.bin"
    bool ok;
    TFtpEnd end;
  } cases[] = {
      {"confirmed", [](FtpServer&) {}, true, TFtpEnd::Answered},
      {"log-in refused",
       [&](FtpServer& server) { ftp_->SetFTPParams(server.host() + "/", server.user(), "wrong"); }, false,
       TFtpEnd::Answered},
      {"name taken", [](FtpServer& server) { test::WriteFileBytes(server.OnDisk("a.bin"), "x"); }, false,
       TFtpEnd::Answered},
      {"server stopped",
       [](FtpServer& server) {
         server.Pause();
         TFtpTimeLimits l = test::QuickFtpLimits();
         // Shortens the log-in wait, since a paused server would otherwise hold the test for the
         // whole limit.
         l.LoginMs = 300;
         SetFtpTimeLimits(l);
       },
       false, TFtpEnd::TimedOut},
      {"no server",
       [&](FtpServer&) {
         int port;
         {
           FtpServer gone;
           port = gone.port();
         }
         ftp_->SetFTPParams("127.0.0.1:" + std::to_string(port) + "/", "u", "p");
       },
       false, TFtpEnd::Other},
  };
  for (const Case& c : cases) {
    FtpServer server;
    // Also undoes the settings changed by the case before.
    Use(server);
    c.prepare(server);
    // For the confirmed, stopped and absent servers this start value differs from the expected
    // one, so there the result must have been written by PutFile.
    TFtpEnd end = c.ok ? TFtpEnd::Other : TFtpEnd::Answered;
    EXPECT_EQ(PutFile(*ftp_, LocalFile("a", "payload"), "a.bin", reason_, &end), c.ok) << c.name;
    EXPECT_EQ(end, c.end) << c.name << ": " << reason_;
  }
}

TEST_F(FtpAccess, DeleteRemovesTheFileOrSaysWhyNot) {
  for (const bool refused : {false, true}) {
    FtpServerOptions o;
    o.refuseDele = refused;
    FtpServer server(o);
    fs::create_directory(server.OnDisk("_dir00001"));
    test::WriteFileBytes(server.OnDisk("_dir00001/x.txt"), "x");
    Use(server);
    // One flag drives all three checks: the result, the file's presence and the reason, which
    // stays empty on success.
    EXPECT_EQ(DeleteFTPFile(*ftp_, "_dir00001/x.txt", reason_), !refused);
    EXPECT_EQ(fs::exists(server.OnDisk("_dir00001/x.txt")), refused);
    EXPECT_EQ(reason_, refused ? "550 Deletion refused." : "");
  }
}

TEST_F(FtpAccess, SizeRefusedOnceAfterTheUploadIsAskedAgainNotSentAgain) {
  FtpServerOptions o;
  o.sizeBusyOnce = true;
  FtpServer server(o);
  Use(server);
  EXPECT_TRUE(PutFile(*ftp_, LocalFile("a", "payload"), "a.bin", reason_)) << reason_;
  // A second send would show as "payloadpayload".
  EXPECT_EQ(test::ReadFileBytes(server.OnDisk("a.bin")), "payload");
}

TEST_F(FtpAccess, ConfirmedUploadStandsWhenQuitIsDropped) {
  FtpServerOptions o;
  o.dropAtQuit = true;
  FtpServer server(o);
  Use(server);
  EXPECT_TRUE(PutFile(*ftp_, LocalFile("a", "payload"), "a.bin", reason_)) << reason_;
  EXPECT_EQ(test::ReadFileBytes(server.OnDisk("a.bin")), "payload");
  // The directory call meets the same dropped QUIT and must keep its result too.
  EXPECT_TRUE(MakeFTPDir(*ftp_, "d", reason_));
}

// What MakeFTPDir answers for each way a server words a refused MKD.
TEST_F(FtpAccess, MakeDirIsConfirmedByChangingIntoIt) {
  struct Case {
    const char* mkdReply;  // "" for the server's own wording
    bool existsAsDir, existsAsFile, expected;
    // Set by the last case alone. Its parent is missing while the reply contains "EXISTS", so a
    // search of the reply text would wrongly report success.
    const char* root = "";  // below the server's home
  } cases[] = {
      {"", false, false, true},
      {"", true, false, true},                                        // "550 File exists."
      {"550 Create directory operation failed.", true, false, true},  // no "exists" in the text
      {"", false, true, false},                                       // "exists", but a file
      {"550 Directory already exists.", false, true, false},
      {"550 Parent NOT EXISTS.", false, false, false, "no/such"},
  };
  for (const Case& c : cases) {
    FtpServerOptions o;
    o.mkdReply = c.mkdReply;
    FtpServer server(o);
    Use(server, c.root);
    if (c.existsAsDir) fs::create_directory(server.OnDisk("_dir00001"));
    if (c.existsAsFile) test::WriteFileBytes(server.OnDisk("_dir00001"), "x");
    EXPECT_EQ(MakeFTPDir(*ftp_, "_dir00001", reason_), c.expected) << c.mkdReply << " dir=" << c.existsAsDir;
    // Success must be backed by a real directory on disk, failure by some explanation.
    if (c.expected) {
      EXPECT_TRUE(fs::is_directory(server.OnDisk("_dir00001")));
    } else {
      EXPECT_NE(reason_, "");
    }
  }
}

TEST_F(FtpAccess, DirTestFindsListedDirectoryAtTheFirstAttempt) {
  FtpServer server;
  // Upper case on disk, lower case and a trailing slash in the request: neither difference may
  // keep the listed entry from matching.
  fs::create_directory(server.OnDisk("_DIR00003"));
  Use(server);
  CaptureLog();
  EXPECT_TRUE(Tstftpdir(ftp_, "_dir00003/", reason_));
  EXPECT_FALSE(ftp_->FTPPassive());
  // A successful attempt writes five lines. No "before increment" appears, so there was no second
  // attempt and no change of mode.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"cnt=0", "cnt=0after create thread", "cnt=0 NOT timeout",
                                               "cnt=0before close handle ", "cnt=0before exit result = true"}));
}

TEST_F(FtpAccess, DirTestMakesAMissingDirectory) {
  FtpServer server;
  Use(server);
  EXPECT_TRUE(Tstftpdir(ftp_, "_dir00001/", reason_));
  EXPECT_TRUE(fs::is_directory(server.OnDisk("_dir00001")));
}

TEST_F(FtpAccess, DirTestFlipsToPassiveWhenActiveIsRefused) {
  FtpServerOptions o;
  // The first attempt, in active mode, fails by a refusal and not by a time-out. The mode is then
  // flipped and the second attempt succeeds, leaving the settings passive for later transfers.
  o.refusePort = true;
  FtpServer server(o);
  fs::create_directory(server.OnDisk("_dir00001"));
  Use(server);
  CaptureLog();
  EXPECT_TRUE(Tstftpdir(ftp_, "_dir00001/", reason_));
  EXPECT_TRUE(ftp_->FTPPassive());
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "cnt=0", "cnt=0after create thread", "cnt=0 NOT timeout", "cnt=0before close handle ",
                         "cnt=0before increment ", "cnt=1", "cnt=1after create thread", "cnt=1 NOT timeout",
                         "cnt=1before close handle ", "cnt=1before exit result = true"}));
}

TEST_F(FtpAccess, DirTestDoesNotTakeAFileForTheDirectory) {
  FtpServer server;
  // The listing contains the name, but as a file. The test must go on to MKD, whose refusal
  // becomes the reason, and must leave the file alone.
  test::WriteFileBytes(server.OnDisk("_dir00001"), "a file");
  Use(server);
  EXPECT_FALSE(Tstftpdir(ftp_, "_dir00001/", reason_));
  EXPECT_NE(reason_.find("550"), std::string::npos) << reason_;  // the refused MKD
  EXPECT_FALSE(ftp_->FTPPassive());  // flipped twice
  EXPECT_EQ(test::ReadFileBytes(server.OnDisk("_dir00001")), "a file");
}

TEST_F(FtpAccess, SilentServerFailsBothAttemptsAndWorkersEndByThemselves) {
  FtpServerOptions o;
  o.silent = true;
  FtpServer server(o);
  TFtpTimeLimits l = test::QuickFtpLimits();
  // Longer than the 300 ms the caller waits, so each worker is still waiting for the greeting when
  // it is abandoned and ends later through its own limit.
  l.LoginMs = 600;  // the greeting never comes
  l.DirTestWaitMs = 300;
  SetFtpTimeLimits(l);
  Use(server);
  // Starts passive, unlike the other directory tests, to show that two flips restore the starting
  // mode whichever it was.
  ftp_->SetFTPPassive(true);
  CaptureLog();
  EXPECT_FALSE(Tstftpdir(ftp_, "_dir00001/", reason_));
  EXPECT_EQ(reason_, "no answer from the directory test within 300 ms");
  EXPECT_TRUE(ftp_->FTPPassive());  // back where it started
  const auto lines = Lines();
  // Five lines for each of the two failed attempts and one for the exit. ASSERT, because the lines
  // below are indexed.
  ASSERT_EQ(lines.size(), 11u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[2], "cnt=0 timeout");
  EXPECT_EQ(lines[7], "cnt=1 timeout");
  EXPECT_EQ(lines[10], "cnt=2before exit result = false");
  // The abandoned workers give up on their own while the server still runs.
  EXPECT_TRUE(test::DirTestWorkersEndWithin(std::chrono::seconds(10)));
}

// The one test with the production limits: two waits of 5010 ms.
TEST_F(FtpAccess, SilentServerWithRealLimitsTimesOutTwice) {
  FtpServerOptions o;
  o.silent = true;
  FtpServer server(o);
  // Replaces the quick limits from SetUp with the default values of the struct.
  SetFtpTimeLimits(TFtpTimeLimits{});
  Use(server);
  CaptureLog();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Tstftpdir(ftp_, "_dir00001/", reason_));
  const auto took = std::chrono::steady_clock::now() - start;
  // Two waits of 5010 ms make 10020 ms at least; the upper bound leaves just under 4 s for
  // everything else and would catch a third wait.
  EXPECT_GE(took, std::chrono::milliseconds(10020));
  EXPECT_LT(took, std::chrono::milliseconds(14000));
  EXPECT_FALSE(ftp_->FTPPassive());
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[2], "cnt=0 timeout");
  EXPECT_EQ(lines[7], "cnt=1 timeout");
}

}  // namespace
}  // namespace keltrix
