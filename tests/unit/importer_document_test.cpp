// Document import driven through the walker against a real sample
// registry: the values sent to INSERT_NEW_DOC, parents, answer documents,
// the deadlock repetition, deletion, closing and end dates, and the column
// update. The clock stands at 10.05.2024 12:00.
#include "ImportLog.h"
#include "importer_fixture.h"
#include "platform/text/DateTime.h"

namespace keltrix {
namespace {

using test::Cp;
using test::Fields;
using test::ImportSetUp;
using test::Rows;
using test::XmlFields;
using test::XmlList;

class Documents : public test::ImporterFixture {
 protected:
  void SetUp() override {
    ImporterFixture::SetUp();
    // Dates count in days, so the added 0.5 is noon. The expected default dates, 2024-05-10 and 30
    // days later 2024-06-09, depend on this value.
    SetClockForTest(EncodeDate(2024, 5, 10) + 0.5);
  }
  // Fences the log shows around the values of each failed INSERT_NEW_DOC.
  int Fences() const {
    // rfind with position 0 matches only at the start of the line. Each failed execution writes
    // two such lines, so 2 means one failure and 40 means twenty.
    return static_cast<int>(std::count_if(log_.begin(), log_.end(),
                                          [](const std::string& l) { return l.rfind("===", 0) == 0; }));
  }
};

// `inner` takes ready-made XML, such as the lists from Cors, and puts it after the plain fields.
std::string Doc(const Fields& fields, const std::string& inner = "") {
  return "<Doc>" + XmlFields(fields) + inner + "</Doc>";
}
// Each correspondent gets a town so that the default town plays no part. The first name is the
// main correspondent.
std::string Cors(const std::vector<std::string>& names) {
  std::vector<Fields> records;
  for (const std::string& n : names) records.push_back({{"CorespondentName", n}, {"CorespondentTown", "X"}});
  return XmlList("Corespondents", records);
}

// The type is compared without regard to case but with its blanks: "in" counts as IN, while " IN"
// falls to the kind used for an unknown type, 17 with direction 2. A bracketed reference is taken
// as the parent's id without a lookup, as 4711 exists nowhere here. "[]" still makes the kind 12
// but leaves the parent null, and "[4711" without its closing bracket is no reference at all.
TEST_F(Documents, KindDirectionAndParentFromInputTypeAndReference) {
  ASSERT_EQ(Init(), "");
  struct Case {
    std::string inputType, related;
    std::vector<std::string> row;  // ictype, direction, parent
  } cases[] = {
      {"IN", "", {"11", "0", "0"}},
      {"in", "", {"11", "0", "0"}},
      {" IN", "", {"17", "2", "0"}},
      {"OUT", "[4711]", {"15", "1", "4711"}},
      {"IN", "[]", {"12", "0", "<null>"}},
      {"", "[5]", {"17", "2", "5"}},
      {"IN", "[4711", {"11", "0", "0"}},
      {"IN", "[ 12 ]", {"12", "0", "12"}},
  };
  std::string docs;
  int n = 0;
  for (const Case& c : cases)
    docs += Doc({{"DocNumber", "K" + std::to_string(++n)}, {"DocInputType", c.inputType}, {"DocRelatedTo", c.related}});
  ASSERT_TRUE(Walk(docs));
  const Rows rows = Select("select doc_ictype, doc_direction, doc_old_our from documents order by doc_id");
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i], cases[i].row) << "'" << cases[i].inputType << "' '" << cases[i].related << "'";
}

