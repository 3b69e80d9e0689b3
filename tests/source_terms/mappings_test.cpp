// The point-wise field mappings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "source_terms/bcknd/cpu/mappings_cpu.hpp"
#include "source_terms/mappings.hpp"
#include "source_terms/source_term_fixture.hpp"

using namespace vork;

TEST(Mappings, KernelValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  enum kind { step, permeability, smooth };
  struct map_case {
    kind k;
    double a, b, c;  // step: x_step, value0, value1; permeability: k0, k1, q; smooth: edges
    double v, expected;
  };
  // The rows pin the edge cases. A step gives the first value strictly above x_step and the second
  // otherwise, NaN included. Smooth step at 0.25 is 0.015625 * 6.625, about 0.1035. Equal edges
  // act as a jump that is already 1 on the edge itself, and NaN ends at 1.
  const std::vector<map_case> cases = {
      {step, 0.5, 1.0, 0.0, 0.5, 0.0},
      {step, 0.5, 1.0, 0.0, 0.5000001, 1.0},
      {step, 0.5, 1.0, 0.0, nan, 0.0},
      {step, 0.5, 1.0, 0.0, -2.0, 0.0},
      {permeability, 0.0, 1000.0, 1.0, 0.0, 0.0},
      {permeability, 0.0, 1000.0, 1.0, 1.0, 1000.0},
      {permeability, 0.0, 1000.0, 1.0, 0.5, ((0.5 * 1000.0) * 2.0) / 1.5},
      {permeability, 10.0, 20.0, 0.1, 1.0, 20.0},
      {smooth, 0.0, 1.0, 0, 0.5, 0.5},
      {smooth, 0.0, 1.0, 0, -3.0, 0.0},
      {smooth, 0.0, 1.0, 0, 7.0, 1.0},
      {smooth, 0.0, 1.0, 0, 0.25, 0.25 * 0.25 * 0.25 * (10.0 + (6.0 * 0.25 - 15.0) * 0.25)},
      {smooth, 0.7, 0.7, 0, 0.7, 1.0},
      {smooth, 0.7, 0.7, 0, 0.8, 1.0},
      {smooth, 0.7, 0.7, 0, 0.6, 0.0},
      {smooth, 1.0, 0.0, 0, -0.5, 1.0},  // reversed edges
      {smooth, 1.0, 0.0, 0, 2.0, 0.0},
      {smooth, 0.0, 1.0, 0, nan, 1.0},
  };
  for (const auto& c : cases) {
    double v = c.v;
    if (c.k == step) step_function_cpu(&v, c.a, c.b, c.c, 1);
    if (c.k == permeability) permeability_cpu(&v, c.a, c.b, c.c, 1);
    if (c.k == smooth) smooth_step_cpu(&v, c.a, c.b, 1);
    EXPECT_EQ(v, c.expected) << "kind " << c.k << " of " << c.v;
  }
  // Ties the expression used in the table to a plain number, so a slip in it would not go
  // unnoticed.
  EXPECT_NEAR(((0.5 * 1000.0) * 2.0) / 1.5, 666.6666666666666, 1e-12);
}

TEST(Mappings, WholeFieldsInPlace) {
  test::source_box b;
  field_t f;
  f.init_external_dof(b.ch.dof);
  b.fill(f, [](double x, double, double) { return x / 2.0; });  // 0 .. 1
  smooth_step_field(f, 0.0, 1.0);
  permeability_field(f, 0.0, 100.0, 0.5);
  // Each mapping overwrites its input, so the order counts. At x = 1 the value goes 0.5, 0.5, then
  // 100 * 0.5 * 1.5 / 1 = 75, which is above 50 and ends as 1.
  step_function_field(f, 50.0, 1.0, -1.0);
  for (int32_t i = 0; i < b.n; ++i) {
    // The same chain on a single value, so the field versions must match the kernels exactly at
    // each point.
    double v = b.ch.dof.x[i] / 2.0;
    smooth_step_cpu(&v, 0.0, 1.0, 1);
    permeability_cpu(&v, 0.0, 100.0, 0.5, 1);
    step_function_cpu(&v, 50.0, 1.0, -1.0, 1);
    ASSERT_EQ(f.x()[i], v);
  }
  field_t empty;  // size 0: untouched
  smooth_step_field(empty, 0.0, 1.0);
  EXPECT_EQ(empty.size(), 0);
}
