/*
 * Replaces the regularization in a slot by one chosen by name and initialises it.
 */
#include "fluid/regularization_fctry.hpp"

#include <string>

#include "common/utils_error.hpp"
#include "fluid/entropy_viscosity.hpp"

namespace vork {

void regularization_factory(std::unique_ptr<regularization_t>& object, std::string_view type,
                            json_file& json, coef_t& coef, dofmap_t& dof, field_t& reg_coeff) {
  // free() is called explicitly because the base destructor does not call it.
  if (object) {
    object->free();
    object.reset();
  }
  // Trailing blanks are dropped, so "entropy  " still matches.
  const std::string_view name = trim_trailing(type);
  if (name == "entropy" || name == "entropy_viscosity")
    object = std::make_unique<entropy_viscosity_t>();
  else
    vork_error("Unknown regularization type: " + std::string(name));
  object->init(json, coef, dof, reg_coeff);
}

}  // namespace vork
