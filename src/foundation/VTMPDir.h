// The work directory where attached files are staged before upload, and the
// unique names of staged copies (clock, random characters and, for storage
// names, the ids of the document and attachment in base 56). The only state
// is WorkDir, written by InitWorkDir during set-up. Paths are CP1251 texts
// with "/" separators; a folder name ends with "/".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace keltrix {

// 57 one-byte characters valid in file names: positions 0-55 are the digits
// of base 56 ("!" is 0, byte 0xAE is 55); position 56 (byte 0xBB) stands
// for any value of 56 or more in CodeSuffix.
extern const std::string_view FileNameAlphabet;

// The work directory, ending with "/"; empty until InitWorkDir.
const std::string& WorkDir();

// WorkDir := TempPath() + "_" + Marker + "/" (for "_lw_": <tmp>/__lw_/).
// An existing empty folder of that name is removed and made again, one with
// files stays. The folder is private to the user: made with mode 0700, and
// refused when it is a symlink, not a directory, owned by someone else or
// open to group or others. When it cannot be made or is refused, WorkDir
// is a new folder beside it, "_" + Marker + six characters chosen so that
// the name was free (for "_lw_": <tmp>/__lw_XXXXXX/), under the same
// rules; raises std::runtime_error when that fails too, leaving WorkDir
// empty.
void InitWorkDir(const std::string& Marker);

// The folder for temporary files: $TMPDIR, else "/tmp", ending with "/".
std::string TempPath();
// The path unchanged (this file system has no short names).
std::string ShortPath(const std::string& Path);

// N in base 56 over FileNameAlphabet, most significant digit first; 0 is
// "!". A negative N is taken as its unsigned 32-bit value.
std::string IntToBase56(std::int32_t N);
// IntToBase56(A), then one character each for B, C and D: the digit when the
// value is 0 to 55, else byte 0xBB.
std::string CodeSuffix(std::int32_t A, std::int32_t B, std::int32_t C, std::int32_t D);

// Dir + the 100000ths of the day since midnight (decimal) + three letters
// "A"-"X" + Ext. Makes Dir when it is not empty and missing. Takes at least
// 30 ms. Does not check that the name is free (see CreateTempFile).
std::string MakeTempName(const std::string& Dir, const std::string& Ext);
// Dir + CodeSuffix(A, B, C, D) + "~" + base 56 of (days since 24.07.1998
// mod 65536) * 10000 + the 10000ths of the day + four base-56 digits + Ext.
// Does not touch the disk. Takes at least 20 ms.
std::string MakeStorageName(const std::string& Dir, const std::string& Ext, std::int32_t A,
                            std::int32_t B, std::int32_t C, std::int32_t D);

// As the name makers, but the file is created too, empty, exclusively (mode
// 0600): a name that exists already is replaced by a new one. Returns the
// name of the new file; raises std::runtime_error when it cannot be created.
// The caller owns the file (it stays on disk).
std::string CreateTempFile(const std::string& Dir, const std::string& Ext);
std::string CreateStorageFile(const std::string& Dir, const std::string& Ext, std::int32_t A,
                              std::int32_t B, std::int32_t C, std::int32_t D);

// True when a directory of that name exists.
bool DirExists(const std::string& Dir);
// Makes Dir and every missing parent; true when Dir exists afterwards.
bool ForceDirs(const std::string& Dir);
// The size in bytes of a regular file, -1 when it cannot be opened.
std::int64_t GetFileSizeByName(const std::string& FileName);

// Tests: WorkDir back to empty.
void ResetWorkDirForTest();
// Tests: the random choice of the name makers; fn(n) returns a value in
// [0, n). An empty function restores the clock-seeded generator.
void SetNameRandomForTest(std::function<unsigned(unsigned)> fn);

}  // namespace keltrix
