#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle {

// Limits of a host list read from a file.
inline constexpr size_t kMaxHostImportFileSize = 16u * 1024u * 1024u;
inline constexpr int32_t kDefaultImportPort = 443;
// The ports a host may have.
inline constexpr int32_t kMinPort = 1;
inline constexpr int32_t kMaxPort = 65535;

// One host of an imported list.
struct THostImportEntry {
  std::string Address;
  int32_t Port = kDefaultImportPort;

  friend bool operator==(const THostImportEntry&, const THostImportEntry&) = default;
};

// A host written with or without its port, as a line of a host list holds
// it and as the table shows it: "name", "name:port", "[address]" or
// "[address]:port" (an IPv6 address with a port goes in brackets).
struct THostAndPort {
  std::string Address;
  // 0 when the text names no port.
  int32_t Port = 0;

  friend bool operator==(const THostAndPort&, const THostAndPort&) = default;
};

// The port Text names: a whole number from 1 to 65535, written as a number
// setting is (a "+" and leading zeros allowed, no blanks); 0 for any other
// text.
int32_t ParsePort(std::string_view text);

// Splits Text, trimmed of characters below code 33, into its address and
// port. Brackets around an address are dropped. A port that is not a whole
// number from 1 to 65535 counts as none, and the whole text is then the
// address (so an IPv6 address without brackets is taken whole).
THostAndPort SplitHostAndPort(std::string_view text);

// The hosts of a list, one per line: "name", "name:port" or "name,port"
// (blanks around both allowed after a comma); an IPv6 address with a port is
// written in brackets, "[2001:db8::1]:8443" (as the table shows it), and
// brackets around an address alone are dropped. Empty lines and lines
// starting with "#" are skipped. A byte-order mark at the start is dropped, ill-formed
// UTF-8 becomes U+FFFD, lines end at LF, CR LF or CR. A port that is not a
// whole number from 1 to 65535 counts as none: after a comma the address
// stays with port 443, after a colon the whole line is the address with port
// 443 (so an IPv6 address without a port is taken whole). Linear in the
// text's size.
std::vector<THostImportEntry> ParseHostImportText(std::string_view text);

// Reads a host list file whole. Raises Exception naming the file when it
// cannot be read or is larger than kMaxHostImportFileSize.
std::string ReadHostImportFile(const std::string& fileName);

}  // namespace orvelle
