// The host's callbacks as the import engine holds them. Each is called only
// when set; the library keeps ownership of what it passes, which is valid
// only during the call.
#pragma once

#include <functional>
#include <string>

namespace keltrix {

// One log line, CP1251; it may hold CR LF inside and is still one line.
using TImportLogEvent = std::function<void(const std::string& Line)>;

// A percentage from 0 to 100.
using TImportProgressEvent = std::function<void(unsigned char Percent)>;

}  // namespace keltrix
