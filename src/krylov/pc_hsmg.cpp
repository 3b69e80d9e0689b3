/*
 * Applies a three-level multigrid preconditioner: Schwarz corrections on the fine and middle
 * levels, and a tree AMG or Krylov solve on the order 1 coarse level. init reads the options and
 * hands them to init_from_components, which builds the levels, and update copies the fine h1 to
 * the coarse grid. solve restricts the residual downwards, then interpolates the corrections back
 * up and adds them. It uses two work arrays that belong to the object, so two solves on one object
 * must not overlap. The levels table points into the object's own members, so the object has to
 * stay where it is after set-up.
 */
#include "krylov/pc_hsmg.hpp"

#include <string>

#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/profiler.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "krylov/bcknd/device/pc_jacobi_device.hpp"
#include "krylov/bcknd/sx/pc_jacobi_sx.hpp"
#include "krylov/krylov_fctry.hpp"
#include "krylov/precon_fctry.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"

namespace vork {

namespace {

// An integer with as many digits as it has below 10^max_digits, else in six columns.
std::string int_digits(int32_t v, int max_digits) {
  int64_t bound = 10;
  for (int d = 1; d <= max_digits; ++d, bound *= 10)
    if (v >= 0 && v < bound) return fmt_int(v, d);
  return fmt_int(v, 6);
}

void set_level(multigrid_t& lvl, dofmap_t& dof, gs_t& gs_h, space_t& Xh, coef_t& coef,
               bc_list_t& bclst, schwarz_t& schwarz, field_t& e) {
  lvl = {&dof, &gs_h, &Xh, &coef, &bclst, &schwarz, &e};
}

template <class V>
void release(V& v) {
  // Swapping with an empty temporary gives the memory back, whereas clear would keep the capacity.
  V().swap(v);
}

}  // namespace

void hsmg_t::init(coef_t& coef, bc_list_t& bclst, json_file& params) {
  std::string solver, pc_name;
  int32_t iters = 0, amg_levels = 0, degree = 0;
  bool monitor = false;
  json_get_or_default_string(params, "coarse_grid.solver", solver, "cg");
  // The coarse grid is solved by a fixed number of conjugate-gradient iterations or by the
  // tree AMG: another Krylov name would run without a check of its own.
  precon_check_word(params, "coarse_grid.solver", solver, {"cg", "tamg"});
  json_get_or_default_integer(params, "coarse_grid.iterations", iters, 10);
  // The preconditioner of the conjugate-gradient coarse solve; the tree AMG takes none, so
  // under it the key is left unread (and a given one is warned about as unread).
  pc_name = "jacobi";
  if (solver == "cg") {
    json_get_or_default_string(params, "coarse_grid.preconditioner", pc_name, "jacobi");
    precon_check_word(params, "coarse_grid.preconditioner", pc_name, {"jacobi", "ident"});
  }
  json_get_or_default_logical(params, "coarse_grid.monitor", monitor, false);
  json_get_or_default_integer(params, "coarse_grid.levels", amg_levels, 3);
  tamg_check_levels(params, "coarse_grid.levels", amg_levels, solver == "tamg");
  json_get_or_default_integer(params, "coarse_grid.cheby_degree", degree, 4);
  // Has to be set before the next call, which logs it. Later solve passes it to the Krylov coarse
  // solver on each application, while the tree AMG gets its count through the amg_iters argument.
  coarse_iters = iters;
  init_from_components(coef, bclst, solver, pc_name, monitor, amg_levels, iters, degree);
}

void hsmg_t::init_from_components(coef_t& coef, bc_list_t& bclst,
                                  std::string_view coarse_solver_name,
                                  std::string_view coarse_pc_name, bool monitor,
                                  int32_t amg_levels, int32_t amg_iters, int32_t cheby_degree) {
  free();
  nlevels = 3;
  space_t& Xh = *coef.Xh;
  // The fine dofmap is only read; the levels keep it beside the others.
  dofmap_t& dof = const_cast<dofmap_t&>(*coef.dof);
  gs_t& gs_h = *coef.gs_h;
  const int32_t lx = Xh.lx;
  if (lx <= 2) vork_error("Polynomial order < 2 not supported for hsmg precon");
  // The middle level has 3 or 4 points per direction: lx 8 gives 4, lx 4 gives 3, and lx 3 also
  // gives 3, the same as the fine level.
  const int32_t lx_mid = lx > 4 ? 4 : std::max(lx - 1, 3);
  const std::string_view solver = trim_trailing(coarse_solver_name);
  const std::string_view pc_name = trim_trailing(coarse_pc_name);
  const bool amg = solver == "tamg";
  // A coarse hsmg or phmg would be used without ever being set up.
  if (!amg && (pc_name == "hsmg" || pc_name == "phmg"))
    vork_error("HSMG coarse grid preconditioner must be jacobi or ident (got " +
               std::string(pc_name) + ")");

  vork_log.section("HSMG");
  vork_log.message("HSMG hierarchy      : " + int_digits(nlevels, 3) + " levels");
  if (!amg) {
    vork_log.message("Coarse grid solver  : (" + std::string(solver) + ", " +
                     std::string(pc_name) + ")");
    vork_log.message("Coarse grid iters.  : " + int_digits(coarse_iters, 4));
  } else {
    vork_log.message("Coarse grid solver  : " + std::string(solver));
  }

  msh = coef.msh;
  levels.assign(nlevels, multigrid_t{});
  const int32_t n = dof.size();
  // Sized for the fine level, yet both arrays also carry middle and coarse vectors in solve. They
  // fit because lx_mid never exceeds lx.
  w_work.assign(n, 0.0);
  r_work.assign(n, 0.0);
  msh->set_all_deformed();
  e_fine.init_external_dof(dof, "work array");

  // Two points per direction leave just the element vertices. Each object here is built from the
  // one before it, space, dofmap, gather-scatter, coefficients, so the order is fixed.
  Xh_coarse.init(GLL, 2, 2, 2);
  dm_coarse.init(*msh, Xh_coarse);
  gs_coarse.init(dm_coarse);
  e_coarse.init_external_dof(dm_coarse, "work crs");
  coef_coarse.init_all(gs_coarse);

  Xh_mid.init(GLL, lx_mid, lx_mid, lx_mid);
  dm_mid.init(*msh, Xh_mid);
  gs_mid.init(dm_mid);
  e_mid.init_external_dof(dm_mid, "work midl");
  coef_mid.init_all(gs_mid);

  ax_helm_factory(Ax, false);

  bc_coarse.init_base(coef_coarse);
  bc_mid.init_base(coef_mid);
  bc_fine.init_base(coef);
  // The caller's conditions are merged into one per level, and only their marked facets are
  // carried over. Facets belong to the mesh and not to a polynomial order, so the same marks fit
  // all three levels.
  for (int32_t i = 0; i < bclst.size(); ++i) {
    const auto& marked = bclst.get(i).marked_facet;
    bc_fine.mark_facets(marked);
    bc_coarse.mark_facets(marked);
    bc_mid.mark_facets(marked);
  }
  bc_fine.finalize();
  bc_coarse.finalize();
  bc_mid.finalize();
  bclst_fine.init();
  bclst_fine.append(bc_fine);
  bclst_coarse.init();
  bclst_coarse.append(bc_coarse);
  bclst_mid.init();
  bclst_mid.append(bc_mid);

  schwarz_fine.init(Xh, dof, gs_h, bclst_fine, *msh);
  schwarz_mid.init(Xh_mid, dm_mid, gs_mid, bclst_mid, *msh);

  intp_fine_mid.init(Xh, Xh_mid);
  intp_mid_coarse.init(Xh_mid, Xh_coarse);

  set_level(levels[2], dof, gs_h, Xh, coef, bclst_fine, schwarz_fine, e_fine);
  set_level(levels[1], dm_mid, gs_mid, Xh_mid, coef_mid, bclst_mid, schwarz_mid, e_mid);
  set_level(levels[0], dm_coarse, gs_coarse, Xh_coarse, coef_coarse, bclst_coarse,
            schwarz_coarse, e_coarse);

  // Needs levels[2], set just above, and must come before the coarse solver is built, since the
  // Jacobi preconditioner and the tree AMG are set up from coef_coarse.
  update();

  device_event_create(event_hsmg, 2);
  device_event_create(event_gs, 2);

  if (amg) {
    coarse_amg = std::make_unique<tamg_solver_t>();
    coarse_amg->init(*Ax, Xh_coarse, coef_coarse, *msh, gs_coarse, amg_levels, bclst_coarse,
                     amg_iters, cheby_degree);
  } else {
    // The factory returns a base pointer, and each Jacobi variant has its own init, so the casts
    // find which one was built. With ident none of them matches and no init is called here.
    precon_factory(coarse_pc, coarse_pc_name);
    if (auto* j = dynamic_cast<jacobi_t*>(coarse_pc.get()))
      j->init(coef_coarse, dm_coarse, gs_coarse);
    else if (auto* sj = dynamic_cast<sx_jacobi_t*>(coarse_pc.get()))
      sj->init(coef_coarse, dm_coarse, gs_coarse);
    else if (auto* dj = dynamic_cast<device_jacobi_t*>(coarse_pc.get()))
      dj->init(coef_coarse, dm_coarse, gs_coarse);
    krylov_solver_factory(coarse_ksp, dm_coarse.size(), solver, 1000, std::nullopt,
                          coarse_pc.get(), monitor);
  }
  vork_log.end_section();
}

void hsmg_t::update() {
  // Coarse point (i, j, k) of an element is the fine vertex (i, j, k) * (lx - 1).
  coef_coarse.ifh2 = false;
  const coef_t& fine = *levels[2].coef;
  const int32_t lx = levels[2].Xh->lx, m = lx - 1, nelv = msh->nelv;
  // The 64-bit type keeps lxyz * e from overflowing on many elements. With lx 4 and m 3, coarse
  // point (1, 0, 1) of element 1 has index 13 and reads fine index 64 + 3 + 4 * 12 = 115.
  const int64_t lxyz = static_cast<int64_t>(lx) * lx * lx;
  const double* h1 = fine.h1.data();
  double* h1c = coef_coarse.h1.data();
  for (int32_t e = 0; e < nelv; ++e)
    for (int32_t k = 0; k < 2; ++k)
      for (int32_t j = 0; j < 2; ++j)
        for (int32_t i = 0; i < 2; ++i)
          h1c[i + 2 * (j + 2 * (k + 2 * e))] = h1[lxyz * e + i * m + lx * (j * m + lx * (k * m))];
}

void hsmg_t::solve(double* z, const double* r, int32_t n) {
  profiler_start_region("HSMG_solve", 8);
  const multigrid_t& fine = levels[2];
  const multigrid_t& mid = levels[1];
  const int32_t n_fine = fine.dof->size(), n_mid = dm_mid.size(), n_coarse = dm_coarse.size();
  const int32_t nelv = msh->nelv;
  double* rw = r_work.data();
  double* ww = w_work.data();
  copy(rw, r, n);
  schwarz_fine.compute(z, rw);
  // A point shared between elements is stored once in each. The weight mult offsets these copies,
  // which the gather-scatter add after the interpolation would otherwise count repeatedly.
  col2(rw, fine.coef->mult.data(), n_fine);
  // The last argument names the target space, so one interpolator serves both directions. The
  // residual moves from rw to ww and back to rw as it goes down the levels.
  intp_fine_mid.map(ww, rw, nelv, Xh_mid);
  gs_mid.op_vector(ww, n_mid, GS_OP_ADD);
  schwarz_mid.compute(e_mid.x(), ww);
  col2(ww, mid.coef->mult.data(), n_mid);
  intp_mid_coarse.map(rw, ww, nelv, Xh_coarse);
  gs_coarse.op_vector(rw, n_coarse, GS_OP_ADD);
  // The coarse conditions are applied to the right-hand side here and to the solution after the
  // solve, before it is interpolated upwards.
  bclst_coarse.apply_scalar_array(rw, n_coarse);
  profiler_start_region("HSMG_coarse-solve", 11);
  // Set-up creates exactly one of the two coarse solvers, so a null coarse_amg means the Krylov
  // one.
  if (coarse_amg)
    coarse_amg->solve(e_coarse.x(), rw, n_coarse);
  else
    coarse_ksp->solve(*Ax, e_coarse, rw, n_coarse, coef_coarse, bclst_coarse, gs_coarse,
                      coarse_iters);
  profiler_end_region("HSMG_coarse-solve", 11);
  bclst_coarse.apply_scalar_array(e_coarse.x(), n_coarse);
  // The coarse correction is added to the middle one first, so the next interpolation carries both
  // to the fine level in a single step.
  intp_mid_coarse.map(ww, e_coarse.x(), nelv, Xh_mid);
  add2(e_mid.x(), ww, n_mid);
  intp_fine_mid.map(ww, e_mid.x(), nelv, *fine.Xh);
  add2(z, ww, n_fine);
  // The Schwarz and interpolated parts can differ between copies of a shared point. Summing the
  // copies and weighting by mult gives them one common value.
  fine.gs_h->op_vector(z, n_fine, GS_OP_ADD);
  col2(z, fine.coef->mult.data(), n_fine);
  profiler_end_region("HSMG_solve", 8);
}

void hsmg_t::free() {
  Ax.reset();
  levels.clear();
  levels.shrink_to_fit();
  // Unmapping takes the host address, so it has to precede the release of the arrays.
  if (w_work_d) device_unmap(w_work.data(), w_work_d);
  if (r_work_d) device_unmap(r_work.data(), r_work_d);
  release(w_work);
  release(r_work);
  schwarz_fine.free();
  schwarz_mid.free();
  coef_coarse.free();
  coef_mid.free();
  e_fine.free();
  e_mid.free();
  e_coarse.free();
  gs_coarse.free();
  gs_mid.free();
  intp_mid_coarse.free();
  intp_fine_mid.free();
  bc_coarse.free();
  bc_mid.free();
  bc_fine.free();
  bclst_fine.free();
  bclst_coarse.free();
  bclst_mid.free();
  // The Krylov solver was given a bare pointer to coarse_pc, so it goes before the preconditioner
  // does.
  if (coarse_ksp) {
    coarse_ksp->free();
    coarse_ksp.reset();
  }
  if (coarse_amg) {
    coarse_amg->free();
    coarse_amg.reset();
  }
  if (coarse_pc) {
    precon_destroy(coarse_pc);
    coarse_pc.reset();
  }
  if (event_hsmg) {
    device_event_destroy(event_hsmg);
    event_hsmg = nullptr;
  }
  if (event_gs) {
    device_event_destroy(event_gs);
    event_gs = nullptr;
  }
  // Dofmaps and spaces go last, since the objects released above were built on them. The mesh
  // belongs to the caller and is only forgotten.
  dm_coarse.free();
  dm_mid.free();
  Xh_coarse.free();
  Xh_mid.free();
  msh = nullptr;
}

}  // namespace vork
