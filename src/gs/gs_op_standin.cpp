// Stand-in for the gather-scatter operation until the operator lands: with no shared points
// every value keeps its own.
#include "gs/gather_scatter.hpp"

namespace vork {

void gs_t::op_r4(double* /*u*/, int32_t /*n*/, int32_t /*op*/, void* /*event*/) {}

}  // namespace vork
