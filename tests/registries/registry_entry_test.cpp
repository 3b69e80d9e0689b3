/*
 * Checks the life of a single registry entry, which is either empty or holds one object or scalar
 * whose kind was fixed by the initialiser that filled it. The tests fill an entry, read it back
 * through the getter of its kind, then free it or move it into another entry. Getters stop on an
 * entry of another kind, and initialisers stop on one that already holds something, so an entry
 * has to be freed before it is filled again. The fixture supplies the dofmap that the field
 * entries need.
 */
#include "registries/registry_entry.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fatal.hpp"
#include "support/field_fixture.hpp"

using namespace vork;

namespace {

struct RegistryEntry : ::testing::Test {
  mesh_t msh;
  space_t Xh = test::make_space(2, 2, 2);
  dofmap_t dm;
  void SetUp() override {
    test::make_mesh(msh, 1);
    dm.init(msh, Xh);
  }
};

}  // namespace

TEST_F(RegistryEntry, GettersCheckTheKind) {
  registry_entry_t empty;
  EXPECT_FALSE(empty.is_allocated());
  EXPECT_EQ(empty.get_type(), "");
  // Closures let one loop try the getters in turn. The string beside each serves twice in the
  // expected message: as the suffix of the getter's name and as the kind that was asked for.
  const std::vector<std::pair<std::function<void()>, std::string>> getters = {
      {[&] { empty.get_field(); }, "field"},
      {[&] { empty.get_matrix(); }, "matrix"},
      {[&] { empty.get_vector(); }, "vector"},
      {[&] { empty.get_host_array(); }, "host_array"},
      {[&] { empty.get_device_array(); }, "device_array"},
      {[&] { empty.get_integer_scalar(); }, "integer_scalar"},
      {[&] { empty.get_real_scalar(); }, "real_scalar"},
  };
  for (const auto& [call, kind] : getters) {
    EXPECT_FATAL(call(),
                 "registry_entry::get_" + kind + ": Registry entry is not of type '" + kind + "'.");
  }
  registry_entry_t v;
  v.init_register_vector(3);
  EXPECT_EQ(v.get_type(), "vector");
  EXPECT_EQ(v.get_vector().size(), 3);
  // An entry that does hold something is refused in the same way when the kind differs, so the
  // getter compares kinds and does not merely test for emptiness.
  EXPECT_FATAL(v.get_field(), "registry_entry::get_field: Registry entry is not of type 'field'.");
}

TEST_F(RegistryEntry, InitialisersRefuseAHoldingEntry) {
  registry_entry_t e;
  e.init_register_vector(2, "v");
  // The vector initialiser is in the table although the entry already holds a vector: the refusal
  // depends on the entry being occupied, not on a change of kind.
  const std::vector<std::pair<std::function<void()>, std::string>> inits = {
      {[&] { e.init_register_field(dm, "f"); }, "init_register_field"},
      {[&] { e.init_register_matrix(1, 1); }, "init_register_matrix"},
      {[&] { e.init_register_vector(2); }, "init_register_vector"},
      {[&] { e.init_register_host_array(2); }, "init_register_host_array"},
      {[&] { e.init_register_device_array(2); }, "init_register_device_array"},
      {[&] { e.init_register_integer_scalar(1); }, "init_register_integer_scalar"},
      {[&] { e.init_register_real_scalar(1.0); }, "init_register_real_scalar"},
  };
  for (const auto& [call, op] : inits) {
    EXPECT_FATAL(call(), op + ": Register entry is already allocated.");
  }
  e.free_register();
  // The second call meets an empty entry and has to do nothing.
  e.free_register();
  EXPECT_FALSE(e.is_allocated());
  EXPECT_EQ(e.get_name(), "");
  e.init_register_integer_scalar(4);
  EXPECT_EQ(e.get_integer_scalar(), 4);
  // The name "v" went with the vector, and an initialiser called without a name leaves it empty.
  EXPECT_EQ(e.get_name(), "");
}

TEST_F(RegistryEntry, NamesAndObjects) {
  registry_entry_t f;
  f.init_register_field(dm, std::string(90, 'f'));
  // The entry cuts its name to 80 characters, so 90 letters come back as 80.
  EXPECT_EQ(f.get_name(), std::string(80, 'f'));
  EXPECT_EQ(f.get_field().name(), std::string(90, 'f'));  // the field's own 256 characters
  EXPECT_EQ(f.get_field().dof(), &dm);
  EXPECT_FALSE(f.get_field().internal_dofmap());

  registry_entry_t u;
  u.init_register_field(dm, "u  ");
  EXPECT_EQ(u.get_name(), "u");
  // Trailing blanks are dropped from the name of the entry and from that of the field.
  EXPECT_EQ(u.get_field().name(), "u");

  registry_entry_t m;
  m.init_register_matrix(2, 3, "m");
  EXPECT_EQ(m.get_name(), "m");
  // The name given for a matrix stays with the entry and is not passed on to the matrix, unlike
  // that of a field.
  EXPECT_EQ(m.get_matrix().name(), "");
  EXPECT_EQ(m.get_matrix().size(), 6);

  registry_entry_t h;
  h.init_register_host_array(4);
  EXPECT_EQ(h.get_host_array().size(), 4);
  EXPECT_EQ(h.get_host_array().x()[3], 0.0);

  registry_entry_t d;
  EXPECT_FATAL(d.init_register_device_array(4),
               "Device array cannot be initialized when VORK_BCKND_DEVICE is not set to 1");
  // The refusal comes before the entry is marked as filled, so it can still be used.
  EXPECT_FALSE(d.is_allocated());
}

// Objects and scalar values keep their addresses when their entry moves.
TEST_F(RegistryEntry, MoveKeepsEveryAddress) {
  registry_entry_t f, v, r, i;
  f.init_register_field(dm, "f");
  v.init_register_vector(2, "v");
  r.init_register_real_scalar(2.5, "r");
  i.init_register_integer_scalar(7, "i");
  field_t* fp = &f.get_field();
  vector_t* vp = &v.get_vector();
  double& rr = r.get_real_scalar();
  int32_t& ir = i.get_integer_scalar();

  registry_entry_t df, dv, dr, di;
  // The four moves cover the three ways to move an entry: the named method, move assignment and
  // move construction.
  df.move_from_registry_entry(f);
  dv = std::move(v);
  registry_entry_t mr(std::move(r));
  di.move_from_registry_entry(i);
  EXPECT_EQ(&df.get_field(), fp);
  EXPECT_EQ(&dv.get_vector(), vp);
  EXPECT_EQ(&mr.get_real_scalar(), &rr);
  EXPECT_EQ(&di.get_integer_scalar(), &ir);
  // Writing through the reference taken before the move and reading through the new entry shows
  // that both reach the same storage.
  rr = 3.5;
  EXPECT_EQ(mr.get_real_scalar(), 3.5);
  EXPECT_EQ(df.get_name(), "f");
  EXPECT_EQ(di.get_type(), "integer_scalar");
  for (registry_entry_t* src : {&f, &v, &r, &i}) {
    EXPECT_FALSE(src->is_allocated());
    EXPECT_EQ(src->get_name(), "");
    EXPECT_EQ(src->get_type(), "");
  }
  // Moving from an empty entry leaves the destination as it was.
  df.move_from_registry_entry(f);
  // The first move emptied f, so this second one has nothing to hand over and df still holds the
  // original field.
  EXPECT_EQ(&df.get_field(), fp);
}
