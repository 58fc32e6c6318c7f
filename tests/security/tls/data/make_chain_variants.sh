#!/bin/sh
# Makes chains that combine the path rules of RFC 5280 6.1 (name
# constraints, path lengths, basic constraints, key usages, extensions that
# cannot be read, several paths, host names), each a case of the
# chain-check differential test: Orvelle's verdict beside `openssl verify
# -purpose sslserver` on the same files.
# Writes into the folder given as the only argument (created when missing);
# every certificate is NAME.pem, what a server sends after its own
# certificate CASE.sent.pem and the trust anchors CASE.trust.pem.
#
# cases.txt holds one case a line, fields separated by "|":
#   name | leaf file | sent file or "-" | trust file | host |
#   accept or refuse (Orvelle's verdict) |
#   same or differs (whether `openssl verify` judges alike) |
#   openssl's extra options (separated by spaces) or "-"
# A case that differs says why in the comment above it; the chain check's
# comments say why where the rule lives.
#
# Dates are relative to the moment of making, written to made_at (Unix
# seconds, UTC); the test pins its clock an hour after it.
set -eu
. "$(dirname "$0")/../../support/openssl_pki.sh"
out=$1
mkdir -p "$out"
cd "$out"
made_now

# ---- DER by hand, as hexadecimal text ----

hexof() { printf %s "$1" | od -An -v -tx1 | tr -d ' \n'; }
# tlv TAG CONTENT: one DER element.
tlv() {
  n=$((${#2} / 2))
  if [ $n -lt 128 ]; then
    printf '%s%02x%s' "$1" $n "$2"
  elif [ $n -lt 256 ]; then
    printf '%s81%02x%s' "$1" $n "$2"
  else
    printf '%s82%04x%s' "$1" $n "$2"
  fi
}
# GeneralSubtree of a dNSName, an iPAddress (address and mask in hex), a
# directoryName (a Name in hex) or an rfc822Name.
dns() { tlv 30 "$(tlv 82 "$(hexof "$1")")"; }
ip() { tlv 30 "$(tlv 87 "$1")"; }
dir() { tlv 30 "$(tlv a4 "$1")"; }
mail() { tlv 30 "$(tlv 81 "$(hexof "$1")")"; }
# nc PERMITTED EXCLUDED: a nameConstraints value of the subtrees given.
nc() {
  body=""
  [ -n "$1" ] && body=$(tlv a0 "$1")
  [ -n "$2" ] && body="$body$(tlv a1 "$2")"
  tlv 30 "$body"
}
# attr TYPE STRINGTAG VALUE: an AttributeTypeAndValue (TYPE: o, c, cn).
attr() {
  case $1 in
    o) oid=55040a ;;
    c) oid=550406 ;;
    cn) oid=550403 ;;
  esac
  tlv 30 "$(tlv 06 "$oid")$(tlv "$2" "$(hexof "$3")")"
}
rdn() { tlv 31 "$(printf %s "$@")"; }
dname() { tlv 30 "$(printf %s "$@")"; }
PRINTABLE=13
UTF8=0c

# ---- Configuration ----

# Requests spell subjects in PrintableString where they can; those made
# under utf8req in UTF8String.
request_config default
ca_config 2000 yes
cat >> ext.cnf <<'CNF'
[utf8req]
distinguished_name = dn
string_mask = utf8only
[root]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ca_plain]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ca_noakid]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = none
authorityKeyIdentifier = none
[leaf]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[leaf_noakid]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost
subjectKeyIdentifier = none
authorityKeyIdentifier = none
CNF
: > cases.txt

# section NAME LINE...: a configuration section of the lines given.
section() {
  printf '[%s]\n' "$1" >> ext.cnf
  shift
  for line in "$@"; do printf '%s\n' "$line" >> ext.cnf; done
}
# A CA section with the lines given added; a leaf section likewise.
ca_section() {
  section "$1" "basicConstraints = critical, CA:true" \
    "keyUsage = critical, keyCertSign, cRLSign" "subjectKeyIdentifier = hash" \
    "authorityKeyIdentifier = keyid"
  shift
  for line in "$@"; do printf '%s\n' "$line" >> ext.cnf; done
}
leaf_section() {
  section "$1" "basicConstraints = CA:false" "keyUsage = critical, digitalSignature" \
    "extendedKeyUsage = serverAuth" "authorityKeyIdentifier = keyid"
  shift
  for line in "$@"; do printf '%s\n' "$line" >> ext.cnf; done
}

ec_key leaf.key

# self NAME SUBJECT SECTION [START END [KEY]]: a self-signed CA on NAME.key
# (or KEY), by default made-1d .. made+3650d.
self() {
  key=${6:-$1.key}
  ec_key "$key"
  ca_self "$1" "$key" "$2" "$3" "${4:--$day}" "${5:-$((3650 * day))}"
  [ "$key" = "$1.key" ] || cp "$key" "$1.key"
}
# cert NAME SUBJECT SECTION ISSUER [START END [KEY]]: a certificate on
# NAME.key (or KEY) signed by ISSUER, by default made-1d .. made+365d.
cert() {
  key=${7:-$1.key}
  ec_key "$key"
  ca_sign "$1" "$key" "$2" "$3" "$4" "${5:--$day}" "${6:-$((365 * day))}"
  [ "$key" = "$1.key" ] || cp "$key" "$1.key"
}
# leaf NAME SUBJECT SECTION ISSUER: a leaf on the shared key.
leaf() { cert "$1" "$2" "$3" "$4" -$day $((365 * day)) leaf.key; }
# exact NAME SUBJECT SECTION ISSUER [KEY [REQSECTION]]: a certificate on
# the shared leaf key (or KEY) whose subject is the request's to the octet
# (openssl ca orders and splits RDNs), valid from now for a year.
exact() {
  ec_key "${5:-leaf.key}"
  csr "$1" "${5:-leaf.key}" "$2" "${6:-req}"
  serial=$(($(cat exact_serial 2>/dev/null || echo 5000) + 1))
  echo $serial > exact_serial
  x509_sign "$1" "$3" "$4" "$4.key" -set_serial $serial -days 365
}
# bundle FILE NAME...: the named certificates, in that order, in FILE.
bundle() {
  file=$1
  shift
  : > "$file"
  for n in "$@"; do cat "$n.pem" >> "$file"; done
}
# case NAME LEAF SENT TRUST HOST VERDICT OPENSSL [FLAGS]: SENT and TRUST
# are lists of certificate names separated by commas ("" for none).
case_() {
  sent=-
  if [ -n "$3" ]; then
    sent="$1.sent.pem"
    bundle "$sent" $(echo "$3" | tr , ' ')
  fi
  bundle "$1.trust.pem" $(echo "$4" | tr , ' ')
  printf '%s|%s.pem|%s|%s.trust.pem|%s|%s|%s|%s\n' "$1" "$2" "$sent" "$1" "$5" "$6" "$7" \
    "${8:--}" >> cases.txt
}

