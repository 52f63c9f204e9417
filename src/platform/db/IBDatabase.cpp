#include "platform/db/IBDatabase.h"

#include <ibase.h>

#include "platform/text/Cp1251.h"
#include "platform/db/IBError.h"
#include "platform/db/StatementTrace.h"
#include "platform/db/IBTransaction.h"

namespace keltrix {
namespace {

void AddItem(std::string& dpb, char item, const std::string& value) {
  if (value.size() > 255) throw EDatabaseError("A connection parameter is longer than 255 bytes");
  dpb += item;
  dpb += static_cast<char>(value.size());
  dpb += value;
}

void Trace(TTraceEvent::Kind kind, const ISC_STATUS* status, const TIBDatabase* database) {
  if (!TStatementTrace::Active()) return;
  TTraceEvent event;
  event.kind = kind;
  event.ok = !StatusFailed(status);
  event.database = reinterpret_cast<std::uintptr_t>(database);
  TStatementTrace::Add(std::move(event));
}

// Raises the failure of an attach. Its text comes from the client library in
// the process's character set, echoing the file name given in UTF-8; a text
// that reads as UTF-8 is brought to CP1251 like every other text.
void CheckAttach(const ISC_STATUS* status) {
  if (!StatusFailed(status)) return;
  const EIBError failure = EIBError::FromStatus(status);
  const std::string text = Utf8ToCp1251(failure.what());
  if (Cp1251ToUtf8(text) != failure.what()) throw failure;
  throw EIBError(text, failure.SQLCode(), failure.Codes());
}

}  // namespace

TIBDatabase::~TIBDatabase() {
  Close();
  for (TIBTransaction* t : transactions_) t->database_ = nullptr;
}

void TIBDatabase::Open() {
  if (Connected()) return;
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  AddItem(dpb, isc_dpb_lc_ctype, "WIN1251");
  for (int i = 0; i < Params.Count(); ++i) {
    const std::string name = Params.Name(i);
    if (SameText(name, "User_Name"))
      AddItem(dpb, isc_dpb_user_name, Cp1251ToUtf8(Params.ValueFromIndex(i)));
    else if (SameText(name, "PASSWORD"))
      AddItem(dpb, isc_dpb_password, Cp1251ToUtf8(Params.ValueFromIndex(i)));
    else
      throw EDatabaseError("Unknown connection parameter " + name);
  }
  // The client library reads the name and the login in the process's
  // character set, UTF-8 on this system.
  const std::string name = Cp1251ToUtf8(DatabaseName);
  ISC_STATUS_ARRAY status{};
  isc_db_handle handle = 0;
  isc_attach_database(status, 0, name.c_str(), &handle, static_cast<short>(dpb.size()),
                      dpb.data());
  Trace(TTraceEvent::Kind::Attach, status, this);
  CheckAttach(status);
  handle_ = handle;
  ++generation_;
  ++metadataGeneration_;
}

void TIBDatabase::Close() noexcept {
  if (!Connected()) return;
  for (TIBTransaction* t : transactions_) t->RollbackQuietly();
  ISC_STATUS_ARRAY status{};
  isc_detach_database(status, &handle_);
  Trace(TTraceEvent::Kind::Detach, status, this);
  handle_ = 0;  // a failed detach leaves nothing we could still use
  // The detach has released the kept handles; forgetting them now calls nothing.
  statements_.Clear();
}

void TIBDatabase::MetadataChanged() noexcept {
  statements_.Clear();
  ++metadataGeneration_;
}

void TIBDatabase::Check(const std::intptr_t* status) {
  if (!StatusFailed(status)) return;
  EIBError failure = EIBError::FromStatus(status);
  if (failure.ConnectionLost()) Close();
  throw failure;
}

}  // namespace keltrix
