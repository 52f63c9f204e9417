// Attachment import: the files of documents and resolutions go to the file
// store, recorded as already stored (export way 0) or uploaded from below
// the local attachment folder (way 1), with their "File153" value.
#include <exception>

#include "documents/UpdateList.h"
#include "foundation/UnitOfWork.h"
#include "import/ImportXML.h"
#include "platform/os/Files.h"
#include "platform/os/Paths.h"
#include "platform/text/Trim.h"

namespace keltrix {

namespace {

const char kQuery[] = "wq";
constexpr int kEditState = 3;

// "FileFTPName" with "\" for "/", up to and with its last "\" or ":".
std::string FolderPart(const std::string& ftpName) {
  std::string folder = ftpName;
  for (char& c : folder)
    if (c == '/') c = '\\';
  const std::size_t at = folder.find_last_of("\\:");
  return at == std::string::npos ? std::string() : folder.substr(0, at + 1);
}

// True when Path lies below the folder Root, both resolved.
bool IsBelow(const std::string& path, const std::string& root) {
  const std::string prefix = root.back() == '/' ? root : root + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void TLWImport::ImportDocAttachment(int DocId, TXMLRecord& Fields, int OrgExportWay, int Index) {
  ImportAttachment(DocId, 0, Fields, OrgExportWay, Index, false);
}

void TLWImport::ImportResAttachment(int DocId, int ResNum, TXMLRecord& Fields, int OrgExportWay, int Index) {
  ImportAttachment(DocId, ResNum, Fields, OrgExportWay, Index, true);
}

void TLWImport::ImportAttachment(int DocId, int Num, const TXMLRecord& Fields, int OrgExportWay, int Index,
                                 bool OfResolution) {
  const std::string fileName = Fields.Get("FileName");
  const std::string what = "attachment " + fileName;
  if (!ReadyFor(what) || SkipForAnswer(DocId, what)) return;
  // The attachment number of the file's row, 0 when there is none.
  int stored = Index;
  if (OrgExportWay == 0) {
    // Its own unit, so that no later rollback takes the row away; a
    // failure still reaches the walker, the unit rolled back on its way.
    TUnitOfWork unit(*fDB);
    unit.Start();
    stored = fStorage->RegisterFile(DocId, Num, Index, fileName, Fields.Get("FileFTPName"),
                                    Fields.Get("FileComment"), fStoreResId, kEditState);
    unit.Commit();
  } else if (OrgExportWay == 1) {
    stored = UploadAttachment(DocId, Num, Fields, OfResolution);
  }
  if (stored == 0) return;

  const std::string file153 = Fields.Get("File153");
  if (IsBlank(file153, kBlankTabLineEnds)) return;
  TUnitOfWork unit(*fDB);
  try {
    unit.Start();
    TUpdateList columns;
    columns.Set("FTPS_DOC153", ftString, file153);
    TParams params;
    const std::string sql = columns.Statement(
        *fDB, "FTP_STORAGE", {{"FTPS_ID", DocId}, {"FTPS_NUM", Num}, {"FTPS_ORG_NUM", stored}}, params);
    fDB->ExecSQLParams(kQuery, sql, params);
    unit.Commit();
  } catch (const std::exception&) {
    unit.Rollback();
  }
}

int TLWImport::UploadAttachment(int DocId, int Num, const TXMLRecord& Fields, bool OfResolution) {
  const std::string fileName = Fields.Get("FileName");
  const std::string ftpName = Fields.Get("FileFTPName");
  const std::string folder = FolderPart(ftpName);
  // No separator is put after the root: the host gives it with its own.
  const std::string path =
      OfResolution || !IsBlank(ftpName, kBlankTabLineEnds) ? fAttachRoot + folder + "\\" + fileName : fileName;
  // Every attachment whose file exists and is not stored gets exactly one
  // line that begins so; the host counts them.
  const auto notStored = [&](const std::string& why) {
    Log("Attachment not stored: " + path + " : " + why);
    return 0;
  };
  if (fAttachRoot.empty()) {
    Log("Attachment not uploaded, no attachment folder is set: " + path);
    return 0;
  }
  if (!fStorage->RegistryNamesAStore()) {
    Log("Attachment not uploaded, the registry names no file store: " + path);
    return 0;
  }
  // The walker writes "?" for a character that CP1251 lacks, and no Windows
  // file name holds one: the name stands for a file that cannot be named
  // here, and another that happens to bear the "?" must not take its place.
  if (fileName.find('?') != std::string::npos || folder.find('?') != std::string::npos)
    return notStored("\"?\" stands for a character that Windows-1251 lacks");

  // The file is opened once, and what was opened is checked and stored:
  // a symlink swapped in after a check of the name would lead elsewhere.
  const TOpenedFile file = OpenFileForReading(path);
  if (file.Missing()) {
    Log("Attachment file not found: " + path);
    return 0;
  }
  if (!file.Fd.Valid()) return notStored("cannot be opened: " + file.ErrorText());
  // Compared in the file system's own bytes, which CP1251 may not hold.
  const std::string location = OpenedFileLocation(file.Fd);
  if (location.empty()) return notStored("the system cannot say where the opened file lies");
  const std::string root = RealFileSystemPath(fAttachRoot);
  if (root.empty() || !IsBelow(location, root)) return notStored("outside the attachment folder");

  const bool uploading = fStorage->Kind() != 0;
  std::int32_t uid = 0;
  const int stored = fStorage->StoreOpenedFile(DocId, Num, file, LibraryPath(location), Fields.Get("FileComment"),
                                               fStoreResId, kEditState, uid);
  if (stored == 0) notStored(fStorage->LastError());
  if (uploading && fStorage->Kind() == 0)
    Log("File store off until the library is set up again: " + fStorage->OffReason());
  return stored;
}

}  // namespace keltrix
