// The data-access layer against a real registry database: values in and out
// in their own types, blobs, NULLs, metadata of procedures, status texts.
#include <gtest/gtest.h>

#include "TestText.h"
#include "dbman_fixture.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBQuery.h"
#include "platform/db/IBStoredProc.h"
#include "platform/db/IBTransaction.h"

namespace keltrix::test {
namespace {

// Each test starts with an open connection and a running transaction. The order in SetUp matters:
// the transaction needs its parameters and its database before it can start.
class IbPlatform : public DbManFixture {
 protected:
  void SetUp() override {
    DbManFixture::SetUp();
    db_.DatabaseName = reg_.path();
    db_.Open();
    // With nowait a lock conflict fails at once instead of leaving the test hanging; rec_version
    // lets a read take the last committed version of a row that another transaction is changing.
    tr_.Params.SetText("read_committed\nrec_version\nnowait");
    tr_.SetDefaultDatabase(&db_);
    tr_.StartTransaction();
  }
  // Declared before the transaction so that it is destroyed after it: tr_ holds a pointer to this
  // object.
  TIBDatabase db_;
  TIBTransaction tr_;
};

TEST_F(IbPlatform, ValuesTravelInTheirOwnTypesAndComeBack) {
  TIBQuery ins(&tr_);
  ins.SetSQLText(
      "insert into t_items (id, name, amount, price, dt, d, memo, flag, code) "
      "values (:id, :name, :amount, :price, :dt, :d, :memo, :flag, :code)");
  ASSERT_EQ(ins.Params().Count(), 9);
  const TDateTime when = EncodeDate(2008, 12, 25) + EncodeTime(10, 30, 15, 0);
  ins.Params().ParamByName("id").SetAsInteger(1);
  ins.Params().ParamByName("name").SetAsString(Cp("Петров"));
  ins.Params().ParamByName("amount").SetAsFloat(2.25);
  ins.Params().ParamByName("price").SetAsString("12.50");  // text, the server converts
  ins.Params().ParamByName("dt").SetAsDateTime(when);
  ins.Params().ParamByName("d").SetAsString("25.12.2008");
  // At more than 65535 bytes the text does not fit into one blob segment, so it has to be written
  // and read in pieces. The different last letter shows that the tail arrives too.
  ins.Params().ParamByName("memo").SetAsString(std::string(70000, 'm') + Cp("ж"));
  ins.Params().ParamByName("flag").SetAsInteger(1);
  ins.Params().ParamByName("code").SetAsString("ab");
  ins.ExecSQL();

  TIBQuery sel(&tr_);
  sel.SetSQLText("select id, name, amount, price, dt, d, memo, flag, code from t_items");
  sel.Open();
  ASSERT_FALSE(sel.IsEmpty());
  EXPECT_EQ(sel.FieldByName("ID").AsInteger(), 1);
  EXPECT_EQ(sel.Fields(0).DataType(), ftInteger);
  // Comparing hex digits makes a failure readable, because the CP1251 bytes are not valid UTF-8
  // output.
  EXPECT_EQ(Hex(sel.FieldByName("name").AsString()), Hex(Cp("Петров")));
  EXPECT_DOUBLE_EQ(sel.FieldByName("amount").AsFloat(), 2.25);
  EXPECT_DOUBLE_EQ(sel.FieldByName("price").AsFloat(), 12.5);
  // The tolerance is in days: 1e-9 is a little under 0.1 ms, enough for rounding in the
  // floating-point date.
  EXPECT_NEAR(sel.FieldByName("dt").AsDateTime(), when, 1e-9);
  EXPECT_EQ(sel.FieldByName("d").AsString(), "25.12.2008");
  EXPECT_EQ(sel.FieldByName("memo").AsString(), std::string(70000, 'm') + Cp("ж"));
  EXPECT_EQ(sel.FieldByName("flag").AsInteger(), 1);
  // The two blanks are the padding of a fixed-width column, which the library hands on untrimmed.
  EXPECT_EQ(sel.FieldByName("code").AsString(), "ab  ");
  sel.Next();
  EXPECT_TRUE(sel.Eof());
}

// NUMERIC and DECIMAL arrive scaled from their 16-, 32- and 64-bit forms.
TEST_F(IbPlatform, ScaledNumbersKeepTheirSignAndDigits) {
  TIBQuery q(&tr_);
  q.SetSQLText(
      "select cast(-0.05 as numeric(4,2)), cast(123.45 as decimal(9,2)), "
      "cast(-1234567890.1234 as numeric(18,4)), cast(7 as numeric(18,0)), "
      "cast(:v as numeric(12,2)) from rdb$database");
  q.Params().ParamByName("v").SetAsFloat(19.999);  // rounded by the server
  q.Open();
  // The first value travels as the integer -5 with two decimal places, so its sign must survive
  // although the whole part is 0. The last is rounded to 20.00 and shown without its trailing
  // zeros.
  const char* const expected[] = {"-0.05", "123.45", "-1234567890.1234", "7", "20"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(q.Fields(i).AsString(), expected[i]) << i;
  EXPECT_EQ(q.Fields(0).DataType(), ftBCD);
  // With a scale of 0 the number is a plain 64-bit integer and not a decimal.
  EXPECT_EQ(q.Fields(3).DataType(), ftLargeint);
  EXPECT_EQ(q.Fields(1).AsInteger(), 123);
}

// Every digit of a scaled number, read and written back; texts in plain
// decimal form.
TEST_F(IbPlatform, NumbersKeepEveryDigitAndReadAsPlainDecimals) {
  TIBQuery q(&tr_);
  q.SetSQLText(
      "select cast(100000.00 as numeric(15,2)), cast(1000000 as double precision), "
      "cast(0.0001 as numeric(9,4)), cast(12345678901234.5678 as numeric(18,4)) from rdb$database");
  q.Open();
  const char* const expected[] = {"100000", "1000000", "0.0001", "12345678901234.5678"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(q.Fields(i).AsString(), expected[i]) << i;
  EXPECT_EQ(q.Fields(0).AsInteger(), 100000);
  EXPECT_EQ(q.Fields(1).AsInteger(), 1000000);
  // AsInteger rounds to the nearest whole number: .5678 takes ...234 up to ...235, while 123.45 in
  // the test above gives 123.
  EXPECT_EQ(q.Fields(3).AsInteger(), 12345678901235);

  TIBQuery back(&tr_);
  back.SetSQLText(
      "select cast(:v as varchar(30)), cast(:t as numeric(18,4)), cast(:i as numeric(18,4)) "
      "from rdb$database");
  // The value is passed on in the form in which the field holds it. It has 18 significant digits,
  // more than a double can keep, so a detour through floating point would change the last ones.
  back.Params().ParamByName("v").SetValue(q.Fields(3).Value());
  back.Params().ParamByName("t").SetAsString("12345678901234.5678");
  // Scaled by 10000 this becomes 1234567890123450000, which still fits into 64 bits.
  back.Params().ParamByName("i").SetAsInteger(123456789012345);
  back.Open();
  EXPECT_EQ(back.Fields(0).AsString(), "12345678901234.5678");
  EXPECT_EQ(back.Fields(1).AsString(), "12345678901234.5678");
  EXPECT_EQ(back.Fields(2).AsString(), "123456789012345");
}

// Before 30.12.1899 the time of day counts away from zero both ways:
// 29.12.1899 06:00 is -1.25.
TEST_F(IbPlatform, TimeStampBefore1899KeepsItsTimeOfDayBothWays) {
  TIBQuery q(&tr_);
  q.SetSQLText(
      "select cast('29.12.1899 06:00' as timestamp), cast(cast(:d as timestamp) as varchar(30)), "
      "cast('10:30:15' as time) from rdb$database");
  // The whole part must be cut toward zero, giving day -1 and a quarter of a day. Rounding down
  // would give day -2 and 18:00 instead.
  q.Params().ParamByName("d").SetAsDateTime(-1.25);
  q.Open();
  EXPECT_DOUBLE_EQ(q.Fields(0).AsDateTime(), -1.25);
  EXPECT_EQ(q.Fields(0).AsString(), "29.12.1899 06:00:00");
  // The server made this text itself, so it shows what was really sent, independently of how the
  // library reads dates back.
  EXPECT_EQ(q.Fields(1).AsString(), "1899-12-29 06:00:00.0000");
  EXPECT_EQ(q.Fields(2).DataType(), ftTime);
  EXPECT_EQ(q.Fields(2).AsString(), "10:30:15");
}

TEST_F(IbPlatform, NullOfEveryTypeReadsAsNull) {
  TIBQuery q(&tr_);
  q.SetSQLText(
      "select cast(null as integer), cast(null as varchar(5)), cast(null as char(3)), "
      "cast(null as timestamp), cast(null as date), cast(null as time), cast(null as numeric(9,2)), "
      "cast(null as double precision), cast(null as blob sub_type text), cast(null as boolean), "
      "cast(:n as bigint) from rdb$database");
  q.Params().ParamByName("n").Clear();
  q.Open();
  ASSERT_EQ(q.FieldCount(), 11);
  for (int i = 0; i < q.FieldCount(); ++i) {
    EXPECT_TRUE(q.Fields(i).IsNull()) << i;
    // A null reads as empty text, so only IsNull tells it from an empty string.
    EXPECT_EQ(q.Fields(i).AsString(), "") << i;
  }
}

TEST_F(IbPlatform, TimesOfDayAndTimeStampsRoundTrip) {
  TIBQuery q(&tr_);
  q.SetSQLText("select cast(:t as time), cast(:d as timestamp), cast('31.12.1899' as date) from rdb$database");
  const TDateTime when = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 0);
  q.Params().ParamByName("t").SetAsDateTime(EncodeTime(10, 30, 15, 0));
  q.Params().ParamByName("d").SetAsDateTime(when);
  q.Open();
  EXPECT_NEAR(q.Fields(0).AsDateTime(), EncodeTime(10, 30, 15, 0), 1e-9);
  EXPECT_EQ(q.Fields(1).AsString(), "31.12.1999 23:59:59");
  // Day 0 is 30.12.1899, so the next day is exactly 1.
  EXPECT_DOUBLE_EQ(q.Fields(2).AsDateTime(), 1.0);
}

TEST_F(IbPlatform, NullsAndARepeatedMarkerBindOneValue) {
  TIBQuery q(&tr_);
  q.SetSQLText("select count(*) from rdb$database where :v = 5 and :V + 1 = 6 and :n is null");
  // Marker names ignore case, so :v and :V are one parameter, and :n is the second. The row is
  // counted only if the 5 reaches both places and the untouched :n goes out as null.
  ASSERT_EQ(q.Params().Count(), 2);
  q.Params().ParamByName("v").SetAsInteger(5);
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 1);
}

// "? is null" is described with no type of its own; a value of any type fits.
TEST_F(IbPlatform, ValueForAnIsNullTestIsAccepted) {
  TIBQuery q(&tr_);
  q.SetSQLText("select count(*) from rdb$database where (:v is null or :v = 5) and :s is not null");
  q.Params().ParamByName("v").SetAsInteger(5);
  q.Params().ParamByName("s").SetAsString(Cp("ж"));
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 1);
}

TEST_F(IbPlatform, DataSetMovesAndCountsRecords) {
  TIBQuery q(&tr_);
  q.SetSQLText(
      "select r from (select 1 r from rdb$database union all select 2 from rdb$database "
      "union all select 3 from rdb$database) order by r");
  q.Open();
  EXPECT_EQ(q.RecNo(), 1);
  // MoveBy returns the steps really made: from row 1 of 3 a move by 5 stops on the last row after
  // 2.
  EXPECT_EQ(q.MoveBy(5), 2);
  EXPECT_EQ(q.RecNo(), 3);
  q.Next();
  EXPECT_TRUE(q.Eof());
  // Going back from the end works here because the rows already read are kept.
  q.First();
  EXPECT_EQ(q.Fields(0).AsInteger(), 1);
  EXPECT_EQ(q.MoveBy(1), 1);
  EXPECT_EQ(q.FieldByName("R").AsInteger(), 2);
  EXPECT_THROW(q.FieldByName("missing"), EDatabaseError);
}

TEST_F(IbPlatform, OneDirectionalDataSetKeepsNoEarlierRows) {
  TIBQuery q(&tr_);
  q.SetUniDirectional(true);
  q.SetSQLText("select 1 from rdb$database union all select 2 from rdb$database");
  q.Open();
  q.First();  // still on the first row
  q.Next();
  EXPECT_EQ(q.RecNo(), 2);
  EXPECT_EQ(q.Fields(0).AsInteger(), 2);
  // First worked above only because the current row was still the first. After Next that row is
  // gone, so any move backwards must throw instead of giving wrong data.
  EXPECT_THROW(q.First(), EDatabaseError);
  EXPECT_THROW(q.MoveBy(-1), EDatabaseError);
}

TEST_F(IbPlatform, SettingTheTextKeepsValuesOfNamesThatRemain) {
  TIBQuery q(&tr_);
  q.SetSQLText("select :a, :b from rdb$database");
  q.Params().ParamByName("a").SetAsInteger(1);
  q.Params().ParamByName("b").SetAsInteger(2);
  q.SetSQLText("select :B, :c from rdb$database");
  ASSERT_EQ(q.Params().Count(), 2);
  // Values follow the name and not the position: b was second with 2 and is now first, still with
  // 2. The value of a is dropped, and the new c starts as null.
  EXPECT_EQ(q.Params()[0].AsInteger(), 2);
  EXPECT_TRUE(q.Params()[1].IsNull());
}

TEST_F(IbPlatform, EmptyTextIsRefused) {
  TIBQuery q(&tr_);
  q.SetSQLText("  \n");
  EXPECT_THROW(q.ExecSQL(), EDatabaseError);
}

TEST_F(IbPlatform, ProcedureParametersComeFromTheMetadata) {
  TIBStoredProc proc(&db_, &tr_);
  proc.StoredProcName = "add_item";
  // Prepare fills the parameter list from the database: the three inputs first, then the outputs.
  // The procedure is found by its lower-case name, while parameter names come back in capitals.
  proc.Prepare();
  TParams& p = proc.Params();
  ASSERT_EQ(p.Count(), 5);
  EXPECT_EQ(p[0].Name(), "A_ID");
  EXPECT_EQ(p[0].DataType(), ftInteger);
  EXPECT_EQ(p[0].ParamType(), ptInput);
  EXPECT_EQ(p[1].DataType(), ftString);
  EXPECT_EQ(p[2].DataType(), ftFloat);
  EXPECT_EQ(p[3].Name(), "O_COUNT");
  EXPECT_EQ(p[3].ParamType(), ptOutput);
  EXPECT_EQ(p[4].Name(), "O_NAME");
}

TEST_F(IbPlatform, UnboundInputIsRefusedAndBoundNullGoesAsNull) {
  TIBStoredProc proc(&db_, &tr_);
  proc.StoredProcName = "ECHO_ARGS";
  proc.Prepare();
  proc.Params().ParamByName("B").SetAsString("x");
  // A has been given neither a value nor a bound mark, so the call is refused instead of silently
  // sending null.
  EXPECT_THROW(proc.ExecProc(), EDatabaseError);
  // Marking A as bound without setting a value is how a caller asks for null on purpose.
  proc.Params().ParamByName("A").SetBound(true);
  proc.ExecProc();
  EXPECT_EQ(proc.Params().ParamByName("A_IS_NULL").AsInteger(), 1);
  EXPECT_EQ(proc.Params().ParamByName("B_IS_NULL").AsInteger(), 0);
  EXPECT_EQ(proc.Params().ParamByName("B_OUT").AsString(), "x");
}

TEST_F(IbPlatform, SelectableProcedureRunsBothWays) {
  TIBQuery q(&tr_);
  q.SetSQLText("select b_out from echo_args(1, 'row')");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), "row");
  q.SetSQLText("execute procedure echo_args(1, 'one')");
  // Executing the procedure gives its outputs as a data set of one row, so the same reading code
  // serves both forms and Next reaches the end.
  q.Open();
  EXPECT_EQ(q.FieldByName("B_OUT").AsString(), "one");
  q.Next();
  EXPECT_TRUE(q.Eof());
}

