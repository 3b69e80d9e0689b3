#pragma once
// Factories of the full-stress Pn/Pn residuals: release what the slot holds, then fill it
// with the CPU variant.
#include <memory>

#include "fluid/pnpn_residual.hpp"

namespace vork {

void pnpn_prs_res_stress_factory(std::unique_ptr<pnpn_prs_res_t>& object);
void pnpn_vel_res_stress_factory(std::unique_ptr<pnpn_vel_res_t>& object);

}  // namespace vork
