/*
 * Each factory destroys what the slot holds, then fills it with the CPU variant of its residual.
 */
#include "fluid/pnpn_res_fctry.hpp"

#include "fluid/bcknd/cpu/pnpn_res_cpu.hpp"

namespace vork {

void pnpn_prs_res_factory(std::unique_ptr<pnpn_prs_res_t>& object) {
  object.reset();
  object = std::make_unique<pnpn_prs_res_cpu_t>();
}

void pnpn_vel_res_factory(std::unique_ptr<pnpn_vel_res_t>& object) {
  object.reset();
  object = std::make_unique<pnpn_vel_res_cpu_t>();
}

}  // namespace vork
