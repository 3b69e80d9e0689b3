/*
 * Exercises a list whose slots point at fields owned elsewhere, so reads and writes through the
 * list reach the original fields. The fixture builds two borrowed-dofmap fields and one that owns
 * its dofmap, and the tests compare addresses rather than values to show that nothing is copied.
 * Slots start null after init and are filled by append or by the assign calls. Lookup by name
 * skips null slots, ignores trailing blanks and stops with a listing when nothing matches.
 */
#include "field/field_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fatal.hpp"
#include "support/field_fixture.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

struct FieldList : ::testing::Test {
  mesh_t msh;
  space_t Xh = test::make_space(2, 2, 2);
  dofmap_t dm;
  field_t u, v, w;
  void SetUp() override {
    test::make_mesh(msh, 2);
    dm.init(msh, Xh);
    u.init_external_dof(dm, "u");
    v.init_internal_dof(msh, Xh, "v");
    w.init_external_dof(dm, "w");
  }
};

}  // namespace

TEST_F(FieldList, InitAppendAndAssign) {
  field_list_t l;
  EXPECT_EQ(l.size(), 0);
  l.free();
  l.init(3);
  ASSERT_EQ(l.size(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(l.get_by_index(i), nullptr);
  // Append adds a slot behind the existing ones even when those are still null: after init(3) the
  // new field lands at index 3 and slot 0 stays empty.
  l.append(u);
  ASSERT_EQ(l.size(), 4);
  EXPECT_EQ(l.get_by_index(3), &u);
  EXPECT_EQ(l.get_by_index(0), nullptr);

  // The three assign calls take a field, a raw pointer and a pointer wrapper; each leaves the slot
  // pointing at the caller's field.
  l.assign_to_field(0, v);
  l.assign_to_ptr(1, &w);
  field_ptr_t p;
  p.init(u);
  l.assign_to_field_ptr(2, p);
  EXPECT_EQ(l.get_by_index(0), &v);
  EXPECT_EQ(l.get_by_index(1), &w);
  EXPECT_EQ(l.get_by_index(2), &u);
  // Null slots are skipped by the lookup.
  field_list_t gaps;
  gaps.init(2);
  gaps.append(w);
  EXPECT_EQ(gaps.get_by_name("w"), &w);

  field_list_t m;
  m.append(u);
  m.append(v);
  m.append(w);
  ASSERT_EQ(m.size(), 3);
  EXPECT_EQ(m.get_by_index(0), &u);
  EXPECT_EQ(m.get_by_index(1), &v);
  EXPECT_EQ(m.get_by_index(2), &w);
  m.init(0);
  EXPECT_EQ(m.size(), 0);
  m.free();
  EXPECT_EQ(u.name(), "u");  // the fields are not touched
}

TEST_F(FieldList, AccessorsAndSharedCopies) {
  field_list_t a;
  a.append(u);
  a.append(v);
  EXPECT_EQ(a.x(0), u.x());
  EXPECT_EQ(a.x_d(0), nullptr);
  EXPECT_EQ(a.dof(0), &dm);
  EXPECT_EQ(a.msh(1), &msh);
  EXPECT_EQ(a.space(1), &Xh);
  EXPECT_FALSE(a.internal_dofmap(0));
  EXPECT_TRUE(a.internal_dofmap(1));
  EXPECT_EQ(a.item_size(1), 16);
  EXPECT_EQ(a.name(1), "v");

  field_list_t b;
  b.append(w);
  // Assigning replaces the earlier contents instead of adding to them: b held w and now has just
  // a's two pointers.
  b.assign_to_list(a);
  ASSERT_EQ(b.size(), 2);
  EXPECT_EQ(b.get_by_index(0), &u);
  EXPECT_EQ(b.get_by_index(1), &v);
  // Both lists point at the same v, so a value written through b is read back through a.
  b.x(1)[5] = 9.0;
  EXPECT_EQ(a.get_by_index(1)->x()[5], 9.0);
}

TEST_F(FieldList, LookupByName) {
  field_t longname;
  // Names are kept to 80 characters. This 90-character name is stored as its 80 leading L's, so a
  // lookup with those 80 succeeds, while one with the full 90 matches nothing.
  const std::string n90 = std::string(80, 'L') + std::string(10, 'x');
  longname.init_external_dof(dm, n90);
  field_list_t l;
  l.append(u);
  l.append(longname);
  EXPECT_EQ(l.get_by_name("u"), &u);
  EXPECT_EQ(l.get_by_name("u    "), &u);
  EXPECT_EQ(l.get_by_name(std::string(80, 'L')), &longname);
  EXPECT_EQ(l.name(1), std::string(80, 'L'));
  for (const std::string& miss : {std::string(" u"), std::string("U"), n90}) {
    SCOPED_TRACE(miss);
    test::stdio_capture cap;
    EXPECT_FATAL(l.get_by_name(miss), "No field with name " + miss + " found in list");
    cap.finish();
  }
}

TEST_F(FieldList, MissingNameListsEverySlot) {
  field_t padded;
  // The trailing blanks do not widen the listing: the name still prints as "v" plus 79 blanks, 80
  // characters in all.
  padded.init_external_dof(dm, "v    ");
  field_list_t l;
  l.init(1);  // an unassigned slot is skipped and listed with a blank name
  l.append(u);
  l.append(padded);
  test::stdio_capture cap;
  EXPECT_FATAL(l.get_by_name("w"), "No field with name w found in list");
  const auto r = cap.finish();
  const std::string pad(79, ' ');
  EXPECT_EQ(r.err, " Current field list contents:\n - " + std::string(80, ' ') + "\n - u" + pad +
                       "\n - v" + pad + "\n *** ERROR: No field with name w found in list ***\n");
}

TEST(FieldListSync, OnlyTheLastItemGetsTheCallersSync) {
  std::vector<bool> flags;
  // With three items, indices 0 and 1 get false whatever the caller asked for, and index 2 passes
  // the caller's flag through.
  for (int32_t i = 0; i < 3; ++i) flags.push_back(field_list_t::item_sync(i, 3, true));
  EXPECT_EQ(flags, (std::vector<bool>{false, false, true}));
  EXPECT_FALSE(field_list_t::item_sync(2, 3, false));
  field_list_t empty;
  empty.copy_from(1, true);  // nothing to do
}
