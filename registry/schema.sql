/* Sample registry: tables, procedures and the cleared-name function that
   the import library reads and writes. registry/create runs this file after
   CREATE DATABASE ... DEFAULT CHARACTER SET WIN1251; the file is CP1251 text.

   Conventions
   - Ids are plain integers. Classifier ids are given by their writers
     (max + 1); documents take theirs from the DOCUMENTS counter row, stored
     files from the sequence GEN_FTPS_UID, other log rows from sequences.
   - Text is VARCHAR, since callers compare it; one-letter states are CHAR(1).
   - No foreign keys: document ids are moved and negative ids are linked.
   - Every object is granted to PUBLIC at the end, so any user name of the
     embedded engine may work with the registry. */

SET TERM ^ ;

/* Settings: row 9 numbering keyword, row 11 storage location
   ("host[:port]/root/"), row 12 scrambled storage login. Empty: defaults
   (numbering by service or document type; no file store). */
CREATE TABLE system_strings (
  sys_id  INTEGER NOT NULL PRIMARY KEY,
  sys_str VARCHAR(1024)
)^

/* Registry-wide counters. INSERT_NEW_DOC takes every document id from the
   row DOCUMENTS, so concurrent registrations meet on that row: a writer that
   does not wait fails at once with the server's lock conflict (deadlock). */
CREATE TABLE reg_counters (
  rc_name  VARCHAR(31) NOT NULL PRIMARY KEY,
  rc_value INTEGER NOT NULL
)^

/* Counters of the numbering kinds that number per pair of classifier
   entries (for example department and registration index). */
CREATE TABLE num_counters (
  nc_kind INTEGER NOT NULL,
  nc_key1 INTEGER NOT NULL,
  nc_key2 INTEGER NOT NULL,
  nc_next INTEGER NOT NULL,
  PRIMARY KEY (nc_kind, nc_key1, nc_key2)
)^

/* Failures on demand: while tf_count is not 0 the procedure named tf_proc
   fails with tf_message (a positive count is used up call by call, even when
   the caller rolls back; a negative one fails every call). */
CREATE TABLE test_faults (
  tf_proc    VARCHAR(31) NOT NULL PRIMARY KEY,
  tf_count   INTEGER NOT NULL,
  tf_message VARCHAR(255)
)^

CREATE EXCEPTION e_registry 'registry error'^

/* ---- Classifiers ---- */

CREATE TABLE doctype_nom (
  doct_id         INTEGER NOT NULL PRIMARY KEY,
  doct_txt        VARCHAR(255),
  doct_state      CHAR(1),
  doct_prefix     VARCHAR(45),
  doct_currnumber INTEGER,      /* the next number to give */
  doct_idtid      INTEGER,
  doct_term       INTEGER       /* days */
)^

CREATE TABLE services (
  service_id         INTEGER NOT NULL PRIMARY KEY,
  service_txt        VARCHAR(1024),
  service_term       INTEGER,
  service_statealg   INTEGER,
  service_idtid      INTEGER,
  service_prefix     VARCHAR(45),
  service_currnumber INTEGER
)^

CREATE TABLE service_path (
  sp_id         INTEGER NOT NULL PRIMARY KEY,
  sp_service_id INTEGER NOT NULL,
  sp_step       INTEGER NOT NULL,
  sp_res_id     INTEGER,
  sp_term       INTEGER
)^

CREATE TABLE regind_nom (
  regind_id     INTEGER NOT NULL PRIMARY KEY,
  regind_txt    VARCHAR(255),
  ri_prefix     VARCHAR(255),
  regind_state  CHAR(1),
  ri_currnumber INTEGER,
  ri_prefid     INTEGER         /* the prefixes row whose counter it uses */
)^

CREATE TABLE prefixes (
  pref_id         INTEGER NOT NULL PRIMARY KEY,
  pref_txt        VARCHAR(45),
  pref_currnumber INTEGER
)^

CREATE TABLE destination_nom (
  dest_id     INTEGER NOT NULL PRIMARY KEY,
  dest_txt    VARCHAR(255),
  dest_state  CHAR(1),
  dest_prefix VARCHAR(45)
)^

CREATE TABLE classtype_nom (
  classt_id     INTEGER NOT NULL PRIMARY KEY,
  classt_txt    VARCHAR(255),
  classt_state  CHAR(1),
  classt_prefix VARCHAR(45)
)^

CREATE TABLE resolutors_nom (
  res_id    INTEGER NOT NULL PRIMARY KEY,
  res_txt   VARCHAR(1024),
  res_state CHAR(1),
  res_group INTEGER,
  res_post  VARCHAR(255)
)^

CREATE TABLE subdev (
  sd_id   INTEGER NOT NULL PRIMARY KEY,
  sd_text VARCHAR(1024)
)^

CREATE TABLE zone_nom (
  zn_id    INTEGER NOT NULL PRIMARY KEY,
  zn_txt   VARCHAR(255),
  zn_state CHAR(1)
)^

/* ---- Correspondents ---- */

