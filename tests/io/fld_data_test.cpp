// fld_file_data_t as a container: shaping, counting, listing, arithmetic, copies and free.
#include <gtest/gtest.h>

#include <vector>

#include "io/fld_file_data.hpp"
#include "math/vector.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// Lengths of u, v, w, p and t in that fixed order; coordinates and scalars are left out, so the
// tests check those separately.
std::vector<int32_t> sizes(const fld_file_data_t& d) {
  std::vector<int32_t> out;
  for (const vector_t* v : {&d.u, &d.v, &d.w, &d.p, &d.t}) out.push_back(v->size());
  return out;
}

}  // namespace

TEST(FldData, InitNFieldsAndSize) {
  struct row {
    int32_t fields;
    std::vector<int32_t> sizes;
    int32_t n_scalars;
  };
  // Fields are handed out in the order u, v, w, p, t, and only a count above five creates scalars:
  // 7 fields give 7 - 5 = 2.
  const row rows[] = {
      {1, {6, 0, 0, 0, 0}, 0}, {3, {6, 6, 6, 0, 0}, 0}, {5, {6, 6, 6, 6, 6}, 0},
      {7, {6, 6, 6, 6, 6}, 2},
  };
  for (const row& r : rows) {
    fld_file_data_t d;
    d.init_n_fields(r.fields, 6);
    EXPECT_EQ(sizes(d), r.sizes) << r.fields;
    EXPECT_EQ(d.n_scalars, r.n_scalars);
    EXPECT_EQ(d.size(), r.fields);
    EXPECT_EQ(d.x.size(), 0);
  }
  fld_file_data_t d;
  d.init_n_fields(7, 4);
  // Stops the test on a wrong count, since s[1] is indexed next.
  ASSERT_EQ(d.s.size(), 2U);
  EXPECT_EQ(d.s[1].size(), 4);
}

// u, p, two scalars and coordinates: size 4, listed u, p, s(1), s(2).
TEST(FldData, ListOfPresentVectors) {
  fld_file_data_t d;
  for (vector_t* v : {&d.x, &d.y, &d.z, &d.u, &d.p}) v->init(3);
  d.n_scalars = 2;
  d.s.resize(2);
  d.s[0].init(3);
  d.s[1].init(3);
  EXPECT_EQ(d.size(), 4);
  std::vector<vector_ptr_t> list(4);
  d.get_list(list.data(), 4);
  // The entries are compared by address: the list points at the vectors inside d rather than at
  // copies, so d has to outlive it.
  EXPECT_EQ(list[0].ptr, &d.u);
  EXPECT_EQ(list[1].ptr, &d.p);
  EXPECT_EQ(list[2].ptr, &d.s[0]);
  EXPECT_EQ(list[3].ptr, &d.s[1]);
  EXPECT_FATAL(d.get_list(list.data(), 3),
               "The list of 3 entries cannot hold the 4 vectors of the fld data");
}

TEST(FldData, InitSameAddScale) {
  fld_file_data_t a;
  a.v.init(2);
  a.t.init(2);
  fld_file_data_t b;
  b.u.init(3);
  b.u = 7.0;
  // Only v and t are present in a, so only they are shaped here, with the length 5 passed in and
  // not a's own 2.
  b.init_same(a, 5);
  EXPECT_EQ(sizes(b), (std::vector<int32_t>{3, 5, 0, 0, 5})) << "u, present only here, stays";
  EXPECT_EQ(b.u.x()[2], 7.0);
  EXPECT_EQ(b.n_scalars, 0);
  EXPECT_TRUE(b.s.empty());

  fld_file_data_t c;
  c.init_n_fields(6, 3);
  for (vector_t* v : {&c.u, &c.v, &c.w, &c.p, &c.t, &c.s[0]}) *v = 1.5;
  fld_file_data_t e;
  e.init_same(c, 3);
  e.p = 2.0;
  e.s[0] = -1.0;
  e.add(c);
  e.scale(2.0);
  // u was never assigned in e, so this also relies on init_same leaving zeros: (0 + 1.5) * 2 = 3.
  // Likewise p gives (2 + 1.5) * 2 = 7 and the scalar (-1 + 1.5) * 2 = 1.
  EXPECT_EQ(e.u.x()[1], 3.0);
  EXPECT_EQ(e.p.x()[2], 7.0);
  EXPECT_EQ(e.s[0].x()[0], 1.0);
  fld_file_data_t shorter;
  shorter.init_n_fields(6, 2);
  EXPECT_FATAL(e.add(shorter), "fld_file_data_t add: the other data holds fewer values");
  EXPECT_EQ(e.u.x()[1], 3.0) << "nothing added";
}

TEST(FldData, CopyInitAndFree) {
  fld_file_data_t d;
  d.init_n_fields(6, 2);
  d.x.init(2);
  d.idx = {5, 6};
  d.gdim = 3;
  d.meta_fname = "flow0";
  // Nonzero values throughout, so that the zero checks after free() cannot pass by default.
  d.glb_nelv = d.nelv = d.lx = d.ly = d.lz = d.t_counter = d.meta_nsamples = 4;
  d.offset_el = d.meta_start_counter = 1;
  d.time = 2.0;
  d.u = 3.0;
  fld_file_data_t copy(d);
  copy.u = 4.0;
  EXPECT_EQ(d.u.x()[0], 3.0) << "deep copy";
  EXPECT_EQ(copy.s.size(), 1U);
  EXPECT_EQ(copy.idx, d.idx);
  EXPECT_EQ(copy.meta_fname, "flow0");

  // Counts, time, ids and vectors are reset, but gdim and meta_fname survive, so a reused object
  // still carries them.
  d.free();
  EXPECT_EQ(d.gdim, 3);
  EXPECT_EQ(d.meta_fname, "flow0");
  for (int32_t v : {d.n_scalars, d.glb_nelv, d.nelv, d.offset_el, d.lx, d.ly, d.lz, d.t_counter,
                    d.meta_nsamples, d.meta_start_counter})
    EXPECT_EQ(v, 0);
  EXPECT_EQ(d.time, 0.0);
  EXPECT_EQ(d.size(), 0);
  EXPECT_EQ(d.x.size(), 0);
  EXPECT_TRUE(d.idx.empty());
  EXPECT_TRUE(d.s.empty());
  d.free();  // twice, and on a fresh object
  fld_file_data_t fresh;
  fresh.free();
  EXPECT_EQ(fresh.size(), 0);

  // The copy still holds its data after d.free(), so init() has something to clear here.
  copy.init();
  EXPECT_EQ(copy.nelv, 0);
  EXPECT_EQ(copy.offset_el, 0);
  EXPECT_EQ(copy.u.size(), 0);
  copy.init(7, 3);
  EXPECT_EQ(copy.nelv, 7);
  EXPECT_EQ(copy.offset_el, 3);
}
