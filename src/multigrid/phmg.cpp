#include "multigrid/phmg.hpp"

#include <mpi.h>

#include <algorithm>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/profiler.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "krylov/precon_fctry.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "sem/speclib.hpp"

namespace vork {

namespace {

// A word test of the acceleration keyword: exact, trailing blanks removed.
bool is_word(std::string_view s, std::string_view word) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s == word;
}

// True when a[0..n) holds one value on every rank (a rank without values agrees).
bool uniform_everywhere(const double* a, int32_t n) {
  double mm[2] = {1e300, 1e300};  // min and -max
  for (int32_t i = 0; i < n; ++i) {
    mm[0] = std::min(mm[0], a[i]);
    mm[1] = std::min(mm[1], -a[i]);
  }
  MPI_Allreduce(MPI_IN_PLACE, mm, 2, MPI_DOUBLE, MPI_MIN, vork_comm);
  return mm[0] == -mm[1] || mm[0] == 1e300;
}

// The coefficient array of a coarse level from the level above. A uniform one keeps its one
// value on every point (the copy in storage order of a constant array; filled, so that a
// coarse level with more points than the caller's cannot read past its array). Any other is
// evaluated at the coarse level's points, so that each point takes the value of its own place.
void pass_coefficient(double* coarse, const double* fine_level, const double* caller,
                      bool uniform, const phmg_lvl_t& from, const phmg_lvl_t& to,
                      int32_t nelv) {
  const int32_t n = to.dm_Xh->size();
  if (uniform) {
    if (n > 0) std::fill_n(coarse, n, caller[0]);
    return;
  }
  interpolator_t at_coarse;
  at_coarse.init(*to.Xh, *from.Xh);  // mapping towards the first space interpolates
  at_coarse.map(coarse, fine_level, nelv, *to.Xh);
}

}  // namespace

void phmg_t::update() {}

void phmg_t::init(coef_t& coef, bc_list_t& bclst, json_file& json) {
  int32_t smoother_itrs = 0, crs_lvls = 0, crs_itrs = 0, crs_degree = 0;
  std::string cheby_acc;
  json_get_or_default_integer(json, "smoother_iterations", smoother_itrs, 3);
  json_get_or_default_string(json, "smoother_cheby_acc", cheby_acc, "jacobi");
  // Another word, a capital letter included, would give unaccelerated smoothers in silence.
  precon_check_word(json, "smoother_cheby_acc", cheby_acc, {"jacobi", "schwarz"});
  const bool levels_given = json_find(json, "coarse_grid.levels") != nullptr;
  json_get_or_default_integer(json, "coarse_grid.levels", crs_lvls, 3);
  tamg_check_levels(json, "coarse_grid.levels", crs_lvls, true);
  json_get_or_default_integer(json, "coarse_grid.iterations", crs_itrs, 1);
  json_get_or_default_integer(json, "coarse_grid.cheby_degree", crs_degree, 4);
  std::vector<int32_t> sched = {3, 1};
  if (const json_file* given = json_find(json, "pcoarsening_schedule"); given != nullptr) {
    // The getter's refusal names the key as this object holds it: the case's path follows.
    if (given->is_array() &&
        !std::all_of(given->begin(), given->end(),
                     [](const json_file& o) { return o.is_number_integer(); }))
      vork_error("Parameter pcoarsening_schedule is not an integer array. " +
                 json_bad_value_text(json, "pcoarsening_schedule", *given,
                                     "a list of integer orders (3, not 3.0)"));
    json_get_integer_array(json, "pcoarsening_schedule", sched);
    // Each level coarsens the one above it: a given order at or above the finest order, or at
    // or above the order before it, would build a level no coarser than its parent. An order
    // above the largest one (which no space can have) is such an order too.
    int32_t above = coef.Xh->lx - 1;
    for (int32_t order : sched) {
      if (order < 1) break;  // refused below, by entry
      if (order >= above) {
        json_file shown = json_file::array();
        for (int32_t o : sched) shown.push_back(o);
        json_stop_bad_value(json, "pcoarsening_schedule", shown,
                            "orders each below the one before, the first below the polynomial "
                            "order (" + std::to_string(coef.Xh->lx - 1) + ")");
      }
      above = order;
    }
  }
  crs_lvls_given_ = levels_given;
  init_from_components(coef, bclst, smoother_itrs, cheby_acc, crs_lvls, crs_itrs, crs_degree,
                       sched);
  crs_lvls_given_ = true;
}

