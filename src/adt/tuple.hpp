#pragma once
// Small value tuples: keys of the hash tables and items of the stacks. They are plain,
// trivially copyable values. Operations taking "any tuple" or "an array of any kind" are
// templates: a tuple of another type compares unequal and is never assigned from, an array
// of a kind the tuple does not accept leaves it unchanged.
#include <concepts>
#include <cstdint>
#include <iterator>
#include <ranges>
#include <type_traits>

#include "math/math.hpp"

namespace vork {

/// Common base of the six tuples; carries no data, it only marks a type as a tuple.
struct tuple_t {};

template <class T>
concept tuple_kind = std::is_base_of_v<tuple_t, T>;

namespace tuple_detail {
// Element type of a contiguous range (array, vector, span, C array).
template <class R>
using elem_t = std::remove_cv_t<std::ranges::range_value_t<R>>;

// x = the first N values of v when v holds values of kind E; otherwise x stays.
template <class E, class T, size_t N, class R>
void fill_if_kind(T (&x)[N], const R& v) {
  if constexpr (std::same_as<elem_t<R>, E>) {
    const E* p = std::ranges::data(v);
    for (size_t i = 0; i < N; ++i) x[i] = p[i];
  }
}
}  // namespace tuple_detail

/// The operations every tuple shares, written once: equality with and assignment from a
/// tuple of any type act only when that type is exactly the tuple's own.
template <class Self>
struct tuple_ops : tuple_t {
  template <tuple_kind U>
  bool equal(const U& o) const {
    if constexpr (std::same_as<U, Self>) return static_cast<const Self&>(*this) == o;
    else return false;
  }
  template <tuple_kind U>
  void assign_tuple(const U& o) {
    if constexpr (std::same_as<U, Self>) static_cast<Self&>(*this) = o;
  }
};

/// Pair of 4-byte integers (the vertex ids of an edge).
struct tuple_i4_t : tuple_ops<tuple_i4_t> {
  int32_t x[2] = {0, 0};

  tuple_i4_t() = default;
  tuple_i4_t(int32_t a, int32_t b) : x{a, b} {}

  bool operator==(const tuple_i4_t& o) const { return x[0] == o.x[0] && x[1] == o.x[1]; }
  /// 4-byte integers: x = the first 2; any other kind: unchanged.
  template <std::ranges::contiguous_range R>
  void assign_vector(const R& v) {
    tuple_detail::fill_if_kind<int32_t>(x, v);
  }
};

/// Triple of 4-byte integers (the vertex ids of a tetrahedron facet).
struct tuple3_i4_t : tuple_ops<tuple3_i4_t> {
  int32_t x[3] = {0, 0, 0};

  tuple3_i4_t() = default;
  tuple3_i4_t(int32_t a, int32_t b, int32_t c) : x{a, b, c} {}

  bool operator==(const tuple3_i4_t& o) const {
    return x[0] == o.x[0] && x[1] == o.x[1] && x[2] == o.x[2];
  }
  /// 4-byte integers: x = the first 3; any other kind: unchanged.
  template <std::ranges::contiguous_range R>
  void assign_vector(const R& v) {
    tuple_detail::fill_if_kind<int32_t>(x, v);
  }
};

/// Quadruple of 4-byte integers (the vertex ids of a facet).
struct tuple4_i4_t : tuple_ops<tuple4_i4_t> {
  int32_t x[4] = {0, 0, 0, 0};

  tuple4_i4_t() = default;
  tuple4_i4_t(int32_t a, int32_t b, int32_t c, int32_t d) : x{a, b, c, d} {}

  bool operator==(const tuple4_i4_t& o) const {
    return x[0] == o.x[0] && x[1] == o.x[1] && x[2] == o.x[2] && x[3] == o.x[3];
  }
  /// 4-byte integers: x = the first 4; any other kind: unchanged.
  template <std::ranges::contiguous_range R>
  void assign_vector(const R& v) {
    tuple_detail::fill_if_kind<int32_t>(x, v);
  }
};

/// Integer and real (a profiler region's id and start time).
struct tuple_i4r8_t : tuple_ops<tuple_i4r8_t> {
  int32_t a = 0;
  double b = 0.0;

  tuple_i4r8_t() = default;
  tuple_i4r8_t(int32_t a_, double b_) : a(a_), b(b_) {}

  /// a equal, b within 2^-52 (strict).
  bool operator==(const tuple_i4r8_t& o) const { return a == o.a && dabscmp(b, o.b); }
  /// 4-byte integers: a = first, b = second as a real; 8-byte reals: a = first truncated
  /// toward zero, b = second; any other kind: unchanged.
  template <std::ranges::contiguous_range R>
  void assign_vector(const R& v) {
    using E = tuple_detail::elem_t<R>;
    if constexpr (std::same_as<E, int32_t> || std::same_as<E, double>) {
      const E* p = std::ranges::data(v);
      a = static_cast<int32_t>(p[0]);
      b = static_cast<double>(p[1]);
    }
  }
};

/// Two integers and a real.
struct tuple_2i4r8_t : tuple_ops<tuple_2i4r8_t> {
  int32_t a = 0;
  int32_t b = 0;
  double c = 0.0;

  tuple_2i4r8_t() = default;
  tuple_2i4r8_t(int32_t a_, int32_t b_, double c_) : a(a_), b(b_), c(c_) {}

  /// a and b equal, c within 2^-52 (strict).
  bool operator==(const tuple_2i4r8_t& o) const {
    return a == o.a && b == o.b && dabscmp(c, o.c);
  }
  /// 4-byte integers: a, b = first two, c = third as a real; 8-byte reals: a, b = first two
  /// truncated toward zero, c = third; any other kind: unchanged.
  template <std::ranges::contiguous_range R>
  void assign_vector(const R& v) {
    using E = tuple_detail::elem_t<R>;
    if constexpr (std::same_as<E, int32_t> || std::same_as<E, double>) {
      const E* p = std::ranges::data(v);
      a = static_cast<int32_t>(p[0]);
      b = static_cast<int32_t>(p[1]);
      c = static_cast<double>(p[2]);
    }
  }
};

/// Pair of reals.
struct tuple_r8_t : tuple_ops<tuple_r8_t> {
  double x[2] = {0.0, 0.0};

  tuple_r8_t() = default;
  tuple_r8_t(double a, double b) : x{a, b} {}

  /// Both components within 2^-52 (strict).
  bool operator==(const tuple_r8_t& o) const {
    return dabscmp(x[0], o.x[0]) && dabscmp(x[1], o.x[1]);
  }
  /// 8-byte reals: x = the first 2; any other kind: unchanged.
  template <std::ranges::contiguous_range R>
  void assign_vector(const R& v) {
    tuple_detail::fill_if_kind<double>(x, v);
  }
};

}  // namespace vork
