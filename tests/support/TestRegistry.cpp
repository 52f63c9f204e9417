/*
 * Creates a database with an outside script and then works on it solely through isql-fb processes.
 * Select, Value, SetSystemString and PlanFailure all build SQL text and pass it to Isql, which
 * writes a script file and has RunIsql start the program. RunProgram does the spawning and
 * collects the output, which Select parses back into rows. ServeThrough changes the target and
 * login used by later calls.
 */
#include "TestRegistry.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "platform/os/FileDescriptor.h"

// POSIX leaves this declaration to the program; it hands the test's own environment to the
// children.
extern char** environ;

namespace {
// The embedded engine looks up the process's user through NSS, which loads
// libnss_systemd with thread-local data and may unload it before the leak
// checker scans the threads at exit; the checker then reads unmapped memory
// and crashes. Kept loaded, the module's memory stays valid.
[[maybe_unused]] void* const kKeepNssModule = dlopen("libnss_systemd.so.2", RTLD_NOW | RTLD_NODELETE);
}  // namespace

namespace keltrix::test {

namespace {

// isql-fb's list form prints each column name padded to 31 characters and a
// blank, then the value.
constexpr std::size_t kListValueColumn = 32;

std::string RunIsql(const std::string& database, const std::string& user, const std::string& password,
                    const std::string& scriptFile) {
  std::vector<std::string> args = {"isql-fb", "-q", "-b", "-u", user, "-ch", "WIN1251", "-i", scriptFile};
  // An empty password leaves out -p altogether, as for the embedded engine; the database name
  // stays the last argument.
  if (!password.empty()) args.insert(args.end(), {"-p", password});
  args.push_back(database);
  std::string output;
  const int status = RunProgram(args, output);
  if (status != 0)
    throw std::runtime_error("isql-fb failed (status " + std::to_string(status) + "):\n" + output);
  return output;
}

}  // namespace

// Works in a fixed order: spawn, close the write end, read to the end, then wait. Waiting first
// could hang, since a child that fills the pipe blocks until someone reads.
int RunProgram(const std::vector<std::string>& argv, std::string& output) {
  output.clear();
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  FileDescriptor readEnd(fds[0]), writeEnd(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These actions run in the child in the order added: both output streams become the pipe before
  // its original descriptor is closed.
  posix_spawn_file_actions_addclose(&actions, readEnd.Get());
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, writeEnd.Get());
  std::vector<char*> args;
  // The pointers refer into argv's strings, which outlive the spawn call; posix_spawnp wants a
  // null pointer at the end.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy must go, or read would never see end of file while this process itself holds
  // the pipe open for writing.
  writeEnd.Close();
  // posix_spawnp returns the error number itself, so rc is used here and not errno.
  if (rc != 0) throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(rc));
  char buf[4096];
  for (;;) {
    // A read interrupted by a signal is retried; end of file or another error ends the loop.
    const ssize_t n = read(readEnd.Get(), buf, sizeof buf);
    if (n > 0) output.append(buf, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  readEnd.Close();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// dir_ is declared first, so the folder exists before path_ is formed from it; target_ starts as
// the plain file path.
TestRegistry::TestRegistry() : path_(dir_.File("registry.fdb")), target_(path_) {
  std::string output;
  const int status = RunProgram({KELTRIX_SOURCE_DIR "/registry/create", path_}, output);
  if (status != 0)
    throw std::runtime_error("registry/create failed (status " + std::to_string(status) + "):\n" +
                             output);
}

TestRegistry::~TestRegistry() = default;

std::string TestRegistry::Isql(const std::string& sqlCp1251) const {
  const std::string script = dir_.File("script.sql");
  // The script file is overwritten on each call. The line break before COMMIT keeps it apart from
  // a last line that ends in a "--" comment.
  WriteFileBytes(script, sqlCp1251 + "\nCOMMIT;\n");
  return RunIsql(target_, user_, password_, script);
}

void TestRegistry::ServeThrough(const std::string& connection, const std::string& user,
                                const std::string& password) {
  target_ = connection;
  user_ = user;
  password_ = password;
}

std::vector<std::vector<std::string>> TestRegistry::Select(const std::string& selectCp1251) const {
  const std::string output = Isql("SET LIST ON;\n" + selectCp1251 + ";\n");
  // Rows are separated by empty lines; each other line is one column.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::istringstream in(output);
  std::string line;
  // With the value at column 32, a line of 33 characters gives a value of one character. Repeated
  // empty lines add no empty rows.
  while (std::getline(in, line)) {
    if (line.empty()) {
      if (!row.empty()) rows.push_back(std::move(row));
      // A moved-from vector has unspecified contents, so it is cleared before the next row is
      // gathered.
      row.clear();
      continue;
    }
    // A line no longer than the name column still adds an empty string, so later columns keep
    // their positions.
    row.push_back(line.size() > kListValueColumn ? line.substr(kListValueColumn) : std::string());
  }
  // Catches a last row that no empty line follows.
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

std::string TestRegistry::Value(const std::string& selectCp1251) const {
  const auto rows = Select(selectCp1251);
  if (rows.empty() || rows.front().empty())
    throw std::runtime_error("no row from: " + selectCp1251);
  return rows.front().front();
}

void TestRegistry::SetSystemString(int sysId, const std::string& valueCp1251) const {
  // MATCHING makes a repeated call replace the row for this sys_id instead of adding another.
  Isql("UPDATE OR INSERT INTO system_strings (sys_id, sys_str) VALUES (" +
       std::to_string(sysId) + ", " + SqlQuote(valueCp1251) + ") MATCHING (sys_id);");
}

void TestRegistry::PlanFailure(const std::string& procedure, int count,
                               const std::string& message) const {
  // UPPER lets callers write the procedure name in either case; a new plan for the same procedure
  // replaces the earlier count and message.
  Isql("UPDATE OR INSERT INTO test_faults (tf_proc, tf_count, tf_message) VALUES (UPPER(" +
       SqlQuote(procedure) + "), " + std::to_string(count) + ", " + SqlQuote(message) +
       ") MATCHING (tf_proc);");
}

// Works byte by byte, which suits CP1251, where a quote byte is never part of another character:
// O'Neil becomes 'O''Neil'.
std::string SqlQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += c;
  }
  return quoted + "'";
}

}  // namespace keltrix::test
