#include "security/x509/stores/certificate_text.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>

#include "security/runtime/base64.h"
#include "security/runtime/hex.h"
#include "security/x509/certificate.h"
#include "security/x509/stores/pem_text.h"

namespace orvelle {

namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kDashes = "-----";
constexpr std::string_view kBagAttributes = "Bag Attributes\n";
constexpr std::string_view kFriendlyName = "friendlyName: ";
// How CertificateText starts a name line.
constexpr std::string_view kNameLineStart = "    friendlyName: ";

bool IsCertificateLabel(std::string_view label) {
  return std::find(std::begin(kCertificatePEMLabels), std::end(kCertificatePEMLabels), label) !=
         std::end(kCertificatePEMLabels);
}

bool IsHexDigit(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// What a reader of the text takes for a block's begin or end line wherever
// it stands.
constexpr std::string_view kBlockMarkers[] = {kBegin, "-----END "};

bool StartsBlockMarker(std::string_view text) {
  return std::any_of(std::begin(kBlockMarkers), std::end(kBlockMarkers),
                     [text](std::string_view marker) { return text.starts_with(marker); });
}

// A name as one line that reads back as the name: "\" doubled; control
// characters, the first "-" of a block marker and a blank at the end (which
// editors strip) as "\xHH".
std::string EscapeName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const auto octet = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (octet < 0x20 || octet == 0x7F || StartsBlockMarker(name.substr(i)) ||
               (c == ' ' && i + 1 == name.size())) {
      out += "\\x" + BytesToHex(TBytes{octet});
    } else {
      out += c;
    }
  }
  return out;
}

// A "\" that starts no escape of EscapeName stands for itself, as in the
// names other tools write.
std::string UnescapeName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
               IsHexDigit(text[i + 2]) && IsHexDigit(text[i + 3])) {
      out += static_cast<char>(HexToBytes(text.substr(i + 2, 2))[0]);
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The line of Text that starts at At, with its line end; At moves past it.
std::string_view TakeLine(std::string_view text, size_t& at) {
  const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
  const std::string_view line = text.substr(at, end - at);
  at = end;
  return line;
}

// A name line as CertificateText writes it: the name as written, else
// nullopt.
std::optional<std::string_view> WrittenName(std::string_view line) {
  if (!line.starts_with(kNameLineStart) || !line.ends_with('\n')) return std::nullopt;
  line.remove_prefix(kNameLineStart.size());
  line.remove_suffix(1);
  return line;
}

// The name of the last "friendlyName: " line of the text between two
// blocks; '' when there is none.
std::string FriendlyNameIn(std::string_view gap) {
  std::string name;
  size_t at = 0;
  while (at < gap.size()) {
    std::string_view line = TakeLine(gap, at);
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    if (line.substr(0, kFriendlyName.size()) == kFriendlyName) {
      name = UnescapeName(line.substr(kFriendlyName.size()));
    }
  }
  return name;
}

}  // namespace

TScCertificateText ParseCertificateText(std::string_view text) {
  TScCertificateText result;
  if (text.find(kBegin) == std::string_view::npos) {
    if (!text.empty()) {
      result.Certificates.push_back({{}, TBytes(text.begin(), text.end())});
      result.Der = true;
    }
    return result;
  }
  size_t previousEnd = 0;  // where the text before the next block starts
  size_t at = 0;
  while ((at = text.find(kBegin, at)) != std::string_view::npos) {
    const size_t labelStart = at + kBegin.size();
    const size_t labelEnd = text.find(kDashes, labelStart);
    if (labelEnd == std::string_view::npos) {
      ++result.Skipped;  // a begin line cut off: nothing more to read
      break;
    }
    const std::string_view label = text.substr(labelStart, labelEnd - labelStart);
    const std::string endLine = "-----END " + std::string(label) + "-----";
    // Blocks do not nest: the end line stands before the next begin line,
    // so no search goes further and the reading stays linear. It stands
    // after the begin line's closing dashes, never in them: the block's
    // text lies between the two, as ExtractPEMBlock takes it.
    const size_t nextBegin = std::min(text.find(kBegin, labelEnd), text.size());
    const size_t end = text.substr(0, nextBegin).find(endLine, labelEnd + kDashes.size());
    const bool certificate = IsCertificateLabel(label);
    if (end == std::string_view::npos) {
      // No end line: this block is lost, but a later one may still be whole.
      if (certificate) {
        ++result.Skipped;
      } else {
        ++result.OtherBlocks;
      }
      at = labelEnd;
      continue;
    }
    if (certificate) {
      const TScPEMBlock block = ExtractPEMBlock(text.substr(at), label);
      TBytes der = TBase64::Decode(block.Body);
      if (label == kTrustedCertificatePEMLabel) der = CertificateOfTrustedBlock(std::move(der));
      if (der.empty()) {
        ++result.Skipped;
      } else {
        result.Certificates.push_back(
            {FriendlyNameIn(text.substr(previousEnd, at - previousEnd)), std::move(der)});
      }
    } else {
      ++result.OtherBlocks;
    }
    at = end + endLine.size();
    previousEnd = at;
  }
  return result;
}

std::string CertificateText(std::span<const TScNamedCertificate> certificates) {
  std::string text;
  for (const TScNamedCertificate& certificate : certificates) {
    if (!certificate.FriendlyName.empty()) {
      text += kBagAttributes;
      text += kNameLineStart;
      text += EscapeName(certificate.FriendlyName);
      text += '\n';
    }
    const TSecureBytes block = EncodePEMBlock(certificate.Der, "CERTIFICATE");
    text.append(block.begin(), block.end());
  }
  return text;
}

TScTextLine FirstLineNotWrittenBack(std::string_view text,
                                    std::span<const TScNamedCertificate> certificates) {
  const std::string written = CertificateText(certificates);
  size_t at = 0;
  size_t writtenAt = 0;
  for (size_t number = 1; at < text.size() || writtenAt < written.size(); ++number) {
    const std::string_view line = at < text.size() ? TakeLine(text, at) : std::string_view();
    const std::string_view ours =
        writtenAt < written.size() ? TakeLine(written, writtenAt) : std::string_view();
    if (line == ours) continue;
    const std::optional<std::string_view> name = WrittenName(line);
    const std::optional<std::string_view> ourName = WrittenName(ours);
    if (name && ourName && UnescapeName(*name) == UnescapeName(*ourName)) continue;
    return {number, line.substr(0, line.find_first_of("\r\n"))};
  }
  return {};
}

}  // namespace orvelle
