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
. "$(dirname "$0")/../../support/openssl_pki.sh"
out=$1
mkdir -p "$out"
cd "$out"
ossl_log=openssl.log

request_config
cat >> ext.cnf <<'EOF'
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

for key in leaf root other nosign; do
  ec_key "$key.key"
done
x509_self root root.key "/CN=CRL Test Root" ca
x509_self other other.key "/CN=CRL Test Other" ca
x509_self nosign nosign.key "/CN=CRL Test No Sign" ca_nosign
ossl dsaparam -genkey -out dsa.key 2048
x509_self dsa dsa.key "/CN=CRL Test DSA" ca -sha256

# leaf NAME SERIAL SECTION ISSUER: a certificate on leaf.key.
leaf() {
  csr "$1" leaf.key "/CN=crl.leaf"
  x509_sign "$1" "$3" "$4" "$4.key" -set_serial "$2" -days 3650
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
