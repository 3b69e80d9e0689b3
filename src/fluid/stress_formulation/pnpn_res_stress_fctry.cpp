/*
 * Puts a newly made CPU residual into the caller's slot, destroying the old object first so that
 * the two do not coexist.
 */
#include "fluid/stress_formulation/pnpn_res_stress_fctry.hpp"

#include "fluid/stress_formulation/pnpn_res_stress_cpu.hpp"

namespace vork {

void pnpn_prs_res_stress_factory(std::unique_ptr<pnpn_prs_res_t>& object) {
  object.reset();
  object = std::make_unique<pnpn_prs_res_stress_cpu_t>();
}

void pnpn_vel_res_stress_factory(std::unique_ptr<pnpn_vel_res_t>& object) {
  object.reset();
  object = std::make_unique<pnpn_vel_res_stress_cpu_t>();
}

}  // namespace vork
