#!/bin/sh
# Makes the certificates and revocation lists of the CRL tests with openssl,
# in the folder given as the only argument (created when missing). Keys are
# P-256 (fast to make). Everything is valid from now; the CRLs' next update
# is 30 days ahead, so tests pin the clock later to see them stale.
#
#   root, other          CAs with keyCertSign and cRLSign
#   nosign               a CA whose key usage lacks cRLSign
#   good      1001       leaf of root, CDP http://crl.test/root.crl
#   revoked   1002       the same point; listed in root.crl
#   lead00    0080       serial with a leading 00 octet; listed in root.crl
#   nocdp     1003       no distribution point
#   ldap      1004       CDP ldap://crl.test/cn=root only
#   delta     1005       CDP root.crl and freshest CRL http://crl.test/delta.crl
#   nosignleaf 2001      leaf of nosign, CDP http://crl.test/nosign.crl
#   root.crl             root's CRL: 1002 and 0080 revoked
#   delta.crl            root's second CRL: 1005 revoked
#   empty.crl            root's CRL listing nothing
#   other.crl            other's CRL listing nothing
#   nosign.crl           nosign's CRL listing nothing
#   dsa                  a CA with a DSA key; dsa.crl its CRL listing nothing
#
#   sh make_test_crls.sh OUT
set -eu
out=$1
mkdir -p "$out"
cd "$out"

ossl() { openssl "$@" 2>>openssl.log; }

cat > ext.cnf <<'EOF'
[req]
distinguished_name = dn
[dn]
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ca_nosign]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
authorityKeyIdentifier = keyid
crlDistributionPoints = URI:http://crl.test/root.crl
[leaf_nocdp]
basicConstraints = CA:false
[leaf_ldap]
basicConstraints = CA:false
crlDistributionPoints = URI:ldap://crl.test/cn=root
[leaf_delta]
basicConstraints = CA:false
crlDistributionPoints = URI:http://crl.test/root.crl
freshestCRL = URI:http://crl.test/delta.crl
[leaf_nosign]
basicConstraints = CA:false
crlDistributionPoints = URI:http://crl.test/nosign.crl
EOF

ossl ecparam -name prime256v1 -genkey -noout -out leaf.key
for ca in root other nosign; do
  ossl ecparam -name prime256v1 -genkey -noout -out "$ca.key"
done
ossl req -x509 -new -key root.key -subj "/CN=CRL Test Root" -days 3650 -config ext.cnf \
  -extensions ca -out root.pem
ossl req -x509 -new -key other.key -subj "/CN=CRL Test Other" -days 3650 -config ext.cnf \
  -extensions ca -out other.pem
ossl req -x509 -new -key nosign.key -subj "/CN=CRL Test No Sign" -days 3650 -config ext.cnf \
  -extensions ca_nosign -out nosign.pem
ossl dsaparam -genkey -out dsa.key 2048
ossl req -x509 -new -key dsa.key -subj "/CN=CRL Test DSA" -days 3650 -config ext.cnf \
  -extensions ca -sha256 -out dsa.pem

ossl req -new -key leaf.key -subj "/CN=crl.leaf" -config ext.cnf -out leaf.csr
# leaf NAME SERIAL SECTION ISSUER
leaf() {
  ossl x509 -req -in leaf.csr -CA "$4.pem" -CAkey "$4.key" -set_serial "$2" -days 3650 \
    -extfile ext.cnf -extensions "$3" -out "$1.pem"
}
leaf good 0x1001 leaf root
leaf revoked 0x1002 leaf root
leaf lead00 0x80 leaf root
leaf nocdp 0x1003 leaf_nocdp root
leaf ldap 0x1004 leaf_ldap root
leaf delta 0x1005 leaf_delta root
leaf nosignleaf 0x2001 leaf_nosign nosign

# crl NAME CA SERIALS...: a CRL of CA listing the serials (hexadecimal).
crl() {
  name=$1 ca=$2
  shift 2
  : > "$name.index"
  echo "unique_subject = no" > "$name.index.attr"
  for serial in "$@"; do
    printf 'R\t491231235959Z\t240101000000Z\t%s\tunknown\t/CN=crl.leaf\n' "$serial" >> "$name.index"
  done
  echo 01 > "$name.crlnumber"
  cat > "$name.cnf" <<EOF
[ca]
default_ca = this
[this]
database = $name.index
crlnumber = $name.crlnumber
default_md = sha256
default_crl_days = 30
crl_extensions = crl_ext
[crl_ext]
authorityKeyIdentifier = keyid:always
EOF
  ossl ca -batch -gencrl -config "$name.cnf" -cert "$ca.pem" -keyfile "$ca.key" -out "$name.crl"
}
crl root root 1002 80
crl delta root 1005
crl empty root
crl other other
crl nosign nosign
crl dsa dsa
