/*
 * Checks the registry that stores fields, vectors, matrices and scalars under names, on top of the
 * slots it grows by a fixed step. Names are unique within a kind, aliases stand for another name
 * without having a kind, and a failed lookup prints the contents before it stops. References
 * handed out must stay valid while entries are added, which the growth test follows across two
 * enlargements. Fields can also carry an owner and a refusal text, which decide who may take a
 * field that already exists.
 */
#include "registries/registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/log.hpp"
#include "support/fatal.hpp"
#include "support/field_fixture.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

struct Registry : ::testing::Test {
  mesh_t msh;
  space_t Xh = test::make_space(2, 2, 1);
  // Both maps are built from the same mesh and space, so tests tell them apart by address: a field
  // whose dof() is still &dm was not rebuilt on other.
  dofmap_t dm, other;
  registry_t reg;
  void SetUp() override {
    test::make_mesh(msh, 2, 2);  // 2-D: the space has one point in z
    dm.init(msh, Xh);
    other.init(msh, Xh);
    reg.init();
  }
};

std::string dashes(int n) { return std::string(static_cast<std::size_t>(n), '-'); }

}  // namespace

TEST_F(Registry, GrowthKeepsReferences) {
  // These are the sizes that init gives when called without arguments.
  EXPECT_EQ(reg.get_size(), 25);
  EXPECT_EQ(reg.get_expansion_size(), 5);
  std::vector<void*> objects;
  // The three kinds take turns to fill the 25 slots: i = 0, 3, ..., 24 gives 9 fields, and the
  // other two remainders give 8 vectors and 8 matrices.
  for (int i = 0; i < 25; ++i) {
    const std::string n = "e" + std::to_string(i);
    if (i % 3 == 0) {
      reg.add_field(dm, n);
      objects.push_back(&reg.get_field_by_name(n));
    } else if (i % 3 == 1) {
      reg.add_vector(4, n);
      objects.push_back(&reg.get_vector_by_name(n));
    } else {
      reg.add_matrix(2, 2, n);
      objects.push_back(&reg.get_matrix_by_name(n));
    }
  }
  // This is entry 26 and the 25 slots are full, so the registry grows by 5 to 30. The integers
  // below are entries 27 to 31, and the last of them forces the step to 35.
  reg.add_real_scalar(1.5, "r");
  double& r = reg.get_real_scalar_by_name("r");
  EXPECT_EQ(reg.get_size(), 30);
  for (int i = 0; i < 5; ++i) reg.add_integer_scalar(i, "i" + std::to_string(i));
  EXPECT_EQ(reg.get_size(), 35);
  EXPECT_EQ(reg.n_entries(), 31);
  for (int i = 0; i < 25; ++i) {
    const std::string n = "e" + std::to_string(i);
    // The addresses are compared as void pointers because the objects are of three unrelated
    // types.
    void* now = i % 3 == 0   ? static_cast<void*>(&reg.get_field_by_name(n))
                : i % 3 == 1 ? static_cast<void*>(&reg.get_vector_by_name(n))
                             : static_cast<void*>(&reg.get_matrix_by_name(n));
    EXPECT_EQ(now, objects[i]) << n;
  }
  // A scalar reference kept across growth still designates the value.
  r = 4.0;
  EXPECT_EQ(reg.get_real_scalar_by_name("r"), 4.0);
  EXPECT_EQ(reg.get_field_by_name("e0").name(), "e0");
  EXPECT_EQ(reg.n_fields(), 9);
  EXPECT_EQ(reg.n_vectors(), 8);
  EXPECT_EQ(reg.n_matrices(), 8);
  EXPECT_EQ(reg.n_real_scalars(), 1);
  EXPECT_EQ(reg.n_integer_scalars(), 5);

  registry_t small;
  small.init(0);
  EXPECT_EQ(small.get_size(), 0);
  // With no slot at all, the first entry makes the registry grow by the default step of 5.
  small.add_integer_scalar(1, "one");
  EXPECT_EQ(small.get_size(), 5);
  registry_t stuck;
  stuck.init(1, 0);  // an expansion size below 1 still gives a slot
  stuck.add_integer_scalar(1, "a");
  // The first scalar used up the only slot, so this one cannot be stored unless the registry
  // grows.
  stuck.add_integer_scalar(2, "b");
  EXPECT_EQ(stuck.get_integer_scalar_by_name("b"), 2);
}

