// The nomenclature lookups of the importer: a classifier text to the id of
// its registry row, the row added when there is none.
#include "import/ImportXML.h"

#include <algorithm>
#include <exception>

#include "foundation/UnitOfWork.h"
#include "foundation/strAndcode.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/MessageSink.h"
#include "platform/text/Cp1251.h"

namespace keltrix {

namespace {

// The lookups here share this one query name, so a value is copied out of its dataset before
// another statement runs.
const char kQuery[] = "wq";

// Names of these classifiers are kept to this many characters.
constexpr std::size_t kNameCut = 45;
// Resolutor ids start here; the ids below belong to the registry's own.
constexpr int kFirstResolutorId = 10000;

// Nomenclature tables keep pointers to these members as their message prefixes, so the object
// holding them must stay at one address.
struct NomTexts {
  const std::string resFailed = Utf8ToCp1251("Грешка при добавяне на резолиращ ");
  const std::string destFailed = Utf8ToCp1251("Грешка при добавяне на направление");
  const std::string regIndFailed = Utf8ToCp1251("Грешка при добавяне на регистрационен индекс ");
  const std::string docTypeFailed = Utf8ToCp1251("Грешка при добавяне на номенклатура тип документ ");
  const std::string classFailed = Utf8ToCp1251("Грешка при добавяне на клас на документ ");
  const std::string zoneFailed = Utf8ToCp1251("Грешка при добавяне на номенклатура зона ");
  const std::string autoAdded = Utf8ToCp1251("Авт. добавен");
};

// Built at the first call and kept until the program ends, which lets the static NomTable objects
// below point into it.
const NomTexts& Texts() {
  static const NomTexts texts;
  return texts;
}


// "SQL [name=value;...]": a statement with its values, for the debugger output.
std::string WithValues(const std::string& sql, const TParams& params) {
  // Two parameters a=1 and b=2 give "SQL [a=1;b=2]"; a statement without parameters gives "SQL
  // []".
  std::string values;
  for (int i = 0; i < params.Count(); ++i)
    values += (i ? ";" : "") + params[i].Name() + "=" + params[i].AsString();
  return sql + " [" + values + "]";
}

}  // namespace

// How one nomenclature table is looked up and added to.
struct TLWImport::NomTable {
  // The lookups fill this struct by position, so a field put in the middle shifts the values of
  // every initializer below.
  const char* Table;
  const char* IdColumn;
  const char* TextColumn;      // compared through UDF_VClearStr
  const char* MaxSQL;          // the new id is this maximum + 1 ...
  int FirstId = 1;             // ... and at least this
  // When false, an id found in the table is asked for again at the next call; only a row added by
  // LookupOrAdd itself enters the cache there.
  bool CacheFound = false;     // ids found in the database are cached too
  bool TraceStatements = false;  // statements go to the debugger output
  // With null a failure shows no message, and the caller learns of it from FailResult alone.
  const std::string* FailureBox = nullptr;  // message prefix; none when null
  // Returned when there is no database and after an exception. It is 0 except for sub-divisions,
  // which use -1 so that SubDevForRow can tell a failure and log it.
  int FailResult = 0;
};

// The columns and values of one new row, and the log line that reports it.
struct TLWImport::NewRow {
  // Each added column extends the parameters, the column list and the value list together; the
  // insert statement is put together from the three.
  TDBBaseMan& DB;
  TParams Params;
  std::string Fields, Values, LogLine;

