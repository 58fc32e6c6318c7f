// cert_dump: prints every certificate of a PEM or DER file as one JSON
// object per line, for reproducing certificate problems by hand.
//
//   cert_dump FILE      (FILE may be "-" for standard input)
//
// Fields: subject, issuer, serial (upper-case hexadecimal), not_before and
// not_after (UTC, ISO 8601), sha256 (lower-case pairs joined by ":"),
// key_algorithm, key_bits, signature_algorithm, sans, self_signed,
// extensions (dotted identifiers). Fields this program cannot read yet print
// null. A certificate that does not decode prints {"index": n, "error": ...}.
// The exit status is 1 when the file holds no certificate or one failed.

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
#include "security/x509/asn_utils.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/decode_limits.h"
#include "security/x509/distinguished_name.h"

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

std::string Describe(const TBytes& der) {
  TScASN1Compiler c;
  c.SetMaxElements(kX509MaxElements);
  if (!c.Decode(TScASN1Description::asn1_CERTIFICATE_DESC, der)) {
    throw Exception("not an X.509 certificate");
  }
  TScDistinguishedName subject;
  TScDistinguishedName issuer;
  TScASNUtils::DecodeDistinguishedName(subject, c.GetLexem("Subject"));
  TScASNUtils::DecodeDistinguishedName(issuer, c.GetLexem("Issuer"));
  TScASN1AlgorithmIdentifier signature;
  signature.Decode(c.GetLexem("Signature"));
  TScASN1AlgorithmIdentifier key;
  key.Decode(c.GetLexem("SubjectPublicKeyInfo")->FindLexem("Algorithm"));
  TScExtensions extensions;
  TScASNUtils::DecodeExtensions(extensions, c.GetLexem("Extensions"));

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

  const TBytes digest = CipherFactory::CreateHash(TScHashAlgorithm::haSHA2_256)->ComputeHash(der);
  std::string out = "{";
  out += "\"subject\":" + Json(subject.GetText());
  out += ",\"issuer\":" + Json(issuer.GetText());
  out += ",\"serial\":" + Json(SerialText(c.GetLexem("SerialNumber")->GetContent()));
  out += ",\"not_before\":" + Json(IsoUtc(c.GetLexem("NotBefore")->GetAsUtcDateTime()));
  out += ",\"not_after\":" + Json(IsoUtc(c.GetLexem("NotAfter")->GetAsUtcDateTime()));
  out += ",\"sha256\":" + Json(BytesToHexWithSeparator(digest, ":"));
  out += ",\"key_algorithm\":" + Json(KeyAlgorithmName(key.Algorithm().Value()));
  out += ",\"key_bits\":null";
  out += ",\"signature_algorithm\":" + Json(signature.Algorithm().GetDisplayName());
  out += ",\"sans\":" + sans;
  out += ",\"self_signed\":null";
  out += ",\"extensions\":" + oids;
  return out + "}";
}

// Every certificate block of PEM text, or the whole input as one DER
// certificate.
std::vector<TBytes> Certificates(const std::string& input) {
  std::vector<TBytes> certs;
  if (input.find("-----BEGIN ") == std::string::npos) {
    if (!input.empty()) certs.emplace_back(input.begin(), input.end());
    return certs;
  }
  size_t at = 0;
  while ((at = input.find("-----BEGIN ", at)) != std::string::npos) {
    const size_t labelStart = at + 11;
    const size_t labelEnd = input.find("-----", labelStart);
    if (labelEnd == std::string::npos) break;
    const std::string label = input.substr(labelStart, labelEnd - labelStart);
    const std::string end = "-----END " + label + "-----";
    const size_t bodyStart = labelEnd + 5;
    const size_t stop = input.find(end, bodyStart);
    if (stop == std::string::npos) break;
    if (label == "CERTIFICATE" || label == "X509 CERTIFICATE" || label == "TRUSTED CERTIFICATE") {
      certs.push_back(TBase64::Decode(std::string_view(input).substr(bodyStart, stop - bodyStart)));
    }
    at = stop + end.size();
  }
  return certs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: cert_dump FILE   (PEM or DER; - reads standard input)\n";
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
  const std::vector<TBytes> certs = Certificates(input);
  int failed = 0;
  for (size_t i = 0; i < certs.size(); ++i) {
    try {
      std::cout << Describe(certs[i]) << "\n";
    } catch (const std::exception& e) {
      ++failed;
      std::cout << "{\"index\":" << i << ",\"error\":" << Json(e.what()) << "}\n";
    }
  }
  if (certs.empty()) std::cerr << "cert_dump: no certificate in " << argv[1] << "\n";
  return certs.empty() || failed > 0 ? 1 : 0;
}
