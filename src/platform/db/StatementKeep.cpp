/*
 * Moves prepared statements between a connection's idle list and the TKeptStatement using them;
 * ownership moves along, so a statement is in one place at a time.
 */
#include "platform/db/StatementKeep.h"

#include "platform/db/IBDatabase.h"

namespace keltrix {

std::unique_ptr<IscStatement> TStatementKeep::Take(const std::string& sql) {
  for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
    if ((*it)->Text() != sql) continue;
    std::unique_ptr<IscStatement> statement = std::move(*it);
    // base() of a reverse iterator points one element further on, hence the step with next to
    // erase the very element moved from.
    idle_.erase(std::next(it).base());
    return statement;
  }
  return nullptr;
}

void TStatementKeep::Give(std::unique_ptr<IscStatement> statement) noexcept {
  if (!statement) return;
  statement->CloseCursor();
  if (!statement->Prepared()) return;
  if (idle_.size() == kKeptStatements) idle_.erase(idle_.begin());
  idle_.push_back(std::move(statement));
}

void TKeptStatement::Prepare(TIBDatabase& database, TIBTransaction& transaction, const std::string& sql) {
  const bool held = statement_ && database_ == &database && statement_->Prepared() && statement_->Text() == sql;
  if (!held) {
    Release();
    statement_ = database.Statements().Take(sql);
    database_ = &database;
    if (!statement_) statement_ = std::make_unique<IscStatement>();
  }
  try {
    // Also runs for a statement already held or taken from the keep, where it finds the text
    // prepared.
    statement_->Prepare(database, transaction, sql);
  } catch (...) {
    statement_.reset();
    throw;
  }
}

void TKeptStatement::Release() noexcept {
  if (statement_ && database_) database_->Statements().Give(std::move(statement_));
  statement_.reset();
}

}  // namespace keltrix
