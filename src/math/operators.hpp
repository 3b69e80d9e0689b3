#pragma once
// Element-wise differential operators shared by the solvers (the subset in use so far).
#include <cstdint>
#include <optional>

namespace vork {

class coef_t;
class field_t;
class space_t;

/// du = jacinv (dr du/dr + ds du/ds + dt du/dt) on all elements; a metric triple gives
/// du/dx, du/dy or du/dz.
void dudxyz_r4(double* du, const double* u, const double* dr, const double* ds,
               const double* dt, const coef_t& coef);
/// res = dux/dx + duy/dy + duz/dz, with one scratch field.
void div_r4(double* res, const double* ux, const double* uy, const double* uz,
            const coef_t& coef);
/// The mass-weighted gradient over elements e_start..e_end (default the whole mesh).
void opgrad(double* ux, double* uy, double* uz, const double* u, const coef_t& coef,
            std::optional<int32_t> e_start = std::nullopt,
            std::optional<int32_t> e_end = std::nullopt);
/// The weak derivative with the metric triple (dr, ds, dt) over elements e_start..e_end.
void cdtp(double* dtx, const double* x, const double* dr, const double* ds, const double* dt,
          const coef_t& coef, std::optional<int32_t> e_start = std::nullopt,
          std::optional<int32_t> e_end = std::nullopt);
/// The convective term du = v . grad u on the space Xh over elements e_start..e_end.
void conv1(double* du, const double* u, const double* vx, const double* vy, const double* vz,
           const space_t& Xh, const coef_t& coef, std::optional<int32_t> e_start = std::nullopt,
           std::optional<int32_t> e_end = std::nullopt);
/// The curl of (ux, uy, uz), mass-averaged at shared points; work1, work2 are overwritten;
/// the device event is accepted and ignored. Collective.
void curl(field_t& wx, field_t& wy, field_t& wz, const field_t& ux, const field_t& uy,
          const field_t& uz, field_t& work1, field_t& work2, const coef_t& coef,
          void* event = nullptr);
/// sii = dui/dxi, sij = (dui/dxj + duj/dxi) / 2; the outputs share no storage with u, v, w.
void strain_rate_r4(double* s11, double* s22, double* s33, double* s12, double* s13,
                    double* s23, const double* u, const double* v, const double* w,
                    const coef_t& coef);

/// When coef.cyclic and cyclic points exist: (vx, vy) turned into the common frame (idir 1,
/// before a gather-scatter sum) or back (idir 0); vz unchanged. Otherwise nothing.
void rotate_cyc_r4(double* vx, double* vy, double* vz, int32_t idir, const coef_t& coef);
void rotate_cyc_r1(double* vx, double* vy, double* vz, int32_t idir, const coef_t& coef);

}  // namespace vork
