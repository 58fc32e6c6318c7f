#!/bin/sh
# Makes the certificate chains of the x509 tests with openssl, in the folder
# given as the only argument (created when missing). Every file is PEM.
#
# Validity: everything is valid from now for 3650 days except the certificates
# made with "-days 1" (leaf_expired, inter_expired); tests pin the clock a few
# days ahead to see those expired. Keys are shared where the test does not
# care whose key signs, to keep the run short.
#
#   sh make_chains.sh OUT
set -eu
. "$(dirname "$0")/../../support/openssl_pki.sh"
out=$1
mkdir -p "$out"
cd "$out"

request_config
cat >> ext.cnf <<'EOF'
[root]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[inter]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[inter_noca]
basicConstraints = critical, CA:false
keyUsage = critical, keyCertSign, cRLSign
[inter_nobc]
keyUsage = critical, keyCertSign, cRLSign
[inter_noku]
basicConstraints = critical, CA:true
keyUsage = critical, digitalSignature
[inter_anypolicy]
basicConstraints = critical, CA:true
certificatePolicies = 2.5.29.32.0
[inter_policy]
basicConstraints = critical, CA:true
certificatePolicies = 1.2.3.4, 1.2.3.5
[leaf]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:leaf.test, DNS:*.leaf.test
[leaf_crit_unknown]
basicConstraints = CA:false
1.2.3.4.5 = critical, DER:05:00
[leaf_crit_ski]
subjectKeyIdentifier = critical, hash
[leaf_crit_san]
subjectAltName = critical, DNS:leaf.test
[leaf_policy]
certificatePolicies = critical, 1.2.3.4
[leaf_policy_other]
certificatePolicies = critical, 1.2.3.9
[plain]
EOF

# sign NAME KEY SUBJECT SECTION ISSUER ISSUERKEY [options]: KEY's certificate
# signed by ISSUER.
sign() {
  csr "$1" "$2" "$3"
  name=$1 sect=$4 issuer=$5 ikey=$6
  shift 6
  x509_sign "$name" "$sect" "$issuer" "$ikey" -CAcreateserial "$@"
}

rsa_key root.key
rsa_key inter.key
rsa_key leaf.key
rsa_key other.key

# The good RSA chain.
x509_self root root.key "/C=DE/O=Orvelle Test/CN=Orvelle Test Root" root -sha256
days=3650
sign inter inter.key "/C=DE/O=Orvelle Test/CN=Orvelle Test Inter" inter root root.key \
  -days $days -sha256
sign leaf leaf.key "/C=DE/O=Orvelle Test/CN=leaf.test" leaf inter inter.key -days $days -sha256

# Broken links below the good intermediate or the root.
sign leaf_expired leaf.key "/CN=expired.leaf.test" leaf inter inter.key -days 1 -sha256
sign leaf_sha1 leaf.key "/CN=sha1.leaf.test" leaf inter inter.key -days $days -sha1
sign leaf_md5 leaf.key "/CN=md5.leaf.test" leaf inter inter.key -days $days -md5
sign leaf_pss leaf.key "/CN=pss.leaf.test" leaf inter inter.key -days $days -sha256 \
  -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32
sign leaf_crit_unknown leaf.key "/CN=unknown.leaf.test" leaf_crit_unknown inter inter.key \
  -days $days -sha256
sign leaf_crit_ski leaf.key "/CN=ski.leaf.test" leaf_crit_ski inter inter.key -days $days -sha256
sign leaf_crit_san leaf.key "/CN=san.leaf.test" leaf_crit_san inter inter.key -days $days -sha256
sign leaf_policy leaf.key "/CN=policy.leaf.test" leaf_policy inter inter.key -days $days -sha256

# An impostor: the intermediate's subject on another key. What it signs does
# not verify against the real intermediate, and the other way round.
sign inter_impostor other.key "/C=DE/O=Orvelle Test/CN=Orvelle Test Inter" inter root root.key \
  -days $days -sha256
sign leaf_bad_sig leaf.key "/CN=badsig.leaf.test" leaf inter_impostor other.key -days $days \
  -sha256

