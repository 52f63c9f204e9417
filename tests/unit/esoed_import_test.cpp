// Exchange messages imported through ImportFromESOED, loaded with dlopen as
// a host loads it, into a sample registry: the document registered from its
// service's preset with its parent, workflow step, routing and first state,
// and the id the host gets back for each kind of message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "KeltrixLibrary.h"
#include "TestRegistry.h"
#include "TestText.h"
#include "esoed_fixture.h"

namespace keltrix {
namespace {

using test::Cp;
using Rows = std::vector<std::vector<std::string>>;

// The host's message: four UTF-16 texts that live as long as it does.
struct Message {
  std::u16string date = u"2024-03-11T09:42:17+00:00";
  std::u16string service = u"urn:test:certificate";
  std::u16string correlation;
  std::u16string document = u"urn:doc:1";

  TESOEDMessage Get() const { return {Text(date), Text(service), Text(correlation), Text(document)}; }

 private:
  static const uint16_t* Text(const std::u16string& text) { return reinterpret_cast<const uint16_t*>(text.c_str()); }
};

class ExchangeImport : public ::testing::Test {
 protected:
  ExchangeImport() {
    ::setenv("KELTRIX_LOG_DIR", files.path().c_str(), 1);
    ::setenv("KELTRIX_SETTINGS", files.File("no-settings.conf").c_str(), 1);
    test::SeedExchangeRegistry(registry);
  }

  std::int32_t Import(const std::string& xml, const Message& message) {
    const TESOEDMessage host = message.Get();
    return lib.ImportFromESOED(xml.c_str(), registry.path().c_str(), &host, log.Event());
  }
  std::int32_t Import(const std::string& xml) { return Import(xml, Message()); }

  // The documents the import registered (the seeded ones have ids of 500 and more).
  Rows Registered(const std::string& columns) const {
    return registry.Select("SELECT " + columns + " FROM documents WHERE doc_id < 500 ORDER BY doc_id");
  }
  std::vector<std::string> LogLines(const char* prefixUtf8) const { return log.After(Cp(prefixUtf8)); }
  std::vector<std::string> Failures() const { return LogLines("Грешка при завеждане на документ URI "); }

