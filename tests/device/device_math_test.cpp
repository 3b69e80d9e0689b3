/*
 * Drives a table of device math calls with null addresses and checks how each one ends: a normal
 * return or a stop with a known message. Each row wraps one call behind a common signature and
 * records what it does on an empty count, whether it takes a mask count, and how its message is
 * capitalised. The first test checks the table itself and then runs each row over two streams and
 * several counts. The second calls some functions directly, for what the table cannot express: the
 * default stream, the values returned by empty reductions, and the bounds of cwrap.
 */
#include "device/device_math.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "support/fatal.hpp"

using namespace vork;

namespace {

void* const A = nullptr;  // device addresses are never read
// Receives the results of glsc3_many, whose row asks for 4 of them, so it must keep at least that
// many elements. Its address also serves as an arbitrary non-null stream in the first test.
double h[4];

// How an entry point behaves on empty input.
enum empty_t { returns, stops };

// One row of the table. The fields are filled by position, so changing their order means changing
// each row; the two neighbouring bools could be swapped without a compile error.
struct entry {
  const char* name;
  std::function<void(int32_t n, int32_t m, void* strm)> call;  // m: mask entries, if any
  empty_t empty;
  // Set on rows that pass m on to the function; only these get the extra calls in which one of the
  // two counts is zero.
  bool masked;
  bool lower_case;
};

// The table is a function-local static, built on the first call and then shared by reference. The
// lambdas capture nothing, so each converts to the plain function pointer F before std::function
// stores it. Rows for functions that return a value cast it to void, as the common signature
// returns nothing.
const std::vector<entry>& entries() {
  using F = void (*)(int32_t, int32_t, void*);
  static const std::vector<entry> t = {
      // fills, copies and scalar operations
      {"rzero", F([](int32_t n, int32_t, void* s) { device_rzero(A, n, s); }), returns, false,
       false},
      {"rone", F([](int32_t n, int32_t, void* s) { device_rone(A, n, s); }), returns, false, false},
      {"copy", F([](int32_t n, int32_t, void* s) { device_copy(A, A, n, s); }), returns, false,
       true},
      {"cfill", F([](int32_t n, int32_t, void* s) { device_cfill(A, 1.0, n, s); }), returns, false,
       false},
      {"radd", F([](int32_t n, int32_t, void* s) { device_radd(A, 1.0, n, s); }), returns, false,
       false},
      {"iadd", F([](int32_t n, int32_t, void* s) { device_iadd(A, 1, n, s); }), returns, false,
       false},
      {"cadd2", F([](int32_t n, int32_t, void* s) { device_cadd2(A, A, 1.0, n, s); }), returns,
       false, false},
      {"cmult", F([](int32_t n, int32_t, void* s) { device_cmult(A, 2.0, n, s); }), returns, false,
       false},
      {"cmult2", F([](int32_t n, int32_t, void* s) { device_cmult2(A, A, 2.0, n, s); }), returns,
       false, false},
      {"cdiv", F([](int32_t n, int32_t, void* s) { device_cdiv(A, 2.0, n, s); }), stops, false,
       false},
      {"cdiv2", F([](int32_t n, int32_t, void* s) { device_cdiv2(A, A, 2.0, n, s); }), stops, false,
       false},
      {"absval", F([](int32_t n, int32_t, void* s) { device_absval(A, n, s); }), returns, false,
       false},
      {"power", F([](int32_t n, int32_t, void* s) { device_power(A, A, 2.0, n, s); }), returns,
       false, false},
      {"sqrt_inplace", F([](int32_t n, int32_t, void* s) { device_sqrt_inplace(A, n, s); }),
       returns, false, false},
      {"cwrap", F([](int32_t n, int32_t, void* s) { device_cwrap(A, 0.0, 1.0, n, s); }), returns,
       false, false},
      // arithmetic of arrays
      {"add2", F([](int32_t n, int32_t, void* s) { device_add2(A, A, n, s); }), returns, false,
       false},
      {"add3", F([](int32_t n, int32_t, void* s) { device_add3(A, A, A, n, s); }), returns, false,
       false},
      {"add4", F([](int32_t n, int32_t, void* s) { device_add4(A, A, A, A, n, s); }), returns,
       false, false},
      {"sub2", F([](int32_t n, int32_t, void* s) { device_sub2(A, A, n, s); }), returns, false,
       false},
      {"sub3", F([](int32_t n, int32_t, void* s) { device_sub3(A, A, A, n, s); }), returns, false,
       false},
      {"add2s1", F([](int32_t n, int32_t, void* s) { device_add2s1(A, A, 1.0, n, s); }), returns,
       false, false},
      {"add2s2", F([](int32_t n, int32_t, void* s) { device_add2s2(A, A, 1.0, n, s); }), returns,
       false, false},
      {"addsqr2s2", F([](int32_t n, int32_t, void* s) { device_addsqr2s2(A, A, 1.0, n, s); }),
       returns, false, false},
      {"add3s2", F([](int32_t n, int32_t, void* s) { device_add3s2(A, A, A, 1.0, 2.0, n, s); }),
       returns, false, false},
      {"add4s3",
       F([](int32_t n, int32_t, void* s) { device_add4s3(A, A, A, A, 1.0, 2.0, 3.0, n, s); }),
       returns, false, false},
      {"add5s4", F([](int32_t n, int32_t, void* s) {
         device_add5s4(A, A, A, A, A, 1.0, 2.0, 3.0, 4.0, n, s);
       }),
       returns, false, false},
      {"col2", F([](int32_t n, int32_t, void* s) { device_col2(A, A, n, s); }), returns, false,
       false},
      {"col3", F([](int32_t n, int32_t, void* s) { device_col3(A, A, A, n, s); }), returns, false,
       false},
      {"addcol3", F([](int32_t n, int32_t, void* s) { device_addcol3(A, A, A, n, s); }), returns,
       false, false},
      {"addcol4", F([](int32_t n, int32_t, void* s) { device_addcol4(A, A, A, A, n, s); }), returns,
       false, false},
      {"addcol3s2", F([](int32_t n, int32_t, void* s) { device_addcol3s2(A, A, A, 2.0, n, s); }),
       returns, false, false},
      {"subcol3", F([](int32_t n, int32_t, void* s) { device_subcol3(A, A, A, n, s); }), returns,
       false, false},
      {"invcol1", F([](int32_t n, int32_t, void* s) { device_invcol1(A, n, s); }), returns, false,
       false},
      {"invcol2", F([](int32_t n, int32_t, void* s) { device_invcol2(A, A, n, s); }), returns,
       false, false},
      {"invcol3", F([](int32_t n, int32_t, void* s) { device_invcol3(A, A, A, n, s); }), stops,
       false, false},
      {"vdot3", F([](int32_t n, int32_t, void* s) { device_vdot3(A, A, A, A, A, A, A, n, s); }),
       returns, false, false},
      {"vcross",
       F([](int32_t n, int32_t, void* s) { device_vcross(A, A, A, A, A, A, A, A, A, n, s); }),
       returns, false, false},
      {"add2s2_many", F([](int32_t n, int32_t, void* s) { device_add2s2_many(A, A, A, 3, n, s); }),
       returns, false, false},
      // pointwise minimum and maximum
      {"pwmax2", F([](int32_t n, int32_t, void* s) { device_pwmax2(A, A, n, s); }), returns, false,
       false},
      {"pwmax3", F([](int32_t n, int32_t, void* s) { device_pwmax3(A, A, A, n, s); }), returns,
       false, false},
      {"cpwmax2", F([](int32_t n, int32_t, void* s) { device_cpwmax2(A, 1.0, n, s); }), returns,
       false, false},
      {"cpwmax3", F([](int32_t n, int32_t, void* s) { device_cpwmax3(A, A, 1.0, n, s); }), returns,
       false, false},
      {"pwmin2", F([](int32_t n, int32_t, void* s) { device_pwmin2(A, A, n, s); }), returns, false,
       false},
      {"pwmin3", F([](int32_t n, int32_t, void* s) { device_pwmin3(A, A, A, n, s); }), returns,
       false, false},
      {"cpwmin2", F([](int32_t n, int32_t, void* s) { device_cpwmin2(A, 1.0, n, s); }), returns,
       false, false},
      {"cpwmin3", F([](int32_t n, int32_t, void* s) { device_cpwmin3(A, A, 1.0, n, s); }), returns,
       false, false},
      // masked operations
      {"cfill_mask",
       F([](int32_t n, int32_t m, void* s) { device_cfill_mask(A, 1.0, n, A, m, s); }), returns,
       true, false},
      {"masked_copy_0",
       F([](int32_t n, int32_t m, void* s) { device_masked_copy_0(A, A, A, n, m, s); }), returns,
       true, true},
      {"masked_copy_aligned",
       F([](int32_t n, int32_t m, void* s) { device_masked_copy_aligned(A, A, A, n, m, s); }),
       returns, true, true},
      {"masked_gather_copy_0",
       F([](int32_t n, int32_t m, void* s) { device_masked_gather_copy_0(A, A, A, n, m, s); }),
       returns, true, true},
      {"masked_gather_copy_aligned", F([](int32_t n, int32_t m, void* s) {
         // Both counts are passed on, n before m. The test later calls masked rows with (5, 0) and
         // (0, 3), so a zero in either position has to be enough for a return.
         device_masked_gather_copy_aligned(A, A, A, n, m, s);
       }),
       returns, true, true},
      {"masked_scatter_copy_0",
       F([](int32_t n, int32_t m, void* s) { device_masked_scatter_copy_0(A, A, A, n, m, s); }),
       returns, true, true},
      {"masked_scatter_copy_aligned", F([](int32_t n, int32_t m, void* s) {
         device_masked_scatter_copy_aligned(A, A, A, n, m, s);
       }),
       returns, true, true},
      {"masked_atomic_reduction_0",
       F([](int32_t n, int32_t m, void* s) { device_masked_atomic_reduction_0(A, A, A, n, m, s); }),
       returns, true, true},
      {"face_masked_gather_copy_0", F([](int32_t n, int32_t, void* s) {
         // The m argument is ignored here and the row is not marked masked, so only n decides
         // whether the call is empty; the other sizes stay fixed.
         device_face_masked_gather_copy_0(A, A, A, A, 2, 2, 2, 1, 3, n, s);
       }),
       returns, false, true},
      // reductions
      {"vlsc3", F([](int32_t n, int32_t, void* s) { (void)device_vlsc3(A, A, A, n, s); }), returns,
       false, false},
      {"glsum", F([](int32_t n, int32_t, void* s) { (void)device_glsum(A, n, s); }), stops, false,
       false},
      {"glsc2", F([](int32_t n, int32_t, void* s) { (void)device_glsc2(A, A, n, s); }), stops,
       false, false},
      {"glsc3", F([](int32_t n, int32_t, void* s) { (void)device_glsc3(A, A, A, n, s); }), stops,
       false, false},
      {"glsc3_many", F([](int32_t n, int32_t, void* s) { device_glsc3_many(h, A, A, A, 4, n, s); }),
       stops, false, false},
      {"glsubnorm", F([](int32_t n, int32_t, void* s) { (void)device_glsubnorm(A, A, n, s); }),
       stops, false, false},
      {"glmin", F([](int32_t n, int32_t, void* s) { (void)device_glmin(A, n, s); }), returns, false,
       false},
      {"glmax", F([](int32_t n, int32_t, void* s) { (void)device_glmax(A, n, s); }), returns, false,
       false},
  };
  return t;
}

// The two texts differ only in the case of the first letter. The flag follows the individual
// function, not its group: cfill_mask is masked but uses the capitalised text, while copy is
// unmasked and uses the lower-case one.
const char* message(const entry& e) {
  return e.lower_case ? "no device backend configured" : "No device backend configured";
}

}  // namespace

