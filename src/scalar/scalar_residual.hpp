#pragma once
// The residual of the implicit Helmholtz problem of one scalar step, and the per-step log of a
// scalar solve. The residual loads the scalar's Helmholtz coefficients into the coef object
// it shares with the flow (h1 := lambda, h2 := bd rhocp / dt, h2 term on) and leaves them
// there: the scalar's preconditioner update in the same step relies on them.
#include <cstdint>
#include <memory>

#include "krylov/krylov.hpp"

namespace vork {

class ax_t;
class coef_t;
class field_t;
class mesh_t;
class space_t;
class time_state_t;

class scalar_residual_t {
 public:
  virtual ~scalar_residual_t() = default;
  /// s_res := f - (h1-weighted stiffness + h2 mass) s over n points, with the coefficients
  /// above; no gather-scatter and no masking (the step does both). Allocates nothing.
  virtual void compute(ax_t& ax, field_t& s, field_t& s_res, field_t& f, coef_t& coef,
                       mesh_t& msh, space_t& Xh, field_t& lambda, double rhocp, double bd,
                       double dt, int32_t n) const = 0;
};

class scalar_residual_cpu_t final : public scalar_residual_t {
 public:
  void compute(ax_t& ax, field_t& s, field_t& s_res, field_t& f, coef_t& coef, mesh_t& msh,
               space_t& Xh, field_t& lambda, double rhocp, double bd, double dt,
               int32_t n) const override;
};

/// Destroys what `object` holds and puts a CPU residual into it.
void scalar_residual_factory(std::unique_ptr<scalar_residual_t>& object);

/// Logs the record's row of the solver table for the step of `time`; a NaN final residual
/// stops with "Scalar solver diverged for <name>"; a solve that did not converge logs (or,
/// with stop_on_nonconvergence, stops with) "Scalar solver did not converge for <name>", and
/// with tolerate_until_stable says nothing until one scalar solve has converged.
void scalar_step_info(const time_state_t& time, const ksp_monitor_t& ksp_result,
                      bool stop_on_nonconvergence = false, bool tolerate_until_stable = false);
/// Forgets that a scalar solve has converged (the flag is shared by every scalar).
void scalar_step_info_reset_stabilized();

}  // namespace vork
