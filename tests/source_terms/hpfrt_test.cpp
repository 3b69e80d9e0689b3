// The high-pass-filter relaxation term: its transfer function, what it adds and its set-up.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "sem/speclib.hpp"
#include "source_terms/hpfrt_source_term.hpp"
#include "source_terms/source_term_fixture.hpp"

using namespace vork;

// The lowest lx - modes entries are 1, and the k-th of the rest is 1 - (k / modes)^2, so the last
// is always 0. For lx = 5 and modes = 3 that gives 1, 1, 8/9, 5/9, 0. With modes equal to lx even
// the constant mode is damped: lx = 2 gives 3/4, 0.
TEST(Hpfrt, TransferFunction) {
  struct tf_case {
    int32_t lx, modes;
    std::vector<double> expected;
  };
  std::vector<double> last0(8, 1.0), all8(8);
  last0[7] = 0.0;
  for (int k = 1; k <= 8; ++k) all8[k - 1] = 1.0 - static_cast<double>(k * k) / 64.0;
  const std::vector<tf_case> cases = {
      {8, 1, last0},
      {8, 8, all8},
      {5, 3, {1.0, 1.0, 1.0 - 1.0 / 9.0, 1.0 - 4.0 / 9.0, 0.0}},
      {2, 2, {1.0 - 1.0 / 4.0, 0.0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hpfrt_transfer_function(c.lx, c.modes), c.expected) << c.lx << ", " << c.modes;
  }
  test::source_box b(8);
  b.velocity([](double, double, double) { return 0.0; }, [](double, double, double) { return 0.0; },
             [](double, double, double) { return 0.0; });
  hpfrt_source_term_t t;
  t.init_from_components(b.rhs3, b.coef, 2.0, 8, 0.0, 1.0, "fluid");
  EXPECT_EQ(t.filter.trnsfr, all8);
  EXPECT_EQ(t.filter.elementwise_filter_type, "nonBoyd");
  // The weight is kept negated, so compute can add weight * (u - F u) and still damp.
  EXPECT_EQ(t.filter_weight, -2.0);
}

TEST(Hpfrt, AddsTheWeightedHighPassPart) {
  test::source_box b(5);
  std::mt19937_64 gen(3);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  // Random values excite every mode of the first two components, while the third is a low-degree
  // polynomial the filter must pass. The fixed seed keeps the run repeatable.
  b.velocity([&](double, double, double) { return d(gen); },
             [&](double, double, double) { return d(gen); },
             [](double x, double y, double z) { return x * y * z; });
  // Both signs must give the same damping: the term uses -|weight|, which is why the expected
  // value has -0.75 in either case.
  for (const double weight : {0.75, -0.75}) {
    SCOPED_TRACE(weight);
    std::unique_ptr<source_term_t> slot;
    json_file entry = {{"type", "hpfrt"}, {"filter_weight", weight}, {"filter_modes", 2}};
    source_term_factory(slot, entry, b.rhs3, b.coef, "fluid");
    auto* t = dynamic_cast<hpfrt_source_term_t*>(slot.get());
    ASSERT_NE(t, nullptr);
    // Starting from 1 shows that the term adds to the forcing and does not replace it.
    b.set_rhs(1.0);
    slot->compute_wrapper(test::at_time(0.0));
    field_t Fu;
    Fu.init_external_dof(b.ch.dof);
    const char* names[3] = {"u", "v", "w"};
    for (int c = 0; c < 3; ++c) {
      const field_t& u = vork_registry.get_field_by_name(names[c]);
      // The reference uses the term's own filter, so this loop checks how the filtered field is
      // combined and weighted; the filter's coefficients are covered by the transfer function
      // test.
      t->filter.apply(Fu, u);
      for (int32_t i = 0; i < b.n; ++i)
        ASSERT_EQ(b.f[c].x()[i], 1.0 + -0.75 * (u.x()[i] - Fu.x()[i])) << c;
    }
    // x y z has degree 1 per direction, below lx - modes = 3: nothing added.
    for (int32_t i = 0; i < b.n; ++i) ASSERT_NEAR(b.f[2].x()[i], 1.0, 1e-13);
  }
}

TEST(Hpfrt, ScalarAndSetUpErrors) {
  test::source_box b(4);
  b.velocity([](double, double, double) { return 0.0; }, [](double, double, double) { return 0.0; },
             [](double, double, double) { return 0.0; });
  // A scalar of degree 1 per element passes; one of degree 3 = N is damped.
  vork_registry.add_field(b.ch.dof, "temp");
  b.fill(vork_registry.get_field_by_name("temp"),
         [](double x, double y, double z) { return x * x * x + y - z; });
  std::unique_ptr<source_term_t> slot;
  json_file entry = json_file::parse(
      R"({"type": "hpfrt", "filter_weight": 1.0, "filter_modes": 1, "end_time": 4.0})");
  // The trailing blanks in the name must be ignored for the lookup to find "temp".
  source_term_factory(slot, entry, b.rhs1, b.coef, "temp  ");
  b.set_rhs(0.0);
  // Time 3 lies before the end_time of 4, so the wrapper must still apply the term.
  slot->compute_wrapper(test::at_time(3.0));
  double m = 0.0;
  for (int32_t i = 0; i < b.n; ++i) m = std::max(m, std::fabs(b.f[0].x()[i]));
  EXPECT_GT(m, 1e-3);
  // A copy filters the same way.
  auto copy = slot->clone();
  b.set_rhs(0.0);
  slot->compute(test::at_time(0.0));
  const std::vector<double> first(b.f[0].x(), b.f[0].x() + b.n);
  b.set_rhs(0.0);
  // The source is destroyed before the copy is used, so the copy must own its filter data; the
  // exact comparison then shows that the data is also the same.
  slot.reset();
  copy->compute(test::at_time(0.0));
  for (int32_t i = 0; i < b.n; ++i) ASSERT_EQ(b.f[0].x()[i], first[i]);

  // The box of these cases has lx = 3, so 0 and 4 are the nearest values outside the allowed range
  // on either side.
  test::expect_setup_errors({
      {R"({"type": "hpfrt", "filter_weight": 1.0, "filter_modes": 0})", 3,
       "HPFRT filter_modes must be between 1 and lx. Parameter filter_modes is 0, but must be "
       "1 to 3 (lx, the points per direction)"},
      {R"({"type": "hpfrt", "filter_weight": 1.0, "filter_modes": 4})", 3,
       "HPFRT filter_modes must be between 1 and lx. Parameter filter_modes is 4, but must be "
       "1 to 3 (lx, the points per direction)"},
      {R"({"type": "hpfrt", "filter_weight": 1.0})", 3,
       "Parameter filter_modes missing from the case file"},
      {R"({"type": "hpfrt", "filter_weight": 1.0, "filter_modes": 1})", 1,
       "HPFRT source field does not exist: s"},
  });
  // Two fields, before the modes are looked at.
  field_list_t two;
  two.init(2);
  two.assign_to_field(0, b.f[0]);
  two.assign_to_field(1, b.f[1]);
  hpfrt_source_term_t t;
  // The mode count 0 is invalid too, so the expected message fixes the order of the checks: the
  // number of fields comes first.
  EXPECT_FATAL(t.init_from_components(two, b.coef, 1.0, 0, 0.0, 1.0, "s"),
               "HPFRT source term expects either 1 or 3 fields.");
}
