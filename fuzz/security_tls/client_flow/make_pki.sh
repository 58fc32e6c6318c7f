#!/bin/sh
# Makes the client certificates of the client-flow fuzz target: a CA and one
# client certificate it issued per key kind (RSA, RSASSA-PSS, P-256,
# Ed25519). Writes ca.pem beside this script (the seed script gives it to
# the server as its list of acceptable issuers) and client_flow_pki.inc, the
# certificates and PKCS#8 keys as C++ string literals. Run again only to
# replace them; the seeds recorded with the old ones then lose their
# certificate requests' issuer match.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key \
  -out ca.pem -days 36500 -subj "/O=Orvelle Fuzz/CN=Client Flow CA" 2>/dev/null
cat > ext.cnf <<'CNF'
basicConstraints=CA:FALSE
keyUsage=digitalSignature
extendedKeyUsage=clientAuth
CNF

make_client() {
  name=$1
  shift
  openssl genpkey "$@" -out "$name.key" 2>/dev/null
  openssl req -new -key "$name.key" -subj "/O=Orvelle Fuzz/CN=$name" -out "$name.csr" 2>/dev/null
  openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 36500 \
    -extfile ext.cnf -out "$name.pem" 2>/dev/null
}
make_client client_rsa -algorithm RSA -pkeyopt rsa_keygen_bits:2048
make_client client_pss -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048
make_client client_p256 -algorithm EC -pkeyopt ec_paramgen_curve:P-256
make_client client_ed25519 -algorithm ED25519

cp ca.pem "$here/ca.pem"
{
  echo "// Made by fuzz/security_tls/client_flow/make_pki.sh; do not edit."
  echo "// Throw-away test certificates and keys of the client-flow fuzz target."
  for name in client_rsa client_pss client_p256 client_ed25519; do
    printf 'inline constexpr const char* k_%s_cert = R"(%s)";\n' "$name" "$(cat "$name.pem")"
    printf 'inline constexpr const char* k_%s_key = R"(%s)";\n' "$name" "$(cat "$name.key")"
  done
} > "$here/client_flow_pki.inc"
