#include "field/field_array.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fatal.hpp"
#include "support/field_fixture.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

struct FieldArray : ::testing::Test {
  mesh_t msh;
  space_t Xh = test::make_space(2, 2, 2);
  dofmap_t dm;
  field_t u, v;
  void SetUp() override {
    test::make_mesh(msh, 2);
    dm.init(msh, Xh);
    u.init_external_dof(dm, "u");
    v.init_internal_dof(msh, Xh, "v");
    for (int32_t i = 0; i < u.size(); ++i) {
      u.x()[i] = 1.0 + i;
      v.x()[i] = -0.5 * i;
    }
  }
};

}  // namespace

TEST_F(FieldArray, ItemsAreCopiesThatStayPut) {
  field_array_t a;
  a.free();  // never initialised: nothing to do
  a.init(0);
  EXPECT_EQ(a.size(), 0);
  a.append(u);
  ASSERT_EQ(a.size(), 1);

  field_t* item = a.get_by_index(0);
  ASSERT_NE(item, nullptr);
  EXPECT_NE(item, &u);
  EXPECT_NE(a.x(0), u.x());
  EXPECT_EQ(test::values(*item), test::values(u));
  EXPECT_EQ(a.name(0), "u");
  EXPECT_EQ(a.dof(0), &dm);  // a borrowed dofmap is shared, an owned one rebuilt
  EXPECT_FALSE(a.internal_dofmap(0));
  EXPECT_EQ(a.item_size(0), 16);
  EXPECT_EQ(a.space(0), &Xh);
  EXPECT_EQ(a.msh(0), &msh);
  EXPECT_EQ(a.x_d(0), nullptr);
  const std::vector<double> before = test::values(u);
  u.x()[3] = 99.0;
  EXPECT_EQ(test::values(*a.get_by_index(0)), before);

  // Growing moves the items, not their fields: earlier value arrays keep their addresses.
  const double* x0 = a.x(0);
  for (int k = 0; k < 9; ++k) a.append(v);
  ASSERT_EQ(a.size(), 10);
  EXPECT_EQ(a.x(0), x0);
  EXPECT_EQ(a.get_by_index(0), item);
  EXPECT_TRUE(a.internal_dofmap(9));
  EXPECT_NE(a.dof(9), v.dof());
  EXPECT_EQ(test::values(*a.get_by_index(9)), test::values(v));
  EXPECT_NE(a.x(8), a.x(9));

  // An item appended from the array itself is a copy as well.
  a.append(*a.get_by_index(0));
  EXPECT_EQ(test::values(*a.get_by_index(10)), before);
  a.free();
  EXPECT_EQ(a.size(), 0);
  a.free();
}

TEST_F(FieldArray, AssignReleasesTheEarlierField) {
  field_array_t a;
  a.init(2);
  EXPECT_EQ(a.get_by_index(0), nullptr);
  a.assign_to_field(0, u);
  const field_wrapper_t earlier = a.item(0);  // keeps the record alive to look at it
  ASSERT_TRUE(earlier.field()->allocated());
  a.assign_to_field(0, v);
  EXPECT_FALSE(earlier.field()->allocated());
  EXPECT_EQ(earlier.field()->name(), "");
  EXPECT_EQ(test::values(*a.get_by_index(0)), test::values(v));
  EXPECT_EQ(a.name(0), "v");

  field_wrapper_t w;
  w.init_field(u);
  a.assign_to_field_wrapper(1, w);
  EXPECT_NE(a.get_by_index(1), w.field());
  EXPECT_EQ(test::values(*a.get_by_index(1)), test::values(u));

  // An item set from its own field keeps its values.
  a.assign_to_field(1, *a.get_by_index(1));
  EXPECT_EQ(test::values(*a.get_by_index(1)), test::values(u));

  // init on a used array releases every field first.
  const field_wrapper_t held = a.item(1);
  a.init(1);
  EXPECT_FALSE(held.field()->allocated());
  EXPECT_EQ(a.size(), 1);
  EXPECT_EQ(a.get_by_index(0), nullptr);
}

TEST_F(FieldArray, LookupByNameUsesEightyCharacters) {
  const std::string p80(80, 'L');
  field_t long1, long2, dup;
  long1.init_external_dof(dm, p80 + "xyz");
  long2.init_external_dof(dm, p80 + "q");
  dup.init_external_dof(dm, "u");
  field_array_t a;
  a.append(long1);
  a.append(u);
  a.append(long2);
  a.append(dup);
  EXPECT_EQ(a.name(0), p80);
  struct lookup_case {
    std::string name;
    int32_t item;  // -1: not found
  };
  const std::vector<lookup_case> cases = {
      {"u", 1},          // exact; of the duplicates the first wins
      {"u     ", 1},     // trailing blanks
      {p80, 0},          // the first 80 characters; the 81st is not compared
      {p80 + "  ", 0},   //
      {p80 + "q", -1},   // a longer name never equals an 80-character one
      {p80 + "x", -1},   //
      {" u", -1},        // leading blanks count
      {"U", -1},         // case counts
  };
  for (const lookup_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.item >= 0) {
      EXPECT_EQ(a.get_by_name(c.name), a.get_by_index(c.item));
    } else {
      test::stdio_capture cap;
      EXPECT_FATAL(a.get_by_name(c.name), "No field with name " + c.name + " found in list");
      cap.finish();
    }
  }
}

TEST_F(FieldArray, MissingNameListsTheContents) {
  field_array_t a;
  a.append(u);
  a.append(v);
  test::stdio_capture cap;
  EXPECT_FATAL(a.get_by_name("nope  "), "No field with name nope found in list");
  const auto r = cap.finish();
  const std::string pad(79, ' ');
  EXPECT_EQ(r.err, " Current field list contents:\n - u" + pad + "\n - v" + pad +
                       "\n *** ERROR: No field with name nope found in list ***\n");
}
