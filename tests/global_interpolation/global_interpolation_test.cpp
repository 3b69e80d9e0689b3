/*
 * Checks two rules of the global interpolation from tables, without a mesh: how many boxes the
 * search grids get, and whether a new candidate answer for a point replaces the current one.
 */
#include "global_interpolation/global_interpolation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vork;

TEST(GlobalInterp, BoxCountRules) {
  struct row_t {
    int32_t nelv, lx, ranks, el_boxes, pe_boxes;
  };
  // The element grid fits lx times the truncated cube root of nelv, up to 300: 4096 elements with
  // lx = 6 give 15 * 6 = 90. The rank grid does not go below 32 here and grows with the number of
  // ranks.
  const std::vector<row_t> rows = {
      {1, 2, 1, 2, 32},          {64, 4, 1, 12, 32},       {125, 4, 1, 16, 32},
      {1000000000, 8, 1, 300, 248}, {1000000000, 8, 2, 300, 313}, {1000000000, 8, 4, 300, 394},
      {27, 7, 1, 21, 32},        {4096, 6, 4, 90, 90},  // 4096^(1/3) truncates to 15
  };
  for (const row_t& r : rows) {
    EXPECT_EQ(global_interp_el_boxes(r.nelv, r.lx), r.el_boxes) << r.nelv << " " << r.lx;
    EXPECT_EQ(global_interp_pe_boxes(r.nelv, r.lx, r.ranks), r.pe_boxes)
        << r.nelv << " " << r.lx << " " << r.ranks;
  }
}

TEST(GlobalInterp, CandidateIsBetter) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct row_t {
    const char* what;
    std::array<double, 3> rst_cur, rst_new, res_cur, res_new;
    bool better;
  };
  // The padding passed below is 0.01, so reference coordinates up to 1.01 in size count as inside:
  // in_pad qualifies, out with 1.2 does not.
  const std::array<double, 3> in{0.5, 0, 0}, in_pad{1.005, -1.01, 0}, out{1.2, 0, 0};
  const std::array<double, 3> small{1e-14, 0, 0}, big{1e-3, 0, 0};
  // The start residual (10, 10, 10) has norm sqrt(300), about 17.3, so an outside answer of norm
  // 10 replaces it and one of norm 20 does not. Comparisons with NaN are false, which keeps the
  // current candidate.
  const std::vector<row_t> rows = {
      {"inside beats outside", out, in, small, big, true},
      {"outside never beats inside", in, out, big, small, false},
      {"inside: smaller residual wins", in, in, big, small, true},
      {"inside: larger residual loses", in, in, small, big, false},
      {"equal norms keep the current", in, in, small, small, false},
      {"within the padding counts as inside", out, in_pad, small, big, true},
      {"outside: smaller residual wins", out, out, big, small, true},
      {"outside: larger residual loses", out, out, small, big, false},
      {"the start value (10, 10, 10) against an outside answer of norm 10",
       {10, 10, 10}, out, {10, 10, 10}, {10, 0, 0}, true},
      {"the start value against an outside answer of norm 20",
       {10, 10, 10}, out, {10, 10, 10}, {20, 0, 0}, false},
      {"NaN residual compares false", in, in, small, {nan, 0, 0}, false},
      {"NaN rst is not inside", in, {nan, 0, 0}, big, small, false},
  };
  for (const row_t& r : rows) {
    EXPECT_EQ(candidate_is_better(r.rst_cur.data(), r.rst_new.data(), r.res_cur.data(),
                                  r.res_new.data(), 0.01),
              r.better)
        << r.what;
  }
}
