// TLWImport: the importer. Its handlers take the XML walker's document
// events and turn each walked record into registry rows; everything they
// share lives here: the database manager, the parameter sets of
// INSERT_NEW_DOC and INSERT_NEW_COR, the file store, the synonym dictionary,
// the nomenclature caches, the default ids and the switches of the import.
//
// Ownership: the importer owns the manager, both parameter sets, the file
// store (which borrows the manager), the dictionary, the answers list, the
// registered documents and the caches. It never owns the host's callbacks
// or the exchange message. One thread, one operation at a time.
//
// Lifecycle: a new importer is empty; the owner calls InitImport once, then
// the switches (SetInitialized, SetCloseOnImport, SetUseInputDate,
// SetEndDateIn30Days), then lets the walker raise the handlers, and
// destroys it. Texts are CP1251 bytes.
//
// Map: the bodies live in one file per group of routines, which each
// section below names; ConnectImportEvents is in ImportWiring.cpp.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/DBBaseMan.h"
#include "import/ImportEvents.h"
#include "import/LWParser.h"
#include "import/NomCache.h"
#include "platform/db/Params.h"
#include "platform/text/Strings.h"
#include "storage/Storage.h"

namespace keltrix {

// The host's exchange message; defined by the library interface.
struct TESOEDMessage;

// A document registered on the exchange road: its number text and id.
struct TRegisteredDoc {
  std::string IdTxt;
  int Id = 0;
};

class TLWImport {
 public:
  // Every field empty, zero or unset; only InitImport and destruction may
  // follow.
  TLWImport() = default;
  // Frees, each when present: the dictionary, the answers, the file store,
  // the manager (which commits an open transaction), the two parameter
  // sets, the registered documents and the caches. Safe on an importer whose
  // set-up failed or never ran. Never throws.
  ~TLWImport();
  TLWImport(const TLWImport&) = delete;
  TLWImport& operator=(const TLWImport&) = delete;

  // ---- Set-up: the library interface's entry point (ImportXML.cpp) ----

  // Sets the importer up, in this order: the debug log on (debugger
  // output), the work directory, the database (manager with the configured
  // login, raising its failures; the parameter sets of INSERT_NEW_DOC and
  // INSERT_NEW_COR), the file store, one call of the message pump, the
  // synonym file, the default destination DestName, the caches when
  // UseCaches, the importing person (PersonName when it has 6 characters or
  // more, else DestName), the router "Маршрутизатор" and the default
  // registration index "KR-СД-" (each looked up and added when missing).
  // Reserved is not used; StoreResId goes with every stored attachment.
  //
  // ErrText is empty after a complete set-up. A failure of the database
  // stage ends set-up without an exception: ErrText := the manager's last
  // failure text (empty without a manager) + " " + the message, and a
  // message shows the message; the importer then has no store, dictionary
  // or caches and every id is 0. A file store that cannot connect is logged
  // ("Грешка при свързване към Storage : " + message) and shown, and set-up
  // goes on. Raises when the work directory cannot be made or the synonym
  // file exists but cannot be read.
  void InitImport(const std::string& SynonymFile, const std::string& PersonName,
                  TImportLogEvent OnLog, const std::string& DatabaseName,
                  const std::string& Reserved, int StoreResId, const std::string& AttachRoot,
                  const std::string& DestName, bool UseCaches, std::string& ErrText);

  // The host's message pump, called once during set-up; set it before
  // InitImport (none under the exchange road).
  void SetProcessMessages(std::function<void()> OnProcessMessages) {
    this->OnProcessMessages = std::move(OnProcessMessages);
  }
  // The switches the owner sets after InitImport.
  void SetInitialized(bool Value) { fInitialized = Value; }
  void SetCloseOnImport(bool Value) { fCloseOnImport = Value; }
  void SetUseInputDate(bool Value) { fUseInputDate = Value; }
  void SetEndDateIn30Days(bool Value) { fEndDateIn30Days = Value; }
  // The exchange message of the current exchange import (borrowed; it must
  // outlive the import), nullptr on the XML road.
  void SetESOEDMessage(const TESOEDMessage* Message) { fESOEDMessage = Message; }

  // Passes Msg to the host's log callback when one is set.
  void Log(const std::string& Msg) const;

  // The synonym of Name: the replacement of the first dictionary line whose
  // name equals NormalizeName(Name) without regard to case; Name itself when
  // no line matches or that line's replacement is empty.
  std::string TranslateName(const std::string& Name) const;

