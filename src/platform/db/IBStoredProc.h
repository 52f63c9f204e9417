// TIBStoredProc: one stored procedure of the database, run as EXECUTE
// PROCEDURE on a connection and transaction (both borrowed). Preparing reads
// the procedure's parameters from the database's metadata with their types;
// the object owns that parameter list and the prepared statement, which is
// prepared again after the connection was closed and reopened.
#pragma once

#include <string>

#include "platform/db/IscStatement.h"
#include "platform/db/Params.h"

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

  // Reads the parameters (inputs, then outputs, in declaration order) and
  // prepares the call. Raises EIBError with the server's text (for a name
  // the database lacks: "Procedure unknown"), EDatabaseError for a closed
  // connection or no active transaction.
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
  IscStatement statement_;
  bool prepared_ = false;
};

}  // namespace keltrix
