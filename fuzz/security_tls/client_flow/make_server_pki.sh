#!/bin/sh
# Makes the server certificates of the lenient client-flow fuzz target, whose
# client checks the server's chain against a trust anchor of its own: a root
# (the anchor), an intermediate, and one localhost leaf it issued per key
# kind (P-256, Ed25519, RSA 2048), valid from 2025 to 2125 around the fixed
# clock of the fuzz target (client_flow.h). Writes, beside this script,
# server_root.pem, server_inter.pem, server_<kind>.pem and .key (the seed
# script serves them with s_server) and client_flow_server_pki.inc (the
# anchor as a C++ string literal). Run again only to replace them; the
# lenient target's seeds must then be recorded again.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > ca.cnf <<'CNF'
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
[anything]
organizationName = optional
commonName = optional
[req]
distinguished_name = dn
[dn]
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
subjectAltName = DNS:localhost
[rsa_leaf]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost
CNF
: > index.txt
mkdir issued
echo 1000 > serial
dates="-startdate 20250101000000Z -enddate 21250101000000Z"

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out root.key 2>/dev/null
openssl req -new -key root.key -subj "/O=Orvelle Fuzz/CN=Client Flow Server Root" -config ca.cnf \
  -out root.csr 2>/dev/null
# shellcheck disable=SC2086
openssl ca -batch -config ca.cnf -selfsign -keyfile root.key -in root.csr -out root.pem -notext \
  $dates -extensions root 2>/dev/null

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out inter.key 2>/dev/null
openssl req -new -key inter.key -subj "/O=Orvelle Fuzz/CN=Client Flow Server CA" -config ca.cnf \
  -out inter.csr 2>/dev/null
# shellcheck disable=SC2086
openssl ca -batch -config ca.cnf -cert root.pem -keyfile root.key -in inter.csr -out inter.pem \
  -notext $dates -extensions inter 2>/dev/null

leaf() {
  name=$1
  section=$2
  shift 2
  openssl genpkey "$@" -out "$name.key" 2>/dev/null
  openssl req -new -key "$name.key" -subj "/O=Orvelle Fuzz/CN=localhost" -config ca.cnf \
    -out "$name.csr" 2>/dev/null
  # shellcheck disable=SC2086
  openssl ca -batch -config ca.cnf -cert inter.pem -keyfile inter.key -in "$name.csr" \
    -out "$name.pem" -notext $dates -extensions "$section" 2>/dev/null
}
leaf server_p256 leaf -algorithm EC -pkeyopt ec_paramgen_curve:P-256
leaf server_ed25519 leaf -algorithm ED25519
leaf server_rsa rsa_leaf -algorithm RSA -pkeyopt rsa_keygen_bits:2048

cp root.pem "$here/server_root.pem"
cp inter.pem "$here/server_inter.pem"
for name in server_p256 server_ed25519 server_rsa; do
  cp "$name.pem" "$name.key" "$here/"
done
{
  echo "// Made by fuzz/security_tls/client_flow/make_server_pki.sh; do not edit."
  echo "// The trust anchor of the lenient client-flow fuzz target's chain check."
  printf 'inline constexpr const char* k_server_root_cert = R"(%s)";\n' "$(cat root.pem)"
} > "$here/client_flow_server_pki.inc"
