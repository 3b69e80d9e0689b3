#pragma once
// Makes a regularization by its type name and initialises it.
#include <memory>
#include <string_view>

#include "fluid/regularization.hpp"

namespace vork {

/// Frees and drops what `object` held, then, for "entropy" or "entropy_viscosity" (trailing
/// blanks ignored, case kept), a new entropy_viscosity_t initialised with (json, coef, dof,
/// reg_coeff). Any other name stops with "Unknown regularization type: <name>".
void regularization_factory(std::unique_ptr<regularization_t>& object, std::string_view type,
                            json_file& json, coef_t& coef, dofmap_t& dof, field_t& reg_coeff);

}  // namespace vork
