#include "foundation/pwdconsts.h"

#include <optional>
#include <stdexcept>

#include "platform/os/Settings.h"

namespace keltrix {
namespace {

// The scrambled form: each character is split into its low and high four
// bits, written as offsets from these two letters, after exclusive-or with
// the key character (pair number + kKeyOffset) modulo the key length.
constexpr unsigned char kLowBase = 'A';
constexpr unsigned char kHighBase = 'a';
constexpr std::size_t kKeyOffset = 3;

constexpr std::size_t kLoginKeyLength = 7;

[[noreturn]] void SettingsError(const std::string& what) {
  throw std::runtime_error("settings file " + SettingsFilePath() + ": " + what);
}

}  // namespace

const char* const kDbUserSetting = "db_user_scrambled";
const char* const kDbPasswordSetting = "db_password_scrambled";
const char* const kDbLoginKeySetting = "db_login_key";

void Descramble(const std::string& Key, const std::string& Coded, std::string& Plain) {
  Plain.clear();
  if (Key.empty() || Coded.empty()) return;
  for (std::size_t k = 1; 2 * k + 2 <= Coded.size(); ++k) {
    const unsigned low = static_cast<unsigned char>(Coded[2 * k]) - kLowBase;
    const unsigned high = static_cast<unsigned char>(Coded[2 * k + 1]) - kHighBase;
    const unsigned char key = static_cast<unsigned char>(Key[(k + kKeyOffset) % Key.size()]);
    Plain += static_cast<char>(static_cast<unsigned char>((high * 16 + low) & 0xFF) ^ key);
  }
}

void FillDBCredentials(TStrings& List) {
  const auto values = ReadSettings({kDbLoginKeySetting, kDbUserSetting, kDbPasswordSetting});
  const std::optional<std::string>& key = values[0];
  const std::optional<std::string>& user = values[1];
  const std::optional<std::string>& password = values[2];
  // A login that cannot be read would only show up as a refused login.
  if (!key && (user || password))
    SettingsError(std::string("setting ") + kDbLoginKeySetting + " is missing; " +
                  (user ? kDbUserSetting : kDbPasswordSetting) + " needs it");
  if (key && !user && !password)
    SettingsError(std::string("setting ") + kDbLoginKeySetting + " is given without " +
                  kDbUserSetting + " or " + kDbPasswordSetting);
  if (key && key->size() != kLoginKeyLength)
    SettingsError(std::string("setting ") + kDbLoginKeySetting + " must be " +
                  std::to_string(kLoginKeyLength) + " characters long");
  if (!key) return;
  std::string plain;
  Descramble(*key, user.value_or(std::string()), plain);
  List.SetValue("USER NAME", plain);
  Descramble(*key, password.value_or(std::string()), plain);
  List.SetValue("PASSWORD", plain);
}

std::string CredentialUserName(const TStrings& List) { return List.Value("USER NAME"); }
std::string CredentialPassword(const TStrings& List) { return List.Value("PASSWORD"); }

}  // namespace keltrix
