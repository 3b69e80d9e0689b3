// The gradient jump penalty on a deformed box split over the ranks agrees with the same box
// on one rank: the jumps across rank boundaries come through the auxiliary gather-scatter.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <vector>

#include "comm/comm.hpp"
#include "source_terms/gradient_jump_penalty.hpp"
#include "source_terms/source_term_fixture.hpp"
#include "support/self_comm.hpp"

using namespace vork;

namespace {

constexpr int32_t lx = 5;

// The three forcing components of the momentum term, element by element, with the global
// element number of local element 0.
struct forcing_t {
  std::vector<double> f[3];
  int32_t offset = 0;
};

forcing_t momentum_gjp() {
  test::source_box b(lx, 4, 2, 2, true);
  b.velocity([](double x, double y, double z) { return std::sin(x + 0.3 * y) * (1.0 + z); },
             [](double x, double y, double z) { return x * y - 0.5 * z * z; },
             [](double x, double y, double z) { return std::cos(2.0 * x) + y * z; });
  std::unique_ptr<source_term_t> slot;
  json_file entry = {{"type", "gradient_jump_penalty"}};
  source_term_factory(slot, entry, b.rhs3, b.coef, "fluid");
  b.set_rhs(0.0);
  slot->compute(test::at_time(0.0));
  forcing_t out;
  for (int c = 0; c < 3; ++c) out.f[c].assign(b.f[c].x(), b.f[c].x() + b.n);
  out.offset = b.ch.msh.offset_el;
  return out;
}

}  // namespace

TEST(Gjp, Ranks) {
  forcing_t whole;
  {
    test::self_comm_scope one_rank;
    whole = momentum_gjp();
  }
  const forcing_t part = momentum_gjp();
  const size_t lxyz = static_cast<size_t>(lx) * lx * lx;
  double largest = 0.0;
  for (int c = 0; c < 3; ++c) {
    ASSERT_EQ(whole.f[c].size(), 16 * lxyz);
    for (size_t i = 0; i < part.f[c].size(); ++i) {
      const double ref = whole.f[c][static_cast<size_t>(part.offset) * lxyz + i];
      largest = std::max(largest, std::fabs(ref));
      ASSERT_NEAR(part.f[c][i], ref, 1e-13) << "component " << c << " value " << i;
    }
  }
  EXPECT_GT(largest, 1e-3);  // the term does act on this box
}
