/*
 * Compares the vector_t wrappers with the plain array kernels they stand for. A table pairs each
 * wrapper with its kernel; both run on equal data, one on vectors and one on raw copies, and
 * results and contents must then agree exactly. Further tests cover explicit counts, vectors
 * without values, and gather and scatter through index masks. The vectors differ in length on
 * purpose, so a count taken from the wrong argument changes the outcome.
 */
#include "math/vector_math.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "math/math.hpp"

using namespace vork;

namespace {

// Seven vectors: the first (the output of most wrappers) holds 4 values, the others 6, so
// a wrapper without a count must work on 4 values only.
struct fixture {
  std::array<vector_t, 7> v;
  // Holds the same start values as v in separate storage. Wrappers write to v and kernels write
  // here, so neither run can disturb the other.
  std::array<std::vector<double>, 7> raw;
  fixture() {
    for (int k = 0; k < 7; ++k) {
      const int32_t n = k == 0 ? 4 : 6;
      v[k].init(n);
      raw[k].resize(n);
      // Values run from 1.0 (k = 0, i = 0) to 5.25 (k = 6, i = 5), so none is zero or negative,
      // which roots and divisions need. At one index two vectors always differ, by 0.5 for each
      // step in k, so mixing up arguments tends to show. The values and steps are exact in binary.
      for (int32_t i = 0; i < n; ++i) v[k].x()[i] = raw[k][i] = 1.0 + 0.25 * i + 0.5 * k;
    }
  }
  double* r(int k) { return raw[k].data(); }
};

// One table entry. Operations without a result return 0.0 from both functions, so they fit the
// same signature as the reductions; for them the check rests on the vector contents alone.
struct row {
  const char* name;
  std::function<double(std::array<vector_t, 7>&)> wrapper;  // default count
  std::function<double(fixture&, int32_t)> kernel;          // the kernel on the raw copies
  // Handed only to the kernel. The wrapper has to arrive at the same number from its vectors.
  int32_t count;                                            // the count the default must give
};

}  // namespace

