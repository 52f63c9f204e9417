/*
 * Resolves links to queries that may be gone, and builds SQL fragments together with the
 * parameters they mention. Each fragment builder creates the parameter and writes its prefixed
 * name into the text in one step, so the two cannot drift apart.
 */
#include "foundation/DBBaseMan.h"

#include "platform/db/IBError.h"

namespace keltrix {
namespace {

template <typename T>
T& Live(const std::weak_ptr<T>& link, const std::string& name) {
  if (const std::shared_ptr<T> target = link.lock()) return *target;  // the manager keeps it alive
  // A default-constructed link has an empty name, which selects the first message.
  throw EDatabaseError(name.empty() ? std::string("No dataset linked") : name + " dataset was freed");
}

}  // namespace

TDataSet& TDSRef::DataSet() const { return Live(fDataSet, fName); }

TParams& TDSRef::Params() const { return Live(fParams, fName); }

std::string TDBBaseMan::NormalizeParamName(const std::string& FieldName) {
  std::string name = FieldName;
  for (char& c : name)
    if (c == '.') c = '_';
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

void TDBBaseMan::BuildCondition(TParams& Params, const std::string& FieldName,
                                TFieldType FieldType, const TVariant& Value, std::uint16_t Match,
                                std::string& Cond) const {
  // With the prefix ":", a text field "d.name" and Match 0 give the parameter "prmd_name" and the
  // condition "d.name starting :prmd_name".
  const std::string name = "prm" + NormalizeParamName(FieldName);
  Params.CreateParam(FieldType, name, ptInputOutput).SetValue(Value);
  const char* op = " = ";
  if (FieldType == ftString && Match == 0) op = " starting ";
  if (FieldType == ftString && Match == 1) op = " containing ";
  Cond = FieldName + op + fParamPrefix + name;
}

void TDBBaseMan::AddInsertField(TParams& Params, const std::string& FieldName,
                                TFieldType FieldType, const TVariant& Value, std::string& Fields,
                                std::string& Values) const {
  const std::string name = "prm" + FieldName;
  Params.CreateParam(FieldType, name, ptInputOutput).SetValue(Value);
  // Adding A and then B, with the prefix ":", gives Fields "A,B" and Values ":prmA,:prmB".
  Fields = Fields.empty() ? FieldName : Fields + "," + FieldName;
  Values = Values.empty() ? fParamPrefix + name : Values + "," + fParamPrefix + name;
}

}  // namespace keltrix
