/*
 * Translates between curve names and object identifiers by scanning the curve table on each call,
 * so the first row whose identifier matches decides the name.
 */
#include "security/crypto/ec/ec_curve_oids.h"

#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds only A to Z, which keeps the comparison independent of the locale.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

TScECName OIdToECName(std::string_view oid) {
  for (const TScECCurveInfo& row : ECCurveInfos()) {
    if (SameText(row.OId, oid)) return row.Name;
  }
  throw EScError(TScErrorCode::seUnknownEllipticCurveId);
}

std::string ECNameToOId(TScECName name) {
  return std::string(ECCurveInfo(name).OId);
}

}  // namespace orvelle
