/*
 * Evaluates element fields at reference points by building one-dimensional weights per direction
 * and contracting them with the element's values. A call to init must come first, since the
 * evaluating methods read the point count and the points through Xh. The two list methods share
 * walk, which feeds them value weights point by point, while the two Jacobian methods share
 * point_weights and jacobian_rows, which work on value and derivative weights stored side by side.
 */
#include "sem/point_interpolator.hpp"

#include <string>

#include "common/utils_error.hpp"
#include "math/math.hpp"
#include "math/tensor.hpp"
#include "sem/fast3d.hpp"
#include "sem/space.hpp"

namespace vork {

void point_interpolator_t::init(space_t& space) {
  if (space.qtype != GL && space.qtype != GLL) vork_error("Unsupported interpolation");
  // Every triple product runs lx points in each direction: a 2-D space (or any other shape)
  // would be read past its arrays.
  if (space.ly != space.lx || space.lz != space.lx)
    vork_error("point_interpolator: space must be 3-D with lx = ly = lz (lx = " +
               std::to_string(space.lx) + ", ly = " + std::to_string(space.ly) +
               ", lz = " + std::to_string(space.lz) + ")");
  // The space must outlive its use here, because each evaluation reads lx and the points through
  // this pointer again.
  Xh = &space;
}

void point_interpolator_t::compute_weights(double* wr, double* ws, double* wt, const double* r,
                                           const double* s, const double* t, int32_t n) const {
  const int32_t lx = Xh->lx;
  const double* z = Xh->points.data();
  for (int32_t i = 0; i < n; ++i) {
    // The points of r, s and t lie in consecutive blocks of lx. The cast widens the offset before
    // the multiplication, so a long list does not overflow int32_t. Each output array must hold lx
    // * n values.
    fd_weights_full(r[i], z, lx - 1, 0, wr + static_cast<std::size_t>(lx) * i);
    fd_weights_full(s[i], z + lx, lx - 1, 0, ws + static_cast<std::size_t>(lx) * i);
    fd_weights_full(t[i], z + 2 * lx, lx - 1, 0, wt + static_cast<std::size_t>(lx) * i);
  }
}

void point_interpolator_t::point_weights(double* w, int32_t stride, const point_t& pt,
                                         bool derivatives) const {
  // With derivatives each direction takes 2 * lx values, so stride must be at least that. For lx =
  // 8 and stride 16, the s values land in w[16..23] and their derivatives in w[24..31].
  const int32_t lx = Xh->lx;
  for (int32_t d = 0; d < 3; ++d)
    fd_weights_full(pt.x[d], Xh->points.data() + lx * d, lx - 1, derivatives ? 1 : 0,
                    w + stride * d);
}

// The buffer w is reused from point to point, so eval must finish with its pointers before it
// returns. For (0, 0, 0), (0.5, 0, 0) and (0.5, 0, 0.5), the first point computes three weight
// sets, the second only r and the third only t: five instead of nine.
template <class F>
void point_interpolator_t::walk(std::span<const point_t> pts, F&& eval) const {
  if (pts.empty()) return;
  const int32_t lx = Xh->lx;
  std::vector<double> w(3 * static_cast<std::size_t>(lx));
  // The first point has no predecessor to compare with, so all three directions are computed
  // before the loop starts.
  point_weights(w.data(), lx, pts[0], false);
  eval(std::size_t{0}, w.data(), w.data() + lx, w.data() + 2 * lx);
  for (std::size_t i = 1; i < pts.size(); ++i) {
    for (int32_t d = 0; d < 3; ++d) {
      if (!dabscmp(pts[i].x[d], pts[i - 1].x[d]))
        fd_weights_full(pts[i].x[d], Xh->points.data() + lx * d, lx - 1, 0, w.data() + lx * d);
    }
    eval(i, w.data(), w.data() + lx, w.data() + 2 * lx);
  }
}

std::vector<double> point_interpolator_t::interpolate_scalar(std::span<const point_t> pts,
                                                             const double* X) const {
  std::vector<double> out(pts.size());
  const int32_t lx = Xh->lx;
  walk(pts, [&](std::size_t i, const double* wr, const double* ws, const double* wt) {
    triple_tensor_product_scalar(out[i], X, lx, wr, ws, wt);
  });
  return out;
}

std::vector<point_t> point_interpolator_t::interpolate_vector(std::span<const point_t> pts,
                                                              const double* X, const double* Y,
                                                              const double* Z) const {
  std::vector<point_t> out(pts.size());
  const int32_t lx = Xh->lx;
  walk(pts, [&](std::size_t i, const double* wr, const double* ws, const double* wt) {
    triple_tensor_product_vector(out[i].x.data(), X, Y, Z, lx, wr, ws, wt);
  });
  return out;
}

namespace {

// Rows k = r, s, t of J: derivative weights in direction k, value weights in the others.
// w holds 2*lx values per direction, values first.
void jacobian_rows(std::array<double, 9>& J, const double* w, int32_t lx, const double* X,
                   const double* Y, const double* Z) {
  const double* v[3] = {w, w + 2 * lx, w + 4 * lx};
  const double* dv[3] = {w + lx, w + 3 * lx, w + 5 * lx};
  // One contraction gives the derivatives of X, Y and Z along direction k, and they are stored
  // three apart: k = 1 fills J[1], J[4] and J[7].
  for (int32_t k = 0; k < 3; ++k) {
    double row[3];
    triple_tensor_product_vector(row, X, Y, Z, lx, k == 0 ? dv[0] : v[0], k == 1 ? dv[1] : v[1],
                                 k == 2 ? dv[2] : v[2]);
    for (int32_t c = 0; c < 3; ++c) J[k + 3 * c] = row[c];
  }
}

}  // namespace

std::array<double, 9> point_interpolator_t::interpolate_jacobian(const point_t& pt,
                                                                 const double* X,
                                                                 const double* Y,
                                                                 const double* Z) const {
  const int32_t lx = Xh->lx;
  std::vector<double> w(6 * static_cast<std::size_t>(lx));
  point_weights(w.data(), 2 * lx, pt, true);
  std::array<double, 9> J{};
  jacobian_rows(J, w.data(), lx, X, Y, Z);
  return J;
}

point_t point_interpolator_t::interpolate_vector_jacobian(std::array<double, 9>& J,
                                                          const point_t& pt, const double* X,
                                                          const double* Y,
                                                          const double* Z) const {
  const int32_t lx = Xh->lx;
  std::vector<double> w(6 * static_cast<std::size_t>(lx));
  // One set of weights serves both results: the point uses the value blocks at 0, 2 * lx and 4 *
  // lx, and jacobian_rows also reads the derivative block that follows each of them.
  point_weights(w.data(), 2 * lx, pt, true);
  point_t out;
  triple_tensor_product_vector(out.x.data(), X, Y, Z, lx, w.data(), w.data() + 2 * lx,
                               w.data() + 4 * lx);
  jacobian_rows(J, w.data(), lx, X, Y, Z);
  return out;
}

}  // namespace vork
