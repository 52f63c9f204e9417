// The sample registry: its procedures called by their parameter names, the
// cleared-name function byte for byte, the starting rows and the creation
// command. Everything runs through isql-fb against a fresh registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestRegistry.h"
#include "TestText.h"

namespace keltrix::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Bytes as isql-fb prints an OCTETS value: upper-case hex, no blanks.
std::string OctetsHex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  // The loop variable is unsigned because a plain char may be signed: 0xE0 would then be negative
  // and index before the table. As unsigned it gives digits[14] and digits[0], "E0".
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// The cleared name, written out here from the rule itself.
std::string ClearedByRule(const std::string& text) {
  // Sixteen characters are dropped, the blank among them. Brackets and signs such as ( ) [ ] < > =
  // @ $ % & are not in the set and stay in the name.
  const std::string removed = " !\"#'*+,-./:;?\\_";
  std::string out;
  for (unsigned char c : text) {
    if (removed.find(static_cast<char>(c)) != std::string::npos) continue;
    // Latin a to z and the bytes from 0xE0 up lie 0x20 above their capitals: 0xE0, the letter а,
    // becomes 0xC0, the letter А. Letters outside those two ranges, such as ё at 0xB8, are left as
    // they are, and callers have to live with that.
    if ((c >= 'a' && c <= 'z') || c >= 0xE0) c = static_cast<unsigned char>(c - 0x20);
    out += static_cast<char>(c);
  }
  return out;
}

// Asks the server's own function for the cleared name. The cast to OCTETS makes isql-fb print hex,
// so the result is compared with OctetsHex byte for byte, with no character set conversion or
// trimming of blanks in between. rdb$database holds one row, which makes it the usual source for a
// single computed value.
std::string ClearedByRegistry(const TestRegistry& reg, const std::string& text) {
  return reg.Value("SELECT CAST(udf_vclearstr(" + SqlQuote(text) +
                   ") AS VARCHAR(4000) CHARACTER SET OCTETS) FROM rdb$database");
}

// Input and output parameters of a procedure, in their order.
struct ProcedureShape {
  std::string name;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

// The names and their order are both part of the contract: the test compares whole vectors, so a
// renamed, added or moved parameter fails it. An empty output list, as for SET_NEW_DOC and
// NEXT_STEP, asserts that the procedure returns nothing. Names are in upper case because the
// server stores unquoted identifiers that way.
const std::vector<ProcedureShape> kProcedures = {
    {"INSERT_NEW_DOC",
     {"PARENTID", "D_IDTXT", "WAIT_STATUS", "ICTYPE", "D_DIRECTION", "D_ABOUT", "D_FROM",
      "D_DTCOR", "D_DTEND", "D_TYPE", "D_CLASS", "D_REGID", "D_DEST", "D_EXEC", "D_FLNAME",
      "D_BLOB", "D_SERVICE", "D_HOW", "D_REQ", "D_STR1", "D_STR2", "D_EXTID", "D_FNUM",
      "D_PRICE", "D_CADNUM", "D_PREFIX", "COMPDESC", "D_TRGSUBDEV"},
     {"DOCID", "IDTXT"}},
    {"SET_NEW_DOC",
     {"D_ID", "D_IDTXT", "DTEND", "D_CLASS", "D_REGID", "D_TYPE", "D_SERVICE", "D_PREFIX",
      "D_HOW", "USERID", "COMPDESC"},
     {}},
    {"INSERT_NEW_COR",
     {"C_NAME", "C_CITY", "C_ADDR", "C_PHONE", "C_PCODE", "C_EGN", "C_PDATA", "C_COMENT",
      "FROMLBD", "C_MOL", "C_EMAIL"},
     {"CORID", "FOUNDOLD"}},
    {"INSERT_NEW_RESOLUTION",
     {"R_ID", "R_NUM", "R_REQUEST", "R_PERS", "R_TXT", "R_INPUTBY", "R_STEP", "R_TERM",
      "R_ENDDATE", "COMPDESC", "R_FLNAME"},
     {"RES_NUM"}},
    {"NEXT_STEP", {"R_ID", "S_SERV", "S_NUM", "USERID", "COMPDESC"}, {}},
    {"INSERT_INTO_STORAGE",
     {"ID", "NUM", "ORG_NUM", "ORG_NAME", "FTP_NAME", "COMMENT", "CODEIDS", "RESID", "LOCKID",
      "EDITSTATE", "TYPE_", "UNOTE", "COMPDESC"},
     {"UID"}},
};

// An INSERT_NEW_DOC argument list with the given number text, kind, type,
// service, registration index and parent; the other inputs fixed.
std::string DocArgs(const std::string& idtxt, int how, int type, int service = 0, int regid = 0,
                    int parent = 0) {
  // The arguments are positional and must follow the 28 inputs listed for INSERT_NEW_DOC. type
  // lands in D_TYPE, regid in D_REGID, service in D_SERVICE and how in D_HOW; the fixed 7 between
  // how and 'str1' is D_REQ. The strings come in with their quotes from SqlQuote, the numbers
  // bare.
  return std::to_string(parent) + ", " + SqlQuote(idtxt) +
         ", 'F', 11, 0, 'about', 1, '25.12.2008', '24.01.2009 10:30:00', " +
         std::to_string(type) + ", 0, " + std::to_string(regid) + ", 3, 4, '', 0, " +
         std::to_string(service) + ", " + std::to_string(how) +
         ", 7, 'str1', NULL, 'ext', 'fnum', 12.5, 'cad', 0, 0, 0";
}

std::string RegisterDoc(const TestRegistry& reg, const std::string& args) {
  // Selecting from the procedure runs it, so each call registers a document and is no mere
  // look-up. Id and number come back joined in one cell, for example "2 A-2". A null number would
  // make the whole cell null, and a call without a row throws from at(0).
  return reg.Select("SELECT docid || ' ' || idtxt FROM insert_new_doc(" + args + ")").at(0).at(0);
}

TEST(RegistrySchema, ProcedureParametersHaveTheNamesCallersSetByName) {
  TestRegistry reg;
  for (const ProcedureShape& proc : kProcedures) {
    // Reads the parameters from the server's system tables instead of calling the procedures. Type
    // 0 marks an input and 1 an output. Sorting by rdb$parameter_number gives the declared order,
    // without which the vector comparison would depend on how the rows happen to be stored.
    const Rows rows = reg.Select(
        "SELECT rdb$parameter_type, TRIM(rdb$parameter_name) FROM rdb$procedure_parameters "
        "WHERE rdb$procedure_name = '" + proc.name +
        "' ORDER BY rdb$parameter_type, rdb$parameter_number");
    std::vector<std::string> inputs, outputs;
    // The conditional picks the vector a row goes to, so one pass splits the rows and keeps the
    // query's order in both.
    for (const auto& row : rows) (row.at(0) == "0" ? inputs : outputs).push_back(row.at(1));
    EXPECT_EQ(inputs, proc.inputs) << proc.name;
    EXPECT_EQ(outputs, proc.outputs) << proc.name;
  }
}

TEST(RegistrySchema, DatabaseDefaultCharacterSetIsWin1251) {
  TestRegistry reg;
  EXPECT_EQ(reg.Value("SELECT TRIM(rdb$character_set_name) FROM rdb$database"), "WIN1251");
  // The name mixes ordinary Cyrillic letters with ё and і, which CP1251 keeps outside the main
  // alphabet block. Reading the column back as OCTETS shows the stored bytes themselves, so a
  // conversion on the way in would be seen even if a second one on the way out undid it.
  const std::string name = Cp("Маршрутизатор ёі");
  reg.Isql("INSERT INTO resolutors_nom (res_id, res_txt) VALUES (1, " + SqlQuote(name) + ");");
  EXPECT_EQ(reg.Value("SELECT CAST(res_txt AS VARCHAR(1024) CHARACTER SET OCTETS) "
                      "FROM resolutors_nom"),
            OctetsHex(name));
}

TEST(RegistrySchema, ClearedNameFunctionFollowsTheRuleForEachCase) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Each expected text is written by hand and not taken from ClearedByRule. The row of single
  // bytes from 0x80 to 0xBF pins down that nothing below 0xE0 outside a to z is changed, and the
  // row of brackets that only the sixteen listed characters are removed.
  const std::vector<Case> cases = {
      {"abc xyz", "ABCXYZ"},
      {"St. Petrov-Ivanov/ 2", "STPETROVIVANOV2"},
      {Cp("Ст. Петров-Иванов/ 2"), Cp("СТПЕТРОВИВАНОВ2")},
      {Cp("абвгдежзийклмнопрстуфхцчшщъыьэюя"), Cp("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ")},
      {Cp("ёж ії"), Cp("ёЖії")},  // 0xB8, 0xB3 and 0xBF stay lower case
      {" !\"#'*+,-./:;?\\_", ""},         // every removed character
      {"a(b)c[d]e{f}g<h>i=j@k$l%m&n|o~p^q`r", "A(B)C[D]E{F}G<H>I=J@K$L%M&N|O~P^Q`R"},
      {"0123456789", "0123456789"},
      {"\x80\x98\xA0\xA9\xAB\xB9\xBB\xBF", "\x80\x98\xA0\xA9\xAB\xB9\xBB\xBF"},
      {"MiXeD", "MIXED"},
      {"", ""},
  };
  TestRegistry reg;
  for (const Case& c : cases) {
    // The helper is held to the same table as the server function. This matters for the next test,
    // where the helper alone supplies the expected value for the other bytes.
    EXPECT_EQ(ClearedByRule(c.input), c.expected) << Hex(c.input);
    EXPECT_EQ(ClearedByRegistry(reg, c.input), OctetsHex(c.expected)) << Hex(c.input);
  }
  // Null stays null, whereas an empty text gives an empty text, as the last row of the table
  // shows.
  EXPECT_EQ(reg.Value("SELECT udf_vclearstr(NULL) FROM rdb$database"), "<null>");
}

