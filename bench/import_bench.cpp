// A whole import beside the database's own floor. Ours: a generated batch
// imported with caches on through ImportFromXML into a fresh registry, from
// InitKeltrix to FreeImportDLL. Peer: the calls to the client library of the
// same import, recorded by the data-access layer in an untimed run into
// another fresh registry (recording has a cost of its own), replayed by a
// bare loop over the client library into a fresh registry. The calls per
// document are those of the recorded import. Growth: our time per document
// for the whole batch over that for its first file alone. Each round times
// the first file, ours and the peer, one after the other, each into a fresh
// registry of its own, so that a machine busy for a while slows both; the
// result lines compare the medians of the rounds.
// Usage: import_bench WORK_FOLDER RECORDED.fdb SMALL.fdb OURS.fdb PEER.fdb...
// (SMALL, OURS and PEER once per round, at least three rounds).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "import_batch.h"
#include "import_replay.h"
#include "keltrix.h"
#include "platform/db/StatementTrace.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 10;
constexpr int kPerFile = 1000;
constexpr int kMinRounds = 3;
// The tables whose rows the replay must have written as the import did.
constexpr const char* kTables[] = {"documents", "coresp", "doccor", "resols", "docpropdetail"};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void CountLine(void* ctx, const char*) { ++*static_cast<long*>(ctx); }

// Imports `files` into `database` as a host does; returns the seconds taken.
// With `trace`, the calls to the client library are recorded there.
double Import(const std::string& database, const std::vector<std::string>& files,
              std::vector<keltrix::TTraceEvent>* trace = nullptr) {
  std::string list;
  for (const std::string& f : files) list += f + "\n";
  long lines = 0;
  if (trace) keltrix::TStatementTrace::Start();
  const Clock::time_point start = Clock::now();
  const bool ready = InitKeltrix(0, database.c_str(), "", "", "Стефка Ангелова Начева", "", "Деловодство", 0, 0, 1,
                                 0, TImportLogEvent{CountLine, &lines}, TImportProgressEvent{});
  const bool imported = ready && ImportFromXML(list.c_str());
  FreeImportDLL();
  const double seconds = Seconds(start);
  if (trace) *trace = keltrix::TStatementTrace::Stop();
  if (!imported) throw std::runtime_error("the import into " + database + " failed");
  return seconds;
}

void CompareRows(const std::string& ours, const std::string& peer) {
  for (const char* table : kTables) {
    const long long mine = keltrix::bench::CountRows(ours, table);
    const long long replayed = keltrix::bench::CountRows(peer, table);
    if (mine != replayed)
      throw std::runtime_error(std::string("the replay wrote other rows into ") + table + ": " +
                               std::to_string(replayed) + " instead of " + std::to_string(mine));
  }
}

struct Spread {
  double min, median, max;
};

Spread Of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

// "NAME N documents, min/median/max a/b/c ms/document over R rounds"
void PrintSpread(const char* name, int documents, const std::vector<double>& seconds) {
  const Spread s = Of(seconds);
  std::printf("%-11s %d documents, min/median/max %.3f/%.3f/%.3f ms/document over %zu rounds\n", name, documents,
              s.min / documents * 1e3, s.median / documents * 1e3, s.max / documents * 1e3, seconds.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = (argc - 3) / 3;
  if (argc < 3 + 3 * kMinRounds || (argc - 3) % 3 != 0) {
    std::fprintf(stderr, "usage: import_bench WORK_FOLDER RECORDED.fdb SMALL.fdb OURS.fdb PEER.fdb..."
                         " (three registries per round, at least %d rounds)\n", kMinRounds);
    return 2;
  }
  try {
    const std::vector<std::string> files = keltrix::bench::WriteBatch(argv[1], kFiles, kPerFile);
    const int documents = kFiles * kPerFile;
    std::vector<keltrix::TTraceEvent> trace;
    Import(argv[2], files, &trace);

    std::vector<double> small, ours, peer;
    for (int r = 0; r < rounds; ++r) {
      char** registries = argv + 3 + 3 * r;
      small.push_back(Import(registries[0], {files.front()}));
      ours.push_back(Import(registries[1], files));
      const Clock::time_point start = Clock::now();
      keltrix::bench::Replay(registries[2]).Run(trace);
      peer.push_back(Seconds(start));
      CompareRows(registries[1], registries[2]);
    }
    for (const char* table : kTables)
      std::printf("%-13s %lld rows, replayed alike in every round\n", table, keltrix::bench::CountRows(argv[4], table));

    PrintSpread("first file:", kPerFile, small);
    PrintSpread("import:", documents, ours);
    PrintSpread("bare loop:", documents, peer);
    const double perDocument = Of(ours).median / documents, peerPerDocument = Of(peer).median / documents;
    std::printf("import growth=%.3f\n", perDocument / (Of(small).median / kPerFile));
    std::printf("import calls/doc=%.1f\n", static_cast<double>(trace.size()) / documents);
    std::printf("import ratio=%.3f ours=%.3f peer=%.3f ms/document\n", perDocument / peerPerDocument,
                perDocument * 1e3, peerPerDocument * 1e3);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "import_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
