#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "security/runtime/persistent.h"

namespace orvelle {

// An object identifier in dotted form with the friendly name the OID table
// gives it.
class TScOId : public TScPersistent {
 public:
  TScOId() = default;
  // An identifier set through SetValue.
  explicit TScOId(std::string_view value);
  TScOId(const TScOId&) = delete;
  TScOId& operator=(const TScOId&) = delete;

  const char* ClassName() const override { return "TScOId"; }
  // A new identifier with the same value; the read-only flag is not copied.
  std::unique_ptr<TScPersistent> Clone() const override;
  void Assign(const TScPersistent* source) override;

  const std::string& Value() const { return value_; }
  // Raises seChangingReadOnlyObject when read-only. An equal value changes
  // nothing and raises no event.
  void SetValue(std::string_view value);
  // '' when the table does not list the identifier.
  const std::string& FriendlyName() const { return friendlyName_; }
  // The friendly name, else the dotted value.
  const std::string& GetDisplayName() const;

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool flag) { readOnly_ = flag; }
  void CheckReadOnly() const;

  std::function<void(TScOId& sender)> OnChanging;
  std::function<void(TScOId& sender)> OnChanged;

 private:
  std::string value_;
  std::string friendlyName_;
  bool readOnly_ = false;
};

class TScOIds : public TScPersistentObjectListOf<TScOId> {
 public:
  TScOIds() : TScPersistentObjectListOf<TScOId>("TScOId") {}
  TScOId* GetOId(int index) const { return Items(index); }
};

}  // namespace orvelle
