// TIBStoredProc: one stored procedure of the database, run as EXECUTE
// PROCEDURE on a connection and transaction (both borrowed). Preparing reads
// the procedure's parameters from the database's metadata with their types;
// the object owns that parameter list and leases its statements from the
// connection's keep (StatementKeep.h); the call is prepared again after the
// connection was closed and reopened.
#pragma once

#include <string>

#include "platform/db/Params.h"
#include "platform/db/StatementKeep.h"

namespace keltrix {

class TIBDatabase;
class TIBTransaction;

class TIBStoredProc {
 public:
  TIBStoredProc(TIBDatabase* database, TIBTransaction* transaction);
  ~TIBStoredProc();
  TIBStoredProc(const TIBStoredProc&) = delete;
  TIBStoredProc& operator=(const TIBStoredProc&) = delete;

  std::string StoredProcName;

  // Reads the parameters (inputs, then outputs, in declaration order),
  // makes the call's text once and prepares it. Raises EIBError with the
  // server's text (for a name the database lacks: "Procedure unknown"),
  // EDatabaseError for a closed connection or no active transaction.
  void Prepare();
  bool Prepared() const { return prepared_; }

  TParams& Params() { return params_; }

  // Runs the procedure with the input values; an input that is not bound
  // raises EDatabaseError "No value for parameter 'NAME'", a bound one
  // without value goes as NULL. Output values arrive in Params().
  void ExecProc();

  // `target` becomes copies of the whole parameter list.
  void CopyParams(TParams& target) const { target.Assign(params_); }

 private:
  std::string CallText() const;

  TIBDatabase* database_;
  TIBTransaction* transaction_;
  TParams params_;
  std::string callText_;
  TKeptStatement statement_;
  bool prepared_ = false;
};

}  // namespace keltrix
