/*
 * Converts between decoded distinguished names and the two text forms openssl prints, so tests can
 * compare names with the tool's output. One direction writes a name in the RFC 2253 form, last RDN
 * first, with escapes applied. The other reads the one-line form into RDNs in the order printed,
 * with quotes and escapes undone. The writer takes its short names from a small table of dotted
 * types and prints the dotted type itself when the table has no entry.
 */
#include "security/x509/support/openssl_names.h"

#include <cstdio>
#include <map>

namespace orvelle::x509_test {

namespace {

std::string Escape2253(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    // A '#' is special only as the first character and a space only as the first or last; the rest
    // are special anywhere.
    const bool special = c == ',' || c == '+' || c == '"' || c == '\\' || c == '<' || c == '>' ||
                         c == ';' || (i == 0 && (c == '#' || c == ' ')) ||
                         (i + 1 == value.size() && c == ' ');
    if (c < 0x20 || c >= 0x80) {
      // Room for the backslash, two hex digits and the terminating NUL.
      char hex[4];
      std::snprintf(hex, sizeof hex, "\\%02X", c);
      out += hex;
    } else {
      if (special) out += '\\';
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Appends the character behind a backslash at `i` and moves `i` past it.
void Unescape(const std::string& s, size_t& i, std::string& out) {
  // Two hex digits are tried first, so \C3 becomes the one octet C3, while "\," becomes a plain
  // comma. A lone backslash at the end adds nothing, but i still advances so that the callers'
  // loops finish.
  if (i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
    out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
    i += 3;
  } else if (i + 1 < s.size()) {
    out += s[i + 1];
    i += 2;
  } else {
    ++i;
  }
}

}  // namespace

std::string OpenSslShortName(const std::string& dotted) {
  static const std::map<std::string, std::string> names = {
      {"2.5.4.3", "CN"},
      {"2.5.4.6", "C"},
      {"2.5.4.7", "L"},
      {"2.5.4.8", "ST"},
      {"2.5.4.10", "O"},
      {"2.5.4.11", "OU"},
      {"2.5.4.5", "serialNumber"},
      {"2.5.4.97", "organizationIdentifier"},
      {"1.2.840.113549.1.9.1", "emailAddress"},
      {"0.9.2342.19200300.100.1.25", "DC"},
  };
  auto it = names.find(dotted);
  return it == names.end() ? std::string() : it->second;
}

std::string ToOpenSslRfc2253(const TScDistinguishedName& name) {
  std::string out;
  for (int r = name.GetCount() - 1; r >= 0; --r) {
    const TScRelativeDistinguishedName* rdn = name.RDNs().Items(r);
    for (int a = rdn->GetCount() - 1; a >= 0; --a) {
      // The highest index is the first attribute visited in an RDN, so it gets the comma and the
      // others get a plus. C=DE followed by an RDN of CN=a and O=b prints as O=b+CN=a,C=DE.
      if (!out.empty()) out += a == rdn->GetCount() - 1 ? "," : "+";
      const TScASN1Attribute* attr = rdn->GetValue(a);
      std::string sn = OpenSslShortName(attr->Type().Value());
      out += sn.empty() ? attr->Type().Value() : sn;
      out += '=';
      out += Escape2253(attr->GetValueText());
    }
  }
  return out;
}

std::vector<OpenSslRdn> ParseOpenSslOneLine(const std::string& line) {
  std::vector<OpenSslRdn> rdns;
  if (line.empty()) return rdns;
  rdns.emplace_back();
  size_t i = 0;
  while (i < line.size()) {
    const size_t eq = line.find(" = ", i);
    // An attribute without " = " rejects the whole line, dropping the RDNs already read.
    if (eq == std::string::npos) return {};
    OpenSslAttribute attr{line.substr(i, eq - i), {}};
    i = eq + 3;
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\') {
          Unescape(line, i, attr.Value);
        } else {
          attr.Value += line[i++];
        }
      }
      ++i;  // the closing quote
    } else {
      // An unquoted value ends only at a separator with its spaces, so "a,b" or "a+b" stays whole.
      while (i < line.size() && line.compare(i, 2, ", ") != 0 && line.compare(i, 3, " + ") != 0) {
        if (line[i] == '\\') {
          Unescape(line, i, attr.Value);
        } else {
          attr.Value += line[i++];
        }
      }
    }
    rdns.back().push_back(attr);
    if (i >= line.size()) break;
    // A plus keeps filling the current RDN; a comma opens a new one. Other text here, such as
    // characters straight after a closing quote, makes the line malformed.
    if (line.compare(i, 3, " + ") == 0) {
      i += 3;
    } else if (line.compare(i, 2, ", ") == 0) {
      i += 2;
      rdns.emplace_back();
    } else {
      return {};
    }
  }
  return rdns;
}

}  // namespace orvelle::x509_test
