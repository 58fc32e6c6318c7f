/*
 * Holds the cipher suite table, translates suites, signature schemes and curves to and from their
 * names and code points, and fills the client's ordered list of suites. An enumerator leads to its
 * row by index, while a name or a code is found by scanning rows until one matches. The arrays are
 * therefore tied to the numbering of their enums, and a change to one side needs the same change
 * on the other. The suite collection builds on this: its items read and write their text through
 * the name translations, and its defaults come from two constant lists.
 */
#include "security/tls/cipher_suites.h"

#include <algorithm>
#include <array>

#include "security/crypto/cipher/aes.h"
#include "security/crypto/cipher/chacha20.h"
#include "security/crypto/cipher/des.h"
#include "security/crypto/cipher/rc4.h"
#include "security/runtime/bytes.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/value_lists.h"

namespace orvelle {

namespace {

// CipherSuiteInfo indexes this array with the enum value, so each row must stand at the position
// of its Algorithm; a row too few still compiles and leaves a zero-filled entry with a null Name
// at the end. KeySize counts stored bytes, parity included: 3DES has 24 bytes, 192 bits, of which
// 24 are parity, giving the 168 in its name. IVSize is the block size for CBC and 0 for RC4. The
// TLS 1.2 AES-GCM rows have 4 because the other 8 nonce bytes travel in each record; the remaining
// cmGCM rows derive all 12.
const TCipherSuiteInfo kSuites[kCipherAlgorithmCount] = {
    {TScSSLCipherAlgorithm::caNone,
     "NONE",
     0x0000,
     TScSuiteKeyExchange::keNone,
     nullptr,
     TCipherMode::cmCBC,
     0,
     0,
     TScHashAlgorithm::haSHA1,
     {}},
    {TScSSLCipherAlgorithm::caAnon_RC4_128_MD5,
     "ANON_RC4_128_MD5",
     0x0018,
     TScSuiteKeyExchange::keDHAnon,
     &TCipher_RC4::Class,
     TCipherMode::cmECB,
     16,
     0,
     TScHashAlgorithm::haMD5,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1}},
    {TScSSLCipherAlgorithm::caAnon_3DES_168_CBC_SHA,
     "ANON_3DES_168_CBC_SHA",
     0x001B,
     TScSuiteKeyExchange::keDHAnon,
     &TCipher_3DES::Class,
     TCipherMode::cmCBC,
     24,
     8,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caAnon_AES_128_CBC_SHA,
     "ANON_AES_128_CBC_SHA",
     0x0034,
     TScSuiteKeyExchange::keDHAnon,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     16,
     16,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caAnon_AES_256_CBC_SHA,
     "ANON_AES_256_CBC_SHA",
     0x003A,
     TScSuiteKeyExchange::keDHAnon,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     32,
     16,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caAnon_AES_128_CBC_SHA256,
     "ANON_AES_128_CBC_SHA256",
     0x006C,
     TScSuiteKeyExchange::keDHAnon,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     16,
     16,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caAnon_AES_256_CBC_SHA256,
     "ANON_AES_256_CBC_SHA256",
     0x006D,
     TScSuiteKeyExchange::keDHAnon,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     32,
     16,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caRSA_RC4_128_MD5,
     "RSA_RC4_128_MD5",
     0x0004,
     TScSuiteKeyExchange::keRSA,
     &TCipher_RC4::Class,
     TCipherMode::cmECB,
     16,
     0,
     TScHashAlgorithm::haMD5,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1}},
    {TScSSLCipherAlgorithm::caRSA_RC4_128_SHA,
     "RSA_RC4_128_SHA",
     0x0005,
     TScSuiteKeyExchange::keRSA,
     &TCipher_RC4::Class,
     TCipherMode::cmECB,
     16,
     0,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1}},
    {TScSSLCipherAlgorithm::caRSA_DES_56_CBC_SHA,
     "RSA_DES_56_CBC_SHA",
     0x0009,
     TScSuiteKeyExchange::keRSA,
     &TCipher_1DES::Class,
     TCipherMode::cmCBC,
     8,
     8,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11}},
    {TScSSLCipherAlgorithm::caRSA_3DES_168_CBC_SHA,
     "RSA_3DES_168_CBC_SHA",
     0x000A,
     TScSuiteKeyExchange::keRSA,
     &TCipher_3DES::Class,
     TCipherMode::cmCBC,
     24,
     8,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caRSA_AES_128_CBC_SHA,
     "RSA_AES_128_CBC_SHA",
     0x002F,
     TScSuiteKeyExchange::keRSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     16,
     16,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caRSA_AES_256_CBC_SHA,
     "RSA_AES_256_CBC_SHA",
     0x0035,
     TScSuiteKeyExchange::keRSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     32,
     16,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caRSA_AES_128_CBC_SHA256,
     "RSA_AES_128_CBC_SHA256",
     0x003C,
     TScSuiteKeyExchange::keRSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     16,
     16,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caRSA_AES_256_CBC_SHA256,
     "RSA_AES_256_CBC_SHA256",
     0x003D,
     TScSuiteKeyExchange::keRSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     32,
     16,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caRSA_AES_128_GCM_SHA256,
     "RSA_AES_128_GCM_SHA256",
     0x009C,
     TScSuiteKeyExchange::keRSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmGCM,
     16,
     4,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caRSA_AES_256_GCM_SHA384,
     "RSA_AES_256_GCM_SHA384",
     0x009D,
     TScSuiteKeyExchange::keRSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmGCM,
     32,
     4,
     TScHashAlgorithm::haSHA2_384,
     {TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caDHE_RSA_DES_56_CBC_SHA,
     "DHE_RSA_DES_56_CBC_SHA",
     0x0015,
     TScSuiteKeyExchange::keDHE_RSA,
     &TCipher_1DES::Class,
     TCipherMode::cmCBC,
     8,
     8,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11}},
    {TScSSLCipherAlgorithm::caDHE_RSA_3DES_168_CBC_SHA,
     "DHE_RSA_3DES_168_CBC_SHA",
     0x0016,
     TScSuiteKeyExchange::keDHE_RSA,
     &TCipher_3DES::Class,
     TCipherMode::cmCBC,
     24,
     8,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caDHE_RSA_AES_128_CBC_SHA,
     "DHE_RSA_AES_128_CBC_SHA",
     0x0033,
     TScSuiteKeyExchange::keDHE_RSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     16,
     16,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caDHE_RSA_AES_256_CBC_SHA,
     "DHE_RSA_AES_256_CBC_SHA",
     0x0039,
     TScSuiteKeyExchange::keDHE_RSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     32,
     16,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caDHE_RSA_AES_128_CBC_SHA256,
     "DHE_RSA_AES_128_CBC_SHA256",
     0x0067,
     TScSuiteKeyExchange::keDHE_RSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     16,
     16,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caDHE_RSA_AES_256_CBC_SHA256,
     "DHE_RSA_AES_256_CBC_SHA256",
     0x006B,
     TScSuiteKeyExchange::keDHE_RSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     32,
     16,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caDHE_RSA_AES_128_GCM_SHA256,
     "DHE_RSA_AES_128_GCM_SHA256",
     0x009E,
     TScSuiteKeyExchange::keDHE_RSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmGCM,
     16,
     4,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caDHE_RSA_AES_256_GCM_SHA384,
     "DHE_RSA_AES_256_GCM_SHA384",
     0x009F,
     TScSuiteKeyExchange::keDHE_RSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmGCM,
     32,
     4,
     TScHashAlgorithm::haSHA2_384,
     {TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caDHE_RSA_CHACHA20_POLY1305_SHA256,
     "DHE_RSA_CHACHA20_POLY1305_SHA256",
     0xCCAA,
     TScSuiteKeyExchange::keDHE_RSA,
     &TCipher_Chacha20Poly1305::Class,
     TCipherMode::cmGCM,
     32,
     12,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caECDHE_RSA_RC4_128_SHA,
     "ECDHE_RSA_RC4_128_SHA",
     0xC011,
     TScSuiteKeyExchange::keECDHE_RSA,
     &TCipher_RC4::Class,
     TCipherMode::cmECB,
     16,
     0,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1}},
    {TScSSLCipherAlgorithm::caECDHE_RSA_3DES_168_CBC_SHA,
     "ECDHE_RSA_3DES_168_CBC_SHA",
     0xC012,
     TScSuiteKeyExchange::keECDHE_RSA,
     &TCipher_3DES::Class,
     TCipherMode::cmCBC,
     24,
     8,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_CBC_SHA,
     "ECDHE_RSA_AES_128_CBC_SHA",
     0xC013,
     TScSuiteKeyExchange::keECDHE_RSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     16,
     16,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caECDHE_RSA_AES_256_CBC_SHA,
     "ECDHE_RSA_AES_256_CBC_SHA",
     0xC014,
     TScSuiteKeyExchange::keECDHE_RSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     32,
     16,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_CBC_SHA256,
     "ECDHE_RSA_AES_128_CBC_SHA256",
     0xC027,
     TScSuiteKeyExchange::keECDHE_RSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     16,
     16,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spTls1, TScSSLProtocol::spTls11, TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caECDHE_RSA_AES_256_CBC_SHA384,
     "ECDHE_RSA_AES_256_CBC_SHA384",
     0xC028,
     TScSuiteKeyExchange::keECDHE_RSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     32,
     16,
     TScHashAlgorithm::haSHA2_384,
     {TScSSLProtocol::spTls1, TScSSLProtocol::spTls11, TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_GCM_SHA256,
     "ECDHE_RSA_AES_128_GCM_SHA256",
     0xC02F,
     TScSuiteKeyExchange::keECDHE_RSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmGCM,
     16,
     4,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caECDHE_RSA_AES_256_GCM_SHA384,
     "ECDHE_RSA_AES_256_GCM_SHA384",
     0xC030,
     TScSuiteKeyExchange::keECDHE_RSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmGCM,
     32,
     4,
     TScHashAlgorithm::haSHA2_384,
     {TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caECDHE_RSA_CHACHA20_POLY1305_SHA256,
     "ECDHE_RSA_CHACHA20_POLY1305_SHA256",
     0xCCA8,
     TScSuiteKeyExchange::keECDHE_RSA,
     &TCipher_Chacha20Poly1305::Class,
     TCipherMode::cmGCM,
     32,
     12,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caECDHE_ECDSA_RC4_128_SHA,
     "ECDHE_ECDSA_RC4_128_SHA",
     0xC007,
     TScSuiteKeyExchange::keECDHE_ECDSA,
     &TCipher_RC4::Class,
     TCipherMode::cmECB,
     16,
     0,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1}},
    {TScSSLCipherAlgorithm::caECDHE_ECDSA_3DES_168_CBC_SHA,
     "ECDHE_ECDSA_3DES_168_CBC_SHA",
     0xC008,
     TScSuiteKeyExchange::keECDHE_ECDSA,
     &TCipher_3DES::Class,
     TCipherMode::cmCBC,
     24,
     8,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caECDHE_ECDSA_AES_128_CBC_SHA,
     "ECDHE_ECDSA_AES_128_CBC_SHA",
     0xC009,
     TScSuiteKeyExchange::keECDHE_ECDSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     16,
     16,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caECDHE_ECDSA_AES_256_CBC_SHA,
     "ECDHE_ECDSA_AES_256_CBC_SHA",
     0xC00A,
     TScSuiteKeyExchange::keECDHE_ECDSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     32,
     16,
     TScHashAlgorithm::haSHA1,
     {TScSSLProtocol::spSsl3, TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
      TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caECDHE_ECDSA_AES_128_CBC_SHA256,
     "ECDHE_ECDSA_AES_128_CBC_SHA256",
     0xC023,
     TScSuiteKeyExchange::keECDHE_ECDSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     16,
     16,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spTls1, TScSSLProtocol::spTls11, TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caECDHE_ECDSA_AES_256_CBC_SHA384,
     "ECDHE_ECDSA_AES_256_CBC_SHA384",
     0xC024,
     TScSuiteKeyExchange::keECDHE_ECDSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmCBC,
     32,
     16,
     TScHashAlgorithm::haSHA2_384,
     {TScSSLProtocol::spTls1, TScSSLProtocol::spTls11, TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caECDHE_ECDSA_AES_128_GCM_SHA256,
     "ECDHE_ECDSA_AES_128_GCM_SHA256",
     0xC02B,
     TScSuiteKeyExchange::keECDHE_ECDSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmGCM,
     16,
     4,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caECDHE_ECDSA_AES_256_GCM_SHA384,
     "ECDHE_ECDSA_AES_256_GCM_SHA384",
     0xC02C,
     TScSuiteKeyExchange::keECDHE_ECDSA,
     &TCipher_Rijndael::Class,
     TCipherMode::cmGCM,
     32,
     4,
     TScHashAlgorithm::haSHA2_384,
     {TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caECDHE_ECDSA_CHACHA20_POLY1305_SHA256,
     "ECDHE_ECDSA_CHACHA20_POLY1305_SHA256",
     0xCCA9,
     TScSuiteKeyExchange::keECDHE_ECDSA,
     &TCipher_Chacha20Poly1305::Class,
     TCipherMode::cmGCM,
     32,
     12,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spTls12}},
    {TScSSLCipherAlgorithm::caAES_128_GCM_SHA256,
     "AES_128_GCM_SHA256",
     0x1301,
     TScSuiteKeyExchange::keTls13,
     &TCipher_Rijndael::Class,
     TCipherMode::cmGCM,
     16,
     12,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spTls13}},
    {TScSSLCipherAlgorithm::caAES_256_GCM_SHA384,
     "AES_256_GCM_SHA384",
     0x1302,
     TScSuiteKeyExchange::keTls13,
     &TCipher_Rijndael::Class,
     TCipherMode::cmGCM,
     32,
     12,
     TScHashAlgorithm::haSHA2_384,
     {TScSSLProtocol::spTls13}},
    {TScSSLCipherAlgorithm::caCHACHA20_POLY1305_SHA256,
     "CHACHA20_POLY1305_SHA256",
     0x1303,
     TScSuiteKeyExchange::keTls13,
     &TCipher_Chacha20Poly1305::Class,
     TCipherMode::cmGCM,
     32,
     12,
     TScHashAlgorithm::haSHA2_256,
     {TScSSLProtocol::spTls13}},
};

// The position is the numeric value of the TScSSLSignatureScheme, so entries may not be sorted or
// regrouped: 0x0807 stands after 0x080B, at index 12, and must stay there. A new scheme needs its
// code at the index of its enumerator.
constexpr uint16_t kSignatureSchemeCodes[kSignatureSchemeCount] = {
    0x0401, 0x0501, 0x0601, 0x0403, 0x0503, 0x0603, 0x0804, 0x0805,
    0x0806, 0x0809, 0x080A, 0x080B, 0x0807, 0x0201, 0x0203,
};

// The order matters, because DefaultCipherSuites copies it unchanged and the client offers suites
// in list order. The three TLS 1.3 suites come first, and the others all use an ephemeral key
// exchange. Inserting or moving an entry also changes what IsDefaultCipherSuites accepts.
constexpr TScSSLCipherAlgorithm kDefaultShort[] = {
    TScSSLCipherAlgorithm::caAES_256_GCM_SHA384,
    TScSSLCipherAlgorithm::caAES_128_GCM_SHA256,
    TScSSLCipherAlgorithm::caCHACHA20_POLY1305_SHA256,
    TScSSLCipherAlgorithm::caECDHE_RSA_AES_256_GCM_SHA384,
    TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_GCM_SHA256,
    TScSSLCipherAlgorithm::caECDHE_RSA_CHACHA20_POLY1305_SHA256,
    TScSSLCipherAlgorithm::caECDHE_ECDSA_AES_256_GCM_SHA384,
    TScSSLCipherAlgorithm::caECDHE_ECDSA_AES_128_GCM_SHA256,
    TScSSLCipherAlgorithm::caECDHE_ECDSA_CHACHA20_POLY1305_SHA256,
    TScSSLCipherAlgorithm::caDHE_RSA_AES_256_GCM_SHA384,
    TScSSLCipherAlgorithm::caDHE_RSA_AES_128_GCM_SHA256,
};

// Appended after kDefaultShort for the full list, so no suite may appear in both or it would be
// listed twice. The split is not by cipher mode alone: the two GCM suites with plain RSA key
// exchange are here, as they lack an ephemeral exchange. The RC4, single DES and anonymous suites
// are in neither list and enter a collection only when added explicitly.
constexpr TScSSLCipherAlgorithm kDefaultRest[] = {
    TScSSLCipherAlgorithm::caECDHE_RSA_AES_256_CBC_SHA,
    TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_CBC_SHA,
    TScSSLCipherAlgorithm::caECDHE_RSA_AES_256_CBC_SHA384,
    TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_CBC_SHA256,
    TScSSLCipherAlgorithm::caECDHE_RSA_3DES_168_CBC_SHA,
    TScSSLCipherAlgorithm::caECDHE_ECDSA_AES_256_CBC_SHA,
    TScSSLCipherAlgorithm::caECDHE_ECDSA_AES_128_CBC_SHA,
    TScSSLCipherAlgorithm::caECDHE_ECDSA_AES_256_CBC_SHA384,
    TScSSLCipherAlgorithm::caECDHE_ECDSA_AES_128_CBC_SHA256,
    TScSSLCipherAlgorithm::caECDHE_ECDSA_3DES_168_CBC_SHA,
    TScSSLCipherAlgorithm::caDHE_RSA_AES_256_CBC_SHA,
    TScSSLCipherAlgorithm::caDHE_RSA_AES_128_CBC_SHA,
    TScSSLCipherAlgorithm::caDHE_RSA_AES_256_CBC_SHA256,
    TScSSLCipherAlgorithm::caDHE_RSA_AES_128_CBC_SHA256,
    TScSSLCipherAlgorithm::caDHE_RSA_3DES_168_CBC_SHA,
    TScSSLCipherAlgorithm::caRSA_AES_256_GCM_SHA384,
    TScSSLCipherAlgorithm::caRSA_AES_128_GCM_SHA256,
    TScSSLCipherAlgorithm::caRSA_AES_256_CBC_SHA,
    TScSSLCipherAlgorithm::caRSA_AES_128_CBC_SHA,
    TScSSLCipherAlgorithm::caRSA_AES_256_CBC_SHA256,
    TScSSLCipherAlgorithm::caRSA_AES_128_CBC_SHA256,
    TScSSLCipherAlgorithm::caRSA_3DES_168_CBC_SHA,
};

// Works on the ASCII letters alone and does not depend on the locale, unlike std::toupper, which
// also must not be given a negative char. Bytes outside a to z pass through unchanged.
char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

// The index is not checked, so the value must be an enumerator that has a row; a number cast from
// outside has to be validated first. The reference points into the static table, so callers may
// keep it.
const TCipherSuiteInfo& CipherSuiteInfo(TScSSLCipherAlgorithm algorithm) {
  return kSuites[static_cast<size_t>(algorithm)];
}

// Gives the spelling with underscores and without a TLS_ prefix, which NameToCipherAlgorithm turns
// back into the same suite. The placeholder caNone yields "NONE" rather than an error.
std::string TCipherSuites::CipherAlgorithmToName(TScSSLCipherAlgorithm algorithm) {
  return CipherSuiteInfo(algorithm).Name;
}

// Brings the text to the table's spelling step by step, then scans for it. For example
// "tls-ecdhe-rsa-with-aes-128-gcm-sha256" becomes "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256", loses
// "WITH_" and then "TLS_", and matches "ECDHE_RSA_AES_128_GCM_SHA256". Nothing else is rewritten,
// so what is left has to equal a table name.
TScSSLCipherAlgorithm TCipherSuites::NameToCipherAlgorithm(std::string_view text) {
  std::string s(text);
  // This has to run before the two removals below, which look for upper case letters and
  // underscores only; "with-" would otherwise stay in the text.
  for (char& c : s) c = (c == '-') ? '_' : AsciiUpper(c);
  // The 5 is the length of "WITH_", whose trailing underscore goes too, so that the one before it
  // remains as the single separator. TLS 1.3 names have no such part and skip this step.
  if (size_t at = s.find("WITH_"); at != std::string::npos) s.erase(at, 5);
  // Only a leading "TLS_" is cut. The comparison is also valid for text shorter than four
  // characters, including empty text, which simply does not match.
  if (s.compare(0, 4, "TLS_") == 0) s.erase(0, 4);
  for (const TCipherSuiteInfo& row : kSuites) {
    // The scan includes row 0, so the text "NONE" is accepted and returns caNone. That result is a
    // successful parse here, not a sign of failure.
    if (CompareText(row.Name, s) == 0) return row.Algorithm;
  }
  // Unlike the lookup by code, an unknown name is an exception, so callers never have to test the
  // result for a missing suite.
  throw EScError(TScErrorCode::seInvalidCipherAlgorithm);
}

// Scans the whole table, as the codes are not in numeric order. No code occurs twice, so the first
// match is the only one: 0x1301 gives caAES_128_GCM_SHA256. A caller must compare the result with
// caNone before using the row, whose CipherClass is null.
TScSSLCipherAlgorithm TCipherSuites::CodeToCipherAlgorithm(uint16_t code) {
  // Row 0 is the placeholder with code 0000; starting the search there
  // makes 0000 answer caNone like every unknown code.
  for (const TCipherSuiteInfo& row : kSuites) {
    if (row.Code == code) return row.Algorithm;
  }
  return TScSSLCipherAlgorithm::caNone;
}

// Overwrites two bytes that already exist and never grows the buffer, so the caller sizes it
// beforehand. Nothing is written when the check fails.
void TCipherSuites::WriteCipherAlgorithmCode(TScSSLCipherAlgorithm algorithm, TBytes& buffer,
                                             size_t position) {
  // The first test protects the subtraction: with unsigned sizes, a position beyond the end would
  // wrap round to a huge remainder and pass. For a buffer of 5 bytes, position 3 leaves 2 and
  // fits, while position 4 leaves 1 and throws.
  if (position > buffer.size() || buffer.size() - position < 2) {
    throw EScError(TScErrorCode::seInvalidInputArgs);
  }
  const uint16_t code = CipherSuiteInfo(algorithm).Code;
  // The shift selects the high byte and the cast in the next line drops it, so 0xC02F is stored as
  // C0 then 2F whatever the byte order of the machine.
  buffer[position] = static_cast<uint8_t>(code >> 8);
  buffer[position + 1] = static_cast<uint8_t>(code);
}

// The index of the matching code is itself the enumerator: 0x0804 is found at index 6, so the
// scheme with the value 6 is returned. An unknown code is reported by value, not by exception.
TScSSLSignatureScheme TCipherSuites::CodeToSignatureScheme(uint16_t code) {
  for (int i = 0; i < kSignatureSchemeCount; ++i) {
    if (kSignatureSchemeCodes[i] == code) return static_cast<TScSSLSignatureScheme>(i);
  }
  return kUnknownSignatureScheme;
}

// The reverse of CodeToSignatureScheme, by direct index and without a range check. Compare a
// scheme with kUnknownSignatureScheme before passing it here.
uint16_t TCipherSuites::SignatureSchemeToCode(TScSSLSignatureScheme scheme) {
  return kSignatureSchemeCodes[static_cast<size_t>(scheme)];
}

// Goes through the named groups, which hold both curves and finite field groups, and accepts only
// the curves. A code that is unknown and a code of a finite field group raise the same error.
TScECName TCipherSuites::CodeToECName(uint16_t code) {
  TScKExNamedGroupType group;
  // The order of the two tests matters: group has no initial value, and the short circuit keeps
  // IsFiniteFieldGroup from reading it when the code was not found.
  if (!CodeToNamedGroup(code, group) || IsFiniteFieldGroup(group)) {
    throw EScError(TScErrorCode::seInvalidEllipticCurveName);
  }
  // The curve groups follow TScECName order.
  return static_cast<TScECName>(group);
}

// Uses the same numbering as CodeToECName in the other direction: a curve and its named group
// share one numeric value, so the cast is enough. Reordering either enum would silently change the
// codes.
uint16_t TCipherSuites::ECNameToCode(TScECName name) {
  return NamedGroupCode(static_cast<TScKExNamedGroupType>(name));
}

// Scans the curve table and returns the first row whose identifier matches. An identifier without
// a row raises an exception, so a returned curve is always one from the table.
TScECName TCipherSuites::OIdToECName(std::string_view oid) {
  for (const TScECCurveInfo& row : ECCurveInfos()) {
    if (CompareText(row.OId, oid) == 0) return row.Name;
  }
  throw EScError(TScErrorCode::seUnknownEllipticCurveId);
}

// Returns a string of its own, so the result does not depend on the table's storage.
std::string TCipherSuites::ECNameToOId(TScECName name) {
  return std::string(ECCurveInfo(name).OId);
}

// The same scan as OIdToECName over the SSHName column, with the same error for a name that has no
// row; the error alone does not tell which of the two lookups failed.
TScECName TCipherSuites::SSHNameToECName(std::string_view name) {
  for (const TScECCurveInfo& row : ECCurveInfos()) {
    if (CompareText(row.SSHName, name) == 0) return row.Name;
  }
  throw EScError(TScErrorCode::seUnknownEllipticCurveId);
}

// Reads the column that SSHNameToECName searches, so the two must keep using the same field for
// names to survive a round trip.
std::string TCipherSuites::ECNameToSSHName(TScECName name) {
  return std::string(ECCurveInfo(name).SSHName);
}

// The destructor calls this, and an earlier call is allowed too, since a repeat just writes zeros
// again and an empty IV has no bytes to clear. The ciphers and MACs are not touched; their own
// pointers release them after the destructor body.
void TCipherSuite::WipeIVs() {
  SecureZero(WriteIV.data(), WriteIV.size());
  SecureZero(ReadIV.data(), ReadIV.size());
}

// Setting the current value again does nothing and sends no notification. A new item starts as
// caNone, so assigning caNone to it also returns at once.
void TScSSLCipherSuiteItem::SetCipherAlgorithm(TScSSLCipherAlgorithm value) {
  if (value == algorithm_) return;
  Changing();
  // The assignment stands between the two calls so that Changing runs while the old suite is still
  // readable and Changed runs when the new one is.
  algorithm_ = value;
  Changed();
}

std::string TScSSLCipherSuiteItem::GetAsString() const {
  return TCipherSuites::CipherAlgorithmToName(algorithm_);
}

// Narrows a range over the text instead of copying it, then parses what is left. The cast to
// uint8_t in both loops matters where char is signed: bytes from 0x80 up would be negative, hence
// below 33, and would be trimmed as if they were blanks. Spaces inside the name stay and make it
// unknown.
void TScSSLCipherSuiteItem::SetAsString(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<uint8_t>(text[begin]) < 33) ++begin;
  while (end > begin && static_cast<uint8_t>(text[end - 1]) < 33) --end;
  // The name is parsed before the setter is entered, so an unknown name throws and the item keeps
  // its old suite. Text made only of blanks shrinks to an empty range and throws as well.
  SetCipherAlgorithm(
      TCipherSuites::NameToCipherAlgorithm(std::string_view(text).substr(begin, end - begin)));
}

