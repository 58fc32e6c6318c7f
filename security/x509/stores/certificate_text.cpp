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
// What a line may hold besides its text, as form: a write may drop it.
constexpr std::string_view kBlanks = " \t\r\n\v\f";
// What an editor puts at the start of a UTF-8 file, and cat of such files
// at the start of a line: no text, and form as blanks are.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

// Where the line end at At ends: "\r\n", "\n", or a "\r" alone (as old
// Macintosh files end their lines).
size_t LineEndStop(std::string_view text, size_t at) {
  return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
}

// The line of Text that starts at At, without its line end; At moves past
// both.
std::string_view TakeLine(std::string_view text, size_t& at) {
  const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
  const std::string_view line = text.substr(at, end - at);
  at = end < text.size() ? LineEndStop(text, end) : end;
  return line;
}

// Line without the blanks and byte order marks that Blanks holds at its
// start.
std::string_view WithoutIndent(std::string_view line, std::string_view blanks) {
  for (;;) {
    line.remove_prefix(std::min(line.find_first_not_of(blanks), line.size()));
    if (!line.starts_with(kByteOrderMark)) return line;
    line.remove_prefix(kByteOrderMark.size());
  }
}

// The name of the last "friendlyName: " line of the text between two
// blocks; '' when there is none.
std::string FriendlyNameIn(std::string_view gap) {
  std::string name;
  size_t at = 0;
  while (at < gap.size()) {
    const std::string_view line = WithoutIndent(TakeLine(gap, at), " \t");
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
    if (!WithoutIndent(text, kBlanks).empty()) {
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

std::string CertificateText(std::span<const TScNamedCertificate> certificates,
                            std::string_view lineEnd) {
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
  if (lineEnd == "\n") return text;
  std::string ended;
  ended.reserve(text.size() + text.size() / 32);
  for (const char c : text) {
    if (c == '\n') {
      ended += lineEnd;
    } else {
      ended += c;
    }
  }
  return ended;
}

std::string_view LineEndOf(std::string_view text) {
  const size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos) return "\n";
  // Carriage returns before a line feed end one line, as a text of
  // two-character line ends converted once more has them ("\r\r\n"):
  // written back with the first alone, no other tool would read its lines.
  const size_t feed = text.find_first_not_of('\r', end);
  if (feed != std::string_view::npos && text[feed] == '\n') return text.substr(end, feed + 1 - end);
  return text.substr(end, LineEndStop(text, end) - end);
}

namespace {

// A line of a certificate text as far as it counts for what a write keeps:
// its form (blanks, line ends, how Base64 is cut into lines) left out.
struct TTextPiece {
  enum class TKind : uint8_t { Name, Begin, Body, End, Other };
  TKind Kind = TKind::Other;
  // Name: the name as written; Begin, End: the label; Body: the Base64
  // text of the block without blanks; Other: the line without blanks
  // around it.
  std::string Text;
  size_t Line = 0;
};

std::string_view Trimmed(std::string_view line) {
  line = WithoutIndent(line, kBlanks);
  return line.substr(0, std::min(line.find_last_not_of(kBlanks) + 1, line.size()));
}

// The label of a begin or end line (Marker "-----BEGIN " or "-----END "),
// else nullopt.
std::optional<std::string_view> MarkerLabel(std::string_view line, std::string_view marker) {
  if (!line.starts_with(marker) || !line.ends_with(kDashes) ||
      line.size() < marker.size() + kDashes.size()) {
    return std::nullopt;
  }
  const std::string_view label =
      line.substr(marker.size(), line.size() - marker.size() - kDashes.size());
  if (label.find(kDashes) != std::string_view::npos) return std::nullopt;
  return label;
}

// The pieces of Text in order. A name is the text after "friendlyName: "
// as ParseCertificateText takes it (a blank at its end belongs to it); a
// block's Base64 lines become one piece, up to the line that ends it.
std::vector<TTextPiece> PiecesOf(std::string_view text) {
  std::vector<TTextPiece> pieces;
  std::optional<std::string> blockLabel;  // inside a block
  TTextPiece body;
  size_t at = 0;
  for (size_t number = 1; at < text.size(); ++number) {
    std::string_view line = TakeLine(text, at);
    const std::string_view trimmed = Trimmed(line);
    if (blockLabel) {
      if (MarkerLabel(trimmed, "-----END ") == *blockLabel) {
        pieces.push_back(std::move(body));
        pieces.push_back({TTextPiece::TKind::End, *blockLabel, number});
        blockLabel.reset();
        continue;
      }
      for (const char c : trimmed) {
        if (kBlanks.find(c) == std::string_view::npos) body.Text += c;
      }
      continue;
    }
    if (trimmed.empty() || trimmed == kBagAttributes.substr(0, kBagAttributes.size() - 1)) continue;
    line = WithoutIndent(line, " \t");
    if (line.starts_with(kFriendlyName)) {
      pieces.push_back(
          {TTextPiece::TKind::Name, std::string(line.substr(kFriendlyName.size())), number});
    } else if (const auto label = MarkerLabel(trimmed, kBegin)) {
      blockLabel = std::string(*label);
      body = {TTextPiece::TKind::Body, {}, number + 1};
      pieces.push_back({TTextPiece::TKind::Begin, *blockLabel, number});
    } else {
      pieces.push_back({TTextPiece::TKind::Other, std::string(trimmed), number});
    }
  }
  // A block without its end line: what was read of it stands as its body.
  if (blockLabel) pieces.push_back(std::move(body));
  return pieces;
}

bool SamePiece(const TTextPiece& piece, const TTextPiece& written) {
  if (piece.Kind != written.Kind) return false;
  if (piece.Kind == TTextPiece::TKind::Other) return false;  // never written
  if (piece.Kind == TTextPiece::TKind::Name) {
    return UnescapeName(piece.Text) == UnescapeName(written.Text);
  }
  return piece.Text == written.Text;
}

// What a piece of a text that a write would not give back is, in words.
std::string WhatPieceIs(const std::vector<TTextPiece>& pieces, size_t index) {
  const TTextPiece& piece = pieces[index];
  auto blockFollows = [&] {
    return std::any_of(pieces.begin() + static_cast<std::ptrdiff_t>(index), pieces.end(),
                       [](const TTextPiece& p) { return p.Kind == TTextPiece::TKind::Begin; });
  };
  switch (piece.Kind) {
    case TTextPiece::TKind::Name:
      return blockFollows() ? "a second friendly name of one certificate"
                            : "a friendly name after its last block";
    case TTextPiece::TKind::Begin:
      if (piece.Text == kTrustedCertificatePEMLabel)
        return "a trusted certificate's trust settings";
      // "X509 CERTIFICATE": a write labels every block "CERTIFICATE".
      if (IsCertificateLabel(piece.Text)) return "the label " + piece.Text;
      return "a block labelled " + piece.Text;
    case TTextPiece::TKind::Body:
    case TTextPiece::TKind::End:
      return "text inside a certificate block besides its certificate";
    case TTextPiece::TKind::Other:
      break;
  }
  if (piece.Text.starts_with('#')) return "a comment line";
  const bool blockBefore =
      std::any_of(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(index),
                  [](const TTextPiece& p) { return p.Kind == TTextPiece::TKind::Begin; });
  if (!blockFollows()) return "text after its last block";
  // "localKeyID: 01 02", as openssl writes a certificate's other attributes.
  const size_t colon = piece.Text.find(": ");
  if (colon != std::string::npos && colon > 0 &&
      piece.Text.substr(0, colon).find_first_of(kBlanks) == std::string::npos) {
    return "an attribute other than a friendly name";
  }
  return blockBefore ? "text between its blocks" : "text before its first block";
}

}  // namespace

TScWriteLoss WhatAWriteWouldLose(std::string_view text,
                                 std::span<const TScNamedCertificate> certificates) {
  const std::vector<TTextPiece> pieces = PiecesOf(text);
  const std::vector<TTextPiece> written = PiecesOf(CertificateText(certificates));
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i < written.size() && SamePiece(pieces[i], written[i])) continue;
    return {pieces[i].Line, WhatPieceIs(pieces, i)};
  }
  return {};
}

}  // namespace orvelle
