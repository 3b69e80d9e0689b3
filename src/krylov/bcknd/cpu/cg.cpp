#include "krylov/bcknd/cpu/cg.hpp"

#include <mpi.h>

#include <cmath>

#include "bc/bc_list.hpp"
#include "comm/comm.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "math/ax.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"

namespace vork {

void cg_t::init(int32_t n, int32_t max_iter_, pc_t* pc_, std::optional<double> rel_tol_,
                std::optional<double> abs_tol_, std::optional<bool> monitor_) {
  free();
  const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
  w.assign(m, 0.0);
  r.assign(m, 0.0);
  p.assign(m * batch, 0.0);
  z.assign(m, 0.0);
  xb.assign(m, 0.0);
  alpha.fill(0.0);
  if (pc_ != nullptr) pc = pc_;
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
  kept_looks.size(n, 1);
}

void cg_t::free() {
  krylov_free();
  aligned_vector<double>().swap(w);
  aligned_vector<double>().swap(r);
  aligned_vector<double>().swap(p);
  aligned_vector<double>().swap(z);
  aligned_vector<double>().swap(xb);
  for (lane_storage_t& s : more) s = lane_storage_t{};
  pc = nullptr;
}

void cg_batch_update(double* x, const double* p, const double* alpha, int32_t count,
                     int32_t n) {
  const std::size_t stride = static_cast<std::size_t>(n);
  int32_t i0 = 0;
  for (; i0 + cg_t::block <= n; i0 += cg_t::block) {
    double s[cg_t::block];
    for (int32_t i = 0; i < cg_t::block; ++i) s[i] = 0.0;
    for (int32_t l = 0; l < count; ++l) {
      const double* pl = p + l * stride + i0;
      const double a = alpha[l];
      for (int32_t i = 0; i < cg_t::block; ++i) s[i] = s[i] + pl[i] * a;
    }
    for (int32_t i = 0; i < cg_t::block; ++i) x[i0 + i] = x[i0 + i] + s[i];
  }
  for (int32_t i = i0; i < n; ++i) {
    double s = 0.0;
    for (int32_t l = 0; l < count; ++l) s = s + p[l * stride + i] * alpha[l];
    x[i] = x[i] + s;
  }
}

namespace {

// Whether z = M^-1 r is formed point by point without communication. Then the next z and
// r.z can be formed as soon as r is, and r.z shares the reduction of the residual norm: two
// reductions per iteration instead of three, with the same local sums. A z formed after the
// last iteration is never used. Such a preconditioner also lets the three systems of a
// coupled solve run side by side.
bool pointwise_pc(const pc_t* pc) {
  return dynamic_cast<const jacobi_t*>(pc) != nullptr || dynamic_cast<const ident_t*>(pc) != nullptr;
}

// This rank's part of a.b.c, in the order glsc3(a, b, c) forms it.
double local_sc3(const double* a, const double* b, const double* c, int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s = s + a[i] * b[i] * c[i];
  return s;
}

// Sums count values over all ranks in one reduction; each value gets the bits of a
// reduction of its own.
void sum_values(double* v, int count) {
  if (count > 0) MPI_Allreduce(MPI_IN_PLACE, v, count, MPI_DOUBLE, MPI_SUM, vork_comm);
}

}  // namespace

// One system of a solve: its arrays and the scalars of its iteration.
struct cg_t::lane_t {
  double* x = nullptr;
  const double* f = nullptr;
  bc_list_t* blst = nullptr;
  double* r = nullptr;
  double* w = nullptr;
  double* z = nullptr;
  double* p = nullptr;
  double* alpha = nullptr;
  double* xb = nullptr;
  look_keeper_t* kept = nullptr;  // its best look
  ksp_progress_t progress;
  // A look the watch asks for waits for the end of the batch, where x is the iterate of the
  // residual: the arithmetic of a solve that goes on is that of one without it.
  ksp_progress_t::look_t look = ksp_progress_t::look_t::none;
  int32_t batch_first = 1;  // the iteration of the batch's first direction
  double rtz1 = 1.0, rtz_next = 0.0, rtr = 0.0, rnorm = 0.0;
  int32_t p_prev = batch - 1, p_cur = 0;
  int32_t iter = 0;
  bool active = true;   // still iterating
  bool grown = false;   // stopped at its best by a growth
  bool started = true;  // passed the start test; otherwise res is already final
  ksp_monitor_t res;
};

// C systems of the same operator and preconditioner, iteration by iteration side by side.
// Each system's arithmetic is that of a solve of its own; the global sums of one step are
// made in one reduction, and with all three systems active the operator is applied to the
// three at once (compute_vector, one exchange for three arrays), which gives each the bits of
// its own application.
template <int C>
void cg_t::iterate(const ax_t& Ax, const field_t& x0, lane_t* lanes, int32_t n,
                   const coef_t& coef, gs_t& gs_h, int32_t limit) {
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  const double* mult = coef.mult.data();
  const std::size_t stride = static_cast<std::size_t>(n);
  const bool fused = pointwise_pc(pc);
  double sums[2 * C];  // also the two parts of each system's look

  // One reduction for the values put(L, out) stores (returning their count) for each active
  // system; take(L, in) reads them back in the same order.
  auto reduce_active = [&](auto&& put, auto&& take) {
    int k = 0;
    for (int c = 0; c < C; ++c)
      if (lanes[c].active) k += put(lanes[c], sums + k);
    sum_values(sums, k);
    k = 0;
    for (int c = 0; c < C; ++c)
      if (lanes[c].active) k += take(lanes[c], sums + k);
  };
  // The residual norms of the active systems, with their next r.z when fused.
  auto reduce_rtr = [&] {
    reduce_active(
        [&](lane_t& L, double* out) {
          out[0] = L.rtr;
          if (!fused) return 1;
          pc->solve(L.z, L.r, n);
          out[1] = local_sc3(L.r, mult, L.z, n);
          return 2;
        },
        [&](lane_t& L, const double* in) {
          L.rtr = in[0];
          if (!fused) return 1;
          L.rtz_next = in[1];
          return 2;
        });
  };

  for (int c = 0; c < C; ++c) {
    lane_t& L = lanes[c];
    double* p_last = L.p + (batch - 1) * stride;
    double rtr = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      L.x[i] = 0.0;
      p_last[i] = 0.0;
      L.r[i] = L.f[i];
      rtr += L.r[i] * (L.r[i] * mult[i]);
    }
    L.rtr = rtr;
  }
  reduce_rtr();
  int active = 0;
  for (int c = 0; c < C; ++c) {
    lane_t& L = lanes[c];
    L.rnorm = std::sqrt(L.rtr) * norm_fac;
    L.progress.start(L.rnorm);
    L.kept->reset();
    if (start_residual(L.res, L.rnorm)) {
      L.active = L.started = false;
    } else {
      ++active;
    }
  }
  if (active == 0) return;