TEST(RegistrySchema, ClearedNameFunctionMatchesTheRuleOnEveryByte) {
  std::string all;
  // Byte 0 is left out. The string holds the quote, carriage return and line feed too, so SqlQuote
  // and the way to isql-fb must carry these unchanged; the rule removes the quote but keeps the
  // two line characters.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  TestRegistry reg;
  EXPECT_EQ(ClearedByRegistry(reg, all), OctetsHex(ClearedByRule(all)));
}

TEST(RegistrySchema, ClearedNameFindsAStoredNameWrittenDifferently) {
  TestRegistry reg;
  reg.Isql("INSERT INTO resolutors_nom (res_id, res_txt) VALUES (10000, " +
           SqlQuote(Cp("ст петров иванов 2")) + ");"
           "INSERT INTO resolutors_nom (res_id, res_txt) VALUES (10001, " +
           SqlQuote(Cp("ёж")) + ");");
  // Both spellings clear to СТПЕТРОВИВАНОВ2, so the stored "ст петров иванов 2" is found although
  // case, stop, hyphen and slash differ. The function is applied to both sides of the comparison;
  // clearing only the searched name would miss the stored one.
  EXPECT_EQ(reg.Value("SELECT res_id FROM resolutors_nom WHERE udf_vclearstr(res_txt) = "
                      "udf_vclearstr(" + SqlQuote(Cp("Ст. Петров-Иванов/ 2")) + ")"),
            "10000");
  // The stored ёж clears to ёЖ with a small ё, which is not equal to ЁЖ. A name that differs only
  // in the case of ё therefore counts as another name.
  EXPECT_TRUE(reg.Select("SELECT res_id FROM resolutors_nom WHERE udf_vclearstr(res_txt) = " +
                         SqlQuote(Cp("ЁЖ")))
                  .empty());
}

TEST(RegistrySchema, StartingSettingsRowsAreEmptyAndChangeable) {
  TestRegistry reg;
  EXPECT_EQ(reg.Select("SELECT sys_id, sys_str FROM system_strings ORDER BY sys_id"),
            (Rows{{"9", ""}, {"11", ""}, {"12", ""}}));
  // Rows 9, 11 and 12 are there from the start and get changed; row 13 is not, and the read below
  // shows that SetSystemString adds it. The value x'y checks that a quote inside a setting
  // survives the way through SQL.
  reg.SetSystemString(9, "REGIND");
  reg.SetSystemString(11, "127.0.0.1:2121/store/");
  reg.SetSystemString(12, "x'y");
  reg.SetSystemString(13, "new row");
  // VARCHAR: read back without padding, exactly as written.
  EXPECT_EQ(reg.Select("SELECT CAST(sys_str AS VARCHAR(1024) CHARACTER SET OCTETS) "
                       "FROM system_strings WHERE sys_id IN (9, 11, 12, 13) ORDER BY sys_id"),
            (Rows{{OctetsHex("REGIND")},
                  {OctetsHex("127.0.0.1:2121/store/")},
                  {OctetsHex("x'y")},
                  {OctetsHex("new row")}}));
}

TEST(RegistrySchema, InsertNewDocWorksExecutedAndSelected) {
  TestRegistry reg;
  // The procedure has to serve both ways of calling: as a statement that returns its outputs here,
  // and as a row source in RegisterDoc below. Both draw on one id counter, so the second call gets
  // 2.
  const std::string executed =
      reg.Isql("SET LIST ON; EXECUTE PROCEDURE insert_new_doc(" + DocArgs("A-1", 4, 5) + ");");
  // SET LIST ON prints each column on its own line as a name padded with blanks and then the
  // value, so the blanks in the expected text must match that padding.
  EXPECT_NE(executed.find("DOCID                           1"), std::string::npos) << executed;
  EXPECT_NE(executed.find("IDTXT                           A-1"), std::string::npos) << executed;
  EXPECT_EQ(RegisterDoc(reg, DocArgs("A-2", 4, 5)), "2 A-2");
  EXPECT_EQ(reg.Select("SELECT doc_id, doc_idtxt FROM documents ORDER BY doc_id"),
            (Rows{{"1", "A-1"}, {"2", "A-2"}}));
}