CREATE TABLE coresp (
  cor_id      INTEGER NOT NULL PRIMARY KEY,
  cor_name    VARCHAR(255),
  cor_city    VARCHAR(64),
  cor_addr    VARCHAR(512),
  cor_phone   VARCHAR(64),
  cor_pcode   VARCHAR(16),
  cor_egn     VARCHAR(32),
  cor_pdata   VARCHAR(64),
  cor_coment  VARCHAR(1024),
  cor_fromlbd INTEGER,
  cor_mol     VARCHAR(255),
  cor_email   VARCHAR(1024)
)^

/* Further correspondents of a document (the main one is doc_from). */
CREATE TABLE doccor (
  dc_docid INTEGER NOT NULL,
  dc_corid INTEGER NOT NULL
)^
CREATE INDEX doccor_docid ON doccor (dc_docid)^

/* ---- Documents ---- */

CREATE TABLE documents (
  doc_id          INTEGER NOT NULL PRIMARY KEY,
  doc_idtxt       VARCHAR(255),
  doc_old_our     INTEGER,          /* parent document */
  doc_how         INTEGER,          /* numbering kind */
  doc_direction   INTEGER,
  doc_ictype      INTEGER,
  doc_wait_status VARCHAR(1),
  doc_about       VARCHAR(2048),
  doc_from        INTEGER,          /* main correspondent */
  doc_dtcor       TIMESTAMP,
  doc_dtzav       TIMESTAMP,        /* registration date */
  doc_dtend       TIMESTAMP,
  doc_dtclose     TIMESTAMP,
  doc_type        INTEGER,
  doc_class       INTEGER,
  doc_regid       INTEGER,
  doc_dest        INTEGER,
  doc_exec        INTEGER,
  doc_flname      VARCHAR(255),
  doc_blob        INTEGER,
  doc_service     INTEGER,
  doc_req         INTEGER,
  doc_str1        VARCHAR(8000),
  doc_str2        VARCHAR(1024),
  doc_extid       VARCHAR(64),
  doc_fnum        VARCHAR(64),
  doc_price       DOUBLE PRECISION,
  doc_cadnum      VARCHAR(64),
  doc_prefix      INTEGER,
  doc_compdesc    INTEGER,
  doc_trgsubdev   INTEGER,
  doc_subd        INTEGER,
  doc_zone        INTEGER,
  doc_enduser     INTEGER,
  doc_bid         INTEGER DEFAULT 0,
  doc_txttype     VARCHAR(255),
  doc_153         VARCHAR(255),
  doc_express     INTEGER,
  doc_plugid      INTEGER,
  doc_guid        VARCHAR(64),
  doc_sid         INTEGER,
  doc_flags       VARCHAR(20) DEFAULT '00000000000000000000',
  doc_pd          INTEGER
)^
CREATE INDEX documents_idtxt ON documents (doc_idtxt)^
CREATE INDEX documents_parent ON documents (doc_old_our)^

CREATE TABLE docextinfo (
  dei_id               INTEGER NOT NULL,
  dei_num              INTEGER NOT NULL,
  dei_flags            VARCHAR(20),
  dei_string           VARCHAR(255),
  dei_blob             BLOB SUB_TYPE TEXT CHARACTER SET WIN1251,
  dei_esoedcorrelation VARCHAR(255),
  PRIMARY KEY (dei_id, dei_num)
)^
CREATE INDEX docextinfo_correlation ON docextinfo (dei_esoedcorrelation)^

CREATE TABLE docpropdetail (
  dpd_id          INTEGER NOT NULL PRIMARY KEY,
  dpd_docid       INTEGER,
  dpd_userid      INTEGER,
  dpd_address     VARCHAR(1024),
  dpd_street      VARCHAR(1024),
  dpd_cadrajon    VARCHAR(255),
  dpd_cadprop     VARCHAR(255),
  dpd_cadbuild    VARCHAR(255),
  dpd_cadobj      VARCHAR(255),
  dpd_cadoldrnum  VARCHAR(255),
  dpd_regsection  VARCHAR(255),
  dpd_regparcel   VARCHAR(255)
)^
CREATE SEQUENCE gen_dpd_id^
CREATE TRIGGER docpropdetail_id FOR docpropdetail BEFORE INSERT AS
BEGIN
  IF (NEW.dpd_id IS NULL) THEN NEW.dpd_id = NEXT VALUE FOR gen_dpd_id;
END^

/* Resolutions: one row per resolution, numbered within its document. */
CREATE TABLE resols (
  res_id       INTEGER NOT NULL,   /* document */
  res_num      INTEGER NOT NULL,
  res_task     VARCHAR(8000),      /* the task text */
  res_request  INTEGER,
  res_pers     INTEGER,
  res_inputby  INTEGER,
  res_step     INTEGER,
  res_term     DOUBLE PRECISION,   /* days */
  res_flname   VARCHAR(1024),
  res_compdesc INTEGER,
  res_created  TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  res_txt      VARCHAR(8000),      /* the answer text */
  true_pers    INTEGER,
  data_ans     TIMESTAMP,
  res_c1       CHAR(1),
  res_c2       CHAR(1),
  res_c3       CHAR(1),
  res_enddate  TIMESTAMP,
  res_accepted TIMESTAMP,
  data_req     TIMESTAMP,
  res_doc153   VARCHAR(255),
  PRIMARY KEY (res_id, res_num)
)^