// Takes a snapshot in collection order; later changes to the items do not reach it. Duplicates and
// items still at caNone are copied as they are.
std::vector<TScSSLCipherAlgorithm> TScSSLCipherSuites::GetCipherSuites() const {
  std::vector<TScSSLCipherAlgorithm> result;
  result.reserve(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i) result.push_back(Items(i)->CipherAlgorithm());
  return result;
}

// Builds a new vector on each call, so the caller may change it freely.
std::vector<TScSSLCipherAlgorithm> TScSSLCipherSuites::DefaultCipherSuites(bool shortList) {
  // Gives 11 for the short list and 11 + 22 = 33 for the full one. The vector is created at this
  // size because std::copy writes into existing elements and does not append.
  const size_t count = std::size(kDefaultShort) + (shortList ? 0 : std::size(kDefaultRest));
  std::vector<TScSSLCipherAlgorithm> result(count);
  // The returned iterator points just past the last copied suite, at index 11, which is where the
  // second list continues.
  const auto rest = std::copy(std::begin(kDefaultShort), std::end(kDefaultShort), result.begin());
  if (!shortList) std::copy(std::begin(kDefaultRest), std::end(kDefaultRest), rest);
  return result;
}

// Wraps the clearing and all additions in one update, closed on both the normal and the failing
// path.
void TScSSLCipherSuites::FillDefault(bool shortList) {
  BeginUpdate();
  try {
    // The old content goes first and is not restored: if an addition throws, the collection is
    // left with the suites added so far.
    Clear();
    for (TScSSLCipherAlgorithm a : DefaultCipherSuites(shortList)) AddSuite(a);
  } catch (...) {
    // Without this call an exception would leave the BeginUpdate above unmatched. The exception is
    // then passed on unchanged.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Compares lengths and then elements in order, so two swapped suites, a duplicate or one extra
// entry give false. The flag must name the list that is meant: a collection filled with all 33
// suites is not the default when shortList is true.
bool TScSSLCipherSuites::IsDefaultCipherSuites(const TScSSLCipherSuites& suites, bool shortList) {
  return suites.GetCipherSuites() == DefaultCipherSuites(shortList);
}

}  // namespace orvelle
