#pragma once
// The CPU operator backend: the kernels of the operator layer that are not written per order
// (cyclic rotation, lambda2, local CFL number, curl), and the seam through which the
// per-order dispatchers report the member they call.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace vork {

class coef_t;
class space_t;

/// Rotation of (vx, vy) at the cyclic points of coef (count slot of cyc_msk minus one of
/// them): idir 1 turns by minus the point's angle (before a gather-scatter sum), idir 0 turns
/// back. vz is never written. No test of coef.cyclic: the callers make it.
void opr_cpu_rotate_cyc_r4(double* vx, double* vy, double* vz, int32_t idir,
                           const coef_t& coef);
/// The same on one-dimensional storage.
void opr_cpu_rotate_cyc_r1(double* vx, double* vy, double* vz, int32_t idir,
                           const coef_t& coef);

/// The lambda2 vortex criterion at every point, element by element (no gather-scatter): the
/// middle eigenvalue of S^2 + Omega^2 from the mass-weighted gradient of (u, v, w), divided
/// by B^2. Where the cubic has a triple root (q >= 0, a vanishing gradient among them) the
/// roots are -a/3; elsewhere the arccosine argument is kept within [-1, 1]. One work buffer
/// of 9 lxyz values per call.
void opr_cpu_lambda2(double* l2, const double* u, const double* v, const double* w,
                     const coef_t& coef);

/// The largest local CFL value of this rank's first nelv elements (0 for none), NaN when a
/// point's value is NaN; in 2-D (gdim 2) w is not read.
double opr_cpu_cfl(double dt, const double* u, const double* v, const double* w,
                   const space_t& Xh, const coef_t& coef, int32_t nelv, int32_t gdim);

/// The curl of (ux, uy, uz), averaged at shared points with the mass matrix; work1 and work2
/// are overwritten. Collective through coef's gather-scatter.
void opr_cpu_curl(double* wx, double* wy, double* wz, const double* ux, const double* uy,
                  const double* uz, double* work1, double* work2, const coef_t& coef);
/// A physical-derivative kernel with the argument list of opr_cpu_dudxyz.
using opr_dudxyz_fn = void (*)(double* du, const double* u, const double* dr, const double* ds,
                               const double* dt, const coef_t& coef);
/// The unaveraged curl through `dudxyz`, in this order: wx = d uz/dy - d uy/dz (2-D: d uz/dy),
/// wy = d ux/dz - d uz/dx (2-D: work1 zeroed, then 0 - d uz/dx), wz = d uy/dx - d ux/dy;
/// work1 and work2 hold the last two derivatives. All n points of coef's dofmap.
void opr_curl_terms(opr_dudxyz_fn dudxyz, double* wx, double* wy, double* wz, const double* ux,
                    const double* uy, const double* uz, double* work1, double* work2,
                    const coef_t& coef);
/// The averaging of an element-local vector (wx, wy, wz): all three components weighted by
/// B, rotated at cyclic points, summed at shared points, rotated back, weighted by Binv,
/// whatever the mesh's dimension. Collective through coef's gather-scatter.
void opr_cpu_curl_average(double* wx, double* wy, double* wz, const coef_t& coef);

/// The nine metric arrays of coef_t (jac times the derivative of r, s or t by x, y or z),
/// grouped by physical direction (not coef_t's declaration order), each pointing at one
/// element's first point.
struct opr_metrics_t {
  const double *drdx, *dsdx, *dtdx;
  const double *drdy, *dsdy, *dtdy;
  const double *drdz, *dsdz, *dtdz;
};

/// The metric pointers of coef from element e (counted from 0) on.
opr_metrics_t opr_metrics_at(const coef_t& coef, int32_t e);

/// Operator families of the per-order kernels (CPU and vector-machine backends).
enum class opr_kernel { cdtp, conv1, dudxyz, opgrad, convect_scalar, set_convect_rst, cfl };

/// What a dispatcher is about to call: the family, the one-element or the element-range
/// path, the member's order (0 for the generic member), the first result and operand arrays
/// as the kernel receives them (result null for cfl) and whether the member is one of the
/// vector-machine backend (src/math/bcknd/sx).
struct opr_kernel_call {
  opr_kernel op;
  bool one_element;
  int32_t order;
  const double* result;
  const double* operand;
  bool sx = false;
};

/// Test seam: when set, every dispatcher reports the kernel it calls before calling it.
/// Null in normal runs.
using opr_kernel_hook_t = void (*)(const opr_kernel_call& call);
extern opr_kernel_hook_t opr_kernel_hook;

/// Reports `call` through opr_kernel_hook when one is set.
inline void opr_report_kernel(const opr_kernel_call& call) {
  if (opr_kernel_hook) opr_kernel_hook(call);
}

/// Distance in values between two work arrays of n3 values on the stack: n3, padded when an
/// array would be a whole number of 4 KiB pages, so that one array's loads do not wait on
/// unrelated stores to the next (4K aliasing).
constexpr int64_t opr_work_stride(int64_t n3) { return n3 % 512 == 0 ? n3 + 8 : n3; }

/// Fixed orders of the per-order kernel families.
inline constexpr int32_t opr_min_order = 2;
inline constexpr int32_t opr_max_order = 14;

/// The fixed order a dispatcher uses for lx: lx itself for 2..14, 0 (the generic member)
/// otherwise.
constexpr int32_t opr_kernel_order(int32_t lx) {
  return lx >= opr_min_order && lx <= opr_max_order ? lx : 0;
}

/// The table of a family's fixed-order members, entry order - Min (default opr_min_order to
/// opr_max_order): opr_fixed_table([]<int N>() { return &kernel_lx<N>; }).
template <int Min = opr_min_order, int Max = opr_max_order, class Pick>
constexpr auto opr_fixed_table(Pick pick) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::array{pick.template operator()<static_cast<int>(I) + Min>()...};
  }
  (std::make_index_sequence<Max - Min + 1>{});
}

}  // namespace vork

/// M(N) for every fixed order N (explicit instantiations of a family's members).
#define VORK_OPR_FIXED_ORDERS(M) \
  M(2) M(3) M(4) M(5) M(6) M(7) M(8) M(9) M(10) M(11) M(12) M(13) M(14)
