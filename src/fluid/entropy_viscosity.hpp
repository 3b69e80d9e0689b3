#pragma once
// Entropy-viscosity regularization: the residual |dS/dt + div(S u)| of the entropy's
// transport law, scaled by h^2 and by the global spread of S, capped by the low-order
// viscosity c_low h a (a the maximum wave speed), each element's maximum spread over the
// element, then averaged at points shared by several elements. Steps 1 to 3 give zero.
// The arithmetic is in entropy_viscosity_cpu; work fields come from vork_scratch_registry,
// so a step allocates nothing once the pool has grown. From step 4 on every compute() is
// collective: two global sums, one global maximum, two gather-scatter sums.
#include <cstdint>

#include "field/field.hpp"
#include "field/field_series.hpp"
#include "fluid/regularization.hpp"

namespace vork {

class gs_t;
class mesh_t;
class space_t;

class entropy_viscosity_t : public regularization_t {
 public:
  ~entropy_viscosity_t() override { entropy_viscosity_t::free(); }

  /// Residual, then viscosity, for step tstep (the ten newest step sizes from `time`).
  void compute(const time_state_t& time, int32_t tstep, double dt) override;
  /// free(), the references, the scales from "c_avisc_low" and "c_avisc_entropy" (default
  /// 1.0 each, written back), and a zero "entropy_residual" on dof.
  void init(json_file& json, coef_t& coef, dofmap_t& dof, field_t& reg_coeff) override;
  /// Releases the residual and the entropy levels, unsets every reference; safe twice.
  void free() override;

  /// reg_coeff: every point of an element takes the element's maximum (at least 0).
  virtual void apply_element_max();
  /// From step 4 on: the residual (c0 S - c1 S1 - c2 S2 - c3 S3) / dt of the third-order
  /// backward difference on the step sizes dt_hist (newest first, ten values), plus the
  /// element-wise divergence of S u, in absolute value. Steps 1-3 leave it unchanged.
  virtual void compute_residual(int32_t tstep, double dt, const double* dt_hist);
  /// From step 4 on: reg_coeff = min(c_e h^2 R / max(spread, 1e-12), c_low h a), then the
  /// element maximum and the smoothing; steps 1-3 set it to 0.
  virtual void compute_viscosity(int32_t tstep);
  /// reg_coeff = mean over the element copies of each point (two gather-scatter sums).
  virtual void smooth_viscosity();
  /// (c_low h(i)) a(i) at point i (from 0).
  virtual double low_order(int32_t i) const;
  /// Level 3 takes level 2, level 2 level 1, level 1 the current S.
  virtual void update_lag();

  double c_avisc_entropy = 0.0;
  double c_avisc_low = 0.0;
  field_t entropy_residual;
  field_series_t S_lag;  // lf(0) is level 1, the newest
  field_t* S = nullptr;
  field_t* u = nullptr;
  field_t* v = nullptr;
  field_t* w = nullptr;
  field_t* h = nullptr;
  field_t* max_wave_speed = nullptr;
  mesh_t* msh = nullptr;
  space_t* Xh = nullptr;
  gs_t* gs = nullptr;
};

/// Attaches the scheme's fields and creates the three zero levels of S ("<S>_lag1" ...).
/// The element kernel reads lx^3 values per element: a space other than 3-D with
/// lx = ly = lz stops with "entropy_viscosity_set_fields: space must be 3-D with lx = ly = lz
/// (lx = .., ly = .., lz = ..)" before anything is stored.
void entropy_viscosity_set_fields(entropy_viscosity_t& ev, field_t& S, field_t& u, field_t& v,
                                  field_t& w, field_t& h, field_t& max_wave_speed,
                                  mesh_t& msh, space_t& Xh, gs_t& gs);

}  // namespace vork