  if (C == 1) monitor_start("CG");
  int32_t iter = 1;
  for (; iter <= limit; ++iter) {
    // r.z, the new direction.
    reduce_active(
        [&](lane_t& L, double* out) {
          if (fused) return 0;
          pc->solve(L.z, L.r, n);
          out[0] = local_sc3(L.r, mult, L.z, n);
          return 1;
        },
        [&](lane_t& L, const double* in) {
          const double rtz2 = L.rtz1;
          L.rtz1 = fused ? L.rtz_next : in[0];
          const double beta = iter == 1 ? 0.0 : L.rtz1 / rtz2;
          double* pc_col = L.p + L.p_cur * stride;
          const double* pp_col = L.p + L.p_prev * stride;
          for (int32_t i = 0; i < n; ++i) pc_col[i] = pp_col[i] * beta + L.z[i];
          return fused ? 0 : 1;
        });

    // w = A p.
    auto dir = [&](int c) { return lanes[c].p + lanes[c].p_cur * stride; };
    if constexpr (C == 3) {
      if (active == 3) {
        Ax.compute_vector(lanes[0].w, lanes[1].w, lanes[2].w, dir(0), dir(1), dir(2), coef,
                          *x0.msh(), *x0.Xh());
        gs_h.op_vector3(lanes[0].w, lanes[1].w, lanes[2].w, n, GS_OP_ADD);
        for (int c = 0; c < C; ++c) lanes[c].blst->apply_scalar_array(lanes[c].w, n);
      }
    }
    if (C == 1 || active < 3)
      for (int c = 0; c < C; ++c)
        if (lanes[c].active)
          apply_operator(Ax, lanes[c].w, dir(c), coef, x0, gs_h, *lanes[c].blst, n);

    // The step lengths, the residuals.
    reduce_active(
        [&](lane_t& L, double* out) {
          out[0] = local_sc3(L.w, mult, L.p + L.p_cur * stride, n);
          return 1;
        },
        [&](lane_t& L, const double* in) {
          L.alpha[L.p_cur] = L.rtz1 / in[0];
          const double a = L.alpha[L.p_cur];
          double rtr = 0.0;
          for (int32_t i = 0; i < n; ++i) {
            L.r[i] = L.r[i] - L.w[i] * a;
            rtr += L.r[i] * L.r[i] * mult[i];
          }
          L.rtr = rtr;
          return 1;
        });
    reduce_rtr();

    bool ended[C], is_best[C], look_now[C], past[C];
    int looks = 0;
    for (int c = 0; c < C; ++c) {
      lane_t& L = lanes[c];
      ended[c] = look_now[c] = past[c] = is_best[c] = false;
      if (!L.active) continue;
      L.rnorm = std::sqrt(L.rtr) * norm_fac;
      if (C == 1) monitor_iter(iter, L.rnorm);
      const bool met = L.rnorm < abs_tol;
      const bool best = L.progress.record(iter, L.rnorm);
      is_best[c] = best;
      past[c] = !met && L.progress.exhausted(L.rnorm);
      L.grown = past[c] && L.progress.grew(L.rnorm);
      if (!met && !past[c] && L.look == ksp_progress_t::look_t::none)
        L.look = L.progress.look_due(iter, L.rnorm);
      if (L.p_cur == batch - 1 || met || iter == limit || past[c]) {
        // x moves past its best iterate: that one is kept first (x itself, or x with the
        // batch's directions up to it). One kept at an earlier batch stays while no better
        // one comes.
        const int32_t kept = L.progress.best_iter - L.batch_first + 1;
        if (!best && kept >= 0) {
          copy(L.xb, L.x, n);
          if (kept > 0) cg_batch_update(L.xb, L.p, L.alpha, kept, n);
        }
        cg_batch_update(L.x, L.p, L.alpha, L.p_cur + 1, n);
        L.p_prev = L.p_cur;
        L.p_cur = 0;
        L.batch_first = iter + 1;
        ended[c] = met || past[c];
        L.res.recurrence_met = met;
        if (!ended[c] && iter < limit && L.look != ksp_progress_t::look_t::none) {
          look_now[c] = true;
          look_parts(Ax, L.w, L.x, L.f, coef, x0, gs_h, *L.blst, n, sums + 2 * looks++);
        }
      } else {
        L.p_prev = L.p_cur;
        ++L.p_cur;
      }
    }
    // The looks of this batch end, in one reduction.
    if (looks > 0) {
      sum_values(sums, 2 * looks);
      int k = 0;
      for (int c = 0; c < C; ++c) {
        if (!look_now[c]) continue;
        lane_t& L = lanes[c];
        const ksp_progress_t::verdict_t v =
            judge_look(L.progress, L.look, iter, sums + 2 * k++, L.rnorm, coef);
        L.kept->keep(L.progress.seen, L.x, n);
        L.look = ksp_progress_t::look_t::none;
        past[c] = v == ksp_progress_t::verdict_t::floor;
        // Parted: x, the iterate of the look, goes on from its true residual.
        L.res.parted = v == ksp_progress_t::verdict_t::parted;
        ended[c] = past[c] || L.res.parted;
      }
    }
    for (int c = 0; c < C; ++c) {
      if (!ended[c]) continue;
      lane_t& L = lanes[c];
      L.active = false;
      L.iter = iter;
      --active;
      L.res.stalled = past[c];
      if (past[c] && !is_best[c]) copy(L.x, L.xb, n);
    }
    if (active == 0) break;
  }
  if (C == 1) monitor_stop();