// A date in the reference matches from the start of the day before to the start of the day after,
// both ends included. For 25.12.2008 that takes documents 1 and 2, dated the 24th and the 26th at
// midnight, and leaves out 3 and 4, each one second outside. "12/7" has no date after the slash,
// so it is looked up whole, and of the two documents with that number the later one, 6, is taken.
TEST_F(Documents, ParentFoundByNumberAndDateOrByTheWholeReference) {
  // Raising the counter to 100 keeps the new ids clear of the six rows inserted by hand and lets
  // the query below pick out the imported documents with doc_id > 100.
  reg_.Isql("update reg_counters set rc_value = 100;"
            "insert into documents (doc_id, doc_idtxt, doc_dtzav) values (1, '123', '2008-12-24 00:00:00');"
            "insert into documents (doc_id, doc_idtxt, doc_dtzav) values (2, '124', '2008-12-26 00:00:00');"
            "insert into documents (doc_id, doc_idtxt, doc_dtzav) values (3, '125', '2008-12-26 00:00:01');"
            "insert into documents (doc_id, doc_idtxt, doc_dtzav) values (4, '126', '2008-12-23 23:59:59');"
            "insert into documents (doc_id, doc_idtxt, doc_dtzav) values (5, '12/7', '2008-12-25 10:00:00');"
            "insert into documents (doc_id, doc_idtxt, doc_dtzav) values (6, '12/7', '2008-12-25 11:00:00');");
  ASSERT_EQ(Init(), "");
  struct Case {
    std::string number, related;
    std::vector<std::string> row;  // idtxt, how, parent, ictype
  } cases[] = {
      {"", "123/25.12.2008", {Cp("Към123"), "4", "1", "12"}},
      {"", "124/25.12.2008", {Cp("Към124"), "4", "2", "12"}},
      {"", "125/25.12.2008", {Cp("Към125"), "4", "0", "11"}},
      {"", "126/25.12.2008", {Cp("Към126"), "4", "0", "11"}},
      {"", "12/7", {Cp("Към12"), "4", "6", "12"}},
      {"X9", "12/7", {"X9", "4", "6", "12"}},
  };
  std::string docs;
  // A document without a number is named "Към" plus the part of the reference before the slash,
  // even when the parent is not found. A number of its own, like X9, is kept.
  for (const Case& c : cases)
    docs += Doc({{"DocNumber", c.number}, {"DocInputType", "IN"}, {"DocRelatedTo", c.related}});
  ASSERT_TRUE(Walk(docs));
  const Rows rows =
      Select("select doc_idtxt, doc_how, doc_old_our, doc_ictype from documents where doc_id > 100 order by doc_id");
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], cases[i].row) << cases[i].related;
}

// With neither number nor reference doc_how is 0, not the 4 seen when the number comes from the
// document, and the registry makes up the number.
TEST_F(Documents, DocumentWithoutNumberOrReferenceIsNumberedByTheRegistry) {
  ASSERT_EQ(Init(), "");
  ASSERT_TRUE(Walk(Doc({{"DocInputType", "IN"}})));
  EXPECT_EQ(Select("select doc_how, doc_idtxt from documents"), (Rows{{"0", "D1-1"}}))
      << "the counter of the type \"Писмо\", added with its prefix";
}

// An answer finds its document by DocNumber or, as in the second one, by DocRelatedTo. The type is
// compared with regard to case: the third, in small letters, is registered as an ordinary document
// with a type of its own. Answers are counted down from -1, and these numbers stand in for a
// document id in the log.
TEST_F(Documents, AnswerDocumentsBecomeAnswerLinesNotDocuments) {
  reg_.Isql("update reg_counters set rc_value = 100;"
            "insert into documents (doc_id, doc_idtxt) values (1, 'A-1');");
  ASSERT_EQ(Init(), "");
  ASSERT_TRUE(Walk(Doc({{"DocType", Cp("Резолюция")}, {"DocNumber", "A-1"}}, Cors({"M", "E1"})) +
                   Doc({{"DocType", Cp("Резолюция за отговор")}, {"DocRelatedTo", "A-1"}}, Cors({"M", "E2"})) +
                   Doc({{"DocType", Cp("резолюция")}, {"DocNumber", "R-3"}})));
  EXPECT_TRUE(Logged(Cp("Redirected to DocRes : Резолюция : A-1")));
  // M is correspondent 1 in both answers, E1 is 2 and E2 is 3. They are registered, but a link
  // needs a document row, which an answer does not have.
  EXPECT_TRUE(Logged("Answer document -1: the link of correspondent 2 not written"));
  EXPECT_TRUE(Logged("Answer document -2: the link of correspondent 3 not written"));
  // An answer whose document is not found fails the walk.
  EXPECT_FALSE(Walk(Doc({{"DocType", Cp("Резолюция")}, {"DocNumber", "NOPE"}}) + Doc({{"DocNumber", "LATER"}})));
  // A-1 is the row inserted by hand, hence its missing type. Only R-3 came from the walk.
  EXPECT_EQ(Select("select d.doc_idtxt, t.doct_txt from documents d left join doctype_nom t on t.doct_id = "
                   "d.doc_type order by d.doc_id"),
            (Rows{{"A-1", "<null>"}, {"R-3", Cp("резолюция")}}));
  EXPECT_EQ(reg_.Value("select count(*) from doccor"), "0");
}

