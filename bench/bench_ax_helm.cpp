// Throughput of the CPU Helmholtz operators on a deformed box, single rank, run by hand
// (Release): element-local points per second of the scalar operator (compute, ifh2 false,
// the fixed-order kernel) and of the vector operator (compute_vector) at lx 5, 8 and 10, at an
// in-cache size (~50 elements) and an out-of-cache size (~2 million points), a gather-scatter
// sum on the same meshes, and this core's stream triad bandwidth. It prints whether the
// targets are met: the out-of-cache scalar operator at lx 8 moves its 9 arrays per point
// (w, u, h1, six geometric factors) at 60% of the triad bandwidth or more, and the vector
// operator, which reads h1 and the six factors once for its three components, beats three
// scalar calls; its rate is also printed counted as 13 arrays per point (three results, three
// operands, h1 and six factors).
#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "comm/comm.hpp"
#include "common/aligned.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_maps.hpp"
#include "math/ax.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "timing.hpp"

namespace {


using vork::bench::seconds_per_call;
using vork::bench::triad_bandwidth;

// One box of nx x ny x nz elements with curved elements: the points of the dofmap are moved
// by a smooth map that vanishes on the boundary, so every geometric factor varies.
struct box {
  vork::mesh_t msh;
  vork::space_t Xh;
  vork::dofmap_t dof;
  vork::gs_t gs;
  vork::coef_t coef;
  std::unique_ptr<bool[]> shared;

