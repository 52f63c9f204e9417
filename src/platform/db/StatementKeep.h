// The statements a connection keeps prepared for the next use of the same
// text, so that a statement run again and again is prepared once per
// attachment. A statement serves one user at a time: TKeptStatement takes
// it out of its connection's keep and gives it back when its user lets go
// (a query whose text changes, a query or procedure destroyed). Only idle
// statements are in the keep, so a statement with an open result is never
// handed to another user nor evicted; a second user of the same text
// meanwhile gets a statement of its own. Closing the connection empties the keep: the
// next use of a text is prepared afresh on the new attachment.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/IscStatement.h"

namespace keltrix {

class TIBDatabase;
class TIBTransaction;

// Idle statements kept per connection; beyond it the least recently used
// is dropped.
inline constexpr std::size_t kKeptStatements = 64;

class TStatementKeep {
 public:
  TStatementKeep() = default;
  TStatementKeep(const TStatementKeep&) = delete;
  TStatementKeep& operator=(const TStatementKeep&) = delete;

  // The idle statement prepared for `sql` (positional markers) that was
  // given back last, taken out of the keep; nullptr when there is none.
  std::unique_ptr<IscStatement> Take(const std::string& sql);
  // Keeps `statement` idle, its cursor closed, as the most recently used.
  // One that is not prepared on the current attachment is dropped instead.
  // Never throws.
  void Give(std::unique_ptr<IscStatement> statement) noexcept;
  // Drops every idle statement; once the attachment is gone this calls
  // nothing of the client library.
  void Clear() noexcept { idle_.clear(); }
  std::size_t Size() const { return idle_.size(); }

 private:
  std::vector<std::unique_ptr<IscStatement>> idle_;  // least recently used first
};

// The statement of one query or procedure, leased from the keep of the
// connection it was prepared on (which must outlive it).
class TKeptStatement {
 public:
  TKeptStatement() = default;
  ~TKeptStatement() { Release(); }
  TKeptStatement(const TKeptStatement&) = delete;
  TKeptStatement& operator=(const TKeptStatement&) = delete;

  // Ready to run `sql` on `transaction`: the statement held already when it
  // is prepared for that text on the current attachment, else (the one held
  // going back) an idle one of the keep, else a new one prepared now.
  // Raises as IscStatement::Prepare; a statement that fails to prepare is
  // dropped, never kept.
  void Prepare(TIBDatabase& database, TIBTransaction& transaction, const std::string& sql);
  // True while it holds a statement prepared on the current attachment.
  bool Prepared() const { return statement_ && statement_->Prepared(); }
  // Gives the statement back to its connection's keep. Never throws.
  void Release() noexcept;

  // The statement held; nullptr when none.
  IscStatement* get() const { return statement_.get(); }
  IscStatement* operator->() const { return statement_.get(); }

 private:
  TIBDatabase* database_ = nullptr;
  std::unique_ptr<IscStatement> statement_;
};

}  // namespace keltrix
