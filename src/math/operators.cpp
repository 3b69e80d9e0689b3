/*
 * Applies differential operators to element-wise point data: the code here picks the metrics,
 * element ranges and temporaries, and the kernels do the point loops. Divergence and strain rate
 * are built from repeated calls of one derivative routine, while the Runge-Kutta step chains
 * interpolation, convection and mass scaling. Temporaries are borrowed from the shared scratch
 * registry for the length of one call. CFL values are reduced over the ranks after the local
 * kernel has run, so the ranks of the communicator have to make those calls together.
 */
#include "math/operators.hpp"

#include <mpi.h>

#include <cmath>
#include <limits>
#include <span>

#include "comm/comm.hpp"
#include "device/device_math.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "math/bcknd/cpu/cpu_cdtp.hpp"
#include "math/bcknd/cpu/cpu_conv1.hpp"
#include "math/bcknd/cpu/cpu_convect_scalar.hpp"
#include "math/bcknd/cpu/cpu_dudxyz.hpp"
#include "math/bcknd/cpu/cpu_opgrad.hpp"
#include "math/bcknd/cpu/cpu_set_convect_rst.hpp"
#include "math/bcknd/cpu/opr_cpu.hpp"
#include "math/math.hpp"
#include "math/opr_device.hpp"
#include "math/vector.hpp"
#include "mesh/mesh.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"
#include "sem/interpolation.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

// Scratch entries taken from vork_scratch_registry for one operation and returned together
// when it ends, also when a fatal stop unwinds it. Holds its indices in place: no heap.
class scratch_lease {
 public:
  scratch_lease() = default;
  // Copying is deleted because two leases with the same indices would hand the same entries back
  // twice.
  scratch_lease(const scratch_lease&) = delete;
  scratch_lease& operator=(const scratch_lease&) = delete;
  ~scratch_lease() {
    if (count_ > 0) vork_scratch_registry.relinquish_multiple(std::span(idx_, count_));
  }
  field_t& field() {
    int32_t i = 0;
    field_t& f = vork_scratch_registry.request_field(i, false);
    // The index is recorded only after the request has returned, so the destructor gives back just
    // the entries that were really obtained.
    idx_[count_++] = i;
    return f;
  }
  vector_t& vector(int32_t n) {
    int32_t i = 0;
    vector_t& v = vork_scratch_registry.request_vector(i, n, false);
    idx_[count_++] = i;
    return v;
  }

 private:
  // One lease holds at most six entries, and the requests do not check this. convect_rk4 uses all
  // six (five fields and one vector), so another temporary there needs a larger array.
  int32_t idx_[6] = {};
  std::size_t count_ = 0;
};

int32_t points(const coef_t& coef) { return coef.Xh->lxyz * coef.msh->nelv; }

int32_t range_start(std::optional<int32_t> e_start) { return e_start.value_or(0); }
// The end is inclusive, hence nelv - 1. On a rank without elements the default is -1, which lies
// below the default start 0 and describes an empty range.
int32_t range_end(std::optional<int32_t> e_end, const coef_t& coef) {
  return e_end.value_or(coef.msh->nelv - 1);
}

bool has_cyclic_points(const coef_t& coef) {
  // The empty test has to come before slot 0 is read. That slot holds the number of cyclic points
  // plus one, so a value of 1 means there are none.
  return coef.cyclic && !coef.cyc_msk.empty() && coef.cyc_msk[0] > 1;
}

// The maximum over the ranks, NaN when some rank holds NaN (MPI_MAX may drop it): the value
// and a NaN flag go in one reduction.
double global_max(double local) {
  // NaN is swapped for 0 so that it never enters the comparison, and the second slot carries the
  // news instead. With 0.4 on one rank and NaN on another, the reduced pair is (0.4, 1) and both
  // ranks return NaN.
  double v[2] = {std::isnan(local) ? 0.0 : local, std::isnan(local) ? 1.0 : 0.0};
  MPI_Allreduce(MPI_IN_PLACE, v, 2, MPI_DOUBLE, MPI_MAX, vork_comm);
  return v[1] != 0.0 ? std::numeric_limits<double>::quiet_NaN() : v[0];
}

}  // namespace

