#include "field/field.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/field_fixture.hpp"

using namespace vork;
using vork::test::values;

namespace {

// Two meshes of 48 and 24 points (6 and 3 elements) and two space objects of the same shape.
struct Fields : ::testing::Test {
  mesh_t m4, m2;
  space_t Xh = test::make_space(2, 2, 2);
  space_t Yh = test::make_space(2, 2, 2);
  dofmap_t dm;  // Xh on m4
  void SetUp() override {
    test::make_mesh(m4, 6);
    test::make_mesh(m2, 3);
    dm.init(m4, Xh);
  }
  // A field "src" on Xh and m4 holding base, base + 1, ...; with its own dofmap or on dm.
  void init_source(field_t& src, bool owns, double base) {
    if (owns) {
      src.init_internal_dof(m4, Xh, "src");
    } else {
      src.init_external_dof(dm, "src");
    }
    fill_ramp(src, base);
  }
  static void fill_ramp(field_t& f, double base) {
    for (int32_t i = 0; i < f.size(); ++i) f.x()[i] = base + i;
  }
};

}  // namespace

TEST_F(Fields, InitialisersGiveZeroFieldsNamedField) {
  field_t a;
  a.init_internal_dof(m4, Xh);
  EXPECT_EQ(a.name(), "Field");
  EXPECT_TRUE(a.internal_dofmap());
  ASSERT_EQ(a.size(), 48);
  EXPECT_EQ(values(a), std::vector<double>(48, 0.0));
  EXPECT_EQ(a.Xh(), &Xh);
  EXPECT_EQ(a.msh(), &m4);
  ASSERT_NE(a.dof(), nullptr);
  EXPECT_EQ(a.dof()->msh, &m4);
  EXPECT_EQ(a.x_d(), nullptr);

  field_t b;
  b.init_external_dof(dm, "b");
  EXPECT_EQ(b.name(), "b");
  EXPECT_FALSE(b.internal_dofmap());
  EXPECT_EQ(b.dof(), &dm);
  EXPECT_EQ(b.Xh(), &Xh);
  EXPECT_EQ(b.msh(), &m4);
  EXPECT_EQ(values(b), std::vector<double>(48, 0.0));

  // Initialising again starts over on the new mesh, with the old values gone.
  a = 1.0;
  a.init_internal_dof(m2, Yh, "again");
  EXPECT_EQ(a.size(), 24);
  EXPECT_EQ(a.Xh(), &Yh);
  EXPECT_EQ(values(a), std::vector<double>(24, 0.0));
  b.init_internal_dof(m2, Xh);
  EXPECT_TRUE(b.internal_dofmap());
  EXPECT_NE(b.dof(), &dm);
  EXPECT_EQ(dm.size(), 48);  // the borrowed dofmap was left alone
}

TEST_F(Fields, NamesAreCutTo256) {
  const std::string longer(300, 'n');
  field_t f;
  f.init_external_dof(dm, longer);
  EXPECT_EQ(f.name(), longer.substr(0, 256));
  f.init_external_dof(dm, "padded   ");
  EXPECT_EQ(f.name(), "padded");
}

TEST_F(Fields, PointIndexRunsFirstIndexFastest) {
  field_t f;
  f.init_external_dof(dm);
  f.x(1, 0, 1, 3) = 7.0;  // 1 + 2*(0 + 2*(1 + 2*3))
  EXPECT_EQ(f.x()[1 + 2 * (0 + 2 * (1 + 2 * 3))], 7.0);
  EXPECT_EQ(f.x()[29], 7.0);
}

TEST_F(Fields, FreeBlanksAndLeavesABorrowedDofmap) {
  field_t never;
  never.free();
  never.free();
  EXPECT_EQ(never.name(), "");
  EXPECT_FALSE(never.allocated());
  EXPECT_EQ(never.dof(), nullptr);
  EXPECT_EQ(never.size(), 0);

  field_t a, b;
  a.init_external_dof(dm, "a");
  b.init_external_dof(dm, "b");
  a.free();
  EXPECT_EQ(a.name(), "");
  EXPECT_FALSE(a.allocated());
  EXPECT_EQ(a.Xh(), nullptr);
  EXPECT_EQ(a.msh(), nullptr);
  EXPECT_EQ(a.dof(), nullptr);
  EXPECT_EQ(dm.size(), 48);
  EXPECT_EQ(dm.msh, &m4);
  EXPECT_EQ(dm.Xh, &Xh);
  EXPECT_EQ(b.size(), 48);
  a.free();
  EXPECT_EQ(a.name(), "");
}

TEST_F(Fields, ScalarAndFieldArithmetic) {
  field_t f, g;
  f.init_external_dof(dm);
  g.init_external_dof(dm);
  f = 2.5;
  EXPECT_EQ(values(f), std::vector<double>(48, 2.5));
  f.add_scalar(1.0);
  EXPECT_EQ(values(f), std::vector<double>(48, 3.5));
  g = 0.5;
  f.add_field(g);
  EXPECT_EQ(values(f), std::vector<double>(48, 4.0));
  EXPECT_EQ(values(g), std::vector<double>(48, 0.5));
}

