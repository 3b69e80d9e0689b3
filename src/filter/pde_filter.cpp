/*
 * Smooths a field by solving a Helmholtz system for the change to it rather than for the filtered
 * field itself. Set-up checks the solver choice, then creates the operator, the Krylov solver and
 * the preconditioner, which apply reuses for every field. Each application loads the coefficients,
 * forms the assembled residual of the input, solves for the correction, adds it to the input and
 * reports the outcome. The solver holds a plain pointer to the preconditioner, which ties their
 * lifetimes together.
 */
#include "filter/pde_filter.hpp"

#include <algorithm>
#include <string>

#include "common/format.hpp"
#include "common/log.hpp"
#include "common/profiler.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "fluid/fluid_scratch.hpp"
#include "gs/gather_scatter.hpp"
#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "krylov/bcknd/device/pc_jacobi_device.hpp"
#include "krylov/bcknd/sx/pc_jacobi_sx.hpp"
#include "krylov/krylov_fctry.hpp"
#include "krylov/nonconvergence.hpp"
#include "krylov/precon_fctry.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"

namespace vork {

void pde_filter_t::init(json_file& json, coef_t& c) {
  double r = 0.0, tol = 0.0;
  int32_t iters = 0;
  std::string solver, precon;
  json_get_double(json, "radius", r);
  json_get_or_default_double(json, "tolerance", tol, 1e-10);
  json_get_or_default_integer(json, "max_iter", iters, 200);
  json_get_or_default_string(json, "solver", solver, "cg");
  json_get_or_default_string(json, "preconditioner", precon, "jacobi");
  // The filter object's path in the case, for the messages of its set-up.
  std::string path = json_key_path(json, "solver");
  // Cutting the key and then the dot leaves the path of the enclosing object: \"a.b.solver\"
  // becomes \"a.b.\" and then \"a.b\". A bare \"solver\" leaves nothing, hence the test before
  // pop_back.
  path.resize(path.size() - std::string_view("solver").size());
  if (!path.empty()) path.pop_back();
  init_from_components(c, r, tol, iters, solver, precon, path);
}

void pde_filter_t::init_from_components(coef_t& c, double r, double tol, int32_t iters,
                                        std::string_view solver, std::string_view precon,
                                        std::string_view path) {
  // A Helmholtz system like the velocity's; the multigrid preconditioners would also need a
  // set-up of their own that the filter does not make.
  const std::string base = path.empty() ? "" : std::string(path) + ".";
  ksp_setup_t setup;
  setup.what = "PDE filter";
  setup.key = path.empty() ? "PDE filter" : std::string(path);
  setup.solver_key = base + "solver";
  setup.pc_key = base + "preconditioner";
  setup.system = ksp_system::filter;
  setup.solver = std::string(solver);
  setup.pc = std::string(precon);
  // The check runs before any member is set, so a refused combination stops before anything is
  // built.
  ksp_check_setup(setup);
  init_base(c);
  radius = r;
  tolerance = tol;
  max_iter = iters;
  solver_type = std::string(solver);
  precon_type = std::string(precon);
  const int32_t n = c.dof->size();
  bcs.init();
  ax_helm_factory(ax, false);
  // The solver must exist before the preconditioner step below, which attaches the preconditioner
  // to it.
  krylov_solver_factory(ksp, n, solver_type, max_iter, tolerance);
  ksp->tolerance_key = base + "tolerance";
  filter_precon_factory(pc, *ksp, c, const_cast<dofmap_t&>(*c.dof), *c.gs_h, bcs, precon_type);
}

void filter_precon_factory(std::unique_ptr<pc_t>& pc, ksp_t& ksp, coef_t& coef, dofmap_t& dof,
                           gs_t& gs, bc_list_t& /*bcs*/, std::string_view name) {
  precon_factory(pc, name);
  // The three Jacobi classes are tried in turn, as each has its own init. A type matching none of
  // them, such as the identity, is attached without any set-up.
  if (auto* j = dynamic_cast<jacobi_t*>(pc.get())) {
    j->init(coef, dof, gs);
  } else if (auto* sx = dynamic_cast<sx_jacobi_t*>(pc.get())) {
    sx->init(coef, dof, gs);
  } else if (auto* dev = dynamic_cast<device_jacobi_t*>(pc.get())) {
    dev->init(coef, dof, gs);
  }
  ksp.set_pc(pc.get());
}

void pde_filter_t::apply(field_t& F_out, const field_t& F_in) {
  coef_t& c = *coef;
  const int32_t n = c.dof->size();
  scratch_fields<2> work;
  field_t& rhs = work[0];
  field_t& w = work[1];
  // Squaring s gives the coefficient r^2/12: a radius of 0.6 gives s = 0.1732 and h1 = 0.03.
  const double s = radius / 3.4641016151377544;  // r / sqrt(12)
  cfill(c.h1.data(), s * s, n);
  rone(c.h2.data(), n);
  c.ifh2 = true;
  copy(w.x(), F_in.x(), n);
  ax->compute(rhs.x(), w.x(), c, *c.msh, *c.Xh);
  const double* B = c.B.data();
  const double* f = F_in.x();
  double* r = rhs.x();
  // This is B f - A f. The mass term of A cancels B f and leaves -(r^2/12) K f, so a constant
  // input gives a zero right-hand side up to rounding and needs no correction.
  for (int32_t i = 0; i < n; ++i) r[i] = B[i] * f[i] - r[i];
  // Each element has computed only its own share at the nodes it has in common with neighbours;
  // the shares must be summed before the solve.
  c.gs_h->op_r4(r, n, GS_OP_ADD);
  bcs.apply_scalar_array(r, n);
  profiler_start_region("filter solve");
  ksp_result = ksp->solve(*ax, w, r, n, c, bcs, *c.gs_h);
  profiler_end_region("filter solve");
  // w now holds the solved correction, no longer the copy of the input. F_in is read once more
  // here, so it has to stay unchanged throughout the solve.
  add3(F_out.x(), F_in.x(), w.x(), n);
  pc->update();
  vork_log.section("PDE Filter");
  vork_log.message("Iterations:   Start residual:     Final residual:");
  vork_log.message(fmt_int(ksp_result.iter, 11) + "   " + fmt_exp(ksp_result.res_start, 15, 7) +
                   "     " + fmt_exp(ksp_result.res_final, 15, 7));
  vork_log.end_section();
  // Judging comes last, so F_out and the log section are already complete when a solve has ended
  // above its tolerance.
  nonconvergence_judge("PDE filter", ksp_result,
                       "PDE filter: solve stopped after " + std::to_string(ksp_result.iter) +
                           " iterations with residual " + fmt_sci(ksp_result.res_final, 13, 6) +
                           " above the tolerance" + fmt_sci(tolerance, 13, 6));
}

void pde_filter_t::free() {
  ax.reset();
  // The solver goes before the preconditioner, because it was given pc.get() and would otherwise
  // be left pointing at a destroyed object.
  if (ksp) {
    ksp->free();
    ksp.reset();
  }
  if (pc) {
    precon_destroy(pc);
    pc.reset();
  }
  solver_type.clear();
  precon_type.clear();
  bcs.free();
  free_base();
}

}  // namespace vork
