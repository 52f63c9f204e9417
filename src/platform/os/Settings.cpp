#include "platform/os/Settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace keltrix {

std::string SettingsFilePath() {
  const char* path = std::getenv("KELTRIX_SETTINGS");
  return path && *path ? path : "/etc/keltrix/keltrix.conf";
}

std::optional<std::string> ReadSetting(std::string_view name) {
  const std::string path = SettingsFilePath();
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw std::runtime_error("settings file " + path + " cannot be read");
  }
  if (!S_ISREG(st.st_mode)) throw std::runtime_error("settings file " + path + " is not a regular file");
  if (st.st_mode & (S_IRWXG | S_IRWXO))
    throw std::runtime_error("settings file " + path +
                             " is open to group or others; it must be readable by its owner only (chmod 600)");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("settings file " + path + " cannot be read");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (std::string_view(line).substr(0, eq) == name) return line.substr(eq + 1);
  }
  return std::nullopt;
}

}  // namespace keltrix
