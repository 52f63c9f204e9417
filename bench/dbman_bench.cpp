// INSERT_NEW_DOC followed by a commit retaining, 10,000 times through the
// database manager, beside the same calls made by a bare loop over the
// client library, on one registry in one run. Usage: dbman_bench DATABASE
#include <ibase.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/IBXMan.h"
#include "foundation/ODSLog.h"

namespace {

using Clock = std::chrono::steady_clock;
// The printed totals divide by kCalls while each round runs kCalls / kRounds calls, here 2500, so
// kCalls must stay a multiple of kRounds. An even kRounds lets each side go first equally often.
constexpr int kCalls = 10000;
constexpr int kRounds = 4;  // alternating blocks, so neither side gets the emptier database

// An error is a vector that starts with 1 and has a nonzero code after it; warnings pass. The exit
// skips the destructors of main's locals, so nothing is committed or detached by them.
void Check(const ISC_STATUS* status) {
  if (status[0] == 1 && status[1]) {
    isc_print_status(status);
    std::exit(1);
  }
}

// The peer: a prepared EXECUTE PROCEDURE with three values set, the other
// inputs NULL, executed and committed retaining in a loop.
class BareLoop {
 public:
  explicit BareLoop(const std::string& path) {
    // The 7 is the byte length of the character set name after it and must change with the name.
    const char dpb[] = {isc_dpb_version1, isc_dpb_lc_ctype, 7, 'W', 'I', 'N', '1', '2', '5', '1'};
    isc_attach_database(st_, 0, path.c_str(), &db_, sizeof dpb, dpb);
    Check(st_);
    const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                        isc_tpb_nowait};
    isc_start_transaction(st_, &tr_, 1, &db_, static_cast<unsigned short>(sizeof tpb), tpb);
    Check(st_);
    isc_dsql_allocate_statement(st_, &db_, &stmt_);
    Check(st_);
    std::string sql = "EXECUTE PROCEDURE INSERT_NEW_DOC (?";
    // One marker is already in the text, so 27 more make 28. The same 28 sizes in_ and nulls_, and
    // the three must change together.
    for (int i = 1; i < 28; ++i) sql += ", ?";
    sql += ")";
    out_.resize(XSQLDA_LENGTH(2));
    // The caller states the version and the number of slots before the library fills the
    // descriptor.
    outDa()->version = SQLDA_VERSION1;
    outDa()->sqln = 2;
    isc_dsql_prepare(st_, &tr_, &stmt_, 0, sql.c_str(), SQL_DIALECT_V6, outDa());
    Check(st_);
    in_.resize(XSQLDA_LENGTH(28));
    inDa()->version = SQLDA_VERSION1;
    inDa()->sqln = 28;
    isc_dsql_describe_bind(st_, &stmt_, SQL_DIALECT_V6, inDa());
    Check(st_);
    // Inputs are matched by the names the server describes, so their order in the procedure
    // doesn't matter here. Adding 1 to a type marks it nullable, which makes the library read the
    // indicator: 0 for a value, -1 for NULL.
    for (int i = 0; i < inDa()->sqld; ++i) {
      XSQLVAR& v = inDa()->sqlvar[i];
      const std::string name(v.sqlname, v.sqlname_length);
      v.sqlind = &nulls_[i];
      if (name == "D_HOW") {
        v.sqltype = SQL_INT64 + 1, v.sqllen = 8, v.sqlscale = 0, v.sqldata = reinterpret_cast<char*>(&how_);
      } else if (name == "D_DIRECTION") {
        v.sqltype = SQL_INT64 + 1, v.sqllen = 8, v.sqlscale = 0, v.sqldata = reinterpret_cast<char*>(&dir_);
      } else if (name == "D_IDTXT") {
        // Length 3 leaves out the terminating zero of idtxt_.
        v.sqltype = SQL_TEXT + 1, v.sqllen = 3, v.sqldata = idtxt_;
      } else {
        v.sqltype = SQL_TEXT + 1, v.sqllen = 0, v.sqldata = idtxt_;
        nulls_[i] = -1;
      }
    }
    for (int i = 0; i < outDa()->sqld; ++i) {
      XSQLVAR& v = outDa()->sqlvar[i];
      // The two extra bytes hold the length prefix that a VARCHAR value carries before its text.
      outData_[i].resize(v.sqllen + 2);
      v.sqldata = outData_[i].data();
      v.sqlind = &outNull_[i];
    }
  }
  // The order matters: the statement goes first, then the transaction ends, because a database
  // can't be detached while a transaction is active on it.
  ~BareLoop() {
    isc_dsql_free_statement(st_, &stmt_, DSQL_drop);
    isc_commit_transaction(st_, &tr_);
    isc_detach_database(st_, &db_);
  }
  void Run(int calls) {
    for (int i = 0; i < calls; ++i) {
      // The procedure's single result row comes back straight into outDa, so there is no cursor to
      // fetch from or close. Commit retaining keeps the transaction handle usable for the next
      // pass.
      isc_dsql_execute2(st_, &tr_, &stmt_, SQLDA_VERSION1, inDa(), outDa());
      Check(st_);
      isc_commit_retaining(st_, &tr_);
      Check(st_);
    }
  }

