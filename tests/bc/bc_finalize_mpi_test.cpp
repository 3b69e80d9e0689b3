// Marking and finalizing conditions on a 2 x 1 x 1 box at lx = 3 (one element per rank under
// two ranks, idle ranks beyond): the facet-point form, the gathered form across ranks, the
// name line, the diagnostic mask and the rank-local emptiness test.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bc/bc_list.hpp"
#include "bc/zero_dirichlet.hpp"
#include "bc/bc_fixture.hpp"
#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "io/shared_dir_fixture.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"

using namespace vork;
using vork::test::bc_box;
using vork::test::entries;

namespace {

// The box of two elements along x; element 0 (global) spans x in [0, 1].
struct BcFinalize : ::testing::Test {
  void SetUp() override { box.build(2, 1, 1, 3); }
  // True on the rank holding global element 0, as local element 0.
  bool holds_first() const { return box.ch.msh.nelv > 0 && box.ch.msh.offset_el == 0; }
  // The condition with the facets 2 (j = 0) and 4 (k = 0) of global element 0: they share
  // the edge j = k = 0.
  void mark_edge_pair(bc_t& bc) const {
    if (holds_first()) {
      bc.mark_facet(2, 0);
      bc.mark_facet(4, 0);
    }
  }
  bc_box box;
};

std::vector<int32_t> facet_points(int32_t f) {
  std::vector<int32_t> v;  // (i, 0, k) or (i, j, 0) of element 0 at lx = 3, first index fastest
  for (int32_t b = 0; b < 3; ++b)
    for (int32_t a = 0; a < 3; ++a) v.push_back(f == 2 ? a + 9 * b : a + 3 * b);
  return v;
}

}  // namespace

TEST_F(BcFinalize, OnlyFacetsFollowsMarkingOrderWithEdgePointsTwice) {
  zero_dirichlet_t bc;
  bc.init_from_components(box.coef);
  mark_edge_pair(bc);
  bc.finalize(true);
  std::vector<int32_t> msk, fct;
  if (holds_first()) {
    for (int32_t f : {2, 4})
      for (int32_t p : facet_points(f)) {
        msk.push_back(p);
        fct.push_back(f);
      }
    ASSERT_EQ(msk.size(), 18u);
  }
  EXPECT_EQ(entries(bc.msk), msk);
  EXPECT_EQ(entries(bc.facet), fct);
  EXPECT_EQ(bc.marked_facet.size(), holds_first() ? 2 : 0);  // kept after finalize
}

// Each point once, ascending, with the copies held by the neighbour element (on this rank or
// another) of the points on their common face; ranks without a marked facet still take part.
TEST_F(BcFinalize, DefaultMasksEveryCopyOnceAscending) {
  zero_dirichlet_t bc;
  bc.init_from_components(box.coef);
  mark_edge_pair(bc);
  bc.finalize();
  std::vector<int32_t> want;
  for (int32_t e = 0; e < box.ch.msh.nelv; ++e)
    for (int32_t k = 0; k < 3; ++k)
      for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 3; ++i) {
          const bool on_pair = j == 0 || k == 0;
          const bool first = box.ch.msh.offset_el + e == 0;
          if (on_pair && (first || i == 0)) want.push_back(i + 3 * (j + 3 * (k + 3 * e)));
        }
  EXPECT_EQ(entries(bc.msk), want);
  EXPECT_EQ(bc.msk.size(), want.size() + 1);  // rebuilt with exactly n + 1 entries
  EXPECT_EQ(bc.facet[0], holds_first() ? 18 : 0);  // the facet list stays as collected
  int32_t total = bc.msk[0];
  MPI_Allreduce(MPI_IN_PLACE, &total, 1, MPI_INT32_T, MPI_SUM, vork_comm);
  EXPECT_EQ(total, 20);
}

// A pair marked twice is collected twice (once with the default form); facet numbers outside
// 0..5 add nothing.
TEST_F(BcFinalize, RepeatedAndInvalidFacets) {
  for (const bool only : {true, false}) {
    zero_dirichlet_t bc;
    bc.init_from_components(box.coef);
    if (holds_first())
      for (int32_t f : {2, 6, -1, 2}) bc.mark_facet(f, 0);
    bc.finalize(only);
    EXPECT_EQ(bc.facet[0], holds_first() ? 18 : 0) << only;
    if (!holds_first()) continue;
    std::vector<int32_t> want = facet_points(2), got = entries(bc.msk);
    if (only) {
      want.insert(want.end(), want.begin(), want.end());
    } else {
      std::sort(want.begin(), want.end());
      std::erase_if(got, [](int32_t p) { return p >= 27; });  // element 0 only
    }
    EXPECT_EQ(got, want) << only;
  }
}

