// TUnitOfWork: one unit of database work in the manager's long transaction.
// Start() starts the transaction (or joins the open one), Commit() commits
// retaining, Rollback() rolls back retaining. Both act on the whole
// transaction, so also on work a caller left uncommitted. The owner calls
// Rollback() in its own catch, where a failing rollback raises to its
// caller; a unit left started without either (an early return, or an
// exception that travels on) is rolled back by the destructor, where the
// failure already travelling wins and a failing rollback only goes to the
// debug log. The manager is borrowed and must outlive the unit.
//
//   TUnitOfWork unit(*fDB);
//   try {
//     unit.Start();
//     ... statements ...
//     unit.Commit();
//   } catch (const std::exception&) {
//     unit.Rollback();
//   }
#pragma once

#include <exception>

#include "foundation/DBBaseMan.h"
#include "foundation/ODSLog.h"

namespace keltrix {

class TUnitOfWork {
 public:
  // Starts nothing yet.
  explicit TUnitOfWork(TDBBaseMan& DB) : fDB(DB) {}
  TUnitOfWork(const TUnitOfWork&) = delete;
  TUnitOfWork& operator=(const TUnitOfWork&) = delete;

  // Never throws: rolls back retaining when the unit was started and
  // neither committed nor rolled back; a failing rollback is logged.
  ~TUnitOfWork() {
    if (!fOpen) return;
    try {
      fDB.Rollback(true);
    } catch (const std::exception& e) {
      LogError("TUnitOfWork", e);
    } catch (...) {
    }
  }

  // Connects when needed and starts the transaction when none is open.
  // Raises what the manager raises; a unit that failed to start has
  // nothing for the destructor to roll back.
  void Start() {
    fDB.StartTransaction();
    fOpen = true;
  }
  // Commits retaining: true. A failed commit leaves the unit open (rolled
  // back by Rollback() or the destructor): it raises what the manager
  // raises, or gives false when the manager does not raise.
  bool Commit() {
    if (!fDB.Commit(true)) return false;
    fOpen = false;
    return true;
  }
  // Rolls back retaining whatever the transaction holds (nothing when
  // none is open) and ends the unit; raises what the manager raises.
  void Rollback() {
    fOpen = false;
    fDB.Rollback(true);
  }

 private:
  TDBBaseMan& fDB;
  bool fOpen = false;
};

}  // namespace keltrix
