// The benchmark's peer: a recorded statement trace replayed by a bare loop
// over the client library into another database: the same attaches,
// transactions, prepares, executions with the same values, fetches, blob
// reads and commits, in the same order, with nothing around them. A call
// that failed when recorded is expected to fail again; any other difference
// ends the replay with an error.
#pragma once

#include <ibase.h>

#include <cstring>
#include <unordered_map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/StatementTrace.h"

namespace keltrix::bench {

// The handle values in the trace serve only as keys; the maps below lead from them to the live
// handles of this run. Handles are released by the trace's own commit, drop and detach events, not
// by destroying the object.
class Replay {
 public:
  explicit Replay(std::string database) : database_(std::move(database)) {}

  // Order is essential, since events use handles, rows and cursors left by earlier ones. The first
  // mismatch throws and the rest is not applied.
  void Run(const std::vector<TTraceEvent>& events) {
    for (const TTraceEvent& e : events) Apply(e);
  }

 private:
  using Kind = TTraceEvent::Kind;

  // An XSQLDA in aligned storage.
  struct Sqlda {
    std::vector<double> storage;
    XSQLDA* Get() { return reinterpret_cast<XSQLDA*>(storage.data()); }
    void Resize(int n) {
      // XSQLDA_LENGTH counts bytes, so it is divided into doubles and rounded up by one. The old
      // contents are wiped and the storage may move, so a pointer from an earlier Get() must not
      // be used afterwards.
      storage.assign(XSQLDA_LENGTH(n) / sizeof(double) + 1, 0);
      Get()->version = SQLDA_VERSION1;
      Get()->sqln = static_cast<short>(n);
    }
  };

  // The descriptors point into these vectors, so the buffers have to live as long as the prepared
  // statement, and resizing one means setting its pointers again.
  struct Statement {
    isc_stmt_handle handle = 0;
    Sqlda out, in;
    std::vector<std::vector<char>> outData;
    std::vector<short> outNull, inNull;
    std::vector<ISC_QUAD> blobs;
  };

  // Compares only success or failure with the recording: two failures agree even if their error
  // codes differ. A vector carrying just a warning counts as success. The message is interpreted
  // only when the replay's call failed.
  void Expect(const TTraceEvent& e, const char* what) {
    const bool ok = status_[0] != isc_arg_gds || status_[1] == 0;
    if (ok == e.ok) return;
    char text[512] = {};
    const ISC_STATUS* p = status_;
    if (!ok) fb_interpret(text, sizeof text, &p);
    throw std::runtime_error(std::string("the replay differs at ") + what + ": " + (ok ? "succeeded" : text) +
                             (e.text.empty() ? "" : " (" + e.text.substr(0, 200) + ")"));
  }

  void Apply(const TTraceEvent& e) {
    switch (e.kind) {
      case Kind::Attach: {
        const char dpb[] = {isc_dpb_version1, isc_dpb_lc_ctype, 7, 'W', 'I', 'N', '1', '2', '5', '1'};
        isc_db_handle& db = databases_[e.database];
        // An attach needs a zero handle, and a recorded key may come back after a detach and find
        // its old entry here. Start clears its handle for the same reason.
        db = 0;
        isc_attach_database(status_, 0, database_.c_str(), &db, sizeof dpb, dpb);
        return Expect(e, "attach");
      }
      case Kind::Detach:
        isc_detach_database(status_, &databases_[e.database]);
        return Expect(e, "detach");
      case Kind::Start: {
        isc_tr_handle& tr = transactions_[e.transaction];
        tr = 0;
        // For this event the text is the binary transaction parameter buffer, so it is passed with
        // its size and not as a C string.
        isc_start_transaction(status_, &tr, 1, &databases_[e.database], static_cast<unsigned short>(e.text.size()),
                              e.text.data());
        return Expect(e, "start");
      }
      case Kind::Commit:
        isc_commit_transaction(status_, &transactions_[e.transaction]);
        return Expect(e, "commit");
      case Kind::CommitRetaining:
        isc_commit_retaining(status_, &transactions_[e.transaction]);
        return Expect(e, "commit retaining");
      case Kind::Rollback:
        isc_rollback_transaction(status_, &transactions_[e.transaction]);
        return Expect(e, "rollback");
      case Kind::RollbackRetaining:
        isc_rollback_retaining(status_, &transactions_[e.transaction]);
        return Expect(e, "rollback retaining");
      case Kind::Immediate:
        isc_dsql_execute_immediate(status_, &databases_[e.database], &transactions_[e.transaction], 0,
                                   e.text.c_str(), SQL_DIALECT_V6, nullptr);
        return Expect(e, "statement");
      case Kind::Prepare: return Prepare(e);
      case Kind::Execute: return Execute(e);
      case Kind::Fetch: {
        Statement& s = *statements_.at(e.statement);
        // The row lands in the buffers that Prepare attached and stays there until the next one,
        // which is how ReadBlob finds its blob id.
        isc_dsql_fetch(status_, &s.handle, SQLDA_VERSION1, s.out.Get());
        return Expect(e, "fetch");
      }
      case Kind::ReadBlob: return ReadBlob(e);
      case Kind::CloseCursor:
        // Closing ends the cursor but keeps the statement prepared for further executions.
        // Dropping frees it, and its entry goes too, so a later event naming it throws from at().
        isc_dsql_free_statement(status_, &statements_.at(e.statement)->handle, DSQL_close);
        return Expect(e, "close");
      case Kind::Drop:
        isc_dsql_free_statement(status_, &statements_.at(e.statement)->handle, DSQL_drop);
        statements_.erase(e.statement);
        return Expect(e, "drop");
    }
  }

