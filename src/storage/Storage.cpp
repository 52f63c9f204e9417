/*
 * Keeps attachment files on an FTP server and records each in the ftp_storage table. Init reads
 * and decodes the settings, tests a directory on the server and leaves the outcome in fKind: 0 is
 * off, 1 is a kind it refuses, 2 is FTP. StoreOpenedFile then numbers the attachment, stages a
 * private local copy, uploads it, writes its row and commits, in that order, so that a row refers
 * only to a confirmed upload. The queries share one dataset name and fDS, so a dataset is freed
 * before the next one is opened.
 */
#include "storage/Storage.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "foundation/ODSLog.h"
#include "foundation/VTMPDir.h"
#include "foundation/strAndcode.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/Files.h"
#include "platform/os/MessageSink.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Trim.h"
#include "storage/FTP_Access.h"
#include "storage/codefile.h"

namespace keltrix {

// How many UIDs share one directory number; OpenDirectoryFor divides by it, so it must not be 0.
// The TStorage constructor sets it back to 1000, so another value has to be set after
// construction.
std::int32_t FilesPerDir = 1000;

namespace {

const char kQueryName[] = "StorDS";
const char kProcName[] = "INSERT_INTO_STORAGE";
// The directory test's failure line begins so.
const std::string& DirAccessError() {
  // Converted once, at the first call, because the source text is UTF-8 and the messages it is
  // joined to are CP1251.
  static const std::string text = Utf8ToCp1251("Грешка при достъп до FTP директория ");
  return text;
}

// The part after the last "\", "/" or ":".
std::string FileNamePart(const std::string& path) {
  const std::size_t at = path.find_last_of("\\/:");
  return at == std::string::npos ? path : path.substr(at + 1);
}

TParam& Add(TParams& params, TFieldType type, const char* name) {
  return params.CreateParam(type, name, ptInput);
}

// The tagged parts of an attachment comment, cut in the order "@", "{>", "[>".
struct CommentParts {
  std::string Comment, CodeIds, Type, Note;
  explicit CommentParts(const std::string& text) : Comment(text) {
    // Each call takes its own tag out and leaves the later ones in Comment for the next call.
    // "photo@12{>SCAN[>new" gives CodeIds "12", Type "SCAN", Note "new" and leaves Comment as
    // "photo".
    ExtractTagValue("@", Comment, CodeIds);
    ExtractTagValue("{>", Comment, Type);
    ExtractTagValue("[>", Comment, Note);
    // Covers both a missing "{>" tag and one with nothing after it.
    if (Type.empty()) Type = "ORIGINAL";
  }
};

}  // namespace

// Counts time-outs that no answer has interrupted. Other leaves the count alone, so TimedOut,
// Other, TimedOut counts as two. Once the limit is reached the result stays true until an Answered
// end resets the count.
bool TTimeOutCount::Note(TFtpEnd End) {
  if (End == TFtpEnd::Answered) fInARow = 0;
  if (End == TFtpEnd::TimedOut) ++fInARow;
  return fInARow >= kTimeOutsToTurnOff;
}

// Cuts the first Tag and its value out of Text. The value ends at the nearest following marker of
// whatever kind, the same tag included: "a@1@2" with "@" gives Value "1" and Text "a@2". Without
// the tag, Text is unchanged and Value is empty.
void ExtractTagValue(const std::string& Tag, std::string& Text, std::string& Value) {
  static const char* const kCommentTags[] = {"@", "[>", "{>"};
  constexpr std::size_t kReach = 999;
  Value.clear();
  const std::size_t at = Text.find(Tag);
  if (at == std::string::npos) return;
  // At most 999 characters after the tag are kept; what lies beyond them ends up in neither Text
  // nor Value.
  const std::string rest = Text.substr(at + Tag.size(), kReach);
  Text.resize(at);
  std::size_t q = std::string::npos;
  for (const char* tag : kCommentTags) {
    const std::size_t p = rest.find(tag);
    // A marker starting at the 999th character or later does not count.
    if (p != std::string::npos && p + 1 < kReach && p < q) q = p;
  }
  if (q == std::string::npos) {
    Value = rest;
  } else {
    Value = rest.substr(0, q);
    // The remainder goes back with its marker in front, so that a later call for that tag still
    // finds it.
    Text += rest.substr(q);
  }
}

TStorage::TStorage(TDBBaseMan& DB, std::string LocalDir) : fDB(&DB), fLocalDir(std::move(LocalDir)) {
  FilesPerDir = 1000;
}

void TStorage::FreeDS() {
  // The pointer is cleared first, so that even a throwing release leaves no pointer to a dataset
  // that may be gone. Field values have to be copied out before this call.
  fDS = nullptr;
  fDB->FreeDS(kQueryName);
}

void TStorage::LogError(const std::string& Where, const std::exception& E) {
  OutputDebugLine(Where + " : " + E.what());
}

void TStorage::Init() {
  TakeStagingFolder();
  std::string location, user, password;
  ReadSettings(location, user, password);
  fArchiveMode = false;
  if (fKind == 0) {
    // ReadSettings sets fLastError only for an unusable login key, so this case is announced
    // through TurnOff. A location without a login is merely noted for later messages, and a blank
    // location leaves the store off silently.
    if (!fLastError.empty()) TurnOff(fLastError);  // settings present but unusable
    else if (fNamesAStore) fOffReason = "system_strings row 12 holds no FTP login";
    return;
  }
  // fKind stays 1 after the throw, so a later StoreOpenedFile stages the file and then reports the
  // storage as unsupported.
  if (fKind == 1) throw std::runtime_error("Unsupported Storage");
  // The first letter of the decoded user name selects packing: "demo" has files packed by Stage,
  // "store" has them copied as they are.
  fArchiveMode = !user.empty() && (user[0] == 'D' || user[0] == 'd');
  try {
    fFtp->SetFTPParams(location, user, password);
  } catch (const std::exception&) {
    fKind = 0;
    return;
  }
  // The result can be ignored, since a failed test has already turned the store off through
  // TurnOff.
  TestFTPDir();
}

// Sets fKind and splits the login. Everything is reset first, so an early return cannot leave
// values of an earlier call behind.
void TStorage::ReadSettings(std::string& Location, std::string& User, std::string& Password) {
  fKind = 0;
  fNamesAStore = false;
  fLastError.clear();
  Location.clear();
  User.clear();
  Password.clear();
  // Frees the dataset on every way out, exceptions included. Its destructor swallows errors
  // because an exception leaving it would end the process.
  struct Release {
    TStorage& s;
    ~Release() {
      try {
        s.FreeDS();
      } catch (...) {
      }
    }
  } release{*this};
  // The ordering matters: the location is read from the first row and the login from the second.
  fDS = fDB->GetDS(kQueryName, "Select Sys_str from System_Strings where sys_id in(11,12) order by Sys_ID", true,
                   false);
  if (!fDS || fDS->Eof()) return;
  const std::string location = fDS->Fields(0).AsString();
  if (IsBlank(location, kBlankAndControls)) return;
  fNamesAStore = true;
  if (location[0] == '#') {
    fKind = 1;
  } else {
    fKind = 2;
    Location = location;
  }
  fDS->Next();
  // fKind was already set from the location, so it has to go back to 0 when the login is absent or
  // blank.
  if (fDS->Eof()) {
    fKind = 0;
    return;
  }
  std::string login = fDS->Fields(0).AsString();
  if (IsBlank(login, kBlankAndControls)) {
    fKind = 0;
    return;
  }
  // Without the key, or with one of another length, the login reads as
  // empty, and an FTP server would only answer an empty user name with a
  // refusal that names nothing.
  const FtpLoginScheme scheme = ReadFtpLoginScheme();
  if (fKind == 2 && scheme.Key.size() != kFtpLoginKeyLength) {
    fKind = 0;
    fLastError = scheme.Key.empty() ? "setting ftp_login_key is missing"
                                    : "setting ftp_login_key must have " + std::to_string(kFtpLoginKeyLength) +
                                          " characters";
    return;
  }
  DecodeFtpLogin(login, scheme);
  // The first "@" separates the two, so a password may contain the character: "up@x@y" gives user
  // "up" and password "x@y". Without one, the whole text is the password and User stays empty.
  const std::size_t at = login.find('@');
  if (at == std::string::npos) {
    Password = login;
  } else {
    User = login.substr(0, at);
    Password = login.substr(at + 1);
  }
}

// Tests the directory row with the highest number, or makes directory 1 when no usable name is
// recorded. The worker behind Tstftpdir may overrun its wait, so this call can block for two full
// waits before the store is turned off.
bool TStorage::TestFTPDir() {
  std::string dir;
  fDS = fDB->GetDS(kQueryName,
                   "select ftps_org_name from ftp_storage where ftps_id = 0 and ftps_org_num = 0 "
                   "order by ftps_num desc",
                   true, false);
  if (fDS && !fDS->Eof()) dir = fDS->Fields(0).AsString();
  FreeDS();
  std::string why;
  if (IsBlank(dir, kBlankAndControls)) {
    std::string made;
    AddFtpDir(1, made, why);
    // No directory made means nothing to test: an empty name would test the
    // root itself.
    dir = made.empty() ? std::string() : made + "/";
    if (dir.empty() && why.empty()) why = "no storage directory to test";
  }
  const bool ok = !dir.empty() && Tstftpdir(fFtp, dir, why);
  if (!ok) TurnOff(DirAccessError() + fFtp->FTPRoot() + " Last FTP error " + why);
  FreeDS();
  return ok;
}

// The reason is kept twice: StoreOpenedFile empties fLastError at each call, while fOffReason
// lasts and explains every file refused later.
void TStorage::TurnOff(const std::string& Reason) {
  fKind = 0;
  fOffReason = Reason;
  fLastError = Reason;
  LogText("TStorage.TestFTPDir ", Reason);
  ShowMessage(Reason);
}

// Makes directory N on the server and records it, unless a row with that number already has a
// name. DirName is filled only when both steps succeeded. When the row already exists, DirName and
// Reason both stay empty, so a caller needs a text of its own for that case.
void TStorage::AddFtpDir(std::int32_t N, std::string& DirName, std::string& Reason) {
  DirName.clear();
  Reason.clear();
  char name[32];
  // 12 gives "_dir00012"; a number above 99999 simply makes the name longer.
  std::snprintf(name, sizeof name, "_dir%.5d", static_cast<int>(N));  // at least five digits
  try {
    TParams lookup;
    Add(lookup, ftInteger, "n").SetAsInteger(N);
    fDS = fDB->GetDSWithParams(kQueryName, "select ftps_org_name from ftp_storage where ftps_id = 0 and ftps_num = :n",
                               lookup, true, false);
    const bool looked = fDS && fDS->Active();
    const bool missing = looked && (fDS->Eof() || fDS->Fields(0).IsNull());
    FreeDS();
    if (!looked) Reason = "directory rows cannot be read: " + fDB->fLastError;
    // The directory comes before its row, because a recorded name is used for uploads at once. If
    // the insert then fails, a later attempt still works, as MakeFTPDir accepts a directory that
    // already exists.
    if (missing && MakeFTPDir(*fFtp, name, Reason)) {
      TParams row;
      Add(row, ftInteger, "n").SetAsInteger(N);
      Add(row, ftString, "name").SetAsString(std::string(name) + "/");
      if (fDB->ExecSQLParams(kQueryName,
                             "insert into ftp_storage (ftps_id, ftps_num, ftps_org_num, ftps_org_name) "
                             "values (0, :n, 0, :name)",
                             row)) {
        fDB->Commit(true);
        DirName = name;
      } else {
        Reason = "directory row not written: " + fDB->fLastError;
      }
    }
  } catch (const std::exception& e) {
    LogError("AddFtpDir", e);
    Reason = e.what();
  }
  FreeDS();
}

// Remembers which folder the path leads to, and only if it is private at this moment. Without that
// identity StagingFolderFault refuses every file, so this has to run before files are stored.
void TStorage::TakeStagingFolder() {
  fLocalDirId.reset();
  if (!fLocalDir.empty() && !DirExists(fLocalDir)) ForceDirs(fLocalDir);
  TDirectoryIdentity folder;
  if (ExaminePrivateDirectory(fLocalDir, folder).empty()) fLocalDirId = folder;
}

// Returns an empty text when the folder is still private and still the one Init saw. Comparing the
// identity catches a folder replaced by another under the same path, which a check of the path
// alone would miss.
std::string TStorage::StagingFolderFault() const {
  TDirectoryIdentity now;
  const std::string why = ExaminePrivateDirectory(fLocalDir, now);
  if (!why.empty()) return "staging folder " + fLocalDir + " " + why;
  if (!fLocalDirId) return "staging folder " + fLocalDir + " was not private when the store was set up";
  if (now != *fLocalDirId) return "staging folder " + fLocalDir + " is no longer the folder the store was set up with";
  return "";
}

// Returns 0 so that callers can write "return Failed(...)". The value cannot be mistaken for a
// stored file, as attachment numbers start at 1.
std::int32_t TStorage::Failed(const std::string& Reason) {
  fLastError = Reason;
  LogText("TStorage.StoreFile", Reason);
  return 0;
}

// Writes the row through the stored procedure, after splitting the tagged comment into its own
// parameters. It neither commits nor rolls back. UID is changed only when the procedure has a
// "uid" parameter, so callers set it beforehand.
bool TStorage::InsertIntoStorage(std::int32_t Id, std::int32_t Num, std::int32_t OrgNum, const std::string& OrgName,
                                 const std::string& FtpName, const std::string& Comment, std::int32_t ResId,
                                 std::int32_t EditState, std::int32_t& UID) {
  const CommentParts parts(Comment);
  const std::unique_ptr<TParams> params = fDB->GetProcParams(kProcName);
  if (!params || params->Count() == 0) return false;
  params->ParamByName("id").SetAsInteger(Id);
  params->ParamByName("num").SetAsInteger(Num);
  params->ParamByName("org_num").SetAsInteger(OrgNum);
  params->ParamByName("org_name").SetAsString(OrgName);
  params->ParamByName("ftp_name").SetAsString(FtpName);
  params->ParamByName("comment").SetAsString(parts.Comment);
  params->ParamByName("CODEIDS").SetAsString(parts.CodeIds);
  params->ParamByName("resid").SetAsInteger(ResId);
  params->ParamByName("lockid").SetAsInteger(0);
  params->ParamByName("editstate").SetAsInteger(EditState);
  params->ParamByName("type_").SetAsString(parts.Type);
  params->ParamByName("unote").SetAsString(DoubleQuotes(parts.Note));
  params->ParamByName("compdesc").SetAsInteger(fCompDesc);
  if (!fDB->ExecProc(kProcName, *params)) return false;
  if (const TParam* uid = params->FindParam("uid")) UID = static_cast<std::int32_t>(uid->AsInteger());
  return true;
}

// Gives a number larger than every used one, whatever its sign: a lowest of -7 and a highest of 3
// give 8, while 2 and 5 give 6. An empty result means that the rows could not be read, which is
// different from having no rows.
std::optional<std::int32_t> TStorage::NextAttachmentNumber(std::int32_t Id, std::int32_t Num) {
  TParams owner;
  Add(owner, ftInteger, "id").SetAsInteger(Id);
  Add(owner, ftInteger, "num").SetAsInteger(Num);
  fDS = fDB->GetDSWithParams(kQueryName,
                             "select max(ftps_org_num), min(ftps_org_num) from ftp_storage "
                             "where ftps_id = :id and ftps_num = :num and ftps_ver >= 0",
                             owner, true, false);
  if (!fDS || !fDS->Active()) {
    FreeDS();
    return std::nullopt;
  }
  const std::int64_t highest = fDS->Eof() ? 0 : fDS->Fields(0).AsInteger();
  const std::int64_t lowest = fDS->Eof() ? 0 : std::llabs(fDS->Fields(1).AsInteger());
  FreeDS();
  return static_cast<std::int32_t>(lowest > highest ? lowest + 1 : highest + 1);
}

// Returns an empty text on success, otherwise the reason. Local receives the path of the staged
// copy, whose file name StoreOpenedFile also uses on the server.
std::string TStorage::Stage(const TOpenedFile& File, const std::string& FileName, std::int32_t Id, std::int32_t Num,
                            std::int32_t OrgNum, std::string& Local) {
  const std::string orgName = FileNamePart(FileName);
  const std::size_t dot = orgName.rfind('.');
  // The extension keeps its dot and is only the last one: "a.tar.gz" gives ".gz".
  const std::string ext = dot == std::string::npos ? std::string() : orgName.substr(dot);
  // Another user who could swap the folder could swap the staged copy.
  if (std::string fault = StagingFolderFault(); !fault.empty()) return fault;

  // Only a regular file is staged: a device or pipe could block the copy.
  if (!File.Fd.Valid()) return "not a readable file: " + FileName;
  if (fArchiveMode) {
    // A negative Num gets a temporary name; otherwise the name is built from Id, Num and OrgNum.
    Local = Num < 0 ? MakeTempName(fLocalDir, ext) : MakeStorageName(fLocalDir, ext, Id, Num, OrgNum, 0);
    std::string packed, why;
    EncodeFile(File.Fd, FileName, Local, packed, &why);
    // An empty packed result is the sign of failure; why only adds detail when there is some.
    if (packed.empty()) return "cannot pack " + FileName + (why.empty() ? "" : ": " + why);
  } else {
    Local = Num < 0 ? CreateTempFile(fLocalDir, ext) : CreateStorageFile(fLocalDir, ext, Id, Num, OrgNum, 0);
    // The staged copy stays private (0600), whatever the source's mode.
    if (!CopyOpenedFileTo(File.Fd, Local, false)) return "cannot copy " + FileName + " to " + Local;
  }
  return "";
}

// An empty optional means no directory is recorded at all. Names written by AddFtpDir end in "/",
// so the caller appends the file name directly.
std::optional<std::string> TStorage::NewestDirName() {
  fDS = fDB->GetDS(kQueryName, "select ftps_org_name from ftp_storage where ftps_id = 0 order by ftps_num desc",
                   true, false);
  std::optional<std::string> name;
  if (fDS && !fDS->Eof()) name = fDS->Fields(0).AsString();
  FreeDS();
  return name;
}

// Runs after a row got its UID and prepares the directory for later files. With 1000 per
// directory, UID 2999 needs directory 2 and UID 3000 needs 3; the file with UID 3000 itself is
// already in the older one.
void TStorage::OpenDirectoryFor(std::int32_t UID) {
  const std::int32_t D = UID / FilesPerDir;
  fDS = fDB->GetDS(kQueryName, "select max(ftps_num) from ftp_storage where ftps_id = 0", true, false);
  const std::int64_t newest = fDS && !fDS->Eof() ? fDS->Fields(0).AsInteger() : 0;
  FreeDS();
  if (newest < D) {
    std::string made, why;
    // A failure is not passed on: uploads keep going to the newest recorded directory, and the
    // next stored file tries again because newest is still below D.
    AddFtpDir(D, made, why);
  }
}

bool TStorage::Upload(const std::string& Local, const std::string& Remote, std::string& Why) {
  TFtpEnd end = TFtpEnd::Other;
  const bool ok = PutFile(*fFtp, Local, Remote, Why, &end);
  // A server that has stopped answering would hold every later attachment
  // for the whole of its time limits.
  if (fTimeOuts.Note(end)) {
    // Turns the store off without the message box of TurnOff. Files after this one are refused at
    // the fKind check until Init is run again.
    fKind = 0;
    fOffReason = std::to_string(kTimeOutsToTurnOff) + " uploads in a row ran out of time, the last: " + Why;
    LogText("TStorage.StoreFile", "the file store is off: " + fOffReason);
  }
  return ok;
}

// Takes back an upload whose row was not written. The result is a tail for the caller's error
// message, hence the leading "; " that is cut off for the log.
std::string TStorage::RemoveUnrecorded(const std::string& Remote) {
  std::string why;
  if (DeleteFTPFile(*fFtp, Remote, why)) return "; the uploaded " + Remote + " was removed again";
  const std::string text = "; the uploaded " + Remote + " could not be removed: " + why;
  LogText("TStorage.StoreFile", text.substr(2));
  return text;
}

std::int32_t TStorage::StoreFileWithUID(std::int32_t Id, std::int32_t Num, const std::string& FileName,
                                        const std::string& Comment, std::int32_t ResId, std::int32_t EditState,
                                        std::int32_t& UID) {
  // The file is opened once, here, and staging reads from that handle; FileName then serves for
  // names and messages. A failed open is reported by Stage.
  return StoreOpenedFile(Id, Num, OpenFileForReading(FileName), FileName, Comment, ResId, EditState, UID);
}

std::int32_t TStorage::StoreOpenedFile(std::int32_t Id, std::int32_t Num, const TOpenedFile& File,
                                       const std::string& FileName, const std::string& Comment, std::int32_t ResId,
                                       std::int32_t EditState, std::int32_t& UID) {
  // UID stays 0 until the final commit has succeeded; the new value waits in U.
  UID = 0;
  fLastError.clear();
  try {
    // Not a TUnitOfWork: the early returns below wrote nothing and end no
    // transaction, where a unit would roll back what the caller left open.
    fDB->StartTransaction();
    if (fKind == 0)
      return Failed("the file store is off" + (fOffReason.empty() ? "" : ": " + fOffReason) + "; " + FileName +
                    " is not stored");
    const std::optional<std::int32_t> OrgNum = NextAttachmentNumber(Id, Num);
    if (!OrgNum) return Failed("no numbering data for " + FileName);

    std::string local;
    if (std::string why = Stage(File, FileName, Id, Num, *OrgNum, local); !why.empty()) return Failed(why);
    if (OnStagedForTest) OnStagedForTest(local);
    if (fKind != 2) return Failed("unsupported storage; " + FileName + " is staged only");

    const std::optional<std::string> dirName = NewestDirName();
    if (!dirName) return Failed("no storage directory recorded for " + FileName);
    const std::string remote = *dirName + FileNamePart(local);
    // Checked again because the folder may have changed since Stage looked, and the upload opens
    // the copy by its path.
    if (std::string fault = StagingFolderFault(); !fault.empty()) return Failed(fault);
    if (std::string why; !Upload(local, remote, why)) return Failed("upload of " + FileName + " failed: " + why);

    const std::string orgName = FileNamePart(FileName);
    std::int32_t U = 0;
    bool inserted = false;
    // Only the insert is covered here: its failure removes the uploaded file, whereas a later
    // failure must leave it in place.
    try {
      inserted = InsertIntoStorage(Id, Num, *OrgNum, orgName, remote, Comment, ResId, EditState, U);
    } catch (const std::exception& e) {
      // Rolled back below, and the row with it.
      throw std::runtime_error(std::string(kProcName) + " failed: " + e.what() + RemoveUnrecorded(remote));
    }
    if (!inserted) {
      fDB->Commit(true);
      return Failed(std::string(kProcName) + " failed: " + fDB->fLastError + RemoveUnrecorded(remote));
    }
    // The row is written, and a new directory's commit may make it durable
    // at once: the file stays whatever follows.
    OpenDirectoryFor(U);
    // Called before the commit, so an exception from the callback rolls back and the store is
    // reported as failed. It receives the comment without its tagged parts.
    if (OnFileStored) OnFileStored(ResId, U, CommentParts(Comment).Comment, orgName, Id);
    if (!fDB->Commit(true)) throw std::runtime_error("commit failed: " + fDB->fLastError);
    UID = U;
    return *OrgNum;
  } catch (const std::exception& e) {
    // An exception may have come while a dataset was open, so it is freed before the rollback. A
    // failing rollback is ignored to keep the first reason as the one reported.
    FreeDS();
    try {
      fDB->Rollback(true);
    } catch (const std::exception&) {
    }
    return Failed(e.what());
  }
}

std::int32_t TStorage::StoreFile(std::int32_t Id, std::int32_t Num, const std::string& FileName,
                                 const std::string& Comment, std::int32_t ResId, std::int32_t EditState) {
  std::int32_t uid = 0;
  return StoreFileWithUID(Id, Num, FileName, Comment, ResId, EditState, uid);
}

// Records a file under the given number and server name without touching the server or the
// transaction, so the commit is left to the caller. Returns OrgNum, or 0 when the row was not
// written; exceptions pass through.
std::int32_t TStorage::RegisterFile(std::int32_t Id, std::int32_t Num, std::int32_t OrgNum, const std::string& OrgName,
                                    const std::string& FtpName, const std::string& Comment, std::int32_t ResId,
                                    std::int32_t EditState) {
  std::int32_t uid = 0;
  return InsertIntoStorage(Id, Num, OrgNum, OrgName, FtpName, Comment, ResId, EditState, uid) ? OrgNum : 0;
}

}  // namespace keltrix