TEST_F(BcFinalize, NoMarkedFacetGivesAnEmptyMask) {
  zero_dirichlet_t bc;
  bc.init_from_components(box.coef);
  bc.finalize();
  EXPECT_EQ(bc.msk, std::vector<int32_t>{0});
  EXPECT_EQ(bc.facet[0], 0);
  std::vector<double> x(static_cast<std::size_t>(box.n()) + 1, 7.0);
  bc.apply_scalar(x.data(), box.n());
  EXPECT_EQ(x, std::vector<double>(x.size(), 7.0));
}

TEST_F(BcFinalize, SecondFinalizeStops) {
  zero_dirichlet_t bc;
  bc.init_from_components(box.coef);
  bc.finalize(true);
  EXPECT_FATAL(bc.finalize(true),
               "Boundary condition already finalized; free and init it to build its mask again");
  // free, then init, is the way to build it again.
  bc.free();
  bc.init_from_components(box.coef);
  mark_edge_pair(bc);
  bc.finalize(true);
  EXPECT_EQ(bc.msk[0], holds_first() ? 18 : 0);
}

// The name line: once, on rank 0, trimmed and cut to 79 characters; nothing without a name.
TEST_F(BcFinalize, NameLine) {
  struct row {
    std::optional<std::string> name;
    std::string line;  // expected, empty: none
  };
  const std::string long_name(100, 'q');
  const std::vector<row> rows = {
      {"inlet", "BC assigned name :   inlet"},
      {"wall   ", "BC assigned name :   wall"},
      {std::nullopt, ""},
      {long_name, ("BC assigned name :   " + long_name).substr(0, 79)},
  };
  for (const auto& r : rows) {
    vork::test::log_capture cap;
    zero_dirichlet_t bc;
    bc.init_from_components(box.coef);
    bc.name = r.name;
    bc.finalize();
    const std::string text = cap.finish();
    if (pe_rank != 0) continue;
    if (r.line.empty()) {
      EXPECT_EQ(text.find("BC assigned name"), std::string::npos);
      continue;
    }
    const auto at = text.find(r.line + "\n");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("BC assigned name", at + 1), std::string::npos);
  }
}

namespace {
struct BcDebugMask : vork::test::shared_dir_t {};
}  // namespace

TEST_F(BcDebugMask, FieldBdryIsOneExactlyAtTheMask) {
  vork::test::ensure_mpi_types();
  bc_box box;
  box.build(2, 1, 1, 3);
  zero_dirichlet_t bc;
  bc.init_from_components(box.coef);
  if (box.ch.msh.nelv > 0 && box.ch.msh.offset_el == 0) bc.mark_facet(4, 0);
  bc.finalize();
  bc.debug_mask(path("bdry.fld"));
  fld_file_data_t d;
  d.init(box.ch.msh.nelv, box.ch.msh.offset_el);
  ASSERT_TRUE(std::filesystem::exists(path("bdry0.f00000")));
  {
    vork::test::stdio_capture quiet;
    file_t f;
    f.init(path("bdry0.fld"));
    f.read(d);
    quiet.finish();
  }
  std::vector<double> want(static_cast<std::size_t>(box.n()), 0.0);
  for (int32_t p : entries(bc.msk)) want[p] = 1.0;
  // The one field of the file, in whichever slot the writer gave it.
  ASSERT_EQ(d.size(), 1);
  vector_ptr_t got[1];
  d.get_list(got, 1);
  ASSERT_EQ(got[0].ptr->size(), box.n());
  const double* v = got[0].ptr->x();
  EXPECT_EQ(std::vector<double>(v, v + box.n()), want);
}

// is_empty looks at this rank only: empty here while another rank holds masked points.
TEST(BcList, IsEmptyIsRankLocal) {
  bc_box box;
  box.build(2, 1, 1, 3);
  bc_list_t list;
  list.init();
  EXPECT_TRUE(list.is_empty());
  zero_dirichlet_t a, b;
  for (zero_dirichlet_t* bc : {&a, &b}) {
    bc->init_from_components(box.coef);
    list.append(*bc);
  }
  if (box.ch.msh.nelv > 0 && box.ch.msh.offset_el == 0) a.mark_facet(0, 0);
  a.finalize(true);
  b.finalize(true);
  const bool here = box.ch.msh.nelv > 0 && box.ch.msh.offset_el == 0;
  EXPECT_EQ(list.is_empty(), !here);
  int32_t anywhere = list.is_empty() ? 0 : 1;
  MPI_Allreduce(MPI_IN_PLACE, &anywhere, 1, MPI_INT32_T, MPI_MAX, vork_comm);
  EXPECT_EQ(anywhere, 1);
}
