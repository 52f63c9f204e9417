/*
 * Runs the import tool for tests and writes the settings and XML files it is fed. RunHost runs it
 * to its end and collects the output; HostProcess keeps it running beside the test, with standard
 * output on a pipe and standard error in a file. The test reads that pipe, closes it or waits, and
 * output_ gathers what was read. Ended and Wait share waited_ and status_, so the child is reaped
 * once, whichever sees its end first.
 */
#include "HostProgram.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include "TempDir.h"

extern char** environ;

namespace keltrix::test {

namespace {

// An import file of COUNT documents numbered from FIRST, written as
// HostFixture::Batch says; EXTRA(N) goes into document N, FLAGS before the
// documents.
void WriteBatch(const std::string& path, int first, int count, const std::function<std::string(int)>& extra,
                const std::string& flags = "") {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Export>" + flags + "<Documents>";
  for (int i = first; i < first + count; ++i)
    xml += "<Doc><DocNumber>N-" + std::to_string(i) + "</DocNumber>" + extra(i) +
           "<Corespondents><C><CorespondentName>Подател " + std::to_string(i) +
           "</CorespondentName><CorespondentTown>Русе</CorespondentTown></C></Corespondents></Doc>";
  WriteFileBytes(path, xml + "</Documents></Export>");
}

}  // namespace

HostRun RunHost(const std::vector<std::string>& args) {
  std::vector<std::string> argv = args;
  argv.insert(argv.begin(), KELTRIX_IMPORT_TOOL);
  HostRun run;
  run.status = RunProgram(argv, run.output);
  return run;
}

std::string LastLine(const std::string& output) {
  std::string text = output;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // Without a newline rfind gives npos, and npos + 1 is 0, so a single line comes back whole;
  // "a\nb\n\n" gives "b".
  return text.substr(text.rfind('\n') + 1);
}

HostProcess::HostProcess(const std::vector<std::string>& args, const std::string& errFile) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  FileDescriptor readEnd(out[0]), writeEnd(out[1]);
  // A pipe of 4096 bytes fills quickly, so a tool that prints more than the test has read blocks
  // in its write.
  if (fcntl(readEnd.Get(), F_SETPIPE_SZ, 4096) < 0)
    throw std::runtime_error(std::string("F_SETPIPE_SZ: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A read end left open in the child would keep the pipe whole after CloseOutput, and the child's
  // writes would block instead of failing.
  posix_spawn_file_actions_addclose(&actions, readEnd.Get());
  posix_spawn_file_actions_addclose(&actions, writeEnd.Get());
  std::vector<std::string> argv = args;
  argv.insert(argv.begin(), KELTRIX_IMPORT_TOOL);
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const int rc = posix_spawn(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process holds a write end, reads would not see end of file after the child has
  // ended.
  writeEnd.Close();
  if (rc != 0) throw std::runtime_error("cannot run keltrix-import: " + std::string(std::strerror(rc)));
  out_ = std::move(readEnd);
}

// The pipe is closed before the wait, since a child blocked on a full pipe would otherwise never
// end. Nothing kills the child here, so the wait has no time limit.
HostProcess::~HostProcess() {
  CloseOutput();
  Wait();
}

// Reads byte by byte, so that what follows the text stays in the pipe for the next read. Output
// that already ends with the text gives true at once, without reading; end of file or a read error
// gives false.
bool HostProcess::ReadUntil(const std::string& text) {
  while (output_.size() < text.size() || output_.compare(output_.size() - text.size(), text.size(), text) != 0) {
    char c = 0;
    if (!out_.Valid() || read(out_.Get(), &c, 1) != 1) return false;
    output_ += c;
  }
  return true;
}

void HostProcess::ReadToEnd() {
  char c = 0;
  while (out_.Valid() && read(out_.Get(), &c, 1) == 1) output_ += c;
}

void HostProcess::CloseOutput() { out_.Close(); }

// Gives the raw wait status, not the exit code: a tool that exits with 1 yields 256 on Linux.
// Later calls return the stored value.
int HostProcess::Wait() {
  if (!waited_ && pid_ > 0) {
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
  }
  return status_;
}

bool HostProcess::Ended() {
  if (!waited_ && pid_ > 0) {
    const pid_t done = waitpid(pid_, &status_, WNOHANG);
    // waitpid gives 0 while the child runs. An error other than EINTR counts as ended, or
    // WaitWithin would poll until its limit and then kill.
    waited_ = done == pid_ || (done < 0 && errno != EINTR);
  }
  return waited_ || pid_ <= 0;
}

// Does not read the pipe, so a child with more to print than the pipe holds stalls until the limit
// and is killed. A false result means the child was killed and reaped.
bool HostProcess::WaitWithin(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!Ended()) {
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid_, SIGKILL);
      Wait();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

HostFixture::HostFixture() {
  const std::string conf = dir.File("keltrix.conf");
  WriteFileBytes(conf, "ftp_login_key=" + kLoginKey + "\n");
  chmod(conf.c_str(), 0600);
  ::setenv("KELTRIX_SETTINGS", conf.c_str(), 1);
  ::setenv("KELTRIX_LOG_DIR", logDir.path().c_str(), 1);
}

std::string HostFixture::Batch(const std::string& name, int first, int count, int at,
                               const std::string& extra) const {
  const std::string path = dir.File(name);
  // An `at` outside first to first + count - 1 matches no document, and the extra text is left
  // out.
  WriteBatch(path, first, count, [&](int i) { return i == at ? extra : std::string(); });
  return path;
}

std::string HostFixture::AttachmentBatch(const std::string& name, int first, int count,
                                         const std::vector<bool>& present) const {
  std::filesystem::create_directories(AttachRoot() + "docs");
  const auto attachments = [&](int i) {
    std::string xml = "<DocAttachments>";
    for (std::size_t j = 1; j <= present.size(); ++j) {
      const std::string file = "N-" + std::to_string(i) + "-" + std::to_string(j) + ".txt";
      // Every attachment is named in the XML, but its file is written just where `present` is
      // true: with first 5 and {true, false}, N-5-1.txt exists and N-5-2.txt is not created.
      if (present[j - 1]) WriteFileBytes(AttachRoot() + "docs/" + file, "attachment " + file + "\n");
      xml += "<A><FileName>" + file + "</FileName><FileFTPName>docs/</FileFTPName></A>";
    }
    return xml + "</DocAttachments>";
  };
  const std::string path = dir.File(name);
  WriteBatch(path, first, count, attachments, "<Flags><OrgExportWay>1</OrgExportWay></Flags>");
  return path;
}

}  // namespace keltrix::test
