// The numbering mode of the registry (row 9 of system_strings), held
// process-wide and shared by every importer, and the numbering kind derived
// from it for each document: the D_HOW code that INSERT_NEW_DOC receives.
// Used on the host's calling thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/DataSet.h"

namespace keltrix {

// 1 to 17 (see the keyword table in hownum.cpp); 0 until first loaded,
// which every rule treats like 1.
using TNumberingMode = std::uint8_t;
// How one document's number is formed: 1 service counter, 2 document-type
// counter, 3 registration-index counter, 4 manual, 5 follow-up of a parent,
// 6 department and registration index, 7 registration index number 1,
// 8 registration index 1 incoming / 2 outgoing, 9 follow-up under mode 8,
// 10 class and registration index, 11 prefix table and registration index,
// 13 index prefix, prefix table and the index's counter, 14 index prefix,
// prefix table and a counter for the pair, 15 index prefix and the prefix
// table's counter it names, 16 service and registration index. Never 12.
using TNumberingKind = int;

// Runs an SQL text and returns the data set (borrowed, owned by whoever
// runs it) or nullptr; the Boolean asks for it opened.
using TGetDSFunc = std::function<TDataSet*(const std::string& SQL, bool Open)>;

extern TNumberingMode NumberingMode;

// NumberingMode := 1, then, when GetDS is set, the mode named by the first
// row of "Select sys_str from system_strings where sys_id=9". Never raises:
// a failure leaves mode 1 and is written to the debug log.
void LoadNumberingMode(const TGetDSFunc& GetDS);

// Sets NumberingMode from field 0 of DS's current row: the keyword raised to
// upper case (a-z only), compared exactly (nothing trimmed); a text that is
// no keyword gives 1. No row, no field or a null value changes nothing.
void ApplyNumberingMode(TDataSet& DS);

// The kind for a document under NumberingMode. ParentId not 0 gives a
// follow-up kind; where the rule asks for an id "given", a negative id
// counts as given for the "not 0" tests and as missing for the "> 0" tests.
TNumberingKind NumberingKind(std::int32_t RegIndId, std::int32_t ServiceId, std::int32_t ParentId);

// Tests: the mode back to 0, as at load.
void ResetNumberingModeForTest();

}  // namespace keltrix
