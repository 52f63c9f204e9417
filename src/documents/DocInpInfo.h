// tDInpInfo: a document input descriptor, one ";"-separated line that says
// how a kind of incoming document is registered: its direction, whether it
// keeps its parent and its link text, the ids of its type, class,
// destination, executor, registration index, service and number prefix,
// and a few values for its users. Items are taken exactly as written (no
// trimming); missing items at the end read as empty, items after the 16th
// are ignored. Integers are an optional sign and decimal digits, nothing
// else; anything else takes the item's default.
//
//   item  1 number (default 0)           9 service id (default -1)
//         2 kind: S 0, U 1, P 2          10, 11 flags: exactly "1" is True
//         3 three letters (see below)    12 count (default 1, low 8 bits)
//       4-8 type, class, destination,    13 value (default 0)
//           executor, registration       14, 15 texts
//           index ids (default -1)       16 prefix id (default -1)
//
// Item 3, "IMM" when shorter than 3 characters: letter 1 I/O/N incoming,
// outgoing, internal; letter 2 M drops the link text, R keeps it; letter 3
// L keeps the parent, M drops it (and with it the link text and both
// flags). Other letters change nothing.
#pragma once

#include <cstdint>
#include <string>

namespace keltrix {

class tDInpInfo {
 public:
  // The seven ids -1, then Parse(Info).
  explicit tDInpInfo(const std::string& Info);

  // Reads the items into the fields; an empty text reads nothing.
  void Parse(const std::string& Info);

  // Each sets its field and derives the kind code anew.
  void SetDirection(std::uint8_t Value);
  // False also clears both flags and the keeping of the link text.
  void SetLinked(bool Value);
  void SetKeepStr2(bool Value);

  bool KeepStr2() const { return fKeepStr2; }
  std::uint8_t Direction() const { return fDirection; }
  bool Linked() const { return fLinked; }
  std::int32_t Number() const { return fNumber; }
  std::uint8_t Kind() const { return fKind; }
  // 11/12 incoming, 14/15 outgoing, 18 internal (unlinked/linked); 0 until
  // a letter of item 3 was read.
  std::int32_t ICType() const { return fICType; }
  std::int32_t DocTypeId() const { return fDocTypeId; }
  std::int32_t ClassId() const { return fClassId; }
  std::int32_t DestId() const { return fDestId; }
  std::int32_t ExecId() const { return fExecId; }
  std::int32_t RegIndexId() const { return fRegIndexId; }
  std::int32_t ServiceId() const { return fServiceId; }
  std::int32_t PrefixId() const { return fPrefixId; }
  const std::string& Text1() const { return fText1; }
  const std::string& Text2() const { return fText2; }
  bool Flag1() const { return fFlag1; }
  bool Flag2() const { return fFlag2; }
  std::uint8_t Count() const { return fCount; }
  std::int32_t Value() const { return fValue; }

 private:
  void CalcICType();
  void ReadLetters(const std::string& Item);

  bool fKeepStr2 = false;
  std::uint8_t fDirection = 0;
  bool fLinked = false;
  std::int32_t fNumber = 0;
  std::uint8_t fKind = 0;
  std::int32_t fICType = 0;
  std::int32_t fDocTypeId = -1;
  std::int32_t fClassId = -1;
  std::int32_t fDestId = -1;
  std::int32_t fExecId = -1;
  std::int32_t fRegIndexId = -1;
  std::int32_t fServiceId = -1;
  std::int32_t fPrefixId = -1;
  std::string fText1;
  std::string fText2;
  bool fFlag1 = false;
  bool fFlag2 = false;
  std::uint8_t fCount = 0;
  std::int32_t fValue = 0;
};

}  // namespace keltrix
