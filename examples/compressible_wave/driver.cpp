// The case driver of the compressible wave: `vork case.json` with the initial condition as a
// user hook, since a case file alone cannot set the density. A density wave
// rho = 1 + 0.2 sin x is carried by the uniform flow u = (1, 0, 0) at uniform pressure p = 1:
// the exact solution is rho = 1 + 0.2 sin(x - t) with u and p unchanged.
#include <cmath>
#include <string_view>

#include "case.hpp"
#include "common/vork.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "sem/dofmap.hpp"

namespace {

// fields: rho, u, v, w, p.
void density_wave(std::string_view, vork::field_list_t& fields) {
  vork::field_t& rho = *fields.get_by_index(0);
  const vork::dofmap_t& dof = *rho.dof();
  for (int32_t i = 0; i < rho.size(); ++i) rho.x()[i] = 1.0 + 0.2 * std::sin(dof.x[i]);
  *fields.get_by_index(1) = 1.0;
  *fields.get_by_index(2) = 0.0;
  *fields.get_by_index(3) = 0.0;
  *fields.get_by_index(4) = 1.0;
}

}  // namespace

int main(int argc, char** argv) {
  vork::vork_set_command_line(argc, argv);
  vork::case_t c;
  c.user.initial_conditions = density_wave;
  vork::vork_init(c);
  vork::vork_solve(c);
  vork::vork_finalize(c);
  return 0;
}
