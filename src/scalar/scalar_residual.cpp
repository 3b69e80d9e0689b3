/*
 * Forms the residual of a scalar's implicit solve and reports how that solve went. The residual
 * sets the Helmholtz coefficients, applies the operator and subtracts the result from the
 * right-hand side. The report logs the solver record, then decides whether a failed solve stops
 * the run, is logged or passes quietly, using one flag shared by all scalars.
 */
#include "scalar/scalar_residual.hpp"

#include <cmath>
#include <string>

#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "krylov/nonconvergence.hpp"
#include "math/ax.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

// Set by the first converged scalar solve of the process, for every scalar.
bool stabilized = false;

}  // namespace

void scalar_residual_cpu_t::compute(ax_t& ax, field_t& s, field_t& s_res, field_t& f,
                                    coef_t& coef, mesh_t& msh, space_t& Xh, field_t& lambda,
                                    double rhocp, double bd, double dt, int32_t n) const {
  copy(coef.h1.data(), lambda.x(), n);
  // With bd = 1.5, rhocp = 2 and dt = 0.01 the mass coefficient is 300. dt must not be zero.
  const double h2 = (bd * rhocp) / dt;
  cfill(coef.h2.data(), h2, n);
  coef.ifh2 = true;
  // The operator's result goes into s_res and is subtracted from f in place below, so f and s_res
  // must be different fields.
  ax.compute(s_res.x(), s.x(), coef, msh, Xh);
  double* r = s_res.x();
  const double* rhs = f.x();
  for (int32_t i = 0; i < n; ++i) r[i] = rhs[i] - r[i];
}

void scalar_residual_factory(std::unique_ptr<scalar_residual_t>& object) {
  object = std::make_unique<scalar_residual_cpu_t>();
}

void scalar_step_info(const time_state_t& time, const ksp_monitor_t& ksp_result,
                      bool stop_on_nonconvergence, bool tolerate_until_stable) {
  ksp_result.print_result(time.tstep);
  bool converged = true;
  const std::string name(trim_trailing(ksp_result.name_view()));
  if (std::isnan(ksp_result.res_final)) vork_error("Scalar solver diverged for " + name);
  nonconvergence_stop_on_blowup(name, ksp_result.res_start, ksp_result.res_final, time.tstep);
  if (!ksp_result.converged) {
    converged = false;
    nonconvergence_record(name, ksp_result.res_final);
    std::string text = "Scalar solver did not converge for " + name;
    if (text.size() > 79) text.resize(79);
    if (stabilized || !tolerate_until_stable) {
      if (stop_on_nonconvergence) vork_error(text);
      vork_log.message(text);
    }
  }
  // Once true, the flag stays true through later failures until it is reset.
  if (!stabilized) stabilized = converged;
}

void scalar_step_info_reset_stabilized() { stabilized = false; }

}  // namespace vork
