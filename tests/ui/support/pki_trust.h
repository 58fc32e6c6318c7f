#pragma once

// For window tests that check hosts against loopback `openssl s_server`
// peers serving the test PKI: trusts only that PKI while it lives, pins the
// clock to it and resolves "localhost" (and "a.localhost") to the loopback
// address the servers listen on.

#include <memory>
#include <optional>

#include "core/startup.h"
#include "security/runtime/name_resolver.h"
#include "security/tls/support/test_pki.h"
#include "tests/support/scoped_env.h"

namespace orvelle::testing {

class PkiTrust {
 public:
  PkiTrust() {
    FinalizeSecurityServices();
    certFile_.emplace("SSL_CERT_FILE", tls_test::TestPki::Bundle());
    caDir_.emplace("ORVELLE_CA_DIR", std::nullopt);
    InitializeSecurityServices();
    auto resolver = std::make_shared<StaticNameResolver>();
    resolver->Add("localhost", "127.0.0.1");
    resolver->Add("a.localhost", "127.0.0.1");
    resolver->Add("localhost.", "127.0.0.1");
    previous_ = SetNameResolver(resolver);
  }
  ~PkiTrust() {
    SetNameResolver(previous_);
    FinalizeSecurityServices();
    // The trust the process had, before the services read it again.
    certFile_.reset();
    caDir_.reset();
    InitializeSecurityServices();
  }
  PkiTrust(const PkiTrust&) = delete;
  PkiTrust& operator=(const PkiTrust&) = delete;

 private:
  std::shared_ptr<INameResolver> previous_;
  std::optional<orvelle_test::ScopedEnv> certFile_, caDir_;
  tls_test::PkiClock clock_;
};

}  // namespace orvelle::testing
