// Date and text routines shared by registration, storage and import: the
// fixed date texts of statements, quote doubling, the cleared form of names,
// the storage login descrambler, the reader of incoming date texts and the
// ";" splitter. Plain functions without state of their own; the only state
// touched is the process-wide short-date format (platform/DateFormat.h).
// Texts are CP1251 bytes.
#pragma once

#include <cstddef>
#include <string>

#include "platform/text/DateTime.h"

namespace keltrix {

// "dd.mm.yyyy" of the value (0 gives "30.12.1899").
std::string DateToText(TDateTime Value);
// "dd.mm.yyyy hh:nn:ss", 24-hour clock (0.5 gives "30.12.1899 12:00:00").
std::string DateTimeToText(TDateTime Value);

// A copy in which every double quote (0x22) is doubled.
std::string DoubleQuotes(const std::string& Text);

// The cleared name: blank and ! " # ' * + , - . / : ; ? \ _ dropped, a-z and
// the Cyrillic lower case 0xE0-0xFF raised by 0x20, every other byte kept
// (so ё 0xB8 and і 0xB3 stay). The registry's UDF_VClearStr gives the same.
std::string NormalizeName(const std::string& Text);

// Replaces the scrambled storage login (system_strings row 12) by its plain
// form "user@password". A text of 2 characters or fewer, or one that holds
// no complete scrambled form, becomes empty. The key is a secret and comes
// from the settings (ReadFtpLoginScheme); raises std::runtime_error when the
// settings file is refused.
void DecodeFtpLogin(std::string& Text);

// The length of the setting ftp_login_key.
inline constexpr std::size_t kFtpLoginKeyLength = 13;

// The values of the storage login scheme; they must equal those of the tool
// that writes row 12. The key is the setting ftp_login_key (13 characters;
// without it nothing decodes); the two base letters of the pairs and the
// modulus of the start offset are the program's own fixed values.
struct FtpLoginScheme {
  std::string Key;  // 13 bytes, or empty when not set
  unsigned char Base1 = 'A';
  unsigned char Base2 = 'A';
  unsigned Modulus = 13;
};
// The key from the settings file with the fixed values; raises
// std::runtime_error when the settings file is refused.
FtpLoginScheme ReadFtpLoginScheme();
// DecodeFtpLogin with an explicit scheme; a key that is not 13 bytes long
// decodes nothing (empty result).
void DecodeFtpLogin(std::string& Text, const FtpLoginScheme& Scheme);

// Reads "d.m.yyyy" (day first) or "m/d/yyyy" (month first), each optionally
// followed by a blank and "h:n" or "h:n:s". 0 when the date part does not
// convert; a time part that does not convert is dropped. Never raises.
// Leaves the short-date format at "dd.mm.yyyy" on every path.
TDateTime ParseDateTimeText(const std::string& Text);

// Head := the part of S before its first ";", S := the part after it;
// without a ";" Head := S and S := empty.
void SplitFirst(std::string& S, std::string& Head);

}  // namespace keltrix