/* Workflow steps started by NEXT_STEP. */
CREATE TABLE doc_steps (
  ds_id       INTEGER NOT NULL PRIMARY KEY,
  ds_docid    INTEGER,
  ds_service  INTEGER,
  ds_step     INTEGER,
  ds_userid   INTEGER,
  ds_compdesc INTEGER,
  ds_res_id   INTEGER,             /* resolutor of the service's path step */
  ds_started  TIMESTAMP DEFAULT CURRENT_TIMESTAMP
)^
CREATE SEQUENCE gen_ds_id^

/* Pending-state algorithms: groups of states per algorithm. */
CREATE TABLE pndstates (
  pndst_id    INTEGER NOT NULL PRIMARY KEY,
  pndst_txt   VARCHAR(255),
  pndst_color INTEGER,
  pndst_icon  INTEGER,
  pndst_grpfl INTEGER DEFAULT 0
)^

CREATE TABLE pndstgroups (
  pndstgr_id        INTEGER NOT NULL PRIMARY KEY,
  pndstgr_algid     INTEGER,
  pndstgr_groupnum  INTEGER,
  pndstgr_stnum     INTEGER,
  pndstgr_stid      INTEGER,
  pndstgr_spuid     INTEGER,
  pndstgr_nextstgrp INTEGER,
  pndstgr_actionid  INTEGER,
  pndstgr_use       INTEGER
)^

CREATE TABLE statelog (
  stl_id    INTEGER NOT NULL PRIMARY KEY,
  stl_docid INTEGER,
  stl_type  INTEGER,
  stl_user  INTEGER,
  stl_state INTEGER,
  stl_date  TIMESTAMP DEFAULT CURRENT_TIMESTAMP
)^
CREATE SEQUENCE gen_stl_id^
CREATE TRIGGER statelog_id FOR statelog BEFORE INSERT AS
BEGIN
  IF (NEW.stl_id IS NULL) THEN NEW.stl_id = NEXT VALUE FOR gen_stl_id;
END^

/* Registration presets of the exchange services; row 1 is the default. */
CREATE TABLE predef (
  pd_id              INTEGER NOT NULL PRIMARY KEY,
  pd_service         INTEGER,
  pd_destination     INTEGER,
  pd_executor        INTEGER,
  pd_class           INTEGER,
  pd_regind          INTEGER,
  pd_count           INTEGER,
  pd_flags           VARCHAR(20),
  pd_prefix          VARCHAR(45),
  pd_clrname         VARCHAR(255),
  pd_dtype           INTEGER,
  pd_term            INTEGER,
  pd_autonumber      INTEGER,
  pd_paydestination  INTEGER,
  pd_payexecutor     INTEGER,
  pd_webservice      VARCHAR(255),
  pd_prefixid        INTEGER,
  pd_esoedserviceuri VARCHAR(512)
)^

/* ---- File store ----
   Directory rows (ftps_id 0, ftps_num n, ftps_org_num 0, ftps_org_name
   "_dirNNNNN/") are inserted directly; file rows come through
   INSERT_INTO_STORAGE. Only rows with ftps_ver >= 0 count as live. */
CREATE TABLE ftp_storage (
  ftps_uid       INTEGER NOT NULL PRIMARY KEY,
  ftps_id        INTEGER NOT NULL,
  ftps_num       INTEGER NOT NULL,
  ftps_org_num   INTEGER NOT NULL,
  ftps_ver       INTEGER DEFAULT 0 NOT NULL,
  ftps_org_name  VARCHAR(1024),
  ftps_ftp_name  VARCHAR(1024),
  ftps_comment   VARCHAR(4000),
  ftps_codeids   VARCHAR(1024),
  ftps_resid     INTEGER,
  ftps_lockid    INTEGER,
  ftps_editstate INTEGER,
  ftps_type      VARCHAR(1024),
  ftps_unote     VARCHAR(2048),
  ftps_compdesc  INTEGER,
  ftps_doc153    VARCHAR(255),
  ftps_stored    TIMESTAMP DEFAULT CURRENT_TIMESTAMP
)^
CREATE INDEX ftp_storage_owner ON ftp_storage (ftps_id, ftps_num)^
CREATE SEQUENCE gen_ftps_uid^
CREATE TRIGGER ftp_storage_uid FOR ftp_storage BEFORE INSERT AS
BEGIN
  IF (NEW.ftps_uid IS NULL) THEN NEW.ftps_uid = NEXT VALUE FOR gen_ftps_uid;
END^

