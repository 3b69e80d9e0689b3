// Time of matching one pair of zones of n facets a side (opposite sides of a box of
// 1 x s x s elements, s*s = n), with the grid lookup of the mesh tool.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "comm/comm.hpp"
#include "tools/pair_zones.hpp"

using namespace vork;

int main() {
  comm_init();
  for (int s : {32, 100, 317}) {
    const int n = s * s;
    std::vector<zone_facet_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (int j = 0; j < s; ++j)
      for (int k = 0; k < s; ++k) {
        const size_t i = static_cast<size_t>(j * s + k);
        const double c[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int q = 0; q < 4; ++q) {
          a[i].corners[static_cast<size_t>(q)] = {0.0, j + c[q][0], k + c[q][1]};
          b[i].corners[static_cast<size_t>(q)] = {1.0, j + c[q][0], k + c[q][1]};
        }
        a[i].centroid = {0.0, j + 0.5, k + 0.5};
        b[i].centroid = {1.0, j + 0.5, k + 0.5};
      }
    const std::array<double, 3> offset{1.0, 0.0, 0.0};
    const double tol = 1e-8 * std::sqrt(1.0 + 2.0 * s * s);
    auto t0 = std::chrono::steady_clock::now();
    const facet_matcher_t m(b, tol);
    long sum = 0;
    for (const auto& f : a) sum += m.find(f, offset);
    auto t1 = std::chrono::steady_clock::now();
    std::printf("%8d facets a side: %10.4f s (checksum %ld)\n", n,
                std::chrono::duration<double>(t1 - t0).count(), sum);
  }
  comm_free();
  return 0;
}
