/*
 * Drives one transaction through the client library: start, commit, rollback, their retaining
 * forms, and savepoints set by SQL text. A nonzero handle_ is what counts as active. Server calls
 * report into a status array that is traced before Check may throw, so a trace shows failures too.
 * savepoints_ mirrors the server's savepoints and, outside the quiet rollback, changes only after
 * the server call has succeeded.
 */
#include "platform/db/IBTransaction.h"

#include <ibase.h>

#include <algorithm>

#include "platform/text/Cp1251.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/StatementTrace.h"

namespace keltrix {
namespace {

// Turns the parameter lines into a transaction parameter buffer: a version byte, then one item
// byte per line in the given order. The lines "read_committed" and "nowait" give version,
// read_committed, nowait and, as no access mode was named, write. Empty lines are skipped; an
// unknown one raises before the server is called.
std::string TransactionBlock(const TStrings& lines) {
  static const struct {
    const char* name;
    char item;
  } kItems[] = {
      {"read_committed", isc_tpb_read_committed}, {"rec_version", isc_tpb_rec_version},
      {"no_rec_version", isc_tpb_no_rec_version}, {"nowait", isc_tpb_nowait},
      {"wait", isc_tpb_wait},                     {"concurrency", isc_tpb_concurrency},
      {"consistency", isc_tpb_consistency},       {"read", isc_tpb_read},
      {"write", isc_tpb_write},
  };
  std::string tpb(1, static_cast<char>(isc_tpb_version3));
  bool accessGiven = false;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    bool known = false;
    for (const auto& item : kItems) {
      if (!SameText(line, item.name)) continue;
      tpb += item.item;
      accessGiven = accessGiven || item.item == isc_tpb_read || item.item == isc_tpb_write;
      known = true;
    }
    if (!known) throw EDatabaseError("Unknown transaction parameter " + line);
  }
  if (!accessGiven) tpb += static_cast<char>(isc_tpb_write);
  return tpb;
}

// Savepoint names are spliced into their statements, so only plain
// identifiers pass (31 bytes is the server's limit).
bool IsPlainIdentifier(const std::string& name) {
  // Plain range tests do not depend on the locale and admit ASCII letters only.
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (name.empty() || name.size() > 31 || !letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !digit(c) && c != '_' && c != '$') return false;
  return true;
}

}  // namespace

void TIBTransaction::Trace(TTraceEvent::Kind kind, const std::intptr_t* status, const std::string& text) const {
  if (!TStatementTrace::Active()) return;
  TTraceEvent event;
  event.kind = kind;
  event.ok = !StatusFailed(status);
  event.database = reinterpret_cast<std::uintptr_t>(database_);
  event.transaction = reinterpret_cast<std::uintptr_t>(this);
  event.text = text;
  TStatementTrace::Add(std::move(event));
}

// Rolls back while database_ is still set, because the trace event records it. Leaving the
// database's list afterwards keeps that list from holding a pointer to a destroyed object.
TIBTransaction::~TIBTransaction() {
  RollbackQuietly();
  SetDefaultDatabase(nullptr);
}

