// The library's own settings file: "name=value" lines, "#" starts a comment.
// Its path is the environment variable KELTRIX_SETTINGS, else
// /etc/keltrix/keltrix.conf. The file holds secrets, so one that group or
// others may read is refused, as is one that is not a regular file.
//
// Blanks, tabs and the CR of a CR LF around names and values are trimmed,
// a UTF-8 byte-order mark at the start is skipped, a line without "=" is
// passed over, and a name given twice makes the whole file an error.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keltrix {

// The file's path as chosen above.
std::string SettingsFilePath();

// The value of `name` (exact, case-sensitive), or nothing when the file or
// the name is missing. Throws std::runtime_error when the file exists but
// is open to others or cannot be read, or names a setting twice; the
// message names the file (and the line), never a value.
std::optional<std::string> ReadSetting(std::string_view name);
// The values of `names`, in their order, from one reading of the file
// (settings that belong together come from the same file content); each
// as ReadSetting gives it, and the same failures.
std::vector<std::optional<std::string>> ReadSettings(std::initializer_list<std::string_view> names);

}  // namespace keltrix
