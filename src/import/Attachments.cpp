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

// True when Path (resolved) lies below the folder Root (resolved).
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
  if (Trim(file153, kBlankTabLineEnds).empty()) return;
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
  // No separator is put after the root: the host gives it with its own.
  const std::string path = OfResolution || !Trim(ftpName, kBlankTabLineEnds).empty()
                               ? fAttachRoot + FolderPart(ftpName) + "\\" + fileName
                               : fileName;
  // The file must lie below the attachment folder, whatever the record
  // says: symlinks and ".." are resolved first.
  if (fAttachRoot.empty()) {
    Log("Attachment not uploaded, no attachment folder is set: " + path);
    return 0;
  }
  const std::string real = RealPath(path);
  if (real.empty() || !FileExists(real)) {
    Log("Attachment file not found: " + path);
    return 0;
  }
  const std::string root = RealPath(fAttachRoot);
  if (root.empty() || !IsBelow(real, root)) {
    Log("Attachment outside the attachment folder, not uploaded: " + path);
    return 0;
  }
  const int stored = fStorage->StoreFile(DocId, Num, real, Fields.Get("FileComment"), fStoreResId, kEditState);
  if (stored == 0) Log("Attachment not stored: " + path + " : " + fStorage->fLastError);
  return stored;
}

}  // namespace keltrix
