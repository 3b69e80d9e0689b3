/*
 * Evaluates element fields, and the derivatives of the element map, at given reference
 * coordinates. The interpolator stores one weight column per point and direction at init, and
 * evaluate contracts them with the point's element for as many fields as needed. The jacobian
 * functions keep no such state: they compute value and derivative weights afresh for each point.
 * Both rely on fd_weights_full and on the space's points being stored as consecutive columns for
 * r, s and t.
 */
#include "sem/local_interpolation.hpp"

#include <algorithm>

#include "common/utils_error.hpp"
#include "math/math.hpp"
#include "math/tensor.hpp"
#include "sem/fast3d.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

// Inside the extended element, bounds included; a NaN coordinate fails every comparison.
bool in_bounds(double c) { return c >= -1.1 && c <= 1.1; }

}  // namespace

void local_interpolator_t::free() {
  Xh = nullptr;
  for (auto* a : {&weights_r, &weights_s, &weights_t}) std::vector<double>().swap(*a);
}

void local_interpolator_t::init_3arrays(const space_t& space, const double* r, const double* s,
                                        const double* t, int32_t n) {
  this->free();
  if (space.qtype != GL && space.qtype != GLL) vork_error("Unsupported interpolation");
  // Both the space and the weight arrays must be in place before compute_weights, which reads the
  // sizes and points through Xh and writes into the arrays without resizing them.
  Xh = &space;
  n_points = n;
  // A negative count is treated as zero here, since the cast to an unsigned size would otherwise
  // ask for a huge array.
  const auto np = static_cast<std::size_t>(std::max(n, 0));
  weights_r.assign(static_cast<std::size_t>(space.lx) * np, 0.0);
  weights_s.assign(static_cast<std::size_t>(space.ly) * np, 0.0);
  weights_t.assign(static_cast<std::size_t>(space.lz) * np, 0.0);
  this->compute_weights(r, s, t, n);
}

// Splits the interleaved triples into three arrays, so that both forms of init share one path; the
// temporaries are needed only until the weights are computed.
void local_interpolator_t::init_1array(const space_t& space, const double* rst, int32_t n) {
  const auto np = static_cast<std::size_t>(std::max(n, 0));
  std::vector<double> r(np), s(np), t(np);
  for (std::size_t i = 0; i < np; ++i) {
    r[i] = rst[3 * i];
    s[i] = rst[3 * i + 1];
    t[i] = rst[3 * i + 2];
  }
  this->init_3arrays(space, r.data(), s.data(), t.data(), n);
}

void local_interpolator_t::compute_weights(const double* r, const double* s, const double* t,
                                           int32_t n) {
  const int32_t lx = Xh->lx, ly = Xh->ly, lz = Xh->lz;
  const double* pts = Xh->points.data();
  for (int32_t i = 0; i < n; ++i) {
    double* wr = weights_r.data() + static_cast<std::size_t>(lx) * i;
    double* ws = weights_s.data() + static_cast<std::size_t>(ly) * i;
    double* wt = weights_t.data() + static_cast<std::size_t>(lz) * i;
    // One coordinate out of range rejects the whole point. At r = 1.05 the polynomials are
    // extrapolated slightly beyond the element; at r = 1.2 the weights of all three directions
    // become zero, even if s and t are inside.
    if (in_bounds(r[i]) && in_bounds(s[i]) && in_bounds(t[i])) {
      // Derivative order 0 makes the output exactly one column, which is why it can go straight
      // into the weight array.
      fd_weights_full(r[i], pts, lx - 1, 0, wr);
      fd_weights_full(s[i], pts + lx, ly - 1, 0, ws);
      fd_weights_full(t[i], pts + 2 * lx, lz - 1, 0, wt);
    } else {
      // Zeros are written explicitly because a repeated call may find weights of earlier points
      // here. A finite field then evaluates to 0 at this point.
      std::fill(wr, wr + lx, 0.0);
      std::fill(ws, ws + ly, 0.0);
      std::fill(wt, wt + lz, 0.0);
    }
  }
}