  box(int32_t nx, int32_t ny, int32_t nz, int32_t lx) {
    msh.init_nelv(3, nx * ny * nz);
    auto id = [&](int32_t i, int32_t j, int32_t k) {
      return 1 + i + (nx + 1) * (j + (ny + 1) * k);
    };
    for (int32_t g = 0; g < nx * ny * nz; ++g) {
      const int32_t ex = g % nx, ey = (g / nx) % ny, ez = g / (nx * ny);
      vork::point_t p[8];
      for (int v = 0; v < 8; ++v) {
        const int32_t i = ex + (v & 1), j = ey + ((v >> 1) & 1), k = ez + ((v >> 2) & 1);
        p[v] = vork::point_t(i, j, k, id(i, j, k));
      }
      msh.add_hex(g, g + 1, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    }
    msh.finalize();
    Xh.init(vork::GLL, lx, lx, lx);
    dof.init(msh, Xh);
    const int32_t np = dof.size();
    const double pi = 3.141592653589793;
    for (int32_t q = 0; q < np; ++q) {
      const double x = dof.x[q], y = dof.y[q], z = dof.z[q];
      const double b = std::sin(pi * x / nx) * std::sin(pi * y / ny) * std::sin(pi * z / nz);
      dof.x[q] = x + 0.1 * b;
      dof.y[q] = y + 0.05 * b * std::cos(pi * x / nx);
      dof.z[q] = z + 0.08 * b;
    }
    shared = std::make_unique<bool[]>(np > 0 ? np : 1);
    for (int32_t q = 0; q < np; ++q) shared[q] = dof.shared[q] != 0;
    vork::gs_maps_input_t in;
    in.lx = lx;
    in.ly = lx;
    in.lz = lx;
    in.nelv = msh.nelv;
    in.global_id = dof.global_id.data();
    in.shared = shared.get();
    in.facet_neigh = msh.facet_neigh.data();
    gs.init(in);
    gs.dofmap = &dof;
    coef.init_all(gs);
  }
};

struct result {
  double scalar = 0, vector = 0, three_scalar = 0, gs = 0, scalar_gs = 0;  // seconds per call
};

result run(int32_t nx, int32_t ny, int32_t nz, int32_t lx) {
  box b(nx, ny, nz, lx);
  const int32_t n = b.dof.size();
  // Page-aligned, as the storage of fields is.
  vork::aligned_vector<double> u(n), v(n), w(n), au(n), av(n), aw(n);
  for (int32_t q = 0; q < n; ++q) {
    u[q] = std::sin(0.001 * q);
    v[q] = std::cos(0.002 * q);
    w[q] = std::sin(0.003 * q + 1.0);
  }
  std::unique_ptr<vork::ax_t> ax;
  vork::ax_helm_factory(ax, false);
  b.coef.ifh2 = false;
  result r;
  r.scalar = seconds_per_call([&] { ax->compute(au.data(), u.data(), b.coef, b.msh, b.Xh); });
  r.vector = seconds_per_call([&] {
    ax->compute_vector(au.data(), av.data(), aw.data(), u.data(), v.data(), w.data(), b.coef, b.msh,
                       b.Xh);
  });
  r.three_scalar = seconds_per_call([&] {
    ax->compute(au.data(), u.data(), b.coef, b.msh, b.Xh);
    ax->compute(av.data(), v.data(), b.coef, b.msh, b.Xh);
    ax->compute(aw.data(), w.data(), b.coef, b.msh, b.Xh);
  });
  vork::field_t f;
  f.init_external_dof(b.dof, "u");
  std::copy(u.begin(), u.end(), f.x());
  r.gs = seconds_per_call([&] { b.gs.op_fld(f, vork::GS_OP_ADD); });
  // The operator product as a solver applies it: element-local product, then the sum.
  r.scalar_gs = seconds_per_call([&] {
    ax->compute(f.x(), u.data(), b.coef, b.msh, b.Xh);
    b.gs.op_fld(f, vork::GS_OP_ADD);
  });
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  vork::comm_init();
  if (vork::pe_size != 1) {
    if (vork::pe_rank == 0) std::printf("bench_ax_helm runs on a single rank\n");
    vork::comm_free();
    return 1;
  }
  const double stream = triad_bandwidth();
  std::printf("stream triad (single core): %.2f GB/s\n\n", stream * 1e-9);
  std::printf("%3s %8s %10s %14s %14s %14s %14s %14s %10s %10s\n", "lx", "elements", "points",
              "scalar pts/s", "vector pts/s", "3x scalar", "gs sum pts/s", "scalar+gs", "scalar %",
              "vector %");
  bool measured = false, scalar_ok = false, vector_faster = false;
  double vector_share = 0.0;
  struct size_case {
    int32_t lx, nx, ny, nz;
  };
  // In cache: 50 elements. Out of cache: about 2 million points.
  const size_case cases[] = {{5, 5, 5, 2},    {5, 25, 25, 26}, {8, 5, 5, 2},
                             {8, 16, 16, 16}, {10, 5, 5, 2},   {10, 13, 13, 12}};
  // Orders given on the command line restrict the run to those orders.
  auto wanted = [&](int32_t lx) {
    if (argc < 2) return true;
    for (int a = 1; a < argc; ++a)
      if (std::atoi(argv[a]) == lx) return true;
    return false;
  };
  for (const auto& c : cases) {
    if (!wanted(c.lx)) continue;
    const result r = run(c.nx, c.ny, c.nz, c.lx);
    const int32_t ne = c.nx * c.ny * c.nz;
    const double pts = static_cast<double>(ne) * c.lx * c.lx * c.lx;
    const double scalar_bw = 9.0 * 8.0 * pts / r.scalar;
    const double vector_bw = 13.0 * 8.0 * pts / r.vector;
    std::printf("%3d %8d %10.0f %14.4g %14.4g %14.4g %14.4g %14.4g %9.1f%% %9.1f%%\n", c.lx, ne,
                pts, pts / r.scalar, pts / r.vector, pts / r.three_scalar, pts / r.gs,
                pts / r.scalar_gs,
                100.0 * scalar_bw / stream, 100.0 * vector_bw / stream);
    if (c.lx == 8 && pts > 1e6) {
      measured = true;
      scalar_ok = scalar_bw >= 0.6 * stream;
      vector_share = vector_bw / stream;
      vector_faster = r.vector < r.three_scalar;
    }
  }
  std::printf(
      "\n(%% columns: bytes moved per second against the triad, 9 arrays per point "
      "for the scalar operator, 13 for the vector operator; \"3x scalar\" is vector "
      "points per second when done as three scalar calls; \"scalar+gs\" the scalar operator "
      "followed by the gather-scatter sum)\n");
  if (measured) {
    std::printf("target scalar lx 8 out of cache >= 60%% of stream: %s\n",
                scalar_ok ? "met" : "NOT met");
    std::printf(
        "target vector lx 8 out of cache faster than three scalar calls (h1 and the "
        "factors read once): %s\n",
        vector_faster ? "met" : "NOT met");
    std::printf("vector lx 8 out of cache, counted as 13 arrays: %.1f%% of stream\n",
                100.0 * vector_share);
  }
  vork::comm_free();
  return 0;
}