// The importer goes on calling the handlers of the nested records after an answer document. Each
// must notice the negative id and write a log line instead of a row, or rows would point to a
// document -1 that does not exist.
TEST_F(Documents, RecordsOfAnAnswerDocumentWriteNothingUnderItsNumber) {
  reg_.Isql("update reg_counters set rc_value = 100;"
            "insert into documents (doc_id, doc_idtxt) values (1, 'A-1');");
  ASSERT_EQ(Init(), "");
  // One record of each nested kind, with an attachment inside the resolution as well, so that each
  // handler is reached once.
  const std::string records =
      Cors({"M", "E"}) + XmlList("DocAttachments", {{{"FileName", "a.pdf"}, {"FileFTPName", "_dir00001/a.pdf"}}}) +
      "<Resolutions>" +
      test::XmlItem({{"ResTaskText", "t"}},
                    XmlList("ResAttachments", {{{"FileName", "r.pdf"}, {"FileFTPName", "_dir00001/r.pdf"}}})) +
      "</Resolutions>" + XmlList("PropsDetail", {{{"User", "u"}, {"Street", "s"}}});
  ASSERT_TRUE(Walk(Doc({{"DocType", Cp("Резолюция")}, {"DocNumber", "A-1"}}, records) + Doc({{"DocNumber", "N2"}})));
  for (const char* what : {"attachment a.pdf", "resolution", "attachment r.pdf", "the link of correspondent 2",
                           "property detail"})
    EXPECT_TRUE(Logged(std::string("Answer document -1: ") + what + " not written")) << what;
  // The four counts are added up, so the sum is 0 only if all four tables are empty.
  EXPECT_EQ(Select("select (select count(*) from ftp_storage) + (select count(*) from resols) + "
                   "(select count(*) from doccor) + (select count(*) from docpropdetail) from rdb$database"),
            (Rows{{"0"}}));
  EXPECT_EQ(reg_.Value("select count(*) from documents where doc_idtxt = 'N2'"), "1") << "the walk went on";
}

// The 26 characters between the blanks come out as the first 21, "N-" and 19 digits. The simple
// log gets the same shortened number, not the one from the XML, so its lines can be matched with
// the registry.
TEST_F(Documents, NumberIsTrimmedCutAndWrittenBackForTheSimpleLog) {
  ASSERT_EQ(Init(), "");
  ASSERT_TRUE(Walk(Doc({{"DocNumber", "   N-123456789012345678901234  "}, {"DocDateInput", "01.02.2024"}})));
  EXPECT_EQ(Select("select doc_idtxt from documents"), (Rows{{"N-1234567890123456789"}}));
  EXPECT_EQ(test::ImportLogText(logDir_.path()), "N-1234567890123456789@01.02.2024\r\n");
}

