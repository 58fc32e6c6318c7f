#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace orvelle {

// A Pascal-style set over an enumeration: bit n stands for ordinal n. Bits is
// the unsigned storage type (its width is the width the set is stored in).
// A Shared set is read by another thread while this one changes it: every
// access is one relaxed atomic operation, so a change of one member never
// tears the others (the reader only relies on members whose changes wait for
// it). Copies stay plain: a whole set is only assigned to a node nobody
// else can reach yet.
template <class E, class Bits = uint32_t, bool Shared = false>
class TEnumSet {
  static_assert(std::is_enum_v<E> && std::is_unsigned_v<Bits>);

 public:
  using value_type = E;
  using bits_type = Bits;

  constexpr TEnumSet() = default;
  constexpr explicit TEnumSet(Bits bits) : bits_(bits) {}
  constexpr TEnumSet(std::initializer_list<E> items) {
    for (E e : items) bits_ = static_cast<Bits>(bits_ | Bit(e));
  }

  constexpr bool contains(E e) const { return (bits() & Bit(e)) != 0; }
  // True when at least one member of Other is in the set.
  constexpr bool containsAny(TEnumSet other) const { return (bits() & other.bits()) != 0; }
  // True when every member of Other is in the set.
  constexpr bool containsAll(TEnumSet other) const {
    return (bits() & other.bits()) == other.bits();
  }
  constexpr void insert(E e) { Or(Bit(e)); }
  constexpr void insert(TEnumSet other) { Or(other.bits()); }
  constexpr void erase(E e) { And(static_cast<Bits>(~Bit(e))); }
  constexpr void erase(TEnumSet other) { And(static_cast<Bits>(~other.bits())); }
  constexpr void set(E e, bool on) { on ? insert(e) : erase(e); }
  constexpr void clear() { Store(0); }
  constexpr bool empty() const { return bits() == 0; }
  constexpr Bits bits() const {
    if constexpr (Shared) {
      if (!std::is_constant_evaluated()) {
        return std::atomic_ref<Bits>(const_cast<Bits&>(bits_)).load(std::memory_order_relaxed);
      }
    }
    return bits_;
  }

  friend constexpr TEnumSet operator+(TEnumSet a, TEnumSet b) {
    return TEnumSet(static_cast<Bits>(a.bits() | b.bits()));
  }
  friend constexpr TEnumSet operator-(TEnumSet a, TEnumSet b) {
    return TEnumSet(static_cast<Bits>(a.bits() & ~b.bits()));
  }
  friend constexpr TEnumSet operator*(TEnumSet a, TEnumSet b) {
    return TEnumSet(static_cast<Bits>(a.bits() & b.bits()));
  }
  friend constexpr TEnumSet operator+(TEnumSet a, E e) {
    a.insert(e);
    return a;
  }
  friend constexpr TEnumSet operator-(TEnumSet a, E e) {
    a.erase(e);
    return a;
  }
  friend constexpr bool operator==(const TEnumSet& a, const TEnumSet& b) {
    return a.bits() == b.bits();
  }

 private:
  static constexpr Bits Bit(E e) { return static_cast<Bits>(Bits{1} << static_cast<unsigned>(e)); }
  constexpr void Store(Bits value) {
    if constexpr (Shared) {
      if (!std::is_constant_evaluated()) {
        std::atomic_ref<Bits>(bits_).store(value, std::memory_order_relaxed);
        return;
      }
    }
    bits_ = value;
  }
  constexpr void Or(Bits mask) {
    if constexpr (Shared) {
      if (!std::is_constant_evaluated()) {
        std::atomic_ref<Bits>(bits_).fetch_or(mask, std::memory_order_relaxed);
        return;
      }
    }
    bits_ = static_cast<Bits>(bits_ | mask);
  }
  constexpr void And(Bits mask) {
    if constexpr (Shared) {
      if (!std::is_constant_evaluated()) {
        std::atomic_ref<Bits>(bits_).fetch_and(mask, std::memory_order_relaxed);
        return;
      }
    }
    bits_ = static_cast<Bits>(bits_ & mask);
  }
  alignas(Shared ? sizeof(Bits) : alignof(Bits)) Bits bits_ = 0;
};

}  // namespace orvelle
