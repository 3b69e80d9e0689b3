#include "krylov/bcknd/cpu/gmres.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>

#include "comm/comm.hpp"
#include "field/field.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {
constexpr int32_t block = 1024;

// The sums below keep the order of the plain loops they replace, value by value: every block
// sum starts from 0.0 and takes its terms in the order of k (coefficients) or of i (combinations).
// Only independent sums are interleaved, so that they are in flight together.

/// t[i] = sum over k < nb of mw[k] v_i[k] for the G vectors v_i, from 0.0 in k order.
template <int G>
inline void block_dots(double (&t)[G], const double* __restrict mw, const double* const* vi,
                       int32_t nb) {
  for (int g = 0; g < G; ++g) t[g] = 0.0;
  for (int32_t k = 0; k < nb; ++k) {
    const double a = mw[k];
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) t[g] += a * vi[g][k];
  }
}

/// t[k] = (((0.0 + u_0[k] a_0) + u_1[k] a_1) + ...) + u_{cnt-1}[k] a_{cnt-1} for k < nb, where
/// u_i starts at base + i stride: the inner loop runs over k and is vectorised.
inline void block_combination(double* __restrict t, const double* base, std::size_t stride,
                              const double* a, int32_t cnt, int32_t nb) {
  for (int32_t k = 0; k < nb; ++k) t[k] = 0.0;
  int32_t i = 0;
  for (; i + 4 <= cnt; i += 4) {
    const double* __restrict u0 = base + stride * i;
    const double* __restrict u1 = u0 + stride;
    const double* __restrict u2 = u1 + stride;
    const double* __restrict u3 = u2 + stride;
    const double a0 = a[i], a1 = a[i + 1], a2 = a[i + 2], a3 = a[i + 3];
    for (int32_t k = 0; k < nb; ++k)
      t[k] = (((t[k] + u0[k] * a0) + u1[k] * a1) + u2[k] * a2) + u3[k] * a3;
  }
  for (; i < cnt; ++i) {
    const double* __restrict u = base + stride * i;
    const double ai = a[i];
    for (int32_t k = 0; k < nb; ++k) t[k] = t[k] + u[k] * ai;
  }
}
}  // namespace

void gmres_t::init(int32_t n, int32_t max_iter_, pc_t* pc_, std::optional<double> rel_tol_,
                   std::optional<double> abs_tol_, std::optional<bool> monitor_) {
  free();
  if (pc_ != nullptr) pc = pc_;
  const std::size_t nn = static_cast<std::size_t>(std::max(n, 0));
  const std::size_t m = static_cast<std::size_t>(restart_length);
  w.assign(nn, 0.0);
  r.assign(nn, 0.0);
  c.assign(m, 0.0);
  s.assign(m, 0.0);
  gam.assign(m + 1, 0.0);
  z.assign(nn * m, 0.0);
  v.assign(nn * m, 0.0);
  h.assign(m * m, 0.0);
  dots.assign(m, 0.0);
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
  kept_looks.size(n, 1);
}

void gmres_t::free() {
  krylov_free();
  for (auto* a : {&w, &r, &z, &v}) aligned_vector<double>().swap(*a);
  for (auto* a : {&c, &h, &s, &gam, &dots}) std::vector<double>().swap(*a);
  pc = nullptr;
}

