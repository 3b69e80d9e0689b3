// Gather and scatter allocate nothing: the test binary counts every operator new.
#include <gtest/gtest.h>

#include <vector>

#include "gs/bcknd/sx/gs_sx.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_cpu.hpp"
#include "gs/gs_maps.hpp"
#include "support/alloc_counter.hpp"
#include "support/field_fixture.hpp"
#include "field/field.hpp"
#include "data_types/host_array.hpp"
#include "support/gs_maps_fixture.hpp"

namespace vork {
namespace {

// The counter sees page-aligned storage as well as operator new: a field or a host array made
// inside the counted region is an allocation.
TEST(AllocCounter, CountsPageAlignedStorage) {
  // Mesh, space and dofmap are built before the first counter is read, so their own storage cannot
  // make the checks below pass.
  mesh_t msh;
  test::make_mesh(msh, 2);
  space_t Xh = test::make_space(4, 4, 4);
  dofmap_t dof;
  dof.init(msh, Xh);
  const long before_aligned = aligned_allocation_count();
  EXPECT_GT(test::allocations_in([&] {
              field_t f;
              f.init_external_dof(dof, "counted");
            }),
            0);
  EXPECT_GT(aligned_allocation_count(), before_aligned);
  const long before = aligned_allocation_count();
  // The two counters are bounded differently: a thousand values take exactly one aligned
  // allocation, while the combined count may also include calls to operator new.
  EXPECT_GE(test::allocations_in([] { host_array_t a;
              a.init(1000);
            }), 1);
  EXPECT_EQ(aligned_allocation_count() - before, 1);
}

TEST(GsAlloc, GatherAndScatterAllocateNothing) {
  const test::gs_maps_fixture_t f = test::gs_box_fixture(3, 2, 2, 4, {0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1});
  gs_t gs;
  gs_build_point_maps(gs, f.view());
  // With either list empty, half of the calls below would have nothing to do and a count of zero
  // would prove nothing.
  ASSERT_GT(gs.local_count, 0);
  ASSERT_GT(gs.shared_count, 0);
  std::vector<double> u(static_cast<size_t>(f.npts), 1.5);
  gs_cpu_t cpu;
  gs_sx_t sx;
  // The backend gets its sizes here, ahead of the baseline, so memory taken during set-up is not
  // charged to gather or scatter.
  sx.init(gs.local_count, gs.shared_count, gs.local_run_count, gs.shared_run_count);
  gs_bcknd_t* backends[] = {&cpu, &sx};

  const long before = test::allocations();
  for (gs_bcknd_t* b : backends) {
    // The operation codes are consecutive, so the loop covers each one from GS_OP_ADD to GS_OP_MAX
    // on both backends. The contents of u change from pass to pass, which does not matter because
    // the test looks at the allocation count alone.
    for (int32_t op = GS_OP_ADD; op <= GS_OP_MAX; ++op) {
      b->gather(gs.local_values.data(), gs.local_count, gs.local_tail_start, gs_tail_t::pairs,
                gs.local_points.data(), u.data(), f.npts, gs.local_indices.data(),
                gs.local_run_count, gs.local_run_len.data(), gs.local_run_off.data(), op, false);
      b->scatter(gs.local_values.data(), gs.local_count, gs.local_points.data(), u.data(), f.npts,
                 gs.local_indices.data(), gs.local_run_count, gs.local_run_len.data(),
                 gs.local_run_off.data(), false, nullptr);
      // The shared lists take the other path through the backend: a tail of singles instead of
      // pairs, and the shared flag set.
      b->gather(gs.shared_values.data(), gs.shared_count, gs.shared_tail_start,
                gs_tail_t::singles, gs.shared_points.data(), u.data(), f.npts,
                gs.shared_indices.data(), gs.shared_run_count, gs.shared_run_len.data(),
                gs.shared_run_off.data(), op, true);
      b->scatter(gs.shared_values.data(), gs.shared_count, gs.shared_points.data(), u.data(),
                 f.npts, gs.shared_indices.data(), gs.shared_run_count,
                 gs.shared_run_len.data(), gs.shared_run_off.data(), true, nullptr);
    }
  }
  EXPECT_EQ(test::allocations() - before, 0);
}

}  // namespace
}  // namespace vork
