#include "adt/tuple.hpp"

namespace vork {

// Tuples live by value in hash-table slots and stack storage, copied whole; keep them
// trivially copyable and as small as their components.
static_assert(std::is_trivially_copyable_v<tuple_i4_t>);
static_assert(std::is_trivially_copyable_v<tuple3_i4_t>);
static_assert(std::is_trivially_copyable_v<tuple4_i4_t>);
static_assert(std::is_trivially_copyable_v<tuple_i4r8_t>);
static_assert(std::is_trivially_copyable_v<tuple_2i4r8_t>);
static_assert(std::is_trivially_copyable_v<tuple_r8_t>);
static_assert(sizeof(tuple_i4_t) == 8 && sizeof(tuple4_i4_t) == 16);

}  // namespace vork
