// TZLBArchive writes storage archives (members, each zlib-compressed when that
// is shorter, then a registry of TZLBEntry records and a TZLBTrailer) and
// reads their registries back. The component owns its list of entries; the
// archive file is opened only for the length of each operation. One thread
// uses an instance at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/text/Strings.h"
#include "storage/ZLBFormat.h"

namespace keltrix {

class TBinaryFile;

// Every failure the component reports; the message is the archive's own
// text ("Archive file not found", "Unable to open file (name)" ...).
class EZLBArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The zlib levels 0, 1, zlib's default and 9; the ordinal is what an entry's
// Level byte holds.
enum class TFileCompressionLevel : std::uint8_t { fcNone, fcFastest, fcDefault, fcMaximum };

class TZLBArchive {
 public:
  // The most members an archive may hold. A store's archive holds one; the
  // limit bounds what a forged registry can make the reader take.
  static constexpr int MaxMembers = 65536;

  using TNotifyEvent = std::function<void(TZLBArchive& Sender)>;
  using TProgressEvent = std::function<void(const std::string& Msg, int Percentage)>;

  TZLBArchive() = default;
  // Closes an open archive; reports no progress while doing so.
  virtual ~TZLBArchive();
  TZLBArchive(const TZLBArchive&) = delete;
  TZLBArchive& operator=(const TZLBArchive&) = delete;

  // Plain settings, read by the operations below.
  TFileCompressionLevel CompressionLevel = TFileCompressionLevel::fcDefault;
  bool ExtractWithPath = false;  // kept; nothing reads it
  bool CheckCRC = false;         // kept; nothing reads it
  bool SavePaths = false;        // entries keep the folder part (without drive)
  bool RecursePaths = false;     // GetFileList descends into sub-folders

  // Raised after an archive is opened or a new one is started.
  TNotifyEvent OnArchiveOpened;
  // Raised while the registry is read or written, while a member is
  // compressed, and (with the archive's name and 0) when an operation ends.
  TProgressEvent OnProgress;

  // Opens an existing archive and reads its registry. Returns false only for
  // an empty name (no archive open). Raises "Archive file not found",
  // "Unable to open file (name)", "The archive file appears to be
  // corrupted" (short file or checksum mismatch) or "Unable to read archive
  // file list" (more than MaxMembers entries, a registry or entry that does
  // not fit the file, a damaged stream, a registry flag other than 0 or 1,
  // or an OnArchiveOpened handler that raised); after a failure no archive
  // is open. Entries are taken one by one as the registry yields them.
  bool OpenArchive(const std::string& FileName);
  // Forgets the open archive, if any.
  void CloseArchive();
  // Starts a new archive; no file is written until the first AddFile. An
  // empty name does nothing. Raises "File already exists" when the file is
  // there; no archive is open afterwards.
  void CreateArchive(const std::string& FileName);
  // Adds one file as a new member: the archive is rewritten into a
  // temporary file beside it, which then takes its place, and is opened
  // again. Raises "No archive is currently open", "File already exists"
  // (a member of that key) and "Too many files in the archive" (MaxMembers
  // there already); raises EZLBArchiveError on every later failure
  // (the archive or the file unreadable, too large, a failed write or
  // replace), leaving the archive file and the entries as before the call
  // and no temporary file; an OnProgress handler's exception that is no
  // std::exception passes through unchanged, with the same guarantee.
  // When the final re-open fails, the new archive stays and none is open.
  void AddFile(const std::string& FileName);
  // AddFile with the bytes of Source, a file open already, as the member
  // named after FileName, which is not opened again.
  void AddFile(const std::string& FileName, const TBinaryFile& Source);
  // Index of the first entry whose Path + FileName equals the key made from
  // FileName (letters A-Z without regard to case), -1 when none. Raises "No
  // archive is currently open".
  int FindFile(const std::string& FileName) const;
  // A copy of entry Index; raises "Index out of bounds".
  void GetEntry(int Index, TZLBEntry& Entry) const;
  int Count() const { return static_cast<int>(FEntries.size()); }
  const std::string& ArchiveName() const { return FArchiveName; }

  // Creates a new empty file with the prefix "ZLB" beside the archive (so that
  // it can replace the archive in one step) and returns its name.
  virtual std::string GetTempFileName();
  // Appends the files of Folder to List (Folder + "/" + name); with
  // RecursePaths the contents of each sub-folder first (not of one reached
  // through a symbolic link), and with SavePaths the sub-folder's own name
  // after them. Names are in byte order within a folder.
  virtual void GetFileList(const std::string& Folder, TStrings& List);

 private:
  enum TAction : std::uint8_t { acReadRegistry = 0, acCompress = 2, acWriteRegistry = 4, acIdle = 5 };

  // AddFile with Source, or with FileName opened when Source is none.
  void AddMember(const std::string& FileName, const TBinaryFile* Source);
  void ReadRegistry(const TBinaryFile& File, int64_t FileLength);
  // Appends one entry read from the registry; its member must lie in the
  // data area, which ends at DataEnd.
  void TakeEntry(const TZLBEntry& Entry, int64_t DataEnd);
  // Appends the registry and the trailer to File.
  void WriteRegistry(TBinaryFile& File);
  // Writes the member's stored bytes at the end of Archive and fills the
  // entry's sizes, CRC, Raw and Level.
  void StoreMember(const std::string& FileName, const TBinaryFile& Source, TBinaryFile& Archive, TZLBEntry& Entry);
  // CRC-32 of all bytes of File but the last Tail.
  static std::uint32_t CalcCRC(const TBinaryFile& File, int64_t Tail);
  void DoProgress();
  void ForgetArchive();

  bool FNewArchive = false;
  std::string FArchiveName;  // empty: no archive open
  TZLBTrailer FTrailer;
  std::vector<TZLBEntry> FEntries;
  TAction FAction = acIdle;
  std::string FProgressMsg;
  int64_t FTotal = 0;
  int64_t FDone = 0;
  bool FDestroying = false;
};

}  // namespace keltrix