# Intermediates that must not issue, each with a leaf of its own.
for kind in expired noca nobc noku anypolicy policy; do
  sect=inter_$kind
  d=$days
  [ $kind = expired ] && sect=inter && d=1
  sign inter_$kind inter.key "/O=Orvelle Test/CN=Orvelle Test Inter $kind" $sect root root.key \
    -days $d -sha256
  lsect=leaf
  case $kind in anypolicy | policy) lsect=leaf_policy ;; esac
  sign leaf_under_$kind leaf.key "/CN=$kind.leaf.test" $lsect inter_$kind inter.key -days $days \
    -sha256
done
sign leaf_policy_other leaf.key "/CN=other.policy.leaf.test" leaf_policy_other inter_policy \
  inter.key -days $days -sha256

# A self-signed leaf, and self-signed certificates for the name and serial
# rules of the display texts.
x509_self self_leaf leaf.key "/CN=self.leaf.test" leaf -sha256
x509_self name_c_o_ou other.key "/C=DE/O=Org Only/OU=Unit Only" plain -sha256 -set_serial 163
x509_self name_c other.key "/C=DE" plain -sha256 -set_serial 1
x509_self name_email_c other.key "/C=DE/emailAddress=admin@example.test" plain -sha256
x509_self name_cn_last other.key "/C=DE/O=Org/OU=Unit/CN=Common Last" plain -sha256

# Elliptic curves, Ed25519, DSA and Ed448 (a signature this system does not
# verify), each a root with a leaf.
ec_key p256.key
ec_key p384.key P-384
ossl genpkey -algorithm ED25519 -out ed25519.key
ossl genpkey -algorithm ED448 -out ed448.key
ossl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -out dsa.param
ossl genpkey -paramfile dsa.param -out dsa.key

x509_self root_p256 p256.key "/CN=Orvelle P-256 Root" root -sha256
sign leaf_p256 leaf.key "/CN=p256.leaf.test" leaf root_p256 p256.key -days $days -sha256
sign leaf_p256_sha1 p256.key "/CN=p256sha1.leaf.test" leaf root_p256 p256.key -days $days -sha1
x509_self root_p384 p384.key "/CN=Orvelle P-384 Root" root -sha384
sign leaf_p384 p256.key "/CN=p384.leaf.test" leaf root_p384 p384.key -days $days -sha384
x509_self root_ed25519 ed25519.key "/CN=Orvelle Ed25519 Root" root
sign leaf_ed25519 ed25519.key "/CN=ed25519.leaf.test" leaf root_ed25519 ed25519.key -days $days
x509_self root_dsa dsa.key "/CN=Orvelle DSA Root" root -sha256
sign leaf_dsa leaf.key "/CN=dsa.leaf.test" leaf root_dsa dsa.key -days $days -sha256

# SHA-1 under other keys and paddings: an EC leaf signed by the RSA
# intermediate, RSA-PSS over SHA-1, dsa-with-SHA1.
sign leaf_ec_sha1 p256.key "/CN=ecsha1.leaf.test" leaf inter inter.key -days $days -sha1
sign leaf_pss_sha1 leaf.key "/CN=psssha1.leaf.test" leaf inter inter.key -days $days -sha1 \
  -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:20
sign leaf_dsa_sha1 leaf.key "/CN=dsasha1.leaf.test" leaf root_dsa dsa.key -days $days -sha1

# RSA keys around the smallest size clients accept (1024 bits): a 768-bit
# and a 1024-bit leaf of the intermediate, a CA of the root on a 512-bit key
# and its leaf.
rsa_key rsa768.key 768
rsa_key rsa1024.key 1024
rsa_key rsa512.key 512
sign leaf_rsa768 rsa768.key "/CN=rsa768.leaf.test" leaf inter inter.key -days $days -sha256
sign leaf_rsa1024 rsa1024.key "/CN=rsa1024.leaf.test" leaf inter inter.key -days $days -sha256
sign inter_rsa512 rsa512.key "/CN=Orvelle Test 512-bit Inter" inter root root.key -days $days \
  -sha256
sign leaf_under_rsa512 leaf.key "/CN=rsa512.leaf.test" leaf inter_rsa512 rsa512.key -days $days \
  -sha256
x509_self root_ed448 ed448.key "/CN=Orvelle Ed448 Root" root
sign leaf_ed448 leaf.key "/CN=ed448.leaf.test" leaf root_ed448 ed448.key -days $days

rm -f ./*.srl
