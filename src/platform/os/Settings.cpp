/*
 * Looks settings up in a file that is read and parsed afresh for each ReadSettings call, with
 * nothing cached, so an edit takes effect at the next call. ReadSetting is the case of one name.
 * The file's type and mode are checked before its content is read, and the whole file is parsed
 * before a name is looked up, so a duplicate fails every lookup.
 */
#include "platform/os/Settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "platform/os/Environment.h"
#include "platform/text/Trim.h"

namespace keltrix {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kAround = " \t\r";

struct Setting {
  std::string name, value;
  int line;
};

// The whole file's settings; an empty list when there is no file.
std::vector<Setting> ReadSettingsFile(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) {
    // Only a missing file counts as having no settings; other failures, such as a folder that may
    // not be entered, throw.
    if (errno == ENOENT) return {};
    throw std::runtime_error("settings file " + path + " cannot be read");
  }
  if (!S_ISREG(st.st_mode)) throw std::runtime_error("settings file " + path + " is not a regular file");
  // Any group or other bit refuses the file, execute included: 0600 and 0400 pass, 0640 does not.
  if (st.st_mode & (S_IRWXG | S_IRWXO))
    throw std::runtime_error("settings file " + path +
                             " is open to group or others; it must be readable by its owner only (chmod 600)");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("settings file " + path + " cannot be read");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("settings file " + path + " cannot be read");
  // Left in place, the mark would become part of the first line's name.
  if (std::string_view(text).starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());

  std::vector<Setting> settings;
  int number = 0;
  // A last line without a line end is read too: for "a=1\nb=2" start goes 0, 4, 8 and stops past
  // the size of 7. The count rises in the loop header, so lines skipped by continue are numbered
  // as well.
  for (std::size_t start = 0; start <= text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = Trim(std::string_view(text).substr(start, end - start), kAround);
    start = end + 1;
    const std::size_t eq = line.find('=');
    if (line.empty() || line.front() == '#' || eq == std::string_view::npos) continue;
    // Only the first "=" separates: "a=b=c" gives the name "a" and the value "b=c". A "#" later in
    // the line stays part of the value.
    Setting s{std::string(Trim(line.substr(0, eq), kAround)),
              std::string(Trim(line.substr(eq + 1), kAround)), number + 1};
    if (s.name.empty()) continue;
    for (const Setting& earlier : settings)
      if (earlier.name == s.name)
        throw std::runtime_error("settings file " + path + " line " + std::to_string(s.line) +
                                 ": setting " + s.name + " is given twice (first on line " +
                                 std::to_string(earlier.line) + ")");
    settings.push_back(std::move(s));
  }
  return settings;
}

}  // namespace

std::string SettingsFilePath() {
  const std::string path = EnvironmentValue("KELTRIX_SETTINGS");
  return path.empty() ? "/etc/keltrix/keltrix.conf" : path;
}

// front() exists because ReadSettings returns one entry per name asked for.
std::optional<std::string> ReadSetting(std::string_view name) { return std::move(ReadSettings({name}).front()); }

std::vector<std::optional<std::string>> ReadSettings(std::initializer_list<std::string_view> names) {
  const std::vector<Setting> settings = ReadSettingsFile(SettingsFilePath());
  std::vector<std::optional<std::string>> values;
  for (const std::string_view name : names) {
    // The entry starts as nothing and stays so for a missing name; a line "a=" gives an empty text
    // instead.
    values.emplace_back();
    for (const Setting& s : settings)
      if (s.name == name) values.back() = s.value;
  }
  return values;
}

}  // namespace keltrix
