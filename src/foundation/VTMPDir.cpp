#include "foundation/VTMPDir.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>

#include "foundation/ODSLog.h"
#include "platform/os/Clock.h"
#include "platform/os/Files.h"
#include "platform/os/Paths.h"

namespace keltrix {

const std::string_view FileNameAlphabet(
    "!#$&()+-0123456789=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^{}\x95\xB0\xA9\xAB\xAE\xBB", 57);

namespace {

constexpr unsigned kBase = 56;
constexpr char kOverflowDigit = '\xBB';  // position 56 of the alphabet
constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr int kStorageDayBase = 36000;  // 24.07.1998
constexpr int kMaxCreateAttempts = 100;

std::string gWorkDir;
std::function<unsigned(unsigned)> gTestRandom;

// A value in [0, n): the test's choice, else a generator seeded from the
// clock and the system's entropy.
unsigned RandomBelow(unsigned n) {
  if (gTestRandom) return gTestRandom(n) % n;
  static std::mutex lock;
  static std::mt19937_64 generator{std::random_device{}() ^ TickCount()};
  std::lock_guard guard(lock);
  return std::uniform_int_distribution<unsigned>(0, n - 1)(generator);
}

// The local date of now as a day number, and the milliseconds since midnight.
void NowParts(std::int64_t& day, std::int64_t& msOfDay) {
  const DateTimeParts p = DecodeDateTime(Now());
  day = static_cast<std::int64_t>(EncodeDate(p.year, p.month, p.day));
  msOfDay = ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.millisecond;
}

char DigitOrOverflow(std::int32_t value) {
  return value >= 0 && value < static_cast<std::int32_t>(kBase) ? FileNameAlphabet[value] : kOverflowDigit;
}

// Makes `dir` and its parents and checks that it is private to the user;
// the empty text, or why it is not usable.
std::string PreparePrivateDir(const std::string& dir) {
  if (!ForceDirs(dir) && !DirExists(dir)) return "cannot be made";
  return MakePrivateDirectory(dir);
}

template <typename MakeName>
std::string CreateNamedFile(MakeName makeName) {
  for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt) {
    const std::string name = makeName();
    const int error = CreateNewFile(name);
    if (error == 0) return name;
    if (error != EEXIST) throw std::runtime_error("cannot create " + name + ": " + std::strerror(error));
  }
  throw std::runtime_error("no free file name found after " + std::to_string(kMaxCreateAttempts) + " attempts");
}

}  // namespace

const std::string& WorkDir() { return gWorkDir; }

void InitWorkDir(const std::string& Marker) {
  const std::string name = ShortPath(TempPath()) + "_" + Marker;
  gWorkDir = name + "/";
  std::string reason;
  try {
    if (DirExists(gWorkDir)) RemoveEmptyDirectory(gWorkDir);  // fails, harmlessly, when files are left
    reason = PreparePrivateDir(gWorkDir);
  } catch (const std::exception& e) {
    reason = e.what();
  }
  if (reason.empty()) return;
  Log("work directory " + gWorkDir + " " + reason);
  // The usual name may be held by another user (one mkdir in a shared
  // temporary folder would block every other user's imports), and any
  // other name fixed in advance could be taken first just as easily: the
  // fall-back is a new folder beside it whose name no one could foresee.
  gWorkDir.clear();
  std::string made;
  reason = MakeUniqueDirectory(name, made);
  if (!reason.empty()) throw std::runtime_error("work directory " + name + "XXXXXX " + reason);
  gWorkDir = made + "/";
}

std::string TempPath() { return TempFolder(); }

std::string ShortPath(const std::string& Path) { return Path; }

std::string IntToBase56(std::int32_t N) {
  auto n = static_cast<std::uint32_t>(N);
  std::string out;
  do {
    out.insert(out.begin(), FileNameAlphabet[n % kBase]);
    n /= kBase;
  } while (n != 0);
  return out;
}

std::string CodeSuffix(std::int32_t A, std::int32_t B, std::int32_t C, std::int32_t D) {
  return IntToBase56(A) + DigitOrOverflow(B) + DigitOrOverflow(C) + DigitOrOverflow(D);
}

std::string MakeTempName(const std::string& Dir, const std::string& Ext) {
  if (!Dir.empty() && !DirExists(Dir)) ForceDirs(Dir);
  std::int64_t day = 0, msOfDay = 0;
  NowParts(day, msOfDay);
  std::string name = std::to_string(msOfDay * 100000 / kMsPerDay);
  for (int i = 0; i < 3; ++i) {
    SleepMs(10);
    name += static_cast<char>('A' + RandomBelow(24));
  }
  return Dir + name + Ext;
}

std::string MakeStorageName(const std::string& Dir, const std::string& Ext, std::int32_t A,
                            std::int32_t B, std::int32_t C, std::int32_t D) {
  std::int64_t day = 0, msOfDay = 0;
  NowParts(day, msOfDay);
  const std::int64_t days = ((day - kStorageDayBase) % 65536 + 65536) % 65536;
  const std::int64_t part = msOfDay * 10000 / kMsPerDay;
  std::string stamp = IntToBase56(static_cast<std::int32_t>(days * 10000 + part));
  for (int i = 0; i < 4; ++i) {
    SleepMs(5);
    stamp += FileNameAlphabet[RandomBelow(kBase)];
  }
  return Dir + CodeSuffix(A, B, C, D) + "~" + stamp + Ext;
}

std::string CreateTempFile(const std::string& Dir, const std::string& Ext) {
  return CreateNamedFile([&] { return MakeTempName(Dir, Ext); });
}

std::string CreateStorageFile(const std::string& Dir, const std::string& Ext, std::int32_t A,
                              std::int32_t B, std::int32_t C, std::int32_t D) {
  return CreateNamedFile([&] { return MakeStorageName(Dir, Ext, A, B, C, D); });
}

bool DirExists(const std::string& Dir) { return DirectoryExists(Dir); }

bool ForceDirs(const std::string& Dir) { return MakeDirectories(Dir, 0700); }

std::int64_t GetFileSizeByName(const std::string& FileName) { return FileSize(FileName); }

void ResetWorkDirForTest() { gWorkDir.clear(); }

void SetNameRandomForTest(std::function<unsigned(unsigned)> fn) { gTestRandom = std::move(fn); }

}  // namespace keltrix