 private:
  XSQLDA* inDa() { return reinterpret_cast<XSQLDA*>(in_.data()); }
  XSQLDA* outDa() { return reinterpret_cast<XSQLDA*>(out_.data()); }
  ISC_STATUS_ARRAY st_{};
  isc_db_handle db_ = 0;
  isc_tr_handle tr_ = 0;
  isc_stmt_handle stmt_ = 0;
  std::vector<double> in_, out_;  // XSQLDA storage, aligned
  // The descriptors hold the addresses of these members and of those below, so a BareLoop must not
  // be copied or moved once built.
  short nulls_[28] = {};
  short outNull_[2] = {};
  std::vector<char> outData_[2];
  ISC_INT64 how_ = 4, dir_ = 0;
  char idtxt_[4] = "B-1";
};

// Looks the parameters up and fills them once, so the timed loop pays only for starting, executing
// and committing. Run tests no results; main learns of a failure only through an exception.
class ManagerLoop {
 public:
  explicit ManagerLoop(const std::string& path) : db_(path, "", "") {
    // As the importer sets the manager up.
    db_.fRaiseErrors = true;
    db_.fCacheProcs = true;
    db_.fcloseDBonFreeDS = false;
    params_ = db_.GetProcParams("INSERT_NEW_DOC");
    params_->ParamByName("D_HOW").SetAsInteger(4);
    params_->ParamByName("D_DIRECTION").SetAsInteger(0);
    params_->ParamByName("D_IDTXT").SetAsString("M-1");
  }
  void Run(int calls) {
    for (int i = 0; i < calls; ++i) {
      db_.StartTransaction();
      db_.ExecProc("INSERT_NEW_DOC", *params_);
      db_.Commit(true);
    }
  }

 private:
  keltrix::TIBXMan db_;
  std::unique_ptr<keltrix::TParams> params_;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dbman_bench DATABASE\n");
    return 2;
  }
  // The library runs with its debug log on, written to the debugger output
  // (discarded unless KELTRIX_DEBUG_OUTPUT is set).
  keltrix::InitLog(false, false);
  keltrix::LogEnabled = true;
  try {
    ManagerLoop ours(argv[1]);
    BareLoop peer(argv[1]);
    ours.Run(200);  // warm both up
    peer.Run(200);
    Clock::duration oursTime{}, peerTime{};
    for (int round = 0; round < kRounds; ++round) {
      const int calls = kCalls / kRounds;
      auto t0 = Clock::now();
      // Even rounds time the manager first and odd rounds the bare loop, so the sums below must
      // swap t1 - t0 and t2 - t1 in the same way.
      if (round % 2 == 0) ours.Run(calls); else peer.Run(calls);
      auto t1 = Clock::now();
      if (round % 2 == 0) peer.Run(calls); else ours.Run(calls);
      auto t2 = Clock::now();
      (round % 2 == 0 ? oursTime : peerTime) += t1 - t0;
      (round % 2 == 0 ? peerTime : oursTime) += t2 - t1;
    }
    const double ours_s = Seconds(oursTime), peer_s = Seconds(peerTime);
    std::printf("manager:   %d calls in %.3f s, %.0f calls/s\n", kCalls, ours_s, kCalls / ours_s);
    std::printf("bare loop: %d calls in %.3f s, %.0f calls/s\n", kCalls, peer_s, kCalls / peer_s);
    // A ratio above 1 means the manager was slower: 2.0 s against 1.6 s prints 1.250, with 200.0
    // and 160.0 us per call.
    std::printf("dbman ratio=%.3f ours=%.1f peer=%.1f us/call\n", ours_s / peer_s, ours_s / kCalls * 1e6,
                peer_s / kCalls * 1e6);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dbman_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