// V1 shows that DocCorDate goes before DocDateInput and that DocStr1 is not read: doc_str1 comes
// from DocComment, as V2 shows. V3 has no date and gets the day of the clock. V1 and V2 have no
// correspondent and still get 1 in doc_from.
TEST_F(Documents, ValuesOfTheDocumentAndTheirDefaults) {
  ASSERT_EQ(Init(), "");
  ASSERT_TRUE(Walk(Doc({{"DocNumber", "V1"}, {"DocStr1", "ignored"}, {"DocCorDate", "01.01.2020"},
                        {"DocDateInput", "02.02.2020"}}) +
                   Doc({{"DocNumber", "V2"}, {"DocComment", Cp("Бележка")}, {"DocDateInput", "02.02.2020"},
                        {"DocType", Cp("Заявление")}, {"DocAbout", std::string(700, 'a')},
                        {"DocNumberExternal", std::string(40, 'x')}, {"DocFNUM", std::string(60, 'f')},
                        {"DocPrice", "12.5"}, {"DocDateEnd", "20.06.2024"}}) +
                   Doc({{"DocNumber", "V3"}}, Cors({"Cor"}))));
  // The lengths show the cuts: 700 characters become 600, 40 become 30 and 60 become 50. The casts
  // drop the time of day and fix the price at two decimals, so 12.5 reads 12.50.
  const Rows rows = Select(
      "select d.doc_from, d.doc_str1, cast(d.doc_dtcor as date), t.doct_txt, char_length(d.doc_about), "
      "char_length(d.doc_extid), char_length(d.doc_fnum), cast(d.doc_price as numeric(9, 2)), cast(d.doc_dtend as date), d.doc_subd, "
      "d.doc_class, d.doc_service, d.doc_trgsubdev, d.doc_dest, d.doc_exec, d.doc_req, d.doc_flname, "
      "d.doc_wait_status, d.doc_blob from documents d join doctype_nom t on t.doct_id = d.doc_type order by d.doc_id");
  // The values of the last ten columns of the query, from doc_subd to doc_blob, in that order.
  // They do not depend on the fields given.
  const std::vector<std::string> common{"0", "0", "0", "0", "1", "10000", "10001",
                                        Cp("Автоматично заведен документ от XML"), "F", "0"};
  // `head` is taken by value, so appending the common columns leaves the caller's list alone.
  const auto row = [&](std::vector<std::string> head) {
    head.insert(head.end(), common.begin(), common.end());
    return head;
  };
  EXPECT_EQ(rows, (Rows{row({"1", "<null>", "2020-01-01", Cp("Писмо"), "<null>", "<null>", "<null>", "<null>", "<null>"}),
                        row({"1", Cp("Бележка"), "2020-02-02", Cp("Заявление"), "600", "30", "50", "12.50", "2024-06-20"}),
                        row({"1", "<null>", "2024-05-10", Cp("Писмо"), "<null>", "<null>", "<null>", "<null>", "<null>"})}));
}

// S2 is closed on the clock's day by the switch. S3 is closed on its own DocdateClose although the
// switch is off, and closing turns kind 11 into 1 for IN and gives 4 for OUT. With both switches
// on, as in S4, the end date wins: the document stays open and ends 30 days after 10.05.2024, on
// 2024-06-09.
TEST_F(Documents, ClosingAndEndDateSwitches) {
  ASSERT_EQ(Init(), "");
  struct Case {
    bool close, endIn30Days;
    Fields fields;
    std::vector<std::string> row;  // closed on, ictype, end date, end user, name text
  } cases[] = {
      {false, false, {{"DocNumber", "S1"}, {"DocInputType", "IN"}},
       {"<null>", "11", "<null>", "<null>", Cp("Автоматично заведен документ от XML")}},
      {true, false, {{"DocNumber", "S2"}, {"DocInputType", "IN"}},
       {"2024-05-10", "1", "<null>", "10001", Cp("XMLAutoImport - Документът е приключен")}},
      {false, false, {{"DocNumber", "S3"}, {"DocInputType", "OUT"}, {"DocdateClose", "05.03.2009"}},
       {"2009-03-05", "4", "<null>", "10001", Cp("XMLAutoImport - Документът е приключен")}},
      {true, true, {{"DocNumber", "S4"}, {"DocInputType", "IN"}},
       {"<null>", "11", "2024-06-09", "<null>", Cp("Автоматично заведен документ от XML")}},
  };
  for (const Case& c : cases) {
    // The switches stay set on the importer from one walk to the next, so each case sets both.
    Imp().SetCloseOnImport(c.close);
    Imp().SetEndDateIn30Days(c.endIn30Days);
    ASSERT_TRUE(Walk(Doc(c.fields)));
  }
  // A deleted document keeps no end date: it was moved before.
  Imp().SetCloseOnImport(false);
  // The 30-day switch is still on from S4, so S5 would get an end date if it had not been moved
  // first.
  ASSERT_TRUE(Walk(Doc({{"DocNumber", "S5"}, {"DocState", "Deleted"}})));
  const Rows rows = Select(
      "select cast(doc_dtclose as date), doc_ictype, cast(doc_dtend as date), doc_enduser, doc_flname "
      "from documents where doc_id < 999000000 order by doc_id");
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], cases[i].row) << i;
  // S5 was document 5, and a deleted document moves to 999000000 plus its id.
  EXPECT_EQ(reg_.Select("select doc_id, doc_dtend, doc_enduser from documents where doc_id > 999000000"),
            (Rows{{"999000005", "<null>", "0"}}));
}