void phmg_t::init_from_components(coef_t& coef, bc_list_t& bclst, int32_t smoother_itrs,
                                  std::string_view cheby_acc, int32_t crs_lvls,
                                  int32_t crs_itrs, int32_t crs_cheby_degree,
                                  const std::vector<int32_t>& pcrs_sched) {
  if (lvls_ || intrp_) vork_error("phmg_init: the preconditioner holds a hierarchy; free it first");
  for (size_t i = 0; i < pcrs_sched.size(); ++i) {
    if (pcrs_sched[i] < 1) {
      vork_error("phmg: pcoarsening_schedule entry " + std::to_string(i + 1) + " is " +
                 std::to_string(pcrs_sched[i]) + "; polynomial orders must be at least 1");
    }
    // An order sizes the level's space: at most the case's largest polynomial order.
    if (pcrs_sched[i] > speclib_max_points - 1) {
      vork_error("phmg: pcoarsening_schedule entry " + std::to_string(i + 1) + " is " +
                 std::to_string(pcrs_sched[i]) + "; polynomial orders must be at most " +
                 std::to_string(speclib_max_points - 1));
    }
  }
  msh = coef.msh;
  nlvls = static_cast<int32_t>(pcrs_sched.size()) + 1;
  lvls_ = std::make_unique<phmg_lvl_t[]>(static_cast<size_t>(nlvls));

  phmg_lvl_t& l0 = lvl(0);
  l0.lvl = 0;
  l0.smoother_itrs = smoother_itrs;
  l0.Xh = coef.Xh;
  l0.dm_Xh = const_cast<dofmap_t*>(coef.dof);
  l0.gs_h = coef.gs_h;
  l0.coef = &coef;
  for (int32_t i = 1; i < nlvls; ++i) {
    phmg_lvl_t& L = lvl(i);
    L.own_Xh = std::make_unique<space_t>();
    L.own_dm = std::make_unique<dofmap_t>();
    L.own_gs = std::make_unique<gs_t>();
    L.own_coef = std::make_unique<coef_t>();
    L.lvl = i;
    L.smoother_itrs = smoother_itrs;
    const int32_t lx = pcrs_sched[static_cast<size_t>(i - 1)] + 1;
    L.own_Xh->init(GLL, lx, lx, lx);
    L.own_dm->init(*msh, *L.own_Xh);
    L.own_gs->init(*L.own_dm);
    L.own_coef->init_all(*L.own_gs);
    L.Xh = L.own_Xh.get();
    L.dm_Xh = L.own_dm.get();
    L.gs_h = L.own_gs.get();
    L.coef = L.own_coef.get();
  }

  const bool schwarz = is_word(cheby_acc, "schwarz");
  const bool jacobi = is_word(cheby_acc, "jacobi");
  const int32_t n0 = coef.dof->size();
  const bool h1_uniform = uniform_everywhere(coef.h1.data(), n0);
  const bool h2_uniform = !coef.ifh2 || uniform_everywhere(coef.h2.data(), n0);
  for (int32_t i = 0; i < nlvls; ++i) {
    phmg_lvl_t& L = lvl(i);
    L.r.init_external_dof(*L.dm_Xh);
    L.w.init_external_dof(*L.dm_Xh);
    L.z.init_external_dof(*L.dm_Xh);
    L.coef->ifh2 = coef.ifh2;
    const int32_t n = L.dm_Xh->size();
    if (i > 0) {
      const phmg_lvl_t& up = lvl(i - 1);
      pass_coefficient(L.coef->h1.data(), up.coef->h1.data(), coef.h1.data(), h1_uniform, up, L,
                       msh->nelv);
      if (coef.ifh2) {
        pass_coefficient(L.coef->h2.data(), up.coef->h2.data(), coef.h2.data(), h2_uniform, up,
                         L, msh->nelv);
      }
    }
    L.bc.init_base(*L.coef);
    for (int32_t j = 0; j < bclst.size(); ++j) L.bc.mark_facets(bclst.get(j).marked_facet);
    L.bc.finalize();
    L.bc.set_value(0.0);
    L.bclst.init();
    L.bclst.append(L.bc);
    if (schwarz) L.schwarz.init(*L.Xh, *L.dm_Xh, *L.gs_h, L.bclst, *msh);
    L.jacobi.init(*L.coef, *L.dm_Xh, *L.gs_h);
    if (jacobi) {
      L.cheby.init(n, L.smoother_itrs, &L.jacobi);
    } else {
      L.cheby.init(n, L.smoother_itrs);
      if (schwarz) L.cheby.schwarz = &L.schwarz;
    }
  }
  phmg_log_hierarchy(nlvls, jacobi ? 1 : schwarz ? 2 : 0, *this);
  ax_helm_factory(ax, false);
  if (nlvls > 1) intrp_ = std::make_unique<interpolator_t[]>(static_cast<size_t>(nlvls - 1));
  for (int32_t i = 1; i < nlvls; ++i) intrp(i).init(*lvl(i - 1).Xh, *lvl(i).Xh);
  region_names_.clear();
  for (int32_t i = 0; i < nlvls; ++i) region_names_.push_back("PHMG_level_" + std::to_string(i));
  phmg_lvl_t& c = lvl(nlvls - 1);
  amg_solver.init(*ax, *c.Xh, *c.coef, *msh, *c.gs_h, crs_lvls, c.bclst, crs_itrs,
                  crs_cheby_degree, crs_lvls_given_);
}

void phmg_t::smooth(phmg_lvl_t& L) {
  (void)L.cheby.solve(*ax, L.z, L.r.x(), L.dm_Xh->size(), *L.coef, L.bclst, *L.gs_h,
                      L.smoother_itrs);
}