void local_interpolator_t::evaluate(double* values, const int32_t* el_list, const double* field,
                                    int32_t /*nel*/, bool /*on_host*/) const {
  // A fresh object has no points and a null Xh, so this return must come before Xh is read.
  if (n_points == 0) return;
  // One value per point: A is the 1 x lx row of r-weights, Bt and Ct the lx x 1 columns.
  tnsr3d_el_list(values, 1, field, Xh->lx, weights_r.data(), weights_s.data(), weights_t.data(),
                 el_list, n_points);
}

// Each derivative is a contraction with derivative weights in one direction and value weights in
// the other two. For x = 2r, y = 3s, z = 4t the block has J[0] = 2, J[4] = 3, J[8] = 4 and zeros
// elsewhere.
void jacobian(double* jac, const double* rst, const double* x, const double* y, const double* z,
              int32_t n, const space_t& Xh) {
  const int32_t lx = Xh.lx, ly = Xh.ly, lz = Xh.lz;
  const double* pts = Xh.points.data();
  // Value (first half) and first derivative (second half) weights of each direction.
  std::vector<double> hr(2 * static_cast<std::size_t>(lx)), hs(2 * static_cast<std::size_t>(ly)),
      ht(2 * static_cast<std::size_t>(lz));
  const std::size_t block = static_cast<std::size_t>(Xh.lxyz);
  for (int32_t i = 0; i < n; ++i) {
    fd_weights_full(rst[3 * i], pts, lx - 1, 1, hr.data());
    fd_weights_full(rst[3 * i + 1], pts + lx, ly - 1, 1, hs.data());
    fd_weights_full(rst[3 * i + 2], pts + 2 * lx, lz - 1, 1, ht.data());
    const double* xi = x + block * i;
    const double* yi = y + block * i;
    const double* zi = z + block * i;
    double* J = jac + 9 * static_cast<std::size_t>(i);
    double row[3];
    // Row k holds the derivatives along r_k of x, y and z.
    triple_tensor_product_scalar(J[0], xi, lx, hr.data() + lx, hs.data(), ht.data());
    triple_tensor_product_scalar(J[3], yi, lx, hr.data() + lx, hs.data(), ht.data());
    triple_tensor_product_scalar(J[6], zi, lx, hr.data() + lx, hs.data(), ht.data());
    triple_tensor_product_vector(row, xi, yi, zi, lx, hr.data(), hs.data() + ly, ht.data());
    // The three results are contiguous in row but lie three entries apart in the column-major
    // block, so they are scattered with stride 3.
    for (int l = 0; l < 3; ++l) J[1 + 3 * l] = row[l];
    triple_tensor_product_vector(row, xi, yi, zi, lx, hr.data(), hs.data(), ht.data() + lz);
    for (int l = 0; l < 3; ++l) J[2 + 3 * l] = row[l];
  }
}

void jacobian_inverse(double* jinv, const double* rst, const double* x, const double* y,
                      const double* z, int32_t n, const space_t& Xh) {
  // jinv first receives the Jacobians themselves and is then inverted block by block, so no second
  // array is needed.
  jacobian(jinv, rst, x, y, z, n, Xh);
  for (int32_t i = 0; i < n; ++i) {
    double* J = jinv + 9 * static_cast<std::size_t>(i);
    mat3_t A;
    for (int k = 0; k < 3; ++k)
      for (int l = 0; l < 3; ++l) A[k][l] = J[k + 3 * l];
    // Entry (k, l) of the inverse is d r_l / d x_k: the roles of reference and physical
    // coordinates swap.
    const mat3_t B = matinv3(A);
    for (int k = 0; k < 3; ++k)
      for (int l = 0; l < 3; ++l) J[k + 3 * l] = B[k][l];
  }
}

void device_find_rst_legendre(void*, void*, void*, void*, void*, void*, void*, void*, void*,
                              void*, int32_t, void*, int32_t, double, int32_t) {
  // This call must not return, because the function is declared [[noreturn]].
  vork_error("No device backend configured");
}

}  // namespace vork