// ---- Derivatives ----

void dudxyz_r4(double* du, const double* u, const double* dr, const double* ds,
               const double* dt, const coef_t& coef) {
  opr_cpu_dudxyz(du, u, dr, ds, dt, coef);
}

void dudxyz_f(field_t& du, const field_t& u, const double* dr, const double* ds,
              const double* dt, const coef_t& coef) {
  opr_cpu_dudxyz(du.x(), u.x(), dr, ds, dt, coef);
}

void grad_r4(double* gx, double* gy, double* gz, const double* u, const coef_t& coef) {
  // u is read again by the two later calls, so gx and gy must not share storage with it.
  dudxyz_r4(gx, u, coef.drdx.data(), coef.dsdx.data(), coef.dtdx.data(), coef);
  dudxyz_r4(gy, u, coef.drdy.data(), coef.dsdy.data(), coef.dtdy.data(), coef);
  dudxyz_r4(gz, u, coef.drdz.data(), coef.dsdz.data(), coef.dtdz.data(), coef);
}

void div_r4(double* res, const double* ux, const double* uy, const double* uz,
            const coef_t& coef) {
  scratch_lease lease;
  field_t& work = lease.field();
  // The x part goes straight into res, and the other two parts pass through the scratch field and
  // are added. res is therefore written before uy and uz are read and must not overlap them.
  dudxyz_r4(res, ux, coef.drdx.data(), coef.dsdx.data(), coef.dtdx.data(), coef);
  dudxyz_r4(work.x(), uy, coef.drdy.data(), coef.dsdy.data(), coef.dtdy.data(), coef);
  // The length comes from the scratch field, so res must have as many points as a registry field.
  add2(res, work.x(), work.size());
  dudxyz_r4(work.x(), uz, coef.drdz.data(), coef.dsdz.data(), coef.dtdz.data(), coef);
  add2(res, work.x(), work.size());
}

void opgrad(double* ux, double* uy, double* uz, const double* u, const coef_t& coef,
            std::optional<int32_t> e_start, std::optional<int32_t> e_end) {
  // Each missing limit is filled in on its own: with 10 elements and only e_start = 5 given, the
  // kernel gets the range 5 to 9.
  opr_cpu_opgrad(ux, uy, uz, u, coef, range_start(e_start), range_end(e_end, coef));
}

void cdtp(double* dtx, const double* x, const double* dr, const double* ds, const double* dt,
          const coef_t& coef, std::optional<int32_t> e_start, std::optional<int32_t> e_end) {
  opr_cpu_cdtp(dtx, x, dr, ds, dt, coef, range_start(e_start), range_end(e_end, coef));
}

void conv1(double* du, const double* u, const double* vx, const double* vy, const double* vz,
           const space_t& Xh, const coef_t& coef, std::optional<int32_t> e_start,
           std::optional<int32_t> e_end) {
  opr_cpu_conv1(du, u, vx, vy, vz, Xh, coef, range_start(e_start), range_end(e_end, coef));
}

// ---- Curl, strain rate, lambda2 ----

void curl(field_t& wx, field_t& wy, field_t& wz, const field_t& ux, const field_t& uy,
          const field_t& uz, field_t& work1, field_t& work2, const coef_t& coef, void*) {
  opr_cpu_curl(wx.x(), wy.x(), wz.x(), ux.x(), uy.x(), uz.x(), work1.x(), work2.x(), coef);
}

