// The writer's side of the database login settings (pwdconsts.h), for tests
// and benchmarks that need a login the library reads back: the inverse of
// Descramble, and a settings file holding a scrambled login.
#pragma once

#include <sys/stat.h>

#include <string>

#include "TempDir.h"

namespace keltrix::test {

// The login key of the settings files written here (7 characters).
inline const std::string kTestLoginKey = "k3Y-7q!";

// Two filler characters, then per character the low and the high four bits
// (after exclusive-or with the key) as offsets from 'A' and 'a'; the key
// character of pair k is (k + 3) mod key length.
inline std::string ScrambleDbLogin(const std::string& key, const std::string& plain) {
  std::string coded = "Qz";
  for (std::size_t k = 1; k <= plain.size(); ++k) {
    const unsigned v = static_cast<unsigned char>(plain[k - 1]) ^
                       static_cast<unsigned char>(key[(k + 3) % key.size()]);
    coded += static_cast<char>('A' + (v & 15));
    coded += static_cast<char>('a' + (v >> 4));
  }
  return coded;
}

// Writes a settings file at `path`, readable by its owner only, that logs in
// as `user` with `password` (scrambled with kTestLoginKey), followed by
// `more` (further "name=value" lines).
inline void WriteLoginSettings(const std::string& path, const std::string& user, const std::string& password,
                               const std::string& more = "") {
  WriteFileBytes(path, "db_login_key=" + kTestLoginKey + "\ndb_user_scrambled=" + ScrambleDbLogin(kTestLoginKey, user) +
                           "\ndb_password_scrambled=" + ScrambleDbLogin(kTestLoginKey, password) + "\n" + more);
  chmod(path.c_str(), 0600);
}

}  // namespace keltrix::test
