/*
 * Drives a cursor supplied by the subclass and keeps the rows it has read, so going back needs no
 * second read. Open reads the first row at once; Next reads on only when the kept rows run out,
 * and ShowRow copies the current row into the fields. Rows count from 1, and the current one sits
 * at index recNo_ - base_.
 */
#include "platform/db/DataSet.h"

#include "platform/text/Cp1251.h"
#include "platform/db/IBError.h"

namespace keltrix {

void TDataSet::Open() {
  if (active_) return;
  fields_ = OpenCursor();
  rows_.clear();
  base_ = 1;
  recNo_ = 0;
  rowsRead_ = 0;
  allRead_ = false;
  active_ = true;
  try {
    eof_ = !FetchOne();
  } catch (...) {
    // active_ is already true here; otherwise Close would return early and leave the cursor open.
    Close();
    throw;
  }
  if (!eof_) recNo_ = 1;
  ShowRow();
}

void TDataSet::Close() noexcept {
  if (!active_) return;
  CloseCursor();
  active_ = false;
  fields_.clear();
  rows_.clear();
  recNo_ = 0;
  rowsRead_ = 0;
  eof_ = true;
}

bool TDataSet::FetchOne() {
  if (allRead_) return false;
  std::vector<TVariant> row;
  if (!FetchRow(row)) {
    allRead_ = true;
    return false;
  }
  rows_.push_back(std::move(row));
  ++rowsRead_;
  return true;
}

void TDataSet::ShowRow() {
  const int index = recNo_ - base_;
  const bool onRow = recNo_ > 0 && index >= 0 && index < static_cast<int>(rows_.size());
  for (std::size_t i = 0; i < fields_.size(); ++i)
    fields_[i]->SetCurrentValue(onRow ? rows_[index][i] : TVariant{});
}

void TDataSet::First() {
  if (!active_) throw EDatabaseError("Cannot perform this operation on a closed dataset");
  if (rowsRead_ == 0) return;
  if (base_ > 1) throw EDatabaseError("Operation not allowed on a unidirectional dataset");
  recNo_ = 1;
  eof_ = false;
  ShowRow();
}

void TDataSet::Next() {
  if (!active_) throw EDatabaseError("Cannot perform this operation on a closed dataset");
  if (eof_) return;
  // With rows 1 to 3 kept and base_ 1, row 2 gives 2 < 3 and needs no fetch; row 3 gives 3 < 3, so
  // one is tried.
  if (recNo_ - base_ + 1 < static_cast<int>(rows_.size()) || FetchOne()) {
    ++recNo_;
    if (uniDirectional_ && recNo_ > base_) {
      // Keep only the current row.
      rows_.erase(rows_.begin(), rows_.begin() + (recNo_ - base_));
      base_ = recNo_;
    }
    ShowRow();
  } else {
    // recNo_ and the fields stay on the last row.
    eof_ = true;
  }
}

int TDataSet::MoveBy(int distance) {
  if (!active_) throw EDatabaseError("Cannot perform this operation on a closed dataset");
  int moved = 0;
  for (; distance > 0 && !eof_; --distance) {
    const int before = recNo_;
    Next();
    // The step that only finds the end is not counted: from row 2 of 3, MoveBy(5) returns 1.
    if (recNo_ != before) ++moved;
  }
  for (; distance < 0 && recNo_ > 1; ++distance) {
    if (recNo_ <= base_) throw EDatabaseError("Operation not allowed on a unidirectional dataset");
    --recNo_;
    --moved;
    eof_ = false;
  }
  ShowRow();
  return moved;
}

int TDataSet::RecNo() const { return active_ && rowsRead_ > 0 ? recNo_ : 0; }

void TDataSet::FetchAll() {
  if (!active_) return;
  while (FetchOne()) {
  }
}

TField* TDataSet::FindField(std::string_view name) {
  for (auto& field : fields_)
    if (SameText(field->FieldName(), name)) return field.get();
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) {
  if (TField* f = FindField(name)) return *f;
  throw EDatabaseError("Field '" + std::string(name) + "' not found");
}

}  // namespace keltrix