void phmg_t::solve(double* z, const double* r, int32_t n) {
  profiler_start_region("PHMG_solve", 8);
  phmg_lvl_t& l0 = lvl(0);
  copy(l0.r.x(), r, n);
  rzero(l0.z.x(), n);
  mg_cycle();
  copy(z, l0.z.x(), n);
  profiler_end_region("PHMG_solve", 8);
}

void phmg_t::mg_cycle() {
  const int32_t L = nlvls;
  const int32_t nelv = msh->nelv;
  for (int32_t i = 0; i <= L - 2; ++i) {
    profiler_start_region(region_names_[i]);
    phmg_lvl_t& a = lvl(i);
    phmg_lvl_t& b = lvl(i + 1);
    const int32_t n = a.dm_Xh->size(), nb = b.dm_Xh->size();
    a.cheby.zero_initial_guess = true;
    smooth(a);
    double* w = a.w.x();
    ax->compute(w, a.z.x(), *a.coef, *msh, *a.Xh);
    a.gs_h->op_r4(w, n, GS_OP_ADD, glb_cmd_event);
    device_stream_wait_event(glb_cmd_queue, glb_cmd_event, 0);
    a.bclst.apply_scalar_array(w, n);
    const double* r = a.r.x();
    for (int32_t k = 0; k < n; ++k) w[k] = r[k] - w[k];
    col2(w, a.coef->mult.data(), n);
    intrp(i + 1).map(b.r.x(), w, nelv, *b.Xh);
    b.gs_h->op_r4(b.r.x(), nb, GS_OP_ADD, glb_cmd_event);
    device_stream_wait_event(glb_cmd_queue, glb_cmd_event, 0);
    b.bclst.apply_scalar_array(b.r.x(), nb);
    rzero(b.z.x(), nb);
    profiler_end_region(region_names_[i]);
  }
  profiler_start_region("PHMG_coarse-solve");
  phmg_lvl_t& c = lvl(L - 1);
  amg_solver.solve(c.z.x(), c.r.x(), c.dm_Xh->size());
  profiler_end_region("PHMG_coarse-solve");
  for (int32_t i = L - 2; i >= 0; --i) {
    profiler_start_region(region_names_[i]);
    phmg_lvl_t& a = lvl(i);
    const int32_t n = a.dm_Xh->size();
    double* w = a.w.x();
    intrp(i + 1).map(w, lvl(i + 1).z.x(), nelv, *a.Xh);
    a.gs_h->op_r4(w, n, GS_OP_ADD, glb_cmd_event);
    device_stream_wait_event(glb_cmd_queue, glb_cmd_event, 0);
    col2(w, a.coef->mult.data(), n);
    add2(a.z.x(), w, n);
    smooth(a);
    profiler_end_region(region_names_[i]);
  }
}

void phmg_t::free() {
  amg_solver.free();
  if (intrp_) {
    for (int32_t i = 1; i < nlvls; ++i) intrp(i).free();
    intrp_.reset();
  }
  ax.reset();
  if (lvls_) {
    for (int32_t i = 0; i < nlvls; ++i) {
      phmg_lvl_t& L = lvl(i);
      L.r.free();
      L.w.free();
      L.z.free();
      L.cheby.free();
      L.cheby_device.free();
      L.jacobi.free();
      L.device_jacobi.free();
      L.schwarz.free();
      L.bclst.free();
      L.bc.free();
      if (L.lvl > 0) {
        L.own_coef->free();
        L.own_gs->free();
        L.own_dm->free();
        L.own_Xh->free();
        L.own_coef.reset();
        L.own_gs.reset();
        L.own_dm.reset();
        L.own_Xh.reset();
      }
      L.coef = nullptr;
      L.gs_h = nullptr;
      L.dm_Xh = nullptr;
      L.Xh = nullptr;
    }
    lvls_.reset();
  }
  region_names_.clear();
  nlvls = 0;
  msh = nullptr;
}

void phmg_log_hierarchy(int32_t nlvls, int32_t smoother_kind, phmg_t& phmg) {
  vork_log.section("PHMG");
  const char* name = smoother_kind == 1 ? "CHEBY-acc JACOBI"
                     : smoother_kind == 2 ? "CHEBY-acc SCHWARZ"
                                          : "CHEBY";
  vork_log.message(fmt_text("Creating PHMG hierarchy with", 28) + fmt_int(nlvls, 2) +
                   fmt_text("levels.", 8));
  for (int32_t i = 0; i < nlvls; ++i) {
    phmg_lvl_t& L = phmg.lvl(i);
    vork_log.message("-- level" + fmt_int(i, 2) + fmt_text("-- lx:", 8) + fmt_int(L.Xh->lx, 2));
    if (i == nlvls - 1) {
      vork_log.message(fmt_text("Solve:", 19) + fmt_text("tAMG", 20));
    } else {
      vork_log.message(fmt_text("Smoother:", 22) + fmt_text(name, 20));
      vork_log.message(fmt_text("Smoother Iters:", 28) + fmt_int(L.smoother_itrs, 2));
    }
  }
  vork_log.end_section();
}

}  // namespace vork
