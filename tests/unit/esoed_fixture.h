// A sample registry made ready for exchange messages: a document type, a
// destination and an executor with a name (ids 1, as the default preset
// names them), four services and their presets, a state algorithm, and the
// XML of a message's documents. Texts are CP1251 bytes.
//
// Services and their presets (PD_ID: URI, service):
//   2 "urn:test:certificate"  5: a workflow path, state algorithm 7
//   3 "urn:test:inquiry"      6: no path, no state algorithm
//   4 "urn:test:sketch"       7: a path, no state algorithm
//   5 "urn:test:permit"       8: state algorithm 9, which has no states
// Preset 2 also names class 3, registration index 4 and prefix 2; every
// preset gives a term of 10 days. Algorithm 7's first state is 70.
#pragma once

#include <string>
#include <vector>

#include "TestRegistry.h"
#include "TestText.h"

namespace keltrix::test {

inline void SeedExchangeRegistry(const TestRegistry& registry) {
  registry.Isql(Cp(R"sql(
INSERT INTO doctype_nom (doct_id, doct_txt, doct_state, doct_prefix, doct_currnumber, doct_term)
  VALUES (1, 'Заявление', 'T', 'З-', 1, 5);
INSERT INTO destination_nom (dest_id, dest_txt, dest_state) VALUES (1, 'Деловодство', 'F');
INSERT INTO resolutors_nom (res_id, res_txt, res_state, res_group) VALUES (1, 'Мария Иванова', 'F', 1);
INSERT INTO regind_nom (regind_id, regind_txt, ri_prefix, regind_state, ri_currnumber)
  VALUES (4, 'Р-', 'Р-', 'T', 1);
INSERT INTO services (service_id, service_txt, service_term, service_statealg, service_prefix, service_currnumber)
  VALUES (5, 'Удостоверение', 3, 7, 'У-', 1);
INSERT INTO services (service_id, service_txt, service_term, service_statealg, service_prefix, service_currnumber)
  VALUES (6, 'Справка', 3, NULL, 'С-', 1);
INSERT INTO services (service_id, service_txt, service_term, service_statealg, service_prefix, service_currnumber)
  VALUES (7, 'Скица', 3, NULL, 'К-', 1);
INSERT INTO services (service_id, service_txt, service_term, service_statealg, service_prefix, service_currnumber)
  VALUES (8, 'Разрешение', 3, 9, 'Р-', 1);
INSERT INTO service_path (sp_id, sp_service_id, sp_step, sp_res_id, sp_term) VALUES (1, 5, 1, 1, 3);
INSERT INTO service_path (sp_id, sp_service_id, sp_step, sp_res_id, sp_term) VALUES (2, 7, 1, 1, 3);
INSERT INTO pndstates (pndst_id, pndst_txt, pndst_color, pndst_icon, pndst_grpfl) VALUES (70, 'Получено', 1, 1, 0);
INSERT INTO pndstates (pndst_id, pndst_txt, pndst_color, pndst_icon, pndst_grpfl) VALUES (71, 'Проверено', 2, 2, 0);
INSERT INTO pndstates (pndst_id, pndst_txt, pndst_color, pndst_icon, pndst_grpfl) VALUES (72, 'Архив', 0, 0, 0);
INSERT INTO pndstates (pndst_id, pndst_txt, pndst_color, pndst_icon, pndst_grpfl) VALUES (73, 'Група', 0, 0, 1);
INSERT INTO pndstgroups (pndstgr_id, pndstgr_algid, pndstgr_groupnum, pndstgr_stnum, pndstgr_stid,
    pndstgr_spuid, pndstgr_nextstgrp, pndstgr_actionid, pndstgr_use) VALUES (1, 7, 1, 2, 71, 0, 0, 0, 2);
INSERT INTO pndstgroups (pndstgr_id, pndstgr_algid, pndstgr_groupnum, pndstgr_stnum, pndstgr_stid,
    pndstgr_spuid, pndstgr_nextstgrp, pndstgr_actionid, pndstgr_use) VALUES (2, 7, 1, 1, 70, 0, 0, 0, 2);
/* not in use, and a group entry: neither can be a first state */
INSERT INTO pndstgroups (pndstgr_id, pndstgr_algid, pndstgr_groupnum, pndstgr_stnum, pndstgr_stid,
    pndstgr_spuid, pndstgr_nextstgrp, pndstgr_actionid, pndstgr_use) VALUES (3, 7, 1, 0, 72, 0, 0, 0, 1);
INSERT INTO pndstgroups (pndstgr_id, pndstgr_algid, pndstgr_groupnum, pndstgr_stnum, pndstgr_stid,
    pndstgr_spuid, pndstgr_nextstgrp, pndstgr_actionid, pndstgr_use) VALUES (4, 7, 1, 0, 73, 0, 0, 0, 2);
INSERT INTO predef (pd_id, pd_service, pd_destination, pd_executor, pd_class, pd_regind, pd_dtype,
    pd_term, pd_prefixid, pd_esoedserviceuri) VALUES (2, 5, 1, 1, 3, 4, 1, 10, 2, 'urn:test:certificate');
INSERT INTO predef (pd_id, pd_service, pd_destination, pd_executor, pd_dtype, pd_term, pd_esoedserviceuri)
  VALUES (3, 6, 1, 1, 1, 10, 'urn:test:inquiry');
INSERT INTO predef (pd_id, pd_service, pd_destination, pd_executor, pd_dtype, pd_term, pd_esoedserviceuri)
  VALUES (4, 7, 1, 1, 1, 10, 'urn:test:sketch');
INSERT INTO predef (pd_id, pd_service, pd_destination, pd_executor, pd_dtype, pd_term, pd_esoedserviceuri)
  VALUES (5, 8, 1, 1, 1, 10, 'urn:test:permit');
)sql"));
}

// Runs the PSQL of a trigger or block (UTF-8, no terminator) on the registry.
inline void CreatePsql(const TestRegistry& registry, const std::string& psqlUtf8) {
  registry.Isql("SET TERM ^ ;\n" + Cp(psqlUtf8) + "^\nSET TERM ; ^\n");
}

// A document of a message: its summary and its correspondents' names (the
// town is always given), each a CP1251 text; Inner goes inside as it is.
inline std::string MessageDocument(const std::string& about, const std::vector<std::string>& correspondents,
                                   const std::string& inner = "") {
  std::string out = "<Document><DocAbout>" + about + "</DocAbout><Corespondents>";
  for (const std::string& name : correspondents)
    out += "<Corespondent><CorespondentName>" + name + "</CorespondentName><CorespondentTown>" + Cp("София") +
           "</CorespondentTown></Corespondent>";
  return out + "</Corespondents>" + inner + "</Document>";
}

// The XML text of a message with these documents.
inline std::string MessageXml(const std::vector<std::string>& documents) {
  std::string out = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><Message><Documents>";
  for (const std::string& document : documents) out += document;
  return out + "</Documents></Message>";
}

}  // namespace keltrix::test
