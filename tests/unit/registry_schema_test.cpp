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
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// The cleared name, written out here from the rule itself.
std::string ClearedByRule(const std::string& text) {
  const std::string removed = " !\"#'*+,-./:;?\\_";
  std::string out;
  for (unsigned char c : text) {
    if (removed.find(static_cast<char>(c)) != std::string::npos) continue;
    if ((c >= 'a' && c <= 'z') || c >= 0xE0) c = static_cast<unsigned char>(c - 0x20);
    out += static_cast<char>(c);
  }
  return out;
}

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
  return std::to_string(parent) + ", " + SqlQuote(idtxt) +
         ", 'F', 11, 0, 'about', 1, '25.12.2008', '24.01.2009 10:30:00', " +
         std::to_string(type) + ", 0, " + std::to_string(regid) + ", 3, 4, '', 0, " +
         std::to_string(service) + ", " + std::to_string(how) +
         ", 7, 'str1', NULL, 'ext', 'fnum', 12.5, 'cad', 0, 0, 0";
}

std::string RegisterDoc(const TestRegistry& reg, const std::string& args) {
  return reg.Select("SELECT docid || ' ' || idtxt FROM insert_new_doc(" + args + ")").at(0).at(0);
}

TEST(RegistrySchema, ProcedureParametersHaveTheNamesCallersSetByName) {
  TestRegistry reg;
  for (const ProcedureShape& proc : kProcedures) {
    const Rows rows = reg.Select(
        "SELECT rdb$parameter_type, TRIM(rdb$parameter_name) FROM rdb$procedure_parameters "
        "WHERE rdb$procedure_name = '" + proc.name +
        "' ORDER BY rdb$parameter_type, rdb$parameter_number");
    std::vector<std::string> inputs, outputs;
    for (const auto& row : rows) (row.at(0) == "0" ? inputs : outputs).push_back(row.at(1));
    EXPECT_EQ(inputs, proc.inputs) << proc.name;
    EXPECT_EQ(outputs, proc.outputs) << proc.name;
  }
}

TEST(RegistrySchema, DatabaseDefaultCharacterSetIsWin1251) {
  TestRegistry reg;
  EXPECT_EQ(reg.Value("SELECT TRIM(rdb$character_set_name) FROM rdb$database"), "WIN1251");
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
    EXPECT_EQ(ClearedByRule(c.input), c.expected) << Hex(c.input);
    EXPECT_EQ(ClearedByRegistry(reg, c.input), OctetsHex(c.expected)) << Hex(c.input);
  }
  EXPECT_EQ(reg.Value("SELECT udf_vclearstr(NULL) FROM rdb$database"), "<null>");
}

TEST(RegistrySchema, ClearedNameFunctionMatchesTheRuleOnEveryByte) {
  std::string all;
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
  EXPECT_EQ(reg.Value("SELECT res_id FROM resolutors_nom WHERE udf_vclearstr(res_txt) = "
                      "udf_vclearstr(" + SqlQuote(Cp("Ст. Петров-Иванов/ 2")) + ")"),
            "10000");
  EXPECT_TRUE(reg.Select("SELECT res_id FROM resolutors_nom WHERE udf_vclearstr(res_txt) = " +
                         SqlQuote(Cp("ЁЖ")))
                  .empty());
}

TEST(RegistrySchema, StartingSettingsRowsAreEmptyAndChangeable) {
  TestRegistry reg;
  EXPECT_EQ(reg.Select("SELECT sys_id, sys_str FROM system_strings ORDER BY sys_id"),
            (Rows{{"9", ""}, {"11", ""}, {"12", ""}}));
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
  const std::string executed =
      reg.Isql("SET LIST ON; EXECUTE PROCEDURE insert_new_doc(" + DocArgs("A-1", 4, 5) + ");");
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
  for (const Case& c : cases) EXPECT_EQ(RegisterDoc(reg, c.args), c.expected) << c.args;
}

TEST(RegistrySchema, InsertNewDocTakesItsIdFromTheSharedCounterRow) {
  TestRegistry reg;
  reg.Isql("UPDATE reg_counters SET rc_value = 41 WHERE rc_name = 'DOCUMENTS';");
  EXPECT_EQ(RegisterDoc(reg, DocArgs("X", 4, 5)), "42 X");
  EXPECT_EQ(reg.Value("SELECT rc_value FROM reg_counters WHERE rc_name = 'DOCUMENTS'"), "42");
}

