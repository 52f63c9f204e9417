// TDBBaseMan: the database manager, the only road to the registry database.
// One manager holds one connection and one long transaction, keeps named
// queries (found again by name without regard to case) and prepared stored
// procedures, and records the message of the last failure in fLastError.
// The manager owns every named query and kept procedure; the data sets and
// parameter sets it returns stay valid until FreeDS of that name or the
// manager's destruction (sets from GetProcParams/GetSQLParams belong to the
// caller). Used by one thread at a time.
//
// A failure saying the connection is gone (the server ended the
// attachment, the network failed) closes the connection, so the next
// operation that connects reconnects, as after a commit without retaining.
//
// Error convention of the operations marked "handled": the failure's
// message goes to fLastError (never cleared by a success), then the failure
// is raised again when fRaiseErrors is set, otherwise the neutral result
// (false, nullptr, an empty set) is returned. Steps before the handled part
// (connecting, finding or creating the query, setting its text, preparing
// a procedure) always raise and leave fLastError as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/db/DataSet.h"
#include "platform/db/Params.h"

namespace keltrix {

class TIBDatabase;

// TDSRef: a holder's link to a named query that it opens, reads and closes
// itself (after StartTransaction: the query does not connect on its own).
// The manager owns the query; the link does not keep it alive. Once FreeDS
// of its name or the manager's destruction has taken the query, DataSet()
// and Params() raise EDatabaseError "NAME dataset was freed" instead of
// reaching a destroyed object.
class TDSRef {
 public:
  TDSRef() = default;
  TDSRef(std::string Name, std::weak_ptr<TDataSet> DataSet, std::weak_ptr<TParams> Params)
      : fName(std::move(Name)), fDataSet(std::move(DataSet)), fParams(std::move(Params)) {}

  const std::string& Name() const { return fName; }
  // False for an empty link and once the query is gone.
  bool Alive() const { return !fDataSet.expired(); }
  // The query, the same object as long as it lives.
  TDataSet& DataSet() const;
  // The query's own parameter set (what GetDSParams gives).
  TParams& Params() const;

 private:
  std::string fName;
  std::weak_ptr<TDataSet> fDataSet;
  std::weak_ptr<TParams> fParams;
};

class TDBBaseMan {
 public:
  virtual ~TDBBaseMan() = default;

  // Closes the connection when Value is 0; otherwise nothing.
  virtual void CloseIfZero(int Value) = 0;

  // Connects when needed; the named query gets the SQL text and reads one
  // direction; it is opened when Open, all rows are read when FetchAll.
  // Returns the query (closed when not Open, its parameters ready through
  // GetDSParams); handled: nullptr. The earlier result of the name is closed.
  virtual TDataSet* GetDS(const std::string& Name, const std::string& SQL, bool Open,
                          bool FetchAll) = 0;
  // The named query, nullptr for a name not in use.
  virtual TDataSet* FindDS(const std::string& Name) = 0;
  // As GetDS with Params' values, but it does not connect and does not set
  // one-directional reading; a ":name" Params lacks goes as NULL (unlike
  // OpenDSWithParams). Handled, and the query is returned also after a
  // failure.
  virtual TDataSet* GetDSWithParams(const std::string& Name, const std::string& SQL,
                                    const TParams& Params, bool Open, bool FetchAll) = 0;
  // Connects when needed; the named query gets the SQL text, reads one
  // direction and takes Params' values (each ":name" takes the parameter of
  // its name; one the set lacks fails, as in ExecSQLParams); it is opened,
  // and all rows are read when FetchAll. Handled: the open query, or
  // nullptr. The earlier result of the name is closed.
  virtual TDataSet* OpenDSWithParams(const std::string& Name, const std::string& SQL,
                                     const TParams& Params, bool FetchAll) = 0;
  // Closes and reopens the named query on the record it stood on; handled
  // ("NAME query not found" for a name not in use): nullptr.
  virtual TDataSet* RefreshDS(const std::string& Name) = 0;
  // A link to the named query for a holder that keeps it (see TDSRef);
  // handled ("NAME dataset not found" for a name not in use): an empty link.
  virtual TDSRef GetDSRef(const std::string& Name) = 0;

  // Connects when needed and runs a statement without parameters on the
  // named query; handled: true, or false.
  virtual bool ExecSQL(const std::string& Name, const std::string& SQL) = 0;
  // Connects when needed and runs a statement with Params' values (each
  // ":name" takes the parameter of its name; one the set lacks fails);
  // handled: true, or false.
  virtual bool ExecSQLParams(const std::string& Name, const std::string& SQL,
                             const TParams& Params) = 0;
  // Connects when needed and runs the stored procedure with the values of
  // Params (an input Params lacks goes as NULL). Afterwards Params holds new
  // copies of all the procedure's parameters, outputs included: look them
  // up again by name, earlier TParam references are gone. Handled: true, or
  // false with fLastError = message + "in " + ProcName.
  virtual bool ExecProc(const std::string& ProcName, TParams& Params) = 0;
  // A new set with the procedure's parameters (names, field types, kinds),
  // owned by the caller. Connects and starts the transaction when needed
  // (a commit without retaining has closed the connection). Handled: an
  // empty set.
  virtual std::unique_ptr<TParams> GetProcParams(const std::string& ProcName) = 0;
  // A new set with the ":name" parameters of an SQL text, owned by the
  // caller; nullptr after a failure (fLastError untouched).
  virtual std::unique_ptr<TParams> GetSQLParams(const std::string& SQL) = 0;
  // SQL := the named query's text as stored, empty for a name not in use.
  virtual void GetDSSQL(const std::string& Name, std::string& SQL) = 0;
  // Closes the named query whose object is Obj (by identity), when open.
  virtual void CloseDSByObject(const TDataSet* Obj) = 0;
  // Closes the named query when it is open.
  virtual void CloseDS(const std::string& Name) = 0;
  // Frees the named query and forgets its name; nothing for a name not in use.
  virtual void FreeDS(const std::string& Name) = 0;