/* ---- The cleared name ----
   Removes the blank and ! " # ' * + , - . / : ; ? \ _ , raises a-z and the
   bytes 0xE0-0xFF by 0x20 and keeps every other byte; so the lower-case
   letters 0xB8 and 0xB3 stay as they are. Works byte by byte (WIN1251 is
   one byte per character); UPPER is not used, since it would raise those
   two letters as well. */
CREATE FUNCTION udf_vclearstr (s VARCHAR(4000) CHARACTER SET WIN1251)
  RETURNS VARCHAR(4000) CHARACTER SET WIN1251
  DETERMINISTIC
AS
  DECLARE i INTEGER = 1;
  DECLARE n INTEGER;
  DECLARE c CHAR(1) CHARACTER SET WIN1251;
  DECLARE b INTEGER;
  DECLARE r VARCHAR(4000) CHARACTER SET WIN1251 = '';
BEGIN
  IF (s IS NULL) THEN RETURN NULL;
  n = CHAR_LENGTH(s);
  WHILE (i <= n) DO
  BEGIN
    c = SUBSTRING(s FROM i FOR 1);
    b = ASCII_VAL(c);
    IF (b IN (32, 33, 34, 35, 39, 42, 43, 44, 45, 46, 47, 58, 59, 63, 92, 95)) THEN
      c = NULL;
    ELSE IF ((b BETWEEN 97 AND 122) OR b >= 224) THEN
      c = ASCII_CHAR(b - 32);
    IF (c IS NOT NULL) THEN r = r || c;
    i = i + 1;
  END
  RETURN r;
END^

/* ---- Correspondents found through indexes ----
   INSERT_NEW_COR looks a correspondent up by EGN, else by cleared name and
   town. The cleared forms are stored beside the texts (kept by the trigger
   on every insert and update), so the lookup reads an index instead of
   clearing the name of every row. Both indexes are unique: the procedure
   adds only what it did not find, so one row holds each EGN and each
   cleared name and town, and of two importers that add the same new
   correspondent at once only one can succeed. New ids come from the
   sequence GEN_COR_ID, so importers adding different correspondents at
   once never meet on a key. */
ALTER TABLE coresp ADD cor_clrname VARCHAR(255) CHARACTER SET WIN1251,
  ADD cor_clrcity VARCHAR(64) CHARACTER SET WIN1251^
CREATE TRIGGER coresp_cleared FOR coresp BEFORE INSERT OR UPDATE AS
BEGIN
  NEW.cor_clrname = udf_vclearstr(NEW.cor_name);
  NEW.cor_clrcity = COALESCE(udf_vclearstr(NEW.cor_city), '');
END^
CREATE UNIQUE INDEX coresp_cleared ON coresp (cor_clrname, cor_clrcity)^
CREATE UNIQUE INDEX coresp_egn ON coresp (cor_egn)^
CREATE SEQUENCE gen_cor_id^

/* ---- Numbering ---- */

/* Fails with the planned failure of procedure P, when one is planned. */
CREATE PROCEDURE registry_fault (p VARCHAR(31))
AS
  DECLARE cnt INTEGER;
  DECLARE msg VARCHAR(255);
BEGIN
  SELECT tf_count, tf_message FROM test_faults WHERE tf_proc = UPPER(:p)
    INTO :cnt, :msg;
  IF (cnt IS NULL OR cnt = 0) THEN EXIT;
  IF (cnt > 0) THEN
    IN AUTONOMOUS TRANSACTION DO
      UPDATE test_faults SET tf_count = tf_count - 1 WHERE tf_proc = UPPER(:p);
  EXCEPTION e_registry COALESCE(msg, 'planned failure of ' || p);
END^

/* The next number of counter (KIND, K1, K2), from 1. */
CREATE PROCEDURE next_pair_number (kind INTEGER, k1 INTEGER, k2 INTEGER)
  RETURNS (n INTEGER)
AS
BEGIN
  UPDATE num_counters SET nc_next = nc_next + 1
    WHERE nc_kind = :kind AND nc_key1 = :k1 AND nc_key2 = :k2
    RETURNING OLD.nc_next INTO :n;
  IF (ROW_COUNT = 0) THEN
  BEGIN
    n = 1;
    INSERT INTO num_counters (nc_kind, nc_key1, nc_key2, nc_next)
      VALUES (:kind, :k1, :k2, 2);
  END
END^

/* The number text of a new document by numbering kind HOW (0: the
   service's counter when there is a service, else the document type's).
   Kinds 4 and 12 take the given number. A classifier counter that does not
   exist falls back to a counter of the kind and the entry. */
CREATE PROCEDURE doc_number (
  how INTEGER, direction INTEGER, parentid INTEGER, d_idtxt VARCHAR(255),
  d_type INTEGER, d_class INTEGER, d_regid INTEGER, d_dest INTEGER,
  d_service INTEGER, d_prefix INTEGER)
  RETURNS (idtxt VARCHAR(255))
