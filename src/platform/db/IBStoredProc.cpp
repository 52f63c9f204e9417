/*
 * Looks up a stored procedure's parameters in the system tables, builds an EXECUTE PROCEDURE text
 * from them and runs it with the bound values. Prepare fills params_, callText_ and the
 * parameters' data types; ExecProc calls it when nothing is prepared yet, sends the inputs and
 * writes the returned row back into the output parameters. Both rely on params_ keeping the order
 * of the metadata query, since markers, described columns and values are matched by position.
 */
#include "platform/db/IBStoredProc.h"

#include "platform/text/Cp1251.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBTransaction.h"

namespace keltrix {
namespace {

// Unquoted names are kept upper case in the metadata.
const char kParamsSql[] =
    "SELECT TRIM(RDB$PARAMETER_NAME), RDB$PARAMETER_TYPE FROM RDB$PROCEDURE_PARAMETERS "
    "WHERE RDB$PROCEDURE_NAME = ? AND RDB$PACKAGE_NAME IS NULL "
    "ORDER BY RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER";

// Doubles a quote inside the name so that the result stays one identifier: a"b becomes "a""b".
std::string QuotedName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace

TIBStoredProc::TIBStoredProc(TIBDatabase* database, TIBTransaction* transaction)
    : database_(database), transaction_(transaction) {}

TIBStoredProc::~TIBStoredProc() = default;

std::string TIBStoredProc::CallText() const {
  std::string sql = "EXECUTE PROCEDURE " + QuotedName(UpperCaseCp1251(StoredProcName));
  // Two inputs and one output give "?, ?": an output gets no marker, and without inputs the
  // parentheses are left out as well.
  std::string marks;
  for (int i = 0; i < params_.Count(); ++i)
    if (params_[i].ParamType() == ptInput) marks += marks.empty() ? "?" : ", ?";
  return marks.empty() ? sql : sql + " (" + marks + ")";
}

void TIBStoredProc::Prepare() {
  if (!database_ || !transaction_) throw EDatabaseError("Database or transaction not assigned");
  // Reset first, so a failure further down leaves the object unprepared and the next ExecProc
  // starts over.
  prepared_ = false;
  params_.Clear();
  {
    TKeptStatement lookup;
    lookup.Prepare(*database_, *transaction_, kParamsSql);
    const TVariant name = UpperCaseCp1251(StoredProcName);
    lookup->Execute({&name}, nullptr);
    std::vector<TVariant> row;
    while (lookup->Fetch(row))
      params_.CreateParam(ftUnknown, VariantToText(row[0]),
                          VariantToInteger(row[1]) == 0 ? ptInput : ptOutput);
  }
  callText_ = CallText();
  // The server names a procedure it does not know in its own words.
  statement_.Prepare(*database_, *transaction_, callText_);
  const auto& inputs = statement_->Inputs();
  const auto& outputs = statement_->Outputs();
  // The server describes inputs and outputs in two lists, so each kind advances its own index.
  std::size_t in = 0, out = 0;
  for (int i = 0; i < params_.Count(); ++i) {
    TParam& p = params_[i];
    if (p.ParamType() == ptInput && in < inputs.size()) p.SetDataType(inputs[in++].type);
    if (p.ParamType() == ptOutput && out < outputs.size()) p.SetDataType(outputs[out++].type);
  }
  prepared_ = true;
}

void TIBStoredProc::ExecProc() {
  if (!prepared_) Prepare();
  if (!database_ || !transaction_) throw EDatabaseError("Database or transaction not assigned");
  // After a reconnection the call is prepared again; the parameters stay.
  statement_.Prepare(*database_, *transaction_, callText_);
  // Holds pointers into params_, so the list must not change before Execute returns.
  std::vector<const TVariant*> values;
  for (int i = 0; i < params_.Count(); ++i) {
    const TParam& p = params_[i];
    if (p.ParamType() != ptInput) continue;
    if (!p.Bound()) throw EDatabaseError("No value for parameter '" + p.Name() + "'");
    values.push_back(&p.Value());
  }
  std::vector<TVariant> row;
  statement_->Execute(values, &row);
  std::size_t out = 0;
  for (int i = 0; i < params_.Count(); ++i) {
    TParam& p = params_[i];
    // An output beyond the returned row gets an empty value, so nothing from an earlier run
    // remains.
    if (p.ParamType() == ptOutput) p.SetValue(out < row.size() ? row[out++] : TVariant{});
  }
}

}  // namespace keltrix
