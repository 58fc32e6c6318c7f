#pragma once

#include <utility>

namespace orvelle {

// A bound method that can be compared: the code and the object it runs on.
// Registries that must recognise "the same method registered twice" (the
// cancellation token, the asynchronous event queue) keep these rather than
// std::function, which has no equality.
struct TMethod {
  void (*Code)(void*) = nullptr;
  void* Data = nullptr;

  explicit operator bool() const { return Code != nullptr; }
  void operator()() const { Code(Data); }
  friend bool operator==(const TMethod&, const TMethod&) = default;
};

// MakeMethod<&TFoo::OnCancel>(this): binds a member function taking no
// arguments to an object.
template <auto Member, class T>
TMethod MakeMethod(T* object) {
  return TMethod{[](void* data) { (static_cast<T*>(data)->*Member)(); }, object};
}

// Binds a free function taking the data pointer.
inline TMethod MakeMethod(void (*code)(void*), void* data) {
  return TMethod{code, data};
}

inline bool SameMethod(const TMethod& a, const TMethod& b) {
  return a == b;
}

}  // namespace orvelle
