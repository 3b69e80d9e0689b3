/*
 * Exercises a field's history: a series refers to a current field and holds lagged copies of it,
 * the newest at index 0. The caller writes the current field and then calls update, which shifts
 * each lag one step back and copies the current values into the first. The tests follow values,
 * names, storage addresses and dofmap ownership through those shifts. The last one covers a list
 * that refers to series owned by the caller.
 */
#include "field/field_series.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fatal.hpp"
#include "support/field_fixture.hpp"

using namespace vork;
using vork::test::values;

namespace {

struct FieldSeries : ::testing::Test {
  mesh_t msh;
  space_t Xh = test::make_space(2, 2, 2);
  dofmap_t dm;
  field_t u;
  void SetUp() override {
    test::make_mesh(msh, 3);  // 24 points
    dm.init(msh, Xh);
    u.init_external_dof(dm, "u");
  }
};

}  // namespace

TEST_F(FieldSeries, LagsAreZeroNamedFieldsOnTheCurrentDofmap) {
  field_series_t s;
  s.init(u, 2);
  ASSERT_EQ(s.size(), 2);
  EXPECT_EQ(s.f(), &u);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(s.lf(i).name(), "u_lag" + std::to_string(i + 1));
    EXPECT_EQ(s.lf(i).dof(), &dm);
    EXPECT_FALSE(s.lf(i).internal_dofmap());
    EXPECT_EQ(values(s.lf(i)), std::vector<double>(24, 0.0));
  }

  field_t long78;
  long78.init_external_dof(dm, std::string(78, 'q'));
  s.init(long78, 3);
  // The "_lag" suffix and number are cut where the name reaches 80 characters: 78 plus "_l" leaves
  // no room for the number, so all three lags share one name.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(s.lf(i).name(), std::string(78, 'q') + "_l");

  s.init(u, 0);
  EXPECT_EQ(s.size(), 0);
  s.update();  // no lag to write
}

TEST_F(FieldSeries, UpdateShiftsOldestFirstAndSetFillsEveryLag) {
  field_series_t s;
  s.init(u, 2);
  u = 3.0;
  s.lf(0) = 2.0;
  s.lf(1) = 1.0;
  // The older lag has to be written first: it takes 2 from the newer one, which then takes 3 from
  // u. In the opposite order both would end at 3.
  s.update();
  EXPECT_EQ(values(s.lf(0)), std::vector<double>(24, 3.0));
  EXPECT_EQ(values(s.lf(1)), std::vector<double>(24, 2.0));
  EXPECT_EQ(values(u), std::vector<double>(24, 3.0));
  EXPECT_EQ(s.lf(0).name(), "u_lag1");
  EXPECT_EQ(s.lf(1).name(), "u_lag2");

  field_t g;
  g.init_external_dof(dm, "g");
  g = 5.0;
  s.set(g);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(values(s.lf(i)), std::vector<double>(24, 5.0));
    // Only values are taken from g; each lag keeps its own name.
    EXPECT_EQ(s.lf(i).name(), "u_lag" + std::to_string(i + 1));
  }

  // Freeing drops the lags and the reference to the current field, but u itself keeps its name and
  // values.
  s.free();
  EXPECT_EQ(s.f(), nullptr);
  EXPECT_EQ(s.size(), 0);
  EXPECT_EQ(u.name(), "u");
  EXPECT_EQ(values(u), std::vector<double>(24, 3.0));
  field_series_t never;
  never.free();
}

// The per-step update on a borrowed dofmap allocates nothing: the lags keep their storage
// and keep sharing the current field's dofmap.
TEST_F(FieldSeries, UpdatesOnABorrowedDofmapKeepStorage) {
  field_series_t s;
  s.init(u, 3);
  std::vector<const double*> data;
  for (int32_t i = 0; i < 3; ++i) data.push_back(s.lf(i).x());
  for (int step = 0; step < 1000; ++step) {
    u = static_cast<double>(step);
    s.update();
  }
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.lf(i).x(), data[i]);
    EXPECT_EQ(s.lf(i).dof(), &dm);
    // The last step sets u to 999 before updating, so the lags hold 999, 998 and 997 from newest
    // to oldest.
    EXPECT_EQ(s.lf(i).x()[7], 999.0 - i);
  }
}

// A current field that owns its dofmap gives each lag its own, rebuilt numbering.
TEST_F(FieldSeries, OwningCurrentFieldGivesLagsTheirOwnDofmaps) {
  field_t own;
  own.init_internal_dof(msh, Xh, "own");
  field_series_t s;
  s.init(own, 2);
  own = 1.5;
  s.update();
  EXPECT_TRUE(s.lf(0).internal_dofmap());
  EXPECT_NE(s.lf(0).dof(), own.dof());
  EXPECT_EQ(values(s.lf(0)), std::vector<double>(24, 1.5));
  s.update();
  EXPECT_TRUE(s.lf(1).internal_dofmap());
  // The lags do not share a numbering with each other either, so each one's dofmap lives and dies
  // with that lag.
  EXPECT_NE(s.lf(1).dof(), s.lf(0).dof());
}

TEST_F(FieldSeries, ListGrowsByAppendAndChecksIndices) {
  field_series_t a, b, c;
  a.init(u, 1);
  b.init(u, 2);
  c.init(u, 3);
  field_series_list_t l;
  EXPECT_EQ(l.size(), 0);
  EXPECT_FATAL(l.get(0), "Field series list index out of bounds");
  l.init(2);
  EXPECT_EQ(l.capacity(), 2);
  l.append(a);
  l.append(b);
  EXPECT_EQ(l.capacity(), 2);
  // Two appends fit the capacity given to init; the third exceeds it and the list grows to 3, with
  // the earlier entries still in order.
  l.append(c);
  ASSERT_EQ(l.size(), 3);
  EXPECT_EQ(l.capacity(), 3);
  EXPECT_EQ(l.get(0), &a);
  EXPECT_EQ(l.get(1), &b);
  EXPECT_EQ(l.get(2), &c);
  EXPECT_FATAL(l.get(-1), "Field series list index out of bounds");
  EXPECT_FATAL(l.get(3), "Field series list index out of bounds");
  EXPECT_FATAL(l.init(0), "Field series list capacity must be positive");
  l.free();
  EXPECT_EQ(l.size(), 0);
  // The list holds pointers, so freeing it leaves the series and their lags intact.
  EXPECT_EQ(c.size(), 3);

  field_series_list_t fresh;  // never initialised: an append makes the first slot
  fresh.append(b);
  EXPECT_EQ(fresh.size(), 1);
  EXPECT_EQ(fresh.get(0), &b);
}
