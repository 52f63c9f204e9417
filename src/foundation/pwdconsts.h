// The database login: a user name and a password, each kept scrambled in
// the settings file (Settings.h) with a 7-character key that is a setting
// too. The values are secrets: never logged or shown.
//   db_user_scrambled      the scrambled user name
//   db_password_scrambled  the scrambled password
//   db_login_key           the key both are scrambled with
// With none of them set, the library connects without a login. A scrambled
// value without the key, the key without a scrambled value, and a key that
// is not 7 characters long are errors.
#pragma once

#include <string>

#include "platform/text/Strings.h"

namespace keltrix {

// Names of the settings above.
extern const char* const kDbUserSetting;
extern const char* const kDbPasswordSetting;
extern const char* const kDbLoginKeySetting;

// Plain := the text hidden in Coded with Key; empty when either is empty.
// The first two characters of Coded are filler; each following pair gives
// one character (a trailing single character is ignored).
void Descramble(const std::string& Key, const std::string& Coded, std::string& Plain);

// Puts the descrambled settings in List under the names "USER NAME" and
// then "PASSWORD" (a line of that name is replaced, else one is added); a
// value that descrambles to empty adds no line. Raises std::runtime_error
// when the settings file is refused or the settings do not fit together
// (the message names the settings, never a value).
void FillDBCredentials(TStrings& List);

// The user name and password of a filled list, read by name (a missing
// line reads as empty).
std::string CredentialUserName(const TStrings& List);
std::string CredentialPassword(const TStrings& List);

}  // namespace keltrix
