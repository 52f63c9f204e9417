// A fresh sample registry and an importer set up on it the way a host sets
// it up, with every log line, message and debugger-output line captured.
// Rows are seeded through isql-fb before the importer connects and read
// back after it is gone (the embedded engine opens a file in one process
// at a time; further connections of this process are fine).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestRegistry.h"
#include "TestText.h"
#include "foundation/IBXMan.h"
#include "foundation/ODSLog.h"
#include "foundation/VTMPDir.h"
#include "import/ImportXML.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/MessageSink.h"

namespace keltrix::test {

using Rows = std::vector<std::vector<std::string>>;

// The arguments of InitImport that tests vary.
struct ImportSetUp {
  std::string synonymFile;
  std::string personName = Cp("Иван Петров");
  std::string destName = Cp("Деловодство");
  std::string attachRoot;
  bool useCaches = false;
  std::string database;  // empty: the test registry
};

class ImporterFixture : public ::testing::Test {
 protected:
  // The key of the stored FTP login in the settings file of these tests.
  static constexpr const char* kFtpLoginKey = "KQZXWVUTSRPON";

  void SetUp() override {
    // The work directory goes into a folder of this test's own.
    if (const char* tmp = std::getenv("TMPDIR")) savedTmpDir_ = tmp;
    setenv("TMPDIR", work_.path().c_str(), 1);
    setenv("KELTRIX_LOG_DIR", logDir_.path().c_str(), 1);
    const std::string conf = settings_.File("keltrix.conf");
    WriteFileBytes(conf, std::string("ftp_login_key=") + kFtpLoginKey + "\n");
    chmod(conf.c_str(), 0600);
    setenv("KELTRIX_SETTINGS", conf.c_str(), 1);
    SetMessageSinkForTest([this](const std::string& text) { messages_.push_back(text); });
    SetDebugOutputForTest([this](const std::string& line) { debug_.push_back(line); });
  }
  void TearDown() override {
    importer_.reset();
    SetMessageSinkForTest({});
    SetDebugOutputForTest({});
    ResetLogForTest();
    ResetWorkDirForTest();
    if (savedTmpDir_) setenv("TMPDIR", savedTmpDir_->c_str(), 1);
    else unsetenv("TMPDIR");
  }

  // Makes the importer and sets it up; returns InitImport's error text.
  std::string Init(const ImportSetUp& s = {}) {
    importer_ = std::make_unique<TLWImport>();
    std::string errText;
    importer_->InitImport(s.synonymFile, s.personName,
                          [this](const std::string& line) { log_.push_back(line); },
                          s.database.empty() ? reg_.path() : s.database, "", 0, s.attachRoot,
                          s.destName, s.useCaches, errText);
    importer_->SetInitialized(true);
    return errText;
  }
  TLWImport& Imp() { return *importer_; }

  // Destroys the importer (its transaction is committed) and reads rows.
  Rows Select(const std::string& sql) {
    importer_.reset();
    return reg_.Select(sql);
  }
  std::string Value(const std::string& sql) {
    importer_.reset();
    return reg_.Value(sql);
  }

  // A second connection of this process, raising its failures.
  std::unique_ptr<TIBXMan> Connect() {
    auto db = TIBXMan::CreateWithLogin(reg_.path(), "", "", "", "");
    db->fRaiseErrors = true;
    return db;
  }

  // The debugger-output lines that contain `part`.
  int DebugLinesWith(const std::string& part) const {
    return static_cast<int>(std::count_if(debug_.begin(), debug_.end(), [&](const std::string& l) {
      return l.find(part) != std::string::npos;
    }));
  }

  TempDir work_, settings_, logDir_, files_;
  TestRegistry reg_;
  std::unique_ptr<TLWImport> importer_;
  std::vector<std::string> log_, messages_, debug_;

 private:
  std::optional<std::string> savedTmpDir_;
};

}  // namespace keltrix::test
