/*
 * Compiles the set template once for each of its three permitted element kinds.
 */
#include "adt/uset.hpp"

namespace vork {

template class uset_t<int32_t>;
template class uset_t<int64_t>;
template class uset_t<double>;

}  // namespace vork
