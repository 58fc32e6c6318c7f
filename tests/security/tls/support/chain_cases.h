#pragma once

// Chains of the test PKI (tests/security/tls/data/make_test_pki.sh) that TLS
// clients refuse or accept for their constraints, with what the chain check
// must say of each: shared by the chain-check tests (the check over the
// certificates as a server sends them), the certificate checker's tests (a
// loopback `openssl s_server` per case) and the detail panel's test.

#include <string>
#include <vector>

#include "security/support/test_pki_files.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_status.h"
#include "security/x509/chain_problem.h"

namespace orvelle::tls_test {

// How the certificate checker ends up judging the host.
enum class ChainVerdict { Accepted, Refused, Mismatch };

struct ChainCase {
  const char* Name;
  const char* Certificate;  // the server's own
  const char* Sent;         // the file of what it sends after it ('' for nothing)
  const char* Host;
  ChainVerdict Verdict;
  TScCertificateStatusSet Flags;  // what the chain check reports
  TScChainFault Fault;
  // The reason in English; "{date}" stands for the end of validity (or its
  // start, for a certificate not valid yet) of DateOf, as the detail panel
  // shows dates.
  const char* Reason;
  const char* DateOf;
  // `openssl verify -purpose sslserver -verify_hostname HOST -auth_level 1`
  // judges alike.
  bool OpenSslAgrees;
  // Options of `openssl s_server`: it serves a chain with a SHA-1 signature
  // or a small key only below its default security level.
  std::vector<std::string> ServerOptions = {};
  // The certificate checker's grade of an accepted chain: a key clients
  // differ on caps it.
  char Grade = 'A';
};

// `openssl s_server` options that let it serve signatures clients refuse.
inline const std::vector<std::string> kWeakServerOptions = {"-cipher", "DEFAULT:@SECLEVEL=0"};

inline const std::vector<ChainCase>& ChainCases() {
  static const std::vector<ChainCase> cases = {
      // Refused by every client.
      {"intermediate expired three days ago",
       "under_expired",
       "inter_expired.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csExpired},
       TScChainFault::cfExpired,
       "The intermediate Orvelle Test Expired Intermediate expired on {date}",
       "inter_expired",
       true},
      {"intermediate valid only in three days",
       "under_notyet",
       "inter_notyet.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csExpired},
       TScChainFault::cfNotYetValid,
       "The intermediate Orvelle Test Future Intermediate is valid only from {date}",
       "inter_notyet",
       true},
      {"CA below a pathlen:0 CA",
       "under_subca0",
       "under_subca0_extra.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csInvalidBasicConstraints},
       TScChainFault::cfPathLength,
       "The intermediate Orvelle Test Sub CA exceeds the path length constraint of Orvelle Test "
       "Intermediate CA",
       "",
       true},
      {"name constraints permit only example.com",
       "nc_permit_leaf",
       "nc_permit.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csInvalidBasicConstraints},
       TScChainFault::cfNameNotPermitted,
       "Name constraints of Orvelle Test Example Only CA do not permit localhost",
       "",
       true},
      // OpenSSL holds a common name to DNS constraints only when it has a
      // dot in it; but clients match the host on it all the same.
      {"name constraints against the common name",
       "nc_permit_cn",
       "nc_permit.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csInvalidBasicConstraints},
       TScChainFault::cfNameNotPermitted,
       "Name constraints of Orvelle Test Example Only CA do not permit localhost",
       "",
       false},
      {"name constraints exclude localhost",
       "nc_exclude_leaf",
       "nc_exclude.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csInvalidBasicConstraints},
       TScChainFault::cfNameExcluded,
       "Name constraints of Orvelle Test No Localhost CA exclude localhost",
       "",
       true},
      {"subject outside the permitted directory",
       "nc_dir_leaf",
       "nc_dir.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csInvalidBasicConstraints},
       TScChainFault::cfNameNotPermitted,
       "Name constraints of Orvelle Test Directory CA do not permit O=Elsewhere; CN=localhost",
       "",
       true},
      {"URI name under a URI constraint",
       "nc_uri_leaf",
       "nc_uri.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csInvalidBasicConstraints},
       TScChainFault::cfNameUnsupported,
       "Name constraints of Orvelle Test URI CA cannot be checked for https://localhost/",
       "",
       true},
      {"extended key usage: client authentication only",
       "eku_client",
       "inter.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csInvalidKeyUsage},
       TScChainFault::cfServerAuth,
       "The server certificate is not meant for server authentication (extended key usage)",
       "",
       true},
      {"extended key usage: client authentication only, critical",
       "eku_client_crit",
       "inter.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csInvalidKeyUsage},
       TScChainFault::cfServerAuth,
       "The server certificate is not meant for server authentication (extended key usage)",
       "",
       true},
      {"extended key usage: anyExtendedKeyUsage alone",
       "eku_any",
       "inter.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csInvalidKeyUsage},
       TScChainFault::cfServerAuth,
       "The server certificate is not meant for server authentication (extended key usage)",
       "",
       true},
      // Clients hold a CA to its extended key usage too.
      {"intermediate for client authentication only",
       "under_eku_client_ca",
       "eku_client_ca.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csInvalidKeyUsage},
       TScChainFault::cfServerAuth,
       "The certification authority Orvelle Test Client Only CA is not meant for server "
       "authentication (extended key usage)",
       "",
       true},
      // A signature over SHA-1 below the trust anchor, whatever the keys.
      {"intermediate signed with sha1WithRSAEncryption",
       "under_weak_inter",
       "weak_inter.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csInsecureSignature},
       TScChainFault::cfWeakSignature,
       "The signature of Orvelle Test Weak Intermediate uses SHA-1, which clients refuse",
       "",
       true,
       kWeakServerOptions},
      {"EC leaf signed with ecdsa-with-SHA1 by an EC intermediate",
       "sha1",
       "inter.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csInsecureSignature},
       TScChainFault::cfWeakSignature,
       "The signature of localhost uses SHA-1, which clients refuse",
       "",
       true,
       kWeakServerOptions},
      // An RSA key below 1024 bits anywhere below the trust anchor. (The
      // handshake itself refuses such a key of the server certificate
      // before any chain is checked: the chain-check tests show the fault
      // the path check finds in it.)
      {"intermediate on a 768-bit RSA key",
       "under_weak_key_inter",
       "weak_key_inter.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csInsecureSignature},
       TScChainFault::cfWeakKey,
       "The key of Orvelle Test 768-bit Intermediate has only 768 bits, which clients refuse",
       "",
       true,
       kWeakServerOptions},
      {"critical extension nobody knows",
       "crit_unknown",
       "inter.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csUnknownCriticalExtension},
       TScChainFault::cfUnknownCriticalExtension,
       "localhost has an unknown critical extension 1.2.3.4.5",
       "",
       true},
      {"two subjectAltName extensions",
       "dup_san",
       "inter.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csUnknownCriticalExtension},
       TScChainFault::cfDuplicateExtension,
       "localhost has the extension Subject Alternative Name (2.5.29.17) twice",
       "",
       true},
      // What cannot be read refuses: an extension of an identifier of any
      // length, a value its kind does not decode; and every refusal names
      // what it refuses.
      {"critical extension of a 128-bit arc",
       "crit_uuid",
       "inter.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csUnknownCriticalExtension},
       TScChainFault::cfUnknownCriticalExtension,
       "localhost has an unknown critical extension 2.25.329800735698586629295641978511506172918",
       "",
       true},
      {"intermediate whose name constraints cannot be read",
       "under_nc_unreadable",
       "nc_unreadable.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csUnknownCriticalExtension},
       TScChainFault::cfUndecodableExtension,
       "Orvelle Test Unreadable Constraints CA has an unreadable extension Name Constraints "
       "(2.5.29.30)",
       "",
       true},
      {"extended key usage that cannot be read",
       "eku_unreadable",
       "inter.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csUnknownCriticalExtension},
       TScChainFault::cfUndecodableExtension,
       "localhost has an unreadable extension Enhanced Key Usage (2.5.29.37)",
       "",
       true},
      {"empty DNS name under name constraints",
       "nc_empty_name",
       "nc_inside.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csInvalidBasicConstraints},
       TScChainFault::cfNameUnsupported,
       "Name constraints of Orvelle Test Localhost CA cannot be checked for DNSName \"\"",
       "",
       true},
      {"more names and name constraints than a check may compare",
       "under_nc_many",
       "nc_many.pem",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csInvalidBasicConstraints,
        TScCertificateStatus::csInvalidSubjectName},
       TScChainFault::cfNameUnsupported,
       "Name constraints of Orvelle Test Many Constraints CA are too costly to check for many.test",
       "",
       true},
      // The checker matches the host as the chain check does: a host name
      // written with its final dot (absolute) is the same host, as browsers
      // and curl take it; openssl verify compares the text with the dot.
      {"host written with its final dot",
       "good",
       "inter.pem",
       "localhost.",
       ChainVerdict::Accepted,
       {},
       TScChainFault::cfNone,
       "",
       "",
       false},
      {"trusted root with an unknown critical extension",
       "crit_leaf",
       "",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csUnknownCriticalExtension},
       TScChainFault::cfUnknownCriticalExtension,
       "Orvelle Test Critical Root has an unknown critical extension 1.2.3.4.5",
       "",
       true},
      // The trust anchor is trusted as a certificate, dates included: OpenSSL
      // and GnuTLS refuse a path through an expired root.
      {"root expired two days ago",
       "old_leaf",
       "",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csExpired},
       TScChainFault::cfExpired,
       "The root Orvelle Test Old Root expired on {date}",
       "old_root",
       true},
      {"untrusted root",
       "untrusted",
       "",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csUntrustedRoot},
       TScChainFault::cfUntrustedRoot,
       "The chain does not lead to a trusted root: localhost was issued by Orvelle Rogue Root",
       "",
       true},
      {"missing intermediate",
       "good",
       "",
       "localhost",
       ChainVerdict::Refused,
       {TScCertificateStatus::csUntrustedRoot},
       TScChainFault::cfUntrustedRoot,
       "The chain does not lead to a trusted root: localhost was issued by Orvelle Test "
       "Intermediate CA",
       "",
       true},
      // The common name does not count beside a DNS name.
      {"common name beside the DNS name of another host",
       "cn_other_san",
       "inter.pem",
       "localhost",
       ChainVerdict::Mismatch,
       {TScCertificateStatus::csInvalidSubjectName},
       TScChainFault::cfNone,
       "",
       "",
       true},
      // A wildcard over a single label names nothing.
      {"wildcard over a single label",
       "wild_tld",
       "inter.pem",
       "a.localhost",
       ChainVerdict::Mismatch,
       {TScCertificateStatus::csInvalidSubjectName},
       TScChainFault::cfNone,
       "",
       "",
       true},
      // Accepted by every client.
      {"good chain",
       "good",
       "inter.pem",
       "localhost",
       ChainVerdict::Accepted,
       {},
       TScChainFault::cfNone,
       "",
       "",
       true},
      {"CA below a pathlen:1 CA",
       "under_subca1",
       "under_subca1_extra.pem",
       "localhost",
       ChainVerdict::Accepted,
       {},
       TScChainFault::cfNone,
       "",
       "",
       true},
      {"names inside the permitted subtrees",
       "nc_inside_leaf",
       "nc_inside.pem",
       "localhost",
       ChainVerdict::Accepted,
       {},
       TScChainFault::cfNone,
       "",
       "",
       true},
      {"serverAuth and clientAuth",
       "eku_both",
       "inter.pem",
       "localhost",
       ChainVerdict::Accepted,
       {},
       TScChainFault::cfNone,
       "",
       "",
       true},
      {"no extended key usage",
       "noeku",
       "inter.pem",
       "localhost",
       ChainVerdict::Accepted,
       {},
       TScChainFault::cfNone,
       "",
       "",
       true},
      // The server sends the root cross-signed by an expired one; the trust
      // store's copy of the same name and key ends the path.
      {"chain of pain",
       "pain_leaf",
       "pain_leaf_extra.pem",
       "localhost",
       ChainVerdict::Accepted,
       {},
       TScChainFault::cfNone,
       "",
       "",
       true},
      // Critical policy extensions that cannot refuse a path without an
      // explicit policy.
      {"intermediate with critical policy constraints",
       "under_policy_ca",
       "policy_ca.pem",
       "localhost",
       ChainVerdict::Accepted,
       {},
       TScChainFault::cfNone,
       "",
       "",
       true},
      // The trust store holds the root twice on one key, the expired copy
      // first: the valid one anchors the path.
      {"root renewed on its key, the expired copy first",
       "copy_leaf",
       "",
       "localhost",
       ChainVerdict::Accepted,
       {},
       TScChainFault::cfNone,
       "",
       "",
       true},
      // 1024 bits is the smallest RSA key every client accepts; keys up to
      // 2047 bits only cap the grade.
      {"leaf on a 1024-bit RSA key",
       "rsa1024",
       "inter.pem",
       "localhost",
       ChainVerdict::Accepted,
       {},
       TScChainFault::cfNone,
       "",
       "",
       true,
       kWeakServerOptions,
       'C'},
      // The trust anchor's own signature vouches for nothing: a root signed
      // by itself with SHA-1 still anchors a SHA-256 chain.
      {"trusted root signed by itself with SHA-1",
       "under_sha1_root",
       "sha1_root_inter.pem",
       "localhost",
       ChainVerdict::Accepted,
       {},
       TScChainFault::cfNone,
       "",
       "",
       true},
      // The server sends the intermediate signed with SHA-1 first and its
      // SHA-256 cross-signed copy after it: the path through the copy is
      // valid. OpenSSL stops at the first path it builds; browsers search
      // on.
      {"SHA-1 intermediate beside a SHA-256 cross-signed copy",
       "under_weak_inter",
       "weak_cross_extra.pem",
       "localhost",
       ChainVerdict::Accepted,
       {},
       TScChainFault::cfNone,
       "",
       "",
       false,
       kWeakServerOptions},
      // The root's new key, certified by the old one: the self-issued
      // certificate stays in the path and does not count against the old
      // root's pathlen:0.
      {"root renewed on a new key",
       "roll_leaf",
       "roll_link.pem",
       "localhost",
       ChainVerdict::Accepted,
       {},
       TScChainFault::cfNone,
       "",
       "",
       true},
  };
  return cases;
}

// The case's reason with "{date}" replaced by FormatDate's text of the date
// it names.
template <class FormatDate>
std::string ExpectedReason(const ChainCase& c, FormatDate formatDate) {
  std::string reason = c.Reason;
  const size_t at = reason.find("{date}");
  if (at != std::string::npos) {
    TScCertificate dated;
    dated.SetRawData(security_test::TestPki::Der(c.DateOf));
    const bool early = c.Fault == TScChainFault::cfNotYetValid;
    reason.replace(at, 6, formatDate(early ? dated.GetNotBefore() : dated.GetNotAfter()));
  }
  return reason;
}

}  // namespace orvelle::tls_test
