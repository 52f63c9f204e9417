#include "import/SimpleLog.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/os/BinaryFile.h"
#include "platform/os/Clock.h"
#include "platform/os/Environment.h"
#include "platform/os/Files.h"
#include "platform/text/DateFormat.h"

namespace keltrix {

namespace {

std::string FileNameForNow() {
  return SimpleLogFolder() + "LWImport-simpleLog" + FormatDateTime("dd.mm.yyyy-hh-nn", Now()) + ".log";
}

std::runtime_error WriteFailure(const std::string& fileName, int error) {
  // The two refusals of the file's open say what stands at its name.
  const std::string reason = error == ELOOP    ? "a symbolic link stands at its name"
                             : error == EINVAL ? "not a regular file"
                                               : std::strerror(error);
  return std::runtime_error("Cannot write " + fileName + ": " + reason);
}

// The file's length; -1 when the system cannot tell.
std::int64_t SizeOf(const TBinaryFile& file) {
  try {
    return file.Size();
  } catch (const std::system_error&) {
    return -1;
  }
}

// Cuts the file back to `size` bytes, when the system lets it.
void CutBack(TBinaryFile& file, std::int64_t size) {
  try {
    file.Truncate(size);
  } catch (const std::system_error&) {
  }
}

}  // namespace

std::string SimpleLogFolder() {
  std::string folder = EnvironmentValue("KELTRIX_LOG_DIR");
  if (folder.empty()) {
    const std::string home = EnvironmentValue("HOME");
    folder = (home.empty() ? std::string(".") : home) + "/dbwork";
  }
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

TSimpleImportLog::TSimpleImportLog() : fileName_(FileNameForNow()) {
  MakeDirectories(SimpleLogFolder());
  buffer_.reserve(kBlockLines);
}

void TSimpleImportLog::Add(const std::string& line) {
  if (buffer_.size() >= kBlockLines) Flush();
  buffer_.push_back(line);
}

void TSimpleImportLog::Flush() {
  std::string block;
  for (const std::string& line : buffer_) {
    block += line;
    block += "\r\n";
  }
  try {
    TBinaryFile file(fileName_, TBinaryFile::TMode::Append);
    const std::int64_t before = SizeOf(file);
    try {
      file.Append(block.data(), block.size());
    } catch (const std::system_error&) {
      // No half block stays behind: the lines are kept and written again,
      // whole, by the next attempt. A failing cut leaves nothing more to try.
      if (before >= 0 && SizeOf(file) > before) CutBack(file, before);
      throw;
    }
    // Some file systems report a failed write only when the file is closed.
    file.Close();
  } catch (const std::system_error& e) {
    throw WriteFailure(fileName_, e.code().value());
  }
  buffer_.clear();
}

}  // namespace keltrix
