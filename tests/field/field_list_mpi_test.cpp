// A lookup that finds nothing lists the contents on rank 0 only and stops on every rank.
#include <gtest/gtest.h>

#include <string>

#include "comm/comm.hpp"
#include "field/field_list.hpp"
#include "math/vector_list.hpp"
#include "support/fatal.hpp"
#include "support/field_fixture.hpp"
#include "support/log_capture.hpp"

using namespace vork;

TEST(ListLookupMpi, ListingOnRankZeroStopOnEveryRank) {
  mesh_t msh;
  test::make_mesh(msh, 1);
  space_t Xh = test::make_space(2, 2, 2);
  dofmap_t dm;
  dm.init(msh, Xh);
  field_t u;
  u.init_external_dof(dm, "u");
  field_list_t fl;
  fl.append(u);
  vector_t v;
  v.init(2, "v");
  vector_list_t vl;
  // Both lists hold one named item, and neither holds the name looked up below, so both lookups
  // run their listing and their stop.
  vl.append(v);

  const std::string field_stop = " *** ERROR: No field with name w found in list ***\n";
  const std::string vector_stop = " *** ERROR: No vector with name x found in list ***\n";
  // One capture spans both lookups, so the expected text depends on the order of the two calls.
  test::stdio_capture cap;
  EXPECT_FATAL(fl.get_by_name("w"), "No field with name w found in list");
  EXPECT_FATAL(vl.get_by_name("x"), "No vector with name x found in list");
  const auto r = cap.finish();
  if (pe_rank == 0) {
    // Listed names are padded to a fixed width: "u" plus 79 blanks makes 80 characters for a
    // field, "v" plus 255 makes 256 for a vector.
    EXPECT_EQ(r.err, " Current field list contents:\n - u" + std::string(79, ' ') + "\n" +
                         field_stop + " Current vector list contents:\n - v" +
                         std::string(255, ' ') + "\n" + vector_stop);
  } else {
    EXPECT_EQ(r.err, field_stop + vector_stop);
  }
}
