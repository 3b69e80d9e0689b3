// Signed-distance field against the exhaustive search, bulk build of the bounding-volume tree,
// and the cost of the tree's fixed-step pool growth under insertion. The bulk build pairs
// leaves in box order (lower x first), so inner nodes are slabs in x and a point far from the
// surface visits many of them: the ratio to the exhaustive search grows as points come
// nearer the surface. Run by hand:
//   build/bench/bench_signed_distance [sphere levels, default 6 = 81920 triangles]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "field/field.hpp"
#include "math/signed_distance.hpp"
#include "mesh/aabb_tree.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "../tests/support/geometry_fixture.hpp"

namespace {
using clock_type = std::chrono::steady_clock;

template <class F>
double best_seconds(int runs, F&& f) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = clock_type::now();
    f();
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
  }
  return best;
}

std::vector<vork::aabb_t> random_boxes(int n) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> at(0.0, 100.0), size(0.0, 1.0);
  std::vector<vork::aabb_t> out(static_cast<std::size_t>(n));
  for (auto& b : out) {
    const std::array<double, 3> lo{at(gen), at(gen), at(gen)};
    b.init(lo, {lo[0] + size(gen), lo[1] + size(gen), lo[2] + size(gen)});
  }
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  vork::comm_init();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int levels = argc > 1 ? std::atoi(argv[1]) : 6;
  {
    vork::tri_mesh_t surface;
    vork::test::fill_tri_mesh(surface, vork::test::icosphere({1.0, 1.0, 1.0}, 0.75, levels));
    vork::mesh_t m;
    vork::bench::build_box(m, 2);
    m.finalize();
    vork::space_t Xh;
    Xh.init(vork::GLL, 6, 6, 6);
    vork::dofmap_t dm;
    dm.init(m, Xh);
    vork::field_t f;
    f.init_external_dof(dm);
    const int32_t n = dm.size();

    // Check first: the tree gives the exhaustive magnitudes on a sample of points.
    vork::signed_distance_field(f, surface);
    const int32_t sample = std::min<int32_t>(n, 200);
    double worst = 0.0;
    for (int32_t i = 0; i < sample; ++i) {
      const int32_t k = static_cast<int32_t>((static_cast<int64_t>(i) * n) / sample);
      const double b = vork::tri_mesh_brute_force(surface, {dm.x[k], dm.y[k], dm.z[k]},
                                                  std::numeric_limits<double>::max());
      worst = std::max(worst, std::abs(std::abs(b) - std::abs(f.x()[k])));
    }
    if (worst > 1e-12) {
      std::printf("MISMATCH: tree and exhaustive search differ by %.3e\n", worst);
      return 1;
    }
    const double t_tree = best_seconds(3, [&] { vork::signed_distance_field(f, surface); });
    double sink = 0.0;
    const double t_brute = best_seconds(3, [&] {
      for (int32_t i = 0; i < sample; ++i) {
        const int32_t k = static_cast<int32_t>((static_cast<int64_t>(i) * n) / sample);
        sink += vork::tri_mesh_brute_force(surface, {dm.x[k], dm.y[k], dm.z[k]},
                                           std::numeric_limits<double>::max());
      }
    });
    const double pps_tree = n / t_tree, pps_brute = sample / t_brute;
    std::printf("signed distance, %d triangles, %d points (tree build included)\n",
                surface.nelv(), n);
    std::printf("  signed_distance_field  %14.0f points/s\n", pps_tree);
    std::printf("  tri_mesh_brute_force   %14.0f points/s  (%d points)%s\n", pps_brute, sample,
                sink == 12345.0 ? " " : "");
    std::printf("  ratio                  %14.1f x\n", pps_tree / pps_brute);
  }
  {
    const int nb = 1000000;
    const std::vector<vork::aabb_t> boxes = random_boxes(nb);
    vork::aabb_tree_t t;
    const double tb = best_seconds(3, [&] { t.build_tree_aabb(boxes.data(), nb); });
    if (t.get_size() != nb) return 1;
    std::printf("bulk build of %d boxes   %10.3f s\n", nb, tb);
  }
  {
    // Insertion: the pool grows by its initial capacity, so a small start copies the pool
    // once per growth step.
    const int ni = 4000;
    const std::vector<vork::aabb_t> boxes = random_boxes(ni);
    for (int32_t cap : {1, 64, 2 * ni}) {
      vork::aabb_tree_t t;
      const double ti = best_seconds(3, [&] {
        t.init(cap);
        for (int32_t i = 0; i < ni; ++i) t.insert_object(boxes[i], i);
      });
      std::printf("insert %d boxes, initial capacity %6d  %10.3f s\n", ni, cap, ti);
    }
  }
  vork::comm_free();
  return 0;
}