AS
  DECLARE n INTEGER;
  DECLARE p VARCHAR(255) = '';   /* prefix of the number */
  DECLARE ri VARCHAR(255) = '';  /* registration index prefix */
  DECLARE pf VARCHAR(45) = '';   /* prefix table entry */
  DECLARE cnt_regind INTEGER;    /* registration index whose counter counts */
  DECLARE pair1 INTEGER;
  DECLARE pair2 INTEGER;
  DECLARE parent_txt VARCHAR(255);
BEGIN
  how = COALESCE(how, 0);
  IF (how IN (4, 12)) THEN
  BEGIN
    idtxt = COALESCE(d_idtxt, '');
    EXIT;
  END
  IF (how IN (5, 9)) THEN
  BEGIN
    SELECT doc_idtxt FROM documents WHERE doc_id = :parentid INTO :parent_txt;
    IF (parent_txt IS NOT NULL) THEN
    BEGIN
      SELECT COUNT(*) + 1 FROM documents WHERE doc_old_our = :parentid INTO :n;
      idtxt = parent_txt || '/' || n;
      EXIT;
    END
    how = 0;
  END
  IF (how = 0) THEN how = IIF(COALESCE(d_service, 0) > 0, 1, 2);

  SELECT COALESCE(ri_prefix, '') FROM regind_nom WHERE regind_id = :d_regid INTO :ri;
  SELECT COALESCE(pref_txt, '') FROM prefixes WHERE pref_id = :d_prefix INTO :pf;

  IF (how = 1) THEN
  BEGIN
    UPDATE services SET service_currnumber = COALESCE(service_currnumber, 1) + 1
      WHERE service_id = :d_service
      RETURNING COALESCE(service_prefix, ''), OLD.service_currnumber INTO :p, :n;
    IF (ROW_COUNT = 0) THEN how = 2;
  END
  IF (how = 2) THEN
  BEGIN
    UPDATE doctype_nom SET doct_currnumber = COALESCE(doct_currnumber, 1) + 1
      WHERE doct_id = :d_type
      RETURNING COALESCE(doct_prefix, ''), OLD.doct_currnumber INTO :p, :n;
    IF (ROW_COUNT = 0) THEN
      EXECUTE PROCEDURE next_pair_number(2, COALESCE(d_type, 0), 0) RETURNING_VALUES :n;
  END
  ELSE IF (how IN (6, 10, 11, 14, 16)) THEN
  BEGIN
    pair2 = COALESCE(d_regid, 0);
    IF (how = 6) THEN
    BEGIN
      pair1 = COALESCE(d_dest, 0);
      SELECT COALESCE(dest_prefix, '') FROM destination_nom WHERE dest_id = :d_dest INTO :p;
      p = p || ri;
    END
    ELSE IF (how = 10) THEN
    BEGIN
      pair1 = COALESCE(d_class, 0);
      SELECT COALESCE(classt_prefix, '') FROM classtype_nom WHERE classt_id = :d_class INTO :p;
      p = p || ri;
    END
    ELSE IF (how = 11) THEN
    BEGIN
      pair1 = COALESCE(d_prefix, 0);
      p = pf || ri;
    END
    ELSE IF (how = 14) THEN
    BEGIN
      pair1 = COALESCE(d_prefix, 0);
      p = ri || pf;
    END
    ELSE
    BEGIN
      pair1 = COALESCE(d_service, 0);
      SELECT COALESCE(service_prefix, '') FROM services WHERE service_id = :d_service INTO :p;
      p = p || ri;
    END
    EXECUTE PROCEDURE next_pair_number(how, pair1, pair2) RETURNING_VALUES :n;
  END
  ELSE IF (how = 15) THEN
  BEGIN
    /* the counter of the prefix table entry that the index names */
    p = ri;
    pair1 = COALESCE((SELECT ri_prefid FROM regind_nom WHERE regind_id = :d_regid), d_prefix, 0);
    UPDATE prefixes SET pref_currnumber = COALESCE(pref_currnumber, 1) + 1
      WHERE pref_id = :pair1
      RETURNING OLD.pref_currnumber INTO :n;
    IF (ROW_COUNT = 0) THEN
      EXECUTE PROCEDURE next_pair_number(15, pair1, 0) RETURNING_VALUES :n;
  END
  ELSE IF (how <> 1) THEN
  BEGIN
    /* kinds counting on a registration index: 3 its own, 7 index 1,
       8 index 1 incoming / 2 otherwise, 13 its own behind the prefix */
    p = ri;
    IF (how = 13) THEN p = ri || pf;
    cnt_regind = d_regid;
    IF (how = 7) THEN cnt_regind = 1;
    IF (how = 8) THEN cnt_regind = IIF(COALESCE(direction, 0) = 0, 1, 2);
    UPDATE regind_nom SET ri_currnumber = COALESCE(ri_currnumber, 1) + 1
      WHERE regind_id = :cnt_regind
      RETURNING OLD.ri_currnumber INTO :n;
    IF (ROW_COUNT = 0) THEN
      EXECUTE PROCEDURE next_pair_number(how, COALESCE(cnt_regind, 0), 0) RETURNING_VALUES :n;
  END
  idtxt = COALESCE(p, '') || COALESCE(n, 1);