  // ---- Nomenclature lookups (Nomenclatures.cpp) ----
  // Each finds the id of the row whose cleared text equals the cleared
  // name, through the cache (when caches are on) or the database
  // (UDF_VClearStr), and adds a row (the table's largest id + 1) when there
  // is none; the new id is the result, and enters the cache once its commit
  // succeeded. Each database lookup is its own unit of work on the named
  // query "wq": it commits (retaining) what the caller left uncommitted,
  // and a failure rolls back (retaining) the whole transaction. A failure
  // shows a message where the table below names one and gives 0 (-1 for a
  // sub-division). Needs a completed database stage of set-up (failure
  // result otherwise).

  // The resolutor (person). Empty Name: the importing person. Name goes
  // through TranslateName first and is not cut; a new resolutor gets an id
  // of at least 10000 and the group destination nmGetDest(GroupName).
  int nmGetRes(const std::string& Name, const std::string& GroupName);
  // The destination; empty Name: the default destination. First 45
  // characters. Writes its statements with their values to the debugger
  // output whether or not the debug log is on.
  int nmGetDest(const std::string& Name);
  // The registration index with prefix Prefix ("-" appended when it does
  // not end with one); empty Prefix: 0. Name only goes into the log line.
  int nmGetRegInd(const std::string& Name, const std::string& Prefix);
  // The document type; empty Name: 0. First 45 characters. A new type gets
  // the prefix "D" + its id + "-".
  int nmGetDocType(const std::string& Name);
  // The document class; first 45 characters.
  int nmGetClass(const std::string& Name);
  // The sub-division; -1 on failure. Ids found in the database are cached.
  int nmGetSubDev(const std::string& Name);
  // The service. Ids found in the database are cached.
  int nmGetService(const std::string& Name);
  // The zone; empty Name: 0. First 45 characters.
  int nmGetZone(const std::string& Name);
  // The group destination of the resolutor whose text is exactly Name; the
  // default destination when it has none or there is no such resolutor;
  // 0 after a failure (with a message). No synonym, no cache.
  int nmGetPerDest(const std::string& Name);
  // Empties Cache and fills it from SQL (id first, text second); a cleared
  // text met again keeps its first id. A failure is rolled back and not
  // reported; the cache keeps what was read before it.
  void LoadNomenclature(const std::string& SQL, TNomCache& Cache);

  // ---- Handlers of the walker's events ----
  // Each runs its units of work inside the manager's long transaction; a
  // handler of an importer whose set-up failed writes nothing, logs a line
  // and gives its event's failure result. Records of an answer document (a
  // negative DocId) write no rows keyed to that id: each logs one line
  // naming the answer document and what was not written.

  // -- Correspondents (Correspondents.cpp) --
  // The correspondent of Record through INSERT_NEW_COR: its id; -1 when it
  // could not be registered (logged); 0 when the importer is not marked
  // initialised and the town is blank. Raises what the default-town query
  // raises.
  int ImportCorrespondent(TXMLRecord& Record);
  // Registers a further correspondent as ImportCorrespondent does and links
  // it to DocId in DocCor (a failed link is logged); returns the
  // correspondent's id.
  int ImportExtraCorrespondent(int DocId, TXMLRecord& Record);

  // -- Exchange-message documents (ImportESOED.cpp) --
  // The document of an exchange message (the walker's exchange mode):
  // registered through the registry document with the values of the PREDEF
  // preset of ServiceURI (preset 1 when none names it, logged), CorId as its
  // main correspondent and the message's date, linked to the document of
  // the message's correlation id, started on its service's workflow, routed
  // when it has no resolution, and given the first state of its service's
  // state algorithm in StateLog. A registered document enters the
  // registered documents at once. Returns its id; 0 when none was
  // registered. A failure is logged with the message's document URI; what
  // was written before it is kept, and everything is committed before the
  // handler returns, so a later event's roll-back cannot undo it.
  int ImportESOEDDocument(int CorId, const std::string& SubDevName, TXMLRecord& Fields,
                          const std::string& ServiceURI);
  // Opens SQL on the named query "wq" and returns it (nullptr without a
  // manager); Flag is not used. The numbering mode is read through it.
  TDataSet* GetDS(const std::string& SQL, bool Flag);