  void Add(const char* Column, TVariant Value, TFieldType Type) {
    DB.AddInsertField(Params, Column, Type, Value, Fields, Values);
  }
  void Text(const char* Column, const std::string& Value) { Add(Column, Value, ftString); }
  void Integer(const char* Column, int Value) { Add(Column, std::int64_t{Value}, ftInteger); }
};

// Tries the cache, then the table, and adds a row only when both lack the text. Build fills the
// row for the id it is given, and BeforeNewId, when set, runs only if a row must be added.
// Database errors derived from std::exception end here as FailResult.
int TLWImport::LookupOrAdd(const NomTable& Nom, TNomCache* Cache, const std::string& Name,
                           const RowBuilder& Build, const std::function<void()>& BeforeNewId) {
  // The key is the cleared text, while Build writes the text as the caller prepared it. The select
  // clears the column with UDF_VClearStr, so both clearings must agree: otherwise an existing row
  // is missed and a second one is added.
  const std::string key = NormalizeName(Name);
  if (Cache)
    if (const int id = Cache->Find(key)) return id;
  // Tested after the cache, so an id already held is still returned without a database.
  if (!fDB) return Nom.FailResult;
  TUnitOfWork unit(*fDB);
  try {
    unit.Start();
    TParams lookup;
    // The parameter takes its name from the column: "Res_TXT" is bound as ":prmRes_TXT". The
    // document's text travels as a value, and only this file's own names are joined into the SQL.
    lookup.CreateParam(ftString, std::string("prm") + Nom.TextColumn, ptInput).SetAsString(key);
    const std::string lookupSQL = std::string("select ") + Nom.IdColumn + " from " + Nom.Table +
                                  " where UDF_VClearStr(" + Nom.TextColumn + ") = :prm" +
                                  Nom.TextColumn;
    if (Nom.TraceStatements) OutputDebugLine(WithValues(lookupSQL, lookup));
    TDataSet* found = fDB->OpenDSWithParams(kQuery, lookupSQL, lookup, false);
    if (!found->IsEmpty()) {
      // Taken before Commit, so the result does not depend on the dataset outliving the unit.
      const int id = static_cast<int>(found->Fields(0).AsInteger());
      unit.Commit();
      if (Cache && Nom.CacheFound) Cache->Add(key, id);
      return id;
    }

    // Comes before the maximum is opened, because it may run statements under the same query name,
    // and before Build, which uses what it obtained.
    if (BeforeNewId) BeforeNewId();
    // With a FirstId of 10000, a maximum of 57 gives 10000 and a maximum of 10004 gives 10005.
    TDataSet* max = fDB->GetDS(kQuery, Nom.MaxSQL, true, false);
    // An empty table's maximum is null, read as 0.
    const int newId = std::max(static_cast<int>(max->Fields(0).AsInteger()) + 1, Nom.FirstId);
    NewRow row{*fDB, {}, {}, {}, {}};
    Build(row, newId);
    const std::string insertSQL =
        std::string("insert into ") + Nom.Table + " (" + row.Fields + ") values (" + row.Values + ")";
    if (Nom.TraceStatements) OutputDebugLine(WithValues(insertSQL, row.Params));
    fDB->ExecSQLParams(kQuery, insertSQL, row.Params);
    Log(row.LogLine);
    // The cache is filled only after this succeeds, so an id whose insert was rolled back is never
    // handed out later.
    unit.Commit();
    // The new row is the one just inserted under newId: a maximum read
    // again now could be another client's newer row.
    if (Cache) Cache->Add(key, newId);
    return newId;
  } catch (const std::exception& e) {
    if (Nom.FailureBox) ShowMessage(*Nom.FailureBox + e.what());
    unit.Rollback();
    // The failure is not cached, so the next call with the same text tries the table again.
    return Nom.FailResult;
  }
}

// An empty name stands for fPersonResId. GroupName matters only when a resolutor is added; one
// that exists keeps its group.
int TLWImport::nmGetRes(const std::string& Name, const std::string& GroupName) {
  if (Name.empty()) return fPersonResId;
  static const NomTable nom{"resolutors_nom", "Res_Id", "Res_TXT",
                            "Select max(Res_Id) from resolutors_nom", kFirstResolutorId,
                            false, false, &Texts().resFailed, 0};
  const std::string name = TranslateName(Name);
  // Shared by reference between the two lambdas: the last one sets it, then the row builder reads
  // it. If the destination lookup fails it is 0, and the resolutor is still added with that group.
  int groupId = 0;
  return LookupOrAdd(
      nom, fResCache.get(), name,
      [&](NewRow& row, int id) {
        row.Integer("Res_Id", id);
        row.Text("Res_TXT", name);
        row.Text("Res_State", "F");
        row.Integer("Res_Group", groupId);
        row.Text("Res_post", Texts().autoAdded);
        row.LogLine = "Add in Resolutors_nom id = " + std::to_string(id) + ", Reg_TXT = " + name + " ";
      },
      [&] { groupId = nmGetDest(GroupName); });
}

int TLWImport::nmGetDest(const std::string& Name) {
  if (Name.empty()) return fDefaultDestId;
  static const NomTable nom{"destination_nom", "Dest_id", "Dest_txt",
                            "Select max (Dest_ID) from destination_nom", 1,
                            false, true, &Texts().destFailed, 0};
  // Cut before the key is made, so two names that differ only after the 45th character share one
  // row.
  const std::string name = Name.substr(0, kNameCut);
  return LookupOrAdd(nom, fDestCache.get(), name, [&](NewRow& row, int id) {
    row.Integer("Dest_id", id);
    row.Text("Dest_txt", name);
    row.Text("dest_state", "F");
    row.LogLine = "Add in Destination_nom id = " + std::to_string(id) + ", Dest_TXT = " + name + " ";
  });
}

// The prefix alone identifies the row; Name appears only in the log line. Prefixes "AB" and "AB-"
// both lead to "AB-".
int TLWImport::nmGetRegInd(const std::string& Name, const std::string& Prefix) {
  if (Prefix.empty()) return 0;
  static const NomTable nom{"regind_nom", "RegInd_ID", "RI_Prefix",
                            "Select max (RegInd_id) from RegInd_Nom ", 1,
                            false, false, &Texts().regIndFailed, 0};
  // The appended "-" leaves the cleared key as it is.
  const std::string prefix = Prefix.back() == '-' ? Prefix : Prefix + "-";
  return LookupOrAdd(nom, fRegIndCache.get(), prefix, [&](NewRow& row, int id) {
    row.Integer("RegInd_ID", id);
    row.Text("regind_state", "T");
    row.Text("RegInd_Txt", prefix);
    row.Text("RI_Prefix", prefix);
    row.Integer("RI_CurrNumber", 1);
    row.LogLine = "Add in RegInd id = " + std::to_string(id) + ", Reg_TXT = " + Name + " ";
  });
}

int TLWImport::nmGetDocType(const std::string& Name) {
  if (Name.empty()) return 0;
  static const NomTable nom{"doctype_nom", "doct_id", "DocT_txt",
                            "Select max(DocT_ID) from DOCTYPE_NOM", 1,
                            false, false, &Texts().docTypeFailed, 0};
  const std::string name = Name.substr(0, kNameCut);
  return LookupOrAdd(nom, fDocTypeCache.get(), name, [&](NewRow& row, int id) {
    row.Integer("doct_id", id);
    row.Text("DocT_state", "T");
    row.Text("DocT_txt", name);
    // Built from the new id, so type 12 gets the prefix "D12-".
    row.Text("DocT_Prefix", "D" + std::to_string(id) + "-");
    row.Integer("DocT_CurrNumber", 1);
    row.LogLine = "Add in DocType id = " + std::to_string(id) + ", Doct_TXT = " + name + " ";
  });
}

// An empty name has no early return here: it is looked up, and added when not found, like another
// text.
int TLWImport::nmGetClass(const std::string& Name) {
  static const NomTable nom{"classtype_nom", "ClassT_ID", "ClassT_txt",
                            "Select max (ClassT_ID) from ClassType_nom", 1,
                            false, false, &Texts().classFailed, 0};
  const std::string name = Name.substr(0, kNameCut);
  return LookupOrAdd(nom, fClassCache.get(), name, [&](NewRow& row, int id) {
    row.Integer("ClassT_ID", id);
    row.Text("ClassT_txt", name);
    row.Text("ClassT_state", "F");
    row.LogLine = "Add in ClassType id = " + std::to_string(id) + ", Reg_TXT = " + name + " ";
  });
}

// The name is neither cut nor tested for emptiness, and ids found in the table are cached too.
int TLWImport::nmGetSubDev(const std::string& Name) {
  static const NomTable nom{"SUBDEV", "SD_ID", "SD_TEXT", "Select max(SD_ID) from SUBDEV", 1,
                            true, false, nullptr, -1};
  return LookupOrAdd(nom, fSubDevCache.get(), Name, [&](NewRow& row, int id) {
    row.Integer("SD_ID", id);
    row.Text("SD_TEXT", Name);
    row.LogLine = "Add in SubDev id = " + std::to_string(id) + ", Name = " + Name + " ";
  });
}

// Turns the lookup's -1 into a 0 that can be written to a row, and logs the name so the loss can
// be traced.
int TLWImport::SubDevForRow(const std::string& Name) {
  const int id = nmGetSubDev(Name);
  if (id >= 0) return id;
  Log("Sub-division not added, 0 written for it: " + Name);
  return 0;
}

int TLWImport::nmGetService(const std::string& Name) {
  static const NomTable nom{"services", "service_id", "service_txt",
                            "Select max(SERVICE_ID) from SERVICES", 1, true, false, nullptr, 0};
  return LookupOrAdd(nom, fServiceCache.get(), Name, [&](NewRow& row, int id) {
    row.Integer("service_id", id);
    row.Text("service_txt", Name);
    row.LogLine = "Adding Service -> serviceName " + Name + "id -> " + std::to_string(id);
  });
}

int TLWImport::nmGetZone(const std::string& Name) {
  if (Name.empty()) return 0;
  static const NomTable nom{"ZONE_NOM", "ZN_ID", "ZN_TXT", "Select max(ZN_ID) from ZONE_NOM", 1,
                            false, false, &Texts().zoneFailed, 0};
  const std::string name = Name.substr(0, kNameCut);
  return LookupOrAdd(nom, fZoneCache.get(), name, [&](NewRow& row, int id) {
    row.Integer("ZN_ID", id);
    row.Text("ZN_TXT", name);
    row.Text("ZN_STATE", "T");
    row.LogLine = "Add in DocZone_id = " + std::to_string(id) + ", DocZone_TXT = " + name + " ";
  });
}

// Compares the name exactly as given, without NormalizeName or a cache, and adds nothing. A
// failure yields 0, not the default destination.
int TLWImport::nmGetPerDest(const std::string& Name) {
  if (!fDB) return 0;
  TUnitOfWork unit(*fDB);
  try {
    unit.Start();
    TParams params;
    params.CreateParam(ftString, "prmRes_TXT", ptInput).SetAsString(Name);
    TDataSet* ds = fDB->OpenDSWithParams(
        kQuery,
        "select d.dest_id from resolutors_nom r left join destination_nom d on r.Res_Group = d.Dest_id "
        "where r.Res_TXT = :prmRes_TXT",
        params, false);
    // The left join returns a row with a null dest_id for a resolutor whose group matches no
    // destination; that case and an unknown resolutor both get the default.
    const bool none = ds->IsEmpty() || ds->Fields(0).IsNull();
    const int id = none ? fDefaultDestId : static_cast<int>(ds->Fields(0).AsInteger());
    unit.Commit();
    return id;
  } catch (const std::exception& e) {
    ShowMessage("Error -> nmGetPerDest " + std::string(e.what()));
    unit.Rollback();
    return 0;
  }
}

// The statement must select the id first and the text second.
void TLWImport::LoadNomenclature(const std::string& SQL, TNomCache& Cache) {
  if (!fDB) return;
  TUnitOfWork unit(*fDB);
  try {
    unit.Start();
    TDataSet* ds = fDB->GetDS(kQuery, SQL, true, false);
    // Cleared only once the query has opened, so a failing query leaves the earlier entries in
    // place.
    Cache.Clear();
    // When two rows clear to the same key the first one read wins, so the statement's row order
    // decides which id is held.
    for (; !ds->Eof(); ds->Next())
      Cache.Add(NormalizeName(ds->Fields(1).AsString()), static_cast<int>(ds->Fields(0).AsInteger()));
    unit.Commit();
  } catch (const std::exception&) {
    // Not reported: a text absent from the cache is still looked up in the table by LookupOrAdd.
    unit.Rollback();
  }
}

}  // namespace keltrix
