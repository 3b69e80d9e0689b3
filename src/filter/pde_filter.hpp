#pragma once
// The Helmholtz (PDE) filter: F_out solves (r^2/12)(-lap F_out) + F_out = F_in weakly, with
// natural conditions on the whole boundary, that is A F_out = B F_in with
// A = (r^2/12) K + B. Solved for the correction F_out - F_in with a Krylov solver and a
// point-Jacobi or identity preconditioner built once. Every application sets the Helmholtz
// coefficients of the coefficient set it works on (h1 = r^2/12, h2 = 1, mass term on) and
// leaves them so; other users of that set load their own before their next solve.
// Applications are collective.
//
// Case keys: "radius" (required), "tolerance" (1e-10), "max_iter" (200), "solver" ("cg"),
// "preconditioner" ("jacobi"; "ident" is the only other choice).
// A solve that ends above its tolerance is said and counted like a fluid solve's.
#include <memory>
#include <string>
#include <string_view>

#include "bc/bc_list.hpp"
#include "filter/filter.hpp"
#include "krylov/krylov.hpp"
#include "krylov/precon.hpp"
#include "math/ax.hpp"

namespace vork {

class dofmap_t;
class gs_t;

class pde_filter_t final : public filter_t {
 public:
  ~pde_filter_t() override { pde_filter_t::free(); }

  /// F_out = F_in + the solved correction; logs the section "PDE Filter" with the solve's
  /// iterations and residuals; a solve that did not converge is warned about and counted
  /// (nonconvergence_judge). Borrows two scratch fields. Collective.
  void apply(field_t& F_out, const field_t& F_in) override;
  void free() override;
  void init(json_file& json, coef_t& coef) override;
  /// Stores the settings and builds the operator, the solver and the preconditioner, after
  /// the check of every solver set-up (a Helmholtz system: the pressure's multigrid
  /// preconditioners, cacg with jacobi, cheby and coupled_cg are refused), whose messages name
  /// the filter's keys below `path`, its object in the case. Collective.
  void init_from_components(coef_t& coef, double radius, double tolerance, int32_t max_iter,
                            std::string_view solver_type, std::string_view precon_type,
                            std::string_view path = "");

  std::unique_ptr<ax_t> ax;
  ksp_monitor_t ksp_result;  // of the last solve
  std::unique_ptr<ksp_t> ksp;
  std::unique_ptr<pc_t> pc;
  bc_list_t bcs;  // empty
  double radius = 0.0;
  double tolerance = 0.0;
  int32_t max_iter = 0;
  std::string solver_type;
  std::string precon_type;
};

/// Makes `pc` the named preconditioner, sets a point-Jacobi one up on coef, dof and gs (other
/// types are left as created) and attaches it to `ksp`. The list is not used.
void filter_precon_factory(std::unique_ptr<pc_t>& pc, ksp_t& ksp, coef_t& coef, dofmap_t& dof,
                           gs_t& gs, bc_list_t& bcs, std::string_view name);

}  // namespace vork
