// keltrix-import end to end: a batch stopped by SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "TempDir.h"
#include "TestRegistry.h"

extern char** environ;

namespace keltrix {
namespace {

namespace fs = std::filesystem;

class HostImport : public ::testing::Test {
 protected:
  HostImport() {
    ::setenv("KELTRIX_SETTINGS", dir.File("no-settings.conf").c_str(), 1);
    ::setenv("KELTRIX_LOG_DIR", logDir.path().c_str(), 1);
  }

  std::vector<std::string> SimpleLogLines() const {
    std::vector<std::string> lines;
    for (const auto& e : fs::directory_iterator(logDir.path())) {
      std::istringstream in(test::ReadFileBytes(e.path().string()));
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    return lines;
  }

  test::TempDir dir, logDir;
};

class HostStop : public HostImport {
 protected:
  std::string Batch(const std::string& name, int first, int count) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Export><Documents>";
    for (int i = first; i < first + count; ++i)
      xml += "<Doc><DocNumber>N-" + std::to_string(i) + "</DocNumber><DocDateInput>01.02.2024</DocDateInput>"
             "<DocType>Писмо</DocType><DocInputType>IN</DocInputType><Corespondents><C><CorespondentName>"
             "Подател " + std::to_string(i) + "</CorespondentName></C></Corespondents></Doc>";
    const std::string path = dir.File(name);
    test::WriteFileBytes(path, xml + "</Documents></Export>");
    return path;
  }
};

// The host's standard output is a pipe of one page that the test reads a
// byte at a time, so the host can never be more than a page of log lines
// ahead of what the test has read: when the test sees the second file's
// start line, the host is still importing that file (which logs more than a
// page), and SIGTERM is pending before the file ends.
TEST_F(HostStop, SigtermEndsTheBatchAfterTheCurrentFile) {
  test::TestRegistry registry;
  const std::string one = Batch("one.xml", 1, 1), two = Batch("two.xml", 2, 300), three = Batch("three.xml", 302, 1);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_GE(fcntl(out[0], F_SETPIPE_SZ, 4096), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, dir.File("stderr").c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> args = {KELTRIX_IMPORT_TOOL, "--db", registry.path(), one, two, three};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);

  const std::string started = "Започване парсване на файл " + two + "\n";
  std::string output;
  bool signalled = false;
  char c = 0;
  while (read(out[0], &c, 1) == 1) {
    output += c;
    if (!signalled && output.size() >= started.size() &&
        output.compare(output.size() - started.size(), started.size(), started) == 0) {
      ASSERT_EQ(kill(pid, SIGTERM), 0);
      signalled = true;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(signalled) << output;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(output.find("Започване парсване на файл " + three), std::string::npos) << output;
  EXPECT_NE(test::ReadFileBytes(dir.File("stderr")).find("stopped after 2 of 3 files"), std::string::npos);
  EXPECT_EQ(SimpleLogLines().size(), 301u);
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM documents"), "301");
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM documents WHERE doc_idtxt = 'N-302'"), "0");
}

}  // namespace
}  // namespace keltrix
