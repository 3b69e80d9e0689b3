/*
 * Checks the pointwise field operations and the masked copies on a small serial mesh. The fixture
 * gives a and b distinct values at each point and leaves c at zero, so a wrong index or a swapped
 * operand shows up in the comparison. Tests rebuild expected values from b or from snapshots taken
 * before the call, because several operations overwrite their first argument.
 */
#include "field/field_math.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/field_fixture.hpp"

using namespace vork;
using vork::test::values;

namespace {

struct FieldMath : ::testing::Test {
  mesh_t msh;
  space_t Xh = test::make_space(3, 3, 1);
  dofmap_t dm;
  field_t a, b, c;
  void SetUp() override {
    // Three elements of 3 x 3 x 1 points give the 27 used as loop bound and vector length below.
    test::make_mesh(msh, 3, 2);  // 27 points
    dm.init(msh, Xh);
    a.init_external_dof(dm, "a");
    b.init_external_dof(dm, "b");
    c.init_external_dof(dm, "c");
    for (int32_t i = 0; i < a.size(); ++i) {
      a.x()[i] = 1.0 + i;
      b.x()[i] = 0.5 * i - 3.0;
    }
  }
};

}  // namespace

TEST_F(FieldMath, CountDefaultsToTheFirstFieldsSize) {
  const std::vector<double> a0 = values(a), b0 = values(b);
  field_add2(a, b);
  for (int32_t i = 0; i < 27; ++i) EXPECT_EQ(a.x()[i], a0[i] + b0[i]) << i;

  field_copy(a, c);  // zeros
  field_cfill(b, 1.0);
  // An explicit count limits the work to the leading points: 0 to 9 become 1, and the rest keep
  // the zeros copied from c.
  field_add2(a, b, 10);
  for (int32_t i = 0; i < 27; ++i) EXPECT_EQ(a.x()[i], i < 10 ? 1.0 : 0.0) << i;
  EXPECT_EQ(a.name(), "a");
  EXPECT_EQ(a.dof(), &dm);
}

TEST_F(FieldMath, EquivalentForms) {
  field_cfill(a, 0.0);
  field_rzero(c);
  EXPECT_EQ(values(a), values(c));

  field_cmult2(a, b, 1.0);
  field_copy(c, b);
  EXPECT_EQ(values(a), values(c));

  // v = u: the squared length at every point.
  field_t u1, u2, u3, dot;
  u1.init_external_dof(dm);
  u2.init_external_dof(dm);
  u3.init_external_dof(dm);
  dot.init_external_dof(dm);
  field_cfill(u1, 1.0);
  field_cfill(u2, 2.0);
  field_cfill(u3, -2.0);
  field_vdot3(dot, u1, u2, u3, u1, u2, u3);
  // At each point 1*1 + 2*2 + (-2)*(-2) = 9.
  EXPECT_EQ(values(dot), std::vector<double>(27, 9.0));

  field_cfill(a, 2.0);
  field_add3s2(c, a, b, 3.0, -1.0);
  for (int32_t i = 0; i < 27; ++i) EXPECT_EQ(c.x()[i], 6.0 - b.x()[i]) << i;
  // b is 0.5 * i - 3, so points 0 to 5 are negative and are raised to 0, while later ones keep b's
  // value.
  field_cpwmax3(c, b, 0.0);
  for (int32_t i = 0; i < 27; ++i) EXPECT_EQ(c.x()[i], b.x()[i] > 0.0 ? b.x()[i] : 0.0) << i;
}

TEST_F(FieldMath, MaskedCopies) {
  const std::vector<double> a0 = values(a);
  const int32_t none[1] = {0};
  const double src[2] = {-1.0, -2.0};
  // A mask count of zero must leave the target as it was, even though src holds values.
  field_masked_scatter_copy_0(a, src, none, a.size(), 0);
  EXPECT_EQ(values(a), a0);

  const int32_t mask0[3] = {2, 4, 26};  // slot 0 holds the count
  // The entries after the count are zero-based positions: src[0] goes to point 4 and src[1] to
  // point 26. The gather below reads the same points back in mask order.
  field_masked_scatter_copy_0(a, src, mask0, a.size(), 2);
  EXPECT_EQ(a.x()[4], -1.0);
  EXPECT_EQ(a.x()[26], -2.0);
  double out[2] = {0.0, 0.0};
  field_masked_gather_copy_0(out, a, mask0, a.size(), 2);
  EXPECT_EQ(out[0], -1.0);
  EXPECT_EQ(out[1], -2.0);

  mask_t mask;
  const int32_t idx[2] = {1, 3};
  mask.init_from_array(idx, 2);
  const double plain[4] = {5.0, 6.0, 7.0, 8.0};
  // The mask picks plain[1] = 6 and plain[3] = 8 and packs them into the first two points of c;
  // point 2 keeps its zero.
  field_masked_gather_copy(c, plain, mask, 4);
  EXPECT_EQ(c.x()[0], 6.0);
  EXPECT_EQ(c.x()[1], 8.0);
  EXPECT_EQ(c.x()[2], 0.0);
}
