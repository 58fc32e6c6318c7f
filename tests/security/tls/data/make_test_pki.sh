#!/bin/sh
# Makes the certificates of the chain-check and certificate-checker tests
# with openssl, in the folder given as the only argument (created when
# missing). Every file is PEM; keys are NAME.key beside NAME.pem.
#
# Dates are set explicitly relative to the moment of making, which is
# written to made_at (Unix seconds, UTC): tests pin their clock to it, so a
# folder made days ago still gives the same answers.
#
#   root, inter          the trusted root and its intermediate (bundle.pem,
#                        the tests' whole trust, holds root, isrg_root and
#                        old_root, pain_root, roll_old, crit_root below)
#   good                 CN=localhost, DNS:localhost, IP:127.0.0.1, IP:::1,
#                        made-1d .. made+365d, signed by inter (P-256)
#   expiring30/31        as good, ending made+30d12h / made+31d12h
#   expired              made-60d .. made-2d
#   notyet               made+10d .. made+400d
#   far_dates            0001-01-01 00:00:00 .. 9999-12-31 23:59:59 UTC, the
#                        first and the last second of the calendar
#   wronghost            DNS:other.test, DNS:*.other.test
#   rogue_root, untrusted  a root nobody trusts and a localhost leaf under it
#   self                 a self-signed localhost leaf
#   rsa2048, rsa1024, rsa768
#                        RSA leaves; sha1: an ECDSA-with-SHA-1 signature;
#   ed25519              an Ed25519 leaf
#   cnonly               CN=localhost without subjectAltName
#   ip                   CN=ip-host with only IP:127.0.0.1
#   nocn                 neither a common name nor subjectAltName
#   eku_client_crit, eku_client   clientAuth only, critical / not critical
#   ku_nosig             key usage without digitalSignature
#   client_rsa, client_p256, client_ed25519, client_rsapss
#                        clientAuth leaves CN=Orvelle Test Client <kind>
#                        issued by root (RSA 2048, P-256, Ed25519 keys, and
#                        an RSA 2048 key published as RSASSA-PSS)
#   client_rogue         a P-256 clientAuth leaf issued by rogue_root
#   isrg_root, dst_root, isrg_cross, r3, cross_leaf
#                        a root cross-signed by an older one that nobody
#                        trusts any more (the names are what the check looks
#                        for); cross_leaf is issued by r3
#   cross_extra.pem      what a server sends after cross_leaf: r3, isrg_cross
#
# Chains that TLS clients refuse or accept for their constraints, each leaf
# for localhost (a server sends its issuer after it, or NAME_extra.pem
# where that holds more):
#   inter_expired, inter_notyet   intermediates of root out of date (ended
#                        made-3d, starting made+3d); under_expired and
#                        under_notyet are their leaves
#   subca0, under_subca0 a CA below inter (pathlen:0) and its leaf
#   inter_pl1, subca1, under_subca1  the same below a pathlen:1 CA
#   nc_permit, nc_exclude, nc_inside, nc_dir, nc_uri
#                        CAs of root with name constraints: only example.com;
#                        everything but localhost; localhost, 127.0.0.0/8
#                        and ::1; only O=Orvelle Test; a URI subtree. Leaves:
#                        nc_permit_leaf, nc_permit_cn (CN only), nc_exclude_leaf,
#                        nc_inside_leaf, nc_dir_leaf (O=Elsewhere),
#                        nc_uri_leaf (with a URI name)
#   eku_both, eku_any, noeku  serverAuth and clientAuth; anyExtendedKeyUsage
#                        alone; no extended key usage at all
#   crit_unknown         a leaf with a critical extension nobody knows
#   dup_san              a leaf with two subjectAltName extensions
#   wild_tld             DNS:*.localhost, a wildcard over a single label
#   mail_leaf            email:admin@Example.COM and DNS:localhost
#   many_names           1023 DNS names a0.test ... a1022.test
#   old_root             a root that expired made-2d (in bundle.pem);
#                        old_leaf is issued by it
#   pain_root, pain_cross, pain_inter, pain_leaf
#                        the "chain of pain": pain_root (trusted) is
#                        cross-signed by old_root as pain_cross (same name
#                        and key); pain_leaf's server sends pain_inter and
#                        pain_cross
#   roll_old, roll_link, roll_leaf
#                        a root renewed on a new key: roll_old (trusted,
#                        pathlen:0), roll_link the self-issued certificate of
#                        the new key signed by the old one, roll_leaf issued
#                        by the new key
#   crit_root, crit_leaf a trusted root with an unknown critical extension
#   eku_client_ca, under_eku_client_ca
#                        a CA of root whose extended key usage is clientAuth
#                        only, and its leaf
#   policy_ca, under_policy_ca
#                        a CA of root with critical policyConstraints
#                        (inhibitPolicyMapping only) and inhibitAnyPolicy
#   cn_other_san         CN=localhost with DNS:other.test
#   copy_root_old, copy_root, copy_leaf
#                        one root on one key twice, expired (first in
#                        bundle.pem) and valid; copy_leaf is issued by it
#   sha1_root            a trusted RSA root signed by itself with SHA-1
#   sha1_root_inter, under_sha1_root
#                        a CA of sha1_root signed with SHA-256, and its leaf
#   weak_inter, under_weak_inter
#                        an RSA CA signed by sha1_root with SHA-1
#                        (sha1WithRSAEncryption), and its leaf
#   weak_inter_cross     weak_inter's name and key signed by root with
#                        SHA-256; weak_cross_extra.pem holds weak_inter,
#                        then weak_inter_cross
#   weak_key_inter, under_weak_key_inter
#                        a CA of root on a 768-bit RSA key, and its leaf
#   crit_uuid            a leaf with a critical extension of a 128-bit arc
#                        (2.25 and a UUID) that nobody knows
#   nc_unreadable, under_nc_unreadable
#                        a CA of root whose (non-critical) name constraints
#                        do not decode, and its leaf
#   nc_integer, under_nc_integer
#                        a CA of root whose name constraints hold an INTEGER
#                        where only [0] and [1] may stand, and its leaf
#   eku_unreadable       a leaf whose extended key usage does not decode
#   unreadable_leaf      a leaf of inter that holds an issuerUniqueID in
#                        constructed form, which DER does not allow
#   unreadable_ca, under_unreadable_ca
#                        a CA of root that holds the same, and its leaf
#   nc_empty_name        a leaf of nc_inside with DNS:localhost and an
#                        empty DNS name
#   nc_many, under_nc_many
#                        a CA of root with 1025 DNS subtrees, and a leaf with
#                        the 1023 DNS names of many_names
#   root_v1, under_root_v1
#                        a trusted root of version 1 (no extensions, as
#                        `openssl x509 -req -signkey` makes it; in
#                        bundle.pem) and its leaf
#   inter_v1, under_inter_v1
#                        an intermediate of version 1 issued by root, and its
#                        leaf
#   self_crit, self_dup, self_rsa768
#                        self-signed localhost leaves: with a critical
#                        extension nobody knows, with two subjectAltName
#                        extensions, on a 768-bit RSA key
#   weak1024_inter, under_weak1024_inter
#                        a CA of root on a 1024-bit RSA key, and its leaf
#   weak1024_root, under_weak1024_root
#                        a trusted root on a 1024-bit RSA key (in
#                        bundle.pem), and its leaf
#   long_1 ... long_12, long_leaf
#                        twelve CAs, each issued by the one before (long_1 by
#                        root), and a leaf of long_12; long_leaf_extra.pem
#                        holds long_12 ... long_1
#   anonymous_rsa768     a leaf of inter with an empty subject, named by its
#                        critical subjectAltName DNS:localhost alone, on a
#                        768-bit RSA key
#   policy_cps_notice, policy_notice_ref
#                        leaves of inter whose certificate policies hold a CPS
#                        pointer and a user notice; a user notice with a
#                        notice reference
#   policy_notice_extra, policy_qualifier_other
#                        leaves of inter whose (non-critical) policies hold a
#                        user notice with an INTEGER it has no field for; a
#                        qualifier of a kind nobody knows
#   policy_notice_extra_crit, policy_qualifier_other_crit
#                        the same two with critical policies
#   san_x400, san_edi, san_edi_odd
#                        leaves of inter with DNS:localhost and an
#                        x400Address of two parts; an ediPartyName without a
#                        name assigner; one holding an INTEGER after its
#                        name assigner and party name
set -eu
. "$(dirname "$0")/../../support/openssl_pki.sh"
out=$1
mkdir -p "$out"
cd "$out"

