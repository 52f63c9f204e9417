/*
 * Collects column assignments and renders them as one UPDATE statement with its parameters. Every
 * change goes through Slot, which finds a column without regard to case or adds it at the end, and
 * Statement then walks the list in that order. An empty Expression is what marks an assignment as
 * a bound value.
 */
#include "documents/UpdateList.h"

#include "platform/text/Cp1251.h"

namespace keltrix {

TUpdateList::TAssignment& TUpdateList::Slot(const std::string& Column) {
  for (TAssignment& item : items_)
    if (SameText(item.Column, Column)) return item;
  items_.push_back(TAssignment{Column, ftUnknown, {}, {}});
  // The reference is good only until the next column is added, since growth may move the items.
  return items_.back();
}

void TUpdateList::Set(const std::string& Column, TFieldType Type, TVariant Value) {
  TAssignment& item = Slot(Column);
  item.Type = Type;
  item.Value = std::move(Value);
  // A leftover expression would win over the new value in Statement.
  item.Expression.clear();
}

void TUpdateList::SetExpression(const std::string& Column, const std::string& Expression) {
  TAssignment& item = Slot(Column);
  item.Type = ftUnknown;
  item.Value = std::monostate{};
  item.Expression = Expression;
}

void TUpdateList::Append(const TUpdateList& Other) {
  for (const TAssignment& item : Other.items_) {
    if (item.Expression.empty())
      Set(item.Column, item.Type, item.Value);
    else
      SetExpression(item.Column, item.Expression);
  }
}

const TUpdateList::TAssignment* TUpdateList::Find(const std::string& Column) const {
  for (const TAssignment& item : items_)
    if (SameText(item.Column, Column)) return &item;
  return nullptr;
}

// Needs at least one assignment for valid SQL, and at least one key: without keys there is no
// where clause and the update reaches every row.
std::string TUpdateList::Statement(const TDBBaseMan& DB, const std::string& Table,
                                   const std::vector<std::pair<std::string, std::int32_t>>& Keys,
                                   TParams& Params) const {
  std::string sql = "update " + Table + " set ";
  std::string cond;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const TAssignment& item = items_[i];
    if (i > 0) sql += ", ";
    if (item.Expression.empty()) {
      DB.BuildCondition(Params, item.Column, item.Type, item.Value, 2, cond);
      sql += cond;
    } else {
      sql += item.Column + " = " + item.Expression;
    }
  }
  for (std::size_t i = 0; i < Keys.size(); ++i) {
    DB.BuildCondition(Params, Keys[i].first, ftInteger, TVariant(std::int64_t{Keys[i].second}), 2,
                      cond);
    sql += (i == 0 ? " where " : " and ") + cond;
  }
  return sql;
}

}  // namespace keltrix
