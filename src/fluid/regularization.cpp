/*
 * Stores and clears the non-owning references that derived regularizations work through.
 */
#include "fluid/regularization.hpp"

namespace vork {

void regularization_t::free_base() {
  reg_coeff = nullptr;
  coef = nullptr;
  dof = nullptr;
}

void regularization_t::init_base(json_file&, coef_t& c, dofmap_t& d, field_t& r) {
  reg_coeff = &r;
  coef = &c;
  dof = &d;
}

}  // namespace vork