TEST(RegistrySchema, PlannedFailureFailsTheGivenNumberOfCallsAndWritesNothing) {
  TestRegistry reg;
  reg.PlanFailure("INSERT_NEW_DOC", 1, "deadlock (planned)");
  try {
    reg.Isql("EXECUTE PROCEDURE insert_new_doc(" + DocArgs("X", 4, 5) + ");");
    ADD_FAILURE() << "the planned failure did not come";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("deadlock (planned)"), std::string::npos) << e.what();
  }
  EXPECT_EQ(reg.Value("SELECT COUNT(*) FROM documents"), "0");
  EXPECT_EQ(RegisterDoc(reg, DocArgs("X", 4, 5)), "1 X");
}

TEST(RegistrySchema, SetNewDocCompletesAnExistingDocument) {
  TestRegistry reg;
  reg.Isql("INSERT INTO doctype_nom (doct_id, doct_prefix, doct_currnumber) VALUES (8, 'T-', 3);");
  RegisterDoc(reg, DocArgs("", 4, 5));  // manual kind without a number: no number yet
  reg.Isql("EXECUTE PROCEDURE set_new_doc(1, '', '01.02.2009', 2, 0, 8, 0, 0, 2, 77, 0);");
  EXPECT_EQ(reg.Select("SELECT doc_idtxt, doc_dtend, doc_class, doc_type, doc_how, doc_req "
                       "FROM documents WHERE doc_id = 1"),
            (Rows{{"T-3", "2009-02-01 00:00:00.0000", "2", "8", "2", "77"}}));
  reg.Isql("EXECUTE PROCEDURE set_new_doc(1, 'Z-1', NULL, 2, 0, 8, 0, 0, 4, 77, 0);");
  EXPECT_EQ(reg.Value("SELECT doc_idtxt FROM documents WHERE doc_id = 1"), "Z-1");
  EXPECT_THROW(reg.Isql("EXECUTE PROCEDURE set_new_doc(5, 'Q', NULL, 0, 0, 0, 0, 0, 4, 0, 0);"),
               std::runtime_error);
}

