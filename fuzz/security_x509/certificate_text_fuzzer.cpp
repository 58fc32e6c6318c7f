// Feeds arbitrary text to the reader of the certificate stores' files.
// Reading never raises. A text that reads whole (no block skipped, none of
// another label) is written back, in each line end, and read again: the
// same certificates under the same names, nothing skipped, the line end
// kept, and nothing of the written text that a store would lose by writing
// it back. Anything else (a crash, a hang, a sanitizer report, an
// exception, a difference) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "security/x509/stores/certificate_text.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvelle;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TScCertificateText read = ParseCertificateText(text);
  (void)WhatAWriteWouldLose(text, read.Certificates);
  if (read.Skipped != 0 || read.OtherBlocks != 0) return 0;
  for (const std::string_view lineEnd : {"\n", "\r\n", "\r"}) {
    const std::string written = CertificateText(read.Certificates, lineEnd);
    const TScCertificateText again = ParseCertificateText(written);
    Check(again.Skipped == 0 && again.OtherBlocks == 0 && !again.Der);
    Check(again.Certificates.size() == read.Certificates.size());
    for (size_t i = 0; i < read.Certificates.size(); ++i) {
      Check(again.Certificates[i].FriendlyName == read.Certificates[i].FriendlyName);
      Check(again.Certificates[i].Der == read.Certificates[i].Der);
    }
    Check(written.empty() || LineEndOf(written) == lineEnd);
    Check(WhatAWriteWouldLose(written, again.Certificates).Line == 0);
  }
  return 0;
}
