// TStorage: the file store of one importer. It keeps attached files on the
// FTP server below the configured root, in numbered directories "_dirNNNNN"
// (a new one whenever the registry's file uids pass the next multiple of
// FilesPerDir), and records each file in FTP_Storage through the procedure
// INSERT_INTO_STORAGE. The database manager is borrowed (given to the
// constructor, never freed here; it must outlive the store); all SQL runs on
// the manager's named query "StorDS".
// The store's FTP settings are its own, shared only with its directory-test
// worker. Used on the caller's thread only.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/DBBaseMan.h"
#include "platform/os/Files.h"
#include "storage/FTP_Access.h"

namespace keltrix {

// File uids per FTP directory. Process-wide, shared by every store of the
// process: each TStorage constructor sets it to 1000 again.
extern std::int32_t FilesPerDir;

// Uploads in a row that ran out of time, after which the store takes its
// server for gone.
constexpr int kTimeOutsToTurnOff = 3;

// Counts the uploads in a row that ended because a time limit ran out. An
// upload that the server answered starts the count again; one that ended
// otherwise (a refused connection) leaves it as it is.
class TTimeOutCount {
 public:
  // Notes how one upload ended; true once kTimeOutsToTurnOff in a row ran
  // out of time.
  bool Note(TFtpEnd End);

 private:
  int fInARow = 0;
};

// Cuts the part tagged Tag out of an attachment comment: Value gets what
// follows the tag up to the next "@", "[>" or "{>" (looked for within 999
// characters), Text keeps what lies before the tag and from that marker on.
// Characters more than 999 behind the tag are dropped. No tag: Value is
// empty and Text unchanged.
void ExtractTagValue(const std::string& Tag, std::string& Text, std::string& Value);

class TStorage {
 public:
  // Called after each stored file with (ResId, UID, cut Comment, FileName
  // without folder, Id).
  using TFileStoredEvent = std::function<void(std::int32_t ResId, std::int32_t UID, const std::string& Comment,
                                              const std::string& FileName, std::int32_t Id)>;

  // Kind 0, borrowing DB, staging in LocalDir (taken by Init); FilesPerDir
  // := 1000.
  TStorage(TDBBaseMan& DB, std::string LocalDir);
  TStorage(const TStorage&) = delete;
  TStorage& operator=(const TStorage&) = delete;

  // Takes the staging folder as it is now (made, mode 0700, when missing):
  // every store later checks that it is still this folder, private to the
  // user. Then reads the settings and connects the store: kind 0 leaves it
  // off; kind 1 raises std::runtime_error "Unsupported Storage"; kind 2
  // sets the FTP settings (archive mode when the user name begins with "D"
  // or "d") and tests the newest directory. A failed test turns the store
  // off and says so through the debug log and a message, as does a login
  // that cannot be read because the setting ftp_login_key is missing (kind
  // 0, no connection); fLastError then holds the reason. Database failures
  // raise.
  void Init();
  // fKind from system_strings rows 11 (location) and 12 (scrambled login);
  // Location, User and Password as found there (empty otherwise). Without
  // the setting ftp_login_key an FTP location gives kind 0, with fLastError
  // "setting ftp_login_key is missing". RegistryNamesAStore() tells whether
  // row 11 holds a location.
  void ReadSettings(std::string& Location, std::string& User, std::string& Password);
  // Tests the newest storage directory (making directory 1 when none is
  // recorded); false turns the store off (kind 0) and reports the reason
  // of the test itself.
  bool TestFTPDir();
  // Makes directory N ("_dir%0.5d") on the server and records it, unless a
  // row with a name exists for N. DirName := the name made, else empty;
  // Reason := why nothing was made (empty when a named row exists).
  // Exceptions are written to the debugger output and end there. A new row
  // is committed (retaining) at once, so the registry never forgets a
  // directory that exists on the server.
  void AddFtpDir(std::int32_t N, std::string& DirName, std::string& Reason);
  // Where + " : " + E's message, straight to the debugger output.
  void LogError(const std::string& Where, const std::exception& E);