// The log callback runs in the middle of the walk, so the test can end the conflict right after
// the first failure shows up. The second execution then goes through, which leaves two fences and
// one document.
TEST_F(Documents, DeadlockIsTriedAgainAtOnceAndRegistersOneDocument) {
  ASSERT_EQ(Init(), "");
  auto other = Connect();
  other->StartTransaction();
  // Setting the value to itself changes nothing, but the open transaction now holds the row of the
  // counter, and the procedure runs into it when it needs a number for a document.
  other->ExecSQL("x", "update reg_counters set rc_value = rc_value where rc_name = 'DOCUMENTS'");
  bool released = false;
  onLog_ = [&](const std::string& line) {
    // `released` lets the rollback happen only at the first fence; the closing fence of the same
    // failure also starts with "===".
    if (!released && line.rfind("===", 0) == 0) {
      other->Rollback(true);
      released = true;
    }
  };
  ASSERT_TRUE(Walk(Doc({{"DocNumber", "D1"}})));
  EXPECT_EQ(Fences(), 2) << "one failed execution";
  other.reset();
  EXPECT_EQ(Select("select doc_idtxt from documents"), (Rows{{"D1"}}));
}

// The other connection never lets go, so the importer gives up after twenty executions with two
// fences each. The last line of the log ends with 0, the id of a document that was not saved.
TEST_F(Documents, DeadlockThroughTwentyExecutionsRegistersNothing) {
  ASSERT_EQ(Init(), "");
  auto other = Connect();
  other->StartTransaction();
  other->ExecSQL("x", "update reg_counters set rc_value = rc_value where rc_name = 'DOCUMENTS'");
  EXPECT_FALSE(Walk(Doc({{"DocNumber", "D1"}})));
  EXPECT_EQ(Fences(), 40);
  EXPECT_TRUE(Logged("===D1=="));
  EXPECT_TRUE(Logged("D_IDTXT=D1"));
  EXPECT_TRUE(Logged("Error saving Document No: D1 -- 0"));
  // The blocking connection is closed before the registry is read, as in the test above.
  other.reset();
  EXPECT_EQ(Select("select count(*) from documents"), (Rows{{"0"}}));
}

// Two fences mean a single execution. Only a deadlock is worth repeating, as another transaction
// may end in the meantime; any other error ends the walk at once.
TEST_F(Documents, OtherFailureOfTheProcedureIsNotTriedAgain) {
  reg_.PlanFailure("INSERT_NEW_DOC", 1, "refused");
  ASSERT_EQ(Init(), "");
  EXPECT_FALSE(Walk(Doc({{"DocNumber", "F1"}})));
  EXPECT_EQ(Fences(), 2);
  EXPECT_TRUE(Logged("Error saving Document No: F1 -- 0"));
  EXPECT_TRUE(messages_.empty());
}

// The procedure is replaced by one without D_TRGSUBDEV whose body would insert document 1. The
// empty table at the end therefore proves that it was not run, and not only that the import
// reported an error.
TEST_F(Documents, ProcedureWithoutAParameterOfTheListIsNotExecuted) {
  reg_.Isql("SET TERM ^ ;\n"
            "ALTER PROCEDURE insert_new_doc (parentid INTEGER, d_idtxt VARCHAR(255), wait_status VARCHAR(1),"
            " ictype INTEGER, d_direction INTEGER, d_about VARCHAR(2048), d_from INTEGER, d_dtcor TIMESTAMP,"
            " d_dtend TIMESTAMP, d_type INTEGER, d_class INTEGER, d_regid INTEGER, d_dest INTEGER,"
            " d_exec INTEGER, d_flname VARCHAR(255), d_blob INTEGER, d_service INTEGER, d_how INTEGER,"
            " d_req INTEGER, d_str1 VARCHAR(8000), d_extid VARCHAR(64), d_fnum VARCHAR(64),"
            " d_price DOUBLE PRECISION) RETURNS (docid INTEGER, idtxt VARCHAR(255))"
            " AS BEGIN INSERT INTO documents (doc_id) VALUES (1); docid = 1; SUSPEND; END^\n"
            "SET TERM ; ^\n");
  ASSERT_EQ(Init(), "");
  EXPECT_FALSE(Walk(Doc({{"DocNumber", "P1"}})));
  // Here the user gets a message, unlike with the refusal by the procedure above, which goes only
  // to the log.
  EXPECT_EQ(messages_, (std::vector<std::string>{Cp("Грешка при въвеждане на документ ") +
                                                 "Parameter 'D_TRGSUBDEV' not found"}));
  EXPECT_TRUE(Logged("Error saving Document No: P1 -- 0"));
  EXPECT_EQ(Select("select count(*) from documents"), (Rows{{"0"}}));
}

