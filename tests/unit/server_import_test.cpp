// keltrix-import against a registry on a server, as users run it: two hosts
// importing into one registry at once, and a server that stops in the
// middle of an import. The batches are the import benchmark's documents
// (two correspondents, two resolutions, two property details each).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../../bench/import_batch.h"
#include "DbLoginWriter.h"
#include "FirebirdServer.h"
#include "HostProgram.h"
#include "TempDir.h"
#include "TestText.h"

namespace keltrix::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Reads the hosts' output in turn up to the start of each one's k-th
// document, k = 1, 2, ..., then to the end. Each host stops when its page
// of pipe is full, so neither gets far ahead of the other.
void ReadInTurn(HostProcess& a, int firstA, HostProcess& b, int firstB, int count) {
  const auto start = [](int n) { return " : Б-" + std::to_string(n) + "\n"; };
  for (int k = 0; k < count; ++k) {
    a.ReadUntil(start(firstA + k));
    b.ReadUntil(start(firstB + k));
  }
  a.ReadToEnd();
  b.ReadToEnd();
}

// The host's exit status, -1 when it did not exit normally.
int ExitStatus(HostProcess& host) {
  const int status = host.Wait();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
// starts once the first is registering, and the two are read in turn, so
// their work interleaves. The registry's counter row now and then fails one
// host's registration with a deadlock, which that host tries again at once.
TEST_F(ServerImport, TwoHostsImportTwoBatchesIntoOneRegistryAtOnce) {
  constexpr int kCount = 60;  // below the pool's 200, so the seed holds every pool member
  const int firsts[] = {1, 1001, 2001};
  const HostRun seed = RunHost(ImportArgs(Batch("seed", firsts[2], kCount)));
  ASSERT_EQ(seed.status, 0) << seed.output;

  const std::string fileA = Batch("a", firsts[0], kCount), fileB = Batch("b", firsts[1], kCount);
  HostProcess a(ImportArgs(fileA), dir_.File("a.err"));
  ASSERT_TRUE(a.ReadUntil(" : Б-1\n")) << a.output();
  HostProcess b(ImportArgs(fileB), dir_.File("b.err"));
  ReadInTurn(a, firsts[0], b, firsts[1], kCount);
  EXPECT_EQ(ExitStatus(a), 0) << a.output() << ReadFileBytes(dir_.File("a.err"));
  EXPECT_EQ(ExitStatus(b), 0) << b.output() << ReadFileBytes(dir_.File("b.err"));

  Rows expected;
  for (int first : firsts)
    for (int n = first; n < first + kCount; ++n) expected.push_back(Whole(n));
  EXPECT_EQ(Differences(Documents(), expected), "");
  // The pool's members once, and each document's own new correspondent.
  EXPECT_EQ(server_.registry().Value("SELECT COUNT(*) FROM coresp"), std::to_string(kCount + 3 * kCount));

  // A failed registration is dumped between two "===" + number + "=="
  // lines; its document was registered all the same (above), by a later try.
  for (const HostProcess* host : {&a, &b}) {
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
  HostProcess host(ImportArgs(Batch("batch", 1, kCount)), dir_.File("host.err"));
  ASSERT_TRUE(host.ReadUntil(" : Б-10\n")) << host.output();
  server_.Stop();
  host.ReadToEnd();
  const std::string output = host.output() + ReadFileBytes(dir_.File("host.err"));
  EXPECT_EQ(ExitStatus(host), 1) << output;

  // A handler's failure line, or the walker's box for a failure that a
  // handler let through.
  const char* const handlerFailures[] = {
      "Грешка при въвеждане на коренспондент ", "Error saving Document No: ",
      "Грешка при запис на допълнително данни към документ", "Грешка при въвеждане на данни за имот DocID = ",
      " | doc_id = ", "Грешка в ParseAXMLDoc "};
  EXPECT_TRUE(std::any_of(std::begin(handlerFailures), std::end(handlerFailures),
                          [&](const char* line) { return output.find(line) != std::string::npos; }))
      << output;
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
