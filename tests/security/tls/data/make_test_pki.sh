#!/bin/sh
# Makes the certificates of the chain-check and certificate-checker tests
# with openssl, in the folder given as the only argument (created when
# missing). Every file is PEM; keys are NAME.key beside NAME.pem.
#
# Dates are set explicitly relative to the moment of making, which is
# written to made_at (Unix seconds, UTC): tests pin their clock to it, so a
# folder made days ago still gives the same answers.
#
#   root, inter          the trusted root and its intermediate (bundle.pem
#                        holds the root and isrg_root: the tests' whole trust)
#   good                 CN=localhost, DNS:localhost, IP:127.0.0.1, IP:::1,
#                        made-1d .. made+365d, signed by inter (P-256)
#   expiring30/31        as good, ending made+30d12h / made+31d12h
#   expired              made-60d .. made-2d
#   notyet               made+10d .. made+400d
#   wronghost            DNS:other.test, DNS:*.other.test
#   rogue_root, untrusted  a root nobody trusts and a localhost leaf under it
#   self                 a self-signed localhost leaf
#   rsa2048, rsa1024     RSA leaves; sha1: an ECDSA-with-SHA-1 signature;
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
set -eu
out=$1
mkdir -p "$out"
cd "$out"

ossl() { openssl "$@" 2>/dev/null; }

now=$(date -u +%s)
echo "$now" > made_at
# stamp OFFSET_SECONDS: a certificate date that far from now.
stamp() { date -u -d "@$((now + $1))" +%y%m%d%H%M%SZ; }
day=86400

cat > ext.cnf <<'CNF'
[req]
distinguished_name = dn
[dn]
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
email_in_dn = no
preserve = yes
[anything]
countryName = optional
organizationName = optional
organizationalUnitName = optional
commonName = optional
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
CNF
: > index.txt
mkdir -p issued
echo 1000 > serial

ec_key() { ossl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1"; }

# self NAME KEY SUBJECT SECTION: a self-signed certificate, made-1d .. made+3650d.
self() {
  ossl req -new -key "$2" -subj "$3" -config ext.cnf -out "$1.csr"
  ossl ca -batch -config ext.cnf -selfsign -keyfile "$2" -in "$1.csr" -out "$1.pem" -notext \
    -startdate "$(stamp -$day)" -enddate "$(stamp $((3650 * day)))" -extfile ext.cnf \
    -extensions "$4"
  rm -f "$1.csr"
}

# sign NAME KEY SUBJECT SECTION ISSUER START END [MD]: KEY's certificate
# signed by ISSUER (ISSUER.pem, ISSUER.key), valid from START to END
# seconds from now.
sign() {
  ossl req -new -key "$2" -subj "$3" -config ext.cnf -out "$1.csr"
  ossl ca -batch -config ext.cnf -cert "$5.pem" -keyfile "$5.key" -in "$1.csr" -out "$1.pem" \
    -notext -startdate "$(stamp "$6")" -enddate "$(stamp "$7")" -md "${8:-sha256}" \
    -extfile ext.cnf -extensions "$4"
  rm -f "$1.csr"
}

ec_key root.key
ec_key inter.key
ec_key leaf.key
self root root.key "/C=DE/O=Orvelle Test/CN=Orvelle Test Root CA" root
sign inter inter.key "/C=DE/O=Orvelle Test/CN=Orvelle Test Intermediate CA" inter root \
  -$day $((3000 * day))

# leaf NAME SUBJECT SECTION START END [MD]: a P-256 leaf on the shared key.
leaf() {
  cp leaf.key "$1.key"
  sign "$1" "$1.key" "$2" "$3" inter "$4" "$5" "${6:-sha256}"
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

ossl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa2048.key
ossl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa1024.key
ossl genpkey -algorithm ED25519 -out ed25519.key
sign rsa2048 rsa2048.key "/CN=localhost" rsa_leaf inter -$day $((365 * day))
sign rsa1024 rsa1024.key "/CN=localhost" rsa_leaf inter -$day $((365 * day))
sign ed25519 ed25519.key "/CN=localhost" leaf inter -$day $((365 * day))

ec_key rogue_root.key
self rogue_root rogue_root.key "/CN=Orvelle Rogue Root" root
cp leaf.key untrusted.key
sign untrusted untrusted.key "/CN=localhost" leaf rogue_root -$day $((365 * day))

ossl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out client_rsa.key
ec_key client_p256.key
ossl genpkey -algorithm ED25519 -out client_ed25519.key
ossl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048 -out client_rsapss.key
ec_key client_rogue.key
for kind in rsa p256 ed25519 rsapss; do
  sign "client_$kind" "client_$kind.key" "/O=Orvelle Test/CN=Orvelle Test Client $kind" client \
    root -$day $((365 * day))
done
sign client_rogue client_rogue.key "/CN=Orvelle Rogue Client" client rogue_root -$day $((365 * day))

cp leaf.key self.key
self self self.key "/CN=localhost" self

# The cross-signed root: one key, two certificates of the same subject.
ec_key isrg_root.key
ec_key dst_root.key
ec_key r3.key
self isrg_root isrg_root.key "/O=Internet Security Research Group/CN=ISRG Root X1" root
self dst_root dst_root.key "/O=Digital Signature Trust Co./CN=DST Root CA X3" root
cp isrg_root.key isrg_cross.key
sign isrg_cross isrg_cross.key "/O=Internet Security Research Group/CN=ISRG Root X1" root \
  dst_root -$day $((3000 * day))
sign r3 r3.key "/O=Let's Encrypt/CN=R3" inter isrg_root -$day $((3000 * day))
cp leaf.key cross_leaf.key
sign cross_leaf cross_leaf.key "/CN=cross.test" cross_leaf r3 -$day $((365 * day))

cat r3.pem isrg_cross.pem > cross_extra.pem
cat root.pem isrg_root.pem > bundle.pem
rm -rf index.txt* serial* issued