TEST(RegistrySchema, InsertNewDocKeepsItsInputsInTheRow) {
  TestRegistry reg;
  // Values as texts, as some callers send them; the server converts them.
  reg.Isql("EXECUTE PROCEDURE insert_new_doc('0', 'N-1', 'F', '11', '1', " +
           SqlQuote(Cp("Относно")) +
           ", '9', '25.12.2008', '24.01.2009 10:30:00', '5', '6', '0', '3', '4', "
           "'fl', '0', '0', '4', '7', 'one', 'two', 'ext', 'fnum', '12.50', 'cad', '8', "
           "'2', '13');");
  // The columns are listed in the order of the inputs, so a value stored in the wrong column shows
  // as a shifted entry. PARENTID lands in doc_old_our. doc_dtzav has no input and is filled by the
  // registry itself; since its value changes from run to run, only its presence is checked. The
  // price goes in as the text '12.50' and prints with sixteen digits, as a floating-point number
  // does.
  EXPECT_EQ(
      reg.Select(
          "SELECT doc_old_our, doc_idtxt, doc_wait_status, doc_ictype, doc_direction, "
          "CAST(doc_about AS VARCHAR(100) CHARACTER SET OCTETS), doc_from, doc_dtcor, "
          "doc_dtend, doc_type, doc_class, doc_regid, doc_dest, doc_exec, doc_flname, doc_blob, "
          "doc_service, doc_how, doc_req, doc_str1, doc_str2, doc_extid, doc_fnum, doc_price, "
          "doc_cadnum, doc_prefix, doc_compdesc, doc_trgsubdev, doc_dtzav IS NOT NULL "
          "FROM documents"),
      (Rows{{"0", "N-1", "F", "11", "1", OctetsHex(Cp("Относно")), "9",
             "2008-12-25 00:00:00.0000", "2009-01-24 10:30:00.0000", "5", "6", "0", "3", "4",
             "fl", "0", "0", "4", "7", "one", "two", "ext", "fnum", "12.50000000000000", "cad",
             "8", "2", "13", "<true>"}}));
}

TEST(RegistrySchema, InsertNewDocNumbersByKind) {
  TestRegistry reg;
  // The three counters start at different numbers and have different prefixes, so a result tells
  // by itself which row it came from: D5- for the document type, S6- for the service, KR- for the
  // registration index. The stored number is the next one to be given, so a counter at 40 yields
  // S6-40 first.
  reg.Isql(
      "INSERT INTO doctype_nom (doct_id, doct_txt, doct_prefix, doct_currnumber) "
      "VALUES (5, 'Letter', 'D5-', 1);"
      "INSERT INTO services (service_id, service_txt, service_prefix, service_currnumber) "
      "VALUES (6, 'Service', 'S6-', 40);"
      "INSERT INTO regind_nom (regind_id, ri_prefix, ri_currnumber) VALUES (2, 'KR-', 7);");
  struct Case {
    std::string args;
    std::string expected;
  };
  // The order of the cases is part of the test, since ids and counters run on from case to case.
  // The type counter gives D5-1 and D5-2, the service counter S6-40 and S6-41. A follow-up takes
  // its parent's number and a count of its own, so two of them under document 1 give D5-1/1 and
  // D5-1/2. Type 99 has no row and thus no prefix, and its count starts at 1. Moving or dropping a
  // case changes the results after it.
  const std::vector<Case> cases = {
      {DocArgs("", 0, 5), "1 D5-1"},          // no kind, no service: document type
      {DocArgs("", 2, 5), "2 D5-2"},          // document type counter goes on
      {DocArgs("", 0, 5, 6), "3 S6-40"},      // no kind with a service: service
      {DocArgs("", 1, 5, 6), "4 S6-41"},      // service counter
      {DocArgs("", 3, 5, 0, 2), "5 KR-7"},    // registration index counter
      {DocArgs("M/9", 4, 5), "6 M/9"},        // manual number as given
      {DocArgs("", 5, 5, 0, 0, 1), "7 D5-1/1"},  // follow-up of document 1
      {DocArgs("", 5, 5, 0, 0, 1), "8 D5-1/2"},
      {DocArgs("", 2, 99), "9 1"},            // a type without a row: a counter of its own
  };
  // All cases run against one registry. The arguments are added to the message because a wrong
  // number early on makes later cases fail as well, and the first one printed is the one to look
  // at.
  for (const Case& c : cases) EXPECT_EQ(RegisterDoc(reg, c.args), c.expected) << c.args;
}

TEST(RegistrySchema, InsertNewDocTakesItsIdFromTheSharedCounterRow) {
  TestRegistry reg;
  // This row holds the last id given, not the next: 41 leads to document 42, and the row then
  // reads 42. The number counters of the nomenclature tables work the other way, giving the stored
  // number first.
  reg.Isql("UPDATE reg_counters SET rc_value = 41 WHERE rc_name = 'DOCUMENTS';");
  EXPECT_EQ(RegisterDoc(reg, DocArgs("X", 4, 5)), "42 X");
  EXPECT_EQ(reg.Value("SELECT rc_value FROM reg_counters WHERE rc_name = 'DOCUMENTS'"), "42");
}

TEST(RegistrySchema, PlannedFailureFailsTheGivenNumberOfCallsAndWritesNothing) {
  TestRegistry reg;
  // The count of 1 makes just the next call fail; the one after it goes through. ADD_FAILURE is
  // used in the try block so that the checks after it still run.
  reg.PlanFailure("INSERT_NEW_DOC", 1, "deadlock (planned)");
  try {
    reg.Isql("EXECUTE PROCEDURE insert_new_doc(" + DocArgs("X", 4, 5) + ");");
    ADD_FAILURE() << "the planned failure did not come";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("deadlock (planned)"), std::string::npos) << e.what();
  }
  EXPECT_EQ(reg.Value("SELECT COUNT(*) FROM documents"), "0");
  // The retried call gets id 1, so the failed one has left neither a row nor a used-up id behind.
  EXPECT_EQ(RegisterDoc(reg, DocArgs("X", 4, 5)), "1 X");
}

