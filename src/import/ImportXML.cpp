// The importer's set-up and tear-down, its log and the synonym dictionary.
#include "import/ImportXML.h"

#include <exception>

#include "foundation/IBXMan.h"
#include "foundation/ODSLog.h"
#include "foundation/VTMPDir.h"
#include "foundation/pwdconsts.h"
#include "foundation/strAndcode.h"
#include "platform/os/Files.h"
#include "platform/os/MessageSink.h"
#include "platform/os/StringsFile.h"
#include "platform/text/Cp1251.h"

namespace keltrix {

namespace {

struct SetUpTexts {
  const std::string dbOpened = Utf8ToCp1251("Успешно отворена база данни.");
  const std::string storeFailed = Utf8ToCp1251("Грешка при свързване към Storage : ");
  const std::string router = Utf8ToCp1251("Маршрутизатор");
  const std::string defRegIndPrefix = Utf8ToCp1251("KR-СД-");
  const std::string answersHeader = "----Hello----";
};

const SetUpTexts& Texts() {
  static const SetUpTexts texts;
  return texts;
}

// A synonym replacement keeps at most this many characters.
constexpr std::size_t kMaxReplacement = 999;

// A person's own name counts from this many characters; a shorter one
// gives way to the destination's name.
constexpr std::size_t kMinPersonName = 6;

}  // namespace

TLWImport::~TLWImport() {
  fSynonyms.Clear();
  fAnswers.Clear();
  fStorage.reset();
  fDB.reset();
  fDocParams.reset();
  fCorParams.reset();
  fRegisteredDocs.clear();
  fDestCache.reset();
  fResCache.reset();
  fServiceCache.reset();
  fRegIndCache.reset();
  fDocTypeCache.reset();
  fZoneCache.reset();
  fClassCache.reset();
  fSubDevCache.reset();
}

void TLWImport::InitImport(const std::string& SynonymFile, const std::string& PersonName,
                           TImportLogEvent OnLog, const std::string& DatabaseName,
                           const std::string& /*Reserved*/, int StoreResId,
                           const std::string& AttachRoot, const std::string& DestName,
                           bool UseCaches, std::string& ErrText) {
  fInitialized = false;
  InitLog(false, false);
  LogEnabled = true;
  ErrText.clear();
  InitWorkDir("_lw_");
  fDefaultDestName = DestName;

  // The database stage fails as one.
  try {
    this->OnLog = std::move(OnLog);
    fRegisteredDocs.clear();
    TStrings login;
    FillDBCredentials(login);
    fDB = TIBXMan::CreateWithLogin(DatabaseName, CredentialUserName(login),
                                   CredentialPassword(login), "", "");
    fDB->fRaiseErrors = true;
    fDB->fCacheProcs = true;
    fDB->fcloseDBonFreeDS = false;
    fDocParams = fDB->GetProcParams("INSERT_NEW_DOC");
    fCorParams = fDB->GetProcParams("INSERT_NEW_COR");
    Log(Texts().dbOpened);
  } catch (const std::exception& e) {
    ErrText = (fDB ? fDB->fLastError : std::string()) + " " + e.what();
    ShowMessage(e.what());
    return;
  }

  fAnswers.Clear();
  fAttachRoot = AttachRoot;

  // The file store stage fails as one, and set-up goes on without it.
  try {
    fStorage = std::make_unique<TStorage>(*fDB, WorkDir());
    fStorage->Init();
  } catch (const std::exception& e) {
    Log(Texts().storeFailed + e.what());
    ShowMessage(e.what());
  }

  if (OnProcessMessages) OnProcessMessages();
  LoadSynonyms(SynonymFile);

  // The caches are not on yet: this one goes to the database.
  fDefaultDestId = nmGetDest(fDefaultDestName);
  fPersonName = PersonName.size() >= kMinPersonName ? PersonName : fDefaultDestName;
  fAnswers.Add(Texts().answersHeader);
  fStoreResId = StoreResId;
  fUseInputDate = false;
  fUseCaches = UseCaches;
  if (fUseCaches) LoadCaches();

  fPersonResId = nmGetRes(fPersonName, fDefaultDestName);
  fRouterResId = nmGetRes(Texts().router, fDefaultDestName);
  fDefRegIndPrefix = Texts().defRegIndPrefix;
  fDefRegIndId = nmGetRegInd(fDefRegIndPrefix, fDefRegIndPrefix);
}

void TLWImport::LoadCaches() {
  const auto load = [this](std::unique_ptr<TNomCache>& cache, const char* sql) {
    cache = std::make_unique<TNomCache>();
    LoadNomenclature(sql, *cache);
  };
  load(fDestCache, "Select dest_id,  Dest_txt from destination_nom");
  load(fResCache, "select res_id,res_txt from resolutors_nom ");
  load(fServiceCache, "select service_id,service_txt from services");
  load(fRegIndCache, "select regind_id,RI_Prefix from regind_nom");
  load(fDocTypeCache, "select doct_id,doct_txt from doctype_nom");
  load(fZoneCache, "Select ZN_ID, ZN_TXT from ZONE_NOM");
  load(fClassCache, "select classt_id,classt_txt from classtype_nom");
  load(fSubDevCache, "select SD_ID, SD_TEXT from SUBDEV");
}

// The file's lines become "cleared name=replacement"; a line without "=" is
// dropped. A missing file, or a name that is no file, leaves the dictionary
// empty; a file that cannot be read raises.
void TLWImport::LoadSynonyms(const std::string& SynonymFile) {
  fSynonyms.Clear();
  if (SynonymFile.empty() || !FileExists(SynonymFile)) return;
  for (const std::string& line : LoadStringsFromFile(SynonymFile)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // NormalizeName keeps the "=".
    fSynonyms.Add(NormalizeName(line.substr(0, eq + 1)) + line.substr(eq + 1, kMaxReplacement));
  }
}

bool TLWImport::ReadyFor(const std::string& What) const {
  if (fDB && fDocParams && fCorParams) return true;
  Log("Import is not set up: " + What + " not written");
  return false;
}

bool TLWImport::SkipForAnswer(int DocId, const std::string& What) const {
  if (DocId >= 0) return false;
  Log("Answer document " + std::to_string(DocId) + ": " + What + " not written");
  return true;
}

void TLWImport::LogUnitFailure(const std::exception& Failure, int DocId, const std::string& Also) const {
  // Not fLastError, which a later success never clears: a failure the
  // manager did not record would be logged under an older one's text.
  Log(Failure.what() + std::string(" | doc_id = ") + std::to_string(DocId) + (Also.empty() ? "" : " " + Also));
}

void TLWImport::Log(const std::string& Msg) const {
  if (OnLog) OnLog(Msg);
}

std::string TLWImport::TranslateName(const std::string& Name) const {
  const std::string key = NormalizeName(Name);
  for (const std::string& line : fSynonyms) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || !SameText(std::string_view(line).substr(0, eq), key)) continue;
    const std::string replacement = line.substr(eq + 1);
    return replacement.empty() ? Name : replacement;
  }
  return Name;
}

}  // namespace keltrix
