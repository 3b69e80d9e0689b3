// Counts heap allocations of this test program to show which element operations allocate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "adt/tuple.hpp"
#include "mesh/hex.hpp"
#include "mesh/quad.hpp"
#include "mesh/tet.hpp"
#include "mesh/tri.hpp"

namespace {
// Running totals for the whole program, including what the test framework allocates, so tests use
// only differences between two readings. They are plain integers without synchronisation and suit
// a single thread.
long n_new = 0;
long n_delete = 0;
}  // namespace

void* operator new(std::size_t n) {
  ++n_new;
  // A zero-size request must still yield a non-null pointer, but malloc(0) may return null, which
  // would be taken for exhausted memory; hence at least one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  // Deleting null releases nothing and is not counted, so the difference between the totals is the
  // number of blocks still held.
  if (p) ++n_delete;
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
// The non-throwing forms from the same malloc as the deletes above (a stable sort's buffer).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  ++n_new;
  // Failure is reported by returning null, as callers of this form expect, not by throwing.
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

using namespace vork;

TEST(ElementAlloc, InitReplacesTheVertexArray) {
  point_t p[8];
  hex_t h;
  const long new0 = n_new, del0 = n_delete;
  h.init(1, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7]);
  // Both totals are copied into locals right after each step and compared only at the end, so
  // allocations made by the EXPECT macros cannot enter the differences.
  const long new1 = n_new, del1 = n_delete;
  h.init(2, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7]);
  const long new2 = n_new, del2 = n_delete;
  h.free();
  const long new3 = n_new, del3 = n_delete;
  EXPECT_EQ(new1 - new0, 1);  // one vertex array
  EXPECT_EQ(del1 - del0, 0);
  EXPECT_EQ(new2 - new1, 1);  // a fresh one, the old one released: one held
  EXPECT_EQ(del2 - del1, 1);
  EXPECT_EQ(new3 - new2, 0);
  EXPECT_EQ(del3 - del2, 1);
}

TEST(ElementAlloc, KeysCentroidsAndDiametersAllocateNothing) {
  point_t p[8];
  // The bits of v are the coordinates of a unit-cube corner: v = 5 gives (1, 0, 1) with id 6. Ids
  // start at 1, so the id sum checked below is positive.
  for (int v = 0; v < 8; ++v) p[v].init_xyz(v & 1, (v >> 1) & 1, (v >> 2) & 1, v + 1);
  hex_t h;
  // Qualified because some C libraries declare a global quad_t, which would make the bare name
  // ambiguous under the using directive.
  vork::quad_t q;
  tet_t t;
  tri_t r;
  h.init(1, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7]);
  q.init(2, &p[0], &p[1], &p[2], &p[3]);
  // Corner 4 is (0, 0, 1); corner 3 lies in the plane z = 0 with the first three and would give a
  // flat tetrahedron.
  t.init(3, &p[0], &p[1], &p[2], &p[4]);
  r.init(4, &p[0], &p[1], &p[2]);
  struct kind {
    const element_t* el;
    int nfacets, nedges;
  };
  const kind kinds[4] = {{&h, 6, 12}, {&q, 4, 0}, {&t, 4, 6}, {&r, 3, 0}};
  tuple_i4_t e;
  tuple3_i4_t f3;
  tuple4_i4_t f4;
  double sum = 0;
  int32_t ids = 0;
  // Read after the init calls, since those allocate vertex arrays.
  const long new0 = n_new;
  for (int rep = 0; rep < 100; ++rep) {
    for (const kind& k : kinds) {
      // Every tuple kind on every facet: the element fills its own and leaves the others.
      for (int i = 0; i < k.nfacets; ++i) {
        k.el->facet_id(f4, i);
        k.el->facet_order(f4, i);
        k.el->facet_id(f3, i);
        k.el->facet_order(f3, i);
        k.el->facet_id(e, i);
        k.el->facet_order(e, i);
      }
      for (int i = 0; i < k.nedges; ++i) k.el->edge_id(e, i);
      // Adding up the results uses what the calls return, and the sums are checked after the loop.
      sum += k.el->diameter() + k.el->centroid().x[0];
      ids += e.x[0] + f3.x[0] + f4.x[0];
    }
  }
  const long allocated = n_new - new0;
  EXPECT_EQ(allocated, 0);
  EXPECT_GT(sum, 0);
  EXPECT_GT(ids, 0);
}