  test::KeltrixLibrary lib;
  test::TempDir files;
  test::TestRegistry registry;
  test::HostLog log;
};

const std::string kAbout = Cp("Удостоверение за наследници");
const std::string kRouting = Cp("На вниманието на Мария Иванова - първоначално насочване");

TEST_F(ExchangeImport, DocumentTakesItsServicesPresetItsParentItsFirstStepAndItsFirstState) {
  registry.Isql(
      "INSERT INTO documents (doc_id, doc_idtxt) VALUES (500, " + test::SqlQuote(Cp("У-41")) + ");"
      "INSERT INTO docextinfo (dei_id, dei_num, dei_esoedcorrelation) VALUES (500, 0, 'corr-42');");
  Message message;
  message.correlation = u"corr-42";
  EXPECT_EQ(Import(test::MessageXml({test::MessageDocument(kAbout, {Cp("Иван Петров")})}), message), 1);

  // A follow-up of its parent (numbered under it), incoming (kind 11 even
  // with a parent), on the correspondent's date, by nobody (user 0).
  EXPECT_EQ(Registered("doc_id, doc_idtxt, doc_old_our, doc_how, doc_direction, doc_ictype, doc_from, doc_dtcor, "
                       "doc_type, doc_class, doc_regid, doc_dest, doc_exec, doc_service, doc_prefix, doc_pd, "
                       "doc_req, doc_compdesc, doc_about"),
            (Rows{{"1", Cp("У-41/1"), "500", "5", "0", "11", "1", "2024-03-11 09:42:17.0000", "1", "3", "4", "1",
                   "1", "5", "2", "2", "0", "0", kAbout}}));
  EXPECT_EQ(registry.Value("SELECT cor_name FROM coresp WHERE cor_id = 1"), Cp("Иван Петров"));
  // Due 10 days (the preset's term, not the service's 3) after now; registered now.
  const int due = std::stoi(registry.Value("SELECT DATEDIFF(SECOND, CURRENT_TIMESTAMP, doc_dtend) FROM documents "
                                           "WHERE doc_id = 1"));
  EXPECT_LE(due, 10 * 86400);
  EXPECT_GT(due, 10 * 86400 - 600);
  const int age = std::stoi(registry.Value("SELECT DATEDIFF(SECOND, doc_dtzav, CURRENT_TIMESTAMP) FROM documents "
                                           "WHERE doc_id = 1"));
  EXPECT_GE(age, 0);
  EXPECT_LT(age, 600);
  // Its service's first step; no routing, since the service has a path.
  EXPECT_EQ(registry.Select("SELECT ds_docid, ds_service, ds_step, ds_res_id FROM doc_steps"),
            (Rows{{"1", "5", "1", "1"}}));
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM resols"), "0");
  // The state of the algorithm's row with the lowest step number in use.
  EXPECT_EQ(registry.Select("SELECT stl_docid, stl_type, stl_user, stl_state FROM statelog"),
            (Rows{{"1", "3", "0", "70"}}));
  EXPECT_TRUE(Failures().empty());
  EXPECT_TRUE(LogLines("Не е намерен PREDEF").empty());
}

TEST_F(ExchangeImport, DocumentOfAServiceWithoutPathIsRoutedToItsExecutor) {
  Message message;
  message.service = u"urn:test:inquiry";
  EXPECT_EQ(Import(test::MessageXml({test::MessageDocument(kAbout, {Cp("Иван Петров")})}), message), 1);
  EXPECT_EQ(Registered("doc_idtxt, doc_old_our, doc_how, doc_ictype, doc_service, doc_pd"),
            (Rows{{Cp("С-1"), "0", "1", "11", "6", "3"}}));
  EXPECT_EQ(registry.Select("SELECT ds_docid, ds_service, ds_step FROM doc_steps"), (Rows{{"1", "6", "1"}}));
  EXPECT_EQ(registry.Select("SELECT res_id, res_num, res_pers, res_task, CAST(res_term AS INTEGER) FROM resols"),
            (Rows{{"1", "1", "1", kRouting, "30"}}));
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM statelog"), "0");
}

// Whether the document has a resolution is read before its first step: a
// resolution the step gives does not stop the routing, one the registration
// gave does.
TEST_F(ExchangeImport, RoutingDependsOnTheResolutionsThatStoodBeforeTheFirstStep) {
  struct Case {
    const char* trigger;
    std::vector<std::string> tasks;
  };
  const Case cases[] = {
      {"CREATE TRIGGER step_resolution FOR doc_steps AFTER INSERT AS BEGIN "
       "INSERT INTO resols (res_id, res_num, res_task) VALUES (NEW.ds_docid, 1, 'step'); END",
       {"step", kRouting}},
      {"CREATE TRIGGER own_resolution FOR documents AFTER INSERT AS BEGIN "
       "INSERT INTO resols (res_id, res_num, res_task) VALUES (NEW.doc_id, 1, 'own'); END",
       {"own"}},
  };
  for (const Case& c : cases) {
    test::TestRegistry fresh;
    test::SeedExchangeRegistry(fresh);
    test::CreatePsql(fresh, c.trigger);
    Message message;
    message.service = u"urn:test:inquiry";
    const TESOEDMessage host = message.Get();
    const std::string xml = test::MessageXml({test::MessageDocument(kAbout, {Cp("Иван Петров")})});
    EXPECT_EQ(lib.ImportFromESOED(xml.c_str(), fresh.path().c_str(), &host, log.Event()), 1) << c.trigger;
    Rows tasks;
    for (const std::string& task : c.tasks) tasks.push_back({task});
    EXPECT_EQ(fresh.Select("SELECT res_task FROM resols ORDER BY res_num"), tasks) << c.trigger;
  }
}

TEST_F(ExchangeImport, StateAlgorithmWithoutStatesGivesTheManualChangeOfState) {
  Message message;
  message.service = u"urn:test:permit";
  EXPECT_EQ(Import(test::MessageXml({test::MessageDocument(kAbout, {Cp("Иван Петров")})}), message), 1);
  EXPECT_EQ(registry.Select("SELECT stl_docid, stl_state FROM statelog"), (Rows{{"1", "900000"}}));
}

// A service with a path and no state algorithm leaves its step to a later
// commit; a later event of the same document that fails and rolls back
// must not take the step (or the registration's follow-up) away.
TEST_F(ExchangeImport, FirstStepWithoutStateAlgorithmOutlivesALaterEventThatRollsBack) {
  test::CreatePsql(registry,
                   "CREATE TRIGGER refuse_correspondent FOR coresp BEFORE INSERT AS BEGIN "
                   "IF (NEW.cor_name = 'Refused') THEN EXCEPTION e_registry 'refused correspondent'; END");
  Message message;
  message.service = u"urn:test:sketch";
  EXPECT_EQ(Import(test::MessageXml({test::MessageDocument(kAbout, {Cp("Иван Петров"), "Refused"})}), message),
            1);
  EXPECT_EQ(LogLines("Грешка при въвеждане на коренспондент ").size(), 1u);
  EXPECT_EQ(registry.Select("SELECT ds_docid, ds_service, ds_step, ds_res_id FROM doc_steps"),
            (Rows{{"1", "7", "1", "1"}}));
  EXPECT_EQ(Registered("doc_pd, doc_dtzav IS NOT NULL"), (Rows{{"4", "<true>"}}));
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM statelog"), "0");
}

// The message date is an instant: converted to local time with the zone
// rules of that instant, on either side of a change of summer time.
TEST_F(ExchangeImport, MessageDateIsLocalTimeOfItsInstantAcrossSummerTimeChanges) {
  const char* savedZone = std::getenv("TZ");
  const std::optional<std::string> saved = savedZone ? std::optional<std::string>(savedZone) : std::nullopt;
  ::setenv("TZ", "Europe/Sofia", 1);
  ::tzset();
  struct Case {
    std::u16string date;
    std::string local;
  };
  const Case cases[] = {
      {u"2023-03-26T00:30:00Z", "2023-03-26 02:30:00.0000"},       // winter time, +2
      {u"2023-03-26T03:30:00+02:00", "2023-03-26 04:30:00.0000"},  // past 01:00 UTC: summer time, +3
      {u"2023-10-29T03:30:00+03:00", "2023-10-29 03:30:00.0000"},  // still summer time
      {u"2023-10-29T01:30:00Z", "2023-10-29 03:30:00.0000"},       // back to winter time
      {u"2023-07-01T12:00:00-04:00", "2023-07-01 19:00:00.0000"},
  };
  Rows expected;
  for (const Case& c : cases) {
    Message message;
    message.date = c.date;
    Import(test::MessageXml({test::MessageDocument(kAbout, {Cp("Иван Петров")})}), message);
    expected.push_back({c.local});
  }
  if (saved) ::setenv("TZ", saved->c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(Registered("doc_dtcor"), expected);
}

// ---- The id the host gets back, for each kind of message ----

struct ResultCase {
  const char* name;
  std::string setUpSql{};  // UTF-8 statements, run before the import
  std::string psql{};      // UTF-8 trigger, created before the import
  std::string xml{};
  std::u16string service = u"urn:test:certificate";
  bool nullMessage = false;
  std::int32_t result = 0;
  Rows registered{};         // doc_id, doc_pd of the documents registered
  std::vector<std::string> logStarts{};  // UTF-8 beginnings of log lines that must be there
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

const std::string kFailure = "Грешка при завеждане на документ URI urn:doc:1";

std::string OneDocument(const std::string& inner = "") {
  return test::MessageXml({test::MessageDocument(kAbout, {Cp("Иван Петров")}, inner)});
}

std::vector<ResultCase> ResultCases() {
  const std::string two = test::MessageXml({test::MessageDocument(kAbout, {Cp("Иван Петров")}),
                                            test::MessageDocument("Refuse me", {Cp("Иван Петров")})});
  const std::string refuseByAbout =
      "CREATE TRIGGER refuse_document FOR documents BEFORE INSERT AS BEGIN "
      "IF (NEW.doc_about = 'Refuse me') THEN EXCEPTION e_registry 'refused document'; END";
  return {
      {.name = "NullMessage", .xml = OneDocument(), .nullMessage = true},
      {.name = "NoDocuments", .xml = test::MessageXml({})},
      {.name = "RefusedDocument",
       .setUpSql = "UPDATE predef SET pd_dtype = NULL WHERE pd_id = 2;",
       .xml = OneDocument(),
       .logStarts = {kFailure}},
      {.name = "TwoDocumentsTheFirstId",
       .xml = test::MessageXml({test::MessageDocument(kAbout, {Cp("Иван Петров")}),
                                test::MessageDocument(kAbout, {Cp("Петър Иванов")})}),
       .result = 1,
       .registered = {{"1", "2"}, {"2", "2"}}},
      {.name = "FirstRegisteredSecondRefused",
       .psql = refuseByAbout,
       .xml = two,
       .result = 1,
       .registered = {{"1", "2"}},
       .logStarts = {kFailure}},
      {.name = "RegisteredThenItsFirstStepFails",
       .setUpSql = "INSERT INTO test_faults (tf_proc, tf_count, tf_message) VALUES ('NEXT_STEP', 1, 'no step');",
       .xml = OneDocument(),
       .result = 1,
       .registered = {{"1", "2"}},
       .logStarts = {kFailure}},
      {.name = "RegisteredThenItsResolutionFails",
       .setUpSql = "INSERT INTO test_faults (tf_proc, tf_count, tf_message) "
                   "VALUES ('INSERT_NEW_RESOLUTION', -1, 'no resolution');",
       .xml = OneDocument("<Resolutions><Resolution><ResTaskText>Task</ResTaskText></Resolution></Resolutions>"),
       .result = 1,
       .registered = {{"1", "2"}}},
      {.name = "RowCommittedThenTheRegistrationsFollowUpFails",
       .psql = "CREATE TRIGGER refuse_follow_up FOR documents BEFORE UPDATE AS BEGIN "
               "IF (NEW.doc_pd IS NOT NULL) THEN EXCEPTION e_registry 'no follow-up'; END",
       .xml = OneDocument(),
       .result = 1,
       .registered = {{"1", "<null>"}},
       .logStarts = {kFailure}},
      {.name = "RegisteredRowCannotBeReadBack",
       .setUpSql = "ALTER TABLE services DROP service_statealg;",
       .xml = OneDocument(),
       .result = 1,
       .registered = {{"1", "2"}},
       .logStarts = {kFailure}},
      {.name = "UnknownServiceUriTakesPresetOne",
       .xml = OneDocument(),
       .service = u"urn:test:unknown",
       .result = 1,
       .registered = {{"1", "1"}},
       .logStarts = {"Не е намерен PREDEF запис с УРИ urn:test:unknown. Завеждане по подразбиране"}},
      {.name = "UnknownServiceUriWithoutPresetOne",
       .setUpSql = "DELETE FROM predef WHERE pd_id = 1;",
       .xml = OneDocument(),
       .service = u"urn:test:unknown",
       .logStarts = {"Не е намерен PREDEF запис с УРИ urn:test:unknown. Завеждане по подразбиране", kFailure}},
  };
}

class ExchangeResult : public ExchangeImport, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ExchangeResult, IsTheFirstRegisteredIdOrZero) {
  const ResultCase& c = GetParam();
  if (!c.setUpSql.empty()) registry.Isql(Cp(c.setUpSql));
  if (!c.psql.empty()) test::CreatePsql(registry, c.psql);
  Message message;
  message.service = c.service;
  const TESOEDMessage host = message.Get();
  EXPECT_EQ(lib.ImportFromESOED(c.xml.c_str(), registry.path().c_str(), c.nullMessage ? nullptr : &host,
                                log.Event()),
            c.result);
  EXPECT_EQ(Registered("doc_id, doc_pd"), c.registered);
  for (const std::string& start : c.logStarts) {
    bool found = false;
    for (const std::string& line : log.lines) found = found || line.rfind(Cp(start), 0) == 0;
    EXPECT_TRUE(found) << start;
  }
  if (c.logStarts.empty()) {
    EXPECT_TRUE(Failures().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Messages, ExchangeResult, ::testing::ValuesIn(ResultCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeImport, TwoDocumentsAreNumberedByTheModeTheRegistryNames) {
  registry.Isql("UPDATE system_strings SET sys_str = 'REGIND' WHERE sys_id = 9;");
  EXPECT_EQ(Import(test::MessageXml({test::MessageDocument(kAbout, {Cp("Иван Петров")}),
                                     test::MessageDocument(kAbout, {Cp("Петър Иванов")})})),
            1);
  EXPECT_EQ(Registered("doc_idtxt, doc_how"), (Rows{{Cp("Р-1"), "3"}, {Cp("Р-2"), "3"}}));
}

// The exchange road uses objects of its own: between InitKeltrix and
// ImportFromXML it registers into its own registry, and the XML road goes on
// into the registry it was set up with.
TEST_F(ExchangeImport, MessageBetweenInitKeltrixAndImportFromXmlLeavesTheXmlRoadItsRegistry) {
  test::TestRegistry xmlRegistry;
  const std::string file = files.File("batch.xml");
  test::WriteFileBytes(file, "<?xml version=\"1.0\"?><Export><Documents><Doc><DocNumber>X-1</DocNumber>"
                             "<DocInputType>IN</DocInputType></Doc></Documents></Export>");
  ASSERT_EQ(lib.InitKeltrix(0, xmlRegistry.path().c_str(), "", "", "", "", "", 0, 0, 0, 0, log.Event(), {}), 1);
  EXPECT_EQ(Import(OneDocument()), 1);
  EXPECT_EQ(lib.ImportFromXML(file.c_str()), 1);
  lib.FreeImportDLL();
  EXPECT_EQ(Registered("doc_idtxt, doc_pd"), (Rows{{Cp("У-1"), "2"}}));
  EXPECT_EQ(xmlRegistry.Select("SELECT doc_idtxt, doc_pd FROM documents"), (Rows{{"X-1", "<null>"}}));
}

TEST_F(ExchangeImport, TextThatDoesNotParseIsZeroAndOneLogLine) {
  const std::string xml = "<Message><Documents>";
  EXPECT_EQ(Import(xml), 0);
  const auto lines = LogLines("Грешка при парсване на XML съдържание ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, xml.size() + 4), "\r\n" + xml + "\r\n");
  EXPECT_TRUE(Registered("doc_id").empty());
}

}  // namespace
}  // namespace keltrix
