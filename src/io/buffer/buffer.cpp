#include "io/buffer/buffer.hpp"

namespace vork {

void buffer_t::set_precision(bool precision) { dp_precision_ = precision; }

// The base holds no storage: nothing to set up, fill or copy.
void buffer_t::init(bool, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void buffer_t::fill(const double*, int32_t) {}
void buffer_t::copy(vector_t&) {}

}  // namespace vork
