#pragma once
// The accelerator scalar residual: the scalar's Helmholtz coefficients set on their device
// copies (h1 = lambda, h2 = (bd / dt) rhocp, mass term on), the operator applied, and the
// residual formed by a pointwise kernel of its own. That kernel is not part of this build (it
// returns without touching s_res); the device math kernels stop with "No device backend
// configured" ("no device backend configured" for the copy).
#include <cstdint>

#include "scalar/scalar_residual.hpp"

namespace vork {

class scalar_residual_device_t final : public scalar_residual_t {
 public:
  void compute(ax_t& ax, field_t& s, field_t& s_res, field_t& f, coef_t& coef, mesh_t& msh,
               space_t& Xh, field_t& lambda, double rhocp, double bd, double dt,
               int32_t n) const override;
};

}  // namespace vork
