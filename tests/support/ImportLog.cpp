/*
 * Reads a log folder back either as one byte string or as separate lines, both from the same
 * sorted listing so that they agree on file order.
 */
#include "ImportLog.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "TempDir.h"

namespace keltrix::test {
namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().string());
  // directory_iterator promises no order, so sorting is what makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string ImportLogText(const std::string& folder) {
  std::string bytes;
  for (const std::string& name : FilesIn(folder)) bytes += ReadFileBytes(name);
  return bytes;
}

std::vector<std::string> ImportLogLines(const std::string& folder) {
  std::vector<std::string> lines;
  for (const std::string& name : FilesIn(folder)) {
    std::istringstream in(ReadFileBytes(name));
    // getline splits at LF only, so a CR stays on its line; with a stream per file, an unfinished
    // last line is not joined to the next file's first.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  return lines;
}

}  // namespace keltrix::test
