#include "fluid/fluid_scheme_base.hpp"

#include <string>

#include "common/utils_error.hpp"

namespace vork {

namespace {
// case.mesh_file, read as it stands: a scheme built without a case file names no file and
// writes no key.
std::string mesh_file_of(const json_file& params) {
  const json_file* name = json_find(params, "case.mesh_file");
  return name != nullptr && name->is_string() ? std::string(trim_trailing(name->get<std::string>()))
                                              : std::string();
}
}  // namespace

void fluid_check_geometry(const coef_t& coef, const json_file& params) {
  coef_check_jacobian(coef, mesh_file_of(params));
}

void fluid_check_three_dimensional(int32_t gdim, const json_file& params,
                                   std::string_view scheme) {
  if (gdim == 3) return;
  // A 2-D mesh from a file is a nek5000 one (a 2-D vmsh file reads as hexahedra): written as
  // a vmsh file it runs.
  const std::string file = mesh_file_of(params);
  const std::string way =
      file.empty() ? std::string()
                   : " (the mesh file " + file +
                         "): write its quadrilaterals as a vmsh file of dimension 2, which vork "
                         "reads as one periodic layer of hexahedra (the recipe of docs/meshes.md, "
                         "\"A 2-D nek5000 mesh as a vmsh file\")";
  vork_error("The " + std::string(scheme) +
             " fluid scheme needs a three-dimensional mesh, but the mesh is " +
             std::to_string(gdim) + "-D" + way);
}

bc_t& fluid_scheme_base_t::add_velocity_bc(std::unique_ptr<bc_t> bc) {
  velocity_bc_objects_.push_back(std::move(bc));
  velocity_bcs.append(*velocity_bc_objects_.back());
  return *velocity_bc_objects_.back();
}

bc_t& fluid_scheme_base_t::add_pressure_bc(std::unique_ptr<bc_t> bc) {
  pressure_bc_objects_.push_back(std::move(bc));
  pressure_bcs.append(*pressure_bc_objects_.back());
  return *pressure_bc_objects_.back();
}

void fluid_scheme_base_t::free_bcs() {
  for (auto& bc : velocity_bc_objects_) bc->free();
  velocity_bc_objects_.clear();
  velocity_bcs.free();
  for (auto& bc : pressure_bc_objects_) bc->free();
  pressure_bc_objects_.clear();
  pressure_bcs.free();
}

}  // namespace vork