TEST(RegistrySchema, SetNewDocCompletesAnExistingDocument) {
  TestRegistry reg;
  reg.Isql("INSERT INTO doctype_nom (doct_id, doct_prefix, doct_currnumber) VALUES (8, 'T-', 3);");
  // Kind 4 takes the number as given, so an empty text leaves the document without one. The type
  // is 5 here and is changed to 8 by the call below.
  RegisterDoc(reg, DocArgs("", 4, 5));  // manual kind without a number: no number yet
  // The arguments follow the SET_NEW_DOC inputs. The empty number together with D_HOW 2 and type 8
  // draws on the type's counter, which stands at 3 with the prefix T-, and so gives T-3. USERID 77
  // ends up in doc_req, replacing the 7 that DocArgs had set.
  reg.Isql("EXECUTE PROCEDURE set_new_doc(1, '', '01.02.2009', 2, 0, 8, 0, 0, 2, 77, 0);");
  // D_HOW forms the missing number; doc_how keeps what the caller wrote.
  EXPECT_EQ(reg.Select("SELECT doc_idtxt, doc_dtend, doc_class, doc_type, doc_how, doc_req "
                       "FROM documents WHERE doc_id = 1"),
            (Rows{{"T-3", "2009-02-01 00:00:00.0000", "2", "8", "4", "77"}}));
  // A number given by the caller replaces the one already there, and no counter is asked.
  reg.Isql("EXECUTE PROCEDURE set_new_doc(1, 'Z-1', NULL, 2, 0, 8, 0, 0, 4, 77, 0);");
  EXPECT_EQ(reg.Value("SELECT doc_idtxt FROM documents WHERE doc_id = 1"), "Z-1");
  // Document 5 does not exist. The procedure must raise an error here, because an update that
  // touches no row would otherwise look like a success to the caller.
  EXPECT_THROW(reg.Isql("EXECUTE PROCEDURE set_new_doc(5, 'Q', NULL, 0, 0, 0, 0, 0, 4, 0, 0);"),
               std::runtime_error);
}

