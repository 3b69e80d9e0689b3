#pragma once
// Evaluation of element data at points already located: each point is known by its element
// and its reference coordinates (r, s, t). The 1-D Lagrange weights of every point are
// computed once at init, so that each evaluation is one small contraction over one element.
// The space is three-dimensional (lx = ly = lz); field arrays hold lx^3 values per element.
#include <cstdint>
#include <vector>

namespace vork {

class space_t;

class local_interpolator_t {
 public:
  local_interpolator_t() = default;
  local_interpolator_t(const local_interpolator_t&) = delete;
  local_interpolator_t& operator=(const local_interpolator_t&) = delete;
  virtual ~local_interpolator_t() { local_interpolator_t::free(); }

  /// Releases what the object held (through its dynamic type), then prepares the n points
  /// (r[i], s[i], t[i]) on Xh, which is borrowed and must outlive the object. Stops with
  /// "Unsupported interpolation" when Xh is neither GL nor GLL.
  virtual void init_3arrays(const space_t& Xh, const double* r, const double* s, const double* t,
                            int32_t n);
  /// The same from rst (3 x n, column i = (r, s, t) of point i).
  virtual void init_1array(const space_t& Xh, const double* rst, int32_t n);
  /// Weight columns of points 0..n-1: the Lagrange weights of each direction's points at the
  /// coordinate, or zeros for a point with any coordinate outside [-1.1, 1.1] (or NaN).
  virtual void compute_weights(const double* r, const double* s, const double* t, int32_t n);
  /// values[i] = the field at prepared point i, which lies in element el_list[i] (counted
  /// from 0) of field (nel elements of lx^3 values). on_host has no effect on the CPU.
  void evaluate(double* values, const int32_t* el_list, const double* field, int32_t nel,
                bool on_host) const;
  /// Drops the space and releases the weights; safe on a fresh object.
  virtual void free();

  const space_t* Xh = nullptr;
  int32_t n_points = 0;
  std::vector<double> weights_r;  // (lx, n_points)
  std::vector<double> weights_s;  // (ly, n_points)
  std::vector<double> weights_t;  // (lz, n_points)
  void* weights_r_d = nullptr;    // device addresses, null in this build
  void* weights_s_d = nullptr;
  void* weights_t_d = nullptr;
};

/// jac (3 x 3 x n): jac(k, l, i) = d x_l / d r_k of the element map at reference point i
/// (column i of rst), with x, y, z the coordinates of point i's element as block i of lx^3
/// values each. Not used by the solvers; kept with the interpolator it belongs to.
void jacobian(double* jac, const double* rst, const double* x, const double* y, const double* z,
              int32_t n, const space_t& Xh);
/// The same blocks, each replaced by its 3 x 3 inverse.
void jacobian_inverse(double* jinv, const double* rst, const double* x, const double* y,
                      const double* z, int32_t n, const space_t& Xh);

/// Device Newton search for reference coordinates: no device backend in this build, it stops
/// with "No device backend configured".
[[noreturn]] void device_find_rst_legendre(void* rst_d, void* pt_x_d, void* pt_y_d, void* pt_z_d,
                                           void* x_hat_d, void* y_hat_d, void* z_hat_d,
                                           void* resx_d, void* resy_d, void* resz_d, int32_t lx,
                                           void* el_ids_d, int32_t n_pts, double tol,
                                           int32_t max_iter);

}  // namespace vork
