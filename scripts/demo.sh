#!/usr/bin/env bash
# The main job, end to end on this machine: installs what is missing, builds,
# creates a sample registry (embedded engine), starts a local FTP server for
# the attached files, imports the batch in examples/ with keltrix-import and
# prints what landed in the registry and on the FTP server.
#
# Everything the run makes stays in build/demo/ (made afresh each run): the
# registry, the FTP server's folder, the settings file and the import log.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/setup.sh"
echo "== building"
"$top/scripts/build.sh" release >/dev/null

demo="$top/build/demo"
rm -rf "$demo"
mkdir -p "$demo/ftp" "$demo/log"
registry="$demo/registry.fdb"

echo "== creating the sample registry $registry"
"$top/registry/create" "$registry"

# Secrets of this run only: the FTP password and the key that scrambles the
# FTP login stored in the registry. The settings file is the library's own
# (readable by its owner only, or the library refuses it).
# (tr reads a bounded input: cut short by head it would die of SIGPIPE, and
# pipefail would end the demo.)
random_text() {
  local text
  text=$(head -c 4096 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9')
  printf '%s' "${text:0:$1}"
}
ftp_user=keltrix
ftp_password=$(random_text 16)
ftp_key=$(random_text 13)
export KELTRIX_SETTINGS="$demo/keltrix.conf"
(umask 077; printf 'ftp_login_key=%s\n' "$ftp_key" >"$KELTRIX_SETTINGS")
export KELTRIX_LOG_DIR="$demo/log"

echo "== starting the FTP server for the attachments"
coproc FTP { exec /usr/bin/python3 "$top/tests/ftp_server.py" --root "$demo/ftp" \
  --user "$ftp_user" --password "$ftp_password"; }
ftp_pid=$FTP_PID
trap 'kill "$ftp_pid" 2>/dev/null || true' EXIT
read -r -t 20 ftp_port <&"${FTP[0]}" || { echo "demo: the FTP server did not start" >&2; exit 1; }
echo "   127.0.0.1:$ftp_port, files in $demo/ftp"

# The registry names its file store: row 11 the location, row 12 the login
# "user@password" in the scrambled form the library reads back.
stored_login=$("$top/scripts/scramble-login" ftp "$ftp_key" "$ftp_user" <<<"$ftp_password")
sql="$demo/settings.sql"
cat >"$sql" <<SQL
UPDATE system_strings SET sys_str = '127.0.0.1:$ftp_port/' WHERE sys_id = 11;
UPDATE system_strings SET sys_str = '$stored_login' WHERE sys_id = 12;
COMMIT;
SQL
isql-fb -q -b -u SYSDBA -ch WIN1251 -i "$sql" "$registry"

echo "== importing examples/"
set +e
(cd "$top/examples" && "$top/build/tools/keltrix-import" --db "$registry" \
  --person "Стефка Ангелова Начева" --dest "Деловодство" \
  --attach-root "$top/examples/attachments/" --synonyms synonyms.txt --caches --use-input-date \
  ./*.xml)
status=$?
set -e
echo "   keltrix-import exited with status $status"

# Tables of what landed, in UTF-8 for the terminal.
show() {
  echo
  echo "== $1"
  printf '%s\n' "$2" >"$demo/show.sql"
  isql-fb -q -u SYSDBA -ch WIN1251 -i "$demo/show.sql" "$registry" | iconv -f CP1251 -t UTF-8
}
show "documents" "
SELECT d.doc_id, SUBSTRING(d.doc_idtxt FROM 1 FOR 12) AS num, d.doc_ictype AS kind,
       SUBSTRING(t.doct_txt FROM 1 FOR 18) AS doc_type, SUBSTRING(c.cor_name FROM 1 FOR 32) AS correspondent,
       SUBSTRING(d.doc_about FROM 1 FOR 48) AS about
  FROM documents d LEFT JOIN doctype_nom t ON t.doct_id = d.doc_type
  LEFT JOIN coresp c ON c.cor_id = d.doc_from ORDER BY d.doc_id;"
show "correspondents (further ones linked to their documents)" "
SELECT c.cor_id, SUBSTRING(c.cor_name FROM 1 FOR 36) AS name, SUBSTRING(c.cor_city FROM 1 FOR 10) AS town,
       SUBSTRING(c.cor_egn FROM 1 FOR 12) AS egn,
       (SELECT CAST(LIST(dc.dc_docid) AS VARCHAR(20)) FROM doccor dc WHERE dc.dc_corid = c.cor_id) AS further_of
  FROM coresp c ORDER BY c.cor_id;"
show "resolutions" "
SELECT r.res_id AS doc_id, r.res_num, SUBSTRING(p.res_txt FROM 1 FOR 28) AS executor, CAST(r.res_term AS INTEGER) AS days,
       SUBSTRING(r.res_task FROM 1 FOR 56) AS task
  FROM resols r LEFT JOIN resolutors_nom p ON p.res_id = r.res_pers ORDER BY r.res_id, r.res_num;"
show "attachments" "
SELECT f.ftps_id AS doc_id, f.ftps_num AS res_num, f.ftps_org_num AS num,
       SUBSTRING(f.ftps_org_name FROM 1 FOR 26) AS file_name, SUBSTRING(f.ftps_ftp_name FROM 1 FOR 40) AS on_ftp,
       SUBSTRING(f.ftps_type FROM 1 FOR 9) AS type_
  FROM ftp_storage f WHERE f.ftps_id <> 0 ORDER BY f.ftps_uid;"
show "property details" "
SELECT p.dpd_docid AS doc_id, SUBSTRING(p.dpd_cadprop FROM 1 FOR 18) AS cad_prop,
       SUBSTRING(p.dpd_street FROM 1 FOR 20) AS street, SUBSTRING(u.res_txt FROM 1 FOR 28) AS user_
  FROM docpropdetail p LEFT JOIN resolutors_nom u ON u.res_id = p.dpd_userid ORDER BY p.dpd_id;"

echo
echo "== files on the FTP server"
(cd "$demo/ftp" && find . -type f | sort | iconv -f CP1251 -t UTF-8)
echo
echo "== the import log"
for f in "$demo"/log/*; do [ -f "$f" ] && { echo "$f:"; iconv -f CP1251 -t UTF-8 "$f" | tr -d '\r'; }; done
exit "$status"
