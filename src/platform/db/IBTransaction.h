// TIBTransaction: the transaction of one connection (its default database,
// borrowed). Parameter lines choose the isolation: "read_committed",
// "rec_version", "nowait", "wait", "concurrency", "consistency", "read",
// "write". The object owns the transaction handle; destroying it, or
// closing its database, rolls an open transaction back.
#pragma once

#include <cstdint>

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

  // Counts the transactions started; cursors opened under an earlier one
  // are gone.
  std::uint64_t Generation() const { return generation_; }
  unsigned* Handle() { return &handle_; }

 private:
  friend class TIBDatabase;
  void RollbackQuietly() noexcept;
  void RequireActive() const;

  TIBDatabase* database_ = nullptr;
  unsigned handle_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace keltrix
