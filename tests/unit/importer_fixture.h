// A fresh sample registry and an importer set up on it the way a host sets
// it up, with every log line, message and debugger-output line captured.
// Rows are seeded through isql-fb before the importer connects and read
// back after it is gone (the embedded engine opens a file in one process
// at a time; further connections of this process are fine).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FtpLoginWriter.h"
#include "FtpServer.h"
#include "FtpStoreRows.h"
#include "TempDir.h"
#include "TestRegistry.h"
#include "TestText.h"
#include "foundation/IBXMan.h"
#include "foundation/ODSLog.h"
#include "foundation/VTMPDir.h"
#include "import/ImportXML.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/MessageSink.h"

namespace keltrix::test {

using Rows = std::vector<std::vector<std::string>>;
using Fields = std::vector<std::pair<std::string, std::string>>;

// XML of an import file's pieces, values as CP1251 bytes.
inline std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else out += c;
  }
  return out;
}
// "<Name>value</Name>" for each field, in order.
inline std::string XmlFields(const Fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) out += "<" + name + ">" + XmlEscaped(value) + "</" + name + ">";
  return out;
}
// One record element of a list, and a list section of records.
inline std::string XmlItem(const Fields& fields, const std::string& inner = "") {
  return "<Item>" + XmlFields(fields) + inner + "</Item>";
}
inline std::string XmlList(const std::string& section, const std::vector<Fields>& records) {
  std::string out = "<" + section + ">";
  for (const Fields& r : records) out += XmlItem(r);
  return out + "</" + section + ">";
}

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
  static constexpr const char* kArchiveKey = "ABCDEFGHIJ";

  void SetUp() override {
    // The work directory goes into a folder of this test's own.
    if (const char* tmp = std::getenv("TMPDIR")) savedTmpDir_ = tmp;
    setenv("TMPDIR", work_.path().c_str(), 1);
    setenv("KELTRIX_LOG_DIR", logDir_.path().c_str(), 1);
    const std::string conf = settings_.File("keltrix.conf");
    WriteFileBytes(conf, std::string("ftp_login_key=") + kFtpLoginKey + "\narchive_scramble_key=" +
                             kArchiveKey + "\n");
    chmod(conf.c_str(), 0600);
    setenv("KELTRIX_SETTINGS", conf.c_str(), 1);
    SetMessageSinkForTest([this](const std::string& text) { messages_.push_back(text); });
    SetDebugOutputForTest([this](const std::string& line) { debug_.push_back(line); });
  }
  void TearDown() override {
    importer_.reset();
    SetClockForTest(std::nullopt);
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
                          [this](const std::string& line) {
                            log_.push_back(line);
                            if (onLog_) onLog_(line);
                          },
                          s.database.empty() ? reg_.path() : s.database, "", 0, s.attachRoot,
                          s.destName, s.useCaches, errText);
    importer_->SetInitialized(true);
    return errText;
  }
  TLWImport& Imp() { return *importer_; }

  // Imports one file holding `documents` (and `head` before them, such as
  // a "Flags" section) through a walker wired to the importer, as a host
  // does; the walker is gone afterwards (its simple log written).
  bool Walk(const std::string& documents, const std::string& head = "") {
    TLWXMLParser walker;
    walker.OnLog = [this](const std::string& line) { log_.push_back(line); };
    ConnectImportEvents(walker, Imp());
    const std::string path = files_.File("import" + std::to_string(++walks_) + ".xml");
    WriteFileBytes(path, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Import>" + head +
                             "<Documents>" + documents + "</Documents></Import>");
    TStrings lines;
    lines.Add(path);
    return walker.ImportFileList(lines);
  }

  // True when the log holds `line` exactly.
  bool Logged(const std::string& line) const {
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }

  // Destroys the importer (its transaction is committed) and reads rows.
  Rows Select(const std::string& sql) {
    importer_.reset();
    return reg_.Select(sql);
  }
  std::string Value(const std::string& sql) {
    importer_.reset();
    return reg_.Value(sql);
  }

  // The registry's file store on the test FTP server.
  void UseFtp(const FtpServer& server) { UseFtpStore(reg_, server, kFtpLoginKey); }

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
  std::function<void(const std::string&)> onLog_;  // sees each log line of the importer

 private:
  int walks_ = 0;
  std::optional<std::string> savedTmpDir_;
};

}  // namespace keltrix::test
