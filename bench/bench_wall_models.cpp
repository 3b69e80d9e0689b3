// Throughput of the wall-model kernels, run by hand (Release): wall points per second of one
// evaluation of Spalding's law (first step from the viscous guess, later steps from the
// previous stress), of Cai-Sagaut II and of the rough-wall log law, on 100000 wall points
// sampling a log-layer flow (y+ from 30 to 300), and the mean number of Newton steps per
// point of each Spalding evaluation; then the two stratified laws (Monin-Obukhov similarity
// with its mean Obukhov-length iterations per point, bulk Richardson) on a rough wall with a
// temperature field that spans stable, neutral and convective points.
#include <mpi.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "comm/comm.hpp"
#include "timing.hpp"
#include "wall_models/bcknd/cpu/cai_sagaut_model_ii_cpu.hpp"
#include "wall_models/bcknd/cpu/most_cpu.hpp"
#include "wall_models/bcknd/cpu/richardson_cpu.hpp"
#include "wall_models/bcknd/cpu/rough_log_law_cpu.hpp"
#include "wall_models/bcknd/cpu/spalding_cpu.hpp"

using namespace vork;

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  comm_init();
  const int32_t n = 100000;
  const double kappa = 0.41, B = 5.2;
  // Each wall point samples its own point (lx = 1, one element per point).
  std::vector<double> u(n), v(n, 0.0), w(n), nx(n, 0.0), ny(n, -1.0), nz(n, 0.0);
  std::vector<double> nu(n, 1e-5), rho(n, 1.0), h(n), tx(n), ty(n), tz(n);
  std::vector<int32_t> zero(n, 0), e(n);
  for (int32_t i = 0; i < n; ++i) {
    const double yp = 30.0 + 270.0 * (i % 997) / 996.0;
    const double utau = 0.05;
    h[i] = yp * nu[i] / utau;
    const double U = utau * (std::log(yp) / kappa + B);
    u[i] = U * 0.9;
    w[i] = U * std::sqrt(1.0 - 0.81);
    e[i] = i;
  }
  const wall_sample_t s{u.data(),  v.data(),  w.data(),  zero.data(), zero.data(), zero.data(),
                        e.data(),  nx.data(), ny.data(), nz.data(),   1};
  auto clear = [&] {
    std::fill(tx.begin(), tx.end(), 0.0);
    std::fill(ty.begin(), ty.end(), 0.0);
    std::fill(tz.begin(), tz.end(), 0.0);
  };
  int64_t steps1 = 0, steps2 = 0;
  const double t1 = bench::seconds_per_call([&] {
    clear();
    steps1 = spalding_compute_cpu(s, nu.data(), rho.data(), h.data(), tx.data(), ty.data(),
                                  tz.data(), n, kappa, B, 1);
  });
  spalding_compute_cpu(s, nu.data(), rho.data(), h.data(), tx.data(), ty.data(), tz.data(), n,
                       kappa, B, 1);
  const std::vector<double> sx = tx, sy = ty, sz = tz;
  const double t2 = bench::seconds_per_call([&] {
    tx = sx;
    ty = sy;
    tz = sz;
    steps2 = spalding_compute_cpu(s, nu.data(), rho.data(), h.data(), tx.data(), ty.data(),
                                  tz.data(), n, kappa, B, 2);
  });
  const double tc = bench::seconds_per_call([&] {
    cai_sagaut_model_ii_compute_cpu(s, nu.data(), rho.data(), h.data(), tx.data(), ty.data(),
                                    tz.data(), n, kappa, B, 1.138, 217.8);
  });
  const double tr = bench::seconds_per_call([&] {
    rough_log_law_compute_cpu(s, h.data(), tx.data(), ty.data(), tz.data(), n, 0.4, rho.data(),
                              0.0, 1e-5);
  });
  // Stratified rough wall: z0 = 0.01, sampling at h from 0.1 to 1, the sampled temperature
  // 290 to 310 over a wall at 300 K.
  std::vector<double> T(n), hs(n), mu(n, 1.8e-5);
  std::vector<double> Ri(n), L(n), us(n), U(n), ti(n), ts(n), q(n);
  for (int32_t i = 0; i < n; ++i) {
    T[i] = 290.0 + 20.0 * (i % 1009) / 1008.0;
    hs[i] = 0.1 + 0.9 * (i % 101) / 100.0;
  }
  stratified_wall_t sw;
  sw.s = s;
  sw.temp = T.data();
  sw.h = hs.data();
  sw.mu = mu.data();
  sw.rho = rho.data();
  sw.off_r = sw.off_s = sw.off_t = zero.data();
  sw.tau_x = tx.data();
  sw.tau_y = ty.data();
  sw.tau_z = tz.data();
  sw.Ri_b = Ri.data();
  sw.L_ob = L.data();
  sw.utau = us.data();
  sw.magu = U.data();
  sw.ti = ti.data();
  sw.ts = ts.data();
  sw.q = q.data();
  sw.n = n;
  stratified_params_t sp;
  sp.g = {0.0, -9.81, 0.0};
  sp.z0 = sp.z0h = 0.01;
  sp.bc_value = 300.0;
  int64_t most_steps = 0;
  const double tm = bench::seconds_per_call([&] {
    const most_status_t st = most_compute_cpu(sw, sp);
    if (st.dfdl_zero) std::abort();
    most_steps = st.iterations;
  });
  int32_t finite = 0;
  for (int32_t i = 0; i < n; ++i) finite += std::isfinite(tx[i]) && std::isfinite(q[i]);
  const double tb = bench::seconds_per_call([&] { richardson_compute_cpu(sw, sp); });
  for (int32_t i = 0; i < n; ++i) finite += std::isfinite(tx[i]) && std::isfinite(q[i]);
  if (finite != 2 * n) std::abort();
  if (pe_rank == 0) {
    std::printf("wall points: %d\n", n);
    std::printf("spalding, first step : %10.3e points/s, mean Newton steps %.2f\n", n / t1,
                double(steps1) / n);
    std::printf("spalding, later steps: %10.3e points/s, mean Newton steps %.2f\n", n / t2,
                double(steps2) / n);
    std::printf("cai_sagaut_model_ii  : %10.3e points/s\n", n / tc);
    std::printf("rough_log_law        : %10.3e points/s\n", n / tr);
    std::printf("most                 : %10.3e points/s, mean Obukhov iterations %.2f\n",
                n / tm, double(most_steps) / n);
    std::printf("richardson           : %10.3e points/s\n", n / tb);
  }
  comm_free();
  MPI_Finalize();
  return 0;
}
