// Feeds arbitrary octets to the handshake message readers and the hello
// extension parser, both as one handshake message and as a bare extension
// block, in client and in server role and as the block of each message that
// carries one, then writes what was read. Parsing may fail with EScError (or
// the plain Exception of an index or key check); anything else (a crash, a
// sanitizer report, a hang) is a finding.

#include <cstddef>
#include <cstdint>
#include <span>

#include "security/runtime/exceptions.h"
#include "security/tls/hello_extensions.h"

namespace {

using namespace orvelle;

void ReadExtensions(std::span<const uint8_t> bytes, bool serverRole, TExtensionMessage in) {
  // The bytes after a 4-byte message header.
  TBytes message(bytes.size() + 4);
  message[0] = 2;
  const size_t n = std::min<size_t>(bytes.size(), 0xFFFFFF);
  message[1] = static_cast<uint8_t>(n >> 16);
  message[2] = static_cast<uint8_t>(n >> 8);
  message[3] = static_cast<uint8_t>(n);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), message.begin() + 4);
  try {
    THandshakeMessage m = THandshakeMessage::CreateReceived(message, 0);
    TTLSHelloExtensions list;
    list.ReadFrom(m, serverRole, in);
    // What was read must write back without failing on its own data.
    THandshakeMessage out;
    out.StartMessage(THandshakeType::htClientHello);
    list.WriteTo(out, serverRole, TScSSLProtocol::spTls12);
  } catch (const Exception&) {
  }
}

void ReadMessages(std::span<const uint8_t> bytes) {
  // Every message the bytes hold, read with the plain readers.
  TBytes data(bytes.begin(), bytes.end());
  int offset = 0;
  try {
    while (static_cast<size_t>(offset) + 4 <= data.size()) {
      THandshakeMessage m = THandshakeMessage::CreateReceived(data, offset);
      while (m.Remaining() >= 3) {
        const int n = m.ReadByte() % 8;
        TScopedReadLimit limit(m, std::min(n, m.Remaining()));
        (void)m.ReadBytes(m.Remaining());
      }
      offset = m.BodyEnd();
    }
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  // The selector's other bits name the message whose block it is.
  constexpr int kMessages = static_cast<int>(TExtensionMessage::emLegacyServerHello) + 1;
  const auto in = static_cast<TExtensionMessage>(data[0] / 3 % kMessages);
  switch (data[0] % 3) {
    case 0:
      ReadExtensions(rest, false, in);
      break;
    case 1:
      ReadExtensions(rest, true, in);
      break;
    default:
      ReadMessages(rest);
      break;
  }
  return 0;
}
