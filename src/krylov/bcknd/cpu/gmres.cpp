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
  bool conv = false;
  rzero(x, n);
  std::fill(gam.begin(), gam.end(), 0.0);
  std::fill(h.begin(), h.end(), 0.0);
  std::fill(s.begin(), s.end(), 1.0);
  std::fill(c.begin(), c.end(), 1.0);

  monitor_start("GMRES");
  while (iter < limit && !conv) {
    copy(r.data(), f, n);
    if (iter > 0) {
      apply_operator(Ax, w.data(), x, coef, x_fld, gs_h, blst, n);
      sub2(r.data(), w.data(), n);
    }
    gam[0] = std::sqrt(glsc3(r.data(), r.data(), mult, n));
    if (iter == 0) ksp_results.res_start = gam[0] * norm_fac;
    if (dabscmp(gam[0], 0.0)) break;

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
        const int32_t b1 = std::min(b0 + block, n);
        for (int32_t i = 0; i <= j; ++i) {
          const double* vi = V(i);
          double t = 0.0;
          for (int32_t k = b0; k < b1; ++k) t += mult[k] * w[k] * vi[k];
          dots[i] += t;
        }
      }
      MPI_Allreduce(MPI_IN_PLACE, dots.data(), j + 1, MPI_DOUBLE, MPI_SUM, vork_comm);
      for (int32_t i = 0; i <= j; ++i) H(i, j) = dots[i];

      // Orthogonalise and measure in one sweep.
      double sigma = 0.0;
      for (int32_t b0 = 0; b0 < n; b0 += block) {
        const int32_t b1 = std::min(b0 + block, n);
        for (int32_t k = b0; k < b1; ++k) {
          double t = 0.0;
          for (int32_t i = 0; i <= j; ++i) t += V(i)[k] * H(i, j);
          w[k] = w[k] - t;
          sigma += w[k] * w[k] * mult[k];
        }
      }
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
        ++j;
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
      const int32_t b1 = std::min(b0 + block, n);
      for (int32_t k = b0; k < b1; ++k) {
        double t = 0.0;
        for (int32_t i = 0; i < jj; ++i) t += Z(i)[k] * c[i];
        x[k] = x[k] + t;
      }
    }
  }
  monitor_stop();
  finish(ksp_results, iter, rnorm);
  return ksp_results;
}

}  // namespace vork
