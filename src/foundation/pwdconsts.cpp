#include "foundation/pwdconsts.h"

#include "platform/os/Settings.h"

namespace keltrix {
namespace {

// The scrambled form: each character is split into its low and high four
// bits, written as offsets from these two letters, after exclusive-or with
// the key character (pair number + kKeyOffset) modulo the key length.
constexpr unsigned char kLowBase = 'A';
constexpr unsigned char kHighBase = 'a';
constexpr std::size_t kKeyOffset = 3;

std::string SettingOrEmpty(const char* name) { return ReadSetting(name).value_or(std::string()); }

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
  const std::string key = SettingOrEmpty(kDbLoginKeySetting);
  std::string plain;
  Descramble(key, SettingOrEmpty(kDbUserSetting), plain);
  List.SetValue("USER NAME", plain);
  Descramble(key, SettingOrEmpty(kDbPasswordSetting), plain);
  List.SetValue("PASSWORD", plain);
}

std::string CredentialUserName(const TStrings& List) { return List.Value("USER NAME"); }
std::string CredentialPassword(const TStrings& List) { return List.Value("PASSWORD"); }

}  // namespace keltrix
