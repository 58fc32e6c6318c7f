// Feeds arbitrary octets to the PKCS #12 reader. The first octet picks the
// password: no password, the empty one, or "secret" (the password of the
// seeds, made by `openssl pkcs12 -export` with every iteration count 1).
// Reading may raise an Exception; anything else (a crash, a hang, a
// sanitizer report, another exception) is a finding. A file may ask for up
// to kMaxPKCS12Iterations of key derivation, some seconds of work: run with
// -timeout=30 or more.

#include <cstddef>
#include <cstdint>
#include <span>

#include "security/runtime/exceptions.h"
#include "security/x509/pkcs12.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvelle;
  if (size < 1) return 0;
  const TPKCS12Password password = data[0] % 3 == 0   ? TPKCS12Password::None()
                                   : data[0] % 3 == 1 ? TPKCS12Password::FromUtf8("")
                                                      : TPKCS12Password::FromUtf8("secret");
  try {
    for (const TPKCS12Certificate& certificate :
         ReadPKCS12Certificates(std::span<const uint8_t>(data + 1, size - 1), password)) {
      (void)certificate;
    }
  } catch (const Exception&) {
  }
  return 0;
}
