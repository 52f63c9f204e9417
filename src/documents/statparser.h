// tstatparser: the pending states of a service's state algorithm, read from
// the rows of PNDSTGROUPS joined with PNDSTATES. It builds a table of state
// records grouped by runs of equal group number (in row order, so a group
// number that comes back after another starts a new group) and a list of
// state names with their ids that ends with two fixed pseudo-states. The
// parser owns its records and names; it keeps no data set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/DataSet.h"

namespace keltrix {

// One state of a group. NameIndex is the position of the state's entry in
// the name list at the moment it was added; removing the pseudo-state
// entries at the end of a parse does not change it.
struct TPendingState {
  std::int32_t NameIndex = 0;
  std::int32_t StepNum = 0;    // pndstgr_stnum
  std::int32_t Color = 0;      // pndst_color
  std::int32_t Icon = 0;       // pndst_icon
  std::int32_t NextGroup = 0;  // pndstgr_nextstgrp
  std::int32_t GroupNum = 0;   // PNDSTGR_GROUPNUM
  std::int32_t ActionId = 0;   // pndstgr_actionid
  std::int32_t StateId = 0;    // pndst_id
  std::int32_t SpuId = 0;      // PNDSTGR_SPUID
};

// The pseudo-states every parse ends the name list with.
constexpr std::int32_t kManualStateChange = 900000;  // "Ръчна промяна на състоянието"
constexpr std::int32_t kCancelledState = 900001;  // "Анулиране"

class tstatparser {
 public:
  // fStates[group][position]: a cell holds a record or nothing.
  using TStateTable = std::vector<std::vector<std::unique_ptr<TPendingState>>>;
  // fNames: (name, state id) in the order added; duplicates are kept.
  using TNameList = std::vector<std::pair<std::string, std::int32_t>>;

  // Releases every record and name (the destructor does the same).
  void Clear();

  // Reads every row of the open DataSet (borrowed; left at its end). It must
  // offer the columns pndstgr_groupnum, pndstgr_stnum, pndst_id, pndst_txt,
  // pndst_color, pndst_icon, pndstgr_actionid, PNDSTGR_SPUID and
  // pndstgr_nextstgrp (null reads as 0, a null name as ""). Then the first
  // entries with the ids 900000 and 900001 leave the name list and both
  // pseudo-states are appended. Does not clear first: a second parse appends
  // its names and replaces the records in the cells it fills. A missing
  // column or a failing data set raises the data-access failure; what was
  // added before it stays.
  void Parse(TDataSet& DataSet);

  // Makes a record of DataSet's current row, appends its name, puts the
  // record at [Group][Position] (growing the table, releasing a record that
  // was there) and returns it; the parser owns it. A negative Group or
  // Position raises std::out_of_range before anything is read.
  TPendingState& AddState(int Group, int Position, TDataSet& DataSet);

  const TStateTable& States() const { return fStates; }
  const TNameList& Names() const { return fNames; }
  int NameCount() const { return static_cast<int>(fNames.size()); }
  // The state id of name entry Index; std::out_of_range past the end.
  std::int32_t NameId(int Index) const { return fNames.at(Index).second; }
  const std::string& NameText(int Index) const { return fNames.at(Index).first; }

 private:
  void RemoveFirstName(std::int32_t Id);

  TStateTable fStates;
  TNameList fNames;
};

}  // namespace keltrix