void strain_rate_r4(double* s11, double* s22, double* s33, double* s12, double* s13,
                    double* s23, const double* u, const double* v, const double* w,
                    const coef_t& coef) {
  // The count covers the whole local mesh, because dudxyz_r4 fills all elements and the sums below
  // must reach the same points.
  const int32_t n = points(coef);
  const double *rx = coef.drdx.data(), *sx = coef.dsdx.data(), *tx = coef.dtdx.data();
  const double *ry = coef.drdy.data(), *sy = coef.dsdy.data(), *ty = coef.dtdy.data();
  const double *rz = coef.drdz.data(), *sz = coef.dsdz.data(), *tz = coef.dtdz.data();
  // s11 is the temporary until its own value is computed.
  dudxyz_r4(s12, u, ry, sy, ty, coef);
  dudxyz_r4(s11, v, rx, sx, tx, coef);
  add2(s12, s11, n);
  dudxyz_r4(s13, u, rz, sz, tz, coef);
  dudxyz_r4(s11, w, rx, sx, tx, coef);
  add2(s13, s11, n);
  dudxyz_r4(s23, v, rz, sz, tz, coef);
  dudxyz_r4(s11, w, ry, sy, ty, coef);
  add2(s23, s11, n);
  // The three mixed sums are finished, so s11 can now take its own derivative. Moved further up,
  // this value would be overwritten by the next temporary.
  dudxyz_r4(s11, u, rx, sx, tx, coef);
  dudxyz_r4(s22, v, ry, sy, ty, coef);
  dudxyz_r4(s33, w, rz, sz, tz, coef);
  // The mixed terms hold plain sums up to here. For example du/dy = 2 and dv/dx = 4 were added to
  // 6, and the factor 0.5 gives s12 = 3.
  cmult(s12, 0.5, n);
  cmult(s13, 0.5, n);
  cmult(s23, 0.5, n);
}

void strain_rate_f(field_t& s11, field_t& s22, field_t& s33, field_t& s12, field_t& s13,
                   field_t& s23, const field_t& u, const field_t& v, const field_t& w,
                   const coef_t& coef) {
  strain_rate_r4(s11.x(), s22.x(), s33.x(), s12.x(), s13.x(), s23.x(), u.x(), v.x(), w.x(),
                 coef);
}

void lambda2(field_t& l2, const field_t& u, const field_t& v, const field_t& w,
             const coef_t& coef) {
  opr_cpu_lambda2(l2.x(), u.x(), v.x(), w.x(), coef);
}

// ---- CFL numbers ----

double cfl_r4(double dt, const double* u, const double* v, const double* w, const space_t& Xh,
              const coef_t& coef, int32_t nelv, int32_t gdim) {
  // The kernel gives the largest value of this rank only; the reduction then makes the result the
  // same on all ranks. A rank that skips the call leaves the others waiting in MPI_Allreduce.
  return global_max(opr_cpu_cfl(dt, u, v, w, Xh, coef, nelv, gdim));
}

double cfl(double dt, const field_t& u, const field_t& v, const field_t& w, const space_t& Xh,
           const coef_t& coef, int32_t nelv, int32_t gdim) {
  return cfl_r4(dt, u.x(), v.x(), w.x(), Xh, coef, nelv, gdim);
}

double cfl_compressible_r4(double dt, const double* c, const space_t& Xh, const coef_t& coef,
                           int32_t nelv, int32_t gdim) {
  // Going through cfl_r4 brings the same reduction and NaN handling, so this call is collective
  // too.
  return cfl_r4(dt, c, c, c, Xh, coef, nelv, gdim);
}

double cfl_compressible_f(double dt, const field_t& c, const space_t& Xh, const coef_t& coef,
                          int32_t nelv, int32_t gdim) {
  return cfl(dt, c, c, c, Xh, coef, nelv, gdim);
}

// ---- Convection on the dealiasing space ----

void set_convect_rst(field_t& cr, field_t& cs, field_t& ct, const double* cx,
                     const double* cy, const double* cz, const space_t& Xh,
                     const coef_t& coef) {
  opr_cpu_set_convect_rst(cr.x(), cs.x(), ct.x(), cx, cy, cz, Xh, coef);
}

void convect_scalar(double* du, const double* u, const field_t& cr, const field_t& cs,
                    const field_t& ct, const space_t& Xh_GLL, const space_t& Xh_GL,
                    const coef_t& coef_GLL, const coef_t& coef_GL,
                    const interpolator_t& GLL_to_GL) {
  opr_cpu_convect_scalar(du, u, cr.x(), cs.x(), ct.x(), Xh_GLL, Xh_GL, coef_GLL, coef_GL,
                         GLL_to_GL);
}

