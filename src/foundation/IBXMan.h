// TIBXMan: the database manager over one Firebird connection (TIBDatabase)
// and one transaction (TIBTransaction: read committed, record version, no
// wait, so a lock conflict fails at once with the server's "deadlock"
// text). It owns both, a TIBQuery per named query and a TIBStoredProc per
// kept procedure, and writes a debug-log line for each connection step,
// statement and procedure. Operations and their contracts: DBBaseMan.h.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/DBBaseMan.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "platform/db/IBStoredProc.h"
#include "platform/db/IBTransaction.h"

namespace keltrix {

class TIBXMan : public TDBBaseMan {
 public:
  // Opens DBName (DBParams: "name=value" connection lines) with a started
  // transaction (TransParams: lines put before "read_committed",
  // "rec_version", "nowait"). A failure is logged as "TIBXMan.create " and
  // raised; nothing is left behind.
  TIBXMan(const std::string& DBName, const std::string& DBParams, const std::string& TransParams);
  // As above with the lines "User_Name=UserName" and "PASSWORD=Password",
  // each left out when its value is empty (the embedded engine then needs
  // none). Reserved is not used.
  static std::unique_ptr<TIBXMan> CreateWithLogin(const std::string& DBName,
                                                  const std::string& UserName,
                                                  const std::string& Password,
                                                  const std::string& Reserved,
                                                  const std::string& TransParams);
  // Commits an open transaction (rolls it back when fCommitOnDestroy is not
  // set), closes the connection and frees every query and procedure. Never
  // throws: a failed commit is logged and rolled back.
  ~TIBXMan() override;

  void CloseIfZero(int Value) override;
  TDataSet* GetDS(const std::string& Name, const std::string& SQL, bool Open,
                  bool FetchAll) override;
  TDataSet* FindDS(const std::string& Name) override;
  TDataSet* GetDSWithParams(const std::string& Name, const std::string& SQL,
                            const TParams& Params, bool Open, bool FetchAll) override;
  TDataSet* OpenDSWithParams(const std::string& Name, const std::string& SQL,
                             const TParams& Params, bool FetchAll) override;
  TDataSet* RefreshDS(const std::string& Name) override;
  TDSRef GetDSRef(const std::string& Name) override;
  bool ExecSQL(const std::string& Name, const std::string& SQL) override;
  bool ExecSQLParams(const std::string& Name, const std::string& SQL,
                     const TParams& Params) override;
  bool ExecProc(const std::string& ProcName, TParams& Params) override;
  std::unique_ptr<TParams> GetProcParams(const std::string& ProcName) override;
  std::unique_ptr<TParams> GetSQLParams(const std::string& SQL) override;
  void GetDSSQL(const std::string& Name, std::string& SQL) override;
  void CloseDSByObject(const TDataSet* Obj) override;
  void CloseDS(const std::string& Name) override;
  void FreeDS(const std::string& Name) override;
  bool StartTransaction() override;
  bool Commit(bool Retaining) override;
  void Rollback(bool Retaining) override;
  void SetSavepoint(const std::string& Name) override;
  void RollbackToSavepoint(const std::string& Name) override;
  void ReleaseSavepoint(const std::string& Name) override;
  bool OpenDB() override;
  void CloseDB() override;
  TIBDatabase* GetDatabase() override { return fDatabase.get(); }
  std::string BetweenCond(const std::string& Field, const std::string& Low,
                          const std::string& High) override;
  void Unsupported() override;
  TParams* GetDSParams(const std::string& Name) override;
  bool SetDSDataSource(const std::string& Name, TDataSource* DataSource) override;
  bool ReopenDS(const std::string& Name) override;

  // Tests: the transaction, to see whether it is open.
  TIBTransaction& TransactionForTest() { return *fTransaction; }

 private:
  // A named query and its name as first given.
  using TNamedQuery = std::pair<std::string, std::shared_ptr<TIBQuery>>;

  void SetDefaults();
  // The named query's place in fDatasets, fDatasets.end() for a name not in use.
  std::vector<TNamedQuery>::iterator FindEntry(const std::string& Name);
  // The named query's entry; raises EDatabaseError "NAME dataset not found"
  // for a name not in use.
  TNamedQuery& EntryByName(const std::string& Name);
  // The named query, nullptr for a name not in use.
  TIBQuery* FindQuery(const std::string& Name);
  // The named query, made and registered on its first use.
  TIBQuery& FindOrCreateQuery(const std::string& Name);
  // The kept procedure, nullptr when none.
  TIBStoredProc* FindProc(const std::string& Name);
  std::unique_ptr<TIBStoredProc> NewPreparedProc(const std::string& ProcName);
  // The procedure's parameters (no values) as read from the registry on
  // the current connection: read on the first call after each connect (or
  // after a DDL statement of this connection) and kept; a read that fails
  // raises and keeps nothing.
  const TParams& ProcParamsOfConnection(const std::string& ProcName);
  // Records a handled failure (a lost connection is also logged); raises
  // it again when fRaiseErrors.
  void Handled(const std::exception_ptr& failure, const std::string& message);
  // The first steps of GetDS and OpenDSWithParams: connects when needed;
  // the named query, made on its first use, is closed, reads one direction
  // and gets the SQL text, which is logged as "TIBXMan.GetDS ".
  TIBQuery& OneWayQuery(const std::string& Name, const std::string& SQL);
  // The handled part of the opening operations: opens when Open, reads all
  // rows when FetchAll; the query, or nullptr after a failure.
  TDataSet* OpenHandled(TIBQuery& query, bool Open, bool FetchAll);
  // Writes the "Getds : NAME params " line with each parameter as name=value.
  void LogParamDump(const std::string& Name, const TParams& Params);

  std::unique_ptr<TIBDatabase> fDatabase;
  std::unique_ptr<TIBTransaction> fTransaction;
  // Named queries and kept procedures in the order they were made; names
  // compare without regard to case. Only this list holds a query; a TDSRef
  // watches it without owning it.
  std::vector<TNamedQuery> fDatasets;
  std::vector<std::pair<std::string, std::unique_ptr<TIBStoredProc>>> fProcs;
  // What ProcParamsOfConnection read, by procedure name, and the
  // TIBDatabase::MetadataGeneration it was read under.
  std::vector<std::pair<std::string, std::unique_ptr<TParams>>> fProcParams;
  std::uint64_t fProcParamsRead = 0;
};

}  // namespace keltrix
