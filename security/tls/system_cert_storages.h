#pragma once

// The two process-wide trust sources of the server-chain check: the
// system's "Root" and "CA" certificate stores. Start-up creates them before
// any connection exists and shutdown frees them after the last one; in
// between every handshake reads them (their lists load once, under their
// own locks).

#include <memory>

#include "security/x509/stores/storage.h"

namespace orvelle {

// The "Root" and "CA" storages; null before CreateSystemCertStorages and
// after FreeSystemCertStorages. A missing storage is skipped by the chain
// check.
TScStorage* RootStore();
TScStorage* CAStore();

// Creates both over the current user's system stores: "Root" lists the
// trust bundle (which SSL_CERT_FILE selects) and the roots the user saved
// there, "CA" the intermediates of ORVELLE_CA_DIR and the user's (see
// TScCryptoAPIStorage). They are read at their first use. Storages that
// already exist are replaced.
void CreateSystemCertStorages();
// Frees both.
void FreeSystemCertStorages();

// Puts other storages in their place (tests point the chain check at a
// fixture); null leaves that one out.
void SetSystemCertStorages(std::unique_ptr<TScStorage> root, std::unique_ptr<TScStorage> ca);

}  // namespace orvelle
