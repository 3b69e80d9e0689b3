#pragma once
// Operation codes of gather-scatter and the one combination of two values per code, shared
// by every compute and communication backend so that all of them combine alike.
#include <cstdint>
#include <type_traits>

namespace vork {

inline constexpr int32_t GS_OP_ADD = 1;
inline constexpr int32_t GS_OP_MUL = 2;
inline constexpr int32_t GS_OP_MIN = 3;
inline constexpr int32_t GS_OP_MAX = 4;

/// True for the four codes above.
constexpr bool gs_op_valid(int32_t op) { return op >= GS_OP_ADD && op <= GS_OP_MAX; }

/// a (+) b for the operation OP. Minimum and maximum are one comparison each: a when a is
/// strictly smaller (larger), else b. A NaN on either side therefore yields b; callers put
/// the value they hold in a and the newcomer in b, or the other way round, as their
/// algorithm says (the gather kernels: a = the entry's value, b = the accumulated value).
template <int32_t OP>
inline double gs_combine(double a, double b) {
  static_assert(gs_op_valid(OP), "unknown gather-scatter operation");
  if constexpr (OP == GS_OP_ADD) {
    return a + b;
  } else if constexpr (OP == GS_OP_MUL) {
    return a * b;
  } else if constexpr (OP == GS_OP_MIN) {
    return a < b ? a : b;
  } else {
    return a > b ? a : b;
  }
}

/// Calls f(std::integral_constant<int32_t, OP>{}) for the operation code op; returns false,
/// calling nothing, for a code outside 1 to 4. The one place that turns a run-time code into
/// a kernel instance.
template <class F>
inline bool gs_with_op(int32_t op, F&& f) {
  switch (op) {
    case GS_OP_ADD:
      f(std::integral_constant<int32_t, GS_OP_ADD>{});
      return true;
    case GS_OP_MUL:
      f(std::integral_constant<int32_t, GS_OP_MUL>{});
      return true;
    case GS_OP_MIN:
      f(std::integral_constant<int32_t, GS_OP_MIN>{});
      return true;
    case GS_OP_MAX:
      f(std::integral_constant<int32_t, GS_OP_MAX>{});
      return true;
    default:
      return false;
  }
}

/// How the entries after the runs of a point list are grouped: two entries of one point
/// after another (the local list), or one entry per point (the shared list).
enum class gs_tail_t : bool { singles, pairs };

}  // namespace vork
