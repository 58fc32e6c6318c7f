/*
 * Copies an item's DER in and out under the item's lock. Export writes from a snapshot, so the
 * lock is not held by ExportTo during stream output.
 */
#include "security/x509/der_storage_item.h"

#include <ostream>
#include <string>
#include <typeinfo>
#include <utility>

#include "security/runtime/exceptions.h"
#include "security/runtime/sync.h"

namespace orvelle {

TBytes TScDerStorageItem::GetRawData() const {
  TCriticalSectionGuard guard(Lock());
  return der_;
}

void TScDerStorageItem::ExportTo(std::ostream& stream, TScExportFormat format) {
  if (!Ready()) throw EScError(notReady_);
  WriteDerOrPEM(stream, GetRawData(), format == TScExportFormat::efPEM, pemLabel_);
}

void TScDerStorageItem::AssignData(const TScStorageItem& source) {
  // The item classes are final: the same class is the same dynamic type.
  if (typeid(source) != typeid(*this)) {
    RaiseScError(TScErrorCode::seInvalidObjectClass,
                 {std::string(ClassName()), std::string(source.ClassName())});
  }
  const auto& other = static_cast<const TScDerStorageItem&>(source);
  if (&other == this) return;
  TBytes der;
  bool ready;
  {
    // The bytes and the ready flag are read under one lock so that they belong together. It is
    // released before this item's lock is taken, so two items assigned to each other at once
    // cannot deadlock here.
    TCriticalSectionGuard guard(other.Lock());
    der = other.der_;
    ready = other.Ready();
  }
  TCriticalSectionGuard guard(Lock());
  if (ready) {
    SetRawData(der);
  } else {
    SetReady(false);
    FreeDataLocked();
    der_ = std::move(der);
  }
}

}  // namespace orvelle
