// Sizes that saturate: a byte count too large for its type stays the type's largest value,
// larger than every budget, instead of wrapping round to a small one that a budget would hold.
#pragma once

#include <limits>
#include <type_traits>

namespace vlk {

template <class T>
constexpr T saturating_add(T a, T b) {
  static_assert(std::is_unsigned_v<T>);
  T r{};
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<T>::max() : r;
}

template <class T>
constexpr T saturating_mul(T a, T b) {
  static_assert(std::is_unsigned_v<T>);
  T r{};
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<T>::max() : r;
}

}  // namespace vlk
