// A file read as a string list: its raw bytes (CP1251 as they stand) split
// into lines as TStrings::SetText splits them.
#pragma once

#include <string>

#include "platform/text/Strings.h"

namespace keltrix {

// The lines of the file at Path; raises std::runtime_error ("Cannot open
// file "Path"") when it cannot be opened.
TStrings LoadStringsFromFile(const std::string& Path);

}  // namespace keltrix
