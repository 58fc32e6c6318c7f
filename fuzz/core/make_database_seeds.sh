#!/bin/sh
# Writes the committed seeds of database_file_fuzzer into DIR (by default
# seeds/database_file_fuzzer/ beside this script) with the sqlite3 shell:
# small pages, so that each file is a few kilobytes (".sqlite": the
# repository ignores ".db" files).
#   fuzz/core/make_database_seeds.sh
# The seeds named found_* beside them are inputs the fuzzer found, kept as
# they were: files the program once failed on.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:-$here/seeds/database_file_fuzzer}
mkdir -p "$dir"

schema="
CREATE TABLE SETTING (NAME TEXT PRIMARY KEY, VALUE TEXT);
CREATE TABLE HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT NOT NULL, DISPLAY_NAME TEXT, PORT INTEGER DEFAULT 443, ENABLED INTEGER DEFAULT 1, SORT_ORDER INTEGER DEFAULT 0, CREATED_AT TEXT DEFAULT (datetime('now')));
CREATE INDEX IDX_HOST_ADDRESS ON HOST(ADDRESS);
CREATE TABLE CHECK_HISTORY (ID INTEGER PRIMARY KEY, HOST_ID INTEGER NOT NULL, FIRST_SEEN TEXT NOT NULL, LAST_SEEN TEXT NOT NULL, CHECK_COUNT INTEGER DEFAULT 1, STATUS INTEGER NOT NULL, GRADE TEXT, SUBJECT_CN TEXT, ISSUER TEXT, SERIAL_NUMBER TEXT, NOT_BEFORE TEXT, NOT_AFTER TEXT, SANS TEXT, FINGERPRINT TEXT, KEY_ALGORITHM TEXT, KEY_SIZE INTEGER, SIGNATURE_ALGORITHM TEXT, IS_SELF_SIGNED INTEGER DEFAULT 0, TLS_VERSION TEXT, CIPHER_SUITE TEXT, ERROR_MESSAGE TEXT, FOREIGN KEY (HOST_ID) REFERENCES HOST(ID) ON DELETE CASCADE);
CREATE INDEX IDX_CHECK_HISTORY_HOST_FIRST ON CHECK_HISTORY(HOST_ID, FIRST_SEEN);
CREATE INDEX IDX_CHECK_HISTORY_SERIAL ON CHECK_HISTORY(HOST_ID, SERIAL_NUMBER);
"
rows="
INSERT INTO SETTING VALUES ('TIMEOUT', '30000'), ('LANGUAGE', 'English');
INSERT INTO HOST VALUES (1, 'a.example', NULL, 443, 1, 0, '2026-03-05 14:07:09'), (2, 'b.example', 'B', 8443, 0, 1, '2026-03-05 14:07:10');
INSERT INTO CHECK_HISTORY VALUES (1, 1, '2026-03-05 14:07:09', '2026-03-06 14:07:09', 3, 0, 'A', 'a.example', 'CA', '01', '2026-01-01 00:00:00', '2027-01-01 00:00:00', 'a.example', 'aa:bb', 'RSA', 2048, 'sha256WithRSAEncryption', 0, 'TLS 1.3', 'TLS_AES_128_GCM_SHA256', NULL);
INSERT INTO CHECK_HISTORY VALUES (2, 2, '2026-03-05 14:07:10', '2026-03-05 14:07:10', 1, 5, '-', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, 0, NULL, NULL, 'Connection refused');
"

# Name, then the SQL that makes the file.
make() {
  rm -f "$dir/$1"
  sqlite3 "$dir/$1" "PRAGMA page_size = 512; $2 VACUUM;"
}

make program.sqlite "$schema $rows"
make hand_edited.sqlite "$schema $rows
UPDATE CHECK_HISTORY SET STATUS = 42, GRADE = 'E', CHECK_COUNT = 0 WHERE ID = 1;
DELETE FROM HOST WHERE ID = 2;"
make older_copy.sqlite "
CREATE TABLE HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT NOT NULL, PORT INTEGER);
INSERT INTO HOST VALUES (3, 'old.example', 8443);
CREATE TABLE CHECK_HISTORY (ID INTEGER PRIMARY KEY, HOST_ID INTEGER NOT NULL, FIRST_SEEN TEXT NOT NULL, LAST_SEEN TEXT NOT NULL, STATUS INTEGER NOT NULL, GRADE TEXT);
INSERT INTO CHECK_HISTORY VALUES (1, 3, '2025-01-02 03:04:05', '2025-01-03 03:04:05', 0, 'A'), (2, 77, '2025-02-01 00:00:00', '2025-02-01 00:00:00', 5, NULL);"
make columns_of_its_own.sqlite "$schema $rows
ALTER TABLE HOST ADD COLUMN X \"NOT NULL\";
ALTER TABLE HOST ADD COLUMN Y \"VARCHAR(20)\";
ALTER TABLE CHECK_HISTORY ADD COLUMN Z \"y CHECK(0)\";
UPDATE HOST SET X = 'x', Y = 'y';"
make history_columns.sqlite "$schema $rows
ALTER TABLE HOST ADD COLUMN HISTORY_ADDRESS TEXT;
ALTER TABLE HOST ADD COLUMN HISTORY_PORT INTEGER;
UPDATE HOST SET HISTORY_ADDRESS = 'elsewhere.example', HISTORY_PORT = 9443;"
make objects_of_its_own.sqlite "$schema $rows
CREATE TABLE NOTES (HOST_ID INTEGER, TEXT TEXT);
CREATE VIEW ENABLED_HOSTS AS SELECT * FROM HOST WHERE ENABLED = 1;
CREATE TRIGGER NO_NEW_HOSTS BEFORE INSERT ON NOTES BEGIN SELECT RAISE(ABORT, 'no'); END;"
make another_program.sqlite "CREATE TABLE places (url TEXT); INSERT INTO places VALUES ('https://example.org/');"
# History added and deleted, then the header's list of free pages lost (its
# first page and its count cleared): the freed pages are never used again.
make lost_free_pages.sqlite "$schema $rows
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)
INSERT INTO CHECK_HISTORY (HOST_ID, FIRST_SEEN, LAST_SEEN, STATUS, SUBJECT_CN)
SELECT 1, '2026-03-05 14:07:09', '2026-03-05 14:07:09', 0, 'run' || i || '.example' FROM n;"
sqlite3 "$dir/lost_free_pages.sqlite" "DELETE FROM CHECK_HISTORY WHERE ID > 2;"
printf '\000\000\000\000\000\000\000\000' |
  dd of="$dir/lost_free_pages.sqlite" bs=1 seek=32 conv=notrunc status=none
: > "$dir/empty.sqlite"
