#include "platform/db/IBTransaction.h"

#include <ibase.h>

#include <algorithm>

#include "platform/text/Cp1251.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"

namespace keltrix {
namespace {

std::string TransactionBlock(const TStrings& lines) {
  static const struct {
    const char* name;
    char item;
  } kItems[] = {
      {"read_committed", isc_tpb_read_committed}, {"rec_version", isc_tpb_rec_version},
      {"no_rec_version", isc_tpb_no_rec_version}, {"nowait", isc_tpb_nowait},
      {"wait", isc_tpb_wait},                     {"concurrency", isc_tpb_concurrency},
      {"consistency", isc_tpb_consistency},       {"read", isc_tpb_read},
      {"write", isc_tpb_write},
  };
  std::string tpb(1, static_cast<char>(isc_tpb_version3));
  bool accessGiven = false;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    bool known = false;
    for (const auto& item : kItems) {
      if (!SameText(line, item.name)) continue;
      tpb += item.item;
      accessGiven = accessGiven || item.item == isc_tpb_read || item.item == isc_tpb_write;
      known = true;
    }
    if (!known) throw EDatabaseError("Unknown transaction parameter " + line);
  }
  if (!accessGiven) tpb += static_cast<char>(isc_tpb_write);
  return tpb;
}

}  // namespace

TIBTransaction::~TIBTransaction() {
  RollbackQuietly();
  SetDefaultDatabase(nullptr);
}

void TIBTransaction::SetDefaultDatabase(TIBDatabase* database) {
  if (database_ == database) return;
  if (database_) {
    auto& list = database_->transactions_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  database_ = database;
  if (database_) database_->transactions_.push_back(this);
}

void TIBTransaction::StartTransaction() {
  if (InTransaction()) throw EDatabaseError("Transaction is active");
  if (!database_ || !database_->Connected()) throw EDatabaseError("Database not connected");
  const std::string tpb = TransactionBlock(Params);
  ISC_STATUS_ARRAY status{};
  isc_tr_handle handle = 0;
  isc_start_transaction(status, &handle, 1, database_->Handle(), static_cast<unsigned short>(tpb.size()),
                        tpb.data());
  CheckStatus(status);
  handle_ = handle;
  ++generation_;
}

void TIBTransaction::RequireActive() const {
  if (!InTransaction()) throw EDatabaseError("Transaction is not active");
}

void TIBTransaction::Commit() {
  RequireActive();
  ISC_STATUS_ARRAY status{};
  isc_commit_transaction(status, &handle_);
  CheckStatus(status);
}

void TIBTransaction::CommitRetaining() {
  RequireActive();
  ISC_STATUS_ARRAY status{};
  isc_commit_retaining(status, &handle_);
  CheckStatus(status);
}

void TIBTransaction::Rollback() {
  RequireActive();
  ISC_STATUS_ARRAY status{};
  isc_rollback_transaction(status, &handle_);
  CheckStatus(status);
}

void TIBTransaction::RollbackRetaining() {
  RequireActive();
  ISC_STATUS_ARRAY status{};
  isc_rollback_retaining(status, &handle_);
  CheckStatus(status);
}

void TIBTransaction::RollbackQuietly() noexcept {
  if (!InTransaction()) return;
  ISC_STATUS_ARRAY status{};
  isc_rollback_transaction(status, &handle_);
  handle_ = 0;  // whatever the server said, the handle is of no further use
}

}  // namespace keltrix
