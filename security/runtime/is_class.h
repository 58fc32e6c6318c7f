#pragma once

#include <type_traits>

namespace orvelle {

// Whether Obj is not null and its class is T or a descendant of T: the test
// the value classes and their lists make before they copy or admit an
// object, and that tells exceptions apart by family. Any polymorphic
// hierarchy will do (Exception, TScPersistent, TScStorageItem).
template <class T, class U>
bool IsClass(const U* obj) {
  static_assert(std::is_polymorphic_v<U>, "IsClass needs a class with virtual functions");
  return dynamic_cast<const T*>(obj) != nullptr;
}

}  // namespace orvelle
