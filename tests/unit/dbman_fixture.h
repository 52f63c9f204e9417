// A fresh sample registry with a few objects of the data-access tests, and
// the captured debug-log lines. Objects are made through isql-fb before this
// process connects (the embedded engine opens a file in one process only).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TestRegistry.h"
#include "foundation/IBXMan.h"

namespace keltrix::test {

inline const char* const kTestObjects = R"(SET TERM ^ ;
CREATE TABLE t_items (
  id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), amount DOUBLE PRECISION,
  price NUMERIC(12,2), dt TIMESTAMP, d DATE, memo BLOB SUB_TYPE TEXT, flag BOOLEAN,
  code CHAR(4))^
CREATE TABLE t_counter (id INTEGER NOT NULL PRIMARY KEY, n INTEGER)^
INSERT INTO t_counter VALUES (1, 0)^
CREATE PROCEDURE add_item (a_id INTEGER, a_name VARCHAR(40), a_amount DOUBLE PRECISION)
  RETURNS (o_count INTEGER, o_name VARCHAR(40))
AS BEGIN
  INSERT INTO t_items (id, name, amount) VALUES (:a_id, :a_name, :a_amount);
  SELECT COUNT(*) FROM t_items INTO :o_count;
  o_name = a_name;
END^
CREATE PROCEDURE echo_args (a INTEGER, b VARCHAR(20))
  RETURNS (a_is_null INTEGER, b_is_null INTEGER, b_out VARCHAR(20))
AS BEGIN
  a_is_null = IIF(a IS NULL, 1, 0);
  b_is_null = IIF(b IS NULL, 1, 0);
  b_out = b;
  SUSPEND;
END^
CREATE PROCEDURE bump RETURNS (n INTEGER)
AS BEGIN
  UPDATE t_counter SET n = n + 1 WHERE id = 1 RETURNING n INTO :n;
END^
COMMIT^
GRANT ALL ON t_items TO PUBLIC^
GRANT ALL ON t_counter TO PUBLIC^
GRANT EXECUTE ON PROCEDURE add_item TO PUBLIC^
GRANT EXECUTE ON PROCEDURE echo_args TO PUBLIC^
GRANT EXECUTE ON PROCEDURE bump TO PUBLIC^
COMMIT^
SET TERM ; ^
)";

class DbManFixture : public ::testing::Test {
 public:
  std::unique_ptr<TIBXMan> Connect() { return std::make_unique<TIBXMan>(reg_.path(), "", ""); }

  // Ends the manager's attachment from a second connection, as an
  // administrator (or a server shutting down) would.
  void EndAttachment(TIBXMan& victim) {
    TDataSet* ds = victim.GetDS("__att", "select current_connection from rdb$database", true, false);
    ASSERT_NE(ds, nullptr);
    TParams params;
    params.CreateParam(ftInteger, "ID", ptInput).SetAsInteger(ds->Fields(0).AsInteger());
    victim.FreeDS("__att");
    auto admin = Connect();
    ASSERT_TRUE(admin->ExecSQLParams(
        "wq", "delete from mon$attachments where mon$attachment_id = :id", params))
        << admin->fLastError;
    ASSERT_TRUE(admin->Commit(true));
  }

 protected:
  void SetUp() override { reg_.Isql(kTestObjects); }

  // The captured lines without their time-stamp prefix.
  std::vector<std::string> Lines() const { return log_.Lines(); }
  void ClearLines() { log_.Clear(); }

  TestRegistry reg_;
  LogCapture log_;
};

// What closes the manager's connection under it: a commit or a rollback
// without retaining, or the server ending the attachment (which the next
// statement notices). The next operation that connects attaches anew.
struct ConnectionCloser {
  const char* what;
  std::function<void(DbManFixture&, TIBXMan&)> close;
};
inline const ConnectionCloser kConnectionClosers[] = {
    {"commit without retaining", [](DbManFixture&, TIBXMan& db) { ASSERT_TRUE(db.Commit(false)); }},
    {"rollback without retaining", [](DbManFixture&, TIBXMan& db) { db.Rollback(false); }},
    {"lost connection",
     [](DbManFixture& fixture, TIBXMan& db) {
       fixture.EndAttachment(db);
       EXPECT_FALSE(db.ExecSQL("wq", "update t_counter set n = 1"));
     }},
};

}  // namespace keltrix::test
