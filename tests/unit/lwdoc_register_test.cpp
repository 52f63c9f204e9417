/*
 * Covers registering a new document through InsertNewDoc: the checks before it, the choice of
 * numbering kind, the columns of the follow-up update, and the outcome of lock conflicts and
 * failures. A typical test takes a document from ReadyDoc, changes a few values, registers it and
 * reads the result back, mostly through Committed, which does not see pending work. The numbering
 * mode and the clock are shared by the whole process, so both are put back after a test. The table
 * tests call CheckDoc, ResolveHow and BuildUpdateSet directly and compare against a list of cases.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestText.h"
#include "documents/LWDoc.h"
#include "documents_fixture.h"
#include "foundation/hownum.h"
#include "platform/db/IBError.h"
#include "platform/os/Clock.h"
#include "platform/text/DateTime.h"

namespace keltrix {
namespace {

using test::Cp;
using test::Rows;

// A document whose every field is open to the test (the registry's own
// callers never set fAllowIncomplete).
class TestDoc : public tLWDoc {
 public:
  // With this set, CheckDoc returns 0 even when type, destination and executor are all 0, and a
  // document registered without an executor gets a mark in doc_str2.
  void AllowIncomplete() { fAllowIncomplete = true; }
};

// Expected ids such as 1 and exact row counts rely on tables that start empty for each test.
class Registration : public test::DocumentsFixture {
 protected:
  // Reset before the test as well: a mode left behind by another suite in the same process would
  // change both the checks and the numbering.
  void SetUp() override { ResetNumberingModeForTest(); }
  void TearDown() override {
    ResetNumberingModeForTest();
    SetClockForTest(std::nullopt);
  }

  // A document that passes the checks: user, type, destination, executor
  // and a fixed deadline; pauses are counted, not slept.
  std::unique_ptr<TestDoc> ReadyDoc() {
    auto doc = std::make_unique<TestDoc>();
    doc->SetDBMan(&Db());
    // The hook runs inside the retry loop, after a failed attempt, so onPause_ can release a lock
    // at exactly that point. It captures this, so the document must not register once the fixture
    // is gone.
    doc->SetRetryPauseForTest([this](unsigned ms) {
      pauses_.push_back(ms);
      if (onPause_) onPause_();
    });
    // The false leaves the strict rules off. Cases that pass true for the same user need an index,
    // a class or a prefix, depending on the numbering mode.
    doc->SetUser(7, false);
    doc->SetDtEnd(EncodeDateTime({2026, 4, 1, 12, 30, 0, 0}));
    doc->SetDocType(1);
    doc->SetDest(2);
    doc->SetExec(3);
    return doc;
  }
  // Takes the mode through the database, so the translation from keyword to mode is tested too;
  // other tests assign NumberingMode directly. The keyword is put into the SQL as it is and must
  // hold no quote.
  void UseMode(const std::string& keyword) {
    Exec("update system_strings set sys_str = '" + keyword + "' where sys_id = 9");
    LoadNumberingMode(
        [this](const std::string& sql, bool open) { return Db().GetDS("wq", sql, open, false); });
  }
  // Another attachment holds the DOCUMENTS counter with an uncommitted
  // update: every registration meets a lock conflict until it lets go.
  void HoldCounter() {
    // A second connection is needed because a transaction does not conflict with its own lock.
    // Setting rc_value to itself locks the row without moving the counter, so the first id is
    // still 1 after the release.
    holder_ = Connect();
    ASSERT_TRUE(holder_->ExecSQL(
        "hold", "update reg_counters set rc_value = rc_value where rc_name = 'DOCUMENTS'"));
  }
  void ReleaseCounter() { holder_->Rollback(true); }
  // Turns the exception's text into UTF-8 to match the literals in this source. When nothing is
  // thrown it returns a fixed text, so a comparison with an expected message fails visibly.
  std::string Message(const std::function<void()>& run) {
    try {
      run();
    } catch (const std::exception& e) {
      return test::Utf8(e.what());
    }
    return "no exception";
  }

  // Lengths in milliseconds, in order; the size tells how often registration had to wait.
  std::vector<unsigned> pauses_;
  // Empty unless a test sets it. The hook tests it first, because calling an empty std::function
  // throws.
  std::function<void()> onPause_;
  // Null until HoldCounter runs, so ReleaseCounter must come after it.
  std::unique_ptr<TIBXMan> holder_;
};

// Several cases break two rules at once to pin the order: with type and destination both 0 the
// result is -1 for the type, not -4 for the destination. The code -6 stands for two rules, a link
// text without a parent and a missing prefix in strict mode 13.
TEST_F(Registration, ChecksInTheirOrder) {
  struct Case {
    const char* what;
    int mode;  // numbering mode for the strict rules
    std::function<void(TestDoc&)> change;
    // 0 means the document passes; a negative value names the first rule that failed.
    std::int32_t code;
  } cases[] = {
      {"valid", 1, [](TestDoc&) {}, 0},
      {"no acting user first", 1, [](TestDoc& d) { d.SetUserId(-1), d.SetDocType(0); }, -100},
      {"no type", 1, [](TestDoc& d) { d.SetDocType(0), d.SetDest(0); }, -1},
      {"link text without parent", 1, [](TestDoc& d) { d.SetStr2("see"), d.SetDest(0); }, -6},
      {"no destination", 1, [](TestDoc& d) { d.SetDest(0), d.SetExec(0); }, -4},
      {"no executor", 1, [](TestDoc& d) { d.SetExec(0); }, -5},
      {"strict: index needed", 2, [](TestDoc& d) { d.SetUser(7, true); }, -3},
      {"strict: a link text needs no index", 2,
       [](TestDoc& d) { d.SetUser(7, true), d.SetParentId(4), d.SetStr2("s"); }, 0},
      {"strict: class needed", 10, [](TestDoc& d) { d.SetUser(7, true), d.SetRegIndex(1); }, -2},
      {"strict: prefix needed", 13, [](TestDoc& d) { d.SetUser(7, true); }, -6},
      {"prefix rule only when strict", 13, [](TestDoc&) {}, 0},
      {"incomplete allowed", 1,
       [](TestDoc& d) { d.AllowIncomplete(), d.SetDocType(0), d.SetDest(0), d.SetExec(0); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before CheckDoc because the strict rules depend on it: mode 2 asks for an index, 10 for
    // a class, 13 for a prefix.
    NumberingMode = static_cast<TNumberingMode>(c.mode);
    auto doc = ReadyDoc();
    c.change(*doc);
    EXPECT_EQ(doc->CheckDoc(), c.code);
  }
  NumberingMode = 1;
  // CheckDoc reports by its return value and needs no database; this object has no manager set and
  // still does not throw.
  EXPECT_EQ(Message([] { tLWDoc().CheckDoc(); }), "no exception");
  auto fresh = std::make_unique<tLWDoc>();
  fresh->SetDBMan(&Db());
  // InsertNewDoc turns the code into an exception with the number in brackets. A fresh document
  // has no acting user, hence -100.
  EXPECT_EQ(Message([&] { fresh->InsertNewDoc(false); }),
            "Липсват задължителни данни за документ : [-100]");
  auto doc = ReadyDoc();
  doc->SetDest(0);
  EXPECT_EQ(Message([&] { doc->InsertNewDoc(false); }),
            "Липсват задължителни данни за документ : [-4]");
  // Both refusals came before anything was written.
  EXPECT_EQ(Committed("select count(*) from documents"), (Rows{{"0"}}));
}

// Pins which hint wins when no kind, or a conflicting one, is given. The number text "77" alone
// gives 4, with kind 3 it gives 3, and with kind -1 it gives 0, so even a negative kind beats the
// text.
TEST_F(Registration, NumberingKindTable) {
  struct Case {
    const char* what;
    std::string mode;
    std::function<void(TestDoc&)> change;
    TNumberingKind how;
  } cases[] = {
      {"number text: manual", "", [](TestDoc& d) { d.SetIdTxt("77"); }, 4},
      {"kind set wins over a number text", "", [](TestDoc& d) { d.SetIdTxt("77"), d.SetHow(3); },
       3},
      {"negative kind becomes 0", "", [](TestDoc& d) { d.SetHow(-1), d.SetIdTxt("77"); }, 0},
      {"no service: type counter", "", [](TestDoc&) {}, 2},
      {"service counter", "", [](TestDoc& d) { d.SetService(4); }, 1},
      {"parent without link text: own kind", "", [](TestDoc& d) { d.SetParentId(9); }, 2},
      {"parent with link text: follow-up", "",
       [](TestDoc& d) { d.SetParentId(9), d.SetStr2("see"); }, 5},
      {"follow-up under mode 8", "FRMS", [](TestDoc& d) { d.SetParentId(9), d.SetStr2("s"); }, 9},
      {"registration index mode", "REGIND", [](TestDoc&) {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Loaded anew for each case, so the mode of the case before cannot leak into this one.
    UseMode(c.mode);
    auto doc = ReadyDoc();
    c.change(*doc);
    doc->ResolveHow();
    EXPECT_EQ(doc->How(), c.how);
  }
}

// Uses a different value for nearly every field, so that two swapped columns show up as a
// mismatch.
TEST_F(Registration, EveryValueReachesTheRow) {
  auto doc = ReadyDoc();
  doc->SetParentId(40);
  doc->SetStr2(Cp("към писмо 12"));
  doc->SetDirection(1);
  doc->SetAbout(Cp("Заявление"));
  doc->SetDtCor(EncodeDateTime({2026, 3, 2, 8, 5, 9, 0}));
  doc->SetClass(5);
  doc->SetRegIndex(6);
  doc->SetService(8);
  doc->SetStr1("s1");
  doc->SetExtId("ext-1");
  doc->SetFNum("F7");
  doc->SetPrice(12.5);
  doc->SetCadNum("68134.1");
  doc->SetPrefix(9);
  doc->SetCompDesc(33);
  doc->SetFlName("scan.pdf");
  // The order of these calls matters: the first correspondent becomes doc_from, the later ones
  // become rows in doccor.
  doc->AddCor("Main", 101);
  doc->AddCor("Second", 102);
  doc->AddCor("Third", 103);
  const std::int32_t id = doc->InsertNewDoc(false);
  ASSERT_EQ(id, 1);
  EXPECT_EQ(doc->IdTxt(), "1");  // no parent row: the type's counter numbers it
  // The registered row is already committed at this point, as the deadlock test shows by reading
  // it without a commit. This one covers anything the later steps left pending.
  Db().Commit(true);
  const Rows rows = Committed(
      "select doc_old_our, doc_wait_status, doc_ictype, doc_idtxt, doc_about, doc_direction, "
      "doc_from, doc_dtcor, doc_dtend, doc_type, doc_class, doc_regid, doc_dest, doc_exec, "
      "doc_flname, doc_blob, doc_service, doc_how, doc_req, doc_str1, doc_str2, doc_extid, "
      "doc_fnum, doc_price, doc_cadnum, doc_prefix, doc_compdesc, doc_trgsubdev, doc_express "
      "from documents");
  // An ASSERT, because rows[0] on an empty result would be undefined behaviour.
  ASSERT_EQ(rows.size(), 1u);
  // Values match the select list by position, so a new column must be added at the same place in
  // both. doc_how is 5 because a parent and a link text are both given, and doc_flname holds a
  // fixed note instead of "scan.pdf".
  EXPECT_EQ(rows[0], (std::vector<std::string>{"40",
                                               "F",
                                               "15",
                                               "1",
                                               Cp("Заявление"),
                                               "1",
                                               "101",
                                               "02.03.2026 08:05:09",
                                               "01.04.2026 12:30:00",
                                               "1",
                                               "5",
                                               "6",
                                               "2",
                                               "3",
                                               Cp("XMLAutoImport - Документът е приключен"),
                                               "0",
                                               "8",
                                               "5",
                                               "7",
                                               "s1",
                                               Cp("към писмо 12"),
                                               "ext-1",
                                               "F7",
                                               "12.5",
                                               "68134.1",
                                               "9",
                                               "33",
                                               "<null>",
                                               "0"}));
  // 101 is absent because it is already stored in doc_from.
  EXPECT_EQ(Committed("select dc_docid, dc_corid from doccor order by dc_corid"),
            (Rows{{"1", "102"}, {"1", "103"}}));
}

TEST_F(Registration, WithoutCorrespondentsNoMainCorrespondentAndNoLinks) {
  auto doc = ReadyDoc();
  doc->SetIdTxt("A-1");
  ASSERT_EQ(doc->InsertNewDoc(false), 1);
  Db().Commit(true);
  // With no correspondent doc_from is null, not 0. The given number is kept as it is and makes the
  // kind 4.
  EXPECT_EQ(Committed("select doc_from, doc_idtxt, doc_how from documents"),
            (Rows{{"<null>", "A-1", "4"}}));
  EXPECT_EQ(Committed("select count(*) from doccor"), (Rows{{"0"}}));
}

TEST_F(Registration, ManualModeWithRegistrationDateAndClosing) {
  UseMode("MANUAL");
  SetClockForTest(EncodeDateTime({2026, 5, 6, 10, 11, 12, 0}));
  auto doc = ReadyDoc();
  doc->SetDirection(0);
  // The row keeps all 27 characters, although the closing columns in FollowUpColumnsTable cut a
  // number to 25.
  doc->SetIdTxt("12345678901234567890-123456");  // 27 characters
  doc->SetRegDate(EncodeDateTime({2026, 5, 4, 16, 45, 30, 0}));
  doc->SetWithClose(true);
  doc->SetDtClose(EncodeDateTime({2026, 5, 5, 9, 0, 0, 0}));
  // The closing row would name doc_idtxt and the registration date twice.
  ASSERT_EQ(doc->InsertNewDoc(false), 1);
  Db().Commit(true);
  // Both dates come back without their time of day. doc_enduser is 0 although the acting user is
  // 7, and doc_ictype is what remains after closing has taken 10 off it.
  EXPECT_EQ(Committed("select doc_idtxt, doc_dtzav, doc_dtclose, doc_enduser, doc_ictype "
                      "from documents"),
            (Rows{{"12345678901234567890-123456", "04.05.2026", "05.05.2026", "0", "1"}}));
}

TEST_F(Registration, ManualModeWithoutRegistrationDateKeepsTheRowsDate) {
  UseMode("MANUAL");
  auto doc = ReadyDoc();
  doc->SetIdTxt("M-1");
  ASSERT_EQ(doc->InsertNewDoc(false), 1);
  Db().Commit(true);
  // No clock is fixed here, so just the year is compared.
  EXPECT_EQ(Committed("select extract(year from doc_dtzav) from documents"),
            (Rows{{std::to_string(DecodeDateTime(Now()).year)}}));
}

// Needs no database: BuildUpdateSet returns the list of columns to write, and the cases fix their
// names, spelling and order.
TEST_F(Registration, FollowUpColumnsTable) {
  const TDateTime now = EncodeDateTime({2026, 6, 1, 9, 30, 45, 0});
  struct Case {
    const char* what;
    int mode;
    // A new object still yields doc_express; Clear drops it, which leaves the list empty for cases
    // that look at other columns.
    bool clear;
    std::function<void(tLWDoc&)> change;
    bool withClose;
    std::vector<std::string> columns;
  } cases[] = {
      {"after create: doc_express only", 1, false, [](tLWDoc&) {}, false, {"doc_express"}},
      {"after clear: nothing", 1, true, [](tLWDoc&) {}, false, {}},
      {"twenty zeros are no flags",
       1,
       true,
       [](tLWDoc& d) { d.SetFlags("00000000000000000000"); },
       false,
       {}},
      {"every optional column",
       1,
       true,
       [](tLWDoc& d) {
         d.SetPlugId(1), d.SetGUID("g"), d.SetSID(2), d.SetFlags("1"), d.SetSubD(3), d.SetPD(4);
         d.SetFNum(" 5 "), d.SetCadNum(" 6 "), d.SetFlName(" x "), d.SetStr1("7"), d.SetZone(8);
       },
       false,
       {"Doc_plugId", "Doc_GUID", "DOC_SID", "DOC_flags", "DOC_SUBD", "Doc_PD", "Doc_FNUM",
        "Doc_CadNum", "Doc_FlName", "doc_str1", "Doc_Zone"}},
      {"a blank file name writes nothing",
       1,
       true,
       [](tLWDoc& d) { d.SetFlName(" \t"); },
       false,
       {}},
      {"closing without a closing date",
       1,
       true,
       [](tLWDoc& d) { d.SetIdTxt("N"); },
       true,
       {"doc_idtxt"}},
      {"closing",
       1,
       true,
       [](tLWDoc& d) { d.SetIdTxt("N"), d.SetDtClose(46000.5); },
       true,
       {"doc_idtxt", "Doc_DTClose", "Doc_endUser", "Doc_Ictype"}},
      {"mode 12 without a date keeps doc_dtzav",
       12,
       false,
       [](tLWDoc&) {},
       false,
       {"doc_express", "doc_idtxt"}},
      {"mode 12: each column once, at its first place",
       12,
       true,
       [](tLWDoc& d) { d.SetRegDate(46000.75), d.SetIdTxt("N"), d.SetDtClose(46001); },
       true,
       {"doc_dtzav", "doc_idtxt", "Doc_DTClose", "Doc_endUser", "Doc_Ictype"}},
  };
  SetClockForTest(now);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NumberingMode = static_cast<TNumberingMode>(c.mode);
    tLWDoc doc;
    // Clear has to run before the change, or it would wipe the values the case has just set.
    if (c.clear) doc.Clear();
    c.change(doc);
    std::vector<std::string> columns;
    // Held in a local so that the list outlives the loop over its items.
    const TUpdateList set = doc.BuildUpdateSet(c.withClose);
    for (const auto& item : set.Items()) columns.push_back(item.Column);
    EXPECT_EQ(columns, c.columns);
  }

  NumberingMode = 1;
  tLWDoc doc;
  doc.Clear();
  doc.SetFNum("  12 ");
  doc.SetIdTxt(std::string(30, 'n'));
  doc.SetDtClose(EncodeDateTime({2026, 5, 5, 17, 0, 0, 0}));
  // Calling SetRegDate counts even with 0: doc_dtzav is written below, while the closing cases in
  // the table, which skip the call, do not get that column in mode 1.
  doc.SetRegDate(0);
  const TUpdateList set = doc.BuildUpdateSet(true);
  EXPECT_EQ(std::get<std::string>(set.Find("Doc_FNUM")->Value), "12");
  // 30 characters go in and 25 come out.
  EXPECT_EQ(std::get<std::string>(set.Find("doc_idtxt")->Value), std::string(25, 'n'));
  // The closing time of 17:00 is dropped and the day stays.
  EXPECT_EQ(std::get<TVarDateTime>(set.Find("Doc_DTClose")->Value).value, EncodeDate(2026, 5, 5));
  // The database evaluates this on the row's own value, so a stored 11 becomes 1.
  EXPECT_EQ(set.Find("Doc_Ictype")->Expression, "Doc_Ictype - 10");
  // No registration date and no correspondent's date: now, to the minute,
  // and the document keeps it.
  EXPECT_EQ(std::get<TVarDateTime>(set.Find("doc_dtzav")->Value).value,
            EncodeDateTime({2026, 6, 1, 9, 30, 0, 0}));
  // The column got 09:30:00, while the document keeps 09:30:45.
  EXPECT_EQ(doc.RegDate(), now);
  tLWDoc withCor;
  withCor.SetDtCor(EncodeDateTime({2026, 2, 3, 4, 5, 6, 0}));
  withCor.SetRegDate(100);
  // Called for its effect on the document: the registration date of 100 is replaced by the
  // correspondent's date, seconds included.
  withCor.BuildUpdateSet(false);
  EXPECT_EQ(withCor.RegDate(), EncodeDateTime({2026, 2, 3, 4, 5, 6, 0}));
}

TEST_F(Registration, IncompleteDocumentIsMarkedForFilling) {
  auto doc = ReadyDoc();
  doc->AllowIncomplete();
  doc->SetExec(0);
  ASSERT_EQ(doc->InsertNewDoc(false), 1);
  Db().Commit(true);
  // The test sets no link text; the mark is written by registration itself.
  EXPECT_EQ(Committed("select doc_str2 from documents"), (Rows{{"--[ForFill]--"}}));
}

TEST_F(Registration, NotifyReportsTheIdAndWhetherANumberCame) {
  auto doc = ReadyDoc();
  std::vector<std::pair<std::int32_t, bool>> calls;
  doc->SetOnDocSaved([&](std::int32_t id, bool hasNumber) { calls.emplace_back(id, hasNumber); });
  doc->InsertNewDoc(false);
  doc->InsertNewDoc(true);
  // The argument of InsertNewDoc decides whether the callback runs: the first call passes false
  // and stays silent. The same object can register again and gets a new id, 2.
  EXPECT_EQ(calls, (std::vector<std::pair<std::int32_t, bool>>{{2, true}}));
}

TEST_F(Registration, DeadlockOnTheFirstTryRegistersOnceAfterRelease) {
  HoldCounter();
  // The lock goes during the first pause, so the next attempt succeeds. The failed attempt used up
  // no id, which is why the row still gets 1.
  onPause_ = [this] { ReleaseCounter(); };
  auto doc = ReadyDoc();
  ASSERT_EQ(doc->InsertNewDoc(false), 1);
  EXPECT_EQ(pauses_, (std::vector<unsigned>{100}));
  EXPECT_EQ(Committed("select doc_id from documents"), (Rows{{"1"}}));
}

TEST_F(Registration, DeadlockOnEveryTryGivesUpAfter21) {
  HoldCounter();
  auto doc = ReadyDoc();
  EXPECT_EQ(Message([&] { doc->InsertNewDoc(false); }),
            "Грешка при запис на документ -- Deadlock -20");
  // Round brackets matter here: 21 elements of 100, not a list of the two numbers. In real use
  // that is 2.1 seconds of waiting before giving up.
  EXPECT_EQ(pauses_, std::vector<unsigned>(21, 100));
  ReleaseCounter();
  EXPECT_EQ(Committed("select count(*) from documents"), (Rows{{"0"}}));
}

// Registration may undo its own failed attempt but not what the caller did earlier in the same
// transaction.
TEST_F(Registration, CallersPendingWorkSurvivesFailedAttempts) {
  ASSERT_TRUE(Db().ExecSQL("pending", "insert into coresp (cor_id, cor_name) values (1, 'P1')"));
  HoldCounter();
  auto doc = ReadyDoc();
  EXPECT_THROW(doc->InsertNewDoc(false), ELWDocError);
  ReleaseCounter();
  // A failure that is no deadlock propagates as it came, after one attempt.
  PlanFailure("INSERT_NEW_DOC", 1, "refused today");
  ASSERT_TRUE(Db().ExecSQL("pending", "insert into coresp (cor_id, cor_name) values (2, 'P2')"));
  // Drops the pauses from the lock conflict, so that the check below proves the second failure was
  // not retried.
  pauses_.clear();
  EXPECT_NE(Message([&] { doc->InsertNewDoc(false); }).find("refused today"), std::string::npos);
  EXPECT_TRUE(pauses_.empty());
  // Both pending rows are still in the transaction, and the next
  // registration commits them with its own row.
  ASSERT_EQ(doc->InsertNewDoc(false), 1);
  EXPECT_EQ(Committed("select cor_id from coresp order by cor_id"), (Rows{{"1"}, {"2"}}));
}

TEST_F(Registration, FailedFollowUpReportsTheRegisteredDocument) {
  // Makes a database error throw instead of coming back as a false result.
  Db().fRaiseErrors = true;
  auto doc = ReadyDoc();
  doc->SetIdTxt("K-9");
  // One character too many makes the update after the insert fail, when the row is already
  // committed. The exception therefore carries the id and the number, so that a caller need not
  // register the document a second time.
  doc->SetGUID(std::string(65, 'g'));  // doc_guid holds 64
  try {
    doc->InsertNewDoc(false);
    // Without this the test would pass when nothing is thrown.
    ADD_FAILURE() << "no exception";
  } catch (const ELWDocRegistered& e) {
    EXPECT_EQ(e.DocId(), 1);
    EXPECT_EQ(e.IdTxt(), "K-9");
  }
  EXPECT_EQ(Committed("select doc_id, doc_idtxt from documents"), (Rows{{"1", "K-9"}}));
}

TEST_F(Registration, WithoutTheProcedureNothingCanBeInserted) {
  auto doc = ReadyDoc();
  Exec("drop procedure insert_new_doc");
  // The procedure was dropped after the document got its database, so the answer reflects the
  // state at the time of the call.
  EXPECT_FALSE(doc->CanInsert());
  EXPECT_EQ(Message([&] { doc->InsertNewDoc(false); }), "Не може да се записват нови документи");
}

TEST_F(Registration, ProcedureWithoutAnIdIsNoError) {
  auto doc = ReadyDoc();
  doc->AddCor("Main", 1);
  doc->AddCor("Second", 2);
  Exec("update reg_counters set rc_value = -1");  // the next id is 0
  EXPECT_EQ(doc->InsertNewDoc(false), 0);
  // The number still comes out as 1, although the update set all rows of reg_counters to -1.
  EXPECT_EQ(doc->IdTxt(), "1");
  // Read through the working connection so that pending links would show too. The second
  // correspondent is not linked, because an id of 0 gives no row to link to.
  EXPECT_EQ(test::ReadRows(Db(), "select count(*) from doccor"), (Rows{{"0"}}));
}

}  // namespace
}  // namespace keltrix