END^

/* ---- The procedures the library calls ---- */

/* Registers a new document: its id from the DOCUMENTS counter, its number
   by D_HOW; every input is kept in the row. Works executed (outputs
   returned) and selected (one row): all work comes before the one SUSPEND. */
CREATE PROCEDURE insert_new_doc (
  parentid    INTEGER,
  d_idtxt     VARCHAR(255),
  wait_status VARCHAR(1),
  ictype      INTEGER,
  d_direction INTEGER,
  d_about     VARCHAR(2048),
  d_from      INTEGER,
  d_dtcor     TIMESTAMP,
  d_dtend     TIMESTAMP,
  d_type      INTEGER,
  d_class     INTEGER,
  d_regid     INTEGER,
  d_dest      INTEGER,
  d_exec      INTEGER,
  d_flname    VARCHAR(255),
  d_blob      INTEGER,
  d_service   INTEGER,
  d_how       INTEGER,
  d_req       INTEGER,
  d_str1      VARCHAR(8000),
  d_str2      VARCHAR(1024),
  d_extid     VARCHAR(64),
  d_fnum      VARCHAR(64),
  d_price     DOUBLE PRECISION,
  d_cadnum    VARCHAR(64),
  d_prefix    INTEGER,
  compdesc    INTEGER,
  d_trgsubdev INTEGER)
  RETURNS (docid INTEGER, idtxt VARCHAR(255))
AS
BEGIN
  EXECUTE PROCEDURE registry_fault('INSERT_NEW_DOC');
  UPDATE reg_counters SET rc_value = rc_value + 1 WHERE rc_name = 'DOCUMENTS'
    RETURNING rc_value INTO :docid;
  IF (ROW_COUNT = 0) THEN EXCEPTION e_registry 'counter DOCUMENTS is missing';
  EXECUTE PROCEDURE doc_number(d_how, d_direction, parentid, d_idtxt, d_type,
      d_class, d_regid, d_dest, d_service, d_prefix)
    RETURNING_VALUES :idtxt;
  INSERT INTO documents (doc_id, doc_idtxt, doc_old_our, doc_how, doc_direction,
      doc_ictype, doc_wait_status, doc_about, doc_from, doc_dtcor, doc_dtzav,
      doc_dtend, doc_type, doc_class, doc_regid, doc_dest, doc_exec, doc_flname,
      doc_blob, doc_service, doc_req, doc_str1, doc_str2, doc_extid, doc_fnum,
      doc_price, doc_cadnum, doc_prefix, doc_compdesc, doc_trgsubdev)
    VALUES (:docid, :idtxt, :parentid, :d_how, :d_direction, :ictype,
      :wait_status, :d_about, :d_from, :d_dtcor, CURRENT_TIMESTAMP, :d_dtend,
      :d_type, :d_class, :d_regid, :d_dest, :d_exec, :d_flname, :d_blob,
      :d_service, :d_req, :d_str1, :d_str2, :d_extid, :d_fnum, :d_price,
      :d_cadnum, :d_prefix, :compdesc, :d_trgsubdev);
  SUSPEND;
END^

/* Completes the registration of an existing document: its classifiers and
   deadline, and its number: D_IDTXT; when that is empty the number it has;
   when it has none, one formed by D_HOW. It leaves doc_how alone: the
   caller's first update has written the document's direction there, and
   D_HOW only says how a missing number is formed. */
CREATE PROCEDURE set_new_doc (
  d_id      INTEGER,
  d_idtxt   VARCHAR(255),
  dtend     TIMESTAMP,
  d_class   INTEGER,
  d_regid   INTEGER,
  d_type    INTEGER,
  d_service INTEGER,
  d_prefix  INTEGER,
  d_how     INTEGER,
  userid    INTEGER,
  compdesc  INTEGER)
AS
  DECLARE idtxt VARCHAR(255);
  DECLARE parentid INTEGER;
  DECLARE direction INTEGER;
  DECLARE dest INTEGER;
  DECLARE old_idtxt VARCHAR(255);
BEGIN
  EXECUTE PROCEDURE registry_fault('SET_NEW_DOC');
  SELECT doc_old_our, doc_direction, doc_dest, doc_idtxt FROM documents WHERE doc_id = :d_id
    INTO :parentid, :direction, :dest, :old_idtxt;
  IF (ROW_COUNT = 0) THEN EXCEPTION e_registry 'document ' || COALESCE(d_id, 'NULL') || ' not found';
  idtxt = COALESCE(NULLIF(d_idtxt, ''), NULLIF(old_idtxt, ''));
  IF (idtxt IS NULL) THEN
    EXECUTE PROCEDURE doc_number(d_how, direction, parentid, NULL, d_type,
        d_class, d_regid, dest, d_service, d_prefix)
      RETURNING_VALUES :idtxt;
  UPDATE documents SET doc_idtxt = :idtxt, doc_dtend = COALESCE(:dtend, doc_dtend),
      doc_class = :d_class, doc_regid = :d_regid, doc_type = :d_type,
      doc_service = :d_service, doc_prefix = :d_prefix,
      doc_req = COALESCE(:userid, doc_req), doc_compdesc = :compdesc
    WHERE doc_id = :d_id;
