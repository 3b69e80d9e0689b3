/*
 * Checks the pool that lends out temporary fields, vectors, matrices and arrays and reuses them
 * once they are returned. A request writes the index of the slot into its first argument and
 * returns a reference; the caller gives the object back by that index. Returned objects stay
 * allocated and are handed out again when kind and size fit, so repeated cycles need no new
 * memory. Everything has to be returned before the pool can be freed or set up again.
 */
#include "registries/scratch_registry.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "support/fatal.hpp"
#include "support/field_fixture.hpp"

using namespace vork;
using vork::test::values;

// Counts heap allocations of this test program while `counting` is set.
namespace {
// Counting is switched on just around the measured loop, so set-up and the test framework do not
// add to the total.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// This replaces the allocation function for the whole program; the default array form forwards to
// it too. A request for 0 bytes asks malloc for 1, because malloc(0) may return null while
// operator new has to return a valid pointer or throw.
void* operator new(std::size_t n) {
  if (counting) ++allocations;
  if (void* p = std::malloc(n > 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
// Both forms of delete must be replaced along with new, since the memory comes from malloc and has
// to go back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Scratch : ::testing::Test {
  mesh_t msh;
  space_t Xh = test::make_space(2, 2, 1);
  dofmap_t dm, other;
  scratch_registry_t pool;
  void SetUp() override {
    test::make_mesh(msh, 2, 2);  // 2-D: the space has one point in z
    dm.init(msh, Xh);
    other.init(msh, Xh);
    pool.init(std::nullopt, std::nullopt, &dm);
  }
};

}  // namespace

TEST_F(Scratch, FieldsAreHandedOutAndReused) {
  int32_t i0 = -1, i1 = -1;
  field_t& f0 = pool.request_field(i0, false);
  field_t& f1 = pool.request_field(i1, false);
  EXPECT_EQ(i0, 0);
  // Indices start at 0 but the generated names at 1, so slot 0 is wrk001.
  EXPECT_EQ(f0.name(), "wrk001");
  EXPECT_EQ(i1, 1);
  EXPECT_EQ(f1.name(), "wrk002");
  EXPECT_EQ(f0.dof(), &dm);
  EXPECT_EQ(pool.get_n_inuse(), 2);
  f0 = 3.0;
  pool.relinquish_field_single(i0);
  pool.relinquish_field_single(i0);  // twice does not count below zero
  EXPECT_EQ(pool.get_n_inuse(), 1);
  int32_t j = -1;
  field_t& again = pool.request_field(j, false);
  EXPECT_EQ(j, 0);
  EXPECT_EQ(&again, &f0);
  // Without the clearing flag a reused field still holds what its previous user wrote, here the
  // 3.0 set above.
  EXPECT_EQ(values(again), std::vector<double>(8, 3.0));
  pool.relinquish_single(j);
  field_t& cleared = pool.request_field(j, true);
  EXPECT_EQ(&cleared, &f0);
  EXPECT_EQ(values(cleared), std::vector<double>(8, 0.0));
  pool.relinquish_field_multiple(std::vector<int32_t>{0, 1});
  EXPECT_EQ(pool.get_n_inuse(), 0);
}

TEST_F(Scratch, GrowthKeepsReferences) {
  std::vector<field_t*> held;
  for (int32_t k = 0; k < 10; ++k) {
    int32_t i = -1;
    held.push_back(&pool.request_field(i, false));
    EXPECT_EQ(i, k);
  }
  EXPECT_EQ(pool.get_size(), 10);
  int32_t i = -1;
  field_t& eleventh = pool.request_field(i, false);
  // The ten default slots are taken, so the eleventh request enlarges the pool by 10 and receives
  // the first new slot.
  EXPECT_EQ(i, 10);
  EXPECT_EQ(eleventh.name(), "wrk011");
  EXPECT_EQ(pool.get_size(), 20);
  for (int32_t k = 0; k < 10; ++k) {
    int32_t again = -1;
    pool.relinquish_single(k);
    // Slots 11 to 19 are unused at this point, yet the request takes the slot just returned, with
    // its existing field.
    EXPECT_EQ(&pool.request_field(again, false), held[k]);
    EXPECT_EQ(again, k);
  }
  for (int32_t k = 0; k <= 10; ++k) pool.relinquish_single(k);
  pool.free();
  EXPECT_EQ(pool.get_size(), 0);

  scratch_registry_t small;
  small.init(0, 0, &dm);  // no slot, and an expansion size below 1 still gives one
  small.request_field(i, false);
  EXPECT_EQ(i, 0);
  small.request_field(i, false);
  EXPECT_EQ(i, 1);
  small.relinquish_multiple(std::vector<int32_t>{0, 1});

  scratch_registry_t empty;
  empty.init(0, std::nullopt, &dm);  // no slot: the first request grows by the default 10
  EXPECT_EQ(empty.get_size(), 0);
  empty.request_field(i, false);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(empty.get_size(), 10);
  empty.relinquish_single(i);
}

TEST_F(Scratch, SizesAndKindsMustFit) {
  int32_t v8 = -1, v9 = -1, m = -1, f = -1, v8b = -1;
  vector_t& a = pool.request_vector(v8, 8, false);
  pool.relinquish_vector_single(v8);
  pool.request_vector(v9, 9, false);
  EXPECT_EQ(v8, 0);
  EXPECT_EQ(v9, 1);  // the free vector of 8 is passed over
  // The vector of 8 in slot 0 is still free, and now the length matches, so the same object comes
  // back.
  EXPECT_EQ(&pool.request_vector(v8b, 8, false), &a);
  EXPECT_EQ(v8b, 0);
  pool.request_matrix(m, 2, 3, false);
  pool.relinquish_matrix_single(m);
  pool.request_field(f, false);
  EXPECT_NE(f, m);  // a free matrix is never handed out as a field
  int32_t h = -1;
  host_array_t& arr = pool.request_host_array(h, 5, false);
  EXPECT_EQ(arr.size(), 5);
  arr.x()[4] = 1.0;
  pool.relinquish_host_array_single(h);
  // The value 1.0 written above must not show, because this request asks for cleared memory.
  EXPECT_EQ(pool.request_host_array(h, 5, true).x()[4], 0.0);

  EXPECT_FATAL(pool.relinquish_field_single(v9),
               "scratch_registry::relinquish_field_single: Register entry is not a field.");
  // The list is worked through in order by the single-field call, whose name therefore appears in
  // the message. The field f is returned first, then v9 stops the call.
  EXPECT_FATAL(pool.relinquish_field_multiple(std::vector<int32_t>{f, v9}),
               "scratch_registry::relinquish_field_single: Register entry is not a field.");
  EXPECT_FALSE(pool.get_inuse(f));  // cleared before the mismatch
  // The kind is checked even for a slot that is not in use: the matrix m was returned earlier.
  EXPECT_FATAL(pool.relinquish_vector_single(m),
               "scratch_registry::relinquish_vector_single: Register entry is not a vector.");
  EXPECT_FATAL(pool.relinquish_matrix_single(v9),
               "scratch_registry::relinquish_matrix_single: Register entry is not a matrix.");
  EXPECT_FATAL(pool.relinquish_host_array_single(v9),
               "scratch_registry::relinquish_host_array_single: Register entry is not a "
               "host_array.");
  EXPECT_FATAL(pool.relinquish_device_array_single(v9),
               "scratch_registry::relinquish_device_array_single: Register entry is not a "
               "device_array.");
  EXPECT_FATAL(pool.free(),
               "scratch_registry::free: Cannot free scratch registry with in-use entries.");
  // Setting up again frees the pool first, so it stops with the message of free while v9, v8b and
  // h are still out.
  EXPECT_FATAL(pool.init(),
               "scratch_registry::free: Cannot free scratch registry with in-use entries.");
  // This call does not ask for a kind, so vectors and an array can be returned in one list.
  pool.relinquish_multiple(std::vector<int32_t>{v9, v8b, h});
  pool.free();
  EXPECT_EQ(pool.get_size(), 0);
}

TEST_F(Scratch, Dofmaps) {
  scratch_registry_t bare;
  // A pool can be set up without a dofmap; the lack of one shows when a field is requested.
  bare.init();
  int32_t i = -1;
  EXPECT_FATAL(bare.request_field(i, false),
               "scratch_registry::request_field: No dofmap assigned to scratch registry.");
  bare.set_dofmap(dm);
  // Assigning the same dofmap again is accepted; a different one is refused.
  bare.set_dofmap(dm);
  EXPECT_FATAL(bare.set_dofmap(other),
               "scratch_registry::set_dofmap: Dofmap is already assigned to scratch registry.");
  EXPECT_EQ(bare.request_field(i, false).dof(), &dm);
  bare.relinquish_single(i);
}

TEST_F(Scratch, RequestCyclesAllocateNothingAfterTheFirst) {
  int32_t f = -1, v = -1;
  // This first round creates the two objects, so the loop below has fitting ones to reuse.
  pool.request_field(f, true);
  pool.request_vector(v, 16, true);
  pool.relinquish_single(f);
  pool.relinquish_single(v);
  allocations = 0;
  counting = true;
  for (int k = 0; k < 1000; ++k) {
    pool.request_field(f, true);
    pool.request_vector(v, 16, false);
    pool.relinquish_field_single(f);
    pool.relinquish_vector_single(v);
  }
  // Counting has to stop before the check below, which may allocate memory itself.
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
}
