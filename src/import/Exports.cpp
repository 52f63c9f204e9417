// The library's four exports (include/keltrix.h): the C edge over the
// routines of ImportTools. Arguments are copied here, null texts read as
// empty, and nothing thrown inside crosses back to the host.
#include "keltrix.h"

#include <string>

#include "foundation/ODSLog.h"
#include "import/ImportTools.h"

namespace {

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

std::u16string Utf16Text(const uint16_t* text) {
  std::u16string out;
  if (text)
    for (; *text; ++text) out += static_cast<char16_t>(*text);
  return out;
}

keltrix::TImportLogEvent LogEvent(::TImportLogEvent event) {
  if (!event.fn) return {};
  return [event](const std::string& line) { event.fn(event.ctx, line.c_str()); };
}

keltrix::TImportProgressEvent ProgressEvent(::TImportProgressEvent event) {
  if (!event.fn) return {};
  return [event](unsigned char percent) { event.fn(event.ctx, percent); };
}

}  // namespace

extern "C" {

int InitKeltrix(uintptr_t AppHandle, const char* DatabaseName, const char* Reserved, const char* SynonymFile,
                const char* PersonName, const char* AttachRoot, const char* DestName, int UseInputDate,
                int CloseOnImport, int UseCaches, int EndDateIn30Days, ::TImportLogEvent OnLog,
                ::TImportProgressEvent OnProgress) {
  bool ready = false;
  try {
    keltrix::TInitArguments args;
    args.AppHandle = AppHandle;
    args.DatabaseName = Text(DatabaseName);
    args.Reserved = Text(Reserved);
    args.SynonymFile = Text(SynonymFile);
    args.PersonName = Text(PersonName);
    args.AttachRoot = Text(AttachRoot);
    args.DestName = Text(DestName);
    args.UseInputDate = UseInputDate != 0;
    args.CloseOnImport = CloseOnImport != 0;
    args.UseCaches = UseCaches != 0;
    args.EndDateIn30Days = EndDateIn30Days != 0;
    args.OnLog = LogEvent(OnLog);
    args.OnProgress = ProgressEvent(OnProgress);
    ready = keltrix::InitKeltrixInner(args);
  } catch (...) {
  }
  // Whatever set-up gave, debug lines go to the debugger output from now on.
  try {
    keltrix::LogEnabled = true;
    keltrix::InitLog(false, false);
  } catch (...) {
  }
  return ready ? 1 : 0;
}

int ImportFromXML(const char* FileList) {
  try {
    return keltrix::LoadXMLinData(Text(FileList)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int32_t ImportFromESOED(const char* XmlText, const char* DatabaseName, const ::TESOEDMessage* ESOEDMessage,
                        ::TImportLogEvent OnLog) {
  try {
    if (!ESOEDMessage) return 0;
    keltrix::TESOEDMessage message{Utf16Text(ESOEDMessage->MessageDate), Utf16Text(ESOEDMessage->ServiceURI),
                                   Utf16Text(ESOEDMessage->CorrelationID), Utf16Text(ESOEDMessage->DocumentURI)};
    return keltrix::ImportESOEDMessage(Text(XmlText), Text(DatabaseName), &message, LogEvent(OnLog));
  } catch (...) {
    return 0;
  }
}

void FreeImportDLL(void) {
  try {
    keltrix::FreeImportObjects();
  } catch (...) {
  }
}

}  // extern "C"