  // -- Documents (Documents.cpp) --
  // Registers the document of Record through INSERT_NEW_DOC (repeated at
  // once after a deadlock, at most 20 executions), then its deletion mark,
  // its extra information, its closing or 30-day end date and its optional
  // columns. Returns its id (moved by 999000000 when the record marks it
  // deleted and the mark was committed); for a type containing "Резол" a
  // negative answer number instead of a registration; 0 when nothing was
  // registered. Writes the registered number (and, when documents are
  // closed on import, today as "DocdateClose") back into Record.
  int ImportDocument(int CorId, const std::string& SubDevName, TXMLRecord& Record);
  // Sets INSERT_NEW_DOC's parameters from the "name=value" lines of List and
  // runs it with the deadlock repetition: its DOCID, or 0. A line naming no
  // parameter of the procedure raises before any execution.
  int InsertNewDoc(const TStrings& List);
  // The parent named by "number/date" (registered within a day of the
  // date) or, when the text after the last "/" is no date, by the whole
  // text as a number (FindDocByNumber); 0 when none or on error.
  int FindRelatedDoc(const std::string& Reference);
  // The largest doc_id whose doc_idtxt is Number; 0 when none or on error.
  int FindDocByNumber(const std::string& Number);
  // Records an answer document in the answers list: minus its position
  // there (the first is -1), 0 when its document is not found.
  int AddResolutionAnswer(TXMLRecord& Record);
  // The part of Text before its first "/", or all of it.
  static std::string BeforeSlash(const std::string& Text);

  // -- Resolutions (Resolutions.cpp) --
  // One resolution of DocId from Fields (several answered ones when the
  // answer is longer than about 500 characters, so that none of it is
  // lost), through the resolution routines; then its columns RES_ENDDATE,
  // RES_ACCEPTED, DATA_REQ and RES_DOC153 (a failure there is logged). The
  // number of the last resolution made; 0 when the record has neither task
  // nor answer text or a routine made none. Raises what the person lookups
  // and the resolution routines raise. An answer document gets none: 1.
  int ImportResolution(int DocId, TXMLRecord& Fields);

  // -- Attachments (Attachments.cpp) --
  // The attachments of a document (Num 0) and of a resolution. Export way 0
  // records a file already in the store (its own unit; a failure raises),
  // way 1 uploads the file from below the attachment folder, any other way
  // stores nothing. Then "File153" goes to the row of the file just
  // recorded or stored, or, for other ways, to the row numbered Index.
  // Way 1 logs and passes over what it does not store: a missing file
  // ("Attachment file not found: "), no attachment folder, a registry that
  // names no store; every other attachment not stored (a path that holds
  // "?", a file that cannot be opened or lies outside the folder once
  // resolved, a failed store) gets exactly one line "Attachment not
  // stored: " + its path + " : " + the reason, and no other line begins so.
  // The store turning itself off (a server that stopped answering) is one
  // line more.
  void ImportDocAttachment(int DocId, TXMLRecord& Fields, int OrgExportWay, int Index);
  void ImportResAttachment(int DocId, int ResNum, TXMLRecord& Fields, int OrgExportWay, int Index);

  // -- Property details (PropsDetails.cpp) --
  // One DOCPROPDETAIL row of the record's non-blank values, its user
  // (looked up or added) and DocId; nothing for a record without "User". A
  // failed insert is logged. Raises what the user lookup raises.
  void ImportPropsDetail(int DocId, TXMLRecord& Fields);

  // ---- What set-up left (read only) ----
  TDBBaseMan* DB() const { return fDB.get(); }
  TStorage* Storage() const { return fStorage.get(); }
  int RouterResId() const { return fRouterResId; }
  int PersonResId() const { return fPersonResId; }
  int DefaultDestId() const { return fDefaultDestId; }
  int DefRegIndId() const { return fDefRegIndId; }
  const std::string& DefaultDestName() const { return fDefaultDestName; }
  const std::string& PersonName() const { return fPersonName; }
  bool UseCaches() const { return fUseCaches; }
  const std::vector<TRegisteredDoc>& RegisteredDocs() const { return fRegisteredDocs; }

  // Tests: DB takes the manager's place, the file store borrowing it from
  // now on; the manager it replaces is destroyed (committing its work).
  void SetDBForTest(std::unique_ptr<TDBBaseMan> DB) {
    fDB = std::move(DB);
    if (fStorage) fStorage->SetDBForTest(*fDB);
  }

 private:
  // ---- Nomenclatures.cpp ----
  struct NomTable;
  struct NewRow;
  using RowBuilder = std::function<void(NewRow& Row, int NewId)>;