  // The true residual of each started system's iterate, which decides its result: one
  // operator application (the three at once when all three started) and one reduction. A
  // system stopped by a growth adds the size of its element products (see judge_growth).
  int started = 0;
  for (int c = 0; c < C; ++c) started += lanes[c].started ? 1 : 0;
  double sizes[C] = {};
  bool joint = false;
  if constexpr (C == 3) {
    if (started == 3) {
      Ax.compute_vector(lanes[0].w, lanes[1].w, lanes[2].w, lanes[0].x, lanes[1].x,
                        lanes[2].x, coef, *x0.msh(), *x0.Xh());
      for (int c = 0; c < C; ++c)
        if (lanes[c].grown) sizes[c] = local_sc3(lanes[c].w, mult, lanes[c].w, n);
      gs_h.op_vector3(lanes[0].w, lanes[1].w, lanes[2].w, n, GS_OP_ADD);
      for (int c = 0; c < C; ++c) lanes[c].blst->apply_scalar_array(lanes[c].w, n);
      joint = true;
    }
  }
  int k = 0;
  for (int c = 0; c < C; ++c) {
    lane_t& L = lanes[c];
    if (!L.started) continue;
    if (!joint && L.grown) {
      double parts[2];
      look_parts(Ax, L.w, L.x, L.f, coef, x0, gs_h, *L.blst, n, parts);
      sizes[c] = parts[1];
    } else if (!joint) {
      apply_operator(Ax, L.w, L.x, coef, x0, gs_h, *L.blst, n);
    }
    sums[k++] = local_residual_sq(L.f, L.w, mult, n);
  }
  for (int c = 0; c < C; ++c)
    if (lanes[c].grown) sums[k++] = sizes[c];
  sum_values(sums, k);
  // Systems still iterating have done the limit.
  k = 0;
  int g = started;
  for (int c = 0; c < C; ++c) {
    lane_t& L = lanes[c];
    if (L.grown) {
      const double parts[2] = {sums[k], sums[g++]};
      judge_growth(L.res, L.progress, parts, coef);
    }
    if (L.started)
      settle(L.res, iterations_done(L.active ? iter : L.iter, limit), std::sqrt(sums[k++]) * norm_fac,
             L.x, n, L.kept);
  }
}