TEST(RegistrySchema, InsertNewCorFindsAMatchingCorrespondentOrAddsOne) {
  TestRegistry reg;
  // Returns the id and the flag FOUNDOLD, which is 1 when an existing row was matched and 0 when
  // one was added. An empty egn is sent as NULL and not as an empty string, so calls without it
  // have to be matched by name and city.
  auto call = [&](const std::string& name, const std::string& city, const std::string& egn) {
    return reg.Select("EXECUTE PROCEDURE insert_new_cor(" + SqlQuote(name) + ", " +
                      SqlQuote(city) + ", 'addr', '123', '1000', " +
                      (egn.empty() ? std::string("NULL") : SqlQuote(egn)) +
                      ", 'pdata', '', 0, '', 'a@b.c')")
        .at(0);
  };
  // The first two calls share one correspondent: name and city are equal once case, blank and
  // hyphen are set aside. The third has the same name but another city, and so becomes a new row.
  EXPECT_EQ(call(Cp("Иван Петров"), Cp("София"), ""), (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(call(Cp("иван-петров"), Cp("СОФИЯ"), ""), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(call(Cp("Иван Петров"), Cp("Варна"), ""), (std::vector<std::string>{"2", "0"}));
  // With a C_EGN value given, that value decides: the second call has another name and another
  // city and still finds row 3. The blanks around the number must not stand in the way.
  EXPECT_EQ(call("Firm", "", "123456789"), (std::vector<std::string>{"3", "0"}));
  EXPECT_EQ(call("Other name", "Elsewhere", " 123456789 "),
            (std::vector<std::string>{"3", "1"}));
  // Row 1 keeps the spelling of the first call and row 3 keeps the name Firm. Finding an old row
  // returns its id but does not write the new values over it.
  EXPECT_EQ(reg.Select("SELECT cor_id, CAST(cor_name AS VARCHAR(255) CHARACTER SET OCTETS), "
                       "cor_egn, cor_email FROM coresp WHERE cor_id IN (1, 3) ORDER BY cor_id"),
            (Rows{{"1", OctetsHex(Cp("Иван Петров")), "<null>", "a@b.c"},
                  {"3", OctetsHex("Firm"), "123456789", "a@b.c"}}));
}

TEST(RegistrySchema, InsertNewResolutionNumbersWithinTheDocument) {
  TestRegistry reg;
  // R_NUM is passed as 0 each time and R_ID names the document. The number that counts is the one
  // returned, which the procedure works out from the document's earlier resolutions.
  auto call = [&](int docId) {
    return reg.Value("EXECUTE PROCEDURE insert_new_resolution(" + std::to_string(docId) +
                     ", 0, 1, 2, 'task', 3, 0, 30.0, '24.01.2009', 0, 'I@')");
  };
  // Document 7 gets 1 and 2, while document 8 starts again at 1. A resolution is therefore found
  // by res_id and res_num together; res_num alone is not unique.
  EXPECT_EQ(call(7), "1");
  EXPECT_EQ(call(7), "2");
  EXPECT_EQ(call(8), "1");
  EXPECT_EQ(reg.Select("SELECT res_id, res_num, res_request, res_pers, res_task, res_inputby, "
                       "res_term, res_enddate, res_flname FROM resols ORDER BY res_id, res_num"),
            (Rows{{"7", "1", "1", "2", "task", "3", "30.00000000000000",
                   "2009-01-24 00:00:00.0000", "I@"},
                  {"7", "2", "1", "2", "task", "3", "30.00000000000000",
                   "2009-01-24 00:00:00.0000", "I@"},
                  {"8", "1", "1", "2", "task", "3", "30.00000000000000",
                   "2009-01-24 00:00:00.0000", "I@"}}));
}

TEST(RegistrySchema, NextStepRecordsTheStartedStep) {
  TestRegistry reg;
  // Only service 6 has a path row for step 1, with resolutor 10005. The call for service 2 finds
  // none and must still record its step, with a null in ds_res_id; the left-out path is no error.
  reg.Isql("INSERT INTO service_path (sp_id, sp_service_id, sp_step, sp_res_id) "
           "VALUES (1, 6, 1, 10005);"
           "EXECUTE PROCEDURE next_step(3, 6, 1, 9, 0);"
           "EXECUTE PROCEDURE next_step(4, 2, 1, 9, 0);");
  EXPECT_EQ(reg.Select("SELECT ds_docid, ds_service, ds_step, ds_userid, ds_compdesc, ds_res_id "
                       "FROM doc_steps ORDER BY ds_id"),
            (Rows{{"3", "6", "1", "9", "0", "10005"}, {"4", "2", "1", "9", "0", "<null>"}}));
  // A count of -1 makes the failure last. The call is made twice because a plan for a single
  // failure would let the second one through.
  reg.PlanFailure("NEXT_STEP", -1, "no workflow");
  EXPECT_THROW(reg.Isql("EXECUTE PROCEDURE next_step(3, 6, 1, 9, 0);"), std::runtime_error);
  EXPECT_THROW(reg.Isql("EXECUTE PROCEDURE next_step(3, 6, 1, 9, 0);"), std::runtime_error);
}

TEST(RegistrySchema, InsertIntoStorageRecordsTheFileUnderAGrowingUid) {
  TestRegistry reg;
  // orgNum goes into ORG_NUM, the third input, and is what tells the stored files apart; the other
  // values are the same in all calls. The result is the UID output as text.
  auto store = [&](int orgNum) {
    return reg.Value("EXECUTE PROCEDURE insert_into_storage(12, 0, " + std::to_string(orgNum) +
                     ", 'a.pdf', '_dir00001/x.pdf', 'note', '1;2', 0, 0, 1, 'ORIGINAL', "
                     "'said \"\"so\"\"', 0)");
  };
  // A directory row carries only the four columns the file store writes.
  reg.Isql("INSERT INTO ftp_storage (ftps_id, ftps_num, ftps_org_num, ftps_org_name) "
           "VALUES (0, 1, 0, '_dir00001/');");
  // The first uid is read and not assumed, since the test only needs the next one to be greater by
  // one.
  const int first = std::stoi(store(1));
  EXPECT_EQ(std::stoi(store(2)), first + 1);
  // Moves the sequence to a known place, so that the row can be fetched below by a fixed uid. The
  // uid expected after the restart is 2000, the restart value plus one.
  reg.Isql("ALTER SEQUENCE gen_ftps_uid RESTART WITH 1999;");
  EXPECT_EQ(store(3), "2000");
  // Each input is read back from its own column. The doubled quotation marks in ftps_unote stay
  // doubled: neither the procedure nor the table turns them into single ones, so a reader of the
  // column gets them as they were sent.
  EXPECT_EQ(reg.Select("SELECT ftps_id, ftps_num, ftps_org_num, ftps_ver, ftps_org_name, "
                       "ftps_ftp_name, ftps_comment, ftps_codeids, ftps_editstate, ftps_type, "
                       "ftps_unote FROM ftp_storage WHERE ftps_uid = 2000"),
            (Rows{{"12", "0", "3", "0", "a.pdf", "_dir00001/x.pdf", "note", "1;2", "1",
                   "ORIGINAL", "said \"\"so\"\""}}));
  // The directory row was inserted without a version, and it must read 0 and not null. A condition
  // such as FTPS_Ver >= 0 would pass over a null.
  EXPECT_EQ(reg.Value("SELECT ftps_ver FROM ftp_storage WHERE ftps_id = 0"), "0");
}

TEST(RegistrySchema, AnyUserNameMayWorkWithTheRegistry) {
  TestRegistry reg;
  // The script file goes next to the registry file. The test writes it itself and calls isql-fb
  // directly because it needs a user name of its own choosing, which reg.Isql is not given here.
  const std::string script = std::filesystem::path(reg.path()).parent_path() / "user.sql";
  WriteFileBytes(script,
                 "SET LIST ON;\n"
                 "UPDATE system_strings SET sys_str = 'REGIND' WHERE sys_id = 9;\n"
                 "SELECT docid FROM insert_new_doc(0, 'U-1', 'F', 11, 0, '', 1, NULL, NULL, "
                 "5, 0, 0, 3, 4, '', 0, 0, 4, 7, '', NULL, '', '', 0, '', 0, 0, 0);\n"
                 "SELECT udf_vclearstr('a b') AS c FROM rdb$database;\n"
                 "COMMIT;\n");
  std::string output;
  // With -b isql-fb stops at the first failing statement and ends with a non-zero code, so the 0
  // covers the update, the selected procedure and the function call alike. -ch sets the
  // connection's character set to that of the database.
  EXPECT_EQ(RunProgram({"isql-fb", "-q", "-b", "-u", "KELTRIX", "-ch", "WIN1251", "-i", script,
                        reg.path()},
                       output),
            0)
      << output;
  // The function turns 'a b' into AB. Finding it in the output shows that the script got as far as
  // its last query and printed a result.
  EXPECT_NE(output.find("AB"), std::string::npos) << output;
}

// Every statement the library runs, with sample values in place of its
// parameters: the fixed texts exactly as the library sends them, the others
// in the shape the library builds them. Values are texts where the library
// sends texts (dates, ids, prices), so the column types must take them as
// they come. One script with echo on: a failure shows its statement.
TEST(RegistrySchema, EveryStatementTheLibraryRunsWorksOnTheSchema) {
  // One registry serves the whole script, and the statements build on one another. Look-ups come
  // before the inserts they would prevent, nomenclature rows get id 1 or 10000, and the two
  // registrations make documents 1 and 2, which later statements name by those ids. A statement
  // put in between must not register a document before them.
  TestRegistry reg;
  // Cp turns the whole script into CP1251, so its Cyrillic literals are in the database's
  // character set, and names such as 'ДЕЛОВОДСТВО' compare with cleared ones. The raw string ends
  // only at )sql", which lets the SQL hold quotes and brackets without escapes. Dates come in two
  // forms that the server tells apart by the separator: with dots the day is first, with slashes
  // the month, so '12/30/2008' is 30 December. The closing update adds 999000000 to the id of
  // document 1, which is why it is looked for below as 999000001.
  const std::string output = reg.Isql(Cp(R"sql(
SET ECHO ON;
SET LIST ON;
-- numbering mode, file store settings, nomenclature caches, new ids
Select sys_str from system_strings where sys_id=9;
Select Sys_str from System_Strings where sys_id in(11,12) order by Sys_ID;
Select dest_id,  Dest_txt from destination_nom;
select res_id,res_txt from resolutors_nom ;
select service_id,service_txt from services;
select regind_id,RI_Prefix from regind_nom;
select doct_id,doct_txt from doctype_nom;
Select ZN_ID, ZN_TXT from ZONE_NOM;
select classt_id,classt_txt from classtype_nom;
select SD_ID, SD_TEXT from SUBDEV;
Select max(Res_Id) from resolutors_nom;
Select max (Dest_ID) from destination_nom;
Select max (dest_id) from DESTINATION_NOM;
Select max (RegInd_id) from RegInd_Nom ;
Select max(RegInd_id) from regind_nom;
Select max(DocT_ID) from DOCTYPE_NOM;
Select max(DocT_id) from Doctype_nom ;
Select max (ClassT_ID) from ClassType_nom;
Select max(ClassT_Id) from classtype_nom;
Select max(SD_ID) from SUBDEV;
Select max(SERVICE_ID) from SERVICES;
Select max(ZN_ID) from ZONE_NOM;
Select COR_CITY from CORESP where COR_ID = 1;

-- nomenclature look-ups and inserts
select Dest_id from destination_nom where UDF_VClearStr(Dest_txt) = 'ДЕЛОВОДСТВО';
insert into destination_nom (Dest_id, Dest_txt, dest_state) values (1, 'Деловодство', 'F');
select Res_Id from resolutors_nom where UDF_VClearStr(Res_TXT) = 'МАРШРУТИЗАТОР';
insert into resolutors_nom (Res_Id, Res_TXT, Res_State, Res_Group, Res_post)
  values (10000, 'Маршрутизатор', 'F', 1, 'Авт. добавен');
select RegInd_ID from regind_nom where UDF_VClearStr(RI_Prefix) = 'KRСД';
insert into regind_nom (RegInd_ID, regind_state, RegInd_Txt, RI_Prefix, RI_CurrNumber)
  values (1, 'T', 'KR-СД-', 'KR-СД-', 1);
select doct_id from doctype_nom where UDF_VClearStr(DocT_txt) = 'ПИСМО';
insert into doctype_nom (doct_id, DocT_state, DocT_txt, DocT_Prefix, DocT_CurrNumber)
  values (1, 'T', 'Писмо', 'D-1-', 1);
select ClassT_ID from classtype_nom where UDF_VClearStr(ClassT_txt) = 'КЛАС';
insert into classtype_nom (ClassT_ID, ClassT_txt, ClassT_state) values (1, 'Клас', 'F');
select SD_ID from SUBDEV where UDF_VClearStr(SD_TEXT) = 'ОТДЕЛ1';
insert into SUBDEV (SD_ID, SD_TEXT) values (1, 'Отдел 1');
select service_id from services where UDF_VClearStr(service_txt) = 'УСЛУГА';
insert into services (service_id, service_txt) values (1, 'Услуга');
select ZN_ID from ZONE_NOM where UDF_VClearStr(ZN_TXT) = 'ЗОНА';
insert into ZONE_NOM (ZN_ID, ZN_TXT, ZN_STATE) values (1, 'Зона', 'T');
select d.dest_id from resolutors_nom r left join destination_nom d on r.Res_Group = d.Dest_id
  where r.Res_TXT = 'Маршрутизатор';

-- correspondents and registration
EXECUTE PROCEDURE INSERT_NEW_COR('Иван Петров', 'София', 'ул. 1', '02 123', '1000', NULL,
  'пасп', NULL, NULL, NULL, 'a@b.c');
EXECUTE PROCEDURE INSERT_NEW_DOC('0', 'Вх-1', 'F', '11', '0', 'Относно', '1', '25.12.2008',
  '12/30/2008 10:30', '1', '1', '1', '1', '10000', 'Автоматично заведен документ от XML', '0',
  '1', '4', '10000', 'бележка', NULL, 'ext', 'fnum', '12.50', NULL, NULL, NULL, '1');
select * from INSERT_NEW_DOC( 0, '', 'F', 11, 0, 'Относно', 1, '25.12.2008', '24.01.2009', 1,
  1, 1, 1, 10000, '', 0, 1, 1, 10000, NULL, NULL, NULL, NULL, 0, NULL, 0, 0, NULL);
select service_term, doct_term from doctype_nom, services where service_id = 1 and doct_id = 1;
update documents set Doc_str2 = '--[ForFill]--', Doc_plugId = 1, Doc_GUID = 'guid',
  DOC_SID = 2, DOC_flags = '10000000000000000000', DOC_SUBD = 1, Doc_PD = 1, Doc_FNUM = 'f',
  Doc_CadNum = 'cad', Doc_FlName = 'XMLAutoImport - Документът е приключен', doc_express = 0,
  doc_str1 = 's', Doc_Zone = 1, doc_dtzav = '25.12.2008 10:30', doc_idtxt = 'Вх-2',
  Doc_DTClose = '26.12.2008', Doc_endUser = 0, Doc_Ictype = Doc_Ictype - 10 where doc_id = 2;
insert into DocCor (dc_docid, dc_corid) values (2, 1);
select doc_id from documents where doc_idtxt = 'Вх-1'
  and doc_dtzav between '24.12.2008 00:00:00' and '26.12.2027 00:00:00';
select max(doc_id) from documents where doc_idtxt = 'Вх-1';
insert into DocExtInfo (DEI_ID, DEI_NUM, DEI_Flags, DEI_String)
  values (1, 0, 'XXXXXXXXXXXXXXXXXXXX', 'Parsing XML');
update DocExtInfo set Dei_BLOB = 'DOC_UID=7' || ASCII_CHAR(13) || 'DocAddrHistory=h'
  where DEI_ID = 1 and DEI_NUM = 0;
update documents set doc_DTEnd = '31.01.2009' where doc_id = 1;
update documents set Doc_FlName = 'XMLAutoImport - Документът е приключен',
  Doc_DTClose = '19.12.2008', Doc_endUser = 10000, Doc_Ictype = Doc_Ictype - 10,
  doc_dtzav = '12/19/2008', doc_zone = 1, doc_subd = 0, doc_153 = '19.12.2008',
  DOC_CADNUM = 'cad' where doc_id = 1;

-- completion, saving and loading of a registered document
select doc_bid from documents where doc_id = 2;
update documents set doc_old_our = 0, doc_how = 0, doc_ictype = 33, doc_str2 = 'линк'
  where doc_id = 2;
EXECUTE PROCEDURE SET_NEW_DOC(2, 'Вх-2', '24.01.2009', 1, 1, 1, 1, 0, 2, 0, 0);
update documents set doc_about = 'Относно', doc_type = 1, Doc_dest = 1, doc_exec = 10000,
  doc_txttype = 'вид' where doc_id = 2;
update documents set doc_str2 = '--[Ready]-- : 01.02.2009', doc_extid = 'e', doc_class = 1,
  doc_about = 'a', doc_service = 1, doc_type = 1, Doc_dest = 1, doc_exec = 10000,
  doc_txttype = 'вид', Doc_from = 1, doc_dtend = '01.03.2009', doc_how = 2, doc_ictype = 11
  where doc_id = 2;
insert into doccor (DC_DocID, DC_CorID) values (2, 1);
select * from documents where doc_id = 2;
select cor_name, doc_from from documents left join coresp on doc_from = Cor_Id where doc_id = 2;
select cor_id, cor_name from doccor join coresp on DC_CorID = Cor_ID where DC_DocID = 2;
select classt_txt, dest_txt, regind_txt, zn_txt, service_txt, RN.res_txt, RN1.res_txt,
  sd_text, pref_txt, rn2.res_txt from documents
  left join doctype_nom on doct_id = doc_type
  left join classtype_nom on classt_id = doc_class
  left join destination_nom on dest_id = doc_dest
  left join regind_nom on regind_id = doc_regid
  left join zone_nom on zn_id = doc_zone
  left join Services on Service_id = doc_service
  left join Resolutors_Nom as RN on RN.Res_ID = Doc_exec
  left join resolutors_nom as RN1 on RN1.Res_id = doc_enduser
  left join subdev on sd_id = doc_subd
  left join prefixes on pref_id = doc_prefix
  left join resolutors_nom as rn2 on rn2.res_id = doc_req
  where doc_id = 2;
select d1.doc_idtxt, d1.doc_how, d1.doc_old_our, d2.doc_idtxt as Main_idTxt, d1.doc_dtclose,
  d1.doc_str2 from documents d1 left join documents d2 on d2.doc_id = d1.doc_old_our
  where d1.doc_id = 2;

-- workflow start, routing and resolutions
EXECUTE PROCEDURE NEXT_STEP(2, 1, 1, 0, 0);
select d.doc_exec, r.res_txt, sp.sp_service_id, d.doc_dtend from documents d
  left join resolutors_nom r on r.res_id = d.doc_exec
  left join service_path sp on sp.sp_service_id = d.doc_service where d.doc_id = 2;
EXECUTE PROCEDURE INSERT_NEW_RESOLUTION(2, 0, 0, 10000, 'На вниманието на Маршрутизатор', 0, 0,
  30.0, '01.03.2009', 0, NULL);
EXECUTE PROCEDURE INSERT_NEW_RESOLUTION(2, 0, 1, 10000, 'Да се разгледа', 0, 0, 1.0,
  '06.03.2009 14:20:00', 0, 'IИван@Aa.pdf@');
update RESOLS set res_txt = 'Отговор ""цитат""', true_pers = 10000,
  Data_ans = '05.03.2009 14:20:00', res_c1 = 'A', res_c2 = 'B', res_c3 = 'C'
  where res_id = 2 and res_num = 2;
update RESOLS set RES_ENDDATE = '10.03.2009', RES_ACCEPTED = '03.03.2009 09:00',
  DATA_REQ = '02.03.2009 10:15:00', RES_DOC153 = '153' WHERE RES_ID = 2 AND RES_NUM = 2;
select res_num from resols where res_id = 2;

-- file store
select first 1 ftps_org_name from FTP_Storage where ftps_id = 0 and ftps_org_num = 0
  order by ftps_num desc;
select Ftps_org_name from FTP_Storage where ftps_id = 0 and ftps_num = 1;
insert into FTP_Storage (FTPS_Id, FTPS_Num, FTPS_org_Num, ftps_org_name)
  values (0, 1, 0, '_dir00001/');
select max(FTPS_ORG_NUM), min(FTPS_ORG_NUM) from FTP_Storage
  where FTPS_Id = 2 and FTPS_Num = 0 and FTPS_Ver >= 0;
select first 1 ftps_org_name from FTP_Storage where ftps_id = 0 order by ftps_num desc;
EXECUTE PROCEDURE INSERT_INTO_STORAGE(2, 0, 1, 'писмо.pdf', '_dir00001/x.pdf', 'сканиран ',
  '5;7', 0, 0, 1, 'ORIGINAL', 'виж ""стр. 2""', 0);
select max(ftps_num) from FTP_Storage where ftps_id = 0;
update FTP_STORAGE set FTPS_DOC153 = '153' where FTPS_ID = 2 and FTPS_NUM = 0
  and FTPS_ORG_NUM = 1;

-- property details
Insert into DOCPROPDETAIL (DPD_ADDRESS,DPD_STREET,DPD_CADRAJON,DPD_CADPROP,DPD_CADBUILD,DPD_CADOBJ,DPD_CADOLDRNUM,DPD_REGSECTION,DPD_REGPARCEL,DPD_USERID,DPD_DOCID) values ('a','ул. 2','r','p','b','o','n','s','c',10000,2)  ;

-- exchange-message documents
select DEI_ID from DOCEXTINFO where DEI_ESOEDCORRELATION = 'corr-1';
select PD_ID, PD_SERVICE, PD_DESTINATION, PD_EXECUTOR, PD_CLASS, PD_REGIND, PD_COUNT,
  PD_FLAGS, PD_PREFIX, PD_CLRNAME, PD_DTYPE, PD_TERM, PD_AUTONUMBER, PD_PAYDESTINATION,
  PD_PAYEXECUTOR, PD_WEBSERVICE, PD_PREFIXID from PREDEF where PD_ESOEDSERVICEURI = 'urn:x';
select PD_ID, PD_SERVICE, PD_DESTINATION, PD_EXECUTOR, PD_CLASS, PD_REGIND, PD_COUNT,
  PD_FLAGS, PD_PREFIX, PD_CLRNAME, PD_DTYPE, PD_TERM, PD_AUTONUMBER, PD_PAYDESTINATION,
  PD_PAYEXECUTOR, PD_WEBSERVICE, PD_PREFIXID from PREDEF where PD_ID = 1;
select Doc_IDTXT, Doc_dtzav, Doc_bid, DocT_IDTID, doc_how, doc_exec, doc_dest, doc_service,
  doc_flags, doc_from, Service_IDTID, doc_type, DEI_Flags, DOC_GUID, service_statealg
  from documents left join DocExtInfo on DEI_ID = Doc_Id and DEI_Num = 0
  left join doctype_nom on doct_id = Doc_type left join services on service_id = doc_service
  where doc_id = 2;
select g.pndstgr_groupnum, s.pndst_id, g.PNDSTGR_SPUID, g.pndstgr_nextstgrp, g.pndstgr_stnum,
  s.pndst_txt, s.pndst_color, s.pndst_icon, g.pndstgr_actionid
  from PNDSTGROUPS g left join PNDSTATES s on g.PNDSTGR_STID = s.PNDST_ID
  where s.PNDST_GRPFL = 0 and g.PNDSTGR_ALGID = 1 and g.pndstgr_use = 2
  order by g.PNDSTGR_STNUM;
insert into StateLog (STL_Docid, STL_Type, STL_User, STL_State) values (2, 3, 0, 900000);

-- a document marked deleted moves its id
update documents set Doc_FlName = 'Документът е маркиран като изтрит', Doc_DTClose = 'Now',
  Doc_endUser = 0, Doc_id = Doc_id + 999000000 where doc_id = 1;
)sql"));
  // A few effects that show the values went where they belong.
  EXPECT_EQ(reg.Select("SELECT doc_id, doc_ictype, doc_dtend, doc_dtzav, doc_dtclose IS NOT NULL "
                       "FROM documents ORDER BY doc_id"),
            (Rows{{"2", "11", "2009-03-01 00:00:00.0000", "2008-12-25 10:30:00.0000", "<true>"},
                  {"999000001", "1", "2009-01-31 00:00:00.0000", "2008-12-19 00:00:00.0000",
                   "<true>"}}));
  // The script joins the two lines with ASCII_CHAR(13) alone, so the stored text has a carriage
  // return and no line feed between them.
  EXPECT_EQ(reg.Value("SELECT CAST(dei_blob AS VARCHAR(100) CHARACTER SET OCTETS) "
                      "FROM docextinfo WHERE dei_id = 1"),
            OctetsHex("DOC_UID=7\rDocAddrHistory=h"));
  // Only resolution 2 was updated. For resolution 1 the three columns are null, and joining nulls
  // gives null, so its row shows that the update's condition on res_num kept to the one row.
  EXPECT_EQ(reg.Select("SELECT res_num, res_c1 || res_c2 || res_c3, data_ans, data_req "
                       "FROM resols WHERE res_id = 2 ORDER BY res_num"),
            (Rows{{"1", "<null>", "<null>", "<null>"},
                  {"2", "ABC", "2009-03-05 14:20:00.0000", "2009-03-02 10:15:00.0000"}}));
  // The value 900000 has six digits and would not fit a 16-bit column.
  EXPECT_EQ(reg.Value("SELECT stl_state FROM statelog WHERE stl_docid = 2"), "900000");
  // The first statement appears word for word only if echo was on. Without echo a failure would
  // not show the statement it belongs to.
  EXPECT_NE(output.find("Select sys_str from system_strings where sys_id=9"), std::string::npos);
}

// The longest values the library sends, each in the column that takes it:
// nothing may be refused as too long, nothing cut.
TEST(RegistrySchema, ValuesOfTheLengthsTheLibrarySendsAreKeptWhole) {
  TestRegistry reg;
  // Builds a text of n letters. Each letter is given in UTF-8 and converted to one CP1251 byte, so
  // n is the length in characters and also in stored bytes; repeating the UTF-8 text itself would
  // give two bytes for a Cyrillic letter.
  const auto text = [](std::size_t n, const char* utf8Letter) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += Cp(utf8Letter);
    return s;
  };
  const std::string about = text(2048, "о"), idtxt = text(25, "в"), extid = text(30, "e"),
                    fnum = text(50, "f"), cadnum = text(50, "c"), flname = text(38, "д"),
                    price = "123456789.50";
  // The dates and unused texts are NULL and the kind is 4, so the 25 letters of idtxt are stored
  // as the document's number and no counter comes into play. The price goes in as text.
  reg.Isql("EXECUTE PROCEDURE insert_new_doc(0, " + SqlQuote(idtxt) + ", 'F', 11, 0, " +
           SqlQuote(about) + ", 1, NULL, NULL, 1, 0, 0, 1, 1, " + SqlQuote(flname) +
           ", 0, 0, 4, 0, NULL, NULL, " + SqlQuote(extid) + ", " + SqlQuote(fnum) + ", " +
           SqlQuote(price) + ", " + SqlQuote(cadnum) + ", 0, 0, 0);");
  // Columns with Cyrillic text are cast to OCTETS and compared as hex; the ones with ASCII letters
  // are compared as they print. The cast lengths are at least as long as the values, or the cast
  // would fail and not the column. The price prints with sixteen digits, nine before the point and
  // seven after.
  EXPECT_EQ(reg.Select("SELECT CAST(doc_idtxt AS VARCHAR(255) CHARACTER SET OCTETS), "
                       "CAST(doc_about AS VARCHAR(2048) CHARACTER SET OCTETS), "
                       "CAST(doc_flname AS VARCHAR(255) CHARACTER SET OCTETS), doc_extid, "
                       "doc_fnum, doc_cadnum, doc_price FROM documents"),
            (Rows{{OctetsHex(idtxt), OctetsHex(about), OctetsHex(flname), extid, fnum, cadnum,
                   "123456789.5000000"}}));

  const std::string name = text(200, "и"), city = text(20, "с"), addr = text(255, "а"),
                    phone = text(15, "1"), pcode = text(4, "9"), egn = text(15, "7"),
                    pdata = text(15, "п");
  reg.Isql("EXECUTE PROCEDURE insert_new_cor(" + SqlQuote(name) + ", " + SqlQuote(city) + ", " +
           SqlQuote(addr) + ", " + SqlQuote(phone) + ", " + SqlQuote(pcode) + ", " +
           SqlQuote(egn) + ", " + SqlQuote(pdata) + ", NULL, NULL, NULL, 'a@b.c');");
  // The seven columns are joined into one value with bars between them, so that a character lost
  // in one cannot be made up by another. Together they take 524 characters and six bars, which
  // fits the 1024 of the cast. A null in any of them would turn the whole value into null and fail
  // the comparison.
  EXPECT_EQ(reg.Select("SELECT CAST(cor_name || '|' || cor_city || '|' || cor_addr || '|' || "
                       "cor_phone || '|' || cor_pcode || '|' || cor_egn || '|' || cor_pdata "
                       "AS VARCHAR(1024) CHARACTER SET OCTETS) FROM coresp"),
            (Rows{{OctetsHex(name + "|" + city + "|" + addr + "|" + phone + "|" + pcode + "|" +
                             egn + "|" + pdata)}}));

  // Nomenclature names cut to 45 characters by their writers; a document
  // type's prefix; the twenty flags of the extra information.
  const std::string nom = text(45, "н");
  // The flags row is not read back below; what counts for it is that the insert is accepted, since
  // reg.Isql throws when a statement fails.
  reg.Isql("INSERT INTO destination_nom (dest_id, dest_txt, dest_state) VALUES (1, " +
           SqlQuote(nom) + ", 'F');"
           "INSERT INTO doctype_nom (doct_id, doct_state, doct_txt, doct_prefix, doct_currnumber) "
           "VALUES (1, 'T', " + SqlQuote(nom) + ", 'D-1-', 1);"
           "INSERT INTO classtype_nom (classt_id, classt_txt, classt_state) VALUES (1, " +
           SqlQuote(nom) + ", 'F');"
           "INSERT INTO zone_nom (zn_id, zn_txt, zn_state) VALUES (1, " + SqlQuote(nom) +
           ", 'T');"
           "INSERT INTO docextinfo (dei_id, dei_num, dei_flags, dei_string) "
           "VALUES (1, 0, 'XXXXXXXXXXXXXXXXXXXX', 'Parsing XML');");
  // The four tables are listed without a join condition, which gives every combination of their
  // rows. That is one row here because each table holds just the one inserted above; a table with
  // starting rows of its own would break this query. Four times 45 characters are 180, within the
  // 255 of the cast.
  EXPECT_EQ(reg.Value("SELECT CAST(dest_txt || doct_txt || classt_txt || zn_txt AS "
                      "VARCHAR(255) CHARACTER SET OCTETS) FROM destination_nom, doctype_nom, "
                      "classtype_nom, zone_nom"),
            OctetsHex(nom + nom + nom + nom));
}

TEST(RegistryCreate, WorksFromAnyFolderWithARelativePath) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("sub"));
  std::string output;
  // The shell first changes into the temporary folder and then starts the command by its full
  // path. The relative name sub/r.fdb must therefore be taken from the caller's folder and not
  // from the one the command lies in. Because of &&, a failed cd fails the test as well and does
  // not create a file elsewhere.
  EXPECT_EQ(RunProgram({"/bin/sh", "-c",
                        "cd '" + dir.path() + "' && " + KELTRIX_SOURCE_DIR +
                            "/registry/create sub/r.fdb"},
                       output),
            0)
      << output;
  // Checks the place as well as the exit code, since a registry created in another folder would
  // also end with 0.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("sub/r.fdb")));
}

TEST(RegistryCreate, RefusesAnExistingFileAndAMissingFolder) {
  TempDir dir;
  // The file is no database, only a marker. It is read again after the refusal to show that the
  // command stopped before it touched the content.
  WriteFileBytes(dir.File("taken.fdb"), "keep");
  std::string output;
  EXPECT_NE(RunProgram({KELTRIX_SOURCE_DIR "/registry/create", dir.File("taken.fdb")}, output), 0);
  EXPECT_NE(output.find("already exists"), std::string::npos) << output;
  EXPECT_EQ(ReadFileBytes(dir.File("taken.fdb")), "keep");
  // The folder no is not made by the command; creating it is left to the caller, in contrast to
  // the database file itself.
  EXPECT_NE(RunProgram({KELTRIX_SOURCE_DIR "/registry/create", dir.File("no/such.fdb")}, output),
            0);
  EXPECT_NE(output.find("folder does not exist"), std::string::npos) << output;
  // Without an argument the command must end with an error and tell how it is called, not fall
  // back to some default path.
  EXPECT_NE(RunProgram({KELTRIX_SOURCE_DIR "/registry/create"}, output), 0);
  EXPECT_NE(output.find("usage"), std::string::npos) << output;
}

}  // namespace
}  // namespace keltrix::test