  // The lookup-or-insert that every nomenclature lookup shares (see above);
  // Name is prepared (cut) already; BeforeNewId runs when the name is
  // missing, before the new id is read.
  int LookupOrAdd(const NomTable& Nom, TNomCache* Cache, const std::string& Name,
                  const RowBuilder& Build, const std::function<void()>& BeforeNewId = {});
  // The id of a sub-division for a row: a lookup that could not add it
  // (-1) gives 0, with a log line naming it.
  int SubDevForRow(const std::string& Name);

  // ---- ImportXML.cpp ----
  void LoadSynonyms(const std::string& SynonymFile);
  void LoadCaches();

  // True when set-up made the manager and both parameter sets; otherwise
  // logs that What was not written, and false.
  bool ReadyFor(const std::string& What) const;
  // True for an answer document's id (below 0), after logging that What
  // was not written under it.
  bool SkipForAnswer(int DocId, const std::string& What) const;
  // Logs the failure of a unit and its document, then Also (such as
  // "res_num = 2") when it is not empty. The failure's text is its own:
  // for one the manager recorded (a statement or a commit), exactly the
  // text the manager recorded in fLastError.
  void LogUnitFailure(const std::exception& Failure, int DocId, const std::string& Also = "") const;

  // ---- Documents.cpp ----
  // The search of FindRelatedDoc and FindDocByNumber as one unit of work on
  // the named query: the first column of SQL's first row, 0 when there is
  // none or on error (rolled back).
  int SelectDocId(const std::string& SQL, const TParams& Params);
  // The "name=value" lines of INSERT_NEW_DOC for the document of Record,
  // of type DocType and numbered Number (already cut); the lookups of its
  // parent and nomenclatures run on the way, and what they raise passes on.
  TStrings NewDocValues(int CorId, const std::string& DocType, const std::string& Number,
                        const TXMLRecord& Record);
  // The deletion mark of a registered document as its own unit: true when
  // its commit moved the id by 999000000.
  bool MarkDeleted(int DocId, const TXMLRecord& Record);
  // The extra information (DocExtInfo) of document DocId as its own unit.
  void WriteExtraInfo(int DocId, const TXMLRecord& Record);
  // The end date or closing and the optional columns of documents; returns
  // DocId, moved when Moved.
  int WriteColumns(int DocId, bool Moved, const TXMLRecord& Record);

  // ---- Resolutions.cpp ----
  // The further columns of resolution ResNum of DocId, as their own unit.
  void WriteResolutionColumns(int DocId, int ResNum, const std::string& GenText, const TXMLRecord& Fields);

  // ---- Attachments.cpp ----
  // The attachment steps shared by documents and resolutions.
  void ImportAttachment(int DocId, int Num, const TXMLRecord& Fields, int OrgExportWay, int Index,
                        bool OfResolution);
  // Uploads the local file of a way-1 attachment, opened once and stored
  // from the open file: its attachment number, 0 when it was not stored
  // (logged).
  int UploadAttachment(int DocId, int Num, const TXMLRecord& Fields, bool OfResolution);

  std::unique_ptr<TDBBaseMan> fDB;
  std::unique_ptr<TParams> fDocParams;
  std::unique_ptr<TParams> fCorParams;
  int fRouterResId = 0;
  int fPersonResId = 0;
  int fDefaultDestId = 0;
  std::string fDefaultDestName;
  std::string fPersonName;
  std::string fDefRegIndPrefix;
  int fDefRegIndId = 0;           // kept for DefRegIndId(); the import itself never reads it
  TStrings fSynonyms;             // lines: cleared name "=" replacement
  TImportLogEvent OnLog;
  std::function<void()> OnProcessMessages;
  TStrings fAnswers;              // "----Hello----", then one line per answer document
  std::unique_ptr<TStorage> fStorage;
  int fStoreResId = 0;
  bool fUseInputDate = false;
  // The caches exist only while fUseCaches is set.
  std::unique_ptr<TNomCache> fDestCache, fResCache, fServiceCache, fRegIndCache, fDocTypeCache,
      fClassCache, fSubDevCache, fZoneCache;
  bool fUseCaches = false;
  std::string fAttachRoot;
  std::vector<TRegisteredDoc> fRegisteredDocs;
  bool fInitialized = false;
  const TESOEDMessage* fESOEDMessage = nullptr;  // borrowed
  bool fEndDateIn30Days = false;
  bool fCloseOnImport = false;
};

// Connects the importer's handlers to the walker's document events (both
// borrowed: the importer must outlive the walker's walks).
void ConnectImportEvents(TLWXMLParser& Walker, TLWImport& Importer);

}  // namespace keltrix
