// TSavepoint: a step's own savepoint in the manager's long transaction.
// The constructor sets it (connecting and starting the transaction when
// needed; failures raise, and then there is no guard). Release() keeps the
// step's work; a guard destroyed without Release() undoes the work done
// since it was set, so a failed step takes back only its own work, never
// the caller's earlier pending work. Committing or rolling back the
// transaction ends the savepoint; the guard then has nothing left to do.
// The manager is borrowed and must outlive the guard.
//
//   TSavepoint step(db, "REGISTER_DOC");
//   ... statements ...        // a failure here undoes only this step
//   step.Release();
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "foundation/DBBaseMan.h"
#include "foundation/ODSLog.h"

namespace keltrix {

class TSavepoint {
 public:
  // Name: a program constant, see TDBBaseMan::SetSavepoint.
  TSavepoint(TDBBaseMan& DB, std::string Name) : fDB(DB), fName(std::move(Name)) {
    fDB.SetSavepoint(fName);
  }
  TSavepoint(const TSavepoint&) = delete;
  TSavepoint& operator=(const TSavepoint&) = delete;

  // Never throws. A rollback that fails is logged; the failure that brought
  // the guard down is the one that travels on.
  ~TSavepoint() {
    if (fReleased) return;
    try {
      fDB.RollbackToSavepoint(fName);
      fDB.ReleaseSavepoint(fName);
    } catch (const std::exception& e) {
      LogError("TSavepoint " + fName, e);
    } catch (...) {
    }
  }

  // Ends the savepoint keeping the step's work; raises what the manager
  // raises (the guard then still undoes the step). Later calls do nothing.
  void Release() {
    if (fReleased) return;
    fDB.ReleaseSavepoint(fName);
    fReleased = true;
  }

 private:
  TDBBaseMan& fDB;
  const std::string fName;
  bool fReleased = false;
};

}  // namespace keltrix