// Keeps database_ and the database's transactions_ list in step. The early return prevents a
// second entry for the same database, and null only detaches.
void TIBTransaction::SetDefaultDatabase(TIBDatabase* database) {
  if (database_ == database) return;
  if (database_) {
    auto& list = database_->transactions_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  database_ = database;
  if (database_) database_->transactions_.push_back(this);
}

void TIBTransaction::StartTransaction() {
  if (InTransaction()) throw EDatabaseError("Transaction is active");
  if (!database_ || !database_->Connected()) throw EDatabaseError("Database not connected");
  const std::string tpb = TransactionBlock(Params);
  ISC_STATUS_ARRAY status{};
  // A local handle receives the result, so handle_ stays 0 and the generation stays unchanged when
  // the start fails and Check raises.
  isc_tr_handle handle = 0;
  isc_start_transaction(status, &handle, 1, database_->Handle(), static_cast<unsigned short>(tpb.size()),
                        tpb.data());
  Trace(TTraceEvent::Kind::Start, status, tpb);
  Check(status);
  handle_ = handle;
  ++generation_;
  savepoints_.clear();
}

void TIBTransaction::RequireActive() const {
  if (!InTransaction()) throw EDatabaseError("Transaction is not active");
}

void TIBTransaction::Check(const std::intptr_t* status) {
  if (database_)
    database_->Check(status);
  else
    CheckStatus(status);
}

void TIBTransaction::End(EndCall call, TTraceEvent::Kind kind) {
  RequireActive();
  ISC_STATUS_ARRAY status{};
  // The library zeroes handle_ when a plain commit or rollback succeeds and keeps it for the
  // retaining calls, so InTransaction stays right without an assignment here.
  call(status, &handle_);
  Trace(kind, status);
  Check(status);
  savepoints_.clear();
}

void TIBTransaction::Commit() { End(isc_commit_transaction, TTraceEvent::Kind::Commit); }

void TIBTransaction::CommitRetaining() { End(isc_commit_retaining, TTraceEvent::Kind::CommitRetaining); }

void TIBTransaction::Rollback() { End(isc_rollback_transaction, TTraceEvent::Kind::Rollback); }

void TIBTransaction::RollbackRetaining() { End(isc_rollback_retaining, TTraceEvent::Kind::RollbackRetaining); }

// Runs in the destructor and must not throw, so a failed rollback reaches the trace only.
void TIBTransaction::RollbackQuietly() noexcept {
  savepoints_.clear();
  if (!InTransaction()) return;
  ISC_STATUS_ARRAY status{};
  isc_rollback_transaction(status, &handle_);
  Trace(TTraceEvent::Kind::Rollback, status);
  handle_ = 0;  // whatever the server said, the handle is of no further use
}

void TIBTransaction::ExecuteImmediate(const std::string& sql) {
  RequireActive();
  ISC_STATUS_ARRAY status{};
  // The length 0 tells the library to read the text up to its terminating zero.
  isc_dsql_execute_immediate(status, database_->Handle(), &handle_, 0, sql.c_str(), SQL_DIALECT_V6,
                             nullptr);
  Trace(TTraceEvent::Kind::Immediate, status, sql);
  Check(status);
}

std::size_t TIBTransaction::FindSavepoint(const std::string& name) const {
  std::size_t i = 0;
  while (i < savepoints_.size() && !SameText(savepoints_[i], name)) ++i;
  return i;
}

bool TIBTransaction::HasSavepoint(const std::string& name) const {
  return FindSavepoint(name) < savepoints_.size();
}

void TIBTransaction::SetSavepoint(const std::string& name) {
  if (!IsPlainIdentifier(name)) throw EDatabaseError("Invalid savepoint name '" + name + "'");
  ExecuteImmediate("SAVEPOINT " + name);
  // The server replaces a savepoint of the same name by the new one.
  const std::size_t i = FindSavepoint(name);
  // Removing the old entry keeps names unique and the order by age: A, B, then A again gives B, A.
  if (i < savepoints_.size()) savepoints_.erase(savepoints_.begin() + static_cast<std::ptrdiff_t>(i));
  savepoints_.push_back(name);
}

void TIBTransaction::RollbackToSavepoint(const std::string& name) {
  const std::size_t i = FindSavepoint(name);
  if (i == savepoints_.size()) return;
  ExecuteImmediate("ROLLBACK TO SAVEPOINT " + savepoints_[i]);
  // The named savepoint itself survives: with A, B, C set, rolling back to B leaves A, B.
  savepoints_.resize(i + 1);
}

void TIBTransaction::ReleaseSavepoint(const std::string& name) {
  const std::size_t i = FindSavepoint(name);
  if (i == savepoints_.size()) return;
  ExecuteImmediate("RELEASE SAVEPOINT " + savepoints_[i]);
  // Here the named savepoint goes too: with A, B, C set, releasing B leaves A.
  savepoints_.resize(i);
}

}  // namespace keltrix