ksp_monitor_t cg_t::solve(const ax_t& Ax, field_t& x_fld, const double* f, int32_t n,
                          const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                          std::optional<int32_t> niter) {
  lane_t lane;
  lane.x = x_fld.x();
  lane.f = f;
  lane.blst = &blst;
  lane.r = r.data();
  lane.w = w.data();
  lane.z = z.data();
  lane.p = p.data();
  lane.alpha = alpha.data();
  lane.xb = xb.data();
  lane.kept = &kept_looks;
  const int32_t limit = niter.value_or(max_iter);
  iterate<1>(Ax, x_fld, &lane, n, coef, gs_h, limit);
  return refine(Ax, x_fld, f, n, coef, blst, gs_h, limit, lane.res);
}

std::array<ksp_monitor_t, 3> cg_t::solve_coupled(const ax_t& Ax, field_t& x, field_t& y,
                                                 field_t& z_fld, const double* fx,
                                                 const double* fy, const double* fz, int32_t n,
                                                 const coef_t& coef, bc_list_t& blstx,
                                                 bc_list_t& blsty, bc_list_t& blstz,
                                                 gs_t& gs_h, std::optional<int32_t> niter) {
  // A monitor prints each solve's table whole, and a preconditioner with communication of
  // its own keeps the systems one after the other.
  if (monitor || !pointwise_pc(pc))
    return ksp_t::solve_coupled(Ax, x, y, z_fld, fx, fy, fz, n, coef, blstx, blsty, blstz, gs_h,
                                niter);
  // The second and third systems' storage, sized at the first coupled solve.
  const std::size_t m = w.size();
  for (lane_storage_t& s : more) {
    if (s.w.size() == m) continue;
    s.w.assign(m, 0.0);
    s.r.assign(m, 0.0);
    s.p.assign(m * batch, 0.0);
    s.z.assign(m, 0.0);
    s.xb.assign(m, 0.0);
    s.kept.size(static_cast<int32_t>(m), 1);
  }
  lane_t lanes[3];
  field_t* fields[3] = {&x, &y, &z_fld};
  const double* rhs[3] = {fx, fy, fz};
  bc_list_t* lists[3] = {&blstx, &blsty, &blstz};
  for (int c = 0; c < 3; ++c) {
    lane_t& L = lanes[c];
    L.x = fields[c]->x();
    L.f = rhs[c];
    L.blst = lists[c];
    if (c == 0) {
      L.r = r.data();
      L.w = w.data();
      L.z = z.data();
      L.p = p.data();
      L.alpha = alpha.data();
      L.xb = xb.data();
      L.kept = &kept_looks;
    } else {
      lane_storage_t& s = more[static_cast<std::size_t>(c - 1)];
      L.r = s.r.data();
      L.w = s.w.data();
      L.z = s.z.data();
      L.p = s.p.data();
      L.alpha = s.alpha.data();
      L.xb = s.xb.data();
      L.kept = &s.kept;
    }
  }
  const int32_t limit = niter.value_or(max_iter);
  iterate<3>(Ax, x, lanes, n, coef, gs_h, limit);
  for (int c = 0; c < 3; ++c)
    lanes[c].res = refine(Ax, *fields[c], rhs[c], n, coef, *lists[c], gs_h, limit, lanes[c].res);
  return {lanes[0].res, lanes[1].res, lanes[2].res};
}

}  // namespace vork
