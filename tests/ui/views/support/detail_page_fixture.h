#pragma once

// Placeholder hosts and history for the detail page, and the engine's
// detail-page fixture (tests/html/dom/fixtures/detail_page.html) made from the
// real page builders: the certificate tab of the placeholder host with the
// history table of 50 records appended before the end of the body. Each
// history row stands on a line of its own (the engine's tests repeat the
// rows line by line, see tests/html/support/detail_page.h); nothing else of
// the page has line breaks. Dates are absolute, so no clock needs pinning;
// the caller sets the language and the time zone.

#include <string>
#include <vector>

#include "core/host.h"
#include "core/types.h"
#include "security/runtime/date_time.h"
#include "ui/color_schemes.h"
#include "ui/views/detail_pages.h"

namespace orvelle::testing {

// The light scheme the fixture is made with.
inline TGraphColorScheme FixtureScheme() {
  for (const TGraphColorScheme& s : ColorSchemeList()) {
    if (s.Name == "Frost") return s;
  }
  return ColorSchemeList().front();
}

// Variant 0 is the fixture's host; others differ in name, grade and dates, so
// that pages built for them differ (benchmarks alternate them).
inline THostSnapshot PlaceholderHost(int variant = 0) {
  THost host;
  host.ID = 1 + variant;
  host.Address =
      variant == 0 ? "mail.example.org" : "shop" + std::to_string(variant) + ".example.net";
  host.Port = variant == 0 ? 443 : 8443;
  host.Status = TCertStatus::csOK;
  host.Grade = variant == 0 ? 'A' : 'B';
  TCertificateInfo c;
  c.SubjectCN = "CN=" + host.Address + ", O=Example Organisation Ltd, L=Springfield, C=US";
  c.Issuer = "CN=Example Issuing CA 2, O=Example Trust Services, C=US";
  c.SerialNumber = "04:A3:7F:19:C2:8B:55:0E:91:6D:3A:B4:27:E8:10:CC";
  // Valid already at the tests' noon of 10 March 2026: a certificate not
  // valid yet reads differently.
  c.NotBefore = EncodeDateTime(2026, 3, 10, 0, 0, 0, 0) + variant;
  c.NotAfter = EncodeDateTime(2027, 3, 12, 23, 59, 0, 0) + variant;
  c.SANs =
      host.Address + ",smtp.example.org,imap.example.org,pop.example.org,autodiscover.example.org";
  c.Fingerprint =
      "5B:8E:21:C4:9A:07:F3:6D:E2:11:48:B9:C0:35:7A:94:1F:D6:83:2E:AB:60:CF:19:77:0D:E5:42:B8:93:"
      "16:FA";
  c.KeyAlgorithm = "ECDSA";
  c.KeySize = 256;
  c.SignatureAlgorithm = "ecdsa-with-SHA256";
  c.TLSVersion = "TLS 1.3";
  c.CipherSuite = "TLS_AES_128_GCM_SHA256";
  TCertChainItem leaf;
  leaf.Subject = host.Address;
  TCertChainItem issuing;
  issuing.Subject = "Example Issuing CA 2";
  TCertChainItem root;
  root.Subject = "Example Root CA";
  host.SetCertificate(c, {leaf, issuing, root});
  return THostSnapshot(host);
}

// Count records, newest first, as LoadHistory hands them out: mostly passing
// checks with a few grades, an unreachable run every seventh record.
inline std::vector<TCheckHistoryRecord> PlaceholderHistory(int count, int variant = 0) {
  std::vector<TCheckHistoryRecord> history;
  const TDateTime newest = EncodeDateTime(2026, 11, 30, 9, 15, 0, 0) - variant;
  for (int i = 0; i < count; ++i) {
    TCheckHistoryRecord r;
    r.FirstSeen = newest - 3.5 * i - 0.25;
    r.LastSeen = i % 5 == 4 ? r.FirstSeen : newest - 3.5 * i;
    r.CheckCount = 120 + (i * 37) % 80;
    if (i % 7 == 6) {
      r.Status = TCertStatus::csUnreachable;
      r.ErrorMessage = "Connection refused";
    } else {
      r.Status = TCertStatus::csOK;
      r.Grade = "AAAB"[i % 4];
      r.SubjectCN = "CN=mail.example.org, O=Example Organisation Ltd";
      r.Issuer = "CN=Example Issuing CA 2, O=Example Trust Services, C=US";
      r.KeyAlgorithm = "ECDSA";
      r.KeySize = 256;
      r.TLSVersion = "TLS 1.3";
    }
    history.push_back(r);
  }
  return history;
}

// The fixture's text, made from the page builders.
inline std::string DetailPageFixtureHtml() {
  const TGraphColorScheme scheme = FixtureScheme();
  const THostSnapshot host = PlaceholderHost();
  std::string page = HostDetailPage(host, false, {}, scheme);
  const std::string history = HostDetailPage(host, true, PlaceholderHistory(50), scheme);
  const size_t from = history.find("<table class=\"history\">");
  const size_t to = history.find("</table>", from);
  const std::string end = "</body></html>";
  if (from == std::string::npos || to == std::string::npos || !page.ends_with(end)) return {};
  std::string table = history.substr(from, to + 8 - from);
  // One line per history row.
  const std::string row = "<tr id=\"hist-";
  for (size_t at = table.find(row); at != std::string::npos; at = table.find(row, at + 2)) {
    table.insert(at, "\n");
  }
  table.insert(table.size() - 8, "\n");
  page.insert(page.size() - end.size(), table);
  return page;
}

}  // namespace orvelle::testing
