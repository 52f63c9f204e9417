/*
 * Runs a Python FTP server as a child process and steers it with signals. The constructor turns
 * the options into command-line switches, spawns the script and takes the port from the first line
 * it prints. It throws unless that port is positive, so the other methods can rely on pid_ and
 * port_. Connections are counted from a log file in state_, which also works while the server is
 * paused.
 */
#include "FtpServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace keltrix::test {

FtpServer::FtpServer(FtpServerOptions options) : user_(options.user), password_(options.password) {
  std::vector<std::string> args = {"/usr/bin/python3", std::string(KELTRIX_SOURCE_DIR) + "/tests/ftp_server.py",
                                   "--root", home_.path(), "--user", user_, "--password", password_,
                                   "--connection-log", state_.File("connections")};
  if (options.refuseSize) args.push_back("--refuse-size");
  if (options.refusePort) args.push_back("--refuse-port");
  if (!options.mkdReply.empty()) {
    args.push_back("--mkd-reply");
    args.push_back(options.mkdReply);
  }
  if (options.dropAtQuit) args.push_back("--drop-at-quit");
  if (options.loseHalfOnce) args.push_back("--lose-half-once");
  if (options.sizeBusyOnce) args.push_back("--size-busy-once");
  if (!options.sizeOfExisting.empty()) {
    args.push_back("--size-of-existing");
    args.push_back(options.sizeOfExisting);
  }
  if (options.replyDelay > 0) {
    args.push_back("--reply-delay");
    args.push_back(std::to_string(options.replyDelay));
  }
  if (options.refuseAppendExisting) args.push_back("--refuse-append-existing");
  if (options.refuseDele) args.push_back("--refuse-dele");
  if (options.silent) args.push_back("--silent");
  // These pointers lead into the strings of args, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  // Close-on-exec keeps both pipe ends out of the server; the copy made as descriptor 1 does not
  // carry the flag.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("ftp server: pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this end left open, a server that died before printing would give no end of file, and the
  // loop would sit out its timeout.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("ftp server: cannot start /usr/bin/python3");
  }
  std::string line;
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    // The 15 seconds bound the wait for each byte, not for the whole line.
    if (poll(&p, 1, 15000) <= 0) break;
    char c;
    if (read(out[0], &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  close(out[0]);
  try {
    port_ = std::stoi(line);
  } catch (...) {
    port_ = 0;
  }
  if (port_ <= 0) {
    // The destructor does not run for a constructor that throws, so the child is ended and reaped
    // here.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("ftp server did not start (no port printed)");
  }
}

FtpServer::~FtpServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    kill(pid_, SIGCONT);  // a paused server takes the SIGTERM only once it runs
    waitpid(pid_, nullptr, 0);
  }
}

void FtpServer::Pause() { kill(pid_, SIGSTOP); }

void FtpServer::Resume() { kill(pid_, SIGCONT); }

int FtpServer::Connections() const {
  if (!std::filesystem::exists(state_.File("connections"))) return 0;
  const std::string log = ReadFileBytes(state_.File("connections"));
  return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
}

std::string FtpServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

}  // namespace keltrix::test
