// Two file stores in one process, each with its registry and its FTP
// server (as the XML road and an exchange message against another registry
// have): each store's files go to its own server, whichever was set up
// last, and a store gone while its directory test still runs leaves the
// worker its own settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "FtpServer.h"
#include "FtpStoreRows.h"
#include "FtpTestLimits.h"
#include "TempDir.h"
#include "TestRegistry.h"
#include "foundation/IBXMan.h"
#include "platform/os/MessageSink.h"
#include "storage/FTP_Access.h"
#include "storage/Storage.h"

namespace keltrix {
namespace {

namespace fs = std::filesystem;

const std::string kLoginKey = "KQZXWVUTSRPON";

// One registry whose store is on `server`, and a store set up on it.
class RegistryWithStore {
 public:
  RegistryWithStore(const test::FtpServer& server, const std::string& staging) {
    test::UseFtpStore(registry_, server, kLoginKey);
    db_ = TIBXMan::CreateWithLogin(registry_.path(), "SYSDBA", "", "", "");
    db_->fRaiseErrors = true;
    store_ = std::make_unique<TStorage>(*db_, staging + "/");
    store_->Init();
  }
  TStorage& Store() { return *store_; }
  // Closes this process's connection (committing) and reads through isql.
  std::string Value(const std::string& sql) {
    store_.reset();
    db_.reset();
    return registry_.Value(sql);
  }

 private:
  test::TestRegistry registry_;
  std::unique_ptr<TIBXMan> db_;
  std::unique_ptr<TStorage> store_;
};

class TwoStores : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string conf = settings_.File("keltrix.conf");
    test::WriteFileBytes(conf, "ftp_login_key=" + kLoginKey + "\n");
    chmod(conf.c_str(), 0600);
    setenv("KELTRIX_SETTINGS", conf.c_str(), 1);
    SetMessageSinkForTest([](const std::string&) {});
  }
  void TearDown() override {
    SetMessageSinkForTest({});
    unsetenv("KELTRIX_SETTINGS");
  }
  std::string Source(const std::string& name) {
    test::WriteFileBytes(files_.File(name), "content of " + name);
    return files_.File(name);
  }

  test::TempDir settings_, files_, staging_;
};

TEST_F(TwoStores, EachStoreUploadsToItsOwnServer) {
  test::FtpServer serverA, serverB;
  RegistryWithStore a(serverA, staging_.path());
  RegistryWithStore b(serverB, staging_.path());  // set up last
  ASSERT_EQ(a.Store().Kind(), 2) << a.Store().LastError();
  ASSERT_EQ(b.Store().Kind(), 2) << b.Store().LastError();
  ASSERT_EQ(a.Store().StoreFile(7, 0, Source("a.txt"), "", 0, 3), 1) << a.Store().LastError();
  ASSERT_EQ(b.Store().StoreFile(8, 0, Source("b.txt"), "", 0, 3), 1) << b.Store().LastError();

  const std::string inA = a.Value("SELECT ftps_ftp_name FROM ftp_storage WHERE ftps_id = 7");
  const std::string inB = b.Value("SELECT ftps_ftp_name FROM ftp_storage WHERE ftps_id = 8");
  EXPECT_EQ(test::ReadFileBytes(serverA.OnDisk(inA)), "content of a.txt");
  EXPECT_EQ(test::ReadFileBytes(serverB.OnDisk(inB)), "content of b.txt");
  EXPECT_FALSE(fs::exists(serverB.OnDisk(inA)));
  EXPECT_FALSE(fs::exists(serverA.OnDisk(inB)));
}

TEST_F(TwoStores, StoreGoneWhileItsDirectoryTestRunsLeavesTheWorkerItsSettings) {
  TFtpTimeLimits limits;
  limits.LoginMs = 600;  // the greeting never comes
  limits.DirTestWaitMs = 100;
  SetFtpTimeLimits(limits);
  test::FtpServerOptions silent;
  silent.silent = true;
  test::FtpServer quiet(silent), server;
  {
    RegistryWithStore gone(quiet, staging_.path());
    EXPECT_EQ(gone.Store().Kind(), 0);  // both attempts abandoned
  }
  SetFtpTimeLimits({});
  RegistryWithStore a(server, staging_.path());
  ASSERT_EQ(a.Store().StoreFile(7, 0, Source("a.txt"), "", 0, 3), 1) << a.Store().LastError();
  EXPECT_TRUE(test::DirTestWorkersEndWithin(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace keltrix
