// Resolutions of registered documents, created through the registry's
// procedure INSERT_NEW_RESOLUTION: an instruction on document DocId from
// the requester (Request) to the person addressed (Pers), with a text, a
// term in days, a deadline and optionally the name of an attached file.
// Plain routines without state of their own; each call fetches a fresh
// parameter set of the procedure and releases it on every path. They work
// inside the manager's long transaction and follow its error convention
// (DBBaseMan.h): with fRaiseErrors set every failure of the manager raises
// from them. Used on the manager's thread only.
//
// Transaction contract:
// - CreateResolution commits retaining after running the procedure, also
//   after a failure it does not raise, so a created resolution is committed
//   before it returns, and so is whatever the caller's transaction held.
// - CreateAnsweredResolution commits retaining again after the answer is
//   recorded: a later rollback of the caller cannot take the answer away.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/DBBaseMan.h"
#include "platform/text/DateTime.h"

namespace keltrix {

// Called once per created resolution, after its commit, with the manager,
// the document id, the new resolution's number, the requester and the
// person addressed. Empty at load; nothing in the library sets it.
using TResolutionCreatedProc = void (*)(TDBBaseMan& DB, std::int32_t DocId, std::int32_t ResNum,
                                        std::int32_t Request, std::int32_t Pers);
extern TResolutionCreatedProc OnResolutionCreated;

// Creates one resolution and returns its number within the document (the
// procedure's Res_Num), or 0.
// - R_flName carries the marks "I" + Name + "@" (when MarkInput and Request
//   differs from InputBy) then "A" + FlName + "@" (when FlName is not
//   empty), and is NULL without a mark. Name is used only in that mark.
// - Starts (or joins) the transaction first; that step always raises.
// - No parameter set from the manager: 0, nothing committed or rolled back.
//   A set without the procedure's parameters raises EDatabaseError
//   "Parameter 'R_Id' not found".
// - The procedure fails: with RaiseOnFail, raises EDatabaseError carrying
//   the manager's fLastError and commits nothing; without it, returns 0
//   after the commit.
std::int32_t CreateResolution(TDBBaseMan& DB, std::int32_t InputBy, const std::string& Name,
                              std::int32_t DocId, std::int32_t Request, std::int32_t Pers,
                              double Term, const std::string& Text, const std::string& FlName,
                              bool MarkInput, TDateTime EndDate, bool RaiseOnFail,
                              std::int32_t CompDesc);

// Creates one resolution (CreateResolution with RaiseOnFail set, the term
// in whole days and the deadline AnswerDate + 1 day), then records its
// answer in RESOLS: res_txt := AnswerText, true_pers := TruePers, Data_ans
// := AnswerDate to the second, and res_c1..res_c3 := the first three
// characters of Codes, a "%" leaving its column untouched. Returns the
// resolution's number, or 0 when none was created (nothing recorded) or
// the answer update failed (the resolution itself stays created and
// committed). The answer update runs on the named query "WQ", which is
// freed afterwards on every path, raising ones included.
std::int32_t CreateAnsweredResolution(TDBBaseMan& DB, std::int32_t InputBy, const std::string& Name,
                                      std::int32_t DocId, std::int32_t Request, std::int32_t Pers,
                                      std::int32_t Term, const std::string& Text,
                                      const std::string& FlName, std::int32_t TruePers,
                                      const std::string& AnswerText, TDateTime AnswerDate,
                                      bool MarkInput, const std::string& Codes,
                                      std::int32_t CompDesc);

}  // namespace keltrix
