#!/bin/sh
# Makes the key fixtures of key_formats_test.cpp with openssl (3.x). Run in
# this folder; the fixtures are checked in, so the tests need openssl only to
# print the numbers (openssl pkey -text), not to make keys.
set -e
for bits in 1024 2048 4096; do
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:$bits -out rsa$bits.pkcs8.pem
  openssl pkey -in rsa$bits.pkcs8.pem -traditional -out rsa$bits.pkcs1.pem
  openssl pkey -in rsa$bits.pkcs8.pem -pubout -out rsa$bits.spki.pem
  openssl rsa -in rsa$bits.pkcs8.pem -RSAPublicKey_out -out rsa$bits.pkcs1pub.pem
done
# An RSA key published as RSASSA-PSS (RFC 4055): PKCS#8 under that OID.
openssl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048 -out rsapss2048.pkcs8.pem
openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 \
  -pkeyopt dsa_paramgen_q_bits:224 -out dsa.params.pem
openssl genpkey -paramfile dsa.params.pem -out dsa.pkcs8.pem
openssl pkey -in dsa.pkcs8.pem -traditional -out dsa.traditional.pem
openssl pkey -in dsa.pkcs8.pem -pubout -out dsa.spki.pem
# 1024-bit DSA with a 160-bit Q: the size the key blobs hold.
openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 \
  -pkeyopt dsa_paramgen_q_bits:160 -out dsa1024.params.pem
openssl genpkey -paramfile dsa1024.params.pem -out dsa1024.pkcs8.pem
rm dsa.params.pem dsa1024.params.pem
for curve in prime256v1 secp384r1 secp521r1 secp256k1 sect163k1; do
  openssl ecparam -name $curve -genkey -noout -out ec_$curve.sec1.pem
  openssl pkey -in ec_$curve.sec1.pem -out ec_$curve.pkcs8.pem
  openssl pkey -in ec_$curve.sec1.pem -pubout -out ec_$curve.spki.pem
done
for curve in prime256v1 sect163k1; do
  openssl ec -in ec_$curve.sec1.pem -param_enc explicit -out ec_${curve}_explicit.sec1.pem
  openssl pkey -in ec_${curve}_explicit.sec1.pem -out ec_${curve}_explicit.pkcs8.pem
  openssl pkey -in ec_${curve}_explicit.sec1.pem -pubout -out ec_${curve}_explicit.spki.pem
done
for alg in X25519 Ed25519; do
  openssl genpkey -algorithm $alg -out $alg.pkcs8.pem
  openssl pkey -in $alg.pkcs8.pem -pubout -out $alg.spki.pem
done
