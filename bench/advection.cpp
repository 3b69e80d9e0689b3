// Throughput of the advection terms on a deformed box of 8 x 8 x 8 elements split over the
// ranks, run by hand (Release), under mpiexec -n 1 and -n 4: points per second (all ranks'
// solution points over the slowest rank's time) of one compute of the plain, the dealiased
// (default fine count 3 lx / 2) and the OIFS term (order 3, one sub-step), at lx 6 and 8, and
// the bytes each fine-space term holds on rank 0: the OIFS term's 24 whole-mesh fine arrays
// (3 current, 9 history, 9 work, 3 mapped velocity) besides the fine metrics, against the
// dealiased term's per-element work arrays. Each term is checked first: a uniform velocity
// convects nothing of itself. Ratio printed in the same run: each term's time over the plain
// term's.
#include <mpi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "comm/comm.hpp"
#include "field/field.hpp"
#include "field/field_series.hpp"
#include "fluid/bcknd/advection/adv_dealias.hpp"
#include "fluid/bcknd/advection/adv_no_dealias.hpp"
#include "fluid/bcknd/advection/adv_oifs.hpp"
#include "fluid_box.hpp"
#include "gs/gather_scatter.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "time_schemes/time_scheme_controller.hpp"
#include "timing.hpp"

using namespace vork;

namespace {

double reduce(double v, MPI_Op op) {
  MPI_Allreduce(MPI_IN_PLACE, &v, 1, MPI_DOUBLE, op, vork_comm);
  return v;
}

void run(int32_t lx) {
  bench::fluid_box box(lx);
  space_t& Xh = box.Xh;
  dofmap_t& dof = box.dof;
  coef_t& coef = box.coef;
  const int32_t n = box.n;
  const int32_t lx_fine = 3 * lx / 2;
  field_t u, v, w, fx, fy, fz;
  for (field_t* f : {&u, &v, &w, &fx, &fy, &fz}) f->init_external_dof(dof);
  field_series_t ul, vl, wl;
  ul.init(u, 2);
  vl.init(v, 2);
  wl.init(w, 2);
  std::array<double, 10> dtlag{}, tlag{};
  for (int k = 0; k < 10; ++k) {
    dtlag[k] = 0.001;
    tlag[k] = 1.0 - 0.001 * k;
  }
  time_scheme_controller_t ctrl;
  ctrl.init(3);
  for (int k = 0; k < 3; ++k) ctrl.set_coeffs(dtlag.data());

  adv_no_dealias_t plain;
  adv_dealias_t dealias;
  dealias.init(lx_fine, coef);
  adv_oifs_t oifs;
  oifs.init(lx_fine, coef, 1.9, ul, vl, wl, dtlag, tlag, ctrl);

  // Check: (1, 0, 0) at every level leaves the plain and dealiased right-hand sides as they
  // are, and the OIFS output is the sum of the weighted levels.
  u = 1.0;
  v = 0.0;
  w = 0.0;
  for (int k = 0; k < 2; ++k) {
    ul.lf(k) = 1.0;
    vl.lf(k) = 0.0;
    wl.lf(k) = 0.0;
  }
  bool ok = true;
  for (advection_t* t : {static_cast<advection_t*>(&plain), static_cast<advection_t*>(&dealias)}) {
    fx = 2.0;
    t->compute(u, v, w, fx, fy, fz, Xh, coef, n);
    for (int32_t i = 0; i < n; ++i) ok = ok && std::abs(fx.x()[i] - 2.0) < 1e-10;
  }
  oifs.compute(u, v, w, fx, fy, fz, Xh, coef, n);
  const double sum = ctrl.bdf(1) + ctrl.bdf(2) + ctrl.bdf(3);
  for (int32_t i = 0; i < n; ++i)
    ok = ok && std::abs(fx.x()[i] - sum * coef.B[i]) < 1e-10 * std::abs(sum * coef.B[i]);
  if (reduce(ok ? 1.0 : 0.0, MPI_MIN) < 1.0) {
    if (pe_rank == 0) std::printf("lx %d: check FAILED\n", lx);
    return;
  }
  for (field_t* f : {&u, &v, &w})
    for (int32_t i = 0; i < n; ++i) f->x()[i] = std::sin(0.001 * i + dof.x[i]);

  const double pts = reduce(n, MPI_SUM);
  const double tp = reduce(
      bench::seconds_per_call([&] { plain.compute(u, v, w, fx, fy, fz, Xh, coef, n); }), MPI_MAX);
  const double td = reduce(
      bench::seconds_per_call([&] { dealias.compute(u, v, w, fx, fy, fz, Xh, coef, n); }), MPI_MAX);
  const double to = reduce(
      bench::seconds_per_call([&] { oifs.compute(u, v, w, fx, fy, fz, Xh, coef, n); }), MPI_MAX);
  const double fine_bytes = 8.0 * oifs.dof_fine.size();
  const double oifs_bytes = 24.0 * fine_bytes;
  const double dealias_bytes = 8.0 * 14.0 * std::max(dealias.space_fine.lxyz, Xh.lxyz);
  const double metrics = 9.0 * fine_bytes;
  if (pe_rank == 0) {
    std::printf("lx %2d (fine %d), %d ranks, %.0f points:\n", lx, lx_fine, pe_size, pts);
    std::printf("  plain      %10.3e points/s\n", pts / tp);
    std::printf("  dealiased  %10.3e points/s  (%.1f x the plain time)\n", pts / td, td / tp);
    std::printf("  OIFS       %10.3e points/s  (%.1f x the plain time)\n", pts / to, to / tp);
    std::printf(
        "  held on rank 0: OIFS %.3e bytes in 24 fine arrays, dealiased %.3e bytes of "
        "per-element buffers (ratio %.0f); fine metrics (9 arrays) %.3e bytes\n",
        oifs_bytes, dealias_bytes, oifs_bytes / dealias_bytes, metrics);
  }
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  comm_init();
  for (int32_t lx : {6, 8}) run(lx);
  comm_free();
  MPI_Finalize();
  return 0;
}