  // Stages FileName in fLocalDir (a copy, or packed in archive mode),
  // uploads it into the newest directory and records it. Before staging
  // and again before the upload, the staging folder must still be the one
  // Init took: the same directory (device and inode), no symbolic link,
  // the user's, mode 0700. Returns the attachment number given to the
  // file, with UID := the row's uid; 0 on any failure (fLastError then says
  // why; a database failure after the transaction started is rolled back,
  // retaining). The staged copy stays. An uploaded file whose row the
  // procedure refused is removed from the server again (DELE over a
  // connection of its own; fLastError names a removal that failed); an
  // upload that was not confirmed is left as it is.
  // Uploads that end because a time limit ran out are counted (see
  // TTimeOutCount): after kTimeOutsToTurnOff in a row the store is off
  // (kind 0) for the rest of its life, and every later store fails before
  // anything is staged or connected.
  std::int32_t StoreFileWithUID(std::int32_t Id, std::int32_t Num, const std::string& FileName,
                                const std::string& Comment, std::int32_t ResId, std::int32_t EditState,
                                std::int32_t& UID);
  // StoreFileWithUID of the regular file open in File (OpenFileForReading):
  // staged from the open file itself, never opened again by name. FileName
  // is its path, whose name part becomes org_name.
  std::int32_t StoreOpenedFile(std::int32_t Id, std::int32_t Num, const TOpenedFile& File,
                               const std::string& FileName, const std::string& Comment, std::int32_t ResId,
                               std::int32_t EditState, std::int32_t& UID);
  // As StoreFileWithUID, the uid discarded.
  std::int32_t StoreFile(std::int32_t Id, std::int32_t Num, const std::string& FileName,
                         const std::string& Comment, std::int32_t ResId, std::int32_t EditState);
  // Records a file that already lies in the store: OrgNum when the procedure
  // succeeded, else 0. Touches no FTP server, ignores the kind, starts and
  // ends no transaction; database failures raise when the manager raises.
  std::int32_t RegisterFile(std::int32_t Id, std::int32_t Num, std::int32_t OrgNum, const std::string& OrgName,
                            const std::string& FtpName, const std::string& Comment, std::int32_t ResId,
                            std::int32_t EditState);

  // Set by the owner when it wants to hear of each stored file.
  TFileStoredEvent OnFileStored;

  // 0 none or off, 1 unsupported, 2 FTP.
  std::int32_t Kind() const { return fKind; }
  // The staging folder given to the constructor.
  const std::string& LocalDir() const { return fLocalDir; }
  // Files are packed before the upload (an FTP user name beginning with "D").
  bool ArchiveMode() const { return fArchiveMode; }
  // Why the store is off, or why the last store returned 0; empty after a
  // success.
  const std::string& LastError() const { return fLastError; }
  // True when system_strings row 11 holds a location (of any kind), whether
  // or not the store could be set up there.
  bool RegistryNamesAStore() const { return fNamesAStore; }
  // Why the store is off (kind 0), when the registry names one.
  const std::string& OffReason() const { return fOffReason; }

 private:
  // Runs INSERT_INTO_STORAGE; true on success, with UID := its output.
  bool InsertIntoStorage(std::int32_t Id, std::int32_t Num, std::int32_t OrgNum, const std::string& OrgName,
                         const std::string& FtpName, const std::string& Comment, std::int32_t ResId,
                         std::int32_t EditState, std::int32_t& UID);
  // The steps of StoreFileWithUID, in their order.
  // One above the largest attachment number of (Id, Num) in use, where
  // negative numbers count by their size; none when it cannot be read.
  std::optional<std::int32_t> NextAttachmentNumber(std::int32_t Id, std::int32_t Num);
  // Copies (or packs) the open File, named FileName, into the staging
  // folder; Local := the staged copy. Returns why nothing usable was staged,
  // empty when it was.
  std::string Stage(const TOpenedFile& File, const std::string& FileName, std::int32_t Id, std::int32_t Num,
                    std::int32_t OrgNum, std::string& Local);
  // PutFile of the staged copy, counting how it ended: the count's last
  // time-out turns the store off.
  bool Upload(const std::string& Local, const std::string& Remote, std::string& Why);
  // Removes a file uploaded under Remote whose row was not written; what
  // became of it, as a text to add to the failure's reason.
  std::string RemoveUnrecorded(const std::string& Remote);
  // The name of the newest directory row; none without a row.
  std::optional<std::string> NewestDirName();
  // Opens the directory that file uid UID belongs in, when it is newer than
  // the newest one recorded.
  void OpenDirectoryFor(std::int32_t UID);
  // Records why a store gave 0, in fLastError and the debug log.
  std::int32_t Failed(const std::string& Reason);
  // Keeps the identity of fLocalDir (made when missing) when it is private.
  void TakeStagingFolder();
  // Why the staging folder is no longer the private folder Init took; empty
  // when it is.
  std::string StagingFolderFault() const;
  // Turns the store off at set-up: kind 0, fLastError, the debug log's
  // directory-test line and a message say why.
  void TurnOff(const std::string& Reason);
  void FreeDS();

  TDBBaseMan* fDB;                   // borrowed, never null
  bool fArchiveMode = false;
  const std::int32_t fCompDesc = 0;  // the procedure's compdesc; nothing changes it
  TDataSet* fDS = nullptr;           // last data set opened on "StorDS"
  const std::string fLocalDir;       // the staging folder
  std::int32_t fKind = 0;
  std::string fLastError;
  // Where this store's files go, set by Init; a directory-test worker holds a share.
  const std::shared_ptr<TFtpSettings> fFtp = std::make_shared<TFtpSettings>();
  std::optional<TDirectoryIdentity> fLocalDirId;  // the staging folder Init took, when it was private
  bool fNamesAStore = false;
  std::string fOffReason;
  TTimeOutCount fTimeOuts;

 public:
  // ---- Tests ----
  // Called with the staged file's name between staging and upload.
  std::function<void(const std::string& Staged)> OnStagedForTest;
  // The store borrows DB from now on.
  void SetDBForTest(TDBBaseMan& DB) { fDB = &DB; }
};

}  // namespace keltrix
