#pragma once
// The function space on the reference element: tensor-product Gauss-Lobatto-Legendre (GLL) or
// Gauss-Legendre (GL) quadrature with lx = ly points per direction and lz = lx (3-D) or lz = 1
// (2-D). It holds the 1-D points, weights, derivative matrices and inverse point spacings of
// every direction, the 3-D weights and the Legendre transform of the first direction.
//
// Arrays are column-major and counted from 0: points(i, d) is points[i + lx*d] (d = 0, 1, 2),
// deriv_x(i, j) is deriv_x[i + lx*j], weight3(i, j, k) is weight3[i + lx*(j + ly*k)].
// The members stay in this order: the C interface hands out their addresses in record order.
#include <cstdint>
#include <vector>

namespace vork {

/// Quadrature types of a space.
inline constexpr int32_t GL = 0;   // Gauss-Legendre, end points excluded
inline constexpr int32_t GLL = 1;  // Gauss-Lobatto-Legendre, end points included

class space_t {
 public:
  space_t() = default;
  space_t(const space_t&) = delete;
  space_t& operator=(const space_t&) = delete;
  space_t(space_t&&) noexcept = default;
  space_t& operator=(space_t&&) noexcept = default;
  ~space_t() { free(); }

  /// Releases the arrays held; the counts and qtype keep their values. Safe when unset.
  void free();
  /// Releases what s held, then builds the space of type t with lx, ly and optionally lz
  /// points per direction (absent or 1: two-dimensional). Stops with "Unsupported polynomial
  /// dimension" on any other shape and "Invalid quadrature rule" on a type other than GL/GLL.
  void init(int32_t t, int32_t lx, int32_t ly, int32_t lz = 1);

  /// Equal point counts lx, ly and lz; the quadrature type is not compared.
  friend bool operator==(const space_t& a, const space_t& b) {
    return a.lx == b.lx && a.ly == b.ly && a.lz == b.lz;
  }

  int32_t qtype = 0;
  int32_t lx = 0;
  int32_t ly = 0;
  int32_t lz = 0;
  int32_t lxy = 0;
  int32_t lyz = 0;
  int32_t lxz = 0;
  int32_t lxyz = 0;

  std::vector<double> points;         // (lx, 3): direction d in column d; column 2 zero in 2-D
  std::vector<double> inv_spacing_x;  // (lx)
  std::vector<double> inv_spacing_y;  // (ly)
  std::vector<double> inv_spacing_z;  // (lz); 0 in 2-D
  std::vector<double> weight_x;       // (lx)
  std::vector<double> weight_y;       // (ly)
  std::vector<double> weight_z;       // (lz); the single value 1 in 2-D
  std::vector<double> weight3;        // (lx, ly, lz)
  std::vector<double> deriv_x;        // (lx, lx): derivative at point i of the Lagrange poly of j
  std::vector<double> deriv_y;        // (ly, ly)
  std::vector<double> deriv_z;        // (lz, lz); 0 in 2-D
  std::vector<double> deriv_x_t;      // transposes of the above
  std::vector<double> deriv_y_t;
  std::vector<double> deriv_z_t;
  std::vector<double> legendre_vdm;        // (lx, lx): L_j at points(i, 0)
  std::vector<double> legendre_vdm_t;      // its transpose
  std::vector<double> legendre_vdm_inv;    // nodal values -> Legendre coefficients
  std::vector<double> legendre_vdm_inv_t;  // its transpose
  std::vector<double> weight_diag;         // (lx, lx); allocated, zero, not otherwise used

  // Device addresses of the arrays above, in the same order; null in this build.
  void* points_d = nullptr;
  void* inv_spacing_x_d = nullptr;
  void* inv_spacing_y_d = nullptr;
  void* inv_spacing_z_d = nullptr;
  void* weight_x_d = nullptr;
  void* weight_y_d = nullptr;
  void* weight_z_d = nullptr;
  void* weight3_d = nullptr;
  void* deriv_x_d = nullptr;
  void* deriv_y_d = nullptr;
  void* deriv_z_d = nullptr;
  void* deriv_x_t_d = nullptr;
  void* deriv_y_t_d = nullptr;
  void* deriv_z_t_d = nullptr;
  void* legendre_vdm_d = nullptr;
  void* legendre_vdm_t_d = nullptr;
  void* legendre_vdm_inv_d = nullptr;
  void* legendre_vdm_inv_t_d = nullptr;
  void* weight_diag_d = nullptr;
};

}  // namespace vork
