/*
 * Runs named queries, stored procedures and transaction control over one database object and one
 * transaction object that they all share. An operation typically finds or creates its query by
 * name, sets the text and the values, then opens or executes it. Connection and transaction are
 * started together on demand; a commit or rollback without retaining closes the connection, and
 * the next connecting operation starts both again. Failures inside a handled part are recorded in
 * fLastError and then either raised again or turned into a neutral result, as fRaiseErrors says.
 */
#include "foundation/IBXMan.h"

#include <algorithm>

#include "foundation/ODSLog.h"
#include "platform/text/Cp1251.h"
#include "platform/db/IBError.h"

namespace keltrix {

// A finished constructor means a connected manager with a running transaction. Any failure on the
// way is logged and raised, and the objects made so far are released with the members.
TIBXMan::TIBXMan(const std::string& DBName, const std::string& DBParams,
                 const std::string& TransParams) {
  try {
    // There is no SQL monitor to switch off, and no login prompt or tracing.
    fDatabase = std::make_unique<TIBDatabase>();
    fTransaction = std::make_unique<TIBTransaction>();
    fTransaction->Params.SetText(TransParams);
    // These follow the caller's own settings. Reads see the latest committed version of a row even
    // while another transaction is changing it, and a lock conflict fails at once instead of
    // waiting.
    fTransaction->Params.Add("read_committed");
    fTransaction->Params.Add("rec_version");
    fTransaction->Params.Add("nowait");
    fDatabase->DatabaseName = DBName;
    fDatabase->Params.SetText(DBParams);
    fDatabase->LoginPrompt = false;
    fTransaction->SetDefaultDatabase(fDatabase.get());
    fDBName = DBName;
    fcloseDBonFreeDS = true;
    fCommitOnDestroy = true;
    SetDefaults();
    OpenDB();
  } catch (const std::exception& e) {
    LogError("TIBXMan.create ", e);
    throw;
  }
}

std::unique_ptr<TIBXMan> TIBXMan::CreateWithLogin(const std::string& DBName,
                                                  const std::string& UserName,
                                                  const std::string& Password,
                                                  const std::string& /*Reserved*/,
                                                  const std::string& TransParams) {
  // The login travels as two named lines of the database parameters, so the ordinary constructor
  // can do the rest.
  TStrings lines;
  lines.SetValue("User_Name", UserName);
  lines.SetValue("PASSWORD", Password);
  return std::make_unique<TIBXMan>(DBName, lines.Text(), TransParams);
}

TIBXMan::~TIBXMan() {
  // The commit comes before anything is released.
  if (fTransaction && fTransaction->InTransaction()) {
    // No failure may leave a destructor, so it is logged and the release below still takes place.
    try {
      if (fCommitOnDestroy)
        fTransaction->Commit();
      else
        fTransaction->Rollback();
    } catch (const std::exception& e) {
      LogError("TIBXMan.destroy ", e);  // what the transaction held is rolled back below
    }
  }
  // Queries hold a plain pointer to the transaction, and procedures hold pointers to both objects,
  // so they must go first. The transaction was given the database's address and therefore goes
  // before it.
  fDatasets.clear();
  fProcs.clear();
  fProcParams.clear();
  fTransaction.reset();
  fDatabase.reset();
}

void TIBXMan::SetDefaults() {
  fNowKeyword = "now";
  fParamPrefix = ":";
}

namespace {

// Most handled failures leave no line, but a lost connection ends the work
// on the registry whatever the caller makes of it: the debug log says why
// (the server went down, the network failed).
void LogLostConnection(const std::exception_ptr& failure) {
  // Raising the stored failure again is the way to learn its type. Failures of other types end in
  // the empty handler, since this function only logs.
  try {
    std::rethrow_exception(failure);
  } catch (const EIBError& e) {
    if (e.ConnectionLost()) LogError("IBXMan - > connection lost", e);
  } catch (...) {
  }
}

}  // namespace

// Meant to be called from a catch block. It returns only when fRaiseErrors is off, so the
// statement after each call supplies the neutral result. The message is passed separately because
// ExecProc adds the procedure's name to it, while the failure raised again keeps its own type and
// text.
void TIBXMan::Handled(const std::exception_ptr& failure, const std::string& message) {
  fLastError = message;
  LogLostConnection(failure);
  if (fRaiseErrors) std::rethrow_exception(failure);
}

std::vector<TIBXMan::TNamedQuery>::iterator TIBXMan::FindEntry(const std::string& Name) {
  return std::find_if(fDatasets.begin(), fDatasets.end(),
                      [&](const TNamedQuery& entry) { return SameText(entry.first, Name); });
}

// The raising form of the lookup. Its callers use it inside their try blocks, so an unknown name
// becomes a handled failure like any other.
TIBXMan::TNamedQuery& TIBXMan::EntryByName(const std::string& Name) {
  const auto it = FindEntry(Name);
  if (it == fDatasets.end()) throw EDatabaseError(Name + " dataset not found");
  return *it;
}

TIBQuery* TIBXMan::FindQuery(const std::string& Name) {
  const auto it = FindEntry(Name);
  return it == fDatasets.end() ? nullptr : it->second.get();
}

TIBQuery& TIBXMan::FindOrCreateQuery(const std::string& Name) {
  if (TIBQuery* query = FindQuery(Name)) return *query;
  // Shared ownership lets GetDSRef hand out weak links. The query lives on the heap, so references
  // to it stay valid when the list grows and moves its entries.
  fDatasets.emplace_back(Name, std::make_shared<TIBQuery>(fTransaction.get()));
  return *fDatasets.back().second;
}

TIBStoredProc* TIBXMan::FindProc(const std::string& Name) {
  for (auto& [name, proc] : fProcs)
    if (SameText(name, Name)) return proc.get();
  return nullptr;
}

// Preparing comes before the return because ExecProc fills the procedure's own parameter set
// before running it. If preparing fails, the new object is released and nothing is kept.
std::unique_ptr<TIBStoredProc> TIBXMan::NewPreparedProc(const std::string& ProcName) {
  auto proc = std::make_unique<TIBStoredProc>(fDatabase.get(), fTransaction.get());
  proc->StoredProcName = ProcName;
  proc->Prepare();
  return proc;
}

void TIBXMan::CloseIfZero(int Value) {
  if (Value == 0) fDatabase->Close();
}

// The last step of GetDS, GetDSWithParams and OpenDSWithParams. Unlike Handled, it passes every
// failure to the log together with the statement's text, not just a lost connection.
TDataSet* TIBXMan::OpenHandled(TIBQuery& query, bool Open, bool FetchAll) {
  try {
    if (Open) query.Open();
    if (FetchAll) query.FetchAll();
    return &query;
  } catch (const std::exception& e) {
    fLastError = e.what();
    LogError("GetDS", e);
    LogText("GetDS", query.SQLText());
    if (fRaiseErrors) throw;
    return nullptr;
  }
}

void TIBXMan::LogParamDump(const std::string& Name, const TParams& Params) {
  // Building the text converts every value, so that work is skipped when LogRead() is false.
  if (!LogRead()) return;
  std::string dump;
  for (int i = 0; i < Params.Count(); ++i)
    dump += "\r\n" + Params[i].Name() + "=" + Params[i].AsString();
  if (!dump.empty()) dump[0] = ' ';
  LogText("Getds : " + Name + " params ", dump);
}

TIBQuery& TIBXMan::OneWayQuery(const std::string& Name, const std::string& SQL) {
  OpenDB();
  TIBQuery& query = FindOrCreateQuery(Name);
  query.Close();
  query.SetUniDirectional(true);
  query.SetSQLText(SQL);
  LogText("TIBXMan.GetDS ", SQL);
  return query;
}

TDataSet* TIBXMan::GetDS(const std::string& Name, const std::string& SQL, bool Open,
                         bool FetchAll) {
  // OneWayQuery runs while the argument is evaluated, before the try block in OpenHandled is
  // entered. A failure to connect or to set the text is therefore raised whatever fRaiseErrors
  // says.
  return OpenHandled(OneWayQuery(Name, SQL), Open, FetchAll);
}

TDataSet* TIBXMan::FindDS(const std::string& Name) { return FindQuery(Name); }

TDataSet* TIBXMan::GetDSWithParams(const std::string& Name, const std::string& SQL,
                                   const TParams& Params, bool Open, bool FetchAll) {
  LogText("GetDS", SQL);
  TIBQuery& query = FindOrCreateQuery(Name);
  // The values go in before the text here, but after it in OpenDSWithParams. The two also treat a
  // name missing from Params differently, so one cannot simply replace the other.
  query.Params().Assign(Params);
  query.Close();
  query.SetSQLText(SQL);
  if (LogRead()) {
    std::string dump;
    for (int i = 0; i < Params.Count(); ++i) dump += ";" + Params[i].Name() + Params[i].AsString();
    // Parameters A=1 and B=2 give ";A1;B2", and replacing the first separator leaves " A1;B2". The
    // test for an empty dump protects the access to its first character.
    if (!dump.empty()) dump[0] = ' ';
    LogText("Getds : " + Name + " params ", dump);
  }
  // The result is dropped on purpose of the contract: after a recorded failure the caller still
  // gets the query, so a non-null return does not prove that it is open.
  OpenHandled(query, Open, FetchAll);
  return &query;
}

TDataSet* TIBXMan::OpenDSWithParams(const std::string& Name, const std::string& SQL,
                                    const TParams& Params, bool FetchAll) {
  TIBQuery& query = OneWayQuery(Name, SQL);
  // This is still outside the handled part, so a failure to assign is raised.
  query.Params().Assign(Params);
  LogParamDump(Name, Params);
  return OpenHandled(query, true, FetchAll);
}

TDataSet* TIBXMan::RefreshDS(const std::string& Name) {
  try {
    TIBQuery* query = FindQuery(Name);
    if (!query) throw EDatabaseError(Name + " query not found");
    // The position must be read before closing. It is kept as a row number, not as a key.
    const int recNo = query->RecNo();
    query->Close();
    query->Open();
    query->First();
    // For row 4, First stands on row 1 and MoveBy(3) reaches row 4. For 0 or 1 the query stays on
    // the first row.
    if (recNo > 1) query->MoveBy(recNo - 1);
    return query;
  } catch (const std::exception& e) {
    Handled(std::current_exception(), e.what());
    return nullptr;
  }
}

TDSRef TIBXMan::GetDSRef(const std::string& Name) {
  try {
    // The binding refers to the stored entry, so the link carries the name as first registered,
    // which may differ in case from the one asked for. The second pointer shares ownership of the
    // query while pointing at its parameter set, so both weak links expire together.
    const auto& [name, query] = EntryByName(Name);
    // The parameter set lives and dies with its query.
    return TDSRef(name, std::shared_ptr<TDataSet>(query), std::shared_ptr<TParams>(query, &query->Params()));
  } catch (const std::exception& e) {
    Handled(std::current_exception(), e.what());
    return TDSRef();
  }
}

bool TIBXMan::ExecSQL(const std::string& Name, const std::string& SQL) {
  OpenDB();
  TIBQuery& query = FindOrCreateQuery(Name);
  query.SetSQLText(SQL);
  LogText("TIBXMan.ExecSQL > sql ", SQL);
  try {
    // This variant takes no values, so whatever the set holds is dropped before the run.
    query.Params().Clear();
    query.ExecSQL();
    return true;
  } catch (const std::exception& e) {
    fLastError = e.what();
    LogError("TIBXMan.ExecSQL", e);
    if (fRaiseErrors) throw;
    return false;
  }
}

bool TIBXMan::ExecSQLParams(const std::string& Name, const std::string& SQL,
                            const TParams& Params) {
  OpenDB();
  TIBQuery& query = FindOrCreateQuery(Name);
  query.SetSQLText(SQL);
  // The name may have run before; its earlier preparation is given up before the new values
  // arrive, even when the text is the same.
  query.Unprepare();
  query.Params().Assign(Params);
  LogParamDump(Name, Params);
  try {
    query.ExecSQL();
    return true;
  } catch (const std::exception& e) {
    Handled(std::current_exception(), e.what());
    return false;
  }
}

bool TIBXMan::ExecProc(const std::string& ProcName, TParams& Params) {
  OpenDB();
  // Owns a procedure that is not kept, for the length of this call. Without it the object would be
  // destroyed at the end of the block below while proc still pointed at it.
  std::unique_ptr<TIBStoredProc> uncached;
  TIBStoredProc* proc = fCacheProcs ? FindProc(ProcName) : nullptr;
  if (!proc) {
    auto made = NewPreparedProc(ProcName);
    proc = made.get();
    if (fCacheProcs)
      fProcs.emplace_back(ProcName, std::move(made));
    else
      uncached = std::move(made);
  }
  // A kept procedure must not send the previous call's values for inputs
  // this call does not give: every input starts as NULL.
  TParams& own = proc->Params();
  for (int i = 0; i < own.Count(); ++i)
    if (own[i].ParamType() == ptInput) own[i].Clear();
  own.AssignValues(Params);
  // This must follow the assignment, which decides what is still null. Parameters without a value
  // are marked as bound so that they count as given, with NULL as their value.
  for (int i = 0; i < own.Count(); ++i)
    if (own[i].IsNull()) own[i].SetBound(true);
  try {
    Log("IBXMan - ExecProc -> " + proc->StoredProcName);
    proc->ExecProc();
    // Reached only after a successful run, so a procedure that fails leaves Params as the caller
    // passed it.
    proc->CopyParams(Params);
    return true;
  } catch (const std::exception& e) {
    Handled(std::current_exception(), std::string(e.what()) + "in " + proc->StoredProcName);
    return false;
  }
}

std::unique_ptr<TParams> TIBXMan::GetProcParams(const std::string& ProcName) {
  StartTransaction();  // preparing needs both; this writes no log line
  auto params = std::make_unique<TParams>();
  try {
    // The caller gets a copy and may change it without touching the cached set. After a handled
    // failure the set is returned empty.
    params->Assign(ProcParamsOfConnection(ProcName));
  } catch (const std::exception& e) {
    Handled(std::current_exception(), e.what());
  }
  return params;
}

const TParams& TIBXMan::ProcParamsOfConnection(const std::string& ProcName) {
  // Cached sets hold for one metadata generation. When the number differs, all of them are dropped
  // and read again on demand, one procedure at a time.
  if (fProcParamsRead != fDatabase->MetadataGeneration()) {
    fProcParams.clear();
    fProcParamsRead = fDatabase->MetadataGeneration();
  }
  for (const auto& [name, params] : fProcParams)
    if (SameText(name, ProcName)) return *params;
  // The procedure object lasts only for this call; just its parameters are kept. They enter the
  // cache after preparing has succeeded, so a failed name is tried afresh next time.
  TIBStoredProc proc(fDatabase.get(), fTransaction.get());
  proc.StoredProcName = ProcName;
  proc.Prepare();
  auto params = std::make_unique<TParams>();
  proc.CopyParams(*params);
  fProcParams.emplace_back(ProcName, std::move(params));
  return *fProcParams.back().second;
}

std::unique_ptr<TParams> TIBXMan::GetSQLParams(const std::string& SQL) {
  try {
    auto params = std::make_unique<TParams>();
    // The query has no transaction because it serves only to find the parameters in the text; it
    // is never opened or executed.
    TIBQuery query(nullptr);
    query.SetSQLText(SQL);
    params->Assign(query.Params());
    return params;
  } catch (const std::exception&) {
    if (fRaiseErrors) throw;
    return nullptr;
  }
}

void TIBXMan::GetDSSQL(const std::string& Name, std::string& SQL) {
  const TIBQuery* query = FindQuery(Name);
  SQL = query ? query->SQLText() : std::string();
}

// Obj is compared but not dereferenced, so a null or unknown pointer closes nothing.
void TIBXMan::CloseDSByObject(const TDataSet* Obj) {
  for (auto& entry : fDatasets)
    if (entry.second.get() == Obj) entry.second->Close();
}

void TIBXMan::CloseDS(const std::string& Name) {
  if (TIBQuery* query = FindQuery(Name)) query->Close();
}

void TIBXMan::FreeDS(const std::string& Name) {
  Log("IBXMan -> freeds " + Name);
  const auto it = FindEntry(Name);
  // The list holds the lasting ownership, and links are weak, so erasing the entry is what makes
  // them expire.
  if (it != fDatasets.end()) fDatasets.erase(it);
}

// Connection and transaction are checked separately, so this also starts a transaction on a
// database that is already connected. OpenDB returns early in that case.
bool TIBXMan::StartTransaction() {
  if (!fDatabase->Connected()) fDatabase->Open();
  if (!fTransaction->InTransaction()) fTransaction->StartTransaction();
  return true;
}

bool TIBXMan::Commit(bool Retaining) {
  // With no open transaction the connection is left as it is, even when Retaining is false.
  if (!fTransaction->InTransaction()) return true;
  try {
    if (Retaining) {
      fTransaction->CommitRetaining();
    } else {
      fTransaction->Commit();
      // A failed commit skips this close, so unless the connection was lost the caller can still
      // roll back.
      fDatabase->Close();
    }
    return true;
  } catch (const std::exception& e) {
    Handled(std::current_exception(), e.what());
    return false;
  }
}

void TIBXMan::Rollback(bool Retaining) {
  if (!fTransaction->InTransaction()) return;
  // Failures here do not pass through Handled: those that are raised ignore fRaiseErrors, and
  // fLastError stays as it was.
  try {
    if (Retaining) {
      fTransaction->RollbackRetaining();
    } else {
      fTransaction->Rollback();
      fDatabase->Close();
    }
  } catch (const EIBError& e) {
    // The ended attachment took its transaction with it: the work is undone
    // and the connection closed, the next operation reconnects.
    if (!e.ConnectionLost()) throw;
  }
}

void TIBXMan::SetSavepoint(const std::string& Name) {
  // A savepoint can exist only inside a transaction, so one is started if needed. The two
  // operations below start none, because without a transaction there is no savepoint to act on.
  StartTransaction();
  Log("IBXMan - > savepoint " + Name);
  fTransaction->SetSavepoint(Name);
}

void TIBXMan::RollbackToSavepoint(const std::string& Name) {
  Log("IBXMan - > rollback to savepoint " + Name);
  fTransaction->RollbackToSavepoint(Name);
}

void TIBXMan::ReleaseSavepoint(const std::string& Name) {
  Log("IBXMan - > release savepoint " + Name);
  fTransaction->ReleaseSavepoint(Name);
}

bool TIBXMan::OpenDB() {
  Log("IBXMan - > OpenDB");
  if (fDatabase->Connected()) return true;
  fDatabase->Open();
  try {
    fTransaction->StartTransaction();
  } catch (...) {
    fDatabase->Close();  // the next call starts over instead of running without a transaction
    throw;
  }
  return true;
}

void TIBXMan::CloseDB() {
  if (!fcloseDBonFreeDS) {
    Log("IBXMan - > CloseDB ->  fcloseDBonFreeDS = false => not CloseDB");
    return;
  }
  Log("IBXMan - > CloseDB");
  // The commit is called directly, not through Commit, so its failure is raised and the close
  // below is not reached.
  if (fTransaction->InTransaction()) fTransaction->Commit();
  fDatabase->Close();
}

std::string TIBXMan::BetweenCond(const std::string& Field, const std::string& Low,
                                 const std::string& High) {
  // Blanks at both ends let the fragment be joined to other SQL text: "d", "1" and "5" give " d
  // between 1 and 5 ".
  return " " + Field + " between " + Low + " and " + High + " ";
}

void TIBXMan::Unsupported() { throw EDatabaseError("IBX - unsupported feature"); }

TParams* TIBXMan::GetDSParams(const std::string& Name) {
  try {
    return &EntryByName(Name).second->Params();
  } catch (const std::exception& e) {
    Handled(std::current_exception(), e.what());
    return nullptr;
  }
}

bool TIBXMan::SetDSDataSource(const std::string& Name, TDataSource* DataSource) {
  try {
    EntryByName(Name).second->DataSource = DataSource;
    return true;
  } catch (const std::exception& e) {
    Handled(std::current_exception(), e.what());
    return false;
  }
}

// Unlike RefreshDS, this does not restore the row the query stood on.
bool TIBXMan::ReopenDS(const std::string& Name) {
  try {
    TIBQuery& query = *EntryByName(Name).second;
    query.Close();
    query.Open();
    return true;
  } catch (const std::exception& e) {
    Handled(std::current_exception(), e.what());
    return false;
  }
}

}  // namespace keltrix
