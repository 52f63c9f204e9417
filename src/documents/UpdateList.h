// TUpdateList: the SET list of one UPDATE statement, built assignment by
// assignment, each column named once. The server refuses an UPDATE that
// names a column twice, so a column assigned again keeps the place of its
// first assignment and takes the value of the last one. Values travel as
// parameters named "prm" + column (the manager's SQL fragment convention);
// column names and expressions are spliced into the text, so they must be
// program constants, never input.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/DBBaseMan.h"
#include "platform/db/Params.h"

namespace keltrix {

class TUpdateList {
 public:
  struct TAssignment {
    std::string Column;
    TFieldType Type = ftUnknown;
    TVariant Value;          // bound as "prm" + Column
    std::string Expression;  // spliced instead of a value when not empty
  };

  // Column := Value (null included).
  void Set(const std::string& Column, TFieldType Type, TVariant Value);
  // Column := Expression, an SQL expression of the row's own columns.
  void SetExpression(const std::string& Column, const std::string& Expression);
  // Appends Other's assignments in their order, under the same rule.
  void Append(const TUpdateList& Other);

  bool Empty() const { return items_.empty(); }
  const std::vector<TAssignment>& Items() const { return items_; }
  // The assignment of Column (without regard to case), nullptr when none.
  const TAssignment* Find(const std::string& Column) const;

  // "update TABLE set C1 = :prmC1, C2 = EXPR where K1 = :prmK1 and K2 = ..."
  // for integer keys; Params receives one parameter per value and key.
  std::string Statement(const TDBBaseMan& DB, const std::string& Table,
                        const std::vector<std::pair<std::string, std::int32_t>>& Keys,
                        TParams& Params) const;

 private:
  TAssignment& Slot(const std::string& Column);

  std::vector<TAssignment> items_;
};

}  // namespace keltrix