END^

/* The correspondent that INSERT_NEW_COR takes: by EGN when one is given,
   else by cleared name and town; NULL when none matches. */
CREATE PROCEDURE find_coresp (
  c_name VARCHAR(255),
  c_city VARCHAR(64),
  c_egn  VARCHAR(32))
  RETURNS (corid INTEGER)
AS
BEGIN
  IF (TRIM(COALESCE(c_egn, '')) <> '') THEN
    SELECT MIN(cor_id) FROM coresp WHERE cor_egn = TRIM(:c_egn)
      INTO :corid;
  IF (corid IS NULL) THEN
    SELECT MIN(cor_id) FROM coresp
      WHERE cor_clrname = udf_vclearstr(:c_name)
        AND cor_clrcity = COALESCE(udf_vclearstr(:c_city), '')
      INTO :corid;
END^

/* Finds the correspondent (FIND_CORESP); adds one (foundold 0) when none
   matches, under the next id of GEN_COR_ID that no row holds yet (rows may
   have been given ids by hand). A found one keeps its values. When another
   importer has added the same correspondent since the lookup, the unique
   indexes refuse this row: the other's row is taken once it is committed,
   and the refusal stands while it is not. */
CREATE PROCEDURE insert_new_cor (
  c_name   VARCHAR(255),
  c_city   VARCHAR(64),
  c_addr   VARCHAR(512),
  c_phone  VARCHAR(64),
  c_pcode  VARCHAR(16),
  c_egn    VARCHAR(32),
  c_pdata  VARCHAR(64),
  c_coment VARCHAR(1024),
  fromlbd  INTEGER,
  c_mol    VARCHAR(255),
  c_email  VARCHAR(1024))
  RETURNS (corid INTEGER, foundold INTEGER)
AS
BEGIN
  EXECUTE PROCEDURE registry_fault('INSERT_NEW_COR');
  foundold = 1;
  EXECUTE PROCEDURE find_coresp(c_name, c_city, c_egn) RETURNING_VALUES :corid;
  IF (corid IS NOT NULL) THEN EXIT;
  foundold = 0;
  corid = NEXT VALUE FOR gen_cor_id;
  WHILE (EXISTS (SELECT 1 FROM coresp WHERE cor_id = :corid)) DO
    corid = NEXT VALUE FOR gen_cor_id;
  BEGIN
    INSERT INTO coresp (cor_id, cor_name, cor_city, cor_addr, cor_phone, cor_pcode,
        cor_egn, cor_pdata, cor_coment, cor_fromlbd, cor_mol, cor_email)
      VALUES (:corid, :c_name, :c_city, :c_addr, :c_phone, :c_pcode,
        NULLIF(TRIM(:c_egn), ''), :c_pdata, :c_coment, :fromlbd, :c_mol, :c_email);
    WHEN GDSCODE no_dup DO
    BEGIN
      EXECUTE PROCEDURE find_coresp(c_name, c_city, c_egn) RETURNING_VALUES :corid;
      IF (corid IS NULL) THEN EXCEPTION;
      foundold = 1;
    END
  END
END^

/* Adds a resolution to document R_ID under the next number within it. */
CREATE PROCEDURE insert_new_resolution (
  r_id      INTEGER,
  r_num     INTEGER,
  r_request INTEGER,
  r_pers    INTEGER,
  r_txt     VARCHAR(8000),
  r_inputby INTEGER,
  r_step    INTEGER,
  r_term    DOUBLE PRECISION,
  r_enddate TIMESTAMP,
  compdesc  INTEGER,
  r_flname  VARCHAR(1024))
  RETURNS (res_num INTEGER)
AS
BEGIN
  EXECUTE PROCEDURE registry_fault('INSERT_NEW_RESOLUTION');
  IF (r_id IS NULL) THEN EXCEPTION e_registry 'resolution without a document';
  SELECT COALESCE(MAX(res_num), 0) + 1 FROM resols WHERE res_id = :r_id INTO :res_num;
  INSERT INTO resols (res_id, res_num, res_task, res_request, res_pers, res_inputby,
      res_step, res_term, res_enddate, res_compdesc, res_flname)
    VALUES (:r_id, :res_num, :r_txt, :r_request, :r_pers, :r_inputby,
      :r_step, :r_term, :r_enddate, :compdesc, :r_flname);
END^

/* Starts step S_NUM of service S_SERV's workflow for document R_ID. */
CREATE PROCEDURE next_step (
  r_id     INTEGER,
  s_serv   INTEGER,
  s_num    INTEGER,
  userid   INTEGER,
  compdesc INTEGER)
AS
  DECLARE res INTEGER;
