// The simple import log: one line per imported document, buffered and
// appended in blocks to a file named after the time the log was made.
// The log owns its buffer; the file is opened only while a block is written.
#pragma once

#include <string>
#include <vector>

namespace keltrix {

class TSimpleImportLog {
 public:
  // Lines buffered before a block is written.
  static constexpr std::size_t kBlockLines = 1000;

  // Makes the log folder (with its parents; a failure shows only when the
  // file is written) and fixes the file name from the time now:
  // folder + "LWImport-simpleLog" + "dd.mm.yyyy-hh-nn" + ".log". The folder
  // is $KELTRIX_LOG_DIR, else $HOME/dbwork.
  TSimpleImportLog();

  // Buffers `line`; when the buffer already holds kBlockLines lines, writes
  // them first. Raises std::runtime_error when that write fails; the
  // buffered lines are kept then and `line` is not added.
  void Add(const std::string& line);

  // Appends every buffered line and CR LF to the file (creating it, mode
  // 0644 less the umask, also when the buffer is empty) and empties the
  // buffer. Raises std::runtime_error when the file cannot be written or
  // closed, and when a symlink, pipe or anything but a regular file stands
  // at its name (nothing is written through it); the buffer is kept then,
  // and a block written in part is cut away again.
  void Flush();

  const std::string& FileName() const { return fileName_; }
  std::size_t Buffered() const { return buffer_.size(); }

 private:
  const std::string fileName_;
  std::vector<std::string> buffer_;
};

// The folder of the simple import log, ending with "/".
std::string SimpleLogFolder();

}  // namespace keltrix