TEST(RegistrySchema, InsertNewCorFindsAMatchingCorrespondentOrAddsOne) {
  TestRegistry reg;
  auto call = [&](const std::string& name, const std::string& city, const std::string& egn) {
    return reg.Select("EXECUTE PROCEDURE insert_new_cor(" + SqlQuote(name) + ", " +
                      SqlQuote(city) + ", 'addr', '123', '1000', " +
                      (egn.empty() ? std::string("NULL") : SqlQuote(egn)) +
                      ", 'pdata', '', 0, '', 'a@b.c')")
        .at(0);
  };
  EXPECT_EQ(call(Cp("Иван Петров"), Cp("София"), ""), (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(call(Cp("иван-петров"), Cp("СОФИЯ"), ""), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(call(Cp("Иван Петров"), Cp("Варна"), ""), (std::vector<std::string>{"2", "0"}));
  EXPECT_EQ(call("Firm", "", "123456789"), (std::vector<std::string>{"3", "0"}));
  EXPECT_EQ(call("Other name", "Elsewhere", " 123456789 "),
            (std::vector<std::string>{"3", "1"}));
  EXPECT_EQ(reg.Select("SELECT cor_id, CAST(cor_name AS VARCHAR(255) CHARACTER SET OCTETS), "
                       "cor_egn, cor_email FROM coresp WHERE cor_id IN (1, 3) ORDER BY cor_id"),
            (Rows{{"1", OctetsHex(Cp("Иван Петров")), "<null>", "a@b.c"},
                  {"3", OctetsHex("Firm"), "123456789", "a@b.c"}}));
}

TEST(RegistrySchema, InsertNewResolutionNumbersWithinTheDocument) {
  TestRegistry reg;
  auto call = [&](int docId) {
    return reg.Value("EXECUTE PROCEDURE insert_new_resolution(" + std::to_string(docId) +
                     ", 0, 1, 2, 'task', 3, 0, 30.0, '24.01.2009', 0, 'I@')");
  };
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
  reg.Isql("INSERT INTO service_path (sp_id, sp_service_id, sp_step, sp_res_id) "
           "VALUES (1, 6, 1, 10005);"
           "EXECUTE PROCEDURE next_step(3, 6, 1, 9, 0);"
           "EXECUTE PROCEDURE next_step(4, 2, 1, 9, 0);");
  EXPECT_EQ(reg.Select("SELECT ds_docid, ds_service, ds_step, ds_userid, ds_compdesc, ds_res_id "
                       "FROM doc_steps ORDER BY ds_id"),
            (Rows{{"3", "6", "1", "9", "0", "10005"}, {"4", "2", "1", "9", "0", "<null>"}}));
  reg.PlanFailure("NEXT_STEP", -1, "no workflow");
  EXPECT_THROW(reg.Isql("EXECUTE PROCEDURE next_step(3, 6, 1, 9, 0);"), std::runtime_error);
  EXPECT_THROW(reg.Isql("EXECUTE PROCEDURE next_step(3, 6, 1, 9, 0);"), std::runtime_error);
}

TEST(RegistrySchema, InsertIntoStorageRecordsTheFileUnderAGrowingUid) {
  TestRegistry reg;
  auto store = [&](int orgNum) {
    return reg.Value("EXECUTE PROCEDURE insert_into_storage(12, 0, " + std::to_string(orgNum) +
                     ", 'a.pdf', '_dir00001/x.pdf', 'note', '1;2', 0, 0, 1, 'ORIGINAL', "
                     "'said \"\"so\"\"', 0)");
  };
  // A directory row carries only the four columns the file store writes.
  reg.Isql("INSERT INTO ftp_storage (ftps_id, ftps_num, ftps_org_num, ftps_org_name) "
           "VALUES (0, 1, 0, '_dir00001/');");
  const int first = std::stoi(store(1));
  EXPECT_EQ(std::stoi(store(2)), first + 1);
  reg.Isql("ALTER SEQUENCE gen_ftps_uid RESTART WITH 1999;");
  EXPECT_EQ(store(3), "2000");
  EXPECT_EQ(reg.Select("SELECT ftps_id, ftps_num, ftps_org_num, ftps_ver, ftps_org_name, "
                       "ftps_ftp_name, ftps_comment, ftps_codeids, ftps_editstate, ftps_type, "
                       "ftps_unote FROM ftp_storage WHERE ftps_uid = 2000"),
            (Rows{{"12", "0", "3", "0", "a.pdf", "_dir00001/x.pdf", "note", "1;2", "1",
                   "ORIGINAL", "said \"\"so\"\""}}));
  EXPECT_EQ(reg.Value("SELECT ftps_ver FROM ftp_storage WHERE ftps_id = 0"), "0");
}

TEST(RegistrySchema, AnyUserNameMayWorkWithTheRegistry) {
  TestRegistry reg;
  const std::string script = std::filesystem::path(reg.path()).parent_path() / "user.sql";
  WriteFileBytes(script,
                 "SET LIST ON;\n"
                 "UPDATE system_strings SET sys_str = 'REGIND' WHERE sys_id = 9;\n"
                 "SELECT docid FROM insert_new_doc(0, 'U-1', 'F', 11, 0, '', 1, NULL, NULL, "
                 "5, 0, 0, 3, 4, '', 0, 0, 4, 7, '', NULL, '', '', 0, '', 0, 0, 0);\n"
                 "SELECT udf_vclearstr('a b') AS c FROM rdb$database;\n"
                 "COMMIT;\n");
  std::string output;
  EXPECT_EQ(RunProgram({"isql-fb", "-q", "-b", "-u", "KELTRIX", "-ch", "WIN1251", "-i", script,
                        reg.path()},
                       output),
            0)
      << output;
  EXPECT_NE(output.find("AB"), std::string::npos) << output;
}

TEST(RegistryCreate, WorksFromAnyFolderWithARelativePath) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("sub"));
  std::string output;
  EXPECT_EQ(RunProgram({"/bin/sh", "-c",
                        "cd '" + dir.path() + "' && " + KELTRIX_SOURCE_DIR +
                            "/registry/create sub/r.fdb"},
                       output),
            0)
      << output;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("sub/r.fdb")));
}

TEST(RegistryCreate, RefusesAnExistingFileAndAMissingFolder) {
  TempDir dir;
  WriteFileBytes(dir.File("taken.fdb"), "keep");
  std::string output;
  EXPECT_NE(RunProgram({KELTRIX_SOURCE_DIR "/registry/create", dir.File("taken.fdb")}, output), 0);
  EXPECT_NE(output.find("already exists"), std::string::npos) << output;
  EXPECT_EQ(ReadFileBytes(dir.File("taken.fdb")), "keep");
  EXPECT_NE(RunProgram({KELTRIX_SOURCE_DIR "/registry/create", dir.File("no/such.fdb")}, output),
            0);
  EXPECT_NE(output.find("folder does not exist"), std::string::npos) << output;
  EXPECT_NE(RunProgram({KELTRIX_SOURCE_DIR "/registry/create"}, output), 0);
  EXPECT_NE(output.find("usage"), std::string::npos) << output;
}

}  // namespace
}  // namespace keltrix::test
