/*
 * Keeps a dotted identifier and its friendly name in step: past the read-only check, both change
 * between OnChanging and OnChanged.
 */
#include "security/x509/oid.h"

#include "security/runtime/exceptions.h"
#include "security/x509/asn1/oid_names.h"

namespace orvelle {

TScOId::TScOId(std::string_view value) {
  SetValue(value);
}

std::unique_ptr<TScPersistent> TScOId::Clone() const {
  auto copy = std::make_unique<TScOId>();
  copy->Assign(this);
  return copy;
}

void TScOId::Assign(const TScPersistent* source) {
  const auto* other = AssignSource<TScOId>(source);
  // Comes before the self test, so even assigning a read-only identifier to itself raises.
  CheckReadOnly();
  if (other == this) return;
  if (OnChanging) OnChanging(*this);
  value_ = other->value_;
  friendlyName_ = other->friendlyName_;
  if (OnChanged) OnChanged(*this);
}

void TScOId::SetValue(std::string_view value) {
  CheckReadOnly();
  if (value == value_) return;
  if (OnChanging) OnChanging(*this);
  // The temporary copy lets value be a view into value_ itself; the lookup below reads value_
  // because such a view may dangle by then.
  value_ = std::string(value);
  friendlyName_ = value_.empty() ? std::string() : OIdToName(value_);
  if (OnChanged) OnChanged(*this);
}

const std::string& TScOId::GetDisplayName() const {
  return friendlyName_.empty() ? value_ : friendlyName_;
}

void TScOId::CheckReadOnly() const {
  if (readOnly_) throw EScError(TScErrorCode::seChangingReadOnlyObject);
}

}  // namespace orvelle
