// keltrix-import as the tests run it: one run with its exit status and
// output, a run whose standard output the test reads as it comes, the
// registry's file store named for a test FTP server, batches with and
// without attachments, and the import log a run leaves behind.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "FtpServer.h"
#include "FtpStoreRows.h"
#include "ImportLog.h"
#include "TempDir.h"
#include "TestRegistry.h"
#include "platform/os/FileDescriptor.h"

namespace keltrix::test {

struct HostRun {
  int status = -1;     // the exit status; -1 when the host did not exit normally
  std::string output;  // standard output and error together
};

// Runs keltrix-import with ARGS (no shell) and waits for it.
HostRun RunHost(const std::vector<std::string>& args);

// The last line of OUTPUT, without its line end.
std::string LastLine(const std::string& output);

// keltrix-import started with ARGS, its standard error going to the file
// ERRFILE and its standard output to a pipe of one page that the test reads
// a byte at a time: the host can never be more than a page of log lines
// ahead of what the test has read. The destructor waits for the host.
class HostProcess {
 public:
  HostProcess(const std::vector<std::string>& args, const std::string& errFile);
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Everything read from the host's standard output so far.
  const std::string& output() const { return output_; }
  // Reads until the output ends with TEXT; false when the output ended first.
  bool ReadUntil(const std::string& text);
  // Reads to the end of the output.
  void ReadToEnd();
  // Closes the test's end of the pipe: the host's next write fails.
  void CloseOutput();
  // Waits for the host; the raw status of waitpid.
  int Wait();
  // True once the host has ended; never waits.
  bool Ended();
  // Waits at most LIMIT for the host to end by itself; false when it had
  // not, and it is killed (SIGKILL) then. Wait() gives its status after.
  bool WaitWithin(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  FileDescriptor out_;  // the test's end of the host's standard output
  bool waited_ = false;
  int status_ = 0;
  std::string output_;
};

// A test that runs keltrix-import: a settings file of its own holding
// kLoginKey as ftp_login_key, and a folder of its own for the import log.
class HostFixture : public ::testing::Test {
 protected:
  static inline const std::string kLoginKey = "HQ4ZXWVUT7RPO";

  HostFixture();

  static void UseStore(const TestRegistry& registry, const FtpServer& server) {
    UseFtpStore(registry, server, kLoginKey);
  }
  static HostRun Host(const std::vector<std::string>& args) { return RunHost(args); }
  std::vector<std::string> SimpleLogLines() const { return ImportLogLines(logDir.path()); }
  // A UTF-8 import file NAME in `dir`: COUNT documents numbered "N-FIRST"
  // on, each with one correspondent ("Подател " and its number, of Русе);
  // EXTRA goes into the document numbered AT. Returns its path.
  std::string Batch(const std::string& name, int first, int count, int at = 0, const std::string& extra = "") const;
  // The folder to give as --attach-root to the batches below, ending in "/".
  std::string AttachRoot() const { return dir.File("attachments/"); }
  // As Batch, with OrgExportWay 1, and on each document one attachment per
  // entry of PRESENT: document N's j-th is "docs/N-N-j.txt" below
  // AttachRoot(), whose local file is written when its entry is true.
  std::string AttachmentBatch(const std::string& name, int first, int count, const std::vector<bool>& present) const;

  TempDir dir, logDir;
};

}  // namespace keltrix::test