TEST_F(IbPlatform, ServerFailureCarriesTheWholeStatusText) {
  TIBQuery q(&tr_);
  q.SetSQLText("selec 1 from rdb$database");
  try {
    q.Open();
    FAIL() << "no exception";
  } catch (const EIBError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("Dynamic SQL Error"), std::string::npos) << text;
    // The server reports a failure as several messages; they are joined with CR LF into one text.
    // -104 is the SQL code for a syntax error.
    EXPECT_NE(text.find("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("selec"), std::string::npos) << text;
    EXPECT_EQ(e.SQLCode(), -104);
    EXPECT_NE(e.IBErrorCode(), 0);
  }
  EXPECT_FALSE(q.Active());
}

TEST_F(IbPlatform, StatementsArePreparedAgainAfterReconnecting) {
  TIBQuery q(&tr_);
  q.SetSQLText("select count(*) from t_counter");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 1);
  q.Close();
  db_.Close();
  // Closing the database also ends the transaction, so a new one must be started before the query
  // can run. The query keeps its text, but its prepared statement belonged to the old connection
  // and has to be made again.
  EXPECT_FALSE(tr_.InTransaction());
  db_.Open();
  tr_.StartTransaction();
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 1);
}

TEST_F(IbPlatform, PreparedProcedureOnAClosedConnectionSaysSo) {
  TIBStoredProc proc(&db_, &tr_);
  proc.StoredProcName = "BUMP";
  proc.Prepare();
  // The connection goes away after Prepare, so ExecProc has to check it again and not rely on the
  // earlier preparation.
  db_.Close();
  try {
    proc.ExecProc();
    FAIL() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Database not connected");
  }
}

TEST(IbDatabase, WrongDatabaseNameGivesTheServersText) {
  TempDir dir;
  TIBDatabase db;
  db.DatabaseName = dir.path() + "/missing.fdb";
  try {
    db.Open();
    FAIL() << "no exception";
  } catch (const EIBError& e) {
    // The file name in the message shows that the server's own text got through, which is what a
    // user needs to find a wrong path.
    EXPECT_NE(std::string(e.what()).find("missing.fdb"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(db.Connected());
}

TEST(IbDatabase, UnknownConnectionLineIsRefused) {
  TIBDatabase db;
  db.DatabaseName = "/nonexistent";
  db.Params.Add("role=x");
  EXPECT_THROW(db.Open(), EDatabaseError);
}

}  // namespace
}  // namespace keltrix::test