// The document is first registered as 1 and then moved to 999000001. The extra information, the
// link of B and the column update come after the move and must use the new id. DocState is
// compared without regard to case: DELETED works here and Deleted elsewhere.
TEST_F(Documents, DeletedDocumentMovesAndItsLaterRowsFollowIt) {
  ASSERT_EQ(Init(), "");
  ASSERT_TRUE(Walk(Doc({{"DocNumber", "N1"}, {"DocState", "DELETED"}, {"DocAddrHistory", "h"}, {"DocUID", "u"},
                        {"Doc153", "153x"}},
                       Cors({"M", "B"}))));
  EXPECT_TRUE(Logged(Cp("N1 Документът е маркиран като изтрит ")));
  EXPECT_EQ(Select("select doc_id, doc_flname, doc_enduser, doc_153, doc_subd, doc_dtclose is not null "
                   "from documents"),
            (Rows{{"999000001", Cp("Документът е маркиран като изтрит"), "0", "153x", "0", "<true>"}}));
  EXPECT_EQ(reg_.Select("select dei_id from docextinfo"), (Rows{{"999000001"}}));
  EXPECT_EQ(reg_.Select("select dc_docid from doccor"), (Rows{{"999000001"}}));
}

TEST_F(Documents, DeletionThatFailsLeavesTheDocumentWhereItWasAndSaysSo) {
  // The trigger refuses only updates that change doc_id, so the later column update of doc_153 can
  // still get through.
  reg_.Isql("SET TERM ^ ;\nCREATE TRIGGER no_move FOR documents BEFORE UPDATE AS BEGIN "
            "IF (NEW.doc_id <> OLD.doc_id) THEN EXCEPTION e_registry 'move refused'; END^\nSET TERM ; ^\n");
  ASSERT_EQ(Init(), "");
  ASSERT_TRUE(Walk(Doc({{"DocNumber", "N1"}, {"DocState", "Deleted"}, {"DocAddrHistory", "h"}, {"Doc153", "x"}},
                       Cors({"M", "B"}))));
  const auto line = std::find_if(log_.begin(), log_.end(),
                                 [](const std::string& l) { return l.find("move refused") != std::string::npos; });
  ASSERT_NE(line, log_.end());
  EXPECT_NE(line->find(" | doc_id = 1"), std::string::npos);
  EXPECT_FALSE(Logged(Cp("N1 Документът е маркиран като изтрит ")));
  // After the refused move the importer must keep using id 1. Had it switched to 999000001, the
  // rows checked here and below would belong to no document.
  EXPECT_EQ(Select("select doc_id, doc_153 from documents"), (Rows{{"1", "x"}}));
  EXPECT_EQ(reg_.Select("select dei_id from docextinfo"), (Rows{{"1"}}));
  EXPECT_EQ(reg_.Select("select dc_docid from doccor"), (Rows{{"1"}}));
}

// DocCadNum and DocAddNum are both given, and doc_cadnum holds the first. The zone and the
// sub-division are written as ids, and as the first entries of their lists both are 1.
TEST_F(Documents, ColumnUpdateNamesEachColumnOnceAndExtraInformationHasItsBlob) {
  ASSERT_EQ(Init(), "");
  ASSERT_TRUE(Walk(Doc({{"DocNumber", "C1"}, {"DocCadNum", "CAD-1"}, {"DocAddNum", "ADD-1"},
                        {"DocZone", Cp("Зона 1")}, {"DocSUBD", Cp("Звено")}, {"Doc153", "X153"},
                        {"DocAddrHistory", "h"}, {"DocUID", "u"}})));
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Select("select doc_cadnum, doc_zone, doc_subd, doc_153 from documents"),
            (Rows{{"CAD-1", "1", "1", "X153"}}));
  // isql-fb prints the OCTETS cast as hex without blanks.
  std::string hex = test::Hex("DOC_UID=u\rDocAddrHistory=h");
  std::erase(hex, ' ');
  EXPECT_EQ(reg_.Select("select dei_id, dei_num, dei_flags, dei_string, "
                        "cast(dei_blob as varchar(100) character set octets) from docextinfo"),
            (Rows{{"1", "0", std::string(20, 'X'), "Parsing XML", hex}}));
}

