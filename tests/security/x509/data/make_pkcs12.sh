#!/bin/sh
# Makes the PKCS #12 files of the PKCS #12 reader's tests with openssl, in the
# folder given as the only argument (created when missing).
#
#   root.pem, inter.pem, leaf.pem  a chain (P-256 keys); leaf.key its key
#   chain.pem                      inter.pem and root.pem
# Every NAME.p12 holds leaf (friendly name "Leaf"), inter ("Intermediate CA")
# and root ("Root CA") and leaf's key, under the password "secret" unless
# said otherwise:
#   default        openssl's defaults: PBES2, PBKDF2 with HMAC-SHA-256 and
#                  AES-256-CBC, an HMAC-SHA-256 MAC
#   legacy         -legacy: certificates under 40-bit RC2, the key under
#                  3-key triple DES, an HMAC-SHA-1 MAC
#   empty, empty_legacy    the same two under the empty password
#   nomac, nomac_legacy    the same two without a MAC (where openssl would
#                  leave the certificates unencrypted unless told otherwise)
#   plain          no MAC, nothing encrypted
#   cert_SCHEME    the certificates under SCHEME (-certpbe)
#   mac_DIGEST     a MAC over DIGEST (-macalg)
#   noiter         every iteration count 1, the MAC's left out
#   unicode        the password "pässwörd€𝄞" (UTF-8; 𝄞 lies beyond the BMP)
#   certsonly      -nokeys: the three certificates alone
#   certsonly_nomac  certsonly without a MAC (its last octets are ciphertext)
#   keyonly        -nocerts: leaf's key alone
#
#   sh make_pkcs12.sh OUT
set -eu
. "$(dirname "$0")/../../support/openssl_pki.sh"
out=$1
mkdir -p "$out"
cd "$out"

request_config
cat >> ext.cnf <<'EOF2'
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign
[leaf]
basicConstraints = CA:false
EOF2
ec_key root.key
ec_key inter.key
ec_key leaf.key
x509_self root root.key /CN=Root ca
csr inter inter.key /CN=Intermediate
x509_sign inter ca root root.key -days 3650
csr leaf leaf.key /CN=Leaf
x509_sign leaf leaf inter inter.key -days 3650
cat inter.pem root.pem > chain.pem

# p12 NAME PASSWORD OPTION...: NAME.p12 of the chain with leaf's key.
p12() {
  p12_name=$1 p12_pass=$2
  shift 2
  ossl pkcs12 -export -in leaf.pem -inkey leaf.key -certfile chain.pem -name Leaf \
    -caname "Intermediate CA" -caname "Root CA" -passout "pass:$p12_pass" \
    -out "$p12_name.p12" "$@"
}
p12 default secret
p12 legacy secret -legacy
p12 empty ''
p12 empty_legacy '' -legacy
p12 nomac secret -nomac -certpbe AES-256-CBC
p12 nomac_legacy secret -nomac -legacy -certpbe PBE-SHA1-RC2-40
p12 plain secret -nomac -certpbe NONE -keypbe NONE
for scheme in PBE-SHA1-3DES PBE-SHA1-2DES PBE-SHA1-RC2-128 PBE-SHA1-RC4-128 PBE-SHA1-RC4-40 \
  AES-128-CBC AES-192-CBC DES-EDE3-CBC; do
  p12 "cert_$scheme" secret -legacy -certpbe "$scheme"
done
for digest in sha1 sha224 sha384 sha512; do
  p12 "mac_$digest" secret -macalg "$digest"
done
p12 noiter secret -noiter -nomaciter
p12 unicode 'pässwörd€𝄞'
# Without a key every certificate takes a -caname, in order.
certsonly() {
  certsonly_name=$1
  shift
  ossl pkcs12 -export -nokeys -in leaf.pem -certfile chain.pem -caname Leaf \
    -caname "Intermediate CA" -caname "Root CA" -passout pass:secret -out "$certsonly_name.p12" "$@"
}
certsonly certsonly
certsonly certsonly_nomac -nomac -certpbe AES-256-CBC
ossl pkcs12 -export -inkey leaf.key -in leaf.pem -nocerts -passout pass:secret -out keyonly.p12
