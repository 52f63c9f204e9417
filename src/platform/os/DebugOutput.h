// Debugger output: where developers' trace lines go. Off unless the
// environment variable KELTRIX_DEBUG_OUTPUT is set: "-" writes to standard
// error, any other value is a file path that each line is appended to. The
// file is opened for each line without waiting (a FIFO must have a reader
// already); the first open that fails turns the file off for the rest of
// the process, with one message saying why.
#pragma once

#include <functional>
#include <string>

namespace keltrix {

// Writes one line (CP1251 bytes, no line end of its own). Never throws.
void OutputDebugLine(const std::string& line);

// Tests capture the lines instead; an empty function restores the default.
void SetDebugOutputForTest(std::function<void(const std::string&)> sink);

}  // namespace keltrix
