/*
 * Turns a host list into address and port entries. ReadHostImportFile yields a file's raw bytes;
 * ParseHostImportText takes such text, repairs its encoding, cuts it into lines and hands each to
 * ParseLine, which appends at most one entry. Lines without a comma go through SplitHostAndPort,
 * which tries the bracketed form before the plain one. Port 0 means "none" throughout, and an
 * entry then keeps its default port. Bad lines raise nothing; only reading the file throws.
 */
#include "core/host_import.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/storage/settings.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/string_utils.h"
#include "security/runtime/utf8.h"

namespace orvelle {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// "[address]" as the address inside the brackets (an IPv6 address written
// as in a URL); any other text as it is.
std::string_view Unbracketed(std::string_view address) {
  // The size test keeps a lone "[" from matching as both brackets; "[]" gives an empty address,
  // which ParseLine drops.
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
    return TrimControlChars(address.substr(1, address.size() - 2));
  }
  return address;
}

// "[address]" or "[address]:port" with a valid port: the address and no
// port or that port. False for any other text.
bool SplitBracketed(std::string_view text, THostAndPort& host) {
  if (text.empty() || text.front() != '[') return false;
  const size_t close = text.find(']');
  if (close == std::string_view::npos) return false;
  const std::string_view rest = text.substr(close + 1);
  int32_t port = 0;
  if (!rest.empty()) {
    if (rest.front() != ':') return false;
    port = ParsePort(rest.substr(1));
    // Host is written only after every test has passed, so the caller can go on with it untouched:
    // "[::1]:99999" ends up whole as the address, without a port.
    if (port == 0) return false;
  }
  host.Address = std::string(Unbracketed(text.substr(0, close + 1)));
  host.Port = port;
  return true;
}

void ParseLine(std::string_view raw, std::vector<THostImportEntry>& out) {
  const std::string_view line = TrimControlChars(raw);
  if (line.empty() || line.front() == '#') return;
  THostImportEntry entry;
  // The comma is looked for first, so "::1,8443" needs no brackets: address "::1", port 8443.
  if (const size_t comma = line.find(','); comma != std::string_view::npos) {
    entry.Address = std::string(Unbracketed(TrimControlChars(line.substr(0, comma))));
    if (const int32_t port = ParsePort(TrimControlChars(line.substr(comma + 1)))) {
      entry.Port = port;
    }
  } else {
    THostAndPort host = SplitHostAndPort(line);
    entry.Address = std::move(host.Address);
    if (host.Port != 0) entry.Port = host.Port;
  }
  if (!entry.Address.empty()) out.push_back(std::move(entry));
}

}  // namespace

int32_t ParsePort(std::string_view text) {
  int value = 0;
  // 0 can stand for "no port" because it lies below kMinPort.
  if (!TryParseSettingInt(text, value) || value < kMinPort || value > kMaxPort) return 0;
  return value;
}

THostAndPort SplitHostAndPort(std::string_view input) {
  const std::string_view text = TrimControlChars(input);
  THostAndPort host;
  // "[2001:db8::1]:8443": the colons inside the brackets are the address's.
  if (SplitBracketed(text, host)) return host;
  // Splitting at the first colon keeps a bare IPv6 address whole: "2001:db8::1" leaves "db8::1",
  // which is no port.
  if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
    if (const int32_t port = ParsePort(text.substr(colon + 1))) {
      host.Address = std::string(TrimControlChars(text.substr(0, colon)));
      host.Port = port;
      return host;
    }
  }
  host.Address = std::string(text);
  return host;
}

std::vector<THostImportEntry> ParseHostImportText(std::string_view input) {
  // Declared outside the branch because text points into it for the rest of the function.
  std::string sanitized;
  std::string_view text = input;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  if (!IsValidUtf8(text)) {
    sanitized = SanitizeUtf8(text);
    text = sanitized;
  }
  std::vector<THostImportEntry> entries;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    ParseLine(text.substr(start, end - start), entries);
    if (end == text.size()) break;
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return entries;
}

std::string ReadHostImportFile(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) {
    // Saved first: building the message could change errno.
    const int error = errno;
    throw Exception(FormatMessage("Cannot open file \"%s\". %s",
                                  {fileName, std::string(std::strerror(error))}));
  }
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 0) {
    throw Exception(FormatMessage("Cannot read file \"%s\".", {fileName}));
  }
  // Tested before the buffer is allocated; a file of exactly the limit passes.
  if (static_cast<uint64_t>(size) > kMaxHostImportFileSize) {
    throw Exception(
        FormatMessage("The file \"%s\" is larger than %d MB.",
                      {fileName, static_cast<long long>(kMaxHostImportFileSize >> 20)}));
  }
  std::string text(static_cast<size_t>(size), '\0');
  file.seekg(0);
  file.read(text.data(), size);
  // A short read also sets the fail state, so a file that shrank meanwhile raises instead of
  // returning text padded with zero bytes.
  if (!file) {
    throw Exception(FormatMessage("Cannot read file \"%s\".", {fileName}));
  }
  return text;
}

}  // namespace orvelle
