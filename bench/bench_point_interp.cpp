// Points per second of the element point interpolator's scalar evaluation: a list ordered
// along lines of the reference element (r fastest, so s and t repeat and their weights are
// reused) against the same points shuffled (weights recomputed at almost every point), at
// lx 6 and 8. The ratio ordered / shuffled shows what the weight reuse saves. No target.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "sem/point_interpolator.hpp"
#include "sem/space.hpp"
#include "timing.hpp"

int main() {
  const int m = 20;  // points per direction of the ordered grid: m^3 points
  for (const int lx : {6, 8}) {
    vork::space_t Xh;
    Xh.init(vork::GLL, lx, lx, lx);
    vork::point_interpolator_t pi;
    pi.init(Xh);
    std::vector<double> X(static_cast<std::size_t>(lx) * lx * lx);
    for (std::size_t i = 0; i < X.size(); ++i) X[i] = std::sin(0.37 * static_cast<double>(i));

    std::vector<vork::point_t> ordered;
    for (int k = 0; k < m; ++k)
      for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i)
          ordered.emplace_back(-0.99 + 1.98 * i / (m - 1), -0.98 + 1.96 * j / (m - 1),
                               -0.97 + 1.94 * k / (m - 1));
    std::vector<std::size_t> perm(ordered.size());
    for (std::size_t i = 0; i < perm.size(); ++i) perm[i] = i;
    std::mt19937_64 gen(lx);
    std::shuffle(perm.begin(), perm.end(), gen);
    std::vector<vork::point_t> shuffled;
    for (std::size_t i : perm) shuffled.push_back(ordered[i]);

    // The same points give the same values in either order.
    const std::vector<double> a = pi.interpolate_scalar(ordered, X.data());
    const std::vector<double> b = pi.interpolate_scalar(shuffled, X.data());
    for (std::size_t i = 0; i < perm.size(); ++i) {
      if (a[perm[i]] != b[i]) {
        std::fprintf(stderr, "lx %d: point %zu differs between the orders\n", lx, perm[i]);
        return 1;
      }
    }

    volatile double sink = 0.0;
    const double t_ordered = vork::bench::seconds_per_call(
        [&] { sink = sink + pi.interpolate_scalar(ordered, X.data())[0]; });
    const double t_shuffled = vork::bench::seconds_per_call(
        [&] { sink = sink + pi.interpolate_scalar(shuffled, X.data())[0]; });
    const double n = static_cast<double>(ordered.size());
    std::printf("lx %d, %zu points: ordered %.3e points/s, shuffled %.3e points/s, ratio %.2f\n",
                lx, ordered.size(), n / t_ordered, n / t_shuffled, t_shuffled / t_ordered);
  }
  return 0;
}