  void Prepare(const TTraceEvent& e) {
    auto s = std::make_unique<Statement>();
    isc_dsql_allocate_statement(status_, &databases_[e.database], &s->handle);
    if (status_[1]) return Expect(e, "allocate");
    // Sixteen columns are tried first. A statement with 20 reports sqld = 20 against sqln = 16,
    // and is then described again into a descriptor of 20.
    s->out.Resize(16);
    isc_dsql_prepare(status_, &transactions_[e.transaction], &s->handle, 0, e.text.c_str(), SQL_DIALECT_V6,
                     s->out.Get());
    if (!status_[1] && s->out.Get()->sqld > s->out.Get()->sqln) {
      s->out.Resize(s->out.Get()->sqld);
      isc_dsql_describe(status_, &s->handle, SQL_DIALECT_V6, s->out.Get());
    }
    // A prepare that fails as it did when recorded passes here, and the statement is still stored,
    // so its recorded drop can find it.
    Expect(e, "prepare");
    XSQLDA* out = s->out.Get();
    s->outData.resize(out->sqld);
    s->outNull.resize(out->sqld);
    for (int i = 0; i < out->sqld; ++i) {
      XSQLVAR& v = out->sqlvar[i];
      // The spare bytes make room for the length prefix of a VARCHAR. Setting the low bit of the
      // type below makes the column nullable, so the library reports NULL through the indicator.
      s->outData[i].assign(v.sqllen + 10, 0);
      v.sqldata = s->outData[i].data();
      v.sqlind = &s->outNull[i];
      v.sqltype |= 1;
    }
    statements_[e.statement] = std::move(s);
  }

  void Execute(const TTraceEvent& e) {
    Statement& s = *statements_.at(e.statement);
    isc_tr_handle& tr = transactions_[e.transaction];
    const int n = static_cast<int>(e.values.size());
    // At least one slot is allocated, even without parameters; the library then gets a null
    // descriptor instead.
    s.in.Resize(n < 1 ? 1 : n);
    s.in.Get()->sqld = static_cast<short>(n);
    // Both vectors get their full size before the loop takes addresses of their elements, since
    // growing them later would leave those addresses dangling.
    s.inNull.assign(n, 0);
    s.blobs.assign(n, {});
    for (int i = 0; i < n; ++i) {
      const TTraceValue& value = e.values[i];
      XSQLVAR& v = s.in.Get()->sqlvar[i];
      v.sqltype = static_cast<short>(value.type | 1);
      v.sqlscale = value.scale;
      v.sqlsubtype = value.subtype;
      v.sqlind = &s.inNull[i];
      s.inNull[i] = value.null ? -1 : 0;
      // The recorded type is compared without the nullable bit. Blob contents are written as a new
      // blob first, because a blob id from the recorded database means nothing in this one.
      if (value.type == SQL_BLOB && !value.null) {
        WriteBlob(e, tr, value.bytes, s.blobs[i]);
        v.sqldata = reinterpret_cast<char*>(&s.blobs[i]);
        v.sqllen = sizeof(ISC_QUAD);
      } else {
        // The library only reads input values, so the descriptor points straight into the trace,
        // which must outlive the call.
        v.sqldata = const_cast<char*>(value.bytes.data());
        v.sqllen = static_cast<short>(value.bytes.size());
      }
    }
    XSQLDA* in = n > 0 ? s.in.Get() : nullptr;
    // For an execute event, column is a flag: 1 means the result row is returned with the call, as
    // for a procedure. In ReadBlob the same field is a column index.
    if (e.column == 1)
      isc_dsql_execute2(status_, &tr, &s.handle, SQLDA_VERSION1, in, s.out.Get()->sqld > 0 ? s.out.Get() : nullptr);
    else
      isc_dsql_execute(status_, &tr, &s.handle, SQLDA_VERSION1, in);
    Expect(e, "execute");
  }