TEST(DeviceMath, EveryEntryPointReturnsOnEmptyInputOrStops) {
  const auto& t = entries();
  // A set drops duplicates, so comparing its size with that of the table catches a row copied
  // without a new name: 63 rows with one name repeated would leave 62 names.
  std::set<std::string> names;
  int lower = 0;
  for (const auto& e : t) {
    names.insert(e.name);
    lower += e.lower_case ? 1 : 0;
  }
  // These totals are written by hand and must be updated when a row is added or removed, or when a
  // lower_case flag changes.
  EXPECT_EQ(t.size(), 63u);
  EXPECT_EQ(names.size(), 63u);
  EXPECT_EQ(lower, 9);

  void* strm = &h;  // any stream: it changes nothing
  for (const auto& ep : t) {
    SCOPED_TRACE(ep.name);
    for (void* s : {glb_cmd_queue, strm}) {
      // A negative count has to behave like zero. The mask count stays at 1, so for masked rows it
      // is n alone that makes the input empty.
      for (int32_t n : {0, -1}) {
        // Rows marked stops, such as cdiv, invcol3 and glsum, reach the backend stop even with
        // nothing to do; the others must return before it.
        if (ep.empty == returns)
          EXPECT_NO_THROW(ep.call(n, 1, s));
        else
          EXPECT_FATAL(ep.call(n, 1, s), message(ep));
      }
      // One element is the smallest input with work to do, so an early return that also covered n
      // = 1 would fail here. The next call uses a mask count smaller than n.
      EXPECT_FATAL(ep.call(1, 1, s), message(ep));
      EXPECT_FATAL(ep.call(5, 3, s), message(ep));
      if (ep.masked) {
        EXPECT_NO_THROW(ep.call(5, 0, s));  // an empty mask, whatever n is
        // Here the mask count is positive and n is zero, the reverse of the call before, so each
        // count is shown to end the call on its own.
        EXPECT_NO_THROW(ep.call(0, 3, s));
      }
    }
  }
}

