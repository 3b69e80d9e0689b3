/*
 * Speeds up repeated linear solves by keeping earlier solutions x_i and their products A x_i,
 * orthonormal under the operator. Before a solve, pre_solving removes from b the part these
 * vectors explain and leaves the matching guess in x_proj; after it, post_solving adds the guess
 * back to x and stores the full solution as a new vector. The two calls belong together, in that
 * order, around each solve. A stamp of the operator guards the store: when it no longer matches on
 * some rank, all ranks empty their bases together. Sums are reduced over the ranks, so basis_size
 * must agree everywhere.
 */
#include "common/projection.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bc/bc_list.hpp"
#include "comm/comm.hpp"
#include "comm/job_agreement.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/profiler.hpp"
#include "common/utils_error.hpp"
#include "gs/gather_scatter.hpp"
#include "math/ax.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"
#include "time_step_controller.hpp"

namespace vork {

namespace {

// The size also fixes the order in which sums are added, so changing it can change the last digits
// of results.
constexpr int32_t block = 1024;
constexpr const char* dependent_warning = "New vector not linearly indepependent!";

// The vector is dropped on reduced sums, so the ranks get here together and one of them speaks.
void warn_dependent() {
  if (pe_rank == 0) vork_warning(dependent_warning);
}

// Calls f(b0, b1) for the consecutive blocks of 1024 points of [0, n).
template <class F>
void for_blocks(int32_t n, F f) {
  // For n = 2500 the calls are [0, 1024), [1024, 2048) and [2048, 2500); for n = 0 there are none.
  for (int32_t b0 = 0; b0 < n; b0 += block) f(b0, std::min(b0 + block, n));
}

// A hash of the bits of a[0 .. n) into h, in four interleaved lanes.
uint64_t hash_bits(const double* a, std::size_t n, uint64_t h) {
  constexpr uint64_t prime = 0x100000001b3ULL;
  // Separate lanes let four multiplications run without waiting for each other.
  uint64_t lane[4] = {h, h ^ 1, h ^ 2, h ^ 3};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (int k = 0; k < 4; ++k) {
      uint64_t b;
      std::memcpy(&b, a + i + k, sizeof b);
      lane[k] = (lane[k] ^ b) * prime;
    }
  // Leftover values go to lane 0: with n = 10, entries 8 and 9.
  for (; i < n; ++i) {
    uint64_t b;
    std::memcpy(&b, a + i, sizeof b);
    lane[0] = (lane[0] ^ b) * prime;
  }
  // Starting from n makes the length part of the hash.
  uint64_t out = n;
  for (const uint64_t l : lane) out = (out ^ l) * prime;
  return out;
}

}  // namespace

// Only h1, h2 and ifh2 are hashed; any other change of the coefficients shows here only through
// generation. The arrays are this rank's own, so stamps may change on one rank and not on another.
operator_stamp_t operator_stamp_t::of(const coef_t& coef) {
  uint64_t h = coef.ifh2 ? 0xcbf29ce484222325ULL : 0x84222325cbf29ce4ULL;
  h = hash_bits(coef.h1.data(), coef.h1.size(), h);
  h = hash_bits(coef.h2.data(), coef.h2.size(), h);
  return {coef.generation, h};
}

// Counts two bases of L columns and one x_proj per store. With L = 20, n = 1000000 and 3 stores
// that is 3 * 41 * 1000000 values, or 984 MB. The product is formed in double because it can
// exceed int32_t.
void projection_check_memory(const std::string& key, int32_t L, int32_t n, int32_t stores) {
  if (L < 1) return;
  const double values = static_cast<double>(stores) *
                        (2.0 * static_cast<double>(L) + 1.0) * static_cast<double>(n);
  std::string what = "Parameter " + key + " = " + std::to_string(L) + " (";
  if (stores > 1) what += std::to_string(stores) + " components, each ";
  what += "2 bases of " + std::to_string(L) + " vectors of " + std::to_string(n) + " points)";
  memory_agree(what, values * sizeof(double));
}

// Swapping with an empty vector gives the memory back, which clear() on the vector would not
// promise.
void projection_t::free() {
  aligned_vector<double>().swap(x_basis);
  aligned_vector<double>().swap(x_proj);
  aligned_vector<double>().swap(ax_basis);
  std::vector<double>().swap(a_);
  std::vector<double>().swap(a2_);
}

// Without a hold the value is 5; without a reorthogonalize argument the present setting stays. L
// below 1 leaves the arrays empty.
void projection_t::init(int32_t n, int32_t L, std::optional<int32_t> hold,
                        std::optional<bool> reorthogonalize) {
  free();
  space_size = L;
  hold_steps = hold.value_or(5);
  if (reorthogonalize.has_value()) reorthogonalize_basis = *reorthogonalize;
  basis_size = 0;
  if (L < 1) return;
  const std::size_t nn = static_cast<std::size_t>(std::max(n, 0));
  x_basis.assign(nn * static_cast<std::size_t>(L), 0.0);
  ax_basis.assign(nn * static_cast<std::size_t>(L), 0.0);
  x_proj.assign(nn, 0.0);
  a_.assign(static_cast<std::size_t>(L), 0.0);
  a2_.assign(static_cast<std::size_t>(L), 0.0);
}

void projection_t::log_info(std::string_view name, int32_t tstep) const {
  if (vectors_used <= 0) return;
  // The leading blanks move to the end, so the step number is left-aligned in an unchanged width.
  std::string step = fmt_int(tstep, 12);
  const std::size_t a = std::min(step.find_first_not_of(' '), step.size());
  step = step.substr(a) + std::string(a, ' ');
  std::string label(name.substr(0, std::min<std::size_t>(name.size(), 8)));
  label.insert(0, 8 - label.size(), ' ');
  vork_log.message(step + " | Projection:" + " " + label + ", Vectors:" + " " +
                   fmt_int(vectors_used, 3) + ", Original res.:" + " " +
                   fmt_exp(rhs_norm, 10, 4));
  vork_log.newline();
}

// With hold = 5, step 6 is the first to append. Under a variable time step, 5 steps must also have
// passed since the last change.
bool projection_appends(int32_t L, int32_t hold, int32_t tstep,
                        const time_step_controller_t& dt) {
  return L > 0 && tstep > hold && (!dt.variable_timestep || dt.steps_since_change >= hold);
}

// A change of the time step empties the basis, and b is then left alone until hold_steps steps
// have passed. After that the basis is either rebuilt for the present operator, which needs Ax,
// gs_h and bclst, or checked against its stamp.
void projection_t::pre_solving(double* b, int32_t tstep, const coef_t& coef, int32_t n,
                               const time_step_controller_t& dt,
                               std::optional<std::string_view> name, const ax_t* Ax,
                               gs_t* gs_h, bc_list_t* bclst) {
  if (!active(tstep)) return;
  if (dt.variable_timestep) {
    if (dt.steps_since_change == 0) {
      clear(n);
      return;
    }
    if (dt.steps_since_change < hold_steps) return;
  }
  if (reorthogonalize_basis && Ax != nullptr && gs_h != nullptr && bclst != nullptr) {
    reorthogonalize(*Ax, coef, *gs_h, *bclst, n);
    // No stamp is passed: the products have just been recomputed with this operator.
    project_on(b, coef, n);
  } else {
    const operator_stamp_t now = operator_stamp_t::of(coef);
    project_on(b, coef, n, &now);
  }
  if (name.has_value()) log_info(*name, tstep);
}

void projection_t::post_solving(double* x, const ax_t& Ax, const coef_t& coef,
                                bc_list_t& bclst, gs_t& gs_h, int32_t n, int32_t tstep,
                                const time_step_controller_t& dt) {
  if (appends(tstep, dt)) project_back(x, Ax, coef, bclst, gs_h, n);
}

// Skips the operator check, so the stored products must already belong to the operator of coef.
void projection_t::project_on(double* b, const coef_t& coef, int32_t n) {
  project_on(b, coef, n, nullptr);
}

// Projects twice: the second pass picks up what rounding left in b after the first. On return b is
// the reduced right-hand side and x_proj the guess. An empty basis leaves both untouched.
void projection_t::project_on(double* b, const coef_t& coef, int32_t n,
                              const operator_stamp_t* now) {
  profiler_start_region("Project on", 16);
  const int32_t m = basis_size;
  if (m > 0) {
    const double* mu = coef.mult.data();
    double* xbar = x_proj.data();
    double* a = a_.data();
    double* a2 = a2_.data();
    std::fill(a, a + m, 0.0);
    if (now == nullptr) {
      rhs_norm = std::sqrt(glsc3(b, b, mu, n) / coef.volume);
    } else {
      // |b|^2 as glsc3 sums it, with the count of ranks whose operator has changed.
      double sums[2] = {vlsc3(b, b, mu, n), made_with == *now ? 0.0 : 1.0};
      MPI_Allreduce(MPI_IN_PLACE, sums, 2, MPI_DOUBLE, MPI_SUM, vork_comm);
      // One changed rank is enough to clear all of them. Clearing locally would leave different
      // values of m and mismatched reductions. b is still unmodified here, and project_back adds
      // no guess for an empty basis.
      if (sums[1] > 0.0) {
        clear(n);
        profiler_end_region("Project on", 16);
        return;
      }
      rhs_norm = std::sqrt(sums[0] / coef.volume);
    }
    vectors_used = m;

    // Block sums (b x_i) mu of the block [b0, b1) added to into(i).
    auto add_block_dots = [&](double* into, int32_t b0, int32_t b1) {
      for (int32_t i = 0; i < m; ++i) {
        const double* xi = x_col(i, n);
        double s = 0.0;
        for (int32_t k = b0; k < b1; ++k) s += b[k] * xi[k] * mu[k];
        into[i] += s;
      }
    };
    for_blocks(n, [&](int32_t b0, int32_t b1) { add_block_dots(a, b0, b1); });
    MPI_Allreduce(MPI_IN_PLACE, a, m, MPI_DOUBLE, MPI_SUM, vork_comm);

    std::fill(a2, a2 + m, 0.0);
    for_blocks(n, [&](int32_t b0, int32_t b1) {
      const double* x1 = x_col(0, n);
      const double* ax1 = ax_col(0, n);
      for (int32_t k = b0; k < b1; ++k) {
        // The first vector assigns instead of adding, which wipes the guess of the previous solve.
        xbar[k] = x1[k] * a[0];
        b[k] = b[k] - ax1[k] * a[0];
      }
      for (int32_t i = 1; i < m; ++i) {
        const double* xi = x_col(i, n);
        const double* axi = ax_col(i, n);
        for (int32_t k = b0; k < b1; ++k) {
          xbar[k] += xi[k] * a[i];
          b[k] -= axi[k] * a[i];
        }
      }
      // All m vectors have been taken out of this block by now, so its second-pass sums can be
      // formed while the data is still in cache.
      add_block_dots(a2, b0, b1);
    });
    // a now holds only the corrections, so the last sweep adds to xbar and b rather than starting
    // over.
    MPI_Allreduce(a2, a, m, MPI_DOUBLE, MPI_SUM, vork_comm);

    for_blocks(n, [&](int32_t b0, int32_t b1) {
      for (int32_t i = 0; i < m; ++i) {
        const double* xi = x_col(i, n);
        const double* axi = ax_col(i, n);
        for (int32_t k = b0; k < b1; ++k) {
          xbar[k] += xi[k] * a[i];
          b[k] -= axi[k] * a[i];
        }
      }
    });
  }
  profiler_end_region("Project on", 16);
}

// A full store starts again at column 0. With space_size = 3 the columns used are 0, 1, 2, 0, 1
// and so on.
int32_t projection_t::store(const double* x, int32_t n) {
  if (basis_size == space_size)
    basis_size = 1;
  else
    basis_size = std::min(basis_size + 1, space_size);
  copy(x_col(basis_size - 1, n), x, n);
  return basis_size - 1;
}

void projection_t::project_back(double* x, const ax_t& Ax, const coef_t& coef,
                                bc_list_t& bclst, gs_t& gs_h, int32_t n) {
  profiler_start_region("Project back", 17);
  // This must come before store: the solver returned only the correction, and the full solution is
  // what a restarted basis has to hold.
  if (basis_size > 0) add2(x, x_proj.data(), n);
  const int32_t c = store(x, n);
  double* y = ax_col(c, n);
  Ax.compute(y, x, coef, *coef.msh, *coef.Xh);
  gs_h.op_vector(y, n, 1);
  // Boundary conditions come last so that the gather-scatter cannot overwrite them;
  // reorthogonalize keeps the same order.
  bclst.apply_scalar_array(y, n);
  made_with = operator_stamp_t::of(coef);
  proj_ortho(coef, n);
  profiler_end_region("Project back", 17);
}

// Makes the newest column orthonormal to the earlier ones by two Gram-Schmidt passes. y gets the
// same combinations as x, so it remains A x without applying the operator again.
void projection_t::proj_ortho(const coef_t& coef, int32_t n) {
  const int32_t m = basis_size;
  if (m < 1) return;
  const double* mu = coef.mult.data();
  double* x = x_col(m - 1, n);
  double* y = ax_col(m - 1, n);
  double* a = a_.data();
  double* a2 = a2_.data();

  // Symmetrised products 0.5 ((A x_new, x_i) + (x_new, A x_i)), block sums in block order.
  auto products = [&](double* into, int32_t count) {
    std::fill(into, into + count, 0.0);
    for_blocks(n, [&](int32_t b0, int32_t b1) {
      for (int32_t i = 0; i < count; ++i) {
        const double* xi = x_col(i, n);
        const double* axi = ax_col(i, n);
        double s1 = 0.0, s2 = 0.0;
        for (int32_t k = b0; k < b1; ++k) {
          s1 += y[k] * xi[k] * mu[k];
          s2 += x[k] * axi[k] * mu[k];
        }
        into[i] += 0.5 * (s1 + s2);
      }
    });
  };
  auto subtract = [&](const double* coeff, int32_t b0, int32_t b1) {
    for (int32_t i = 0; i < m - 1; ++i) {
      const double* xi = x_col(i, n);
      const double* axi = ax_col(i, n);
      for (int32_t k = b0; k < b1; ++k) {
        x[k] -= coeff[i] * xi[k];
        y[k] -= coeff[i] * axi[k];
      }
    }
  };

  // The count includes the new vector itself, so a[m - 1] is its energy before anything is
  // subtracted.
  products(a, m);
  MPI_Allreduce(MPI_IN_PLACE, a, m, MPI_DOUBLE, MPI_SUM, vork_comm);
  const double nu = std::sqrt(a[m - 1]);
  for_blocks(n, [&](int32_t b0, int32_t b1) { subtract(a, b0, b1); });

  products(a2, m - 1);
  MPI_Allreduce(MPI_IN_PLACE, a2, m - 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  double sigma = 0.0;
  for_blocks(n, [&](int32_t b0, int32_t b1) {
    subtract(a2, b0, b1);
    double s = 0.0;
    for (int32_t k = b0; k < b1; ++k) s += y[k] * x[k] * mu[k];
    sigma += s;
  });
  MPI_Allreduce(MPI_IN_PLACE, &sigma, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  const double nu2 = std::sqrt(sigma);

  // The test is relative to the starting norm. If x is 2 x_0, then a[0] = 2 and nu = 2, the
  // subtraction leaves about zero, and the vector is dropped. A nu2 that is not a number fails the
  // test too.
  if (nu2 > ortho_tol * nu) {
    cmult(x, 1.0 / nu2, n);
    cmult(y, 1.0 / nu2, n);
  } else {
    warn_dependent();
    // Lowering the count is enough to drop the column; the next store writes over it.
    basis_size -= 1;
  }
}

// Recomputes every A x_i, then orthonormalizes the columns in order, each against those already
// finished. Basis size can shrink on the way.
void projection_t::reorthogonalize(const ax_t& Ax, const coef_t& coef, gs_t& gs_h,
                                   bc_list_t& bclst, int32_t n) {
  profiler_start_region("Project reortho basis");
  if (basis_size >= 1) {
    const double t0 = MPI_Wtime();
    const double* mu = coef.mult.data();
    for (int32_t i = 0; i < basis_size; ++i) {
      double* y = ax_col(i, n);
      Ax.compute(y, x_col(i, n), coef, *coef.msh, *coef.Xh);
      gs_h.op_vector(y, n, 1);
      bclst.apply_scalar_array(y, n);
    }
    const std::size_t col = static_cast<std::size_t>(n) * sizeof(double);
    for (int32_t i = 0; i < basis_size;) {
      double* xi = x_col(i, n);
      double* axi = ax_col(i, n);
      for (int32_t j = 0; j < i; ++j) {
        const double d = glsc3(xi, ax_col(j, n), mu, n);
        add2s2(xi, x_col(j, n), -d, n);
        add2s2(axi, ax_col(j, n), -d, n);
      }
      const double d = glsc3(xi, axi, mu, n);
      if (!(d > 0.0) || !std::isfinite(d)) {
        // No energy left under this operator: dividing by sqrt(d) would fill the store with
        // non-numbers. Drop the vector; the later ones move down.
        warn_dependent();
        const int32_t later = basis_size - 1 - i;
        if (later > 0) {
          // The ranges overlap, hence memmove. With 4 vectors and i = 1, columns 2 and 3 move to 1
          // and 2.
          std::memmove(xi, xi + n, col * static_cast<std::size_t>(later));
          std::memmove(axi, axi + n, col * static_cast<std::size_t>(later));
        }
        basis_size -= 1;
        // i stays, because the next vector now sits in this column.
        continue;
      }
      cmult(xi, 1.0 / std::sqrt(d), n);
      cmult(axi, 1.0 / std::sqrt(d), n);
      ++i;
    }
    made_with = operator_stamp_t::of(coef);
    const double elapsed = MPI_Wtime() - t0;
    vork_log.message("Projection basis reorthogonalization (s):  " + fmt_exp(elapsed, 15, 7));
  }
  profiler_end_region("Project reortho basis");
}

// n must be the length the columns were stored with. x_proj keeps its old values, which go unused
// while basis_size is 0.
void projection_t::clear(int32_t n) {
  basis_size = 0;
  vectors_used = 0;
  const std::size_t len = static_cast<std::size_t>(std::max(n, 0)) *
                          static_cast<std::size_t>(std::max(space_size, 0));
  std::fill(x_basis.begin(), x_basis.begin() + std::min(len, x_basis.size()), 0.0);
  std::fill(ax_basis.begin(), ax_basis.begin() + std::min(len, ax_basis.size()), 0.0);
}

}  // namespace vork