void convect_rk4(field_t& phi, const field_list_t& c_r1, const field_list_t& c_r23,
                 const field_list_t& c_r4, const space_t& Xh_GLL, const space_t& Xh_GL,
                 const coef_t& coef_GLL, const coef_t& coef_GL, const interpolator_t& GLL_to_GL,
                 double, double dt, int32_t n, int32_t nel, int32_t n_GL) {
  scratch_lease lease;
  // These raw pointers are valid only while the lease lives, which is until the function returns.
  // The stage results k1 to k4 need separate storage because the final update reads all four.
  double* const tmp = lease.field().x();
  double* const k1 = lease.field().x();
  double* const k2 = lease.field().x();
  double* const k3 = lease.field().x();
  double* const k4 = lease.field().x();
  double* const ugl = lease.vector(n_GL).x();
  const double* B = coef_GLL.B.data();
  double* const p = phi.x();
  // k = B C(tmp / B) with the stage velocity c; tmp is divided in place.
  auto stage = [&](double* k, const field_list_t& c) {
    // tmp must already be divided by B when a stage starts. It is interpolated to the GL points in
    // ugl, where the velocity lists live, and convect_scalar brings the result back to the GLL
    // points in k.
    GLL_to_GL.map(ugl, tmp, nel, Xh_GL);
    convect_scalar(k, ugl, *c.get_by_index(0), *c.get_by_index(1), *c.get_by_index(2),
                   Xh_GLL, Xh_GL, coef_GLL, coef_GL, GLL_to_GL);
    // Multiplying by B puts k in the same mass-weighted form as phi, so that the updates below can
    // combine the two directly.
    col2(k, B, n);
  };
  // The division writes to tmp and leaves p alone. p must keep the value from the start of the
  // step until the last line, since each stage restarts from it.
  invcol3(tmp, p, B, n);
  stage(k1, c_r1);
  // The minus sign comes from the right-hand side -B C(phi / B), as stage returns the term without
  // its sign. With dt = 0.1 this is tmp = p - 0.05 k1, the half-step state.
  add3s2(tmp, p, k1, 1.0, -(dt / 2.0), n);
  invcol2(tmp, B, n);
  stage(k2, c_r23);
  add3s2(tmp, p, k2, 1.0, -(dt / 2.0), n);
  invcol2(tmp, B, n);
  // The second midpoint stage uses the same velocities as the first, because both are taken at t +
  // dt/2; only the state differs, being built from k2.
  stage(k3, c_r23);
  // The last stage sits at the end of the step, so k3 enters with the full dt and the velocities
  // come from c_r4.
  add3s2(tmp, p, k3, 1.0, -dt, n);
  invcol2(tmp, B, n);
  stage(k4, c_r4);
  // The weights 1/6, 1/3, 1/3 and 1/6 add up to one. With dt = 0.6 the update subtracts 0.1 k1 +
  // 0.2 k2 + 0.2 k3 + 0.1 k4 from p, which is the first change phi sees.
  add5s4(p, k1, k2, k3, k4, -(dt / 6.0), -(dt / 3.0), -(dt / 3.0), -(dt / 6.0), n);
}

// ---- Cyclic rotation and mean removal ----

void rotate_cyc_r1(double* vx, double* vy, double* vz, int32_t idir, const coef_t& coef) {
  if (has_cyclic_points(coef)) opr_cpu_rotate_cyc_r1(vx, vy, vz, idir, coef);
}

void rotate_cyc_r4(double* vx, double* vy, double* vz, int32_t idir, const coef_t& coef) {
  if (has_cyclic_points(coef)) opr_cpu_rotate_cyc_r4(vx, vy, vz, idir, coef);
}

void rotate_cyc_f(field_t& vx, field_t& vy, field_t& vz, int32_t idir, const coef_t& coef) {
  rotate_cyc_r4(vx.x(), vy.x(), vz.x(), idir, coef);
}

void ortho(double* x, int64_t glb_n, int32_t n) {
  // The sum runs over all ranks, so glb_n must be the global count and not zero, while n is the
  // local length. With 1, 2 on one rank and 3, 6 on another, the mean is 12 / 4 = 3 and the arrays
  // become -2, -1 and 0, 3.
  const double avg = glsum(x, n) / static_cast<double>(glb_n);
  cadd(x, -avg, n);
}

