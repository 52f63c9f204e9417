// Logins on a registry on a server, which checks them for real: the
// connection string "127.0.0.1/PORT:PATH" through the database manager, the
// exports and keltrix-import, with the login of the settings file. A refused
// login fails with the server's message, and the password is in no log
// line, message or debug line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../bench/import_batch.h"
#include "DbLoginWriter.h"
#include "FirebirdServer.h"
#include "HostProgram.h"
#include "KeltrixLibrary.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "TestText.h"
#include "foundation/IBXMan.h"
#include "platform/db/IBError.h"

namespace keltrix::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The server's text for a user name or password it does not know.
constexpr const char* kRefused = "Your user name and password are not defined";
constexpr const char* kWrongPassword = "Wrong-pw3Z";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ServerLogin : public ::testing::Test {
 protected:
  ServerLogin() {
    ::setenv("KELTRIX_LOG_DIR", dir_.path().c_str(), 1);
    ::setenv("KELTRIX_DEBUG_OUTPUT", debugFile().c_str(), 1);
  }

  // Points KELTRIX_SETTINGS at a settings file logging in as the server's
  // ordinary user with `password`.
  void LogInWith(const std::string& password) {
    const std::string settings = dir_.File("keltrix.conf");
    WriteLoginSettings(settings, server_.clerk().user, password);
    ::setenv("KELTRIX_SETTINGS", settings.c_str(), 1);
  }
  std::string debugFile() const { return dir_.File("debug.log"); }
  std::string DebugOutput() const {
    try {
      return ReadFileBytes(debugFile());
    } catch (const std::exception&) {
      return "";
    }
  }
  // One document of the benchmark's batch.
  std::string OneDocument() const { return bench::WriteBatch(dir_.path(), 1, 1).front(); }

  FirebirdServer server_;
  TempDir dir_;
};

TEST_F(ServerLogin, TheManagerConnectsOverTcpAsTheUserItIsGiven) {
  auto db = TIBXMan::CreateWithLogin(server_.Database(), server_.clerk().user, server_.clerk().password, "", "");
  TDataSet* ds = db->GetDS("wq",
                           "select current_user, mon$remote_protocol from mon$attachments "
                           "where mon$attachment_id = current_connection",
                           true, false);
  ASSERT_NE(ds, nullptr) << db->fLastError;
  EXPECT_EQ(ds->Fields(0).AsString(), server_.clerk().user);
  EXPECT_EQ(ds->Fields(1).AsString(), "TCPv4");
}

TEST_F(ServerLogin, TheManagerIsRefusedWithTheServersMessage) {
  const struct {
    const char* what;
    std::string user, password;
  } cases[] = {
      {"wrong password", server_.clerk().user, kWrongPassword},
      {"unknown user", "INTRUDER", kWrongPassword},
      {"no login", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    try {
      TIBXMan::CreateWithLogin(server_.Database(), c.user, c.password, "", "");
      ADD_FAILURE() << "no exception";
    } catch (const EIBError& e) {
      EXPECT_TRUE(Has(e.what(), kRefused)) << e.what();
    }
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_TRUE(Has(log.Lines().back(), std::string("TIBXMan.create  exception : ") + kRefused))
        << log.Lines().back();
    for (const std::string& line : log.Raw()) EXPECT_FALSE(Has(line, kWrongPassword)) << line;
  }
}

// The ordinary user of the settings file registers the documents: a
// trigger of the test records who inserted each.
TEST_F(ServerLogin, TheExportsImportWithTheLoginOfTheSettingsFile) {
  server_.registry().Isql(
      "CREATE TABLE t_writers (w_user VARCHAR(31));\n"
      "GRANT ALL ON t_writers TO PUBLIC;\n"
      "SET TERM ^ ;\n"
      "CREATE TRIGGER t_who FOR documents AFTER INSERT AS\n"
      "BEGIN INSERT INTO t_writers VALUES (CURRENT_USER); END^\n"
      "SET TERM ; ^\n");
  LogInWith(server_.clerk().password);
  KeltrixLibrary lib;
  HostLog log;
  HostProgress progress;
  const std::string database = server_.Database();
  ASSERT_TRUE(lib.InitKeltrix(0, database.c_str(), "", "", "", "", "", 0, 0, 0, 0, log.Event(), progress.Event()));
  EXPECT_TRUE(lib.ImportFromXML(OneDocument().c_str()));
  lib.FreeImportDLL();
  EXPECT_EQ(server_.registry().Select("SELECT w_user FROM t_writers"), (Rows{{server_.clerk().user}}));
  EXPECT_EQ(server_.registry().Value("SELECT COUNT(*) FROM documents"), "1");
}

TEST_F(ServerLogin, TheExportsShowTheRefusalAndNoPassword) {
  LogInWith(kWrongPassword);
  KeltrixLibrary lib;
  HostLog log;
  HostProgress progress;
  StderrCapture messages;
  const std::string database = server_.Database();
  EXPECT_FALSE(lib.InitKeltrix(0, database.c_str(), "", "", "", "", "", 0, 0, 0, 0, log.Event(), progress.Event()));
  lib.FreeImportDLL();
  EXPECT_TRUE(Has(messages.Text(), kRefused)) << messages.Text();
  for (const std::string& secret : {std::string(kWrongPassword), server_.clerk().password}) {
    EXPECT_FALSE(Has(messages.Text(), secret));
    EXPECT_FALSE(Has(DebugOutput(), secret));
    for (const std::string& line : log.lines) EXPECT_FALSE(Has(line, secret)) << line;
  }
}

TEST_F(ServerLogin, TheHostExitsWithOneOnTheRefusalAndShowsNoPassword) {
  LogInWith(kWrongPassword);
  const HostRun run = RunHost({"--db", server_.Database(), OneDocument()});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_TRUE(Has(run.output, kRefused)) << run.output;
  EXPECT_TRUE(Has(DebugOutput(), kRefused)) << DebugOutput();
  for (const std::string& secret : {std::string(kWrongPassword), server_.clerk().password}) {
    EXPECT_FALSE(Has(run.output, secret)) << run.output;
    EXPECT_FALSE(Has(DebugOutput(), secret));
  }
}

}  // namespace
}  // namespace keltrix::test
