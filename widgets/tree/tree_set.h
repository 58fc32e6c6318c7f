#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace orvelle {

// A Pascal-style set over an enumeration: bit n stands for ordinal n. Bits is
// the unsigned storage type (its width is the width the set is stored in).
template <class E, class Bits>
class TArborSet {
  static_assert(std::is_enum_v<E> && std::is_unsigned_v<Bits>);

 public:
  using value_type = E;
  using bits_type = Bits;

  constexpr TArborSet() = default;
  constexpr explicit TArborSet(Bits bits) : bits_(bits) {}
  constexpr TArborSet(std::initializer_list<E> items) {
    for (E e : items) insert(e);
  }

  constexpr bool contains(E e) const { return (bits_ & Bit(e)) != 0; }
  // True when at least one member of Other is in the set.
  constexpr bool containsAny(TArborSet other) const { return (bits_ & other.bits_) != 0; }
  // True when every member of Other is in the set.
  constexpr bool containsAll(TArborSet other) const { return (bits_ & other.bits_) == other.bits_; }
  constexpr void insert(E e) { bits_ = static_cast<Bits>(bits_ | Bit(e)); }
  constexpr void insert(TArborSet other) { bits_ = static_cast<Bits>(bits_ | other.bits_); }
  constexpr void erase(E e) { bits_ = static_cast<Bits>(bits_ & ~Bit(e)); }
  constexpr void erase(TArborSet other) { bits_ = static_cast<Bits>(bits_ & ~other.bits_); }
  constexpr void set(E e, bool on) { on ? insert(e) : erase(e); }
  constexpr void clear() { bits_ = 0; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr Bits bits() const { return bits_; }

  friend constexpr TArborSet operator+(TArborSet a, TArborSet b) {
    return TArborSet(static_cast<Bits>(a.bits_ | b.bits_));
  }
  friend constexpr TArborSet operator-(TArborSet a, TArborSet b) {
    return TArborSet(static_cast<Bits>(a.bits_ & ~b.bits_));
  }
  friend constexpr TArborSet operator*(TArborSet a, TArborSet b) {
    return TArborSet(static_cast<Bits>(a.bits_ & b.bits_));
  }
  friend constexpr TArborSet operator+(TArborSet a, E e) {
    a.insert(e);
    return a;
  }
  friend constexpr TArborSet operator-(TArborSet a, E e) {
    a.erase(e);
    return a;
  }
  friend constexpr bool operator==(TArborSet, TArborSet) = default;

 private:
  static constexpr Bits Bit(E e) { return static_cast<Bits>(Bits{1} << static_cast<unsigned>(e)); }
  Bits bits_ = 0;
};

}  // namespace orvelle
