#pragma once

// The certificates of a PKCS #12 file (RFC 7292), as other programs export
// them: `openssl pkcs12 -export` with its defaults (PBES2, PBKDF2 and
// AES-256-CBC, an HMAC-SHA-256 integrity check) or with -legacy (RC2 and
// triple DES under the PKCS #12 derivation, HMAC-SHA-1), a certificate store
// exported with its keys, a browser's or a mail program's personal
// certificate.
//
// What is read: a PFX of version 3 whose authenticated safe is plain data
// (the password integrity mode), its MAC when there is one (HMAC over SHA-1
// or SHA-2, keyed by the derivation of RFC 7292 Appendix B), and each
// ContentInfo of the safe: plain data, or encrypted data under
//   - the PKCS #12 password-based schemes of RFC 7292 Appendix C: 3-key and
//     2-key triple DES, 128-bit and 40-bit RC2, 128-bit and 40-bit RC4;
//   - PBES2 (RFC 8018) with PBKDF2 over HMAC-SHA-1 or SHA-2 and AES-128,
//     AES-192, AES-256 or triple DES in CBC mode.
// Every bag is framed; certificate bags holding an X.509 certificate are
// taken, in file order, nested bags included. Keys, CRLs and secrets are
// passed over: no key is ever decrypted.
//
// Not read (EScError seUnsupportedKeyEncryption names it): the public-key
// integrity and privacy modes (signed or enveloped data), other schemes and
// digests (PBMAC1 among them). The file is read as DER, as the exporting
// programs write it: BER's constructed OCTET STRINGs and indefinite lengths
// inside explicit tags are not, and such a file is reported broken.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "security/runtime/bytes.h"
#include "security/runtime/types.h"

namespace orvelle {

// The password a file is opened with. An empty password and no password
// are not the same to the PKCS #12 derivation: the empty text becomes the
// BMPString terminator (two zero octets), no password becomes no octets at
// all. (PBES2 takes UTF-8 octets, so there the two agree.) A program that
// exports "without a password" uses one or the other, so a reader without
// a password to ask for tries the empty password first and then none.
class TPKCS12Password {
 public:
  // No password at all.
  static TPKCS12Password None();
  // A password given as UTF-8 text; "" is the empty password. The text is
  // copied into a wiping container.
  static TPKCS12Password FromUtf8(std::string_view text);

  bool IsNone() const { return none_; }
  // The password's UTF-8 octets (empty for None and for the empty password).
  const TSecureBytes& Utf8() const { return utf8_; }

 private:
  TPKCS12Password() = default;

  bool none_ = true;
  TSecureBytes utf8_;
};

// One certificate of the file.
struct TPKCS12Certificate {
  // The certificate's DER as the file holds it (not checked here: the
  // caller decodes it as any certificate).
  TBytes Der;
  // The bag's friendlyName attribute as UTF-8; '' when it has none.
  std::string FriendlyName;
};

// The iteration counts of every key derivation of one read, together (each
// counted once per hash block it derives), at most: a file asking for more
// is refused before any of that work, so a hostile file cannot hold the
// program for more than a second or two. Exporting programs use a few
// thousand; `openssl pkcs12 -iter 1000000` still reads.
inline constexpr int64_t kMaxPKCS12Iterations = 2000000;
// Safe contents nested in bags, at most.
inline constexpr int kMaxPKCS12Nesting = 8;

// Whether Data starts as a PKCS #12 file (PFX), whatever its length:
// SEQUENCE, then INTEGER 3.
bool StartsAsPFX(std::span<const uint8_t> data);

// The X.509 certificates of the PKCS #12 file `data`, in file order; empty
// when it holds none. Raises EScError:
//   seWrongPKCS12Context: the data is not a PKCS #12 file at all;
//   sePKCS12DataBroken: a PKCS #12 file whose structure is damaged (cut
//     short, a wrong length, a missing part), with what is wrong;
//   sePasswordNotSpecified: the integrity check failed, or encrypted data
//     did not decrypt, under this password: another password is needed, or
//     the file was changed;
//   seUnsupportedKeyEncryption: the file uses what is not read here (see
//     above), or asks for more than kMaxPKCS12Iterations, with what it is.
std::vector<TPKCS12Certificate> ReadPKCS12Certificates(std::span<const uint8_t> data,
                                                       const TPKCS12Password& password);

}  // namespace orvelle