// Runs wrapper and kernel of each row on one fresh fixture, then compares the return values and
// the contents of all seven vectors. To add a wrapper, add a row and raise the expected number of
// rows below.
TEST(VectorMath, EveryWrapperCallsItsKernelWithTheDefaultCount) {
  using V = std::array<vector_t, 7>;
  using F = fixture;
  const std::vector<row> rows = {
      {"rzero",
       [](V& v) {
         vector_rzero(v[0]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         rzero(f.r(0), n);
         return 0.0;
       },
       4},
      {"rone",
       [](V& v) {
         vector_rone(v[0]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         rone(f.r(0), n);
         return 0.0;
       },
       4},
      {"copy",
       [](V& v) {
         // The source has 6 values and the output 4. Counting by the source would write two values
         // past the end of the output.
         vector_copy(v[0], v[1]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         copy(f.r(0), f.r(1), n);
         return 0.0;
       },
       4},
      {"cfill",
       [](V& v) {
         vector_cfill(v[0], 3.0);
         return 0.0;
       },
       [](F& f, int32_t n) {
         cfill(f.r(0), 3.0, n);
         return 0.0;
       },
       4},
      {"cadd",
       [](V& v) {
         vector_cadd(v[0], 3.0);
         return 0.0;
       },
       [](F& f, int32_t n) {
         cadd(f.r(0), 3.0, n);
         return 0.0;
       },
       4},
      {"cadd2",
       [](V& v) {
         vector_cadd2(v[0], v[1], 3.0);
         return 0.0;
       },
       [](F& f, int32_t n) {
         cadd2(f.r(0), f.r(1), 3.0, n);
         return 0.0;
       },
       4},
      {"cmult",
       [](V& v) {
         vector_cmult(v[0], 3.0);
         return 0.0;
       },
       [](F& f, int32_t n) {
         cmult(f.r(0), 3.0, n);
         return 0.0;
       },
       4},
      {"cmult2",
       [](V& v) {
         vector_cmult2(v[0], v[1], 3.0);
         return 0.0;
       },
       [](F& f, int32_t n) {
         cmult2(f.r(0), f.r(1), 3.0, n);
         return 0.0;
       },
       4},
      {"absval",
       [](V& v) {
         vector_absval(v[0]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         absval(f.r(0), n);
         return 0.0;
       },
       4},
      {"sqrt_inplace",
       [](V& v) {
         vector_sqrt_inplace(v[0]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         sqrt_inplace(f.r(0), n);
         return 0.0;
       },
       4},
      {"cwrap",
       [](V& v) {
         // The inputs 1.0, 1.25, 1.5 and 1.75 all lie at or above the upper bound of 1.0, so the
         // handling at and beyond the edge of the range is exercised.
         vector_cwrap(v[0], 0.0, 1.0);
         return 0.0;
       },
       [](F& f, int32_t n) {
         cwrap(f.r(0), 0.0, 1.0, n);
         return 0.0;
       },
       4},
      {"invcol1",
       [](V& v) {
         vector_invcol1(v[0]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         invcol1(f.r(0), n);
         return 0.0;
       },
       4},
      {"invcol2",
       [](V& v) {
         vector_invcol2(v[0], v[1]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         invcol2(f.r(0), f.r(1), n);
         return 0.0;
       },
       4},
      {"invcol3",
       [](V& v) {
         vector_invcol3(v[0], v[1], v[2]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         invcol3(f.r(0), f.r(1), f.r(2), n);
         return 0.0;
       },
       4},
      {"col2",
       [](V& v) {
         vector_col2(v[0], v[1]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         col2(f.r(0), f.r(1), n);
         return 0.0;
       },
       4},
      {"col3",
       [](V& v) {
         vector_col3(v[0], v[1], v[2]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         col3(f.r(0), f.r(1), f.r(2), n);
         return 0.0;
       },
       4},
      {"add2",
       [](V& v) {
         vector_add2(v[0], v[1]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         add2(f.r(0), f.r(1), n);
         return 0.0;
       },
       4},
      {"add3",
       [](V& v) {
         vector_add3(v[0], v[1], v[2]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         add3(f.r(0), f.r(1), f.r(2), n);
         return 0.0;
       },
       4},
      {"add4",
       [](V& v) {
         // All three sources are longer than the output, so the count of 4 can come only from the
         // first argument.
         vector_add4(v[0], v[1], v[2], v[3]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         add4(f.r(0), f.r(1), f.r(2), f.r(3), n);
         return 0.0;
       },
       4},
      {"sub2",
       [](V& v) {
         vector_sub2(v[0], v[1]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         sub2(f.r(0), f.r(1), n);
         return 0.0;
       },
       4},
      {"sub3",
       [](V& v) {
         vector_sub3(v[0], v[1], v[2]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         sub3(f.r(0), f.r(1), f.r(2), n);
         return 0.0;
       },
       4},
      {"add2s1",
       [](V& v) {
         vector_add2s1(v[0], v[1], 3.0);
         return 0.0;
       },
       [](F& f, int32_t n) {
         add2s1(f.r(0), f.r(1), 3.0, n);
         return 0.0;
       },
       4},
      {"add2s2",
       [](V& v) {
         vector_add2s2(v[0], v[1], 3.0);
         return 0.0;
       },
       [](F& f, int32_t n) {
         add2s2(f.r(0), f.r(1), 3.0, n);
         return 0.0;
       },
       4},
      {"addsqr2s2",
       [](V& v) {
         vector_addsqr2s2(v[0], v[1], 3.0);
         return 0.0;
       },
       [](F& f, int32_t n) {
         addsqr2s2(f.r(0), f.r(1), 3.0, n);
         return 0.0;
       },
       4},
      {"add3s2",
       [](V& v) {
         // The two factors differ in size and sign, so passing them on in the wrong order would
         // change the result.
         vector_add3s2(v[0], v[1], v[2], 3.0, -2.0);
         return 0.0;
       },
       [](F& f, int32_t n) {
         add3s2(f.r(0), f.r(1), f.r(2), 3.0, -2.0, n);
         return 0.0;
       },
       4},
      {"addcol3",
       [](V& v) {
         vector_addcol3(v[0], v[1], v[2]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         addcol3(f.r(0), f.r(1), f.r(2), n);
         return 0.0;
       },
       4},
      {"addcol4",
       [](V& v) {
         vector_addcol4(v[0], v[1], v[2], v[3]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         addcol4(f.r(0), f.r(1), f.r(2), f.r(3), n);
         return 0.0;
       },
       4},
      {"subcol3",
       [](V& v) {
         vector_subcol3(v[0], v[1], v[2]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         subcol3(f.r(0), f.r(1), f.r(2), n);
         return 0.0;
       },
       4},
      {"vdot3",
       [](V& v) {
         // The one operation that needs all seven vectors, which sets the size of the fixture: one
         // output and two groups of three inputs.
         vector_vdot3(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
         return 0.0;
       },
       [](F& f, int32_t n) {
         vdot3(f.r(0), f.r(1), f.r(2), f.r(3), f.r(4), f.r(5), f.r(6), n);
         return 0.0;
       },
       4},
      {"glsum", [](V& v) { return vector_glsum(v[0]); },
       [](F& f, int32_t n) { return glsum(f.r(0), n); }, 4},
      {"glmax", [](V& v) { return vector_glmax(v[0]); },
       [](F& f, int32_t n) { return glmax(f.r(0), n); }, 4},
      {"glmin", [](V& v) { return vector_glmin(v[0]); },
       [](F& f, int32_t n) { return glmin(f.r(0), n); }, 4},
      {"glsc2", [](V& v) { return vector_glsc2(v[0], v[1]); },
       [](F& f, int32_t n) { return glsc2(f.r(0), f.r(1), n); }, 4},
      {"glsc3", [](V& v) { return vector_glsc3(v[0], v[1], v[2]); },
       [](F& f, int32_t n) { return glsc3(f.r(0), f.r(1), f.r(2), n); }, 4},
      {"glsubnorm", [](V& v) { return vector_glsubnorm(v[0], v[1]); },
       [](F& f, int32_t n) { return glsubnorm(f.r(0), f.r(1), n); }, 4},
      // power counts the values of its source: a reversed pair, 6 values into the first 6
      // of a 6-value output.
      {"power",
       [](V& v) {
         // The output is v[1] with 6 values and the source is v[0] with 4, so the default count is
         // 4. The last two values of v[1], 2.5 and 2.75, must stay as they were; counting by the
         // output would read past the end of the source.
         vector_power(v[1], v[0], 2.0);
         return 0.0;
       },
       [](F& f, int32_t n) {
         power(f.r(1), f.r(0), 2.0, n);
         return 0.0;
       },
       4},
  };
  // Catches a row lost or added by accident; keep the number in step with the table.
  EXPECT_EQ(rows.size(), 36u);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Built anew for each row, because most operations overwrite v[0] and the next row must start
    // from the known values.
    fixture f;
    // Taken before the wrapper runs, to show afterwards that the output was not reallocated.
    const double* storage = f.v[0].x();
    const double got = r.wrapper(f.v);
    const double want = r.kernel(f, r.count);
    // Exact equality is intended: the same arithmetic on the same inputs leaves no rounding
    // difference to allow for.
    EXPECT_EQ(got, want);
    EXPECT_EQ(f.v[0].x(), storage);  // in place, no copy
    // Inputs are compared as well as the output, each over its own full length, so a stray write
    // to a source or beyond the count is noticed too.
    for (int k = 0; k < 7; ++k)
      for (int32_t i = 0; i < f.v[k].size(); ++i)
        EXPECT_EQ(f.v[k].x()[i], f.raw[k][i]) << "vector " << k << " value " << i;
  }
}

TEST(VectorMath, ExplicitCountsAndGuards) {
  vector_t a, b;
  a.init(10);
  b.init(10);
  vector_cfill(b, 1.0);
  // The explicit count limits the sum to the first 4 of 10 values; the rest keep the zeros that
  // init gave them.
  vector_add2(a, b, 4);
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(a.x()[i], i < 4 ? 1.0 : 0.0);
  // Without a count all ten values are added: the first four go from 1 to 2, the others from 0 to
  // 1.
  vector_add2(a, b);
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(a.x()[i], i < 4 ? 2.0 : 1.0);

  // power of five values with c = 2 and no count squares all five.
  vector_t p, q;
  p.init(5);
  q.init(5);
  for (int32_t i = 0; i < 5; ++i) q.x()[i] = i + 1.0;
  // The last argument is the exponent, not a count. Taken as a count of 2 it would leave the zeros
  // from init in p[2] to p[4] instead of 9, 16 and 25.
  vector_power(p, q, 2.0);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(p.x()[i], (i + 1.0) * (i + 1.0));

  // cwrap on a vector without values: never reaches the kernel, even with a count.
  vector_t none;
  vector_cwrap(none, 0.0, 1.0, 8);
  vector_cwrap(none, 0.0, 1.0);
  EXPECT_EQ(none.size(), 0);
}

TEST(VectorMath, MaskedCopies) {
  const std::vector<double> field = {10, 11, 12, 13, 14, 15};
  mask_t mask;
  // Zero-based positions in the field, deliberately unsorted, so the order of the mask matters and
  // not the order of the field.
  const int32_t entries[3] = {4, 0, 2};
  mask.init_from_array(entries, 3);

  vector_t g;
  g.init(3);
  // Value i of g comes from field[entries[i]]: positions 4, 0 and 2 give 14, 10 and 12. The last
  // argument is the length of the field, not of the mask.
  vector_masked_gather_copy(g, field.data(), mask, 6);
  EXPECT_EQ(g.x()[0], 14.0);
  EXPECT_EQ(g.x()[1], 10.0);
  EXPECT_EQ(g.x()[2], 12.0);

  // The -1 marks positions the mask does not name. Scatter reverses the gather, so 14, 10 and 12
  // return to positions 4, 0 and 2, and positions 1, 3 and 5 keep -1.
  std::vector<double> target(6, -1.0);
  vector_masked_scatter_copy(target.data(), g, mask, 6);
  EXPECT_EQ(target, (std::vector<double>{10, -1, 12, -1, 14, -1}));

  // Count-slot layout: slot 0 is the caller's and never read.
  const int32_t slots[3] = {99, 5, 1};
  // The final 2 counts the entries after slot 0, here 5 and 1, so g starts with field[5] = 15 and
  // field[1] = 11. Using slot 0 as an index would reach position 99 of a field with 6 values.
  vector_masked_gather_copy_0(g, field.data(), slots, 6, 2);
  EXPECT_EQ(g.x()[0], 15.0);
  EXPECT_EQ(g.x()[1], 11.0);
  std::vector<double> t0(6, 0.0);
  vector_masked_scatter_copy_0(t0.data(), g, slots, 6, 2);
  EXPECT_EQ(t0, (std::vector<double>{0, 11, 0, 0, 0, 15}));

  // An empty mask or n = 0 leaves the target untouched (an unset empty mask included).
  vector_t untouched;
  untouched.init(3);
  // Field values run from 10 to 15, so a value gathered by mistake would stand out against 7.0.
  untouched = 7.0;
  std::vector<double> tu(6, 7.0);
  mask_t empty;
  vector_masked_gather_copy(untouched, field.data(), empty, 6);
  vector_masked_scatter_copy(tu.data(), untouched, empty, 6);
  vector_masked_gather_copy(untouched, field.data(), mask, 0);
  vector_masked_scatter_copy(tu.data(), untouched, mask, 0);
  // The zero entry count and the zero field length are tried separately; either one alone must
  // turn the copy into a no-op.
  vector_masked_gather_copy_0(untouched, field.data(), slots, 6, 0);
  vector_masked_gather_copy_0(untouched, field.data(), slots, 0, 2);
  vector_masked_scatter_copy_0(tu.data(), untouched, slots, 6, 0);
  vector_masked_scatter_copy_0(tu.data(), untouched, slots, 0, 2);
  EXPECT_EQ(std::vector<double>(untouched.x(), untouched.x() + 3), std::vector<double>(3, 7.0));
  EXPECT_EQ(tu, std::vector<double>(6, 7.0));
}