self root "/O=Variants/CN=Variants Root" root
cert inter "/O=Variants/CN=Variants Intermediate" ca_plain root -$day $((3000 * day))
leaf_section leaf_localhost "subjectAltName = DNS:localhost, IP:127.0.0.1"
leaf good "/CN=localhost" leaf_localhost inter
case_ good good inter root localhost accept same

# ---- Name constraints and wildcards ----

# ncca NAME PERMITTED EXCLUDED: a CA of root with those name constraints.
ncca() {
  ca_section "$1_ext" "2.5.29.30 = critical, DER:$(nc "$2" "$3")"
  cert "$1" "/O=Variants/CN=Variants $1" "$1_ext" root -$day $((3000 * day))
}
# under NAME ISSUER SUBJECT [SAN]: a leaf of ISSUER with that subject and
# subjectAltName value (openssl's syntax; none when not given).
under() {
  if [ $# -ge 4 ]; then
    leaf_section "$1_ext" "subjectAltName = $4"
  else
    leaf_section "$1_ext"
  fi
  exact "$1" "$3" "$1_ext" "$2"
}

V6DB8=20010db8000000000000000000000000
V6MASK32=ffffffff000000000000000000000000
ncca nc_example "$(dns example.com)" ""
ncca nc_example_bad "$(dns example.com)" "$(dns bad.example.com)"
ncca nc_excl_upper "$(dns example.com)" "$(dns BAD.EXAMPLE.COM)"
ncca nc_upper "$(dns EXAMPLE.COM)" ""
ncca nc_www "$(dns www.example.com)" ""
ncca nc_dot "$(dns .example.com)" ""
ncca nc_dot_excl "" "$(dns .example.com)"
ncca nc_rootdot "$(dns .)" ""
ncca nc_rootdot_excl "" "$(dns .)"
ncca nc_empty "$(dns '')" ""
ncca nc_trailing "$(dns example.com.)" ""
ncca nc_ip24 "$(ip 7f000000ffffff00)" ""
ncca nc_ip10 "$(ip 0a000000ff000000)" ""
ncca nc_ip6 "$(ip $V6DB8$V6MASK32)" ""
ncca nc_ip_excl "" "$(ip 7f000000ff000000)"
ncca nc_ip_noncontig "$(ip 7f000000ff00ff00)" ""
ncca nc_ip_badlen "$(ip 7f000000ff)" ""
ncca nc_ip_hostbits "$(ip 7f000001ff000000)" ""
ncca nc_mail "$(mail example.com)" ""
ncca nc_dir_utf8 "$(dir "$(dname "$(rdn "$(attr o $UTF8 Variants)")")")" ""
ncca nc_dir_case "$(dir "$(dname "$(rdn "$(attr o $PRINTABLE variants)")")")" ""
ncca nc_dir_order "$(dir "$(dname "$(rdn "$(attr c $PRINTABLE DE)")" \
  "$(rdn "$(attr o $PRINTABLE Variants)")")")" ""
ncca nc_dir_multi "$(dir "$(dname "$(rdn "$(attr o $PRINTABLE Variants)" \
  "$(attr c $PRINTABLE DE)")")")" ""
ncca nc_dir_excl_case "" "$(dir "$(dname "$(rdn "$(attr o $PRINTABLE EVIL)")")")"
ncca nc_dir_excl_space "" "$(dir "$(dname "$(rdn "$(attr o $PRINTABLE 'Evil Corp')")")")"
ncca nc_dir_excl_type "" "$(dir "$(dname "$(rdn "$(attr o $UTF8 Evil)")")")"
ca_section nc_noncrit_ext "2.5.29.30 = DER:$(nc "$(dns example.com)" "")"
cert nc_noncrit "/O=Variants/CN=Variants nc_noncrit" nc_noncrit_ext root -$day $((3000 * day))
ca_section nc_nothing_ext "2.5.29.30 = critical, DER:3000"
cert nc_nothing "/O=Variants/CN=Variants nc_nothing" nc_nothing_ext root -$day $((3000 * day))

# Wildcards under constraints.
under wild_in nc_example "/CN=wild" "DNS:*.example.com"
case_ wild_in wild_in nc_example root www.example.com accept same
# The wildcard stands for bad.example.com too, which the CA may not vouch
# for; openssl compares the wildcard as a plain name and lets it through.
under wild_excl nc_example_bad "/CN=wild" "DNS:*.example.com"
case_ wild_excl wild_excl nc_example_bad root www.example.com refuse differs
under wild_dot_excl nc_dot_excl "/CN=wild" "DNS:*.example.com"
case_ wild_dot_excl wild_dot_excl nc_dot_excl root www.example.com refuse same
under wild_narrow nc_www "/CN=wild" "DNS:*.example.com"
case_ wild_narrow wild_narrow nc_www root www.example.com refuse same
# openssl holds no common name with a "*" to DNS constraints, yet matches
# the host on it: a CA limited to example.com vouches for *.other.com.
under wild_cn nc_example "/CN=*.other.com"
case_ wild_cn wild_cn nc_example root www.other.com refuse differs

# DNS subtrees: leading dots, the root, empty and trailing labels, case.
under dot_sub nc_dot "/CN=dot" "DNS:www.example.com"
case_ dot_sub dot_sub nc_dot root www.example.com accept same
under dot_apex nc_dot "/CN=dot" "DNS:example.com"
case_ dot_apex dot_apex nc_dot root example.com refuse same
under dot_excl_apex nc_dot_excl "/CN=dot" "DNS:example.com"
case_ dot_excl_apex dot_excl_apex nc_dot_excl root example.com accept same
# A base or a name with an empty label (".", a final dot) is no DNS name
# of RFC 5280's syntax and cannot be checked: refused. openssl reads "." as
# the names ending in a dot, so it permits no usual name and excludes none.
under rootdot nc_rootdot "/CN=dot" "DNS:www.example.com"
case_ rootdot rootdot nc_rootdot root www.example.com refuse same
under rootdot_excl nc_rootdot_excl "/CN=dot" "DNS:www.example.com"
case_ rootdot_excl rootdot_excl nc_rootdot_excl root www.example.com refuse differs
under empty_base nc_empty "/CN=dot" "DNS:www.example.com"
case_ empty_base empty_base nc_empty root www.example.com accept same
under trailing_base nc_trailing "/CN=dot" "DNS:www.example.com"
case_ trailing_base trailing_base nc_trailing root www.example.com refuse same
under trailing_name nc_example "/CN=dot" "DNS:www.example.com."
case_ trailing_name trailing_name nc_example root www.example.com refuse same
under upper nc_upper "/CN=case" "DNS:www.Example.com"
case_ upper upper nc_upper root www.example.com accept same
under excl_upper nc_excl_upper "/CN=case" "DNS:bad.example.com"
case_ excl_upper excl_upper nc_excl_upper root bad.example.com refuse same
under excl_wins nc_example_bad "/CN=case" "DNS:www.bad.example.com"
case_ excl_wins excl_wins nc_example_bad root www.bad.example.com refuse same
under nc_noncrit_leaf nc_noncrit "/CN=localhost" "DNS:localhost"
case_ nc_noncrit nc_noncrit_leaf nc_noncrit root localhost refuse same
under nc_nothing_leaf nc_nothing "/CN=localhost" "DNS:localhost"
# RFC 5280 4.2.1.10 forbids name constraints that hold neither list: they
# constrain nothing, which their CA cannot have meant. openssl takes them
# as no constraint.
case_ nc_nothing nc_nothing_leaf nc_nothing root localhost refuse differs

# Address subtrees.
under ip24_in nc_ip24 "/CN=ip" "IP:127.0.0.1, DNS:localhost"
case_ ip24_in ip24_in nc_ip24 root 127.0.0.1 accept same
under ip10_out nc_ip10 "/CN=ip" "IP:127.0.0.1, DNS:localhost"
case_ ip10_out ip10_out nc_ip10 root 127.0.0.1 refuse same
under ip6_in nc_ip6 "/CN=ip" "IP:2001:db8::1"
case_ ip6_in ip6_in nc_ip6 root 2001:db8::1 accept same
under ip4_vs_ip6 nc_ip6 "/CN=ip" "IP:127.0.0.1"
case_ ip4_vs_ip6 ip4_vs_ip6 nc_ip6 root 127.0.0.1 refuse same
under ip_mapped nc_ip24 "/CN=ip" "IP:::ffff:127.0.0.1"
case_ ip_mapped ip_mapped nc_ip24 root ::ffff:127.0.0.1 refuse same
under ip_excl nc_ip_excl "/CN=ip" "IP:127.0.0.1, DNS:localhost"
case_ ip_excl ip_excl nc_ip_excl root localhost refuse same
# RFC 5280 asks for CIDR ranges; openssl applies any mask, other clients
# refuse the constraint: it cannot be checked.
under ip_noncontig nc_ip_noncontig "/CN=ip" "IP:127.0.0.1"
case_ ip_noncontig ip_noncontig nc_ip_noncontig root 127.0.0.1 refuse differs
under ip_badlen nc_ip_badlen "/CN=ip" "IP:127.0.0.1"
case_ ip_badlen ip_badlen nc_ip_badlen root 127.0.0.1 refuse same
under ip_hostbits nc_ip_hostbits "/CN=ip" "IP:127.0.0.1"
case_ ip_hostbits ip_hostbits nc_ip_hostbits root 127.0.0.1 accept same
under dns_only_ip nc_example "/CN=ip" "DNS:www.example.com, IP:127.0.0.1"
case_ dns_only_ip dns_only_ip nc_example root www.example.com accept same

# Mailboxes: the subject's e-mail address counts beside a subjectAltName.
under mail_subject nc_mail "/CN=www.example.com/emailAddress=admin@other.com" \
  "DNS:www.example.com"
case_ mail_subject mail_subject nc_mail root www.example.com refuse same
under mail_san nc_mail "/CN=www.example.com" "DNS:www.example.com, email:admin@other.com"
case_ mail_san mail_san nc_mail root www.example.com refuse same
under mail_in nc_mail "/CN=www.example.com/emailAddress=admin@example.com" \
  "DNS:www.example.com"
case_ mail_in mail_in nc_mail root www.example.com accept same

# Directory names: string types, case, spaces, order, multi-valued RDNs.
under dir_utf8 nc_dir_utf8 "/O=Variants/CN=localhost" "DNS:localhost"
case_ dir_utf8 dir_utf8 nc_dir_utf8 root localhost accept same
under dir_case nc_dir_case "/O=Variants/CN=localhost" "DNS:localhost"
case_ dir_case dir_case nc_dir_case root localhost accept same
under dir_order nc_dir_order "/O=Variants/C=DE/CN=localhost" "DNS:localhost"
case_ dir_order dir_order nc_dir_order root localhost refuse same
under dir_multi nc_dir_multi "/C=DE+O=Variants/CN=localhost" "DNS:localhost"
case_ dir_multi dir_multi nc_dir_multi root localhost accept same
under dir_excl_case nc_dir_excl_case "/O=evil/CN=localhost" "DNS:localhost"
case_ dir_excl_case dir_excl_case nc_dir_excl_case root localhost refuse same
under dir_excl_space nc_dir_excl_space "/O=  Evil   Corp /CN=localhost" "DNS:localhost"
case_ dir_excl_space dir_excl_space nc_dir_excl_space root localhost refuse same
under dir_excl_type nc_dir_excl_type "/O=Evil/CN=localhost" "DNS:localhost"
case_ dir_excl_type dir_excl_type nc_dir_excl_type root localhost refuse same

# Constraints accumulate down the path; a self-issued CA passes them on.
# subca NAME ISSUER SECTION: a CA below ISSUER.
subca() { cert "$1" "/O=Variants/CN=Variants $1" "$3" "$2" -$day $((3000 * day)); }
ca_section acc_other_ext "2.5.29.30 = critical, DER:$(nc "$(dns other.com)" "")"
subca acc_other nc_example acc_other_ext
under acc_other_leaf acc_other "/CN=acc" "DNS:www.other.com"
case_ acc_other acc_other_leaf acc_other,nc_example root www.other.com refuse same
ca_section acc_www_ext "2.5.29.30 = critical, DER:$(nc "$(dns www.example.com)" "")"
subca acc_www nc_example acc_www_ext
under acc_www_leaf acc_www "/CN=acc" "DNS:www.example.com"
case_ acc_www acc_www_leaf acc_www,nc_example root www.example.com accept same
subca acc_below_bad nc_example_bad acc_www_ext
under acc_bad_leaf acc_below_bad "/CN=acc" "DNS:bad.example.com"
case_ acc_bad acc_bad_leaf acc_below_bad,nc_example_bad root bad.example.com refuse same
ca_section ca_san_other "subjectAltName = DNS:ca.other.com"
subca inter_san nc_example ca_san_other
under inter_san_leaf inter_san "/CN=acc" "DNS:www.example.com"
case_ inter_san inter_san_leaf inter_san,nc_example root www.example.com refuse same
cert nc_example_si "/O=Variants/CN=Variants nc_example" ca_plain nc_example -$day $((3000 * day))
under si_out nc_example_si "/CN=si" "DNS:www.other.com"
case_ si_out si_out nc_example_si,nc_example root www.other.com refuse same
under si_in nc_example_si "/CN=si" "DNS:www.example.com"
case_ si_in si_in nc_example_si,nc_example root www.example.com accept same

# ---- Path lengths, self-issued certificates among them ----

section root_pl0_ext "basicConstraints = critical, CA:true, pathlen:0" \
  "keyUsage = critical, keyCertSign, cRLSign" "subjectKeyIdentifier = hash"
self root_pl0 "/O=Variants/CN=Variants Pathlen Zero Root" root_pl0_ext
subca below_root_pl0 root_pl0 ca_plain
under root_pl0_deep below_root_pl0 "/CN=localhost" "DNS:localhost"
case_ root_pl0_deep root_pl0_deep below_root_pl0 root_pl0 localhost refuse same
under root_pl0_direct root_pl0 "/CN=localhost" "DNS:localhost"
case_ root_pl0_direct root_pl0_direct "" root_pl0 localhost accept same
for n in 0 1 2; do
  ca_section "pl${n}_ext" "basicConstraints = critical, CA:true, pathlen:$n"
done
# ca_section adds its own basicConstraints first; openssl keeps the last.
subca pl0 root pl0_ext
subca pl1 root pl1_ext
subca pl2 root pl2_ext
subca pl1_a pl1 ca_plain
subca pl1_b pl1_a ca_plain
under pl1_two pl1_b "/CN=localhost" "DNS:localhost"
case_ pl1_two pl1_two pl1_b,pl1_a,pl1 root localhost refuse same
under pl1_one pl1_a "/CN=localhost" "DNS:localhost"
case_ pl1_one pl1_one pl1_a,pl1 root localhost accept same
cert pl1_a_si "/O=Variants/CN=Variants pl1_a" ca_plain pl1_a -$day $((3000 * day))
under pl1_si pl1_a_si "/CN=localhost" "DNS:localhost"
case_ pl1_si pl1_si pl1_a_si,pl1_a,pl1 root localhost accept same
cert pl0_si "/O=Variants/CN=Variants pl0" ca_plain pl0 -$day $((3000 * day))
under pl0_si_leaf pl0_si "/CN=localhost" "DNS:localhost"
case_ pl0_si pl0_si_leaf pl0_si,pl0 root localhost accept same
subca pl0_si_sub pl0_si ca_plain
under pl0_si_sub_leaf pl0_si_sub "/CN=localhost" "DNS:localhost"
case_ pl0_si_sub pl0_si_sub_leaf pl0_si_sub,pl0_si,pl0 root localhost refuse same
cert pl1_si0 "/O=Variants/CN=Variants pl1" pl0_ext pl1 -$day $((3000 * day))
subca pl1_si0_sub pl1_si0 ca_plain
under pl1_si0_leaf pl1_si0_sub "/CN=localhost" "DNS:localhost"
case_ pl1_si0 pl1_si0_leaf pl1_si0_sub,pl1_si0,pl1 root localhost refuse same
subca pl2_a pl2 ca_plain
subca pl2_b pl2_a ca_plain
subca pl2_c pl2_b ca_plain
under pl2_three pl2_c "/CN=localhost" "DNS:localhost"
case_ pl2_three pl2_three pl2_c,pl2_b,pl2_a,pl2 root localhost refuse same
under pl2_two pl2_b "/CN=localhost" "DNS:localhost"
case_ pl2_two pl2_two pl2_b,pl2_a,pl2 root localhost accept same

# ---- Basic constraints and key usages of CAs ----

section bc_false_ext "basicConstraints = critical, CA:false" \
  "keyUsage = critical, keyCertSign, cRLSign" "authorityKeyIdentifier = keyid"
section bc_missing_ext "keyUsage = critical, keyCertSign, cRLSign" \
  "subjectKeyIdentifier = hash" "authorityKeyIdentifier = keyid"
section bc_none_ext "subjectKeyIdentifier = hash" "authorityKeyIdentifier = keyid"
section ku_nocertsign_ext "basicConstraints = critical, CA:true" \
  "keyUsage = critical, digitalSignature, cRLSign" "authorityKeyIdentifier = keyid"
for kind in bc_false bc_missing bc_none ku_nocertsign; do
  subca "$kind" root "${kind}_ext"
  under "${kind}_leaf" "$kind" "/CN=localhost" "DNS:localhost"
done
case_ bc_false bc_false_leaf bc_false root localhost refuse same
# openssl takes a CA without basic constraints whose key usage allows
# certificate signing unless told to be strict.
case_ bc_missing bc_missing_leaf bc_missing root localhost refuse same -x509_strict
case_ bc_none bc_none_leaf bc_none root localhost refuse same
case_ ku_nocertsign ku_nocertsign_leaf ku_nocertsign root localhost refuse same
section root_crlonly_ext "basicConstraints = critical, CA:true" "keyUsage = critical, cRLSign"
self root_crlonly "/O=Variants/CN=Variants CRL Only Root" root_crlonly_ext
under root_crlonly_leaf root_crlonly "/CN=localhost" "DNS:localhost"
case_ root_crlonly root_crlonly_leaf "" root_crlonly localhost refuse same
section root_notca_ext "basicConstraints = critical, CA:false" "keyUsage = critical, keyCertSign"
self root_notca "/O=Variants/CN=Variants Not CA Root" root_notca_ext
under root_notca_leaf root_notca "/CN=localhost" "DNS:localhost"
case_ root_notca root_notca_leaf "" root_notca localhost refuse same
# A version 1 root, without extensions: a trust anchor all the same, as
# openssl (unless told to be strict), GnuTLS and the browsers take it.
ec_key root_v1.key
csr root_v1 root_v1.key "/O=Variants/CN=Variants Version One Root"
ossl x509 -req -in root_v1.csr -signkey root_v1.key -days 3650 -set_serial 7 -out root_v1.pem
rm -f root_v1.csr
section root_v1_leaf_ext "basicConstraints = CA:false" "keyUsage = critical, digitalSignature" \
  "extendedKeyUsage = serverAuth" "subjectAltName = DNS:localhost" \
  "authorityKeyIdentifier = issuer:always"
exact root_v1_leaf "/CN=localhost" root_v1_leaf_ext root_v1
case_ root_v1 root_v1_leaf "" root_v1 localhost accept same
section leaf_ca_ext "basicConstraints = critical, CA:true" \
  "keyUsage = critical, digitalSignature, keyCertSign" "extendedKeyUsage = serverAuth" \
  "subjectAltName = DNS:localhost" "authorityKeyIdentifier = keyid"
leaf leaf_ca "/CN=localhost" leaf_ca_ext inter
case_ leaf_ca leaf_ca inter root localhost accept same

# ---- Extended key usage of CAs ----

for usage in clientAuth serverAuth anyExtendedKeyUsage "serverAuth, clientAuth"; do
  name=eku_ca_$(echo "$usage" | tr -d ' ,')
  ca_section "${name}_ext" "extendedKeyUsage = $usage"
  subca "$name" root "${name}_ext"
  under "${name}_leaf" "$name" "/CN=localhost" "DNS:localhost"
done
case_ eku_ca_client eku_ca_clientAuth_leaf eku_ca_clientAuth root localhost refuse same
case_ eku_ca_server eku_ca_serverAuth_leaf eku_ca_serverAuth root localhost accept same
case_ eku_ca_any eku_ca_anyExtendedKeyUsage_leaf eku_ca_anyExtendedKeyUsage root localhost \
  refuse same
case_ eku_ca_both eku_ca_serverAuthclientAuth_leaf eku_ca_serverAuthclientAuth root localhost \
  accept same
section root_eku_client_ext "basicConstraints = critical, CA:true" \
  "keyUsage = critical, keyCertSign, cRLSign" "extendedKeyUsage = clientAuth" \
  "subjectKeyIdentifier = hash"
self root_eku_client "/O=Variants/CN=Variants Client Root" root_eku_client_ext
under root_eku_client_leaf root_eku_client "/CN=localhost" "DNS:localhost"
case_ root_eku_client root_eku_client_leaf "" root_eku_client localhost refuse same

# ---- Other extensions of CAs ----

ca_section crit_ca_ext "1.2.3.4.5 = critical, DER:0500"
subca crit_ca root crit_ca_ext
under crit_ca_leaf crit_ca "/CN=localhost" "DNS:localhost"
case_ crit_ca crit_ca_leaf crit_ca root localhost refuse same
ca_section policy_constraints_ext "policyConstraints = critical, inhibitPolicyMapping:0"
subca policy_constraints root policy_constraints_ext
under policy_constraints_leaf policy_constraints "/CN=localhost" "DNS:localhost"
case_ policy_constraints policy_constraints_leaf policy_constraints root localhost accept same
ca_section policy_required_ext "policyConstraints = critical, requireExplicitPolicy:0"
subca policy_required root policy_required_ext
under policy_required_leaf policy_required "/CN=localhost" "DNS:localhost"
# openssl processes policies only when asked to.
case_ policy_required policy_required_leaf policy_required root localhost refuse same \
  -policy_check
ca_section inhibit_any_ext "inhibitAnyPolicy = critical, 0"
subca inhibit_any root inhibit_any_ext
under inhibit_any_leaf inhibit_any "/CN=localhost" "DNS:localhost"
case_ inhibit_any inhibit_any_leaf inhibit_any root localhost accept same

# ---- Extensions that cannot be read ----

# hexbytes HEX OUT: the bytes HEX spells, through an OCTET STRING of openssl's.
hexbytes() {
  ossl asn1parse -genstr "FORMAT:HEX,OCTETSTRING:$1" -noout -out "$2.tmp"
  n=$(($(wc -c < "$2.tmp") - ${#1} / 2))
  tail -c +$((n + 1)) "$2.tmp" > "$2"
  rm -f "$2.tmp"
}
# oidhex OID: the DER of an OBJECT IDENTIFIER in hex.
oidhex() {
  ossl asn1parse -genstr "OID:$1" -noout -out oid.der
  od -An -v -tx1 oid.der | tr -d ' \n'
  rm -f oid.der
}
# resign NAME FROM TO ISSUER: NAME.pem with the hex FROM in its
# TBSCertificate replaced by TO (as long), signed again with ISSUER's P-256
# key (ecdsa-with-SHA256). The certificate and its TBSCertificate have
# two-octet lengths (30 82 LLLL).
resign() {
  ossl x509 -in "$1.pem" -outform DER -out "$1.der"
  hex=$(od -An -v -tx1 "$1.der" | tr -d ' \n')
  tbs_len=$((0x$(echo "$hex" | cut -c13-16) + 4))
  tbs=$(echo "$hex" | cut -c9-$((8 + 2 * tbs_len)) | sed "s/$2/$3/g")
  hexbytes "$tbs" "$1.tbs"
  ossl dgst -sha256 -sign "$4.key" -out "$1.sig" "$1.tbs"
  sig=$(od -An -v -tx1 "$1.sig" | tr -d ' \n')
  hexbytes "$(tlv 30 "${tbs}300a06082a8648ce3d040302$(tlv 03 "00$sig")")" "$1.der"
  ossl x509 -inform DER -in "$1.der" -out "$1.pem"
  rm -f "$1.der" "$1.tbs" "$1.sig"
}

# An arc of any length is read: 2.25 and a UUID. One beyond the limit of
# 1024 bits (here 1100) is an identifier nobody knows: refused when
# critical, passed over when not.
uuid=2.25.329800735698586629295641978511506172918
long=2.25.1$(printf %0330d 0)1
long_twin=2.25.1$(printf %0330d 0)3
ca_section crit_uuid_ca_ext "$uuid = critical, DER:0500"
subca crit_uuid_ca root crit_uuid_ca_ext
under crit_uuid_ca_leaf crit_uuid_ca "/CN=localhost" "DNS:localhost"
case_ crit_uuid_ca crit_uuid_ca_leaf crit_uuid_ca root localhost refuse same
leaf_section long_arc_crit_ext "subjectAltName = DNS:localhost" "$long = critical, DER:0500"
exact long_arc_crit "/CN=localhost" long_arc_crit_ext inter
case_ long_arc_crit long_arc_crit inter root localhost refuse same
leaf_section long_arc_ext "subjectAltName = DNS:localhost" "$long = DER:0500"
exact long_arc "/CN=localhost" long_arc_ext inter
case_ long_arc long_arc inter root localhost accept same
# The same such identifier twice: openssl writes one extension of each, so
# the second is made under an identifier as long and renamed. RFC 5280 4.2
# allows one extension of each identifier; openssl looks for a second one
# only among the kinds it knows.
leaf_section long_arc_twice_ext "subjectAltName = DNS:localhost" "$long = DER:0500" \
  "$long_twin = DER:0500"
exact long_arc_twice "/CN=localhost" long_arc_twice_ext inter
resign long_arc_twice "$(oidhex "$long_twin")" "$(oidhex "$long")" inter
case_ long_arc_twice long_arc_twice inter root localhost refuse differs

# A value its kind does not decode refuses the certificate, critical or
# not: what it says (a constraint, a purpose, a name) would be lost.
section bc_unreadable_ext "keyUsage = critical, keyCertSign, cRLSign" \
  "subjectKeyIdentifier = hash" "authorityKeyIdentifier = keyid" "2.5.29.19 = DER:0500"
subca bc_unreadable root bc_unreadable_ext
under bc_unreadable_leaf bc_unreadable "/CN=localhost" "DNS:localhost"
case_ bc_unreadable bc_unreadable_leaf bc_unreadable root localhost refuse same
section ku_unreadable_ext "basicConstraints = CA:false" "extendedKeyUsage = serverAuth" \
  "subjectAltName = DNS:localhost" "authorityKeyIdentifier = keyid" "2.5.29.15 = DER:0500"
exact ku_unreadable "/CN=localhost" ku_unreadable_ext inter
case_ ku_unreadable ku_unreadable inter root localhost refuse same
leaf_section san_unreadable_ext "2.5.29.17 = DER:0500"
exact san_unreadable "/CN=localhost" san_unreadable_ext inter
case_ san_unreadable san_unreadable inter root localhost refuse same
leaf_section cdp_unreadable_ext "subjectAltName = DNS:localhost" "2.5.29.31 = DER:0500"
exact cdp_unreadable "/CN=localhost" cdp_unreadable_ext inter
case_ cdp_unreadable cdp_unreadable inter root localhost refuse same
# openssl reads certificate policies when asked to check them.
leaf_section policy_unreadable_ext "subjectAltName = DNS:localhost" "2.5.29.32 = DER:0500"
exact policy_unreadable "/CN=localhost" policy_unreadable_ext inter
case_ policy_unreadable policy_unreadable inter root localhost refuse same -policy_check
# openssl reads the authority information access only to fetch what it
# points at; the check refuses every extension of a kind it reads that
# does not decode.
leaf_section aia_unreadable_ext "subjectAltName = DNS:localhost" "1.3.6.1.5.5.7.1.1 = DER:0500"
exact aia_unreadable "/CN=localhost" aia_unreadable_ext inter
case_ aia_unreadable aia_unreadable inter root localhost refuse differs

# Well-framed values with octets their structure does not take: an element
# no field takes, or octets after the last field. DER allows one encoding
# (X.690 10); read past, they would hide what they stand beside (a
# constraint, a path length), so each value is one that cannot be read.
NULL=0500
# Name constraints holding an INTEGER where only [0] and [1] may stand.
ca_section nc_integer_ext "2.5.29.30 = critical, DER:3003020105"
subca nc_integer root nc_integer_ext
under nc_integer_leaf nc_integer "/CN=localhost" "DNS:localhost"
case_ nc_integer nc_integer_leaf nc_integer root localhost refuse same
# A permitted list without a subtree (RFC 5280 gives it one at least):
# openssl reads it as no constraint.
ca_section nc_no_subtree_ext "2.5.29.30 = critical, DER:3002a000"
subca nc_no_subtree root nc_no_subtree_ext
under nc_no_subtree_leaf nc_no_subtree "/CN=localhost" "DNS:localhost"
case_ nc_no_subtree nc_no_subtree_leaf nc_no_subtree root localhost refuse differs
# A subtree whose minimum stands under an explicit tag: read past, the
# subtree would be an ordinary one.
ca_section nc_min_ext "2.5.29.30 = critical, DER:$(tlv 30 "$(tlv a0 "$(tlv 30 \
  "$(tlv 82 "$(hexof localhost)")$(tlv a0 020101)")")")"
subca nc_min root nc_min_ext
under nc_min_leaf nc_min "/CN=localhost" "DNS:localhost"
case_ nc_min nc_min_leaf nc_min root localhost refuse same
# Path length 0 behind a NULL: read past, the CA below would pass.
section bc_hidden_ext "keyUsage = critical, keyCertSign, cRLSign" \
  "subjectKeyIdentifier = hash" "authorityKeyIdentifier = keyid" \
  "2.5.29.19 = critical, DER:$(tlv 30 "0101ff${NULL}020100")"
subca bc_hidden root bc_hidden_ext
subca bc_hidden_sub bc_hidden ca_plain
under bc_hidden_leaf bc_hidden_sub "/CN=localhost" "DNS:localhost"
case_ bc_hidden bc_hidden_leaf bc_hidden_sub,bc_hidden root localhost refuse same
# The leaf's authority key identifier (its issuer's true one) with a NULL
# after it.
inter_ski=$(ossl x509 -in inter.pem -noout -ext subjectKeyIdentifier | tail -n 1 |
  tr -d ' :\n' | tr 'A-F' 'a-f')
section aki_null_ext "basicConstraints = CA:false" "keyUsage = critical, digitalSignature" \
  "extendedKeyUsage = serverAuth" "subjectAltName = DNS:localhost" \
  "2.5.29.35 = DER:$(tlv 30 "$(tlv 80 "$inter_ski")$NULL")"
exact aki_null "/CN=localhost" aki_null_ext inter
case_ aki_null aki_null inter root localhost refuse same
# A distribution point with a NULL after its name.
leaf_section cdp_null_ext "subjectAltName = DNS:localhost" \
  "2.5.29.31 = DER:$(tlv 30 "$(tlv 30 "$(tlv a0 "$(tlv a0 "$(tlv 86 \
    "$(hexof http://crl.test/variants.crl)")")")$NULL")")"
exact cdp_null "/CN=localhost" cdp_null_ext inter
case_ cdp_null cdp_null inter root localhost refuse same
# A user notice holding an INTEGER (anyPolicy, id-qt-unotice). A policy
# qualifier informs a reader, not a check (RFC 5280 4.2.1.4): one that does
# not read is passed over unless its CA marks the policies critical; openssl
# reads policies only when asked to check them.
notice_integer=$(tlv 30 "$(tlv 30 "$(tlv 06 551d2000)$(tlv 30 "$(tlv 30 \
  "$(tlv 06 2b06010505070202)3003020105")")")")
leaf_section notice_integer_ext "subjectAltName = DNS:localhost" "2.5.29.32 = DER:$notice_integer"
exact notice_integer "/CN=localhost" notice_integer_ext inter
case_ notice_integer notice_integer inter root localhost accept same
leaf_section notice_integer_crit_ext "subjectAltName = DNS:localhost" \
  "2.5.29.32 = critical, DER:$notice_integer"
exact notice_integer_crit "/CN=localhost" notice_integer_crit_ext inter
case_ notice_integer_crit notice_integer_crit inter root localhost refuse same -policy_check
# Octets after the subject alternative names: openssl reads an extension
# value up to the end of its structure and passes over what follows.
leaf_section san_trailing_ext "2.5.29.17 = DER:$(tlv 30 "$(tlv 82 "$(hexof localhost)")")$NULL"
exact san_trailing "/CN=localhost" san_trailing_ext inter
case_ san_trailing san_trailing inter root localhost refuse differs

# ---- Several paths ----

# A CA certified by an expired root and by a valid one (same name and key).
self old_root "/O=Variants/CN=Variants Old Root" root $((-4000 * day)) $((-2 * day))
ec_key cross.key
cert cross_old "/O=Variants/CN=Variants Cross CA" ca_plain old_root -$day $((3000 * day)) cross.key
cert cross_new "/O=Variants/CN=Variants Cross CA" ca_plain root -$day $((3000 * day)) cross.key
under cross_leaf cross_new "/CN=localhost" "DNS:localhost"
# openssl follows the first issuer it finds and does not try the other.
case_ cross_old_first cross_leaf cross_old,cross_new root,old_root localhost accept differs
case_ cross_new_first cross_leaf cross_new,cross_old root,old_root localhost accept same
# An intermediate sent twice, once expired (same name and key).
ec_key twice.key
cert twice_expired "/O=Variants/CN=Variants Twice CA" ca_plain root $((-60 * day)) $((-3 * day)) \
  twice.key
cert twice_valid "/O=Variants/CN=Variants Twice CA" ca_plain root -$day $((3000 * day)) twice.key
under twice_leaf twice_valid "/CN=localhost" "DNS:localhost"
case_ twice twice_leaf twice_expired,twice_valid root localhost accept same
# Two trusted roots of one name and key, the first expired.
ec_key copies.key
self copies_expired "/O=Variants/CN=Variants Copied Root" root $((-4000 * day)) $((-2 * day)) \
  copies.key
self copies_valid "/O=Variants/CN=Variants Copied Root" root -$day $((3650 * day)) copies.key
subca copies_inter copies_valid ca_plain
under copies_leaf copies_inter "/CN=localhost" "DNS:localhost"
case_ root_copies copies_leaf copies_inter copies_expired,copies_valid localhost accept same
# Two trusted roots of one name, other keys; the second issued the CA.
self namesake_a "/O=Variants/CN=Variants Namesake Root" root
self namesake_b "/O=Variants/CN=Variants Namesake Root" root
subca namesake_inter namesake_b ca_plain
under namesake_leaf namesake_inter "/CN=localhost" "DNS:localhost"
case_ root_namesakes namesake_leaf namesake_inter namesake_a,namesake_b localhost accept same
# Intermediates of one name and other keys; only the last signed the leaf.
ec_key fake.key
cert fake_inter "/O=Variants/CN=Variants Intermediate" ca_plain root -$day $((3000 * day)) fake.key
case_ inter_namesakes good fake_inter,inter root localhost accept same
subca plain root ca_noakid
cert plain_fake "/O=Variants/CN=Variants plain" ca_noakid root -$day $((3000 * day)) fake.key
leaf plain_leaf "/CN=localhost" leaf_noakid plain
# Without key identifiers openssl takes the first namesake and stops at its
# signature; the search tries the next.
case_ inter_namesakes_noakid plain_leaf plain_fake,plain root localhost accept differs
# Certification in a loop (A by B, B by A), then with a way out.
ec_key loop_a.key
ec_key loop_b.key
cert loop_a "/O=Variants/CN=Variants Loop A" ca_plain root -$day $((3000 * day)) loop_a.key
cert loop_b "/O=Variants/CN=Variants Loop B" ca_plain loop_a -$day $((3000 * day)) loop_b.key
cert loop_a_by_b "/O=Variants/CN=Variants Loop A" ca_plain loop_b -$day $((3000 * day)) loop_a.key
under loop_leaf loop_a "/CN=localhost" "DNS:localhost"
case_ loop loop_leaf loop_a_by_b,loop_b root,namesake_a localhost refuse same
case_ loop_way_out loop_leaf loop_a_by_b,loop_b,loop_a root localhost accept same
# The issuer name of the leaf in PrintableString, the subject of the CA
# the server sends in UTF8String (same key): one name (RFC 5280 7.1).
exact encoded_printable "/O=Variants/CN=Variants Encoded CA" ca_plain root encoded.key
exact encoded_utf8 "/O=Variants/CN=Variants Encoded CA" ca_plain root encoded.key utf8req
cp encoded.key encoded_printable.key
under encoded_leaf encoded_printable "/CN=localhost" "DNS:localhost"
# Names are compared by their encoding, as RFC 5280 4.1.2.4 asks CAs to
# write an issuer name; openssl compares the prepared texts.
case_ issuer_string_type encoded_leaf encoded_utf8 root localhost refuse differs
# Duplicates.
case_ duplicates good inter,inter,good,inter root localhost accept same

# ---- Host names ----

leaf_section san_empty_ext "2.5.29.17 = DER:3000"
exact san_empty "/CN=localhost" san_empty_ext inter
# A subjectAltName without names has no DNS name: the common name counts.
case_ san_empty san_empty inter root localhost accept same
under cn_and_dns inter "/CN=localhost" "DNS:other.test"
case_ cn_and_dns cn_and_dns inter root localhost refuse same
under cn_and_ip inter "/CN=localhost" "IP:127.0.0.1"
case_ cn_and_ip cn_and_ip inter root localhost accept same
under ip_as_dns inter "/CN=ip" "DNS:127.0.0.1"
case_ ip_as_dns ip_as_dns inter root 127.0.0.1 refuse same
under ip_as_cn inter "/CN=127.0.0.1"
case_ ip_as_cn ip_as_cn inter root 127.0.0.1 refuse same
under ip6_forms inter "/CN=ip" "IP:2001:db8::1"
case_ ip6_forms ip6_forms inter root 2001:db8:0:0:0:0:0:1 accept same
case_ ip_host_dns_san good inter root 127.0.0.1 accept same
under upper_san inter "/CN=case" "DNS:LocalHost"
case_ upper_san upper_san inter root localhost accept same
under wild_cn_only inter "/CN=*.example.com"
case_ wild_cn_only wild_cn_only inter root www.example.com accept same
under wild_apex inter "/CN=wild" "DNS:*.example.com"
case_ wild_apex wild_apex inter root example.com refuse same
# A wildcard must be the whole leftmost label; openssl takes a part.
under wild_partial inter "/CN=wild" "DNS:w*.example.com"
case_ wild_partial wild_partial inter root www.example.com refuse differs

# ---- Signatures ----

# A CA signed with SHA-1: refused below the trust anchor, as openssl does
# at its default security level.
ec_key weak_sha1.key
ca_sign weak_sha1 weak_sha1.key "/O=Variants/CN=Variants Weak SHA-1 CA" ca_plain root -$day \
  $((3000 * day)) sha1
leaf weak_sha1_leaf "/CN=localhost" leaf_localhost weak_sha1
case_ weak_sha1 weak_sha1_leaf weak_sha1 root localhost refuse same "-auth_level 1"

ca_database_remove
rm -f exact_serial
