// Throughput of the particle kernels on 10^6 particles, run by hand (Release):
// build/bench/bench_particles. Particles per second of
//  - the translational wrap (a box periodic in x, y and z, three slots), every particle
//    outside by up to three periods, positions restored before each call (the copy counts);
//  - the same wrap when every particle is already inside (the dot products only);
//  - the rotational wrap of a 60 degree sector, positions and velocities outside;
//  - the wall-collision kernel on a box of 12^3 elements at lx 6 with all six sides walls:
//    particles spread over all elements (most elements have no wall facet), and particles
//    that all cross a wall in the step (each one reflected, state restored before each call);
// each beside the single-core triad, as triad elements (24 bytes) per second.
// Every result is checked before it is timed.
#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "box_coef.hpp"
#include "comm/comm.hpp"
#include "common/particles.hpp"
#include "lpt/bcknd/cpu/lpt_wall_collision_cpu.hpp"
#include "lpt/lpt_periodic_bc.hpp"
#include "lpt/lpt_wall_collision.hpp"
#include "math/vector.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "timing.hpp"

using namespace vork;

namespace {

constexpr int32_t N = 1000000;
constexpr double PI = 3.141592653589793;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_particles: wrong result: %s\n", what);
    std::abort();
  }
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  comm_init();
  std::mt19937_64 gen(42);
  std::uniform_real_distribution<double> far(-4.0, 6.0), in(0.0, 2.0), ang(-PI, PI);
  const double triad = bench::triad_bandwidth() / 24.0;

  // Translational wrap: [0, 2]^3 periodic in all three directions.
  lpt_periodic_bc_t box;
  for (int d = 0; d < 3; ++d) {
    std::array<double, 3> e{0.0, 0.0, 0.0};
    e[d] = 1.0;
    box.set_translational(d, e, 0.0, 2.0, {2.0 * e[0], 2.0 * e[1], 2.0 * e[2]}, 2.0);
  }
  box.n_dirs = 3;
  box.has_translational = true;
  std::vector<double> x0(N), y0(N), z0(N);
  for (int32_t i = 0; i < N; ++i) {
    x0[i] = far(gen);
    y0[i] = far(gen);
    z0[i] = far(gen);
  }
  vector_t x, y, z;
  x = x0;
  y = y0;
  z = z0;
  box.wrap(x, y, z, N);
  for (int32_t i = 0; i < N; ++i)
    check(x.x()[i] >= -1e-8 && x.x()[i] <= 2.0 + 1e-8 && y.x()[i] >= -1e-8 &&
              y.x()[i] <= 2.0 + 1e-8 && z.x()[i] >= -1e-8 && z.x()[i] <= 2.0 + 1e-8 &&
              std::fabs(std::remainder(x.x()[i] - x0[i], 2.0)) < 1e-12,
          "translational wrap");
  const double t_wrap = bench::seconds_per_call([&] {
    x = x0;
    y = y0;
    z = z0;
    box.wrap(x, y, z, N);
  });
  const double t_inside = bench::seconds_per_call([&] { box.wrap(x, y, z, N); });

  // Rotational wrap: the sector [0, pi/3].
  lpt_periodic_bc_t sector;
  sector.has_rotational = true;
  sector.theta_min = 0.0;
  sector.theta_max = PI / 3.0;
  sector.theta_len = PI / 3.0;
  std::vector<double> rx(N), ry(N);
  for (int32_t i = 0; i < N; ++i) {
    const double a = ang(gen), r = 1.0 + 0.5 * in(gen);
    rx[i] = r * std::cos(a);
    ry[i] = r * std::sin(a);
  }
  vector_t u, v, w;
  u.init(N);
  v.init(N);
  w.init(N);
  auto rot_reset = [&] {
    x = rx;
    y = ry;
    u = 1.0;
    v = 0.0;
  };
  rot_reset();
  sector.wrap(x, y, z, N, &u, &v, &w);
  for (int32_t i = 0; i < N; ++i) {
    const double t = std::atan2(y.x()[i], x.x()[i]);
    check(
        t >= -1e-8 && t <= PI / 3.0 + 1e-8 && std::fabs(std::hypot(u.x()[i], v.x()[i]) - 1) < 1e-12,
        "rotational wrap");
  }
  const double t_rot = bench::seconds_per_call([&] {
    rot_reset();
    sector.wrap(x, y, z, N, &u, &v, &w);
  });

  // Wall collisions on a box of 12^3 unit elements, all sides walls (zones 1 .. 6).
  const int32_t ne = 12, lx = 6;
  bench::box_coef walls(ne, lx, bench::box_options{.label_sides = true});
  const mesh_t& msh = walls.msh;
  const dofmap_t& dof = walls.dof;
  const coef_t& coef = walls.coef;
  std::vector<uint8_t> mask;
  lpt_init_wall_facet_mask(mask, msh, {1, 2, 3, 4, 5, 6});
  std::uniform_int_distribution<int32_t> pick(0, ne - 1);
  std::uniform_real_distribution<double> frac(0.1, 0.9);
  // Spread: a particle in every kind of element, moving by a small step.
  std::vector<double> px(N), py(N), pz(N), sx(N), sy(N), sz(N), pv(N);
  std::vector<int32_t> el(N);
  for (int32_t i = 0; i < N; ++i) {
    const int32_t c[3] = {pick(gen), pick(gen), pick(gen)};
    el[i] = c[0] + ne * (c[1] + ne * c[2]);
    sx[i] = c[0] + frac(gen);
    sy[i] = c[1] + frac(gen);
    sz[i] = c[2] + frac(gen);
    px[i] = sx[i] + 0.01;
    py[i] = sy[i] - 0.01;
    pz[i] = sz[i];
    pv[i] = -1.0;
  }
  // Crossing: particles of the bottom layer moving through the wall y = 0.
  std::vector<double> cx(N), cy(N), cz(N), csy(N);
  std::vector<int32_t> cel(N);
  for (int32_t i = 0; i < N; ++i) {
    const int32_t a = pick(gen), b = pick(gen);
    cel[i] = a + ne * ne * b;
    cx[i] = a + frac(gen);
    cz[i] = b + frac(gen);
    csy[i] = 0.2;
    cy[i] = -0.01;
  }
  const std::vector<double> d(N, 0.02), ones(N, 1.0);
  particles_t p;
  vector_t xs, ys, zs, us, vs, ws;
  auto setup = [&](const std::vector<double>& qx, const std::vector<double>& qy,
                   const std::vector<double>& qz, const std::vector<double>& qsy) {
    p.init(qx, qy, qz, 3, ones, pv, ones, d, ones);
    xs = qx;
    ys = qsy;
    zs = qz;
    us = ones;
    vs = pv;
    ws = ones;
  };
  setup(cx, cy, cz, csy);
  lpt_handle_elastic_wall_collisions_cpu(msh, dof, coef, mask, cel.data(), xs, ys, zs, p, us, vs,
                                         ws, 2, N);
  for (int32_t i = 0; i < N; ++i)
    check(std::fabs(p.y.x()[i] - 0.03) < 1e-12 && p.v.x()[i] == 1.0 && vs.x()[i] == 1.0,
          "wall collision");
  const double t_cross = bench::seconds_per_call([&] {
    p.y = cy;
    p.v = pv;
    vs = pv;
    lpt_handle_elastic_wall_collisions_cpu(msh, dof, coef, mask, cel.data(), xs, ys, zs, p, us, vs,
                                           ws, 2, N);
  });
  setup(px, py, pz, sy);
  for (int32_t i = 0; i < N; ++i) ys.x()[i] = sy[i];
  xs = sx;
  lpt_handle_elastic_wall_collisions_cpu(msh, dof, coef, mask, el.data(), xs, ys, zs, p, us, vs, ws,
                                         2, N);
  for (int32_t i = 0; i < N; ++i) check(p.x.x()[i] == px[i] && p.y.x()[i] == py[i], "no hit");
  const double t_spread = bench::seconds_per_call([&] {
    lpt_handle_elastic_wall_collisions_cpu(msh, dof, coef, mask, el.data(), xs, ys, zs, p, us, vs,
                                           ws, 2, N);
  });

  if (pe_rank == 0) {
    std::printf("particles: %d; triad %.3e elements/s\n", N, triad);
    auto row = [&](const char* what, double t) {
      std::printf("%-44s %10.3e particles/s  %6.3f x triad\n", what, N / t, N / t / triad);
    };
    row("translational wrap, outside (with reset)", t_wrap);
    row("translational wrap, inside", t_inside);
    row("rotational wrap, outside (with reset)", t_rot);
    row("wall collisions, spread over the box", t_spread);
    row("wall collisions, all crossing (with reset)", t_cross);
  }
  comm_free();
  MPI_Finalize();
  return 0;
}
