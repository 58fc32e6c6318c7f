#pragma once

#include <iosfwd>
#include <string_view>

#include "security/runtime/sc_error_codes.h"
#include "security/runtime/types.h"
#include "security/x509/stores/pem_text.h"
#include "security/x509/stores/storage_item.h"

namespace orvelle {

// A storage item whose data is one DER encoding kept exactly as received: a
// certificate or a CRL. Copying and export go by those bytes; the class
// decodes them in its SetRawData.
class TScDerStorageItem : public TScStorageItem {
 public:
  // Sets the item from DER; data that is not of the item's kind raises and
  // leaves the item not ready.
  virtual void SetRawData(const TBytes& data) = 0;
  // A copy of the DER.
  TBytes GetRawData() const;
  // efPEM writes a block of the item's PEM label in lines of 64 characters,
  // anything else the DER. Raises the item's not-ready error when no data is
  // set.
  void ExportTo(std::ostream& stream, TScExportFormat format);

  // Source must be of this item's class, else seInvalidObjectClass. Ready
  // data is set through SetRawData; else only the bytes are taken and the
  // item stays not ready.
  void AssignData(const TScStorageItem& source) override;

 protected:
  // PemLabel names the block ExportTo writes; NotReady is raised by ExportTo
  // without data.
  TScDerStorageItem(std::string_view pemLabel, TScErrorCode notReady)
      : pemLabel_(pemLabel), notReady_(notReady) {}

  // Drops every decoded part; the caller holds the lock.
  virtual void FreeDataLocked() = 0;

  TBytes der_;

 private:
  std::string_view pemLabel_;
  TScErrorCode notReady_;
};

}  // namespace orvelle