TEST(DeviceMath, DefaultStreamAndSpecialCases) {
  // These calls leave out the stream argument, so they also cover its default value.
  EXPECT_NO_THROW(device_rzero(A, 0));
  EXPECT_FATAL(device_rzero(A, 1), "No device backend configured");
  EXPECT_FATAL(device_copy(A, A, 5), "no device backend configured");
  EXPECT_FATAL((void)device_glsum(A, 0), "No device backend configured");
  // Dividing by 1.0 over zero elements would change nothing, yet the call still stops: there is no
  // shortcut for the divisor or for the count.
  EXPECT_FATAL(device_cdiv(A, 1.0, 0), "No device backend configured");

  // An empty minimum gives the largest finite double and an empty maximum its negative, not
  // infinities. Each is the neutral start value for finite data: the minimum of
  // 1.7976931348623157e308 and 3.0 is 3.0.
  EXPECT_EQ(device_glmin(A, 0), 1.7976931348623157e308);
  EXPECT_EQ(device_glmax(A, 0), -1.7976931348623157e308);
  EXPECT_EQ(device_vlsc3(A, A, A, 0), 0.0);
  EXPECT_FATAL((void)device_glmin(A, 2), "No device backend configured");

  // cwrap with an empty interval has nothing to wrap, whatever the count.
  for (int32_t n : {0, 1, 100}) {
    // Equal bounds return here and reversed bounds in the next call. Counts 1 and 100 are the
    // telling ones, since at 0 the empty count alone would explain the return.
    EXPECT_NO_THROW(device_cwrap(A, 2.0, 2.0, n));
    EXPECT_NO_THROW(device_cwrap(A, 3.0, 2.0, n));
  }
  // With a real interval from 0 to 1, a single element is enough to stop, so the returns above
  // came from the bounds.
  EXPECT_FATAL(device_cwrap(A, 0.0, 1.0, 1), "No device backend configured");
}
