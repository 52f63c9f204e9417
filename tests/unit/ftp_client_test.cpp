/*
 * Tests TFtpClient and the listing parser at the level of single replies, data connections and
 * time limits. ScriptedServer plays fixed replies with chosen pauses, DataPeer takes the data
 * connection and delays or withholds reading, and FtpServer is used where real files matter. A
 * test connects first, which covers the whole log-in, then sets mode and limits and issues
 * commands. Many checks look at Connected() after a failure: once a reply may still be on its way,
 * the client has to drop the connection so that a late reply cannot answer a later command.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "FtpServer.h"
#include "TempDir.h"
#include "TestText.h"
#include "platform/net/FtpClient.h"
#include "platform/net/Socket.h"

namespace keltrix {
namespace {

using test::FtpServer;
using test::FtpServerOptions;

// A control connection that answers from a script: for each step it sends
// the reply and then reads one command line, which it records. A "|" in a
// reply sends what came before it and pauses 50 ms; a preliminary (1xx)
// reply is followed by the next reply, not by a command.
class ScriptedServer {
 public:
  // The listener is opened before the thread starts, so port() is valid at once and a client may
  // connect before Accept is reached. listener_ is declared ahead of port_ because port_ is read
  // from it.
  explicit ScriptedServer(std::vector<std::string> replies)
      : listener_(TSocket::Listen("127.0.0.1")), port_(listener_.LocalPort()) {
    thread_ = std::thread([this, replies = std::move(replies)] {
      try {
        TSocket c = listener_.Accept(5000);
        std::string pending;
        for (const std::string& reply : replies) {
          std::size_t from = 0;
          // Sends each piece before a bar and pauses after it. "22|0-Wel|come" goes out as "22",
          // "0-Wel" and, through the write below the loop, "come".
          for (std::size_t bar; (bar = reply.find('|', from)) != std::string::npos; from = bar + 1) {
            c.WriteAll(reply.substr(from, bar - from), 5000);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
          c.WriteAll(reply.substr(from), 5000);
          // Looks at the first character of the script entry, so an entry that starts with "|" is
          // followed by reading a command whatever its code is.
          if (!reply.empty() && reply[0] == '1') continue;
          char buf[512];
          // pending keeps what was read beyond the last line break, so two commands arriving in
          // one read are still taken one by one.
          while (pending.find('\n') == std::string::npos) {
            const std::size_t n = c.Read(buf, sizeof buf, 5000);
            // The client has closed the connection; the rest of the script is dropped.
            if (n == 0) return;
            pending.append(buf, n);
          }
          commands_.push_back(pending.substr(0, pending.find('\n') + 1));
          pending.erase(0, pending.find('\n') + 1);
        }
      } catch (const SocketError&) {
      }
    });
  }
  // Waits for the script to end. The tests declare the client after the server, so the client is
  // destroyed first and the thread is not left waiting for another command.
  ~ScriptedServer() { thread_.join(); }
  int port() const { return port_; }
  // Valid once the client is done.
  const std::vector<std::string>& commands() const { return commands_; }

 private:
  TSocket listener_;
  int port_;
  std::vector<std::string> commands_;
  std::thread thread_;
};

// The far end of a passive data connection: it accepts one connection and
// reads nothing until `silentMs` have passed, then everything (or, with
// silentMs < 0, nothing at all until it goes).
class DataPeer {
 public:
  explicit DataPeer(int silentMs) : listener_(TSocket::Listen("127.0.0.1")) {
    thread_ = std::thread([this, silentMs] {
      try {
        TSocket c = listener_.Accept(5000);
        if (silentMs < 0) {
          // Keeps the connection open but unread until the destructor sets the promise, so the
          // sender sees a stall and not a closed connection.
          done_.get_future().wait();
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(silentMs));
        char buf[64 * 1024];
        // Discards the data; a read of 0 means the sender has finished.
        while (c.Read(buf, sizeof buf, 5000) > 0) {
        }
      } catch (const SocketError&) {
      }
    });
  }
  // The promise is set before the join: with silentMs < 0 the thread waits for it, and the join
  // would never return.
  ~DataPeer() {
    done_.set_value();
    thread_.join();
  }
  // The PASV reply that sends the client here.
  std::string PasvReply() const {
    // PASV carries the port as two bytes, high one first: port 50000 is sent as 195,80, since 195
    // * 256 + 80 = 50000.
    const int port = listener_.LocalPort();
    return "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256) +
           ").\r\n";
  }

 private:
  TSocket listener_;
  std::promise<void> done_;
  std::thread thread_;
};

// Greeting, then the answers to USER, PASS and TYPE. Connect uses up all four.
const std::vector<std::string> kLogin = {"220 ready\r\n", "331 Password please.\r\n", "230 in.\r\n",
                                         "200 Type set to I.\r\n"};

// The first entry of `more` answers the first command after the log-in.
std::vector<std::string> LoginThen(std::vector<std::string> more) {
  std::vector<std::string> all = kLogin;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

// The rows cover what makes listings hard to split: a year in place of the time, a missing group
// column, blanks inside names that must survive, and a link, whose name ends before the arrow and
// which does not count as a directory. A line that is no entry, such as "total 8", is reported as
// not parsed.
TEST(FtpListLine, UnixAndDosFormsGiveNameAndKind) {
  struct Case {
    const char* line;
    bool parsed;
    const char* name;
    bool dir;
  } cases[] = {
      {"drwxr-xr-x   2 owner    group        4096 Jan 01 07:00 _dir00001", true, "_dir00001", true},
      {"-rw-r--r--   1 owner    group           6 Dec 31  2026 a file.txt", true, "a file.txt", false},
      {"-rw-r--r-- 1 owner 6 Mar 05 10:01 nogroup", true, "nogroup", false},
      {"lrwxrwxrwx   1 o g 4 Jan 01 07:00 link -> _dir00001", true, "link", false},
      {"01-01-27  07:00AM       <DIR>          _dir00002", true, "_dir00002", true},
      {"01-01-2027  07:00PM              1234 two  blanks.bin", true, "two  blanks.bin", false},
      {"total 8", false, "", false},
      {"", false, "", false},
  };
  for (const Case& c : cases) {
    TFtpListItem item;
    EXPECT_EQ(ParseFtpListLine(c.line, item), c.parsed) << c.line;
    // After a failed parse the item's content is not checked.
    if (!c.parsed) continue;
    EXPECT_EQ(item.Name, c.name) << c.line;
    EXPECT_EQ(item.IsDirectory, c.dir) << c.line;
  }
}

TEST(FtpClient, MultiLineRepliesAreReadWhole) {
  // A reply that opens with "220-" ends at the line starting with "220 ", not at the first line
  // break. Inner lines need no code, as " more text" shows.
  ScriptedServer server({"220-Welcome\r\n220-to the store\r\n220 ready\r\n",
                         "331 Password please.\r\n", "230-Logged\r\n230 in.\r\n", "200 Type set to I.\r\n",
                         "257-\"/x\"\r\n more text\r\n257 created.\r\n"});
  TFtpClient client("127.0.0.1", server.port(), "u", "p");
  client.Connect(2000, 2000);
  client.MakeDir("x");
  EXPECT_EQ(client.LastReply().Code, 257);
  // Each line break becomes one blank; the second blank before "more" is the line's own.
  EXPECT_EQ(client.LastReply().Text, "257-\"/x\"  more text 257 created.");
}

TEST(FtpClient, RepliesSplitAcrossReadsAreJoined) {
  // The cuts fall inside the code, inside a word, between CR and LF, and before the final line
  // break, so no read may be taken for a complete line.
  ScriptedServer server({"22|0-Wel|come\r|\n220 re|ady\r\n", "3|31 Password please.\r\n", "230 in.\r|\n",
                         "200 Type set to I.\r\n", "2|57 \"/x\" created.|\r\n"});
  TFtpClient client("127.0.0.1", server.port(), "u", "p");
  client.Connect(2000, 2000);
  client.MakeDir("x");
  EXPECT_EQ(client.LastReply().Code, 257);
  EXPECT_EQ(client.LastReply().Text, "257 \"/x\" created.");
}

TEST(FtpClient, EndlessPreliminaryGreetingIsCutOffByTheLogInTimeLimit) {
  // Sixty replies with 50 ms after each would last about 3 s. Each of them arrives well in time,
  // so nothing but a limit on the whole log-in can stop the client within the 1500 ms checked
  // below.
  std::vector<std::string> replies(60, "120 ready soon.\r\n|");
  ScriptedServer server(replies);
  TFtpClient client("127.0.0.1", server.port(), "u", "p");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(client.Connect(2000, 300), FtpError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_FALSE(client.Connected());
}

// The message of a log-in whose PASS is answered with `passReply`.
std::string LoginError(const std::string& password, const std::string& passReply) {
  ScriptedServer server({"220 ready\r\n", "331 Password please.\r\n", passReply});
  TFtpClient client("127.0.0.1", server.port(), "u", password);
  try {
    client.Connect(2000, 2000);
  } catch (const FtpError& e) {
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.LastReply().Command, "PASS");
    // The exception and Shown() must give the same text, so masking cannot differ between the two.
    EXPECT_EQ(client.Shown(client.LastReply()), e.what());
    return e.what();
  }
  // FAIL() returns without a value and cannot be used in a function that returns a string; hence
  // ADD_FAILURE and the explicit return.
  ADD_FAILURE() << "the log-in should fail";
  return "";
}

TEST(FtpClient, PasswordInARepliesShownCopyIsMaskedInAnyCaseAndNeverShownInPieces) {
  // A one-line reply keeps its text with the password replaced by ***. Where the password cannot
  // be looked for reliably, nothing but the code is shown. The CP1251 row needs case folding
  // beyond ASCII: the upper-case letter \xC6 stands for the same letter as \xE6.
  struct Case {
    const char* password;
    std::string passReply, shown;
  } cases[] = {
      {"pw-Secret7", "530 Login incorrect: PASS pw-Secret7\r\n", "530 Login incorrect: PASS ***"},
      {"pw-Secret7", "530 Login incorrect: PW-SECRET7.\r\n", "530 Login incorrect: ***."},
      // A reply of several lines could hold the password in pieces.
      {"pw-Secret7", "530-Login incorrect: pw-Sec\r\nret7\r\n530 Bye.\r\n", "530"},
      {"pw-Secret7", "530-Login incorrect: pw-Se\r\n530-cret7\r\n530 Bye.\r\n", "530"},
      {"\xE6\xE5\xED\xE0", "530 \xC6\xC5\xCD\xC0 and \xE6\xE5\xED\xE0\r\n", "530 *** and ***"},  // CP1251 letters
      {"0", "530 Login 0 incorrect for 0.\r\n", "530"},                      // too short to look for
      {"", "530 Login incorrect.\r\n", "530"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoginError(c.password, c.passReply), c.shown) << c.passReply;
}

TEST(FtpClient, ControlBytesOfAReplyAreShownAsQuestionMarks) {
  // Each control byte, including a CR inside the line and \x7F, becomes one question mark, so the
  // length is kept. Bytes from 0x80 up are letters here and stay as they are.
  EXPECT_EQ(LoginError("pw-Secret7", "530 bad\x1b[2J\rname\x7f\x01 \xC8\xEC\xE5\r\n"),
            "530 bad?[2J?name?? \xC8\xEC\xE5");
}

TEST(FtpClient, ShortPasswordIsNotLookedForInOtherReplies) {
  // Replies to PASS are cut down to the code when the password is this short. A reply to MKD keeps
  // its text although it contains "0"; the control byte in it is still replaced.
  ScriptedServer server({"220 ready\r\n", "331 Password please.\r\n", "230 in.\r\n", "200 Type set to I.\r\n",
                         "550 \"/0\" exists\x1b.\r\n"});
  TFtpClient client("127.0.0.1", server.port(), "u", "0");
  client.Connect(2000, 2000);
  try {
    client.MakeDir("/0");
    FAIL();
  } catch (const FtpError& e) {
    EXPECT_STREQ(e.what(), "550 \"/0\" exists?.");
  }
}

// A server that hangs up in the middle of a reply, or sends a line without
// a reply code, leaves the client closed, saying which.
TEST(FtpClient, ReplyCutOffOrWithoutACodeClosesTheConnection) {
  const struct {
    const char* reply;
    const char* message;
  } cases[] = {
      {"120-ready\r\n", "connection closed by the server"},  // a 1xx reply: the script hangs up at once
      {"hello\r\n", "malformed reply from the server"},
  };
  for (const auto& c : cases) {
    ScriptedServer server({c.reply});
    TFtpClient client("127.0.0.1", server.port(), "u", "p");
    try {
      client.Connect(2000, 2000);
      ADD_FAILURE() << "no exception for " << c.reply;
    } catch (const FtpError& e) {
      EXPECT_STREQ(e.what(), c.message);
      // Code 0 marks an error that is not a refusal sent by the server.
      EXPECT_EQ(e.Code, 0);
    }
    EXPECT_FALSE(client.Connected());
  }
}

// The server accepts PORT and APPE but never connects; its "425" comes
// late and must not be taken for the answer to the next command.
TEST(FtpClient, ActiveDataConnectionThatNeverComesClosesTheControlConnection) {
  // The eight bars hold the 425 back for 400 ms, twice the reply time-out set below. The client
  // gives up first; had it kept the connection, MakeDir would read the 425 as its own answer.
  ScriptedServer server({"220 ready\r\n", "331 Password please.\r\n", "230 in.\r\n", "200 Type set to I.\r\n",
                         "200 PORT ok.\r\n", "150 Opening data connection.\r\n",
                         "||||||||425 Can't open data connection.\r\n", "257 \"/late\" created.\r\n"});
  test::TempDir local;
  test::WriteFileBytes(local.File("f"), "abc");
  TFtpClient client("127.0.0.1", server.port(), "u", "p");
  client.SetReplyTimeout(200);
  client.Connect(2000, 2000);
  EXPECT_THROW(client.Append(local.File("f"), "f"), FtpError);
  EXPECT_FALSE(client.Connected());
  // Fails because the connection is gone, before the 257 in the script can play a part.
  EXPECT_THROW(client.MakeDir("late"), FtpError);
  EXPECT_NE(client.LastReply().Code, 425);
}

// Each byte comes in time; the log-in as a whole does not.
TEST(FtpClient, LogInTrickledByteByByteIsCutOffAsAWhole) {
  // Eight pauses of 50 ms make 400 ms, against 150 ms for the whole log-in. A limit that started
  // afresh with each byte would never run out here.
  ScriptedServer server({"2|2|0| |r|e|a|d|y\r\n"});
  TFtpClient client("127.0.0.1", server.port(), "u", "p");
  try {
    client.Connect(2000, 150);
    FAIL() << "the log-in should run out of time";
  } catch (const FtpError& e) {
    EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(client.Connected());
}

// Replies of 100 ms each share one budget, whatever command they answer.
TEST(FtpClient, RepliesShareTheBudgetUntilTheNextOneStarts) {
  // Two bars make 100 ms per reply. Sizes "a" and "b" are answered by about 200 ms, within the
  // budget of 250; "c" would need 300 and fails, which also closes the connection.
  ScriptedServer server(LoginThen({"||213 1\r\n", "||213 2\r\n", "||213 3\r\n", "||213 4\r\n"}));
  TFtpClient client("127.0.0.1", server.port(), "u", "p");
  client.Connect(2000, 2000);
  client.StartTimeBudget(250);
  EXPECT_EQ(client.Size("a"), 1);
  EXPECT_EQ(client.Size("b"), 2);
  EXPECT_THROW(client.Size("c"), FtpError);
  EXPECT_FALSE(client.Connected());
}

TEST(FtpClient, StalledUploadFailsAfterItsIdleLimit) {
  // Comes before the server because the script needs the peer's port for its PASV reply.
  DataPeer peer(-1);
  ScriptedServer server(LoginThen({peer.PasvReply(), "150 Go.\r\n", "426 Transfer aborted.\r\n"}));
  test::TempDir local;
  test::WriteFileBytes(local.File("big"), std::string(32 << 20, 'x'));  // more than the sockets buffer
  TFtpClient client("127.0.0.1", server.port(), "u", "p");
  client.Connect(2000, 2000);
  client.SetPassive(true);
  client.SetTransferIdleTimeout(200);
  // Far above the idle limit of 200 ms, so it is the idle limit that ends the upload.
  client.StartTimeBudget(5000);
  try {
    client.Append(local.File("big"), "big");
    FAIL() << "the upload should stall";
  } catch (const FtpError& e) {
    EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos) << e.what();
  }
  // The bytes that fitted into the socket buffers before the stall count as sent.
  EXPECT_GT(client.BytesSent(), 0);
}

// The upload's data takes longer than the budget for replies; the reply
// after it is still awaited.
TEST(FtpClient, TimeTheDataMovesDoesNotDrawOnTheReplyBudget) {
  // The peer reads nothing for 600 ms and the 226 takes another 200 ms. Counted together that
  // would be 800 ms and break the budget of 400; with the data time left out, the 200 ms fit. The
  // idle limit of 3000 ms outlasts the peer's silence.
  DataPeer peer(600);
  ScriptedServer server(LoginThen({peer.PasvReply(), "150 Go.\r\n", "||||226 Done.\r\n"}));
  test::TempDir local;
  const std::string content(16 << 20, 'y');
  test::WriteFileBytes(local.File("big"), content);
  TFtpClient client("127.0.0.1", server.port(), "u", "p");
  client.Connect(2000, 2000);
  client.SetPassive(true);
  client.SetTransferIdleTimeout(3000);
  client.StartTimeBudget(400);
  client.Append(local.File("big"), "big");
  EXPECT_EQ(client.LastReply().Code, 226);
  EXPECT_EQ(client.BytesSent(), static_cast<std::int64_t>(content.size()));
}

TEST(FtpClient, ArgumentsWithLineBreaksOrNulAreRefusedUnsent) {
  FtpServer server;
  TFtpClient client("127.0.0.1", server.port(), server.user(), server.password());
  client.Connect(2000, 2000);
  // Sent as they are, the first two would end the command early and start a second one, MKD evil.
  // The NUL case passes its length of 10, because a string built from the bare literal would stop
  // after "a".
  for (const std::string& bad : {std::string("a\r\nMKD evil"), std::string("a\nMKD evil"),
                                std::string("a\0MKD evil", 10)}) {
    EXPECT_THROW(client.MakeDir(bad), FtpError);
    // __FILE__ serves as the local path, so the remote name is the argument under test.
    EXPECT_THROW(client.Append(__FILE__, bad), FtpError);
  }
  // The connection stayed in step: the next command works.
  client.MakeDir("good");
  client.Quit();
  EXPECT_TRUE(std::filesystem::is_directory(server.OnDisk("good")));
  EXPECT_FALSE(std::filesystem::exists(server.OnDisk("evil")));
}

// The connection itself is accepted, so the wait for the greeting is what has to end. The bound of
// 5 s is loose on purpose of the check: it separates a time-out from a hang.
TEST(FtpClient, ServerThatNeverGreetsTimesOutInsteadOfHanging) {
  FtpServerOptions silent;
  silent.silent = true;
  FtpServer server(silent);
  TFtpClient client("127.0.0.1", server.port(), "u", "p");
  client.SetReplyTimeout(200);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(client.Connect(2000, 2000), FtpError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(client.Connected());
}

// The parameter goes to SetPassive, so each test runs once in active and once in passive mode.
class FtpClientModes : public ::testing::TestWithParam<bool> {};

TEST_P(FtpClientModes, AppendFromOffsetCompletesAPartialFile) {
  FtpServer server;
  test::TempDir local;
  const std::string content = "0123456789abcdef";
  test::WriteFileBytes(local.File("f.bin"), content);
  test::WriteFileBytes(server.OnDisk("f.bin"), content.substr(0, 6));
  TFtpClient client("127.0.0.1", server.port(), server.user(), server.password());
  client.Connect(2000, 2000);
  client.SetPassive(GetParam());
  // The server already holds "012345". Starting at offset 6 sends "6789abcdef", which makes 16
  // bytes; offset 0 would leave 22.
  client.Append(local.File("f.bin"), "f.bin", 6);
  EXPECT_EQ(client.Size("f.bin"), 16);
  // A missing file is reported as -1 and not by an exception, and the server's 550 stays readable
  // in LastReply.
  EXPECT_EQ(client.Size("missing.bin"), -1);
  EXPECT_EQ(client.LastReply().Code, 550);
  client.Quit();
  EXPECT_EQ(test::ReadFileBytes(server.OnDisk("f.bin")), content);
}

TEST_P(FtpClientModes, ListShowsDirectoriesAndFiles) {
  FtpServer server;
  std::filesystem::create_directory(server.OnDisk("_dir00001"));
  test::WriteFileBytes(server.OnDisk("_dir00002"), "not a dir");
  TFtpClient client("127.0.0.1", server.port(), server.user(), server.password());
  client.Connect(2000, 2000);
  client.SetPassive(GetParam());
  client.ChangeDir("/");
  auto items = client.List();
  client.Quit();
  // ASSERT, because the items are indexed below. They are sorted by name first, so the test does
  // not depend on the order in which the server lists them.
  ASSERT_EQ(items.size(), 2u);
  std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.Name < b.Name; });
  EXPECT_EQ(items[0].Name, "_dir00001");
  EXPECT_TRUE(items[0].IsDirectory);
  EXPECT_EQ(items[1].Name, "_dir00002");
  EXPECT_FALSE(items[1].IsDirectory);
}

// Names the two runs by mode instead of by index.
INSTANTIATE_TEST_SUITE_P(PassiveAndActive, FtpClientModes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

TEST(FtpClient, WrongPasswordFailsWithTheServersText) {
  FtpServer server;
  TFtpClient client("127.0.0.1", server.port(), server.user(), "wrong");
  try {
    client.Connect(2000, 2000);
    FAIL();
  } catch (const FtpError& e) {
    EXPECT_EQ(e.Code, 530);
    // rfind with position 0 can match at the very start alone, so this checks that the message
    // begins with the server's code.
    EXPECT_EQ(std::string(e.what()).rfind("530", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace keltrix
