#pragma once
// The initial condition of the compressible wave as a user hook: a density wave
// rho = 1 + 0.2 sin x in the uniform flow u = (1, 0, 0) at uniform pressure p = 1. The exact
// solution carries it unchanged: rho = 1 + 0.2 sin(x - t), u and p stay as they are.
#include <cmath>
#include <string_view>

#include "field/field.hpp"
#include "field/field_list.hpp"
#include "sem/dofmap.hpp"

namespace compressible_wave {

/// fields: rho, u, v, w, p.
inline void density_wave(std::string_view, vork::field_list_t& fields) {
  vork::field_t& rho = *fields.get_by_index(0);
  const vork::dofmap_t& dof = *rho.dof();
  for (int32_t i = 0; i < rho.size(); ++i) rho.x()[i] = 1.0 + 0.2 * std::sin(dof.x[i]);
  *fields.get_by_index(1) = 1.0;
  *fields.get_by_index(2) = 0.0;
  *fields.get_by_index(3) = 0.0;
  *fields.get_by_index(4) = 1.0;
}

}  // namespace compressible_wave