TEST_F(Fields, AssignmentCases) {
  struct assign_case {
    const char* what;
    bool source_owns;
    std::function<void(field_t&)> prepare_target;
    bool keeps_storage;
    std::string expected_name;
  };
  const std::vector<assign_case> cases = {
      {"default target, owning source", true, [](field_t&) {}, false, "src"},
      {"default target, borrowing source", false, [](field_t&) {}, false, "src"},
      {"same space, owning source", true, [&](field_t& t) { t.init_external_dof(dm, "keep"); },
       true, "keep"},
      {"same space, borrowing source", false,
       [&](field_t& t) { t.init_internal_dof(m4, Xh, "keep"); }, true, "keep"},
      {"same space, blank name", false, [&](field_t& t) { t.init_external_dof(dm, ""); }, true,
       "src"},
      {"other space object", false, [&](field_t& t) { t.init_internal_dof(m4, Yh, "t"); }, false,
       "src"},
      {"other space object, owning source", true,
       [&](field_t& t) { t.init_internal_dof(m2, Yh, "t"); }, false, "src"},
  };
  for (const assign_case& c : cases) {
    SCOPED_TRACE(c.what);
    field_t src;
    init_source(src, c.source_owns, 10.0);
    field_t t;
    c.prepare_target(t);
    const double* before = t.x();
    t = src;
    EXPECT_EQ(t.Xh(), &Xh);
    EXPECT_EQ(t.msh(), &m4);
    EXPECT_EQ(t.name(), c.expected_name);
    EXPECT_EQ(values(t), values(src));
    EXPECT_EQ(t.internal_dofmap(), c.source_owns);
    if (c.source_owns) {
      EXPECT_NE(t.dof(), src.dof());  // a numbering of its own, rebuilt
      EXPECT_EQ(t.dof()->size(), 48);
      EXPECT_EQ(t.dof()->Xh, &Xh);
    } else {
      EXPECT_EQ(t.dof(), src.dof());  // shared
    }
    if (c.keeps_storage) EXPECT_EQ(t.x(), before);
    EXPECT_EQ(src.name(), "src");
    EXPECT_EQ(src.internal_dofmap(), c.source_owns);
  }

  // The wrapper owns a dofmap exactly when the source does.
  for (bool owns : {true, false}) {
    SCOPED_TRACE(owns ? "wrapper of an owning source" : "wrapper of a borrowing source");
    field_t src;
    init_source(src, owns, 1.0);
    field_wrapper_t w;
    w.init_field(src);
    ASSERT_NE(w.field(), nullptr);
    EXPECT_NE(w.field(), &src);
    EXPECT_EQ(values(*w.field()), values(src));
    EXPECT_EQ(w.field()->name(), "src");
    EXPECT_EQ(w.field()->internal_dofmap(), owns);
    EXPECT_EQ(w.field()->dof() == src.dof(), !owns);
  }
}

// The same space object on a mesh of another element count: the target's storage is too
// small for the source's values and is replaced rather than overrun.
TEST_F(Fields, AssignmentResizesStorageForAnotherMesh) {
  dofmap_t small;
  small.init(m2, Xh);
  field_t t, src;
  t.init_external_dof(small, "t");
  src.init_external_dof(dm, "src");
  fill_ramp(src, 0.0);
  t = src;
  EXPECT_EQ(t.size(), 48);
  EXPECT_EQ(t.msh(), &m4);
  EXPECT_EQ(t.name(), "t");
  EXPECT_EQ(values(t), values(src));
  // And back to the smaller mesh.
  field_t s2;
  s2.init_external_dof(small, "s2");
  s2 = 3.0;
  t = s2;
  EXPECT_EQ(values(t), std::vector<double>(24, 3.0));
}

// A source that borrows the target's own dofmap: the target keeps owning it, and the source's
// numbering stays valid.
TEST_F(Fields, AssignmentFromAFieldOnTheTargetsDofmap) {
  field_t owner, on_it;
  owner.init_internal_dof(m4, Xh, "owner");
  on_it.init_external_dof(*owner.dof(), "on_it");
  on_it = 4.0;
  dofmap_t* d = owner.dof();
  owner = on_it;
  EXPECT_TRUE(owner.internal_dofmap());
  EXPECT_EQ(owner.dof(), d);
  EXPECT_EQ(on_it.dof(), d);
  EXPECT_EQ(d->size(), 48);
  EXPECT_EQ(values(owner), std::vector<double>(48, 4.0));
  owner = owner;  // self-assignment changes nothing
  EXPECT_EQ(values(owner), std::vector<double>(48, 4.0));
}

TEST_F(Fields, WrapperLifeCycle) {
  field_wrapper_t empty;
  empty.free();
  EXPECT_EQ(empty.field(), nullptr);

  field_wrapper_t w;
  w.init_internal_dof(m2, Xh, "w");
  EXPECT_EQ(w.field()->name(), "w");
  EXPECT_TRUE(w.field()->internal_dofmap());
  field_wrapper_t copy = w;  // designates the same field
  EXPECT_EQ(copy.field(), w.field());
  w.init_external_dof(dm);
  EXPECT_EQ(w.field()->name(), "Field");
  EXPECT_EQ(w.field()->dof(), &dm);
  // The copy still designates the old field, which re-initialising w released.
  EXPECT_EQ(copy.field()->name(), "");
  EXPECT_FALSE(copy.field()->allocated());
  copy.free();
  EXPECT_EQ(copy.field(), nullptr);
  w.free();
  EXPECT_EQ(w.field(), nullptr);
}
