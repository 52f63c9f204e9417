/*
 * Covers documents that already have a row: completing a registration with SaveRegDoc, saving with
 * SaveDoc, loading, reading the names behind the ids, and finding the main document. Most tests
 * start from Registered, which gives an object that knows its database and id and nothing else, so
 * a test sees the effect of exactly what it sets. Row reads through the working connection and
 * includes pending changes, while Committed shows what is already permanent. The two saves report
 * failure differently: SaveRegDoc throws, whereas SaveDoc returns an error text, except for a
 * missing correspondent, where it throws as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TestText.h"
#include "documents/LWDoc.h"
#include "documents_fixture.h"
#include "foundation/strAndcode.h"
#include "platform/db/IBError.h"
#include "platform/os/Clock.h"
#include "platform/text/DateTime.h"

namespace keltrix {
namespace {

using test::Cp;
using test::Rows;

// The rows added in SetUp carry the ids that Registered and the round trip use, so a change to one
// side must be made on the other.
class SavedDocument : public test::DocumentsFixture {
 protected:
  void SetUp() override {
    // Acting users and executors are named in the same table: 3 is the executor and 7 the user.
    // Registration index 6 has no name row here, which the round trip relies on.
    reg_.Isql(
        "insert into coresp (cor_id, cor_name) values (101, 'Main');\n"
        "insert into coresp (cor_id, cor_name) values (102, 'Second');\n"
        "insert into coresp (cor_id, cor_name) values (103, 'Third');\n"
        "insert into classtype_nom (classt_id, classt_txt) values (5, 'Class 5');\n"
        "insert into destination_nom (dest_id, dest_txt) values (2, 'Dest 2');\n"
        "insert into resolutors_nom (res_id, res_txt) values (3, 'Exec 3');\n"
        "insert into resolutors_nom (res_id, res_txt) values (7, 'User 7');\n"
        "insert into prefixes (pref_id, pref_txt) values (9, 'P9');\n"
        "insert into services (service_id, service_txt) values (8, 'Service 8');\n"
        "commit;\n");
  }
  void TearDown() override { SetClockForTest(std::nullopt); }

  // Registers a document and returns a fresh object bound to its row.
  std::unique_ptr<tLWDoc> Registered() {
    // This first object does the registering and is then thrown away, so none of its values can
    // reach a later save by way of memory.
    tLWDoc doc;
    doc.SetDBMan(&Db());
    doc.SetUser(7, false);
    doc.SetDtEnd(EncodeDateTime({2026, 4, 1, 12, 30, 0, 0}));
    doc.SetDocType(1);
    doc.SetDest(2);
    doc.SetExec(3);
    doc.AddCor("Main", 101);
    const std::int32_t id = doc.InsertNewDoc(false);
    // An EXPECT, since a fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_GT(id, 0);
    // Leaves nothing of the registration pending, so tests about rollback start from a settled
    // row.
    Db().Commit(true);
    auto saved = std::make_unique<tLWDoc>();
    saved->SetDBMan(&Db());
    saved->SetDocId(id);
    return saved;
  }
  // The default id 1 is the first document registered in a test; tests that register several must
  // pass the id.
  Rows Row(const std::string& columns, std::int32_t id = 1) {
    return test::ReadRows(
        Db(), "select " + columns + " from documents where doc_id = " + std::to_string(id));
  }
};

TEST_F(SavedDocument, CompleteSaveLoadRoundTrip) {
  // The ready mark written by SaveDoc contains today's date, so the day has to be fixed.
  SetClockForTest(EncodeDateTime({2026, 12, 19, 11, 0, 0, 0}));
  auto doc = Registered();
  doc->SetDirection(1);
  // Chosen to differ from the direction, so that the row shows which of the two was written into
  // doc_how.
  doc->SetHow(3);
  doc->SetIdTxt("R-5");
  doc->SetClass(5);
  doc->SetRegIndex(6);
  doc->SetDocType(1);
  doc->SetService(8);
  doc->SetPrefix(9);
  doc->SetDest(2);
  doc->SetExec(3);
  doc->SetUser(7, false);
  doc->SetAbout(Cp("Относно \"това\""));
  doc->SetExtId("E-1");
  doc->SetFNum("F-1");
  doc->SetDtEnd(EncodeDateTime({2026, 12, 30, 15, 45, 0, 0}));
  doc->SetCor(101, "Main");
  doc->SetCor(102, "Second");
  doc->SetCor(103, "Third");

  // An empty text means success.
  EXPECT_EQ(doc->SaveRegDoc(), "");
  // The first update wrote the direction into doc_how.
  EXPECT_EQ(Row("doc_how, doc_ictype, doc_idtxt, doc_class, doc_regid, doc_service, doc_prefix, "
                "doc_about, doc_dtend"),
            (Rows{{"1", "14", "R-5", "5", "6", "8", "9", Cp("Относно \"това\""),
                   "30.12.2026 15:45:00"}}));

  EXPECT_EQ(doc->SaveDoc(), "");
  Db().Commit(true);
  // SaveDoc puts the real kind 3 in place of the direction, adds the ready mark with the day, and
  // cuts the deadline of 15:45 down to its date.
  EXPECT_EQ(Row("doc_how, doc_str2, doc_dtend, doc_from, doc_extid"),
            (Rows{{"3", "--[Ready]-- : 19.12.2026", "30.12.2026", "101", "E-1"}}));

  tLWDoc loaded;
  loaded.SetDBMan(&Db());
  ASSERT_TRUE(loaded.LoadDoc(1));
  EXPECT_EQ(loaded.How(), 3);
  // Reads back as 3, the same as the kind, not as the 1 set above.
  EXPECT_EQ(loaded.Direction(), 3);
  // The stored text is kept apart from Str2, which stays empty. A loaded document that is saved
  // again therefore does not send the old text back as if it had been given.
  EXPECT_EQ(loaded.LoadedStr2(), "--[Ready]-- : 19.12.2026");
  EXPECT_EQ(loaded.Str2(), "");
  EXPECT_EQ(loaded.DtEnd(), EncodeDate(2026, 12, 30));
  EXPECT_EQ(loaded.IdTxt(), "R-5");
  EXPECT_EQ(loaded.About(), Cp("Относно \"това\""));
  EXPECT_EQ((std::vector<std::int32_t>{loaded.DocTypeId(), loaded.ClassId(), loaded.DestId(),
                                       loaded.ExecId(), loaded.RegIndexId(), loaded.ServiceId(),
                                       loaded.PrefixId(), loaded.ReqId(), loaded.ICType()}),
            (std::vector<std::int32_t>{1, 5, 2, 3, 6, 8, 9, 7, 14}));
  EXPECT_EQ(loaded.ExtId(), "E-1");
  EXPECT_EQ(loaded.FNum(), "F-1");
  TDocCors cors = loaded.Cors();
  // Sorted so that the comparison does not depend on the order in which the links were loaded.
  std::sort(cors.begin(), cors.end());
  EXPECT_EQ(cors, (TDocCors{{"Main", 101}, {"Second", 102}, {"Third", 103}}));
  EXPECT_EQ(loaded.GetExecText(), "Exec 3");
  EXPECT_EQ(loaded.GetReqText(), "User 7");
  EXPECT_EQ(loaded.GetServiceText(), "Service 8");
  EXPECT_EQ(loaded.GetPrefixText(), "P9");
  EXPECT_EQ(loaded.GetClassText(), "Class 5");
  EXPECT_EQ(loaded.GetDestText(), "Dest 2");
  // An id without a name row gives an empty text, not an error.
  EXPECT_EQ(loaded.GetRegIndText(), "");
  EXPECT_EQ(loaded.GetZoneText(), "");
}

// Pins the conversion for rows with a doc_bid: 11 becomes 33 and 22 becomes 44, while 23 and 0
// stay. With doc_bid 0 even 11 stays as it is.
TEST_F(SavedDocument, BoundKindsTable) {
  struct Case {
    int bid;
    std::int32_t icType, written;
  } cases[] = {{5, 11, 33}, {5, 22, 44}, {5, 23, 23}, {0, 11, 11}, {5, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bid) + "/" + std::to_string(c.icType));
    auto doc = Registered();
    // The kind is zeroed in the row first, so that the value read back can come from the save
    // alone.
    Exec("update documents set doc_bid = " + std::to_string(c.bid) +
         ", doc_ictype = 0 where doc_id = " + std::to_string(doc->DocId()));
    doc->SetICType(c.icType);
    doc->SaveRegDoc();
    // The object takes over the converted value too, not just the row.
    EXPECT_EQ(doc->ICType(), c.written);
    EXPECT_EQ(Row("doc_ictype", doc->DocId()), (Rows{{std::to_string(c.written)}}));
  }
}

TEST_F(SavedDocument, LinkTextOnlyWhenGiven) {
  auto doc = Registered();
  Exec("update documents set doc_str2 = 'old' where doc_id = 1");
  doc->SaveRegDoc();
  // No link text was given, so the save leaves the stored one alone instead of blanking it.
  EXPECT_EQ(Row("doc_str2"), (Rows{{"old"}}));
  // Quotes, a semicolon and comment dashes would break or change the statement if the text were
  // pasted into it unescaped.
  doc->SetStr2("it's \"quoted\"; --");
  doc->SaveRegDoc();
  EXPECT_EQ(Row("doc_str2"), (Rows{{"it's \"quoted\"; --"}}));
}

TEST_F(SavedDocument, FailedCompletionUndoesOnlyItself) {
  auto doc = Registered();
  bool notified = false;
  doc->SetOnDocSaved([&](std::int32_t, bool) { notified = true; });
  // The procedure fails after SaveRegDoc has already done its own update, so there is something to
  // undo.
  PlanFailure("SET_NEW_DOC", 1, "not now");
  ASSERT_TRUE(Db().ExecSQL("pending", "insert into coresp (cor_id, cor_name) values (1, 'P')"));
  doc->SetParentId(44);
  EXPECT_THROW(doc->SaveRegDoc(), EDatabaseError);
  EXPECT_FALSE(notified);
  // The failed step must not leave its dataset behind under this name.
  EXPECT_EQ(Db().FindDS("wqinsdoc"), nullptr);
  // The step's own update is gone, the caller's insert is still pending.
  EXPECT_EQ(Row("doc_old_our"), (Rows{{"0"}}));
  // The failure has not committed the caller's insert; the commit that follows shows that it has
  // not lost it either.
  EXPECT_EQ(Committed("select count(*) from coresp where cor_id = 1"), (Rows{{"0"}}));
  Db().Commit(true);
  EXPECT_EQ(Committed("select count(*) from coresp where cor_id = 1"), (Rows{{"1"}}));

  doc->SaveRegDoc();
  EXPECT_TRUE(notified);
  // No commit precedes this read: a successful SaveRegDoc commits on its own.
  EXPECT_EQ(Committed("select doc_old_our from documents"), (Rows{{"44"}}));
}

TEST_F(SavedDocument, CompletionWithoutTheProcedure) {
  auto doc = Registered();
  Exec("drop procedure set_new_doc");
  try {
    doc->SaveRegDoc();
    ADD_FAILURE() << "no exception";
  } catch (const ELWDocError& e) {
    // The database's own error text follows this fixed head, and the whole message is compared.
    const std::string head = "SaveRegDoc - onCreatingStoredProc -->except -- e: ";
    EXPECT_EQ(std::string(e.what()), head + Db().fLastError);
  }
}

TEST_F(SavedDocument, LoadingAMissingRowChangesNothingButTheId) {
  tLWDoc doc;
  doc.SetDBMan(&Db());
  doc.SetAbout("kept");
  doc.SetCor(5, "kept");
  EXPECT_FALSE(doc.LoadDoc(77));
  // The id changes even when loading fails, so DocId says nothing about whether the other fields
  // were loaded.
  EXPECT_EQ(doc.DocId(), 77);
  EXPECT_EQ(doc.About(), "kept");
  EXPECT_EQ(doc.Cors(), (TDocCors{{"kept", 5}}));
}

TEST_F(SavedDocument, LoadTwiceThenSaveLinksEachCorrespondentOnce) {
  auto doc = Registered();
  doc->SetCor(101, "Main");
  doc->SetCor(102, "Second");
  ASSERT_EQ(doc->SaveDoc(), "");
  tLWDoc loaded;
  loaded.SetDBMan(&Db());
  ASSERT_TRUE(loaded.LoadDoc(1));
  ASSERT_TRUE(loaded.LoadDoc(1));
  // A second load replaces the correspondents; appending them would give 4.
  EXPECT_EQ(loaded.CorCount(), 2);
  loaded.SetCor(103, "Third");
  ASSERT_EQ(loaded.SaveDoc(), "");
  // 102 was linked by the earlier save and must not appear twice. 101 is the main correspondent
  // and has no link row.
  EXPECT_EQ(test::ReadRows(Db(), "select dc_corid from doccor order by dc_corid"),
            (Rows{{"102"}, {"103"}}));
}

TEST_F(SavedDocument, SavingWithoutACorrespondentRunsNothing) {
  auto doc = Registered();
  bool notified = false;
  doc->SetOnDocSaved([&](std::int32_t, bool) { notified = true; });
  // The row does have a main correspondent from registration, but this object was never given or
  // loaded with one, and the object is what counts.
  EXPECT_THROW(doc->SaveDoc(), ELWDocError);
  EXPECT_FALSE(notified);
  EXPECT_EQ(Row("doc_str2"), (Rows{{""}}));  // no ready mark
}

TEST_F(SavedDocument, FailedSaveIsReportedByItsText) {
  auto doc = Registered();
  bool notified = false;
  doc->SetOnDocSaved([&](std::int32_t, bool) { notified = true; });
  doc->SetCor(101, "Main");
  doc->SetCor(102, "Second");
  doc->SetGUID(std::string(65, 'g'));  // doc_guid holds 64
  // The text is fixed and carries no database detail.
  EXPECT_EQ(test::Utf8(doc->SaveDoc()), "Грешка - SaveDoc");
  EXPECT_FALSE(notified);
  // The link to 102 is absent as well, so a failed save leaves no part of itself behind.
  EXPECT_EQ(test::ReadRows(Db(), "select count(*) from doccor"), (Rows{{"0"}}));
}

TEST_F(SavedDocument, SavingAClosedDocumentWritesItsOwnKindCode) {
  auto doc = Registered();
  doc->SetCor(101, "Main");
  doc->SetICType(15);
  doc->SetWithClose(true);
  doc->SetDtClose(EncodeDateTime({2026, 3, 3, 10, 0, 0, 0}));
  ASSERT_EQ(doc->SaveDoc(), "");
  // The kind stays 15. Closing during registration takes 10 off the stored value instead, which
  // would give 5 here.
  EXPECT_EQ(Row("doc_ictype, doc_dtclose, doc_enduser"), (Rows{{"15", "03.03.2026", "0"}}));
}

TEST_F(SavedDocument, TextsAreReadOnceUntilCleared) {
  auto doc = Registered();
  EXPECT_EQ(doc->GetDestText(), "Dest 2");
  Exec("update destination_nom set dest_txt = 'Renamed' where dest_id = 2");
  // The first answer is kept in the object, so the renaming goes unnoticed.
  EXPECT_EQ(doc->GetDestText(), "Dest 2");
  EXPECT_EQ(doc->GetExecText(), "Exec 3");
  doc->Clear();
  // Clear forgets the document's id along with the texts, but not the database. The id must be set
  // again because the destination is looked up through the document's row.
  doc->SetDocId(1);
  EXPECT_EQ(doc->GetDestText(), "Renamed");
}

TEST_F(SavedDocument, FailedTextLoadRaisesAndKeepsNothing) {
  auto doc = Registered();
  Exec("drop table subdev");
  EXPECT_THROW(doc->GetZoneText(), EDatabaseError);
  // Called twice to show that a failed load is not remembered as an empty text.
  EXPECT_THROW(doc->GetZoneText(), EDatabaseError);
}

// Document 1 is the parent of all the others. The script goes through Cp as a whole because the
// mark in the numbers is Cyrillic. In document 6 ten letters, "[R>" and a space fill 14
// characters, so the text from the 15th on is MAIN-77; document 7 has nothing there and falls back
// to the parent's number P-1.
TEST_F(SavedDocument, MainDocumentBranches) {
  reg_.Isql(
      Cp("insert into documents (doc_id, doc_idtxt, doc_how, doc_old_our, doc_dtclose) values "
         "(1, 'P-1', 0, 0, '2026-01-05');\n"
         "insert into documents (doc_id, doc_idtxt, doc_how, doc_old_our) values "
         "(2, '2/1', 2, 1);\n"
         "insert into documents (doc_id, doc_idtxt, doc_how, doc_old_our) values "
         "(3, '3/1', 0, 1);\n"
         "insert into documents (doc_id, doc_idtxt, doc_how, doc_old_our) values "
         "(4, 'Към P-1', 1, 1);\n"
         "insert into documents (doc_id, doc_idtxt, doc_how, doc_old_our, doc_str2) values "
         "(5, 'Към P-1', 0, 1, 'see letter');\n"
         "insert into documents (doc_id, doc_idtxt, doc_how, doc_old_our, doc_str2) values "
         "(6, 'Към', 0, 1, 'ABCDEFGHIJ[R> MAIN-77');\n"
         "insert into documents (doc_id, doc_idtxt, doc_how, doc_old_our, doc_str2) values "
         "(7, 'Към', 0, 1, '[R>  ');\n"
         "commit;\n"));
  struct Case {
    const char* what;
    std::int32_t docId;
    std::int32_t result;
    std::string text;
    // Describes the document asked about, not its main one: documents 2 to 7 give false although
    // their parent is closed.
    bool closed;
  } cases[] = {
      {"no document", 0, 0, "", false},
      {"no row: text as given", 99, 99, "given", false},
      {"no parent: its own number", 1, 1, "P-1", true},
      {"kind 2 or more: the parent's number", 2, 1, "P-1", false},
      {"own number without the mark", 3, 1, "3/1", false},
      {"marked, no link text: the parent's number", 4, 1, "P-1", false},
      {"marked with a link text", 5, 1, "see letter", false},
      {"routed link text from its 15th character", 6, 1, "MAIN-77", false},
      {"routed link text that is blank there", 7, 1, "P-1", false},
  };
  tLWDoc doc;
  doc.SetDBMan(&Db());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "given";
    // Starts as the opposite of the expected value, so an output that is never written fails the
    // case.
    bool closed = !c.closed;
    EXPECT_EQ(doc.GetMainDoc(c.docId, text, closed), c.result);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(closed, c.closed);
  }
  // The lookup does not bind the object to any of the documents it was asked about.
  EXPECT_EQ(doc.DocId(), 0);
}

}  // namespace
}  // namespace keltrix
