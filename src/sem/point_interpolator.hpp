#pragma once
// Evaluation of polynomial fields of one spectral element at arbitrary reference points
// (r, s, t): values of one field or of three at once, and the Jacobian of three fields with
// respect to (r, s, t). Lagrange weights through the space's points in each direction come
// from fd_weights_full; a list of points reuses a direction's weights while consecutive
// points share that coordinate, so lists ordered along lines of the reference element are
// cheap. An element field holds lx*lx*lx values, first index fastest.
//
// Points carry their reference coordinates in x[0..2]. Jacobians are 3 x 3, column by
// column: J(k, c) at J[k + 3*c] is the derivative of field c (X, Y, Z) along direction k
// (r, s, t), the transpose of the usual matrix d(X, Y, Z)/d(r, s, t).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "mesh/point.hpp"

namespace vork {

class space_t;

class point_interpolator_t {
 public:
  /// Points at Xh (not owned). Stops with "Unsupported interpolation" unless the quadrature
  /// is Gauss or Gauss-Lobatto-Legendre, and with "point_interpolator: space must be 3-D with
  /// lx = ly = lz (lx = <lx>, ly = <ly>, lz = <lz>)" on any other shape.
  void init(space_t& Xh);
  /// Lets go of the space.
  void free() { Xh = nullptr; }

  /// Column i (lx values) of wr, ws, wt: the value weights of r[i], s[i], t[i] over the
  /// points of directions r, s and t; lx serves as the count of all three.
  void compute_weights(double* wr, double* ws, double* wt, const double* r, const double* s,
                       const double* t, int32_t n) const;
  /// X at every point, in order (empty for an empty list).
  std::vector<double> interpolate_scalar(std::span<const point_t> pts, const double* X) const;
  /// (X, Y, Z) at every point, in order, each with id -1 (empty for an empty list).
  std::vector<point_t> interpolate_vector(std::span<const point_t> pts, const double* X,
                                          const double* Y, const double* Z) const;
  /// J of (X, Y, Z) at one point.
  std::array<double, 9> interpolate_jacobian(const point_t& pt, const double* X,
                                             const double* Y, const double* Z) const;
  /// (X, Y, Z) at one point (id -1), with J filled as by interpolate_jacobian.
  point_t interpolate_vector_jacobian(std::array<double, 9>& J, const point_t& pt,
                                      const double* X, const double* Y, const double* Z) const;

  space_t* Xh = nullptr;  // not owned

 private:
  // Value weights (and with derivatives their first derivatives after them) of the three
  // coordinates of pt, lx (2*lx) values per direction, at w[d * stride].
  void point_weights(double* w, int32_t stride, const point_t& pt, bool derivatives) const;
  // Walks the list, recomputing a direction's weights only where the coordinate changes,
  // and calls eval(i, wr, ws, wt) for every point.
  template <class F>
  void walk(std::span<const point_t> pts, F&& eval) const;
};

}  // namespace vork
