#include "fluid/fluid_scheme_base.hpp"

#include <string>

#include "common/utils_error.hpp"

namespace vork {

void fluid_check_geometry(const coef_t& coef, const json_file& params) {
  // Read as it stands: a scheme built without a case file names no file and writes no key.
  const json_file* name = json_find(params, "case.mesh_file");
  const std::string file = name != nullptr && name->is_string()
                               ? std::string(trim_trailing(name->get<std::string>()))
                               : std::string();
  coef_check_jacobian(coef, file);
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