made_now
request_config
ca_config 1000 no
cat >> ext.cnf <<'CNF'
[root]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[inter]
basicConstraints = critical, CA:true, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[leaf]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1, IP:::1
[rsa_leaf]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
[wronghost]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
subjectAltName = DNS:other.test, DNS:*.other.test
[self]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyCertSign
subjectAltName = DNS:localhost
[cnonly]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
[ip]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
subjectAltName = IP:127.0.0.1
[eku_client_crit]
basicConstraints = CA:false
extendedKeyUsage = critical, clientAuth
subjectAltName = DNS:localhost
[eku_client]
basicConstraints = CA:false
extendedKeyUsage = clientAuth
subjectAltName = DNS:localhost
[ku_nosig]
basicConstraints = CA:false
keyUsage = critical, keyEncipherment
subjectAltName = DNS:localhost
[client]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = clientAuth
[cross_leaf]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
subjectAltName = DNS:cross.test
[ca_any]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[inter_pl1]
basicConstraints = critical, CA:true, pathlen:1
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[root_pl0]
basicConstraints = critical, CA:true, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[nc_permit]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
nameConstraints = critical, permitted;DNS:example.com
[nc_exclude]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
nameConstraints = critical, excluded;DNS:localhost
[nc_inside]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
nameConstraints = critical, permitted;DNS:localhost, permitted;IP:127.0.0.0/255.0.0.0, permitted;IP:::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff
[nc_dir]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
nameConstraints = critical, permitted;dirName:nc_dir_name
[nc_dir_name]
O = Orvelle Test
[nc_uri]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
nameConstraints = critical, permitted;URI:.example.com
[nc_uri_leaf]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
subjectAltName = DNS:localhost, URI:https://localhost/
[eku_both]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth, clientAuth
subjectAltName = DNS:localhost
[eku_any]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = anyExtendedKeyUsage
subjectAltName = DNS:localhost
[noeku]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
subjectAltName = DNS:localhost, IP:127.0.0.1
[crit_unknown]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
subjectAltName = DNS:localhost
1.2.3.4.5 = critical, DER:05:00
[dup_san]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
subjectAltName = DNS:localhost
2.5.29.99 = DER:30:0b:82:09:6c:6f:63:61:6c:68:6f:73:74
[wild_tld]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
subjectAltName = DNS:*.localhost
[mail_leaf]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
subjectAltName = email:admin@Example.COM, DNS:localhost
[many_names]
basicConstraints = CA:false
subjectAltName = @many_names_list
[crit_root]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
1.2.3.4.5 = critical, DER:05:00
[eku_client_ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
extendedKeyUsage = clientAuth
[policy_ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
policyConstraints = critical, inhibitPolicyMapping:0
inhibitAnyPolicy = critical, 0
[cn_other_san]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
subjectAltName = DNS:other.test
CNF

# self NAME KEY SUBJECT SECTION: a self-signed certificate, made-1d .. made+3650d.
self() { ca_self "$1" "$2" "$3" "$4" -$day $((3650 * day)); }

ec_key root.key
ec_key inter.key
ec_key leaf.key
self root root.key "/C=DE/O=Orvelle Test/CN=Orvelle Test Root CA" root
ca_sign inter inter.key "/C=DE/O=Orvelle Test/CN=Orvelle Test Intermediate CA" inter root \
  -$day $((3000 * day))

# leaf NAME SUBJECT SECTION START END [MD]: a P-256 leaf on the shared key.
leaf() {
  cp leaf.key "$1.key"
  ca_sign "$1" "$1.key" "$2" "$3" inter "$4" "$5" "${6:-sha256}"
}
leaf good "/CN=localhost" leaf -$day $((365 * day))
leaf expiring30 "/CN=localhost" leaf -$day $((30 * day + day / 2))
leaf expiring31 "/CN=localhost" leaf -$day $((31 * day + day / 2))
leaf expired "/CN=localhost" leaf $((-60 * day)) $((-2 * day))
leaf notyet "/CN=localhost" leaf $((10 * day)) $((400 * day))
leaf wronghost "/CN=other.test" wronghost -$day $((365 * day))
leaf sha1 "/CN=localhost" leaf -$day $((365 * day)) sha1
leaf cnonly "/CN=localhost" cnonly -$day $((365 * day))
leaf ip "/CN=ip-host" ip -$day $((365 * day))
leaf nocn "/O=Orvelle Test/OU=No Common Name" cnonly -$day $((365 * day))
leaf eku_client_crit "/CN=localhost" eku_client_crit -$day $((365 * day))
leaf eku_client "/CN=localhost" eku_client -$day $((365 * day))
leaf ku_nosig "/CN=localhost" ku_nosig -$day $((365 * day))
# far_dates: as good, but valid from the first second of year 1 to the last
# of year 9999 (RFC 5280's date of no expiry), dates given as they stand.
cp leaf.key far_dates.key
csr far_dates far_dates.key "/CN=localhost"
ossl ca -batch -config ext.cnf -cert inter.pem -keyfile inter.key -in far_dates.csr \
  -out far_dates.pem -notext -startdate 00010101000000Z -enddate 99991231235959Z -md sha256 \
  -extfile ext.cnf -extensions leaf
rm -f far_dates.csr

rsa_key rsa2048.key
rsa_key rsa1024.key 1024
rsa_key rsa768.key 768
ossl genpkey -algorithm ED25519 -out ed25519.key
ca_sign rsa2048 rsa2048.key "/CN=localhost" rsa_leaf inter -$day $((365 * day))
ca_sign rsa1024 rsa1024.key "/CN=localhost" rsa_leaf inter -$day $((365 * day))
ca_sign rsa768 rsa768.key "/CN=localhost" rsa_leaf inter -$day $((365 * day))
ca_sign ed25519 ed25519.key "/CN=localhost" leaf inter -$day $((365 * day))

ec_key rogue_root.key
self rogue_root rogue_root.key "/CN=Orvelle Rogue Root" root
cp leaf.key untrusted.key
ca_sign untrusted untrusted.key "/CN=localhost" leaf rogue_root -$day $((365 * day))

rsa_key client_rsa.key
ec_key client_p256.key
ossl genpkey -algorithm ED25519 -out client_ed25519.key
ossl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048 -out client_rsapss.key
ec_key client_rogue.key
for kind in rsa p256 ed25519 rsapss; do
  ca_sign "client_$kind" "client_$kind.key" "/O=Orvelle Test/CN=Orvelle Test Client $kind" \
    client root -$day $((365 * day))
done
ca_sign client_rogue client_rogue.key "/CN=Orvelle Rogue Client" client rogue_root -$day $((365 * day))

cp leaf.key self.key
self self self.key "/CN=localhost" self

# The cross-signed root: one key, two certificates of the same subject.
ec_key isrg_root.key
ec_key dst_root.key
ec_key r3.key
self isrg_root isrg_root.key "/O=Internet Security Research Group/CN=ISRG Root X1" root
self dst_root dst_root.key "/O=Digital Signature Trust Co./CN=DST Root CA X3" root
cp isrg_root.key isrg_cross.key
ca_sign isrg_cross isrg_cross.key "/O=Internet Security Research Group/CN=ISRG Root X1" root \
  dst_root -$day $((3000 * day))
ca_sign r3 r3.key "/O=Let's Encrypt/CN=R3" inter isrg_root -$day $((3000 * day))
cp leaf.key cross_leaf.key
ca_sign cross_leaf cross_leaf.key "/CN=cross.test" cross_leaf r3 -$day $((365 * day))

cat r3.pem isrg_cross.pem > cross_extra.pem

# under NAME SUBJECT SECTION ISSUER [START END]: a certificate on the shared
# leaf key issued by ISSUER, by default made-1d .. made+365d.
under() {
  cp leaf.key "$1.key"
  ca_sign "$1" "$1.key" "$2" "$3" "$4" "${5:--$day}" "${6:-$((365 * day))}"
}
# ca NAME SUBJECT SECTION ISSUER [START END]: a CA on a key of its own,
# by default made-1d .. made+3000d.
ca() {
  ec_key "$1.key"
  ca_sign "$1" "$1.key" "$2" "$3" "$4" "${5:--$day}" "${6:-$((3000 * day))}"
}

ca inter_expired "/O=Orvelle Test/CN=Orvelle Test Expired Intermediate" inter root \
  $((-60 * day)) $((-3 * day))
under under_expired "/CN=localhost" leaf inter_expired
ca inter_notyet "/O=Orvelle Test/CN=Orvelle Test Future Intermediate" inter root \
  $((3 * day)) $((3000 * day))
under under_notyet "/CN=localhost" leaf inter_notyet
ca subca0 "/O=Orvelle Test/CN=Orvelle Test Sub CA" ca_any inter
under under_subca0 "/CN=localhost" leaf subca0
cat subca0.pem inter.pem > under_subca0_extra.pem
ca inter_pl1 "/O=Orvelle Test/CN=Orvelle Test Pathlen One CA" inter_pl1 root
ca subca1 "/O=Orvelle Test/CN=Orvelle Test Sub CA One" ca_any inter_pl1
under under_subca1 "/CN=localhost" leaf subca1
cat subca1.pem inter_pl1.pem > under_subca1_extra.pem

ca nc_permit "/O=Orvelle Test/CN=Orvelle Test Example Only CA" nc_permit root
ca nc_exclude "/O=Orvelle Test/CN=Orvelle Test No Localhost CA" nc_exclude root
ca nc_inside "/O=Orvelle Test/CN=Orvelle Test Localhost CA" nc_inside root
ca nc_dir "/O=Orvelle Test/CN=Orvelle Test Directory CA" nc_dir root
ca nc_uri "/O=Orvelle Test/CN=Orvelle Test URI CA" nc_uri root
under nc_permit_leaf "/CN=localhost" leaf nc_permit
under nc_permit_cn "/CN=localhost" cnonly nc_permit
under nc_exclude_leaf "/CN=localhost" leaf nc_exclude
under nc_inside_leaf "/CN=localhost" leaf nc_inside
under nc_dir_leaf "/O=Elsewhere/CN=localhost" leaf nc_dir
under nc_uri_leaf "/CN=localhost" nc_uri_leaf nc_uri

# 1023 DNS names (a0.test ...) and a subject: 1024 names for the limit of
# the name-constraint checks.
i=0
echo "[many_names_list]" >> ext.cnf
while [ $i -lt 1023 ]; do
  echo "DNS.$i = a$i.test" >> ext.cnf
  i=$((i + 1))
done
under many_names "/CN=many.test" many_names inter

for kind in eku_both eku_any noeku crit_unknown wild_tld mail_leaf cn_other_san; do
  under "$kind" "/CN=localhost" "$kind" inter
done

# Two subjectAltName extensions: openssl keeps one of each kind, so the
# certificate is made with a stand-in identifier (2.5.29.99, as long as
# 2.5.29.17 in DER) that is then renamed, and signed again by inter.
under dup_stand_in "/CN=localhost" dup_san inter

# hexbytes HEX OUT: the bytes HEX spells, through an OCTET STRING of openssl's.
hexbytes() {
  ossl asn1parse -genstr "FORMAT:HEX,OCTETSTRING:$1" -noout -out "$2.tmp"
  n=$(($(wc -c < "$2.tmp") - ${#1} / 2))
  tail -c +$((n + 1)) "$2.tmp" > "$2"
  rm -f "$2.tmp"
}
# signed_tbs TBS KEY OUT: the certificate of TBS (a TBSCertificate in hex,
# whose signature algorithm is ECDSA with SHA-256) signed with KEY (P-256),
# as OUT.pem.
signed_tbs() {
  hexbytes "$1" "$3.tbs.der"
  ossl dgst -sha256 -sign "$2" -out "$3.sig.der" "$3.tbs.der"
  sig=$(od -An -v -tx1 "$3.sig.der" | tr -d ' \n')
  body="${1}300a06082a8648ce3d04030203$(printf %02x $((${#sig} / 2 + 1)))00${sig}"
  hexbytes "3082$(printf %04x $((${#body} / 2)))$body" "$3.der"
  ossl x509 -inform DER -in "$3.der" -out "$3.pem"
  rm -f "$3.tbs.der" "$3.sig.der" "$3.der"
}
# resigned_san IN OUT KEY: IN.pem with its stand-in extension 2.5.29.99
# renamed to subjectAltName, signed again with KEY (P-256) as OUT.pem.
resigned_san() {
  ossl x509 -in "$1.pem" -outform DER -out "$2.in.der"
  hex=$(od -An -v -tx1 "$2.in.der" | tr -d ' \n')
  tbs_len=$((0x$(echo "$hex" | cut -c13-16) + 4))
  tbs=$(echo "$hex" | cut -c9-$((8 + 2 * tbs_len)) | sed 's/0603551d63/0603551d11/')
  signed_tbs "$tbs" "$3" "$2"
  rm -f "$2.in.der"
}
resigned_san dup_stand_in dup_san inter.key
cp leaf.key dup_san.key
rm -f dup_stand_in.*

# Extensions whose identifier or value cannot be read.
cat >> ext.cnf <<'CNF'
[crit_uuid]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
subjectAltName = DNS:localhost
2.25.329800735698586629295641978511506172918 = critical, DER:05:00
[nc_unreadable]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
2.5.29.30 = DER:05:00
[nc_integer]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
2.5.29.30 = critical, DER:30:03:02:01:05
[eku_unreadable]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
subjectAltName = DNS:localhost
2.5.29.37 = DER:05:00
CNF
under crit_uuid "/CN=localhost" crit_uuid inter
ca nc_unreadable "/O=Orvelle Test/CN=Orvelle Test Unreadable Constraints CA" nc_unreadable root
under under_nc_unreadable "/CN=localhost" leaf nc_unreadable
ca nc_integer "/O=Orvelle Test/CN=Orvelle Test Integer Constraints CA" nc_integer root
under under_nc_integer "/CN=localhost" leaf nc_integer
under eku_unreadable "/CN=localhost" eku_unreadable inter

# Certificates that cannot be read at all: an issuerUniqueID in the
# constructed form that BER allows and DER does not (X.690 10.2), which no
# field of a certificate read as DER takes. openssl reads them and serves
# them as they are.
# with_unique_id IN OUT KEY: IN.pem with a constructed issuerUniqueID in
# front of its extensions, signed again with KEY (P-256) as OUT.pem.
with_unique_id() {
  ossl x509 -in "$1.pem" -outform DER -out "$2.in.der"
  hex=$(od -An -v -tx1 "$2.in.der" | tr -d ' \n')
  tbs_len=$((0x$(echo "$hex" | cut -c13-16)))
  # The extensions' [3], counted in octets from the certificate's start.
  at=$(ossl asn1parse -inform DER -in "$2.in.der" |
    awk -F: '/d=2/ && /cont \[ 3 \]/ { print $1 + 0 }')
  before=$(echo "$hex" | cut -c17-$((2 * at)))
  after=$(echo "$hex" | cut -c$((2 * at + 1))-$((16 + 2 * tbs_len)))
  signed_tbs "3082$(printf %04x $((tbs_len + 6)))${before}a1040302001b${after}" "$3" "$2"
  rm -f "$2.in.der"
}
under unreadable_stand_in "/CN=localhost" leaf inter
with_unique_id unreadable_stand_in unreadable_leaf inter.key
cp leaf.key unreadable_leaf.key
ca unreadable_stand_in "/O=Orvelle Test/CN=Orvelle Test Unreadable CA" inter root
with_unique_id unreadable_stand_in unreadable_ca root.key
cp unreadable_stand_in.key unreadable_ca.key
under under_unreadable_ca "/CN=localhost" leaf unreadable_ca
rm -f unreadable_stand_in.*

# Names under constraints that refuse them without one name to tell of: an
# empty DNS name; more name and subtree pairs than one check may compare
# (1025 DNS subtrees against the 1024 names of many_names).
cat >> ext.cnf <<'CNF'
[nc_empty_name]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
2.5.29.17 = DER:30:0d:82:09:6c:6f:63:61:6c:68:6f:73:74:82:00
[nc_many]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
nameConstraints = critical, @nc_many_list
CNF
under nc_empty_name "/CN=localhost" nc_empty_name nc_inside
i=0
echo "[nc_many_list]" >> ext.cnf
while [ $i -lt 1025 ]; do
  echo "permitted;DNS.$i = c$i.test" >> ext.cnf
  i=$((i + 1))
done
ca nc_many "/O=Orvelle Test/CN=Orvelle Test Many Constraints CA" nc_many root
under under_nc_many "/CN=many.test" many_names nc_many

ec_key old_root.key
ca_self old_root old_root.key "/O=Orvelle Test/CN=Orvelle Test Old Root" root \
  $((-4000 * day)) $((-2 * day))
under old_leaf "/CN=localhost" leaf old_root $((-60 * day)) $((300 * day))

ec_key pain_root.key
self pain_root pain_root.key "/O=Orvelle Test/CN=Orvelle Test Pain Root" root
cp pain_root.key pain_cross.key
ca_sign pain_cross pain_cross.key "/O=Orvelle Test/CN=Orvelle Test Pain Root" ca_any old_root \
  $((-1000 * day)) $((1000 * day))
ca pain_inter "/O=Orvelle Test/CN=Orvelle Test Pain Intermediate" ca_any pain_root
under pain_leaf "/CN=localhost" leaf pain_inter
cat pain_inter.pem pain_cross.pem > pain_leaf_extra.pem

ec_key roll_old.key
self roll_old roll_old.key "/O=Orvelle Test/CN=Orvelle Test Rollover Root" root_pl0
ec_key roll_link.key
ca_sign roll_link roll_link.key "/O=Orvelle Test/CN=Orvelle Test Rollover Root" ca_any roll_old \
  -$day $((3000 * day))
under roll_leaf "/CN=localhost" leaf roll_link

ec_key crit_root.key
self crit_root crit_root.key "/O=Orvelle Test/CN=Orvelle Test Critical Root" crit_root
under crit_leaf "/CN=localhost" leaf crit_root

ca eku_client_ca "/O=Orvelle Test/CN=Orvelle Test Client Only CA" eku_client_ca root
under under_eku_client_ca "/CN=localhost" leaf eku_client_ca
ca policy_ca "/O=Orvelle Test/CN=Orvelle Test Policy CA" policy_ca root
under under_policy_ca "/CN=localhost" leaf policy_ca

ec_key copy_root.key
ca_self copy_root_old copy_root.key "/O=Orvelle Test/CN=Orvelle Test Copied Root" root \
  $((-4000 * day)) $((-2 * day))
self copy_root copy_root.key "/O=Orvelle Test/CN=Orvelle Test Copied Root" root
under copy_leaf "/CN=localhost" leaf copy_root

rsa_key sha1_root.key
ca_self sha1_root sha1_root.key "/O=Orvelle Test/CN=Orvelle Test SHA-1 Root" root -$day \
  $((3650 * day)) sha1
ca sha1_root_inter "/O=Orvelle Test/CN=Orvelle Test Below SHA-1 Root" ca_any sha1_root
under under_sha1_root "/CN=localhost" leaf sha1_root_inter
rsa_key weak_inter.key
ca_sign weak_inter weak_inter.key "/O=Orvelle Test/CN=Orvelle Test Weak Intermediate" ca_any \
  sha1_root -$day $((3000 * day)) sha1
under under_weak_inter "/CN=localhost" leaf weak_inter
cp weak_inter.key weak_inter_cross.key
ca_sign weak_inter_cross weak_inter_cross.key "/O=Orvelle Test/CN=Orvelle Test Weak Intermediate" \
  ca_any root -$day $((3000 * day))
cat weak_inter.pem weak_inter_cross.pem > weak_cross_extra.pem

rsa_key weak_key_inter.key 768
ca_sign weak_key_inter weak_key_inter.key "/O=Orvelle Test/CN=Orvelle Test 768-bit Intermediate" \
  ca_any root -$day $((3000 * day))
under under_weak_key_inter "/CN=localhost" leaf weak_key_inter

cat root.pem isrg_root.pem old_root.pem pain_root.pem roll_old.pem crit_root.pem \
  copy_root_old.pem copy_root.pem sha1_root.pem > bundle.pem

# ---- Version 1 CAs, self-signed leaves, keys along the path, a long path ----

cat >> ext.cnf <<'CNF'
[self_rsa]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
subjectAltName = DNS:localhost
CNF

# v1 NAME SUBJECT ISSUER SERIAL: a certificate of version 1 (no extensions)
# on a new P-256 key, signed by ISSUER, or by itself when ISSUER is ''; valid
# from now for 3650 days.
v1() {
  ec_key "$1.key"
  csr "$1" "$1.key" "$2"
  if [ -n "$3" ]; then
    ossl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -days 3650 -set_serial "$4" \
      -out "$1.pem"
  else
    ossl x509 -req -in "$1.csr" -signkey "$1.key" -days 3650 -set_serial "$4" -out "$1.pem"
  fi
  rm -f "$1.csr"
}
v1 root_v1 "/O=Orvelle Test/CN=Orvelle Test Version 1 Root" "" 3001
v1 inter_v1 "/O=Orvelle Test/CN=Orvelle Test Version 1 Intermediate" root 3002
under under_root_v1 "/CN=localhost" leaf root_v1
under under_inter_v1 "/CN=localhost" leaf inter_v1
cat root_v1.pem >> bundle.pem

cp leaf.key self_crit.key
self self_crit self_crit.key "/O=Orvelle Test/CN=localhost" crit_unknown
cp leaf.key self_dup.key
self self_dup_stand_in self_dup.key "/O=Orvelle Test/CN=localhost" dup_san
resigned_san self_dup_stand_in self_dup self_dup.key
rm -f self_dup_stand_in.*
rsa_key self_rsa768.key 768
self self_rsa768 self_rsa768.key "/CN=localhost" self_rsa

rsa_key weak1024_inter.key 1024
ca_sign weak1024_inter weak1024_inter.key "/O=Orvelle Test/CN=Orvelle Test 1024-bit Intermediate" \
  ca_any root -$day $((3000 * day))
under under_weak1024_inter "/CN=localhost" leaf weak1024_inter
rsa_key weak1024_root.key 1024
ca_self weak1024_root weak1024_root.key "/O=Orvelle Test/CN=Orvelle Test 1024-bit Root" root \
  -$day $((3650 * day))
under under_weak1024_root "/CN=localhost" leaf weak1024_root
cat weak1024_root.pem >> bundle.pem

issuer=root
n=1
while [ $n -le 12 ]; do
  ca "long_$n" "/O=Orvelle Test/CN=Orvelle Test Long Chain CA $n" ca_any "$issuer"
  issuer=long_$n
  n=$((n + 1))
done
under long_leaf "/CN=localhost" leaf long_12
: > long_leaf_extra.pem
while [ $n -gt 1 ]; do
  n=$((n - 1))
  cat "long_$n.pem" >> long_leaf_extra.pem
done

# An empty subject (openssl ca refuses to issue one; x509 -req does not).
cat >> ext.cnf <<'CNF'
[anonymous]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
subjectAltName = critical, DNS:localhost
CNF
rsa_key anonymous_rsa768.key 768
csr anonymous_rsa768 anonymous_rsa768.key "/"
ossl x509 -req -in anonymous_rsa768.csr -CA inter.pem -CAkey inter.key -set_serial 0x51a7 \
  -days 365 -extfile ext.cnf -extensions anonymous -out anonymous_rsa768.pem
rm -f anonymous_rsa768.csr

# ---- Policy qualifiers and names that inform a reader, not a check ----

# Certificate policies in openssl's syntax, and hand-made where openssl
# writes only what it knows (ASN1: below).
cat >> ext.cnf <<'CNF'
[policy_cps_notice]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
subjectAltName = DNS:localhost
certificatePolicies = @policy_cps_notice_info
[policy_cps_notice_info]
policyIdentifier = 2.23.140.1.2.1
CPS.1 = http://cps.test/
userNotice.1 = @notice_text
[notice_text]
explicitText = "Orvelle test policy"
[policy_notice_ref]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
subjectAltName = DNS:localhost
certificatePolicies = @policy_notice_ref_info
[policy_notice_ref_info]
policyIdentifier = 2.23.140.1.2.1
userNotice.1 = @notice_ref
[notice_ref]
organization = "Orvelle Test"
noticeNumbers = 1, 2
explicitText = "Orvelle test policy"
[notice_extra]
id = OID:1.3.6.1.5.5.7.2.2
notice = SEQUENCE:notice_extra_body
[notice_extra_body]
text = UTF8:Orvelle test policy
extra = INTEGER:5
[qualifier_other]
id = OID:1.3.6.1.4.1.55555.2.1
body = INTEGER:7
[san_x400_names]
dns = IMP:2,IA5:localhost
x400 = IMP:3,SEQUENCE:or_address
[or_address]
standard = SEQUENCE:or_standard
domain = SEQUENCE:or_domain
[or_standard]
country = EXP:APPLICATION:1,PRINTABLESTRING:DE
[or_domain]
attribute = SEQUENCE:or_domain_attribute
[or_domain_attribute]
type = PRINTABLESTRING:orvelle
value = PRINTABLESTRING:test
[san_edi_names]
dns = IMP:2,IA5:localhost
edi = IMP:5,SEQUENCE:edi_party
[edi_party]
party = EXP:1,UTF8:Orvelle Test
[san_edi_odd_names]
dns = IMP:2,IA5:localhost
edi = IMP:5,SEQUENCE:edi_odd_party
[edi_odd_party]
assigner = EXP:0,UTF8:Orvelle
party = EXP:1,UTF8:Orvelle Test
extra = INTEGER:5
CNF
# informational NAME LINE...: a localhost leaf of inter, no CA, for digital
# signatures, with the extension lines given.
informational() {
  name=$1
  shift
  printf '[%s]\n' "$name" >> ext.cnf
  printf '%s\n' "$@" >> ext.cnf
  cat >> ext.cnf <<'CNF'
basicConstraints = CA:false
keyUsage = critical, digitalSignature
CNF
  under "$name" "/CN=localhost" "$name" inter
}
under policy_cps_notice "/CN=localhost" policy_cps_notice inter
under policy_notice_ref "/CN=localhost" policy_notice_ref inter
for kind in notice_extra qualifier_other; do
  # policies_KIND: one policy (2.23.140.1.2.1) with the qualifier of the
  # section KIND.
  cat >> ext.cnf <<CNF
[policies_$kind]
policy = SEQUENCE:information_$kind
[information_$kind]
id = OID:2.23.140.1.2.1
qualifiers = SEQUENCE:qualifiers_$kind
[qualifiers_$kind]
qualifier = SEQUENCE:$kind
CNF
  informational "policy_$kind" "subjectAltName = DNS:localhost" \
    "2.5.29.32 = ASN1:SEQUENCE:policies_$kind"
  informational "policy_${kind}_crit" "subjectAltName = DNS:localhost" \
    "2.5.29.32 = critical, ASN1:SEQUENCE:policies_$kind"
done
for kind in x400 edi edi_odd; do
  informational "san_$kind" "2.5.29.17 = ASN1:SEQUENCE:san_${kind}_names"
done

ca_database_remove
