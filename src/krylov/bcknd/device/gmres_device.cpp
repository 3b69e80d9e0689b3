/*
 * Solves with the long vectors in device memory and a small triangular least-squares problem on
 * the host. Each inner step preconditions the newest basis column, applies the operator,
 * orthogonalises the result and rotates its coefficients into that problem, which gives a residual
 * estimate without forming x. At the end of a cycle, back substitution yields the weights with
 * which the stored directions are added to x. init must come first, since its column tables give
 * solve the cycle length.
 */
#include "krylov/bcknd/device/gmres_device.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "device/device_math.hpp"
#include "field/field.hpp"
#include "krylov/bcknd/device/ksp_device_work.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

// The kernel of part2: its rank-local sum. There is no device to launch it on.
[[noreturn]] double gmres_part2_kernel() { vork_error("No device backend configured"); }

}  // namespace

double device_gmres_part2(void*, void*, void*, void*, int32_t, int32_t) {
  // The kernel yields a square, and squares can be summed across ranks while norms cannot: local
  // sums 9 and 16 give 25 and, after the caller's root, a norm of 5.
  double s = gmres_part2_kernel();
  if (pe_size > 1) MPI_Allreduce(MPI_IN_PLACE, &s, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  return s;
}

void gmres_device_t::init(int32_t n, int32_t max_iter_, pc_t* pc_,
                          std::optional<double> rel_tol_, std::optional<double> abs_tol_,
                          std::optional<bool> monitor_) {
  const int32_t m = m_restart;
  // 1.
  free();
  // 2. The solver's own identity works on device copies; it lives as long as the solver.
  if (pc_ != nullptr) {
    pc = pc_;
  } else {
    // Built once and reused by later calls, since free clears pc but leaves this object alone.
    if (!ident_pc) ident_pc = std::make_unique<device_ident_t>();
    pc = ident_pc.get();
  }
  // 3.
  ksp_device_alloc(w, n);
  device_map(w.data(), w_d, n);
  ksp_device_alloc(r, n);
  device_map(r.data(), r_d, n);
  // 4.
  ksp_device_alloc(c, m);
  ksp_device_alloc(s, m);
  // One entry beyond m because step j writes gamma[j + 1], which reaches index m in the last step.
  ksp_device_alloc(gamma, static_cast<int64_t>(m) + 1);
  device_map(c.data(), c_d, m);
  device_map(s.data(), s_d, m);
  device_map(gamma.data(), gamma_d, m + 1);
  // 5.
  const std::size_t nn = static_cast<std::size_t>(std::max(n, 0));
  const std::size_t mm = static_cast<std::size_t>(std::max(m, 0));
  ksp_device_alloc(z, static_cast<int64_t>(nn * mm));
  ksp_device_alloc(v, static_cast<int64_t>(nn * mm));
  ksp_device_alloc(h, static_cast<int64_t>(mm * mm));
  z_d.assign(mm, nullptr);
  v_d.assign(mm, nullptr);
  h_d.assign(mm, nullptr);
  // 6. Column by column: z, v, h of column i.
  for (std::size_t i = 0; i < mm; ++i) {
    device_map(z.data() + i * nn, z_d[i], n);
    device_map(v.data() + i * nn, v_d[i], n);
    device_map(h.data() + i * mm, h_d[i], m);
  }
  // 7.
  ksp_device_table_to_device(z_d_d, z_d.data(), m);
  ksp_device_table_to_device(v_d_d, v_d.data(), m);
  ksp_device_table_to_device(h_d_d, h_d.data(), m);
  // 8. pc is set, so the base keeps it.
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
  // 9.
  device_event_create(gs_event, 2);
}

void gmres_device_t::free() {
  krylov_free();
  for (auto [a, a_d] : {std::pair{&w, &w_d}, {&c, &c_d}, {&r, &r_d}, {&s, &s_d},
                        {&gamma, &gamma_d}})
    ksp_device_release(*a, *a_d);
  // The column count comes from the tables, so changing m_restart after init does not upset the
  // release; a second call finds empty tables and passes zero columns.
  for (auto [a, t] : {std::pair{&z, &z_d}, {&h, &h_d}, {&v, &v_d}}) {
    ksp_device_release_columns(*a, t->data(), static_cast<int32_t>(t->size()));
    std::vector<void*>().swap(*t);
  }
  for (void** t : {&z_d_d, &v_d_d, &h_d_d})
    if (*t != nullptr) device_free(*t);
  pc = nullptr;
  ksp_device_event_release(gs_event);
}

ksp_monitor_t gmres_device_t::solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                                    const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                                    std::optional<int32_t> niter) {
  const int32_t m = static_cast<int32_t>(z_d.size());
  const std::size_t nn = static_cast<std::size_t>(std::max(n, 0));
  const auto H = [&](int32_t i, int32_t j) -> double& {
    return h[static_cast<std::size_t>(i) + static_cast<std::size_t>(m) * j];
  };
  // 1. The start residual stays 0 when the limit lets no cycle run.
  ksp_monitor_t res;
  void* f_d = device_get_ptr(f);
  bool conv = false;
  int32_t iter = 0;
  double rnorm = 0.0;
  const int32_t limit = niter.value_or(max_iter);
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  // 2. Always from x = 0.
  std::fill(gamma.begin(), gamma.end(), 0.0);
  std::fill(s.begin(), s.end(), 1.0);
  std::fill(c.begin(), c.end(), 1.0);
  std::fill(h.begin(), h.end(), 0.0);
  void* x_d = x.x_d();
  device_rzero(x_d, n);
  device_rzero(gamma_d, m + 1);
  device_rone(s_d, m);
  device_rone(c_d, m);
  // 3.
  monitor_start("GMRES");
  // 4. One restart cycle per pass.
  while (iter < limit && !conv) {
    // 4.1 r = f, less A x on a restart.
    device_copy(r_d, f_d, n);
    if (iter > 0) {
      ksp_device_apply(Ax, w.data(), x.x(), coef, x, gs_h, blst, n, gs_event);
      device_sub2(r_d, w_d, n);
    }
    // 4.2-4.4
    gamma[0] = std::sqrt(device_glsc3(r_d, r_d, coef.mult_d, n));
    if (iter == 0) res.res_start = gamma[0] * norm_fac;
    // Leaves the outer loop before the division by gamma[0] below; with f = 0 this happens at iter
    // 0 with x still zero.
    if (dabscmp(gamma[0], 0.0)) break;
    // 4.5
    rnorm = 0.0;
    device_cmult2(v_d[0], r_d, 1.0 / gamma[0], n);
    // 4.6
    int32_t j = 0;
    // A break leaves j on the last column built and a full cycle ends at j = m, hence the minimum
    // after the loop: with m = 30 a break at j = 4 gives 5 columns.
    for (; j < m; ++j) {
      ++iter;                                                           // 4.6.1
      double* zj = z.data() + static_cast<std::size_t>(j) * nn;         // 4.6.2
      pc->solve(zj, v.data() + static_cast<std::size_t>(j) * nn, n);
      ksp_device_apply(Ax, w.data(), zj, coef, x, gs_h, blst, n, gs_event);  // 4.6.3
      double* hj = &H(0, j);                                            // 4.6.4
      device_glsc3_many(hj, w_d, v_d_d, coef.mult_d, j + 1, n);
      // Goes out before the rotations change hj on the host, because the kernel needs the
      // unrotated inner products.
      device_memcpy(hj, h_d[j], j + 1, HOST_TO_DEVICE, false);          // 4.6.5
      const double alpha =                                              // 4.6.6
          std::sqrt(device_gmres_part2(w_d, v_d_d, h_d[j], coef.mult_d, j + 1, n));
      for (int32_t i = 0; i < j; ++i) {                                 // 4.6.7
        // Both lines below need the old value. With c = 0.6, s = 0.8 and the pair (3, 4) they give
        // (5, 0).
        const double t = H(i, j);
        H(i, j) = c[i] * t + s[i] * H(i + 1, j);
        H(i + 1, j) = c[i] * H(i + 1, j) - s[i] * t;
      }
      rnorm = 0.0;                                                      // 4.6.8
      // A zero norm means w lies in the span of the basis, so the cycle's solution is exact and
      // rnorm stays 0. Column j needs no rotation of its own but still enters the back
      // substitution.
      if (dabscmp(alpha, 0.0)) {
        conv = true;
        break;
      }
      // alpha is the entry below the diagonal; it is used here and not stored, so h needs only m
      // rows. H(j, j) = 3 and alpha = 4 give l = 5, c = 0.6 and s = 0.8.
      const double l = std::sqrt(H(j, j) * H(j, j) + alpha * alpha);    // 4.6.9
      c[j] = H(j, j) / l;
      s[j] = alpha / l;
      H(j, j) = l;
      // Must precede the next line, which overwrites gamma[j]: from 10, the rotation above gives
      // -8 here and then 6.
      gamma[j + 1] = -s[j] * gamma[j];                                  // 4.6.10
      gamma[j] = c[j] * gamma[j];
      rnorm = std::fabs(gamma[j + 1]) * norm_fac;                       // 4.6.11
      monitor_iter(iter, rnorm);
      if (rnorm < abs_tol) {                                            // 4.6.12
        conv = true;
        break;
      }
      if (iter >= limit) break;
      if (j < m - 1) device_cmult2(v_d[j + 1], w_d, 1.0 / alpha, n);
    }
    // 4.7 The columns built in this cycle.
    const int32_t jc = std::min(j + 1, m);
    // 4.8 Back substitution into c.
    for (int32_t k = jc - 1; k >= 0; --k) {
      double t = gamma[k];
      // For i > k, c[i] already holds a weight instead of a cosine; the next cycle sets each
      // cosine again before reading it. Rows (2, 1) and (0, 4) with gamma = (4, 8) give c[1] = 2,
      // then c[0] = (4 - 2) / 2 = 1.
      for (int32_t i = jc - 1; i > k; --i) t = t - H(k, i) * c[i];
      c[k] = t / H(k, k);
    }
    // 4.9 x = x + sum of c(i) z_i in one kernel.
    device_memcpy(c.data(), c_d, jc, HOST_TO_DEVICE, false);
    device_add2s2_many(x_d, z_d_d, c_d, jc, n);
  }
  monitor_stop();  // 5
  // 6. The rotated estimate; the verdict compares with max_iter.
  finish(res, iterations_done(iter, limit), rnorm);
  return res;
}

}  // namespace vork
