// The simple import logs a test's walkers and hosts leave in their log
// folder (KELTRIX_LOG_DIR), read back.
#pragma once

#include <string>
#include <vector>

namespace keltrix::test {

// The bytes of every file in FOLDER, in the order of their names, joined.
std::string ImportLogText(const std::string& folder);

// The lines of the files in FOLDER (each line with its CR), file by file.
std::vector<std::string> ImportLogLines(const std::string& folder);

}  // namespace keltrix::test