void ortho_assembled(double* x, const double* mult, int64_t glb_unique, int32_t n) {
  // mult keeps shared points from being counted once per copy. For values 2, 4 and 4, 6 with
  // weights 1, 0.5 and 0.5, 1 the sum is 12 over 3 unique points. The mean 4 is then taken from
  // each copy, so the copies stay equal.
  const double avg = glsc2(x, mult, n) / static_cast<double>(glb_unique);
  cadd(x, -avg, n);
}

// ---- Device-address variants ----

void rotate_cyc_d(void* vx_d, void* vy_d, void* vz_d, int32_t idir, const coef_t& coef) {
  if (has_cyclic_points(coef)) opr_device_rotate_cyc(vx_d, vy_d, vz_d, idir, coef);
}

void strain_rate_d(void* s11_d, void* s22_d, void* s33_d, void* s12_d, void* s13_d,
                   void* s23_d, void* u_d, void* v_d, void* w_d, const coef_t& coef) {
  // The device twin of strain_rate_r4's sequence; its first derivative already stops.
  opr_device_dudxyz(s12_d, u_d, coef.drdy_d, coef.dsdy_d, coef.dtdy_d, coef);
  opr_device_dudxyz(s11_d, v_d, coef.drdx_d, coef.dsdx_d, coef.dtdx_d, coef);
  opr_device_dudxyz(s13_d, u_d, coef.drdz_d, coef.dsdz_d, coef.dtdz_d, coef);
  opr_device_dudxyz(s11_d, w_d, coef.drdx_d, coef.dsdx_d, coef.dtdx_d, coef);
  opr_device_dudxyz(s23_d, v_d, coef.drdz_d, coef.dsdz_d, coef.dtdz_d, coef);
  opr_device_dudxyz(s11_d, w_d, coef.drdy_d, coef.dsdy_d, coef.dtdy_d, coef);
  opr_device_dudxyz(s11_d, u_d, coef.drdx_d, coef.dsdx_d, coef.dtdx_d, coef);
  opr_device_dudxyz(s22_d, v_d, coef.drdy_d, coef.dsdy_d, coef.dtdy_d, coef);
  opr_device_dudxyz(s33_d, w_d, coef.drdz_d, coef.dsdz_d, coef.dtdz_d, coef);
}

void div_d(void* res_d, void* ux_d, void* uy_d, void* uz_d, const coef_t& coef) {
  scratch_lease lease;
  field_t& work = lease.field();
  opr_device_dudxyz(res_d, ux_d, coef.drdx_d, coef.dsdx_d, coef.dtdx_d, coef);
  opr_device_dudxyz(work.x_d(), uy_d, coef.drdy_d, coef.dsdy_d, coef.dtdy_d, coef);
  opr_device_dudxyz(work.x_d(), uz_d, coef.drdz_d, coef.dsdz_d, coef.dtdz_d, coef);
}

void grad_d(void* gx_d, void* gy_d, void* gz_d, void* u_d, const coef_t& coef) {
  // The device entry stops, so control does not get past this first derivative.
  opr_device_dudxyz(gx_d, u_d, coef.drdx_d, coef.dsdx_d, coef.dtdx_d, coef);
  opr_device_dudxyz(gy_d, u_d, coef.drdy_d, coef.dsdy_d, coef.dtdy_d, coef);
  opr_device_dudxyz(gz_d, u_d, coef.drdz_d, coef.dsdz_d, coef.dtdz_d, coef);
}

double cfl_d(double dt, void* u_d, void* v_d, void* w_d, const space_t& Xh, const coef_t& coef,
             int32_t nelv, int32_t gdim) {
  // The argument is evaluated first, so the stop in opr_device_cfl comes before the MPI reduction
  // is entered.
  return global_max(opr_device_cfl(dt, u_d, v_d, w_d, Xh, coef, nelv, gdim));
}

double cfl_compressible_d(double dt, void* c_d, const space_t& Xh, const coef_t& coef,
                          int32_t nelv, int32_t gdim) {
  return cfl_d(dt, c_d, c_d, c_d, Xh, coef, nelv, gdim);
}

void device_ortho(void* x_d, int64_t glb_n, int32_t n) {
  const double avg = device_glsum(x_d, n) / static_cast<double>(glb_n);
  device_radd(x_d, -avg, n);
}

}  // namespace vork
