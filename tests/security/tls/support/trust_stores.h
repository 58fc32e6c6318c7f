#pragma once

// The system's trust stores of the TLS tests: "Root" read from a bundle
// file of the test's choice, "CA" from a folder or empty.

#include <optional>
#include <string>

#include "security/tls/system_cert_storages.h"
#include "security/x509/certificate_list.h"
#include "security/x509/stores/system_cert_storage.h"
#include "tests/support/scoped_env.h"

namespace orvelle::tls_test {

using orvelle_test::ScopedEnv;

// Makes the system stores anew: "Root" from the bundle file, "CA" from the
// folder (none: empty). The stores read their files on first use, so they
// are read here, while the variables point at the test's files.
inline void UseSystemStores(const std::string& bundle, const std::optional<std::string>& caFolder) {
  ScopedEnv bundleVariable("SSL_CERT_FILE", bundle);
  ScopedEnv caVariable("ORVELLE_CA_DIR", caFolder);
  CreateSystemCertStorages();
  RootStore()->GetCertificates()->GetCount();
  CAStore()->GetCertificates()->GetCount();
}

}  // namespace orvelle::tls_test
