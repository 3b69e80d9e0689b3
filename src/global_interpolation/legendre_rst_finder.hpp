#pragma once
// Reference coordinates (r, s, t) of points in given local hexahedra: the element geometry is
// stored once as tensor-product Legendre coefficients, and the inverse map is solved by
// Newton's method from the reference origin. The caller judges containment from rst and the
// coordinate residuals; nothing clamps rst to [-1, 1].
#include <cstdint>
#include <optional>

#include "math/matrix.hpp"
#include "math/vector.hpp"

namespace vork {

class space_t;

class legendre_rst_finder_t {
 public:
  vector_t x_hat;  // coefficients of x, lx^3 per element at e*lx^3 + i + lx*j + lx^2*k
  vector_t y_hat;
  vector_t z_hat;
  space_t* Xh = nullptr;  // not owned; outlives the finder
  int32_t nelv = 0;
  double tol = 2.220446049250313e-16;
  int32_t max_iter = 10;

  legendre_rst_finder_t() = default;
  legendre_rst_finder_t(const legendre_rst_finder_t&) = delete;
  legendre_rst_finder_t& operator=(const legendre_rst_finder_t&) = delete;
  ~legendre_rst_finder_t() { free(); }

  /// Frees, checks and stores tol (at least 2^-52) and max_iter (at least 1), and transforms
  /// the coordinates x, y, z of nelv elements (lx^3 points each, lx = ly = lz) to coefficients.
  void init(const double* x, const double* y, const double* z, int32_t nelv, space_t& Xh,
            std::optional<double> tol = std::nullopt,
            std::optional<int32_t> max_iter = std::nullopt);
  /// For each point i below n in element el_list[i] (from 0): column i of rst (3 rows) the
  /// reached (r, s, t), res*[i] the target minus the mapped coordinate at the start of the
  /// last iteration. n <= 0 changes nothing.
  void find(matrix_t& rst, const vector_t& x, const vector_t& y, const vector_t& z,
            const int32_t* el_list, int32_t n, vector_t& resx, vector_t& resy,
            vector_t& resz) const;
  /// Releases the coefficients and drops the space; tol and max_iter stay.
  void free();
};

}  // namespace vork