// The row is inserted without its blob, which follows in an update. The trigger fires only on
// updates, so the refusal leaves the row with a null blob, and neither the column update of B1 nor
// the document B2 is held up.
TEST_F(Documents, ExtraInformationKeepsItsRowWhenTheBlobIsRefused) {
  reg_.Isql("SET TERM ^ ;\nCREATE TRIGGER no_blob FOR docextinfo BEFORE UPDATE AS BEGIN "
            "IF (NEW.dei_blob IS NOT NULL) THEN EXCEPTION e_registry 'blob refused'; END^\nSET TERM ; ^\n");
  ASSERT_EQ(Init(), "");
  ASSERT_TRUE(Walk(Doc({{"DocNumber", "B1"}, {"DocAddrHistory", "h"}, {"Doc153", "X153"}}) +
                   Doc({{"DocNumber", "B2"}})));
  const auto line = std::find_if(log_.begin(), log_.end(),
                                 [](const std::string& l) { return l.find("blob refused") != std::string::npos; });
  ASSERT_NE(line, log_.end());
  EXPECT_NE(line->find(" | doc_id = 1"), std::string::npos) << *line;
  EXPECT_EQ(Select("select dei_id, dei_num, dei_flags, dei_string, dei_blob from docextinfo"),
            (Rows{{"1", "0", std::string(20, 'X'), "Parsing XML", "<null>"}}));
  EXPECT_EQ(reg_.Select("select doc_idtxt, doc_153 from documents order by doc_id"),
            (Rows{{"B1", "X153"}, {"B2", "<null>"}}));
}

// New zones and sub-divisions are looked up before the columns are written. A failed lookup yields
// 0 for its column, and the end date, which does not depend on it, must still arrive.
TEST_F(Documents, FailedLookupsBeforeTheColumnUnitLeaveItWhole) {
  reg_.Isql("SET TERM ^ ;\n"
            "CREATE TRIGGER refuse_zone FOR zone_nom BEFORE INSERT AS BEGIN EXECUTE PROCEDURE registry_fault('ZONE'); END^\n"
            "CREATE TRIGGER refuse_subdev FOR subdev BEFORE INSERT AS BEGIN EXECUTE PROCEDURE registry_fault('SUBDEV'); END^\n"
            "SET TERM ; ^\n");
  reg_.PlanFailure("ZONE", -1, "no zones");
  reg_.PlanFailure("SUBDEV", -1, "no sub-divisions");
  ASSERT_EQ(Init(), "");
  Imp().SetEndDateIn30Days(true);
  ASSERT_TRUE(Walk(Doc({{"DocNumber", "Z1"}, {"DocZone", Cp("Зона")}, {"DocSUBD", Cp("Звено")},
                        {"DocTRGSUBD", Cp("Звено")}})));
  // Only the zone raises a message. The sub-division is tried twice, for DocSUBD and for
  // DocTRGSUBD, and each attempt leaves a line in the log.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind(Cp("Грешка при добавяне на номенклатура зона "), 0), 0u);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), Cp("Sub-division not added, 0 written for it: Звено")), 2);
  EXPECT_EQ(Select("select cast(doc_dtend as date), doc_zone, doc_subd, doc_trgsubdev from documents"),
            (Rows{{"2024-06-09", "0", "0", "0"}}));
}

// The walk is run although Init failed. With correspondents it already stops at the first of them,
// before the document's turn; without any it gets as far as the document. Each handler has to
// check for itself that the set-up worked.
TEST_F(Documents, HandlersOfAFailedSetUpFailCleanly) {
  ImportSetUp s;
  s.database = work_.File("missing.fdb");
  ASSERT_NE(Init(s), "");
  EXPECT_FALSE(Walk(Doc({{"DocNumber", "N1"}}, Cors({"A", "B"}))));
  EXPECT_TRUE(Logged("Import is not set up: correspondent not written"));
  EXPECT_FALSE(Walk(Doc({{"DocNumber", "N2"}})));
  EXPECT_TRUE(Logged("Import is not set up: document not written"));
}

}  // namespace
}  // namespace keltrix
