# Shell functions of the scripts that make the tests' certificates with
# openssl (POSIX sh: the tests run them with sh). A script sources this file
# by its own path, before it changes into the folder it fills:
#   . "$(dirname "$0")/../../support/openssl_pki.sh"
# Every function works in the current folder, on the configuration ext.cnf
# there, and writes NAME.pem for a certificate called NAME.
#
# Certificates are issued in two ways. The ca_* functions go through
# `openssl ca`, which takes dates to the second (relative to the moment of
# making, see made_now) and keeps the subject as the request spells it; the
# x509_* ones through `openssl req -x509` and `openssl x509 -req`, valid from
# now for whole days.

# ossl ARG...: openssl; what it says on stderr goes to the file named by
# $ossl_log (appended), or nowhere. set -e stops a script when it fails.
ossl() { openssl "$@" 2>>"${ossl_log:-/dev/null}"; }

# ---- Dates ----

day=86400
# made_now: notes the moment of making in $now and in made_at (Unix seconds,
# UTC): tests pin their clock to it, so a folder made days ago still gives
# the same answers.
made_now() {
  now=$(date -u +%s)
  echo "$now" > made_at
}
# stamp OFFSET: the certificate date OFFSET seconds from the moment of making.
stamp() { date -u -d "@$((now + $1))" +%y%m%d%H%M%SZ; }

# ---- Keys ----

# ec_key FILE [CURVE]: a new EC key on CURVE (P-256 by default) in FILE,
# unless FILE is there already (several certificates may share one key).
ec_key() {
  [ -f "$1" ] || ossl genpkey -algorithm EC -pkeyopt "ec_paramgen_curve:${2:-P-256}" -out "$1"
}
# rsa_key FILE [BITS]: a new RSA key of BITS (2048 by default) in FILE.
rsa_key() { ossl genpkey -algorithm RSA -pkeyopt "rsa_keygen_bits:${2:-2048}" -out "$1"; }

# ---- Configuration ----

# request_config [STRING_MASK]: a new ext.cnf with the sections of requests.
# Subjects come from -subj, so the name section stays empty; without
# STRING_MASK openssl's own applies (UTF8String for every text).
request_config() {
  printf '[req]\ndistinguished_name = dn\n' > ext.cnf
  [ $# -eq 0 ] || printf 'string_mask = %s\n' "$1" >> ext.cnf
  printf '[dn]\n' >> ext.cnf
}

# ca_config FIRST_SERIAL EMAIL_IN_DN: adds to ext.cnf the sections of
# `openssl ca` and makes its database (index.txt, serial, issued). Any
# subject goes, in the request's order (preserve), subjects may repeat, and
# no extension comes from the request; EMAIL_IN_DN (yes or no) says whether
# an emailAddress stays in the subject.
ca_config() {
  cat >> ext.cnf <<CNF
[ca]
default_ca = ca_default
[ca_default]
database = index.txt
new_certs_dir = issued
serial = serial
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
email_in_dn = $2
preserve = yes
[anything]
countryName = optional
organizationName = optional
organizationalUnitName = optional
commonName = optional
emailAddress = optional
CNF
  : > index.txt
  mkdir -p issued
  echo "$1" > serial
}
# ca_database_remove: the database of `openssl ca`, no longer needed.
ca_database_remove() { rm -rf index.txt* serial* issued; }

# ---- Certificates ----

# csr NAME KEY SUBJECT [REQSECTION]: NAME.csr, KEY's request for SUBJECT
# under the request section REQSECTION (req by default).
csr() { ossl req -new -key "$2" -subj "$3" -config ext.cnf -section "${4:-req}" -out "$1.csr"; }

# ca_self NAME KEY SUBJECT SECTION START END [MD]: KEY's certificate signed
# by itself with the digest MD (by default sha256), with the extensions of
# SECTION, valid from START to END seconds from the moment of making.
ca_self() {
  csr "$1" "$2" "$3"
  ossl ca -batch -config ext.cnf -selfsign -keyfile "$2" -in "$1.csr" -out "$1.pem" -notext \
    -startdate "$(stamp "$5")" -enddate "$(stamp "$6")" -md "${7:-sha256}" -extfile ext.cnf \
    -extensions "$4"
  rm -f "$1.csr"
}
# ca_sign NAME KEY SUBJECT SECTION ISSUER START END [MD]: the same signed by
# ISSUER (ISSUER.pem, ISSUER.key) with the digest MD (by default sha256).
ca_sign() {
  csr "$1" "$2" "$3"
  ossl ca -batch -config ext.cnf -cert "$5.pem" -keyfile "$5.key" -in "$1.csr" -out "$1.pem" \
    -notext -startdate "$(stamp "$6")" -enddate "$(stamp "$7")" -md "${8:-sha256}" \
    -extfile ext.cnf -extensions "$4"
  rm -f "$1.csr"
}

# x509_self NAME KEY SUBJECT SECTION [OPTION...]: KEY's certificate signed by
# itself, with the extensions of SECTION, valid from now for 3650 days;
# OPTIONs of openssl req (a digest, a serial) are passed on.
x509_self() {
  x509_name=$1 x509_key=$2 x509_subject=$3 x509_section=$4
  shift 4
  ossl req -x509 -new -key "$x509_key" -subj "$x509_subject" -days 3650 -config ext.cnf \
    -extensions "$x509_section" -out "$x509_name.pem" "$@"
}
# x509_sign NAME SECTION ISSUER ISSUERKEY [OPTION...]: the certificate of
# the request NAME.csr (removed then) signed by ISSUER.pem with ISSUERKEY,
# with the extensions of SECTION; OPTIONs of openssl x509 give the serial,
# the days and the digest.
x509_sign() {
  x509_name=$1 x509_section=$2 x509_issuer=$3 x509_issuer_key=$4
  shift 4
  ossl x509 -req -in "$x509_name.csr" -CA "$x509_issuer.pem" -CAkey "$x509_issuer_key" \
    -extfile ext.cnf -extensions "$x509_section" -out "$x509_name.pem" "$@"
  rm -f "$x509_name.csr"
}