TEST_F(Registry, NamesPerKindAndRefusals) {
  reg.add_field(dm, "u");
  // The same name may be used once in each kind, so this vector does not clash with the field.
  reg.add_vector(3, "u");
  EXPECT_EQ(reg.n_fields(), 1);
  EXPECT_EQ(reg.n_vectors(), 1);
  EXPECT_EQ(reg.get_vector_by_name("u").size(), 3);
  // Trailing blanks in the requested name are ignored.
  EXPECT_EQ(reg.get_field_by_name("u  ").dof(), &dm);
  EXPECT_TRUE(reg.entry_exists("u"));
  EXPECT_FALSE(reg.matrix_exists("u"));
  EXPECT_FATAL(reg.add_field(dm, "u"), "Field with name u is already registered");
  EXPECT_FATAL(reg.add_vector(3, "u"), "Vector with name u is already registered");
  reg.add_matrix(1, 1, "m");
  EXPECT_FATAL(reg.add_matrix(1, 1, "m"), "Matrix with name m is already registered");
  reg.add_integer_scalar(1, "s");
  EXPECT_FATAL(reg.add_integer_scalar(1, "s"), "Scalar with name s is already registered");
  reg.add_real_scalar(1.0, "s");  // another kind
  EXPECT_FATAL(reg.add_real_scalar(1.0, "s"), "Scalar with name s is already registered");
  field_t& first = reg.get_field_by_name("u");
  // With the third argument true, an existing name is accepted silently: no entry is added, and
  // the field keeps its first dofmap although another one is passed.
  reg.add_field(other, "u", true);
  EXPECT_EQ(&reg.get_field_by_name("u"), &first);
  EXPECT_EQ(first.dof(), &dm);
  // The five are field u, vector u, matrix m and the two scalars s. Neither the refused calls nor
  // the ignored one left an entry behind.
  EXPECT_EQ(reg.n_entries(), 5);
}

TEST_F(Registry, Aliases) {
  reg.add_field(dm, "u");
  reg.add_alias("a", "u");
  // An alias may point to another alias; looking up b goes through a to u.
  reg.add_alias("b", "a");
  EXPECT_EQ(reg.n_aliases(), 2);
  EXPECT_EQ(&reg.get_field_by_name("a"), &reg.get_field_by_name("u"));
  EXPECT_EQ(&reg.get_field_by_name("b"), &reg.get_field_by_name("u"));
  EXPECT_TRUE(reg.field_exists("a"));
  EXPECT_TRUE(reg.vector_exists("a"));  // an alias carries no kind
  // The positive answer above comes from the alias, which does not count as a vector.
  EXPECT_EQ(reg.n_vectors(), 0);
  // An alias takes its name out of use for new fields as well.
  EXPECT_FATAL(reg.add_field(dm, "a"), "Field with name a is already registered");
  EXPECT_FATAL(reg.add_alias("a", "u"),
               "Cannot create alias. Entry a already exists in the registry");
  EXPECT_FATAL(reg.add_alias("y", "x"),
               "Cannot create alias. Entry x could not be found in the registry");
  reg.add_alias("dotted.name", "u");  // names are flat, never paths
  EXPECT_EQ(&reg.get_field_by_name("dotted.name"), &reg.get_field_by_name("u"));

  reg.add_vector(2, "w");
  reg.add_alias("v", "w");
  test::log_capture log;
  // The alias is resolved before the kind is looked at, so the message names w, the target, and
  // not v. The entry w exists but is a vector.
  EXPECT_FATAL(reg.get_field_by_name("v"), "Field w could not be found in the registry");
  const std::string text = log.finish();
  EXPECT_NE(text.find("Registry Contents"), std::string::npos);
  // The printed numbers follow the order of adding and start at 1. The aliases take no number, so
  // w is 2 although several were added before it.
  EXPECT_NE(text.find("    [   1] u\n"), std::string::npos);
  EXPECT_NE(text.find("    [   2] w\n"), std::string::npos);
}

TEST_F(Registry, NotFoundMessages) {
  registry_t empty;
  // Failed lookups write the registry contents to the log, and the capture collects that output.
  test::log_capture log;
  EXPECT_FATAL(empty.get_field_by_name("f"), "Field f could not be found in the registry");
  EXPECT_FATAL(empty.get_vector_by_name("v"), "Vector v could not be found in the registry");
  EXPECT_FATAL(empty.get_matrix_by_name("m"), "Matrix m could not be found in the registry");
  EXPECT_FATAL(empty.get_real_scalar_by_name("r"), "Scalar r could not be found in the registry");
  EXPECT_FATAL(empty.get_integer_scalar_by_name("i"),
               "Integer scalar i could not be found in the registry");
  reg.add_field(dm, "u");
  reg.free();
  // Freeing gives up the slots as well as the entries, so the size drops to 0 and not back to 25.
  EXPECT_EQ(reg.get_size(), 0);
  EXPECT_FATAL(reg.get_field_by_name("u"), "Field u could not be found in the registry");
  log.finish();
}

