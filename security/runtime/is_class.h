#pragma once

#include <string_view>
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

// Whether Obj is not null and Name is the class name of its class or of one
// of its ancestors, compared exactly (case-sensitive): the test by name, for
// callers that know a class only by its name. Every family that carries
// ClassName answers through IsClassOrDescendantOf: the root compares its
// own name and the object's ClassName, and each class that has
// descendants adds its own name.
template <class U>
bool InheritsFromClassName(const U* obj, std::string_view name) {
  return obj != nullptr && obj->IsClassOrDescendantOf(name);
}

}  // namespace orvelle
