#include "support/field_fixture.hpp"

namespace vork::test {

void make_mesh(mesh_t& msh, int32_t nelv) { msh.init_nelv(3, nelv); }

}  // namespace vork::test
