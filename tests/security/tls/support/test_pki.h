#pragma once

// The certificates of tests/security/tls/data/make_test_pki.sh
// (security/support/test_pki_files.h), a clock pinned to them, and a loopback
// `openssl s_server` that serves one of them. Shared by the chain-check
// tests and the certificate checker's tests.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "peer_process.h"
#include "security/runtime/date_time.h"
#include "security/runtime/types.h"
#include "security/support/test_pki_files.h"
#include "security/x509/certificate_status.h"

namespace orvelle::tls_test {

// The names of the statuses in Set, "[A,B]" in ordinal order.
inline std::string StatusNames(TScCertificateStatusSet set) {
  std::string out;
  for (int bit = 0; bit < 16; ++bit) {
    const auto status = static_cast<TScCertificateStatus>(bit);
    if (set.contains(status)) {
      out += std::string(out.empty() ? "" : ",") + CertificateStatusName(status);
    }
  }
  return "[" + out + "]";
}

using security_test::TestPki;

// Pins the clock an hour after the certificates were made, so their dates
// mean what the script says however old the folder is.
class PkiClock {
 public:
  explicit PkiClock(double extraDays = 0);
  ~PkiClock();
  PkiClock(const PkiClock&) = delete;
  PkiClock& operator=(const PkiClock&) = delete;

 private:
  std::shared_ptr<IClock> previous_;
};

// `openssl s_server` on 127.0.0.1 serving NAME.pem with NAME.key, followed
// by the certificates of ChainFile (a file of the folder, '' for none).
// Ended by its process id with the object.
class PkiServer {
 public:
  PkiServer(std::string_view name, std::string_view chainFile,
            std::vector<std::string> extraArgs = {});
  int Port() const { return port_; }
  bool Ok() const { return port_ > 0; }
  std::string Log() const { return ReadTextFile(dir_.File("server.log")); }
  // Whether the log shows Text within TimeoutMs: the server writes what
  // went wrong after the client has already seen the connection end, on a
  // busy machine seconds later.
  bool LogShows(std::string_view text, int timeoutMs = 60000) const;

 private:
  TempDir dir_;
  std::unique_ptr<PeerProcess> process_;
  int port_ = -1;
};

// `gnutls-serv` on loopback serving NAME.pem with NAME.key, with
// ExtraArgs (a priority string, --http or --echo, ...). It listens on every
// interface and never ends by itself: its life is bounded, and the tests
// talk to 127.0.0.1 only. Ended by its process id with the object.
class PkiGnutlsServer {
 public:
  // Whether gnutls-serv (and the timeout that bounds it) are installed.
  static bool Available();
  PkiGnutlsServer(std::string_view name, std::vector<std::string> extraArgs);
  int Port() const { return port_; }
  bool Ok() const { return port_ > 0; }
  std::string Log() const { return ReadTextFile(dir_.File("gnutls.log")); }

 private:
  TempDir dir_;
  std::unique_ptr<PeerProcess> process_;
  int port_ = -1;
};

}  // namespace orvelle::tls_test
