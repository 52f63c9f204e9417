// The routines behind the library's four exports, and the library's state
// between the calls: the walker and the importer of the XML road, which live
// from InitKeltrixInner to FreeImportObjects. The exchange road makes its
// own pair for each message and leaves that state alone. The host makes one
// call at a time, from one thread; no lock is taken.
//
// Texts are CP1251. Failures are shown as messages (ShowMessage) and end in
// the results below; none of these routines raises.
#pragma once

#include <cstdint>
#include <string>

#include "import/ESOEDMessage.h"
#include "import/ImportEvents.h"

namespace keltrix {

// The arguments of InitKeltrix, as InitKeltrixInner passes them on.
struct TInitArguments {
  std::uintptr_t AppHandle = 0;  // owner of the messages; kept, no effect
  std::string DatabaseName;
  std::string Reserved;          // no effect
  std::string SynonymFile;
  std::string PersonName;
  std::string AttachRoot;
  std::string DestName;
  bool UseInputDate = false;
  bool CloseOnImport = false;
  bool UseCaches = false;
  bool EndDateIn30Days = false;
  TImportLogEvent OnLog;
  TImportProgressEvent OnProgress;
};

// Sets the XML road up: a walker and an importer wired to its events, the
// importer set up against the registry. A pair left by an earlier call is released
// first (its work committed, its simple log written). Returns true when
// set-up succeeded. False when the importer could not open the registry or
// read its procedures (set-up has said why) or after any other failure,
// shown as "Грешка при инициализация в InitKeltrix " + its message; the
// objects made so far stay until FreeImportObjects.
bool InitKeltrixInner(const TInitArguments& Args);

// Imports the files named by FileList, one per line (CR LF, LF or CR ends a
// line; a last line end adds no line; lines are not trimmed). True for no
// lines. Otherwise the walker's verdict on the list; false, with the
// message "Грешка при импортване на документи [LoadXMLinData] " + the
// reason, when InitKeltrixInner did not succeed or the walk let a failure
// through. After the walk, whatever its verdict, the simple-log lines it
// buffered are written to the log's file; when that fails, its reason is
// shown the same way (also after a walk that had failed), the call returns
// false and the lines stay buffered for the next write.
bool LoadXMLinData(const std::string& FileList);

// Imports one exchange message given as XML text into DatabaseName with a
// walker and an importer of its own (caches on), released before it
// returns, the importer first. Returns the id of the first document
// registered, also when a later step of the message failed; 0 when none
// was, when Message is null, or after a failure before any registration.
// Shows no message of its own.
std::int32_t ImportESOEDMessage(const std::string& XmlText, const std::string& DatabaseName,
                                const TESOEDMessage* Message, const TImportLogEvent& OnLog);

// Releases the XML road's importer (committing its work and closing its
// connection), then its walker (writing its simple log). Nothing to release
// is no failure; so a second call does nothing.
void FreeImportObjects();

}  // namespace keltrix
