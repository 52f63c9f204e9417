// One prepared statement of the client library, shared by TIBQuery and
// TIBStoredProc: prepares on a connection and transaction, binds values by
// position in their own types (the server converts), executes, fetches
// rows. It owns the statement handle; a statement of an earlier attachment
// is dropped without calling the library (the detach has released it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/db/Params.h"

namespace keltrix {

class TIBDatabase;
class TIBTransaction;

// Description of one input or output column of a prepared statement.
struct TColumnInfo {
  std::string name;  // alias of an output column; empty for inputs
  TFieldType type = ftUnknown;
};

class IscStatement {
 public:
  IscStatement();
  ~IscStatement();
  IscStatement(const IscStatement&) = delete;
  IscStatement& operator=(const IscStatement&) = delete;

  // Prepares `sql` (positional markers only) unless it is prepared already
  // on the current attachment. Raises EIBError (syntax, unknown objects)
  // or EDatabaseError for a closed connection or no active transaction.
  void Prepare(TIBDatabase& database, TIBTransaction& transaction, const std::string& sql);
  bool Prepared() const;
  // The text prepared (positional markers); empty when none.
  const std::string& Text() const;
  // Frees the statement; never throws.
  void Unprepare() noexcept;

  const std::vector<TColumnInfo>& Inputs() const;
  const std::vector<TColumnInfo>& Outputs() const;
  // True for a statement that returns rows through a cursor.
  bool IsSelect() const;
  // True for EXECUTE PROCEDURE, which returns at most one row at once.
  bool IsExecProcedure() const;

  // Executes with one value per input (borrowed for the call). A select
  // opens its cursor; an EXECUTE PROCEDURE fills `singleton` with its
  // output row. Raises EIBError.
  void Execute(const std::vector<const TVariant*>& values, std::vector<TVariant>* singleton);
  // The next row of the open cursor; false at its end. Raises EIBError, or
  // EDatabaseError when the connection was closed since the cursor opened.
  bool Fetch(std::vector<TVariant>& row);
  // Closes an open cursor; never throws.
  void CloseCursor() noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace keltrix
