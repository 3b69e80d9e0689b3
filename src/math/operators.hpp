#pragma once
// The differential operators: the one door through which solvers, models and components
// apply the element-wise derivatives, gradient, divergence, weak derivative, convective
// term, curl, strain rate, lambda2, CFL number, cyclic rotation, mean removal and the
// Runge-Kutta convection sub-step. Each forwards to the CPU kernels (math/bcknd/cpu); no
// operand is copied, temporaries come from vork_scratch_registry and go back before return.
//
// Operand forms by suffix: _f fields, _r4 and _r1 point arrays of the coef's layout
// (lx, ly, lz, nelv), _d device addresses (which stop: no device backend in this build).
// Element ranges (cdtp, conv1, opgrad) are counted from 0, inclusive, defaulting to the
// whole mesh; their value operands hold the range only, the metrics are read from coef at
// the absolute element numbers.
//
// Collective over vork_comm: the cfl family (one MPI_Allreduce MAX), ortho (glsum) and curl
// (the gather-scatter sum). All others are local to the rank.
#include <cstdint>
#include <optional>

namespace vork {

class coef_t;
class field_t;
class field_list_t;
class interpolator_t;
class space_t;

// ---- Derivatives ----

/// du = jacinv (dr du/dr + ds du/ds + dt du/dt) on all elements; a metric triple gives
/// du/dx, du/dy or du/dz.
void dudxyz_r4(double* du, const double* u, const double* dr, const double* ds,
               const double* dt, const coef_t& coef);
/// The same on field values (whole value blocks straight through).
void dudxyz_f(field_t& du, const field_t& u, const double* dr, const double* ds,
              const double* dt, const coef_t& coef);
/// gx, gy, gz = du/dx, du/dy, du/dz, in this order.
void grad_r4(double* gx, double* gy, double* gz, const double* u, const coef_t& coef);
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

// ---- Curl, strain rate, lambda2 ----

/// The curl of (ux, uy, uz), mass-averaged at shared points; work1, work2 are overwritten;
/// the device event is accepted and ignored. Collective.
void curl(field_t& wx, field_t& wy, field_t& wz, const field_t& ux, const field_t& uy,
          const field_t& uz, field_t& work1, field_t& work2, const coef_t& coef,
          void* event = nullptr);
/// sii = dui/dxi, sij = (dui/dxj + duj/dxi) / 2; the outputs share no storage with u, v, w.
void strain_rate_r4(double* s11, double* s22, double* s33, double* s12, double* s13,
                    double* s23, const double* u, const double* v, const double* w,
                    const coef_t& coef);
void strain_rate_f(field_t& s11, field_t& s22, field_t& s33, field_t& s12, field_t& s13,
                   field_t& s23, const field_t& u, const field_t& v, const field_t& w,
                   const coef_t& coef);
/// The lambda2 criterion at every point, element by element.
void lambda2(field_t& l2, const field_t& u, const field_t& v, const field_t& w,
             const coef_t& coef);

// ---- CFL numbers: the largest local value, then the maximum over all ranks; NaN on every
// rank when some point of some rank gives NaN ----

double cfl(double dt, const field_t& u, const field_t& v, const field_t& w, const space_t& Xh,
           const coef_t& coef, int32_t nelv, int32_t gdim);
double cfl_r4(double dt, const double* u, const double* v, const double* w, const space_t& Xh,
              const coef_t& coef, int32_t nelv, int32_t gdim);
/// cfl with the wave speed c as all three velocity components.
double cfl_compressible_f(double dt, const field_t& c, const space_t& Xh, const coef_t& coef,
                          int32_t nelv, int32_t gdim);
double cfl_compressible_r4(double dt, const double* c, const space_t& Xh, const coef_t& coef,
                           int32_t nelv, int32_t gdim);

// ---- Convection on the dealiasing space ----

/// cr = w3 (drdx cx + drdy cy + drdz cz), cs and ct alike, on the GL space of Xh and coef.
void set_convect_rst(field_t& cr, field_t& cs, field_t& ct, const double* cx,
                     const double* cy, const double* cz, const space_t& Xh,
                     const coef_t& coef);
/// The convective term of u (on the GL space) by (cr, cs, ct), returned on the GLL space.
void convect_scalar(double* du, const double* u, const field_t& cr, const field_t& cs,
                    const field_t& ct, const space_t& Xh_GLL, const space_t& Xh_GL,
                    const coef_t& coef_GLL, const coef_t& coef_GL,
                    const interpolator_t& GLL_to_GL);
/// One classical Runge-Kutta step of dphi/dt = -B C(phi / B) for the mass-weighted phi,
/// the stage velocities (cr, cs, ct) in c_r1 (t), c_r23 (t + dt/2) and c_r4 (t + dt); t is
/// not read. n points of the GLL space, nel elements, n_GL points of the GL space.
void convect_rk4(field_t& phi, const field_list_t& c_r1, const field_list_t& c_r23,
                 const field_list_t& c_r4, const space_t& Xh_GLL, const space_t& Xh_GL,
                 const coef_t& coef_GLL, const coef_t& coef_GL, const interpolator_t& GLL_to_GL,
                 double t, double dt, int32_t n, int32_t nel, int32_t n_GL);

// ---- Cyclic rotation and mean removal ----

/// When coef.cyclic and cyclic points exist: (vx, vy) turned into the common frame (idir 1,
/// before a gather-scatter sum) or back (idir 0); vz unchanged. Otherwise nothing.
void rotate_cyc_f(field_t& vx, field_t& vy, field_t& vz, int32_t idir, const coef_t& coef);
void rotate_cyc_r4(double* vx, double* vy, double* vz, int32_t idir, const coef_t& coef);
void rotate_cyc_r1(double* vx, double* vy, double* vz, int32_t idir, const coef_t& coef);
/// x = x - glsum(x, n) / glb_n. Collective.
void ortho(double* x, int64_t glb_n, int32_t n);
/// The mean over the glb_unique global points of an assembled array removed:
/// x = x - glsc2(x, mult, n) / glb_unique. After it the values of the global points sum to
/// zero, the condition for a solution of a problem whose solutions are fixed up to a
/// constant. Collective.
void ortho_assembled(double* x, const double* mult, int64_t glb_unique, int32_t n);

// ---- Device-address variants (stop in this build) ----

void rotate_cyc_d(void* vx_d, void* vy_d, void* vz_d, int32_t idir, const coef_t& coef);
void strain_rate_d(void* s11_d, void* s22_d, void* s33_d, void* s12_d, void* s13_d,
                   void* s23_d, void* u_d, void* v_d, void* w_d, const coef_t& coef);
void div_d(void* res_d, void* ux_d, void* uy_d, void* uz_d, const coef_t& coef);
void grad_d(void* gx_d, void* gy_d, void* gz_d, void* u_d, const coef_t& coef);
double cfl_d(double dt, void* u_d, void* v_d, void* w_d, const space_t& Xh, const coef_t& coef,
             int32_t nelv, int32_t gdim);
double cfl_compressible_d(double dt, void* c_d, const space_t& Xh, const coef_t& coef,
                          int32_t nelv, int32_t gdim);
/// The device twin of ortho: stops in device_glsum.
void device_ortho(void* x_d, int64_t glb_n, int32_t n);

}  // namespace vork
