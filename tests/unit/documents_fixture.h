// A fresh sample registry for the document tests, the manager under test
// and a second connection of this process that reads only what has been
// committed (the transaction is read committed). Rows come back as texts:
// VariantToText of each value, NULL as "<null>".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestRegistry.h"
#include "foundation/IBXMan.h"

namespace keltrix::test {

using Rows = std::vector<std::vector<std::string>>;

// Every row of SQL read through DB (on the named query "__rows").
inline Rows ReadRows(TDBBaseMan& DB, const std::string& SQL) {
  Rows rows;
  TDataSet* ds = DB.GetDS("__rows", SQL, true, false);
  if (!ds) throw std::runtime_error("cannot read: " + DB.fLastError);
  for (; !ds->Eof(); ds->Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < ds->FieldCount(); ++i)
      row.push_back(ds->Fields(i).IsNull() ? "<null>" : ds->Fields(i).AsString());
    rows.push_back(std::move(row));
  }
  DB.FreeDS("__rows");
  return rows;
}

class DocumentsFixture : public ::testing::Test {
 protected:
  std::unique_ptr<TIBXMan> Connect() { return std::make_unique<TIBXMan>(reg_.path(), "", ""); }

  TIBXMan& Db() {
    if (!db_) db_ = Connect();
    return *db_;
  }
  // What other connections see: committed rows only.
  Rows Committed(const std::string& SQL) {
    if (!reader_) reader_ = Connect();
    return ReadRows(*reader_, SQL);
  }
  // The first column of the first committed row; "" when there is none.
  std::string CommittedValue(const std::string& SQL) {
    const Rows rows = Committed(SQL);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
  }
  // Runs SQL on the manager under test and commits it (retaining).
  void Exec(const std::string& SQL) {
    ASSERT_TRUE(Db().ExecSQL("__exec", SQL)) << Db().fLastError;
    Db().FreeDS("__exec");
    ASSERT_TRUE(Db().Commit(true));
  }
  // The next COUNT calls of PROCEDURE fail with MESSAGE (negative: every call).
  void PlanFailure(const std::string& procedure, int count, const std::string& message) {
    Exec("update or insert into test_faults (tf_proc, tf_count, tf_message) values ('" + procedure +
         "', " + std::to_string(count) + ", " + SqlQuote(message) + ") matching (tf_proc)");
  }

  TestRegistry reg_;
  std::unique_ptr<TIBXMan> db_;
  std::unique_ptr<TIBXMan> reader_;
};

}  // namespace keltrix::test
