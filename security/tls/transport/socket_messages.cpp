/*
 * Turns message templates and system error codes into the transport's error texts. Both
 * SocketCallMessage forms look up the system's text for the code and pass it to
 * FormatSocketMessage.
 */
#include "security/tls/transport/socket_messages.h"

#include <cstdint>
#include <cstdio>

#include "security/runtime/system_error.h"

namespace orvelle {

std::string FormatSocketMessage(std::string_view format, std::initializer_list<std::string> texts,
                                int code) {
  std::string out;
  out.reserve(format.size() + 64);
  auto next = texts.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      char spec = format[i + 1];
      // Once the texts run out, a further "%s" is copied literally. Inserted text is not scanned
      // again, so a '%' in a host name stays as it is.
      if (spec == 's' && next != texts.end()) {
        out += *next++;
        ++i;
        continue;
      }
      if (spec == 'd') {
        out += std::to_string(code);
        ++i;
        continue;
      }
      if (spec == 'X') {
        char hex[16];
        // Code 110 gives "6E"; -1 gives "FFFFFFFF".
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(static_cast<uint32_t>(code)));
        out += hex;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

std::string SocketCallMessage(std::string_view format, int code) {
  return FormatSocketMessage(format, {SystemErrorText(code)}, code);
}

std::string SocketCallMessage(std::string_view format, const std::string& host, int code) {
  // Host comes first to match the templates; one with a single "%s" leaves the system's text
  // unused.
  return FormatSocketMessage(format, {host, SystemErrorText(code)}, code);
}

}  // namespace orvelle
