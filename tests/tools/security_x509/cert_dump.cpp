// cert_dump: prints every certificate of a PEM or DER file as one JSON
// object per line, for reproducing certificate problems by hand.
//
//   cert_dump FILE           (FILE may be "-" for standard input)
//   cert_dump --store NAME   (the system store "Root" or "CA", as the TLS
//                             client's chain check sees it)
//
// Fields: subject, issuer, serial (upper-case hexadecimal), not_before and
// not_after (UTC, ISO 8601), sha256 (lower-case pairs joined by ":"),
// key_algorithm, key_bits, signature_algorithm, sans, self_signed,
// extensions (dotted identifiers). A key this program cannot read prints
// null bits. A certificate that does not decode prints
// {"index": n, "error": ...}. The exit status is 1 when there is no
// certificate or one failed.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/base64.h"
#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/hex.h"
#include "security/x509/algorithm_identifier.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/certificate_list.h"
#include "security/x509/decode_limits.h"
#include "security/x509/distinguished_name.h"
#include "security/x509/stores/system_cert_storage.h"
#include "security/x509/stores/trust_bundle.h"

namespace {

using namespace orvelle;

std::string Json(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The serial number as openssl prints it: the magnitude in upper-case
// hexadecimal, "-" in front of a negative number.
std::string SerialText(std::span<const uint8_t> content) {
  if (content.empty()) return "00";
  if ((content[0] & 0x80) == 0) {
    size_t first = 0;
    while (first + 1 < content.size() && content[first] == 0) ++first;
    return Upper(BytesToHex(content.subspan(first)));
  }
  TBytes magnitude(content.begin(), content.end());  // two's complement negation
  unsigned carry = 1;
  for (size_t i = magnitude.size(); i-- > 0;) {
    const unsigned v = static_cast<uint8_t>(~magnitude[i]) + carry;
    magnitude[i] = static_cast<uint8_t>(v);
    carry = v >> 8;
  }
  size_t first = 0;
  while (first + 1 < magnitude.size() && magnitude[first] == 0) ++first;
  return "-" + Upper(BytesToHex(std::span<const uint8_t>(magnitude).subspan(first)));
}

std::string IsoUtc(TDateTime utc) {
  const TDateTimeParts p = DecodeDateTime(utc);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", p.Year, p.Month, p.Day, p.Hour,
                p.Minute, p.Second);
  return buf;
}

// The key algorithm of a SubjectPublicKeyInfo identifier, as the checker
// names it.
std::string KeyAlgorithmName(const std::string& oid) {
  if (oid == "1.2.840.113549.1.1.1" || oid == "1.2.840.113549.1.1.10") return "RSA";
  if (oid == "1.2.840.10040.4.1") return "DSA";
  if (oid == "1.2.840.10045.2.1" || oid == "1.3.101.110" || oid == "1.3.101.112") return "EC";
  return TScOId(oid).GetDisplayName();
}

// The display name of the signature algorithm; one outside the table keeps
// its dotted identifier.
std::string SignatureAlgorithmName(TScCertificate& cert) {
  try {
    return cert.GetSignatureAlgorithm()->Algorithm().GetDisplayName();
  } catch (const EScError&) {
  }
  TScASN1Compiler c;
  c.SetMaxElements(kX509MaxElements);
  c.Decode(TScASN1Description::asn1_CERTIFICATE_DESC, cert.RawData());
  TScASN1AlgorithmIdentifier plain;
  plain.Decode(c.GetLexem("Signature"));
  return plain.Algorithm().GetDisplayName();
}

std::string KeyBits(TScCertificate& cert) {
  try {
    return std::to_string(cert.GetKey()->GetBitCount());
  } catch (const EScError&) {
    return "null";
  }
}

std::string Describe(TScCertificate& cert) {
  TScExtensions& extensions = *cert.GetExtensions();

  std::string sans = "[";
  if (auto* san = extensions.FindExtensionByClass<TScCertSubjectAlternativeNameExtension>()) {
    for (int i = 0; i < san->Names().Count(); ++i) {
      if (i > 0) sans += ",";
      sans += Json(san->Names().GetName(i)->GetText());
    }
  }
  sans += "]";
  std::string oids = "[";
  for (int i = 0; i < extensions.Count(); ++i) {
    if (i > 0) oids += ",";
    oids += Json(extensions.GetExtension(i)->OId().Value());
  }
  oids += "]";

  std::string out = "{";
  out += "\"subject\":" + Json(cert.GetSubjectName()->GetText());
  out += ",\"issuer\":" + Json(cert.GetIssuerName()->GetText());
  out += ",\"serial\":" + Json(SerialText(HexToBytes(cert.GetSerialNumber())));
  out += ",\"not_before\":" + Json(IsoUtc(cert.GetNotBeforeUtc()));
  out += ",\"not_after\":" + Json(IsoUtc(cert.GetNotAfterUtc()));
  out += ",\"sha256\":" + Json(cert.GetFingerprint(TScHashAlgorithm::haSHA2_256));
  out += ",\"key_algorithm\":" + Json(KeyAlgorithmName(cert.GetPublicKeyAlgorithmOId()));
  out += ",\"key_bits\":" + KeyBits(cert);
  out += ",\"signature_algorithm\":" + Json(SignatureAlgorithmName(cert));
  out += ",\"sans\":" + sans;
  out += std::string(",\"self_signed\":") + (cert.GetSelfSigned() ? "true" : "false");
  out += ",\"extensions\":" + oids;
  return out + "}";
}

std::string Describe(const TBytes& der) {
  TScCertificate cert;
  try {
    cert.SetRawData(der);
  } catch (const EScError&) {
    throw Exception("not an X.509 certificate");
  }
  return Describe(cert);
}

// Prints the lines of every certificate; the number that failed.
template <class Next>
int PrintAll(size_t count, Next next) {
  int failed = 0;
  for (size_t i = 0; i < count; ++i) {
    try {
      std::cout << next(i) << "\n";
    } catch (const std::exception& e) {
      ++failed;
      std::cout << "{\"index\":" << i << ",\"error\":" << Json(e.what()) << "}\n";
    }
  }
  return failed;
}

int DumpStore(const std::string& name) {
  TScCryptoAPIStorage storage;
  storage.SetCertStoreName(name);
  std::shared_ptr<TScCertificateList> list = storage.GetCertificates();
  const int count = list->GetCount();
  const int failed = PrintAll(static_cast<size_t>(count), [&](size_t i) {
    return Describe(*list->GetCertificate(static_cast<int>(i)));
  });
  if (storage.SkippedCount() > 0) {
    std::cerr << "cert_dump: " << storage.SkippedCount() << " entries of the store skipped\n";
  }
  if (count == 0) std::cerr << "cert_dump: the store " << name << " is empty\n";
  return count == 0 || failed > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--store") return DumpStore(argv[2]);
  if (argc != 2) {
    std::cerr << "usage: cert_dump FILE   (PEM or DER; - reads standard input)\n"
                 "       cert_dump --store NAME   (Root or CA)\n";
    return 2;
  }
  std::string input;
  if (std::string_view(argv[1]) == "-") {
    input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
      std::cerr << "cert_dump: cannot open " << argv[1] << "\n";
      return 1;
    }
    input.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  const std::vector<TBytes> certs = ParseTrustBundle(input).Certificates;
  const int failed = PrintAll(certs.size(), [&](size_t i) { return Describe(certs[i]); });
  if (certs.empty()) std::cerr << "cert_dump: no certificate in " << argv[1] << "\n";
  return certs.empty() || failed > 0 ? 1 : 0;
}
