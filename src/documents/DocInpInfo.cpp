/*
 * Cuts a descriptor line into items from left to right and stores them as typed fields. Parse
 * hands the third item to ReadLetters, which works through the setters, so the kind code follows
 * each change of direction or link. The order of the reads is the format itself: one read more or
 * less shifts all later items.
 */
#include "documents/DocInpInfo.h"

#include <charconv>

#include "documents/LWDoc.h"
#include "foundation/strAndcode.h"

namespace keltrix {

namespace {

// An optional sign and decimal digits, the whole item, within 32 bits.
std::int32_t IntOr(const std::string& Item, std::int32_t Default) {
  const std::size_t start = Item.empty() || (Item[0] != '+' && Item[0] != '-') ? 0 : 1;
  // An empty item and a lone sign both end here, so the code below has at least one digit.
  if (start == Item.size()) return Default;
  for (std::size_t i = start; i < Item.size(); ++i)
    if (Item[i] < '0' || Item[i] > '9') return Default;
  const char* first = Item.data() + (Item[0] == '+' ? 1 : 0);  // from_chars takes "-" only
  std::int32_t value = 0;
  // 2147483647 is still accepted; 2147483648 is out of range and gives the default.
  const auto result = std::from_chars(first, Item.data() + Item.size(), value);
  return result.ec == std::errc() ? value : Default;
}

}  // namespace

tDInpInfo::tDInpInfo(const std::string& Info) { Parse(Info); }

void tDInpInfo::CalcICType() { fICType = DirectionICType(fDirection, fLinked); }

void tDInpInfo::SetDirection(std::uint8_t Value) {
  fDirection = Value;
  CalcICType();
}

void tDInpInfo::SetLinked(bool Value) {
  fLinked = Value;
  if (!Value) fFlag1 = fFlag2 = fKeepStr2 = false;
  CalcICType();
}

void tDInpInfo::SetKeepStr2(bool Value) {
  fKeepStr2 = Value;
  CalcICType();
}

void tDInpInfo::ReadLetters(const std::string& Item) {
  const std::string letters = Item.size() < 3 ? std::string("IMM") : Item.substr(0, 3);
  switch (letters[0]) {
    case 'I':
      SetDirection(0);
      break;
    case 'O':
      SetDirection(1);
      break;
    case 'N':
      SetDirection(2);
      break;
  }
  // Letter 2 is applied before letter 3, so "IRM" ends without the link text: SetLinked(false)
  // clears what R has just set.
  if (letters[1] == 'M') SetKeepStr2(false);
  if (letters[1] == 'R') SetKeepStr2(true);
  if (letters[2] == 'L') SetLinked(true);
  if (letters[2] == 'M') SetLinked(false);
}

void tDInpInfo::Parse(const std::string& Info) {
  // Count therefore stays 0 after construction from an empty text, while a text that ends before
  // item 12 gives 1.
  if (Info.empty()) return;
  std::string rest = Info;
  std::string item;
  auto next = [&]() -> const std::string& {
    SplitFirst(rest, item);
    return item;
  };
  fNumber = IntOr(next(), 0);
  if (!next().empty()) {
    if (item[0] == 'S') fKind = 0;
    if (item[0] == 'U') fKind = 1;
    if (item[0] == 'P') fKind = 2;
  }
  ReadLetters(next());
  fDocTypeId = IntOr(next(), -1);
  fClassId = IntOr(next(), -1);
  fDestId = IntOr(next(), -1);
  fExecId = IntOr(next(), -1);
  fRegIndexId = IntOr(next(), -1);
  fServiceId = IntOr(next(), -1);
  fFlag1 = next() == "1";
  fFlag2 = next() == "1";
  // 300 becomes 44 and -1 becomes 255.
  fCount = static_cast<std::uint8_t>(IntOr(next(), 1) & 0xFF);
  fValue = IntOr(next(), 0);
  fText1 = next();
  fText2 = next();
  fPrefixId = IntOr(next(), -1);
}

}  // namespace keltrix
