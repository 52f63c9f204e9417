#include "import/ImportTools.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "import/ImportXML.h"
#include "import/LWParser.h"
#include "platform/os/MessageSink.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Strings.h"

namespace keltrix {
namespace {

struct MessageTexts {
  const std::string init = Utf8ToCp1251("Грешка при инициализация в InitKeltrix ");
  const std::string load = Utf8ToCp1251("Грешка при импортване на документи [LoadXMLinData] ");
  const std::string notInitialised = Utf8ToCp1251("библиотеката не е инициализирана (InitKeltrix)");
  const std::string initFailed = Utf8ToCp1251("инициализацията в InitKeltrix не е успяла");
};

const MessageTexts& Texts() {
  static const MessageTexts messages;
  return messages;
}

std::string MessageOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

// The XML road between InitKeltrix and FreeImportDLL.
struct LibraryState {
  std::unique_ptr<TLWXMLParser> walker;
  std::unique_ptr<TLWImport> importer;
  bool ready = false;  // the last InitKeltrixInner succeeded

  // The importer first: its manager commits and closes; then the walker,
  // which writes its simple log. Neither raises.
  void Release() {
    ready = false;
    importer.reset();
    walker.reset();
  }
};

LibraryState& State() {
  static LibraryState state;
  return state;
}

}  // namespace

bool InitKeltrixInner(const TInitArguments& Args) {
  LibraryState& state = State();
  try {
    state.Release();
    state.walker = std::make_unique<TLWXMLParser>();
    state.importer = std::make_unique<TLWImport>();
    TLWXMLParser& walker = *state.walker;
    TLWImport& importer = *state.importer;
    ConnectImportEvents(walker, importer);
    walker.OnLog = Args.OnLog;
    walker.OnProgress = Args.OnProgress;
    SetAppHandle(Args.AppHandle);
    // There is no window-message loop to pump, so the importer gets none.
    std::string errText;
    importer.InitImport(Args.SynonymFile, Args.PersonName, Args.OnLog, Args.DatabaseName, Args.Reserved, 0,
                        Args.AttachRoot, Args.DestName, Args.UseCaches, errText);
    if (!errText.empty()) return false;  // set-up has shown why
    importer.SetInitialized(true);
    importer.SetCloseOnImport(Args.CloseOnImport);
    importer.SetUseInputDate(Args.UseInputDate);
    importer.SetEndDateIn30Days(Args.EndDateIn30Days);
    state.ready = true;
    return true;
  } catch (...) {
    ShowMessage(Texts().init + MessageOf(std::current_exception()));
    return false;
  }
}

bool LoadXMLinData(const std::string& FileList) {
  LibraryState& state = State();
  try {
    TStrings lines;
    lines.SetText(FileList);
    if (lines.Count() == 0) return true;
    if (!state.walker) throw std::runtime_error(Texts().notInitialised);
    if (!state.ready) throw std::runtime_error(Texts().initFailed);
    TLWXMLParser& walker = *state.walker;
    bool imported = false;
    try {
      imported = walker.ImportFileList(lines);
    } catch (...) {
      ShowMessage(Texts().load + MessageOf(std::current_exception()));
    }
    // What the list registered is committed, so its lines go to the log now,
    // whatever the verdict: a process that dies later loses none of them.
    walker.WriteSimpleLog();
    return imported;
  } catch (...) {
    ShowMessage(Texts().load + MessageOf(std::current_exception()));
    return false;
  }
}

std::int32_t ImportESOEDMessage(const std::string& XmlText, const std::string& DatabaseName,
                                const TESOEDMessage* Message, const TImportLogEvent& OnLog) {
  if (!Message) return 0;
  std::int32_t result = 0;
  std::unique_ptr<TLWXMLParser> walker;
  std::unique_ptr<TLWImport> importer;
  try {
    SetAppHandle(0);
    walker = std::make_unique<TLWXMLParser>();
    importer = std::make_unique<TLWImport>();
    ConnectImportEvents(*walker, *importer);
    walker->OnLog = OnLog;
    walker->fESOEDMode = true;
    walker->fServiceURI = Utf16ToCp1251(Message->ServiceURI);
    // A registry that cannot be opened has been reported by set-up; the
    // document event then fails by itself.
    std::string errText;
    importer->InitImport("", "", OnLog, DatabaseName, "", 0, "", "", true, errText);
    importer->SetInitialized(true);
    importer->SetCloseOnImport(false);
    importer->SetUseInputDate(false);
    importer->SetEndDateIn30Days(false);
    importer->SetESOEDMessage(Message);
    walker->ImportXMLText(XmlText);
  } catch (...) {
    // Nothing of this road reaches the host but its result.
  }
  // A registered document is reported also when a later step of the message
  // failed: its row is committed, and a 0 would have the host send the
  // message again and register it twice.
  if (importer)
    for (const TRegisteredDoc& doc : importer->RegisteredDocs())
      if (doc.Id > 0) {
        result = doc.Id;
        break;
      }
  importer.reset();
  walker.reset();
  return result;
}

void FreeImportObjects() {
  SetAppHandle(0);
  State().Release();
}

}  // namespace keltrix
