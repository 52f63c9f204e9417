// A whole import beside the database's own floor. Ours: a generated batch
// imported with caches on through ImportFromXML into a fresh registry, from
// InitKeltrix to FreeImportDLL. Peer: the calls to the client library of the
// same import, recorded by the data-access layer in a second, untimed run
// into another fresh registry (recording has a cost of its own), replayed
// by a bare loop over the client library into a third. Growth: our time per
// document for the whole batch over that for its first file alone, each
// into a fresh registry of its own.
// Usage: import_bench WORK_FOLDER SMALL.fdb OURS.fdb RECORDED.fdb PEER.fdb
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: import_bench WORK_FOLDER SMALL.fdb OURS.fdb RECORDED.fdb PEER.fdb\n");
    return 2;
  }
  try {
    const std::vector<std::string> files = keltrix::bench::WriteBatch(argv[1], kFiles, kPerFile);
    const int documents = kFiles * kPerFile;
    const double small = Import(argv[2], {files.front()});
    const double ours = Import(argv[3], files);
    std::vector<keltrix::TTraceEvent> trace;
    Import(argv[4], files, &trace);
    const Clock::time_point start = Clock::now();
    keltrix::bench::Replay(argv[5]).Run(trace);
    const double peer = Seconds(start);
    for (const char* table : {"documents", "coresp", "doccor", "resols", "docpropdetail"}) {
      const long long mine = keltrix::bench::CountRows(argv[3], table);
      const long long replayed = keltrix::bench::CountRows(argv[5], table);
      std::printf("%-13s %lld rows, replayed %lld\n", table, mine, replayed);
      if (mine != replayed) throw std::runtime_error(std::string("the replay wrote other rows into ") + table);
    }

    std::printf("first file: %d documents in %.2f s, %.0f documents/s\n", kPerFile, small, kPerFile / small);
    std::printf("import:     %d documents in %.2f s, %.0f documents/s\n", documents, ours, documents / ours);
    std::printf("bare loop:  %zu calls replayed in %.2f s, %.0f documents/s\n", trace.size(), peer,
                documents / peer);
    std::printf("import growth=%.3f\n", (ours / documents) / (small / kPerFile));
    std::printf("import ratio=%.3f ours=%.3f peer=%.3f ms/document\n", ours / peer, ours / documents * 1e3,
                peer / documents * 1e3);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "import_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
