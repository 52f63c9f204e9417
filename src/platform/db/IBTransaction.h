// TIBTransaction: the transaction of one connection (its default database,
// borrowed). Parameter lines choose the isolation: "read_committed",
// "rec_version", "nowait", "wait", "concurrency", "consistency", "read",
// "write". The object owns the transaction handle; destroying it, or
// closing its database, rolls an open transaction back. Ending the
// transaction (commit or roll back, retaining or not) ends its savepoints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/StatementTrace.h"
#include "platform/text/Strings.h"

namespace keltrix {

class TIBDatabase;

class TIBTransaction {
 public:
  TIBTransaction() = default;
  ~TIBTransaction();
  TIBTransaction(const TIBTransaction&) = delete;
  TIBTransaction& operator=(const TIBTransaction&) = delete;

  TStrings Params;

  // The connection this transaction runs on (borrowed; must outlive it).
  void SetDefaultDatabase(TIBDatabase* database);
  TIBDatabase* DefaultDatabase() const { return database_; }

  bool InTransaction() const { return handle_ != 0; }
  // Starts on the connected default database; raises EIBError, or
  // EDatabaseError for a missing or closed database or an unknown line.
  void StartTransaction();
  // Commit and Rollback end the transaction; the Retaining forms keep it
  // open with a fresh view. All raise EIBError and then leave the
  // transaction as the server left it.
  void Commit();
  void CommitRetaining();
  void Rollback();
  void RollbackRetaining();

  // Savepoints of the open transaction. A name is an identifier (a letter,
  // then letters, digits, "_" or "$", at most 31 in all; without regard to
  // case), else EDatabaseError. Setting a name that is set already moves it
  // to the newest place. Server failures raise EIBError.
  void SetSavepoint(const std::string& name);
  // When `name` is set: undoes the work done since it was set; it stays
  // set, the savepoints set after it end. Nothing otherwise.
  void RollbackToSavepoint(const std::string& name);
  // When `name` is set: ends it and the savepoints set after it, keeping
  // their work. Nothing otherwise.
  void ReleaseSavepoint(const std::string& name);
  bool HasSavepoint(const std::string& name) const;

  // Counts the transactions started; cursors opened under an earlier one
  // are gone.
  std::uint64_t Generation() const { return generation_; }
  unsigned* Handle() { return &handle_; }

 private:
  friend class TIBDatabase;
  void RollbackQuietly() noexcept;
  void RequireActive() const;
  // One of the client library's four calls that end or renew a transaction
  // (commit or roll back, retaining or not), all of one signature.
  using EndCall = std::intptr_t (*)(std::intptr_t* status, unsigned* transaction);
  // Runs `call` on the active transaction and traces it as `kind`. A
  // failure raises through Check and leaves the savepoints; success ends them.
  void End(EndCall call, TTraceEvent::Kind kind);
  // Raises the failure in `status` through the database, which notices a
  // lost connection.
  void Check(const std::intptr_t* status);
  void ExecuteImmediate(const std::string& sql);
  // Adds the call's event to a statement trace being recorded.
  void Trace(TTraceEvent::Kind kind, const std::intptr_t* status, const std::string& text = {}) const;
  // Position of `name` in savepoints_, or savepoints_.size().
  std::size_t FindSavepoint(const std::string& name) const;

  TIBDatabase* database_ = nullptr;
  unsigned handle_ = 0;
  std::uint64_t generation_ = 0;
  std::vector<std::string> savepoints_;  // set in this transaction, oldest first
};

}  // namespace keltrix
