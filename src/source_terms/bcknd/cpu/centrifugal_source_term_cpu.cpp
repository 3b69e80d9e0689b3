/*
 * Pushes each point away from the rotation axis by subtracting omega x (omega x r) from three
 * force arrays in a single loop, with r taken from the reference point.
 */
#include "source_terms/bcknd/cpu/centrifugal_source_term_cpu.hpp"

#include "sem/dofmap.hpp"

namespace vork {

void centrifugal_source_term_compute_cpu(const std::array<double, 3>& omega,
                                         const std::array<double, 3>& ref_point,
                                         field_list_t& fields) {
  const int32_t n = fields.item_size(0);
  const dofmap_t& dof = *fields.dof(0);
  const double* __restrict x = dof.x.data();
  const double* __restrict y = dof.y.data();
  const double* __restrict z = dof.z.data();
  double* __restrict fx = fields.x(0);
  double* __restrict fy = fields.x(1);
  double* __restrict fz = fields.x(2);
  const double ox = omega[0], oy = omega[1], oz = omega[2];
  const double px = ref_point[0], py = ref_point[1], pz = ref_point[2];
  for (int32_t i = 0; i < n; ++i) {
    const double rx = x[i] - px, ry = y[i] - py, rz = z[i] - pz;
    // a = omega x r. For omega = (0, 0, 2) and r = (3, 0, 0), a is (0, 6, 0) and omega x a is
    // (-12, 0, 0), so fx grows by 12.
    const double ax = oy * rz - oz * ry;
    const double ay = oz * rx - ox * rz;
    const double az = ox * ry - oy * rx;
    fx[i] = fx[i] - (oy * az - oz * ay);
    fy[i] = fy[i] - (oz * ax - ox * az);
    fz[i] = fz[i] - (ox * ay - oy * ax);
  }
}

}  // namespace vork
