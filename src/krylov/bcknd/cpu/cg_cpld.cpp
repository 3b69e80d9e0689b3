#include "krylov/bcknd/cpu/cg_cpld.hpp"

#include <mpi.h>

#include <cmath>

#include "bc/bc_list.hpp"
#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "math/ax.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "sem/coef.hpp"

namespace vork {

void cg_cpld_t::init(int32_t n, int32_t max_iter_, pc_t* pc_, std::optional<double> rel_tol_,
                     std::optional<double> abs_tol_, std::optional<bool> monitor_) {
  free();
  const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
  for (auto* a : {&w1, &w2, &w3, &r1, &r2, &r3, &p1, &p2, &p3, &z1, &z2, &z3, &tmp, &xb, &yb, &zb})
    a->assign(m, 0.0);
  if (pc_ != nullptr) pc = pc_;
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
  kept_looks.size(n, 3);
}

void cg_cpld_t::free() {
  krylov_free();
  for (auto* a : {&w1, &w2, &w3, &r1, &r2, &r3, &p1, &p2, &p3, &z1, &z2, &z3, &tmp, &xb, &yb, &zb})
    aligned_vector<double>().swap(*a);
  pc = nullptr;
}

ksp_monitor_t cg_cpld_t::solve(const ax_t&, field_t&, const double*, int32_t, const coef_t&,
                               bc_list_t&, gs_t&, std::optional<int32_t>) {
  vork_error("The cpldcg solver is only defined for coupled solves");
}

std::array<ksp_monitor_t, 3> cg_cpld_t::solve_coupled(
    const ax_t& Ax, field_t& x_fld, field_t& y_fld, field_t& z_fld, const double* fx,
    const double* fy, const double* fz, int32_t n, const coef_t& coef, bc_list_t& blstx,
    bc_list_t& blsty, bc_list_t& blstz, gs_t& gs_h, std::optional<int32_t> niter) {
  ksp_monitor_t res;
  const int32_t limit = niter.value_or(max_iter);
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  const double* mult = coef.mult.data();
  double* x = x_fld.x();
  double* y = y_fld.x();
  double* z = z_fld.x();
  double rtz1 = 1.0;
  // (w1, w2, w3) = A (a, b, c): the vector product, then assemble: rotated for cyclic
  // boundaries around the sum of the shared points, then each component's conditions.
  auto assemble = [&] {
    rotate_cyc_r1(w1.data(), w2.data(), w3.data(), 1, coef);
    gs_h.op_vector3(w1.data(), w2.data(), w3.data(), n, 1);
    rotate_cyc_r1(w1.data(), w2.data(), w3.data(), 0, coef);
    blstx.apply_scalar_array(w1.data(), n);
    blsty.apply_scalar_array(w2.data(), n);
    blstz.apply_scalar_array(w3.data(), n);
  };
  auto apply = [&](const double* a, const double* b, const double* c) {
    Ax.compute_vector(w1.data(), w2.data(), w3.data(), a, b, c, coef, *x_fld.msh(),
                      *x_fld.Xh());
    assemble();
  };

  for (int32_t i = 0; i < n; ++i) {
    x[i] = y[i] = z[i] = 0.0;
    p1[i] = p2[i] = p3[i] = 0.0;
    z1[i] = z2[i] = z3[i] = 0.0;
    r1[i] = fx[i];
    r2[i] = fy[i];
    r3[i] = fz[i];
    tmp[i] = r1[i] * r1[i] + r2[i] * r2[i] + r3[i] * r3[i];
  }
  double rtr = glsc2(tmp.data(), mult, n);
  double rnorm = std::sqrt(rtr) * norm_fac;
  if (start_residual(res, rnorm)) return {res, res, res};

  ksp_progress_t progress;
  progress.start(rnorm);
  kept_looks.reset();
  bool x_is_best = true;  // the zero start; xb, yb, zb hold the best once x has moved on
  // A solve that stops hands on its best iterate.
  const auto return_best = [&] {
    if (x_is_best) return;
    copy(x, xb.data(), n);
    copy(y, yb.data(), n);
    copy(z, zb.data(), n);
  };
  monitor_start("cpldCG");
  int32_t iter = 1;
  for (; iter <= limit; ++iter) {
    pc->solve(z1.data(), r1.data(), n);
    pc->solve(z2.data(), r2.data(), n);
    pc->solve(z3.data(), r3.data(), n);
    const double rtz2 = rtz1;
    for (int32_t i = 0; i < n; ++i) tmp[i] = z1[i] * r1[i] + z2[i] * r2[i] + z3[i] * r3[i];
    rtz1 = glsc2(tmp.data(), mult, n);
    const double beta = iter == 1 ? 0.0 : rtz1 / rtz2;
    for (int32_t i = 0; i < n; ++i) {
      p1[i] = z1[i] + p1[i] * beta;
      p2[i] = z2[i] + p2[i] * beta;
      p3[i] = z3[i] + p3[i] * beta;
    }

    apply(p1.data(), p2.data(), p3.data());

    for (int32_t i = 0; i < n; ++i) tmp[i] = p1[i] * w1[i] + p2[i] * w2[i] + p3[i] * w3[i];
    const double pap = glsc2(tmp.data(), mult, n);
    const double alpha = rtz1 / pap;

    // The residual first: whether the iterate moves on from its best is known before it does.
    rtr = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      r1[i] = r1[i] - alpha * w1[i];
      r2[i] = r2[i] - alpha * w2[i];
      r3[i] = r3[i] - alpha * w3[i];
      rtr += (r1[i] * r1[i] + r2[i] * r2[i] + r3[i] * r3[i]) * mult[i];
    }
    MPI_Allreduce(MPI_IN_PLACE, &rtr, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
    rnorm = std::sqrt(rtr) * norm_fac;
    monitor_iter(iter, rnorm);
    const bool met = rnorm < abs_tol;
    const bool best = progress.record(iter, rnorm);
    if (!met && !best && progress.exhausted(rnorm)) {
      return_best();
      res.stalled = true;
      break;
    }
    if (x_is_best && !best) {
      copy(xb.data(), x, n);
      copy(yb.data(), y, n);
      copy(zb.data(), z, n);
    }
    x_is_best = best;
    for (int32_t i = 0; i < n; ++i) {
      x[i] += alpha * p1[i];
      y[i] += alpha * p2[i];
      z[i] += alpha * p3[i];
    }
    if (met) {
      res.recurrence_met = true;
      break;
    }
    // A look of the watch at (x, y, z), the iterate of r; w1, w2, w3 are free until the
    // next direction.
    const ksp_progress_t::look_t look = progress.look_due(iter, rnorm);
    if (look != ksp_progress_t::look_t::none && iter < limit) {
      Ax.compute_vector(w1.data(), w2.data(), w3.data(), x, y, z, coef, *x_fld.msh(),
                        *x_fld.Xh());
      double parts[2] = {0.0, 0.0};
      for (int32_t i = 0; i < n; ++i)
        parts[1] += (w1[i] * w1[i] + w2[i] * w2[i] + w3[i] * w3[i]) * mult[i];
      assemble();
      parts[0] = local_residual_sq(fx, w1.data(), mult, n) +
                 local_residual_sq(fy, w2.data(), mult, n) +
                 local_residual_sq(fz, w3.data(), mult, n);
      MPI_Allreduce(MPI_IN_PLACE, parts, 2, MPI_DOUBLE, MPI_SUM, vork_comm);
      const ksp_progress_t::verdict_t v = judge_look(progress, look, iter, parts, rnorm, coef);
      const double* const comps[3] = {x, y, z};
      kept_looks.keep(progress.seen, comps, 3, n);
      if (v == ksp_progress_t::verdict_t::floor) {
        return_best();
        res.stalled = true;
        break;
      }
      // Parted above the level: with no correction solve here, the solve stops at the best
      // its looks found, and says so.
      if (v == ksp_progress_t::verdict_t::parted) {
        res.parted = true;
        break;
      }
    }
  }
  monitor_stop();

  // The true residual of the iterate decides the result (one operator application and one
  // reduction); an iterate worse than the zero start is dropped for all three components.
  apply(x, y, z);
  double s = local_residual_sq(fx, w1.data(), mult, n) + local_residual_sq(fy, w2.data(), mult, n) +
             local_residual_sq(fz, w3.data(), mult, n);
  MPI_Allreduce(MPI_IN_PLACE, &s, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  double true_res = std::sqrt(s) * norm_fac;
  // A solve that stops short hands on the best it measured.
  double* const comps[3] = {x, y, z};
  if (!is_converged(iter, true_res)) kept_looks.hand_on(true_res, comps, 3, n);
  settle(res, iterations_done(iter, limit), true_res, x, n);
  if (!(true_res <= res.res_start)) {
    rzero(y, n);
    rzero(z, n);
  }
  note_floor(res);
  return {res, res, res};
}

}  // namespace vork
