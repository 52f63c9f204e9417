/*
 * Turns dates, names and quoted text into fixed forms, and reads back stored logins, incoming
 * dates and semicolon lists. A login goes from the one-argument DecodeFtpLogin through
 * ReadFtpLoginScheme to the two-argument overload, which undoes pairs, matrix and key in that
 * order and leaves the text empty when a check fails. Only ParseDateTimeText changes shared state,
 * the short-date format, and it has set dd.mm.yyyy again before it returns.
 */
#include "foundation/strAndcode.h"

#include <string_view>

#include "platform/text/DateFormat.h"
#include "platform/os/Settings.h"
#include "platform/text/Trim.h"

namespace keltrix {
namespace {

constexpr std::size_t kMatrixSide = 6;
constexpr std::size_t kMatrixCells = kMatrixSide * kMatrixSide;
constexpr std::size_t kMaxTimeChars = 99;

bool IsDroppedFromName(unsigned char c) {
  switch (c) {
    case ' ': case '!': case '"': case '#': case '\'': case '*': case '+': case ',':
    case '-': case '.': case '/': case ':': case ';': case '?': case '\\': case '_':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string DateToText(TDateTime Value) { return FormatDateTime("dd.mm.yyyy", Value); }

std::string DateTimeToText(TDateTime Value) { return FormatDateTime("dd.mm.yyyy hh:nn:ss", Value); }

std::string DoubleQuotes(const std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (const char c : Text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out;
}

std::string NormalizeName(const std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (const char ch : Text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsDroppedFromName(c)) continue;
    // The unsigned copy matters here: a plain char may be signed, and bytes from 0xE0 up would
    // then compare as negative numbers. "ab-c 1" becomes "ABC1".
    if ((c >= 'a' && c <= 'z') || c >= 0xE0)
      out += static_cast<char>(c - 0x20);
    else
      out += ch;
  }
  return out;
}

FtpLoginScheme ReadFtpLoginScheme() {
  FtpLoginScheme scheme;
  if (const auto key = ReadSetting("ftp_login_key")) scheme.Key = *key;
  return scheme;
}

void DecodeFtpLogin(std::string& Text) {
  // Leaves before the settings are read, so a login too short to decode raises no settings error.
  if (Text.size() < 3) {
    Text.clear();
    return;
  }
  DecodeFtpLogin(Text, ReadFtpLoginScheme());
}

void DecodeFtpLogin(std::string& Text, const FtpLoginScheme& Scheme) {
  const std::string stored = std::move(Text);
  Text.clear();
  if (stored.size() < 3 || Scheme.Key.size() != kFtpLoginKeyLength || Scheme.Modulus == 0) return;

  // Pairs to bytes: (first - base1) * 16 + (second - base2) rem 16, low 8 bits.
  std::string bytes;
  // With both bases 'A', the pair "BC" gives 1 * 16 + 2 = 0x12; an odd last character is left out.
  for (std::size_t i = 0; i + 1 < stored.size(); i += 2) {
    const int high = static_cast<unsigned char>(stored[i]) - Scheme.Base1;
    const int low = (static_cast<unsigned char>(stored[i + 1]) - Scheme.Base2) % 16;
    bytes += static_cast<char>(static_cast<unsigned>(high * 16 + low) & 0xFF);
  }
  // A stored form without the whole 6 x 6 matrix, or whose kept length is 0
  // or more than the matrix holds, has no plain form.
  if (bytes.size() < kMatrixCells) return;
  const std::size_t kept = static_cast<unsigned char>(bytes[kMatrixCells - 1]);
  if (kept == 0 || kept > kMatrixCells) return;

  // The matrix was filled row by row; read it column by column.
  std::string transposed;
  // A kept length of 8 takes cells 0, 6, 12, 18, 24, 30, 1 and 7.
  for (std::size_t column = 0; column < kMatrixSide && transposed.size() < kept; ++column)
    for (std::size_t row = 0; row < kMatrixSide && transposed.size() < kept; ++row)
      transposed += bytes[row * kMatrixSide + column];

  // The first byte only picks the start in the key.
  const std::size_t start = static_cast<unsigned char>(transposed[0]) % Scheme.Modulus;
  // A first byte of 18 with modulus 13 starts at 5, so byte 1 uses key position 6 and byte 8 wraps
  // to position 0. A kept length of 1 leaves nothing to decode.
  std::string plain;
  for (std::size_t i = 1; i < transposed.size(); ++i)
    plain += static_cast<char>(transposed[i] ^ Scheme.Key[(start + i) % kFtpLoginKeyLength]);
  Text = std::move(plain);
}

TDateTime ParseDateTimeText(const std::string& Text) {
  SetShortDateFormat("dd.mm.yyyy");
  const std::size_t blank = Text.find(' ');
  std::string datePart = Text.substr(0, blank);
  TDateTime result = 0;
  bool converted = false;
  if (datePart.find('/') != std::string::npos) {
    for (char& c : datePart)
      if (c == '/') c = '.';
    // "3/15/2024" is now "3.15.2024" and reads as 15 March.
    SetShortDateFormat("M.d.yyyy");
  }
  converted = TryStrToDate(datePart, result);
  SetShortDateFormat("dd.mm.yyyy");
  if (!converted) return 0;
  if (blank != std::string::npos) {
    const std::string timePart(Trim(std::string_view(Text).substr(blank, kMaxTimeChars), kBlank));
    TDateTime time = 0;
    if (!timePart.empty() && TryStrToTime(timePart, time)) result += time;
  }
  return result;
}

void SplitFirst(std::string& S, std::string& Head) {
  // "a;b" gives Head "a" and S "b"; "a;" and "a" both leave S empty.
  const std::size_t pos = S.find(';');
  if (pos == std::string::npos) {
    Head = std::move(S);
    S.clear();
    return;
  }
  Head = S.substr(0, pos);
  S.erase(0, pos + 1);
}

}  // namespace keltrix
