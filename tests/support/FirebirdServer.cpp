#include "FirebirdServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/net/Socket.h"
#include "platform/os/FileDescriptor.h"

extern char** environ;

namespace keltrix::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kServerProgram = "/usr/sbin/firebird";
constexpr const char* kPackageRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

// Ports tried before giving up; another test may take a port between our
// finding it free and the server binding it.
constexpr int kPortAttempts = 5;
// How long a server that has not exited may take to listen. It takes well
// under a second; the bound only ends a server that never gets there.
constexpr auto kListenBound = std::chrono::seconds(30);
// How long a stopping server may keep its databases open.
constexpr auto kStopBound = std::chrono::seconds(60);
constexpr auto kPoll = std::chrono::milliseconds(10);

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("firebird server: " + what); }

// Runs `command` with the engine's variables pointing at `root`, so that an
// embedded isql-fb reads the server's own configuration.
std::vector<std::string> InRoot(const std::string& root, std::vector<std::string> command) {
  std::vector<std::string> args = {"env",        "-u", "ISC_USER", "-u", "ISC_PASSWORD", "FIREBIRD=" + root,
                                   "FIREBIRD_LOCK=" + root + "/lock"};
  args.insert(args.end(), command.begin(), command.end());
  return args;
}

// The inode of a socket listening on TCP port `port` (any local address,
// IPv4 or IPv6), 0 when there is none.
unsigned long ListenerInode(int port) {
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column titles
    while (std::getline(in, line)) {
      // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
      unsigned long inode = 0;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      const std::size_t colon = local.rfind(':');
      if (state != "0A" || colon == std::string::npos) continue;  // 0A: LISTEN
      if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) return inode;
    }
  }
  return 0;
}

// True when one of the process's open files satisfies `wanted` (given the
// target of the descriptor's link: a path, or "socket:[INODE]").
template <typename Predicate>
bool HoldsFile(pid_t pid, Predicate wanted) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code linkError;
    if (wanted(fs::read_symlink(fd.path(), linkError).string())) return true;
  }
  return false;
}

bool OwnsSocket(pid_t pid, unsigned long inode) {
  const std::string socket = "socket:[" + std::to_string(inode) + "]";
  return HoldsFile(pid, [&](const std::string& target) { return target == socket; });
}

bool HoldsDatabase(pid_t pid) {
  return HoldsFile(pid, [](const std::string& target) {
    return target.size() > 4 && target.compare(target.size() - 4, 4, ".fdb") == 0;
  });
}

// The server's environment: ours without any engine or login variable,
// plus its root folder and lock folder.
std::vector<std::string> ServerEnvironment(const std::string& root) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("FIREBIRD", 0) == 0 || entry.rfind("ISC_", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("FIREBIRD=" + root);
  env.push_back("FIREBIRD_LOCK=" + root + "/lock");
  return env;
}

// Starts the server in `root` with its output appended to `output`. The
// child asks to be killed when this process dies, so that a test killed by
// its time limit leaves no server behind.
pid_t Launch(const std::string& root, const std::string& output) {
  std::vector<std::string> env = ServerEnvironment(root);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = kServerProgram;
  char* argv[] = {program.data(), nullptr};

  const FileDescriptor out(open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  const FileDescriptor in(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!out.Valid() || !in.Valid()) Fail("cannot open " + output);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (chdir(root.c_str()) != 0 || dup2(in.Get(), 0) < 0 || dup2(out.Get(), 1) < 0 || dup2(out.Get(), 2) < 0)
      _exit(127);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  if (pid < 0) Fail(std::string("fork: ") + std::strerror(errno));
  return pid;
}

void Kill(pid_t pid) {
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// SIGTERM, as an administrator stops the server: it ends its clients'
// attachments and closes its databases. It then usually exits, but now and
// then stays behind with every database closed and ignores further signals;
// once it holds no database there is nothing left to lose, and it is killed.
void Terminate(pid_t pid) {
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kStopBound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    if (!HoldsDatabase(pid)) break;
    std::this_thread::sleep_for(kPoll);
  }
  Kill(pid);
}

// The root folder: links to the package's libraries, plugins and messages,
// and a real intl folder (linked, the WIN1251 character set is "not
// defined" to the server).
void LayOutRoot(const std::string& root) {
  const std::string package = kPackageRoot;
  for (const char* item : {"lib", "plugins", "firebird.msg", "plugins.conf"})
    fs::create_symlink(package + "/" + item, root + "/" + item);
  fs::create_directory(root + "/intl");
  fs::copy_file(package + "/intl/fbintl.conf", root + "/intl/fbintl.conf");
  std::error_code ec;
  fs::create_hard_link(package + "/intl/libfbintl.so", root + "/intl/libfbintl.so", ec);
  if (ec) fs::copy_file(package + "/intl/libfbintl.so", root + "/intl/libfbintl.so");
  WriteFileBytes(root + "/databases.conf", "");
}

}  // namespace

