/*
 * Keeps one process-wide numbering mode and derives each document's numbering kind from it.
 * LoadNumberingMode queries the stored keyword and hands the row to ApplyNumberingMode, which
 * turns it into a mode number. NumberingKind then reads that shared mode on each call, so a reload
 * changes the results of later calls.
 */
#include "foundation/hownum.h"

#include <array>
#include <string_view>

#include "foundation/ODSLog.h"
#include "platform/text/Cp1251.h"

namespace keltrix {

TNumberingMode NumberingMode = 0;

namespace {

// The keywords of modes 2 to 17, in that order; mode 1 has none.
constexpr std::array<std::string_view, 16> kModeKeywords = {
    "REGIND",     "PRIORRID",  "DESTRID",    "SERVICEDR",  "REGINDONE",     "REGINDINOUT",
    "FRMS",       "DOCREGINDINOUT", "CLASSRID", "DRSERVICE", "MANUAL",      "PREFREGIND",
    "RIPREFRC",   "REGINDPREF", "REGINDPREFCNT", "PREFSERVREGID"};

}  // namespace

void LoadNumberingMode(const TGetDSFunc& GetDS) {
  // Set before the query, so an empty GetDS, a null data set or a missing row all end in mode 1.
  NumberingMode = 1;
  if (!GetDS) return;
  try {
    if (TDataSet* ds = GetDS("Select sys_str from system_strings where sys_id=9", true))
      ApplyNumberingMode(*ds);
  } catch (const std::exception& e) {
    NumberingMode = 1;
    LogError("LoadNumberingMode", e);
  } catch (...) {
    NumberingMode = 1;
    Log("LoadNumberingMode exception : unknown");
  }
}

void ApplyNumberingMode(TDataSet& DS) {
  if (DS.IsEmpty() || DS.Eof() || DS.FieldCount() == 0 || DS.Fields(0).IsNull()) return;
  const std::string keyword = UpperCaseAscii(DS.Fields(0).AsString());
  NumberingMode = 1;
  // The position gives the mode, so reordering the table changes stored meanings: "REGIND" at 0
  // gives 2, "PREFSERVREGID" at 15 gives 17.
  for (std::size_t i = 0; i < kModeKeywords.size(); ++i)
    if (keyword == kModeKeywords[i]) NumberingMode = static_cast<TNumberingMode>(i + 2);
}

TNumberingKind NumberingKind(std::int32_t RegIndId, std::int32_t ServiceId, std::int32_t ParentId) {
  // A parent outranks the mode's own rule, whatever the other ids are.
  if (ParentId != 0) return NumberingMode == 8 ? 9 : 5;
  switch (NumberingMode) {
    case 0:
    case 1: return ServiceId != 0 ? 1 : 2;
    case 2: return 3;
    case 3: return RegIndId > 0 ? 3 : ServiceId != 0 ? 1 : 2;
    case 4: return 6;
    case 5: return ServiceId > 0 ? 1 : 6;
    case 6: return 7;
    case 7: return 8;
    case 8: return 7;
    // Unlike mode 3, a RegIndId of -1 counts here and gives 8.
    case 9: return RegIndId != 0 ? 8 : 2;
    case 10: return 10;
    case 11: return RegIndId > 0 ? 6 : 1;
    case 12: return 4;
    case 13: return 11;
    case 14: return 13;
    case 15: return 14;
    case 16: return 15;
    case 17: return ServiceId > 0 ? 16 : 11;
    default: return 3;
  }
}

void ResetNumberingModeForTest() { NumberingMode = 0; }

}  // namespace keltrix
