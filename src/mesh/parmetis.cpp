/*
 * Both entry points ignore their arguments, so neither the mesh nor the parts array is touched
 * before vork_error is called.
 */
#include "mesh/parmetis.hpp"

#include "common/utils_error.hpp"

namespace vork {

void parmetis_partition_mesh(mesh_t&, std::vector<int32_t>&, const std::vector<int32_t>*,
                             const std::vector<int32_t>*) {
  vork_error(PARMETIS_MISSING);
}

void parmetis_partition_simple(mesh_t&, std::vector<int32_t>&) { vork_error(PARMETIS_MISSING); }

}  // namespace vork