FirebirdServer::FirebirdServer() : root_(fs::canonical(dir_.path()).string()) {
  if (access(kServerProgram, X_OK) != 0)
    Fail(std::string(kServerProgram) + " is missing (scripts/setup.sh installs firebird3.0-server)");
  LayOutRoot(root_);
  WriteConfiguration(0);
  // The security database, made by the embedded engine under the server's
  // own configuration.
  const std::string script = root_ + "/security.sql";
  WriteFileBytes(script, "create database " + SqlQuote(root_ + "/security3.fdb") + ";\n" +
                             "create user " + sysdba_.user + " password " + SqlQuote(sysdba_.password) + ";\n" +
                             "create user " + clerk_.user + " password " + SqlQuote(clerk_.password) + ";\n" +
                             "commit;\n");
  std::string output;
  const int status = RunProgram(InRoot(root_, {"isql-fb", "-q", "-b", "-u", "SYSDBA", "-i", script}), output);
  fs::remove(script);
  if (status != 0) Fail("cannot create the security database:\n" + output);
  Start();
}

FirebirdServer::~FirebirdServer() { Stop(); }

std::string FirebirdServer::ConnectionTo(const std::string& path) const {
  return "127.0.0.1/" + std::to_string(port_) + ":" + path;
}

void FirebirdServer::WriteConfiguration(int port) const {
  WriteFileBytes(root_ + "/firebird.conf", "RemoteServicePort = " + std::to_string(port) + "\n" +
                                               "RemoteBindAddress = 127.0.0.1\n" +
                                               "SecurityDatabase = " + root_ + "/security3.fdb\n" +
                                               "UdfAccess = None\n");
}

std::string FirebirdServer::ServerOutput() const {
  try {
    return ReadFileBytes(root_ + "/server.out");
  } catch (const std::exception&) {
    return "";
  }
}

void FirebirdServer::Start() {
  if (Running()) return;
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    const int port = TSocket::Listen("127.0.0.1").LocalPort();
    if (TryStart(port)) {
      port_ = port;
      registry_.ServeThrough(Database(), sysdba_.user, sysdba_.password);
      return;
    }
  }
  Fail("no free port after " + std::to_string(kPortAttempts) + " attempts");
}

bool FirebirdServer::TryStart(int port) {
  WriteConfiguration(port);
  pid_ = Launch(root_, root_ + "/server.out");
  const auto deadline = std::chrono::steady_clock::now() + kListenBound;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      Fail("the server exited (status " + std::to_string(status) + "):\n" + ServerOutput());
    }
    if (const unsigned long inode = ListenerInode(port)) {
      if (OwnsSocket(pid_, inode)) return true;
      // Another process listens there; this server would retry its bind.
      Kill(pid_);
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }
  Kill(pid_);
  pid_ = -1;
  Fail("the server did not listen on port " + std::to_string(port) + ":\n" + ServerOutput());
}

void FirebirdServer::Stop() {
  if (!Running()) return;
  Terminate(pid_);
  pid_ = -1;
}

}  // namespace keltrix::test
