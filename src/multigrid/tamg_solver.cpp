/*
 * Drives the aggregate tree as a solver. init grows the tree from the elements upward, feeding the
 * neighbour table of one level into the aggregation of the next, then sizes a smoother and work
 * vectors for the levels that cycle visits. solve loads the right-hand side into wrk[0]; cycle
 * carries residuals down through b and corrections up through x, with r as scratch in both
 * directions. Positions are shifted against the tree: wrk[l] and smoo[l] serve level l, whose
 * vector length is stored in record l + 1.
 */
#include "multigrid/tamg_solver.hpp"

#include <mpi.h>

#include <algorithm>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/profiler.hpp"
#include "common/utils_error.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "multigrid/tree_amg_aggregate.hpp"
#include "sem/space.hpp"

namespace vork {

void tamg_check_levels(const json_file& json, std::string_view key, int32_t levels, bool used) {
  const std::string most = std::to_string(tamg_max_levels);
  // The upper limit holds even when the hierarchy is not built, the lower one only with used: a
  // count of 1 passes when used is false, a count of 32 stops either way.
  if (levels > tamg_max_levels) json_stop_bad_value(json, key, levels, "at most " + most);
  if (used && levels < 2)
    vork_error("Need to request at least two multigrid levels. " +
               json_bad_value_text(json, key, levels, "2 to " + most));
}

void calc_resid(double* r, const double* x, const double* f, tamg_hierarchy_t& amg,
                int32_t lvl, int32_t n) {
  amg.matvec(r, x, lvl);
  // r holds A x here; scaling it by -1 and adding f gives the residual without another vector.
  add2s1(r, f, -1.0, n);
}

void print_preagg_info(int32_t lvl, int32_t num_aggs, int32_t agg_type) {
  std::string text;
  switch (agg_type) {
    case 1: text = fmt_text("-- Calling Greedy Aggregation", 31); break;
    case 2: text = fmt_text("-- Calling Pairwise Aggregation", 33); break;
    default: text = fmt_text("-- UNKNOWN Aggregation", 31); break;
  }
  vork_log.message("-- level" + fmt_int(lvl, 2) + text);
  vork_log.message(fmt_text("Target Aggregates:", 33) + fmt_int(num_aggs, 6));
}

void tamg_solver_t::init(ax_t& ax, space_t& Xh, coef_t& coef, mesh_t& msh, gs_t& gs_h,
                         int32_t nlvls_req, bc_list_t& blst, int32_t max_iter_,
                         int32_t cheby_degree, bool warn_fewer_levels) {
  if (amg) vork_error("tamg_mg_init: the solver is initialised; free it first");
  vork_log.section("AMG");
  vork_log.message(fmt_text("Creating AMG hierarchy with", 28) + fmt_int(nlvls_req, 2) +
                   fmt_text("levels.", 8));
  amg = std::make_unique<tamg_hierarchy_t>();
  amg->init(ax, Xh, coef, msh, gs_h, nlvls_req, blst);
  aggregate_finest_level(*amg, Xh.lx, Xh.ly, Xh.lz, msh.nelv);
  tamg_nhbr_t agg_nhbr;
  agg_nhbr.rows = msh.nfcs();
  agg_nhbr.cols = msh.nelv;
  agg_nhbr.entries = msh.facet_neigh;
  // aggregate_end makes the last level, so the loop stops one short of it; a request for 2 levels
  // runs no greedy pass.
  for (int32_t i = 2; i <= nlvls_req - 1; ++i) {
    const int32_t target = amg->lvl(i - 1).nnodes / 8;
    int32_t glb = target;
    // Ranks must agree on the depth because products on every level are collective, so the
    // smallest target decides for all. With 31 nodes on the poorest rank, 31 / 8 = 3 ends the tree
    // and level i becomes the closing one; 32 nodes give 4 and aggregation goes on.
    MPI_Allreduce(MPI_IN_PLACE, &glb, 1, MPI_INT32_T, MPI_MIN, vork_comm);
    if (glb <= 3) {
      if (warn_fewer_levels) vork_warning("TAMG: Too many levels. Not enough DOFs for coarsest grid.");
      amg->nlvls = i;
      break;
    }
    print_preagg_info(i, glb, 1);
    tamg_nhbr_t nhbr_tmp;
    aggregate_greedy(*amg, i, target, agg_nhbr, nhbr_tmp);
    agg_nhbr = std::move(nhbr_tmp);
  }
  agg_nhbr = {};
  aggregate_end(*amg, amg->nlvls);
  max_iter = max_iter_;
  nlvls = amg->nlvls;
  smoo.clear();
  smoo.resize(static_cast<size_t>(nlvls));
  wrk.clear();
  wrk.resize(static_cast<size_t>(nlvls));
  region_names_.clear();
  for (int32_t l = 0; l < nlvls; ++l) {
    // The closing one-node level only supplies the vector length of level nlvls - 1; it gets no
    // smoother or work vectors of its own.
    const int32_t n = amg->lvl(l + 1).fine_lvl_dofs;
    smoo[l].init(n, l, cheby_degree);
    wrk[l].n = n;
    wrk[l].r.assign(static_cast<size_t>(n), 0.0);
    wrk[l].b.assign(static_cast<size_t>(n), 0.0);
    wrk[l].x.assign(static_cast<size_t>(n), 0.0);
    region_names_.push_back("AMG_level_" + std::to_string(l));
  }
  // Reads the nodes and maps of every level up to nlvls, so it must follow aggregate_end.
  fill_lvl_map(*amg);
  vork_log.end_section();
}

void tamg_solver_t::cycle(bool& zero_init) {
  const int32_t M = nlvls - 1;
  tamg_hierarchy_t& h = *amg;
  for (int32_t l = 0; l < M; ++l) {
    profiler_start_region(region_names_[l]);
    tamg_wrk_t& w = wrk[l];
    smoo[l].solve(w.x.data(), w.b.data(), w.n, h, zero_init);
    calc_resid(w.r.data(), w.x.data(), w.b.data(), h, l, w.n);
    // At l = 0 this scales w.r by mult in place. Nothing reads that residual afterwards: the
    // upward sweep overwrites r with the correction.
    h.restriction_operator(wrk[l + 1].b.data(), w.r.data(), l + 1);
    rzero(wrk[l + 1].x.data(), wrk[l + 1].n);
    // The x of the next level has just been zeroed, so its smoother starts from zero whatever the
    // caller passed for level 0.
    zero_init = true;
    profiler_end_region(region_names_[l]);
  }
  profiler_start_region(region_names_[M]);
  // The coarsest level is not solved exactly: one smoother application.
  smoo[M].solve(wrk[M].x.data(), wrk[M].b.data(), wrk[M].n, h, zero_init);
  zero_init = false;
  profiler_end_region(region_names_[M]);
  for (int32_t l = M - 1; l >= 0; --l) {
    profiler_start_region(region_names_[l]);
    tamg_wrk_t& w = wrk[l];
    h.prolongation_operator(w.r.data(), wrk[l + 1].x.data(), l + 1);
    add2(w.x.data(), w.r.data(), w.n);
    smoo[l].solve(w.x.data(), w.b.data(), w.n, h);
    profiler_end_region(region_names_[l]);
  }
}

void tamg_solver_t::cycle_d(bool& /*zero_init*/) {
  vork_error("No device backend configured");
}

void tamg_solver_t::solve(double* z, const double* r, int32_t n) {
  tamg_wrk_t& w0 = wrk[0];
  for (int32_t i = 0; i < n; ++i) {
    w0.x[i] = 0.0;
    w0.b[i] = r[i];
  }
  bool zero_init = true;
  for (int32_t it = 0; it < max_iter; ++it) {
    cycle(zero_init);
    // Later cycles improve the x left in wrk[0] and must not assume a zero start.
    zero_init = false;
  }
  copy(z, w0.x.data(), n);
}

void tamg_solver_t::free() {
  if (amg) {
    amg->free();
    amg.reset();
  }
  for (amg_cheby_t& s : smoo) s.free();
  smoo.clear();
  wrk.clear();
  region_names_.clear();
  nlvls = 0;
  max_iter = 0;
}

}  // namespace vork
