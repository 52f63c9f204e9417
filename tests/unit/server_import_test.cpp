// keltrix-import against a registry on a server, as users run it: two hosts
// importing into one registry at once, and a server that stops in the
// middle of an import. The batches are the import benchmark's documents
// (two correspondents, two resolutions, two property details each).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../../bench/import_batch.h"
#include "DbLoginWriter.h"
#include "FirebirdServer.h"
#include "TempDir.h"
#include "TestText.h"

extern char** environ;

namespace keltrix::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// keltrix-import running in the background with its standard output and
// error in one pipe, read by the test as it goes.
class Host {
 public:
  explicit Host(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // The smallest pipe: a host whose output is not read soon stops in
    // its next write, so it cannot run far ahead of the test.
    fcntl(fds[0], F_SETPIPE_SZ, 4096);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    std::vector<std::string> all = {KELTRIX_IMPORT_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
    if (rc != 0) throw std::runtime_error("cannot start keltrix-import");
  }
  ~Host() {
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  int fd() const { return out_; }
  const std::string& output() const { return output_; }

  // Reads what the host has written; false once its output has ended.
  bool Read() {
    char buf[4096];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n > 0) output_.append(buf, static_cast<std::size_t>(n));
    return n > 0 || (n < 0 && errno == EINTR);
  }
  // Reads until `part` has been written; false when the output ended first.
  bool ReadUntil(const std::string& part) {
    while (output_.find(part) == std::string::npos)
      if (!Read()) return false;
    return true;
  }
  // Reads to the end of the output and returns the exit status.
  int Finish() {
    while (Read()) {
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

// Reads both hosts' output as it comes until both have ended.
void FinishTogether(Host& a, Host& b) {
  bool openA = true, openB = true;
  while (openA || openB) {
    pollfd p[2] = {{openA ? a.fd() : -1, POLLIN, 0}, {openB ? b.fd() : -1, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    if (p[0].revents) openA = a.Read();
    if (p[1].revents) openB = b.Read();
  }
}

// The rows of `actual` that `expected` lacks and those it lacks of
// `expected`, one per line (UTF-8); empty when both hold the same rows.
std::string Differences(const Rows& actual, const Rows& expected) {
  std::multiset<std::vector<std::string>> left(actual.begin(), actual.end());
  std::string text;
  for (const auto& row : expected) {
    const auto it = left.find(row);
    if (it != left.end()) {
      left.erase(it);
      continue;
    }
    text += "missing:";
    for (const std::string& v : row) text += " | " + Utf8(v);
    text += "\n";
  }
  for (const auto& row : left) {
    text += "extra:";
    for (const std::string& v : row) text += " | " + Utf8(v);
    text += "\n";
  }
  return text;
}

// The importing person and the destination of the benchmark's batch.
const char* const kPerson = "Стефка Ангелова Начева";
const char* const kDest = "Деловодство";

class ServerImport : public ::testing::Test {
 protected:
  ServerImport() {
    WriteLoginSettings(dir_.File("keltrix.conf"), server_.clerk().user, server_.clerk().password);
    ::setenv("KELTRIX_SETTINGS", dir_.File("keltrix.conf").c_str(), 1);
    ::setenv("KELTRIX_LOG_DIR", dir_.path().c_str(), 1);
    ::setenv("KELTRIX_DEBUG_OUTPUT", dir_.File("debug.log").c_str(), 1);
  }

  // A file of `count` documents numbered from `first`.
  std::string Batch(const std::string& name, int first, int count) const {
    const std::string folder = dir_.File(name);
    std::filesystem::create_directory(folder);
    return bench::WriteBatch(folder, 1, count, first).front();
  }
  std::vector<std::string> ImportArgs(const std::string& file) const {
    return {"--db", server_.Database(), "--person", kPerson, "--dest", kDest, "--caches", file};
  }

  // Per registered document, in the order of its number: its number, its
  // main correspondent, its further correspondents, its resolutions, and
  // its property details, as the batch generator writes them.
  Rows Documents() const {
    return server_.registry().Select(
        "SELECT d.doc_idtxt, c.cor_name, "
        "(SELECT CAST(LIST(x.cor_name) AS VARCHAR(1000)) FROM doccor l JOIN coresp x ON x.cor_id = l.dc_corid "
        "  WHERE l.dc_docid = d.doc_id), "
        "(SELECT COUNT(*) FROM resols r WHERE r.res_id = d.doc_id), "
        "(SELECT COUNT(*) FROM docpropdetail p WHERE p.dpd_docid = d.doc_id) "
        "FROM documents d LEFT JOIN coresp c ON c.cor_id = d.doc_from "
        "ORDER BY CAST(SUBSTRING(d.doc_idtxt FROM 3) AS INTEGER), d.doc_id");
  }
  // What Documents() shows of document n when it is whole.
  static std::vector<std::string> Whole(int n) {
    return {Cp("Б-" + std::to_string(n)), Cp(bench::PoolPerson(n % 200)), Cp("Подател " + std::to_string(n)), "2",
            "2"};
  }

  FirebirdServer server_;
  TempDir dir_;
};

// The batches name only classifiers and pool correspondents that a first
// import has registered; their new correspondents differ. The second host
// starts once the first is registering, and both are read as they go (each
// stops when its small pipe is full), so their work interleaves. The
// registry's counter row now and then fails one host's registration with a
// deadlock, which that host tries again at once.
TEST_F(ServerImport, TwoHostsImportTwoBatchesIntoOneRegistryAtOnce) {
  constexpr int kCount = 60;  // below the pool's 200, so the seed holds every pool member
  const int firsts[] = {1, 1001, 2001};
  Host seed(ImportArgs(Batch("seed", firsts[2], kCount)));
  ASSERT_EQ(seed.Finish(), 0) << seed.output();

  const std::string fileA = Batch("a", firsts[0], kCount), fileB = Batch("b", firsts[1], kCount);
  Host a(ImportArgs(fileA));
  ASSERT_TRUE(a.ReadUntil("Start parsing for")) << a.output();
  Host b(ImportArgs(fileB));
  FinishTogether(a, b);
  const int statusA = a.Finish(), statusB = b.Finish();
  EXPECT_EQ(statusA, 0) << a.output();
  EXPECT_EQ(statusB, 0) << b.output();

  Rows expected;
  for (int first : firsts)
    for (int n = first; n < first + kCount; ++n) expected.push_back(Whole(n));
  EXPECT_EQ(Differences(Documents(), expected), "");
  // The pool's members once, and each document's own new correspondent.
  EXPECT_EQ(server_.registry().Value("SELECT COUNT(*) FROM coresp"), std::to_string(kCount + 3 * kCount));

  // A failed registration is dumped between two "===" + number + "=="
  // lines; its document was registered all the same (above), by a later try.
  for (const Host* host : {&a, &b}) {
    const std::string& out = host->output();
    for (std::size_t at = out.find("==="); at != std::string::npos; at = out.find("===", at + 3)) {
      const std::size_t end = out.find("==\n", at + 3);
      ASSERT_NE(end, std::string::npos) << out;
      const std::string fence = out.substr(at, end + 3 - at);
      EXPECT_EQ(out.find("Error saving Document No: " + fence.substr(3, fence.size() - 6)), std::string::npos)
          << out;
      at = out.find(fence, end);  // the dump's closing line
      ASSERT_NE(at, std::string::npos) << out;
    }
  }
}

// The host is stopped by its full pipe at most a few documents after the
// tenth while the server goes down, so the batch cannot be done by then.
TEST_F(ServerImport, ServerStoppedInTheMiddleOfAnImport) {
  constexpr int kCount = 200;
  Host host(ImportArgs(Batch("batch", 1, kCount)));
  ASSERT_TRUE(host.ReadUntil(" : Б-10\n")) << host.output();
  server_.Stop();
  EXPECT_EQ(host.Finish(), 1) << host.output();

  // A handler's failure line, or the walker's box for a failure that a
  // handler let through.
  const char* const handlerFailures[] = {
      "Грешка при въвеждане на коренспондент ", "Error saving Document No: ",
      "Грешка при запис на допълнително данни към документ", "Грешка при въвеждане на данни за имот DocID = ",
      " | doc_id = ", "Грешка в ParseAXMLDoc "};
  EXPECT_TRUE(std::any_of(std::begin(handlerFailures), std::end(handlerFailures),
                          [&](const char* line) { return host.output().find(line) != std::string::npos; }))
      << host.output();
  const std::string debug = ReadFileBytes(dir_.File("debug.log"));
  const char* const networkErrors[] = {"connection shutdown", "Error reading data from the connection",
                                       "Error writing data to the connection", "Unable to complete network request"};
  EXPECT_TRUE(std::any_of(std::begin(networkErrors), std::end(networkErrors),
                          [&](const char* text) { return debug.find(text) != std::string::npos; }))
      << debug.substr(debug.size() > 4000 ? debug.size() - 4000 : 0);

  // The registry holds the batch's first documents, each once and whole,
  // but for the last, whose later units of work may be missing.
  server_.Start();
  const Rows documents = Documents();
  ASSERT_GE(documents.size(), 9u);
  ASSERT_LT(documents.size(), static_cast<std::size_t>(kCount));
  for (std::size_t k = 0; k < documents.size(); ++k) {
    const int n = static_cast<int>(k) + 1;
    SCOPED_TRACE(n);
    ASSERT_FALSE(documents[k].empty());
    EXPECT_EQ(documents[k][0], Cp("Б-" + std::to_string(n)));
    if (k + 1 < documents.size()) {
      EXPECT_EQ(documents[k], Whole(n));
    }
  }
}

}  // namespace
}  // namespace keltrix::test