TEST_F(Registry, PrintContentsGolden) {
  reg.add_vector(1, "a");
  reg.add_field(dm, "u");
  reg.add_field(dm, "v");
  reg.add_real_scalar(1.0, "rho");
  {
    test::log_capture log;
    reg.print_contents();
    // The title has 17 characters, and 6 dashes before it and 7 after it make a line of 30.
    const std::string head = "\n " + dashes(6) + "Registry Contents" + dashes(7) + "\n";
    // Entries are grouped by kind in a fixed order but keep the number of their slot: a was added
    // first and has number 1, yet it is printed after fields 2 and 3. A kind without entries shows
    // a placeholder line.
    EXPECT_EQ(log.finish(), head +
                                "   field entries:\n"
                                "     [   2] u\n"
                                "     [   3] v\n"
                                "   vector entries:\n"
                                "     [   1] a\n"
                                "   matrix entries:\n"
                                "     <none>\n"
                                "   real_scalar entries:\n"
                                "     [   4] rho\n"
                                "   integer_scalar entries:\n"
                                "     <none>\n");
  }
  {
    test::log_capture log;
    reg.print_contents("matrix  ");
    EXPECT_NE(log.finish().find("   matrix entries:\n     <none>\n"), std::string::npos);
  }
  // An entry can hold a host array, but the registry's printout does not accept that kind.
  EXPECT_FATAL(reg.print_contents("host_array"),
               "registry::print_contents: Unsupported type host_array");
}

// A field made for an owner is that owner's: another maker of that name is told whose it is
// and the field is left as it was; a field a reader registered without an owner is taken.
TEST_F(Registry, OwnedFields) {
  reg.add_field(dm, "u", false, "the fluid");
  field_t& u = reg.get_field_by_name("u");
  EXPECT_EQ(reg.field_owner("u"), "the fluid");
  // The returned string is the answer: empty when the caller got the field, otherwise the name of
  // the owner that already has it. The call does not stop the program, so the caller has to look
  // at the result.
  EXPECT_EQ(reg.add_owned_field(other, "u", "the scalar u"), "the fluid");
  EXPECT_EQ(reg.add_owned_field(other, "u  ", "the scalar u"), "the fluid");
  EXPECT_EQ(reg.field_owner("u"), "the fluid");
  // The owner itself takes its field again, as the wall models share theirs.
  EXPECT_EQ(reg.add_owned_field(other, "u", "the fluid"), "");
  EXPECT_EQ(&reg.get_field_by_name("u"), &u);
  // A placeholder of a reader becomes the maker's, and is then refused to others.
  reg.add_field(dm, "nut", true);
  field_t& nut = reg.get_field_by_name("nut");
  EXPECT_EQ(reg.field_owner("nut"), "");
  EXPECT_EQ(reg.add_owned_field(other, "nut", "case.simulation_components[1]"), "");
  EXPECT_EQ(&reg.get_field_by_name("nut"), &nut);
  EXPECT_EQ(reg.add_owned_field(dm, "nut", "case.simulation_components[0]"),
            "case.simulation_components[1]");
  // A new name is created for its owner; a field added before keeps no owner it was not given.
  EXPECT_EQ(reg.add_owned_field(dm, "s", "the scalar s"), "");
  EXPECT_EQ(reg.field_owner("s"), "the scalar s");
  // The three are u, nut and s; taking over or being refused an existing field adds none.
  EXPECT_EQ(reg.n_fields(), 3);
  reg.add_field(dm, "s", true, "someone else");
  // Adding with the ignore flag set leaves the present owner alone, even when another one is
  // named.
  EXPECT_EQ(reg.field_owner("s"), "the scalar s");
  // The refusal of the setting that chose a name stays with its owner's field, for a part
  // that always makes a field of that name; a name no setting chose has none.
  EXPECT_EQ(reg.add_owned_field(dm, "q", "the scalar q", "Parameter case.scalar.name is \"q\""),
            "");
  // The owner may take its field again, but its second refusal text is dropped: the lookup below
  // still finds the first one.
  EXPECT_EQ(reg.add_owned_field(dm, "q", "the scalar q", "another"), "");
  EXPECT_EQ(reg.add_owned_field(dm, "q", "the LES models"), "the scalar q");
  EXPECT_EQ(reg.field_refusal("q  "), "Parameter case.scalar.name is \"q\"");
  reg.add_field(dm, "q_cp", false, "the scalar q", "Parameter case.scalar.name is \"q\", cp");
  EXPECT_EQ(reg.field_refusal("q_cp"), "Parameter case.scalar.name is \"q\", cp");
  EXPECT_EQ(reg.field_refusal("u"), "");
  reg.free();
  // Owners and refusal texts are dropped together with the entries, so a registry that is filled
  // again does not inherit them.
  EXPECT_EQ(reg.field_owner("u"), "");
  EXPECT_EQ(reg.field_refusal("q"), "");
}