  // Connects when needed and starts the transaction when none is open;
  // true. Failures raise.
  virtual bool StartTransaction() = 0;
  // When a transaction is open: commits keeping it open (Retaining), or
  // commits and closes the connection (the next connecting operation opens
  // it again). Handled: true, or false after a recorded failure; also true
  // when no transaction was open.
  virtual bool Commit(bool Retaining) = 0;
  // When a transaction is open: rolls back keeping it open (Retaining), or
  // rolls back and closes the connection. Failures raise, except that a
  // lost connection is no failure here: the server has undone the work.
  virtual void Rollback(bool Retaining) = 0;

  // Savepoints inside the open transaction, so that a step can undo its own
  // work without the caller's earlier pending work. Name is a program
  // constant, an identifier (a letter, then letters, digits, "_" or "$", at
  // most 31; without regard to case); anything else raises EDatabaseError.
  // Ending the transaction (commit or roll back, retaining or not, or a
  // lost connection) ends every savepoint. Failures raise.

  // Connects and starts the transaction when needed, then sets Name (a
  // savepoint of that name already set is replaced).
  virtual void SetSavepoint(const std::string& Name) = 0;
  // Undoes the work done since Name was set; Name stays set, savepoints set
  // after it end. Nothing when Name is not set.
  virtual void RollbackToSavepoint(const std::string& Name) = 0;
  // Ends Name and the savepoints set after it, keeping their work. Nothing
  // when Name is not set.
  virtual void ReleaseSavepoint(const std::string& Name) = 0;
  // Connects and starts the transaction unless connected; true. Failures raise.
  virtual bool OpenDB() = 0;
  // Commits an open transaction and closes, only when fcloseDBonFreeDS.
  virtual void CloseDB() = 0;
  // The connection object (owned by the manager).
  virtual TIBDatabase* GetDatabase() = 0;
  // " Field between Low and High ": the three texts are spliced into SQL, so
  // they must be program constants, never input.
  virtual std::string BetweenCond(const std::string& Field, const std::string& Low,
                                  const std::string& High) = 0;
  // Raises EDatabaseError "IBX - unsupported feature".
  virtual void Unsupported() = 0;
  // The named query's own parameter set (not a copy); handled ("NAME dataset
  // not found" for a name not in use): nullptr.
  virtual TParams* GetDSParams(const std::string& Name) = 0;
  // Gives the named query a data source (borrowed); handled: true, or false.
  virtual bool SetDSDataSource(const std::string& Name, TDataSource* DataSource) = 0;
  // Closes and opens the named query; handled: true, or false.
  virtual bool ReopenDS(const std::string& Name) = 0;

  // SQL fragments: a value for a field travels in the parameter "prm" +
  // field name, written fParamPrefix + that name. Field names are spliced
  // into SQL, so they must be program constants, never input.

  // FieldName with every "." and then every blank replaced by "_".
  static std::string NormalizeParamName(const std::string& FieldName);
  // Adds the input-output parameter "prm" + NormalizeParamName(FieldName) of
  // FieldType holding Value, and replaces Cond by FieldName + operator +
  // fParamPrefix + that name; the operator is " starting " (text type,
  // Match 0), " containing " (text type, Match 1), else " = ".
  void BuildCondition(TParams& Params, const std::string& FieldName, TFieldType FieldType,
                      const TVariant& Value, std::uint16_t Match, std::string& Cond) const;
  // Adds the input-output parameter "prm" + FieldName (not normalised) holding
  // Value, and appends FieldName to Fields and fParamPrefix + the name to
  // Values, "," between items.
  void AddInsertField(TParams& Params, const std::string& FieldName, TFieldType FieldType,
                      const TVariant& Value, std::string& Fields, std::string& Values) const;

  std::string fParamPrefix;       // marker before a parameter name in SQL text
  std::string fNowKeyword;        // the SQL word for the current time stamp
  std::string fDBName;            // the database name given at creation
  std::string fLastError;         // message of the last recorded failure
  bool fcloseDBonFreeDS = true;   // CloseDB closes only when set
  bool fRaiseErrors = false;      // handled failures are raised again
  bool fCacheProcs = false;       // ExecProc keeps prepared procedures
  bool fCommitOnDestroy = true;   // destruction commits an open transaction

 protected:
  TDBBaseMan() = default;
  TDBBaseMan(const TDBBaseMan&) = delete;
  TDBBaseMan& operator=(const TDBBaseMan&) = delete;
};

}  // namespace keltrix
