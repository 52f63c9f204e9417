/*
 * Runs SQL whose named parameters are bound by position, in the order of the markers. TDataSet
 * drives reading through OpenCursor, FetchRow and CloseCursor. A select is fetched row by row,
 * while the one row of a procedure arrives with its execution and waits in singleton_ for the
 * first fetch.
 */
#include "platform/db/IBQuery.h"

#include "platform/db/IBError.h"
#include "platform/db/IBTransaction.h"
#include "platform/text/Trim.h"

namespace keltrix {

TIBQuery::TIBQuery(TIBTransaction* transaction) : transaction_(transaction) {}

// The base destructor does not close the data set and could no longer reach this class's
// CloseCursor, so closing happens here.
TIBQuery::~TIBQuery() { Unprepare(); }

void TIBQuery::SetSQLText(std::string_view text) {
  Unprepare();
  sql_.SetText(text);
  markers_ = ReplaceParamMarkers(SQLText());
  TParams rebuilt;
  for (const std::string& name : ParamMarkerNames(markers_)) {
    // A name that remains keeps its type, value and bound state; a new one starts as an untyped
    // input.
    if (const TParam* kept = params_.FindParam(name)) {
      TParam& p = rebuilt.CreateParam(kept->DataType(), name, kept->ParamType());
      p.SetValue(kept->Value());
      p.SetBound(kept->Bound());
    } else {
      rebuilt.CreateParam(ftUnknown, name, ptInput);
    }
  }
  params_.Assign(rebuilt);
}

void TIBQuery::Prepare() {
  if (!transaction_) throw EDatabaseError("Transaction not assigned");
  if (!transaction_->DefaultDatabase()) throw EDatabaseError("Database not assigned");
  if (IsBlank(markers_.sql, kBlankTabLineEnds))
    throw EDatabaseError("Empty SQL statement");
  statement_.Prepare(*transaction_->DefaultDatabase(), *transaction_, markers_.sql);
}

void TIBQuery::Unprepare() noexcept {
  // Closing comes first, because CloseCursor still needs the statement that Release gives up.
  Close();
  statement_.Release();
}

// One entry per marker: in "A = :X or B = :X" both point at the value of X. The pointers lead into
// params_, which must not change before Execute has used them.
std::vector<const TVariant*> TIBQuery::BindValues() {
  std::vector<const TVariant*> values;
  values.reserve(markers_.names.size());
  for (const std::string& name : markers_.names) values.push_back(&params_.ParamByName(name).Value());
  return values;
}

void TIBQuery::ExecSQL() {
  Close();
  Prepare();
  statement_->Execute(BindValues(), nullptr);
  statement_->CloseCursor();
}

std::vector<std::unique_ptr<TField>> TIBQuery::OpenCursor() {
  Prepare();
  if (!statement_->IsSelect() && !statement_->IsExecProcedure())
    throw EDatabaseError("The statement returns no rows; it runs through ExecSQL");
  const std::vector<const TVariant*> values = BindValues();
  singletonPending_ = false;
  if (statement_->IsExecProcedure()) {
    statement_->Execute(values, &singleton_);
    // Without output values nothing is pending, and the data set opens empty.
    singletonPending_ = !singleton_.empty();
  } else {
    statement_->Execute(values, nullptr);
  }
  std::vector<std::unique_ptr<TField>> fields;
  for (const TColumnInfo& column : statement_->Outputs())
    fields.push_back(std::make_unique<TField>(column.name, column.type));
  return fields;
}

bool TIBQuery::FetchRow(std::vector<TVariant>& row) {
  if (statement_->IsExecProcedure()) {
    if (!singletonPending_) return false;
    singletonPending_ = false;
    row = std::move(singleton_);
    return true;
  }
  return statement_->Fetch(row);
}

void TIBQuery::CloseCursor() noexcept {
  singletonPending_ = false;
  if (statement_.get()) statement_->CloseCursor();
}

}  // namespace keltrix