ksp_monitor_t gmres_t::solve(const ax_t& Ax, field_t& x_fld, const double* f, int32_t n,
                             const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                             std::optional<int32_t> niter) {
  ksp_monitor_t ksp_results;
  const int32_t limit = niter.value_or(max_iter);
  const int32_t m = restart_length;
  const std::size_t nn = static_cast<std::size_t>(n);
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  const double* mult = coef.mult.data();
  double* x = x_fld.x();
  auto H = [&](int32_t i, int32_t j) -> double& { return h[i + static_cast<std::size_t>(m) * j]; };
  auto V = [&](int32_t j) { return v.data() + static_cast<std::size_t>(j) * nn; };
  auto Z = [&](int32_t j) { return z.data() + static_cast<std::size_t>(j) * nn; };

  int32_t iter = 0;
  double rnorm = 0.0;
  bool conv = false, past = false;
  ksp_progress_t progress;
  kept_looks.reset();
  rzero(x, n);
  std::fill(gam.begin(), gam.end(), 0.0);
  std::fill(h.begin(), h.end(), 0.0);
  std::fill(s.begin(), s.end(), 1.0);
  std::fill(c.begin(), c.end(), 1.0);

  monitor_start("GMRES");
  while (iter < limit && !conv && !past) {
    copy(r.data(), f, n);
    // A restart is the watch's look (see ksp_progress_t): its true residual and the size of
    // its element products share one reduction.
    // (look_parts sums (f - w)^2 mult as glsc3 sums r r mult: the same bits.)
    double parts[2] = {0.0, 0.0};
    if (iter > 0) {
      look_parts(Ax, w.data(), x, f, coef, x_fld, gs_h, blst, n, parts);
      sub2(r.data(), w.data(), n);
    } else {
      for (int32_t i = 0; i < n; ++i) parts[0] = parts[0] + r[i] * r[i] * mult[i];
    }
    MPI_Allreduce(MPI_IN_PLACE, parts, iter > 0 ? 2 : 1, MPI_DOUBLE, MPI_SUM, vork_comm);
    gam[0] = std::sqrt(parts[0]);
    if (iter == 0) {
      ksp_results.res_start = gam[0] * norm_fac;
      progress.start(ksp_results.res_start);
    }
    if (dabscmp(gam[0], 0.0)) {
      // A restart at a residual no iteration can lower in a meaningful way.
      ksp_results.stalled = iter > 0 && !(gam[0] * norm_fac <= abs_tol);
      break;
    }
    // A restart at the rounding level and no lower than the restarts before, or well above
    // where the cycle's recurrence ended with the true residual there: the cycle went below
    // the accuracy the solve reaches, and the next would only gather noise (and its broken
    // part, see ksp_progress_t) into x. Parted above the level, the solve goes on from the
    // true residual (refine), from the best restart. The restarts are its looks.
    if (iter > 0) {
      const ksp_progress_t::verdict_t v =
          judge_look(progress, ksp_progress_t::look_t::below, iter, parts, rnorm, coef);
      kept_looks.keep(progress.seen, x, n);
      if (v == ksp_progress_t::verdict_t::floor) {
        ksp_results.stalled = true;
        break;
      }
      if (v == ksp_progress_t::verdict_t::parted) {
        ksp_results.parted = true;
        break;
      }
    }

    rnorm = 0.0;
    cmult2(V(0), r.data(), 1.0 / gam[0], n);
    int32_t j = 0;  // iterations of this cycle
    for (; j < m; ++j) {
      ++iter;
      pc->solve(Z(j), V(j), n);
      apply_operator(Ax, w.data(), Z(j), coef, x_fld, gs_h, blst, n);

      // Coefficients against all vectors of the cycle, block partial sums in block order.
      for (int32_t i = 0; i <= j; ++i) dots[i] = 0.0;
      for (int32_t b0 = 0; b0 < n; b0 += block) {
        const int32_t nb = std::min(b0 + block, n) - b0;
        alignas(64) double mw[block];
        for (int32_t k = 0; k < nb; ++k) mw[k] = mult[b0 + k] * w[b0 + k];
        int32_t i = 0;
        for (; i + 8 <= j + 1; i += 8) {
          const double* const vi[8] = {V(i) + b0,     V(i + 1) + b0, V(i + 2) + b0,
                                       V(i + 3) + b0, V(i + 4) + b0, V(i + 5) + b0,
                                       V(i + 6) + b0, V(i + 7) + b0};
          double t[8];
          block_dots<8>(t, mw, vi, nb);
          for (int g = 0; g < 8; ++g) dots[i + g] += t[g];
        }
        // The last j + 1 mod 8 vectors in groups of 4, 2 and 1.
        auto group = [&]<int G>() {
          if (i + G > j + 1) return;
          const double* vi[G];
          for (int g = 0; g < G; ++g) vi[g] = V(i + g) + b0;
          double t[G];
          block_dots<G>(t, mw, vi, nb);
          for (int g = 0; g < G; ++g) dots[i + g] += t[g];
          i += G;
        };
        group.template operator()<4>();
        group.template operator()<2>();
        group.template operator()<1>();
      }
      MPI_Allreduce(MPI_IN_PLACE, dots.data(), j + 1, MPI_DOUBLE, MPI_SUM, vork_comm);
      for (int32_t i = 0; i <= j; ++i) H(i, j) = dots[i];

      // Orthogonalise and measure in one sweep.
      // The sum in a local (sigma's address goes to the reduction) so that it stays in a register.
      double sum = 0.0;
      for (int32_t b0 = 0; b0 < n; b0 += block) {
        const int32_t nb = std::min(b0 + block, n) - b0;
        alignas(64) double t[block];
        block_combination(t, V(0) + b0, nn, &H(0, j), j + 1, nb);
        for (int32_t k = b0; k < b0 + nb; ++k) {
          w[k] = w[k] - t[k - b0];
          sum += w[k] * w[k] * mult[k];
        }
      }
      double sigma = sum;
      MPI_Allreduce(MPI_IN_PLACE, &sigma, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
      const double rho = std::sqrt(sigma);

      for (int32_t k = 0; k < j; ++k) {
        const double t = H(k, j);
        H(k, j) = c[k] * t + s[k] * H(k + 1, j);
        H(k + 1, j) = c[k] * H(k + 1, j) - s[k] * t;
      }

      if (dabscmp(rho, 0.0)) {  // the Krylov space is exhausted: the solution is exact in it
        conv = true;
        ++j;
        break;
      }

      const double alpha = std::sqrt(sigma + H(j, j) * H(j, j));
      c[j] = H(j, j) / alpha;
      s[j] = rho / alpha;
      H(j, j) = alpha;
      gam[j + 1] = -gam[j] * s[j];
      gam[j] = gam[j] * c[j];

      rnorm = std::fabs(gam[j + 1]) * norm_fac;
      monitor_iter(iter, rnorm);
      if (rnorm < abs_tol) {
        conv = true;
        ksp_results.recurrence_met = true;
        ++j;
        break;
      }
      // The least-squares residual never grows within a cycle: the newest iterate is the
      // best. The watch looks at the restarts; within a cycle only a residual the numbers
      // cannot carry stops the solve.
      if (!progress.record(iter, rnorm) && progress.exhausted(rnorm)) {
        past = true;
        ksp_results.stalled = true;
        // A non-finite estimate broke this iteration's rotation: the correction takes the
        // iterations before it.
        if (std::isfinite(rnorm)) ++j;
        break;
      }
      if (iter >= limit) {
        ++j;
        break;
      }
      if (j < m - 1) cmult2(V(j + 1), w.data(), 1.0 / rho, n);
    }
    const int32_t jj = std::min(j, m);

    // Back substitution into c, then the correction from the z vectors.
    for (int32_t k = jj - 1; k >= 0; --k) {
      double y = gam[k];
      for (int32_t i = jj - 1; i >= k + 1; --i) y = y - c[i] * H(k, i);
      c[k] = y / H(k, k);
    }
    for (int32_t b0 = 0; b0 < n; b0 += block) {
      const int32_t nb = std::min(b0 + block, n) - b0;
      alignas(64) double t[block];
      block_combination(t, Z(0) + b0, nn, c.data(), jj, nb);
      for (int32_t k = 0; k < nb; ++k) x[b0 + k] = x[b0 + k] + t[k];
    }
  }
  monitor_stop();
  finish_checked(ksp_results, iterations_done(iter, limit), Ax, x_fld, f, w.data(), n, coef, blst,
                 gs_h, &kept_looks);
  return refine(Ax, x_fld, f, n, coef, blst, gs_h, limit, ksp_results);
}

}  // namespace vork