BEGIN
  EXECUTE PROCEDURE registry_fault('NEXT_STEP');
  SELECT FIRST 1 sp_res_id FROM service_path
    WHERE sp_service_id = :s_serv AND sp_step = :s_num
    INTO :res;
  INSERT INTO doc_steps (ds_id, ds_docid, ds_service, ds_step, ds_userid,
      ds_compdesc, ds_res_id)
    VALUES (NEXT VALUE FOR gen_ds_id, :r_id, :s_serv, :s_num, :userid,
      :compdesc, :res);
END^

/* Records a stored file; uid comes from the registry-wide GEN_FTPS_UID. */
CREATE PROCEDURE insert_into_storage (
  id        INTEGER,
  num       INTEGER,
  org_num   INTEGER,
  org_name  VARCHAR(1024),
  ftp_name  VARCHAR(1024),
  comment   VARCHAR(4000),
  codeids   VARCHAR(1024),
  resid     INTEGER,
  lockid    INTEGER,
  editstate INTEGER,
  type_     VARCHAR(1024),
  unote     VARCHAR(2048),
  compdesc  INTEGER)
  RETURNS (uid INTEGER)
AS
BEGIN
  EXECUTE PROCEDURE registry_fault('INSERT_INTO_STORAGE');
  uid = NEXT VALUE FOR gen_ftps_uid;
  INSERT INTO ftp_storage (ftps_uid, ftps_id, ftps_num, ftps_org_num, ftps_ver,
      ftps_org_name, ftps_ftp_name, ftps_comment, ftps_codeids, ftps_resid,
      ftps_lockid, ftps_editstate, ftps_type, ftps_unote, ftps_compdesc)
    VALUES (:uid, :id, :num, :org_num, 0, :org_name, :ftp_name, :comment,
      :codeids, :resid, :lockid, :editstate, :type_, :unote, :compdesc);
END^

/* ---- Starting rows ---- */

INSERT INTO system_strings (sys_id, sys_str) VALUES (9, '')^
INSERT INTO system_strings (sys_id, sys_str) VALUES (11, '')^
INSERT INTO system_strings (sys_id, sys_str) VALUES (12, '')^
INSERT INTO reg_counters (rc_name, rc_value) VALUES ('DOCUMENTS', 0)^
COMMIT^

/* ---- Exchange messages ----
   A message's document takes its registration values from the preset
   (PREDEF) whose pd_esoedserviceuri is the message's service URI, else from
   row 1, the default preset added here: an incoming document of the
   registry's first document type, destination and resolutor (id 1 each),
   without a service, due 14 days after its registration. Its earlier
   document is the dei_id of the DocExtInfo row whose dei_esoedcorrelation is
   the message's correlation id; the exchange writes those rows, the import
   only reads them. The first pending state of a service's state algorithm
   (services.service_statealg, PNDSTGROUPS and PNDSTATES) goes to StateLog. */
INSERT INTO predef (pd_id, pd_service, pd_destination, pd_executor, pd_class, pd_regind,
    pd_count, pd_flags, pd_prefix, pd_clrname, pd_dtype, pd_term, pd_autonumber,
    pd_paydestination, pd_payexecutor, pd_webservice, pd_prefixid, pd_esoedserviceuri)
  VALUES (1, NULL, 1, 1, NULL, NULL, 0, '00000000000000000000', NULL, NULL, 1, 14, 0,
    NULL, NULL, NULL, NULL, NULL)^
COMMIT^

/* ---- Rights: everything to every user ---- */
EXECUTE BLOCK AS
  DECLARE n VARCHAR(63);
BEGIN
  FOR SELECT TRIM(rdb$relation_name) FROM rdb$relations
      WHERE COALESCE(rdb$system_flag, 0) = 0 INTO :n DO
    EXECUTE STATEMENT 'GRANT ALL ON "' || n || '" TO PUBLIC';
  FOR SELECT TRIM(rdb$procedure_name) FROM rdb$procedures
      WHERE COALESCE(rdb$system_flag, 0) = 0 INTO :n DO
    EXECUTE STATEMENT 'GRANT EXECUTE ON PROCEDURE "' || n || '" TO PUBLIC';
  FOR SELECT TRIM(rdb$function_name) FROM rdb$functions
      WHERE COALESCE(rdb$system_flag, 0) = 0 INTO :n DO
    EXECUTE STATEMENT 'GRANT EXECUTE ON FUNCTION "' || n || '" TO PUBLIC';
  FOR SELECT TRIM(rdb$generator_name) FROM rdb$generators
      WHERE COALESCE(rdb$system_flag, 0) = 0 INTO :n DO
    EXECUTE STATEMENT 'GRANT USAGE ON SEQUENCE "' || n || '" TO PUBLIC';
  FOR SELECT TRIM(rdb$exception_name) FROM rdb$exceptions
      WHERE COALESCE(rdb$system_flag, 0) = 0 INTO :n DO
    EXECUTE STATEMENT 'GRANT USAGE ON EXCEPTION "' || n || '" TO PUBLIC';
END^
COMMIT^

SET TERM ; ^
