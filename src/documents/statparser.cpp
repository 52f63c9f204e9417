/*
 * Turns the joined rows of a data set into a two-level table of state records and a flat list of
 * names. The parse loop derives each cell's coordinates from changes in the group number and hands
 * them, with the current row, to the record builder, which fills both containers. The name list is
 * then finished with two fixed entries.
 */
#include "documents/statparser.h"

#include <algorithm>
#include <stdexcept>

#include "platform/text/Cp1251.h"

namespace keltrix {

namespace {

std::int32_t IntField(TDataSet& DataSet, const char* Name) {
  return static_cast<std::int32_t>(DataSet.FieldByName(Name).AsInteger());
}

}  // namespace

void tstatparser::Clear() {
  fStates.clear();
  fNames.clear();
}

void tstatparser::Parse(TDataSet& DataSet) {
  DataSet.First();
  // The first row's number seeds the comparison, so that row opens group 0 and not group 1. An
  // empty set gives only the two fixed names.
  std::int32_t groupNum = DataSet.Eof() ? 0 : IntField(DataSet, "pndstgr_groupnum");
  int group = 0;
  int position = 0;
  for (; !DataSet.Eof(); DataSet.Next()) {
    const std::int32_t rowGroup = IntField(DataSet, "pndstgr_groupnum");
    // Rows numbered 5, 5, 7, 5 land in the cells [0][0], [0][1], [1][0] and [2][0].
    if (rowGroup != groupNum) {
      groupNum = rowGroup;
      ++group;
      position = 0;
    }
    AddState(group, position, DataSet);
    ++position;
  }
  static const std::string manualName = Utf8ToCp1251("Ръчна промяна на състоянието");
  static const std::string cancelledName = Utf8ToCp1251("Анулиране");
  // On a repeated parse this takes out the previous parse's entries, so that the pseudo-states
  // move to the end.
  RemoveFirstName(kManualStateChange);
  RemoveFirstName(kCancelledState);
  fNames.emplace_back(manualName, kManualStateChange);
  fNames.emplace_back(cancelledName, kCancelledState);
}

void tstatparser::RemoveFirstName(std::int32_t Id) {
  const auto it = std::find_if(fNames.begin(), fNames.end(),
                               [Id](const auto& entry) { return entry.second == Id; });
  if (it != fNames.end()) fNames.erase(it);
}

TPendingState& tstatparser::AddState(int Group, int Position, TDataSet& DataSet) {
  if (Group < 0 || Position < 0) throw std::out_of_range("tstatparser.AddState: negative cell");
  auto state = std::make_unique<TPendingState>();
  state->StepNum = IntField(DataSet, "pndstgr_stnum");
  state->StateId = IntField(DataSet, "pndst_id");
  fNames.emplace_back(DataSet.FieldByName("pndst_txt").AsString(), state->StateId);
  state->NameIndex = static_cast<std::int32_t>(fNames.size() - 1);
  state->Color = IntField(DataSet, "pndst_color");
  state->Icon = IntField(DataSet, "pndst_icon");
  state->ActionId = IntField(DataSet, "pndstgr_actionid");
  state->GroupNum = IntField(DataSet, "PNDSTGR_GROUPNUM");
  state->SpuId = IntField(DataSet, "PNDSTGR_SPUID");
  state->NextGroup = IntField(DataSet, "pndstgr_nextstgrp");

  // Both levels only grow, so records of an earlier, longer parse stay in the cells not filled
  // now.
  if (static_cast<int>(fStates.size()) < Group + 1) fStates.resize(Group + 1);
  auto& cells = fStates[Group];
  if (static_cast<int>(cells.size()) < Position + 1) cells.resize(Position + 1);
  cells[Position] = std::move(state);
  return *cells[Position];
}

}  // namespace keltrix