  // Segment lengths are 16-bit, so the text goes out in pieces: 70000 bytes become 32768, 32768
  // and 4464. Empty text gives a blob without segments. An error throws at once, whatever the
  // recording says.
  void WriteBlob(const TTraceEvent& e, isc_tr_handle& tr, const std::string& text, ISC_QUAD& id) {
    isc_blob_handle blob = 0;
    isc_create_blob2(status_, &databases_[e.database], &tr, &blob, &id, 0, nullptr);
    for (std::size_t pos = 0; !status_[1] && pos < text.size(); pos += 32768) {
      const auto len = static_cast<unsigned short>(std::min<std::size_t>(32768, text.size() - pos));
      isc_put_segment(status_, &blob, len, text.data() + pos);
    }
    if (!status_[1]) isc_close_blob(status_, &blob);
    if (status_[1]) throw std::runtime_error("the replay could not write a blob");
  }

  void ReadBlob(const TTraceEvent& e) {
    Statement& s = *statements_.at(e.statement);
    ISC_QUAD id;
    // The id is copied out because the column's character buffer need not be aligned for an
    // ISC_QUAD.
    std::memcpy(&id, s.out.Get()->sqlvar[e.column].sqldata, sizeof id);
    isc_blob_handle blob = 0;
    isc_open_blob2(status_, &databases_[e.database], &transactions_[e.transaction], &blob, &id, 0, nullptr);
    char buffer[32768];
    unsigned short got = 0;
    // The code isc_segment only says that a segment was longer than the buffer, so reading goes
    // on. Any other code, including the normal end of the blob, stops the loop. The bytes are
    // discarded.
    while (!status_[1] || status_[1] == isc_segment)
      if (isc_get_segment(status_, &blob, &got, sizeof buffer, buffer) && status_[1] != isc_segment) break;
    ISC_STATUS_ARRAY ignored{};
    isc_close_blob(ignored, &blob);
  }

  const std::string database_;
  ISC_STATUS_ARRAY status_{};
  std::unordered_map<std::uintptr_t, isc_db_handle> databases_;
  std::unordered_map<std::uintptr_t, isc_tr_handle> transactions_;
  std::unordered_map<std::uintptr_t, std::unique_ptr<Statement>> statements_;
};

// The number of rows of `table` in `database` (a check that the replay
// wrote what the import wrote).
inline long long CountRows(const std::string& database, const std::string& table) {
  ISC_STATUS_ARRAY status{};
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  isc_stmt_handle stmt = 0;
  isc_attach_database(status, 0, database.c_str(), &db, 0, nullptr);
  // Each step runs only if the ones before it succeeded, so the first error stays in status until
  // it is tested below.
  if (!status[1]) isc_start_transaction(status, &tr, 1, &db, 0, nullptr);
  if (!status[1]) isc_dsql_allocate_statement(status, &db, &stmt);
  std::vector<double> storage(XSQLDA_LENGTH(1) / sizeof(double) + 1);
  XSQLDA* out = reinterpret_cast<XSQLDA*>(storage.data());
  out->version = SQLDA_VERSION1;
  out->sqln = 1;
  // The cast fixes the result at 8 bytes, the size of count. The table name is inserted as it
  // stands, so it must be valid unquoted.
  const std::string sql = "SELECT CAST(COUNT(*) AS BIGINT) FROM " + table;
  if (!status[1]) isc_dsql_prepare(status, &tr, &stmt, 0, sql.c_str(), SQL_DIALECT_V6, out);
  ISC_INT64 count = -1;
  short null = 0;
  out->sqlvar[0].sqldata = reinterpret_cast<char*>(&count);
  out->sqlvar[0].sqlind = &null;
  if (!status[1]) isc_dsql_execute(status, &tr, &stmt, SQLDA_VERSION1, nullptr);
  if (!status[1]) isc_dsql_fetch(status, &stmt, SQLDA_VERSION1, out);
  // The outcome is saved before the cleanup, which reports into a vector of its own. Handles never
  // obtained are still zero and are skipped.
  const bool failed = status[1] != 0;
  ISC_STATUS_ARRAY ignored{};
  if (stmt) isc_dsql_free_statement(ignored, &stmt, DSQL_drop);
  if (tr) isc_commit_transaction(ignored, &tr);
  if (db) isc_detach_database(ignored, &db);
  if (failed) throw std::runtime_error("cannot count the rows of " + table + " in " + database);
  return count;
}

}  // namespace keltrix::bench
