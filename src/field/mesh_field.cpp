/*
 * Ties one zeroed integer per local element to a mesh; a mesh without local elements still sets
 * allocated_, so that flag, not the size, tells whether init has run.
 */
#include "field/mesh_field.hpp"

#include "common/utils_error.hpp"
#include "mesh/mesh.hpp"

namespace vork {

void mesh_fld_t::init(mesh_t& msh, std::optional<std::string_view> name) {
  free();
  msh_ = &msh;
  data_.assign(static_cast<std::size_t>(msh.nelv > 0 ? msh.nelv : 0), 0);
  allocated_ = true;
  name_ = name.has_value() ? std::string(trim_trailing(name->substr(0, MESH_FIELD_NAME_LEN)))
                           : std::string("MeshField");
}

void mesh_fld_t::free() {
  std::vector<int32_t>().swap(data_);
  allocated_ = false;
  msh_ = nullptr;
}

}  // namespace vork
