#include "sem/space.hpp"

#include <algorithm>

#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "math/matrix.hpp"
#include "math/tensor.hpp"
#include "sem/fast3d.hpp"
#include "sem/speclib.hpp"

namespace vork {

namespace {

// Inverse local spacing of n ascending points: one-sided at the ends, centred inside. A single
// point has no neighbour to measure against; its direction gets 0, as a flat direction does.
void inverse_spacing(double* s, const double* x, int32_t n) {
  if (n < 2) {
    std::fill(s, s + n, 0.0);
    return;
  }
  s[0] = 1.0 / (x[1] - x[0]);
  for (int32_t i = 1; i < n - 1; ++i) s[i] = 1.0 / (0.5 * (x[i + 1] - x[i - 1]));
  s[n - 1] = 1.0 / (x[n - 1] - x[n - 2]);
}

void release(std::vector<double>& a) { std::vector<double>().swap(a); }

}  // namespace

void space_t::free() {
  for (auto* a : {&points, &inv_spacing_x, &inv_spacing_y, &inv_spacing_z, &weight_x, &weight_y,
                  &weight_z, &weight3, &deriv_x, &deriv_y, &deriv_z, &deriv_x_t, &deriv_y_t,
                  &deriv_z_t, &legendre_vdm, &legendre_vdm_t, &legendre_vdm_inv,
                  &legendre_vdm_inv_t, &weight_diag})
    release(*a);
}

void space_t::init(int32_t t, int32_t nx, int32_t ny, int32_t nz) {
  free();
  lx = nx;
  ly = ny;
  qtype = t;

  const bool two_d = nz == 1;
  if (two_d) {
    if (lx != ly) vork_error("Unsupported polynomial dimension");
    lz = 1;
  } else {
    lz = nz;
    if (lx != ly || lx != lz) vork_error("Unsupported polynomial dimension");
  }

  lxy = lx * ly;
  lyz = ly * lz;
  lxz = lx * lz;
  lxyz = lx * ly * lz;

  // Counts below the quadrature's minimum are reported by the quadrature routines below;
  // until then they size nothing.
  const auto size = [](int32_t n) { return static_cast<std::size_t>(std::max(n, 0)); };
  const std::size_t ux = size(lx), uy = size(ly), uz = size(lz);
  points.assign(ux * 3, 0.0);
  inv_spacing_x.assign(ux, 0.0);
  inv_spacing_y.assign(uy, 0.0);
  inv_spacing_z.assign(uz, 0.0);
  weight_x.assign(ux, 0.0);
  weight_y.assign(uy, 0.0);
  weight_z.assign(uz, 0.0);
  weight3.assign(ux * uy * uz, 0.0);
  deriv_x.assign(ux * ux, 0.0);
  deriv_y.assign(uy * uy, 0.0);
  deriv_z.assign(uz * uz, 0.0);
  deriv_x_t.assign(ux * ux, 0.0);
  deriv_y_t.assign(uy * uy, 0.0);
  deriv_z_t.assign(uz * uz, 0.0);
  legendre_vdm.assign(ux * ux, 0.0);
  legendre_vdm_t.assign(ux * ux, 0.0);
  legendre_vdm_inv.assign(ux * ux, 0.0);
  legendre_vdm_inv_t.assign(ux * ux, 0.0);
  weight_diag.assign(ux * ux, 0.0);

  double* px = points.data();
  double* py = px + ux;
  double* pz = py + ux;
  struct direction {
    double* pts;
    double* w;
    double* d;
    double* dt;
    double* inv;
    int32_t n;
  };
  const int32_t ndir = two_d ? 2 : 3;
  const direction dirs[3] = {
      {px, weight_x.data(), deriv_x.data(), deriv_x_t.data(), inv_spacing_x.data(), lx},
      {py, weight_y.data(), deriv_y.data(), deriv_y_t.data(), inv_spacing_y.data(), ly},
      {pz, weight_z.data(), deriv_z.data(), deriv_z_t.data(), inv_spacing_z.data(), lz}};

  // Points and weights; in 2-D the third direction is the single weight 1 at no point.
  for (int32_t d = 0; d < ndir; ++d) {
    if (qtype == GLL)
      zwgll(dirs[d].pts, dirs[d].w, dirs[d].n);
    else if (qtype == GL)
      zw_gauss_legendre(dirs[d].pts, dirs[d].w, dirs[d].n);
    else
      vork_error("Invalid quadrature rule");
  }
  if (two_d) weight_z[0] = 1.0;

  for (int32_t k = 0; k < lz; ++k)
    for (int32_t j = 0; j < ly; ++j)
      for (int32_t i = 0; i < lx; ++i)
        weight3[i + lx * (j + ly * k)] = weight_x[i] * weight_y[j] * weight_z[k];

  // Derivative matrices; those of a flat third direction stay 0.
  for (int32_t d = 0; d < ndir; ++d) {
    const direction& q = dirs[d];
    if (qtype == GLL)
      dgll(q.d, q.dt, q.pts, q.n, q.n);
    else
      build_interp_matrix(q.d, q.dt, q.pts, q.pts, q.n, q.n, 1);
  }

  for (int32_t d = 0; d < ndir; ++d) inverse_spacing(dirs[d].inv, dirs[d].pts, dirs[d].n);

  // Legendre transform of the first direction: row i of legendre_vdm holds L_0 .. L_(lx-1) at
  // point i (written as columns, then transposed).
  for (int32_t i = 0; i < lx; ++i) legendre_poly(legendre_vdm.data() + ux * i, px[i], lx - 1);
  trsp_inplace(legendre_vdm.data(), lx);
  legendre_vdm_t = legendre_vdm;
  trsp_inplace(legendre_vdm_t.data(), lx);

  matrix_t m;
  m.init(lx, lx);
  std::copy(legendre_vdm.begin(), legendre_vdm.end(), m.x());
  m.inverse();
  std::copy(m.x(), m.x() + ux * ux, legendre_vdm_inv.begin());
  m.free();
  legendre_vdm_inv_t = legendre_vdm_inv;
  trsp_inplace(legendre_vdm_inv_t.data(), lx);

  device_sync_device();
}

}  // namespace vork
