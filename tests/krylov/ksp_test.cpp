// The Krylov solver frame: number forms of the monitor and the solver table, the monitor, the
// convergence verdict, the preconditioner slot, the identities and the solver factory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "common/log.hpp"
#include "krylov/bcknd/cpu/bicgstab.hpp"
#include "krylov/bcknd/cpu/cacg.hpp"
#include "krylov/bcknd/cpu/cg.hpp"
#include "krylov/bcknd/cpu/cg_cpld.hpp"
#include "krylov/bcknd/cpu/cheby.hpp"
#include "krylov/bcknd/cpu/gmres.hpp"
#include "krylov/bcknd/cpu/pipecg.hpp"
#include "krylov/krylov.hpp"
#include "krylov/krylov_fctry.hpp"
#include "krylov/precon.hpp"
#include "sem/coef.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

// A preconditioner that is neither identity.
class half_pc_t final : public pc_t {
 public:
  void update() override {}
  void solve(double* z, const double* r, int32_t n) override {
    for (int32_t i = 0; i < n; ++i) z[i] = 0.5 * r[i];
  }
};

// Records the calls of the factory's release of a held solver.
struct spy_counts {
  int frees = 0;
  int destroyed = 0;
};
class spy_ksp_t final : public ksp_t {
 public:
  explicit spy_ksp_t(spy_counts& c) : c_(c) {}
  ~spy_ksp_t() override { ++c_.destroyed; }
  void init(int32_t, int32_t max_iter_, pc_t* pc_, std::optional<double> r,
            std::optional<double> a, std::optional<bool> m) override {
    if (pc_ != nullptr) pc = pc_;
    krylov_init(max_iter_, r, a, nullptr, m);
  }
  std::array<ksp_monitor_t, 3> solve_coupled(const ax_t&, field_t&, field_t&, field_t&,
                                             const double*, const double*, const double*,
                                             int32_t, const coef_t&, bc_list_t&, bc_list_t&,
                                             bc_list_t&, gs_t&,
                                             std::optional<int32_t>) override {
    return {};
  }
  ksp_monitor_t solve(const ax_t&, field_t&, const double*, int32_t, const coef_t&,
                      bc_list_t&, gs_t&, std::optional<int32_t>) override {
    return {};
  }
  void free() override {
    ++c_.frees;
    pc = nullptr;
  }

 private:
  spy_counts& c_;
};

// Lines written to the log while f runs (rank 0 writes; other ranks see nothing).
template <class F>
std::string logged(F f) {
  test::scoped_env env;
  env.clear_log_variables();
  test::log_capture cap;
  f();
  return cap.finish();
}

}  // namespace

TEST(KspFormat, NineDigitExponentForm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct row {
    double v;
    const char* text;
  };
  for (const row& c : std::vector<row>{{1.5e-3, "0.150000000E-02"},
                                       {0.0, "0.000000000E+00"},
                                       {1e-100, "0.100000000E-99"},
                                       {1e-101, "0.100000000-100"},
                                       {0.9999999999, "0.100000000E+01"},
                                       {2.0e-10, "0.200000000E-09"},
                                       {nan, "            NaN"},
                                       {inf, "       Infinity"}}) {
    EXPECT_EQ(fmt_exp(c.v, 15, 9), c.text) << c.v;
    EXPECT_EQ(fmt_exp(c.v, 18, 9), std::string("   ") + c.text) << c.v;
  }
  EXPECT_EQ(fmt_int(14, 6), "    14");
  EXPECT_EQ(fmt_int(1234567, 6), "******");
}

TEST(KspTable, HeaderAndRowColumns) {
  ksp_monitor_t r;
  r.set_name("Velocity");
  r.iter = 14;
  r.res_start = 1.5e-3;
  r.res_final = 2.0e-10;
  const std::string header =
      "KSP solver   | Field              Iters:   Start residual:   Final residual:";
  const std::string row =
      "7            | Velocity               14   0.150000000E-02   0.200000000E-09";
  ASSERT_EQ(header.size(), 76u);
  ASSERT_EQ(row.size(), 76u);
  EXPECT_EQ(logged([&] {
              r.print_header();
              r.print_result(7);
            }),
            header + "\n" + row + "\n");

  // Leading blanks of a name move to its end; a name of more than 18 characters is cut; a
  // step too wide for 12 columns is asterisks; an overflowing count too.
  ksp_monitor_t s;
  s.set_name("  Pressure");
  s.iter = 1234567;
  EXPECT_EQ(logged([&] { s.print_result(123456789); }),
            "123456789    | Pressure           ******   0.000000000E+00   0.000000000E+00\n");
  s.set_name("A_rather_long_field_name");
  EXPECT_EQ(s.name_view(), "A_rather_long_fiel");
  EXPECT_EQ(logged([&] { s.print_result(1234567890); }).substr(0, 34),
            "1234567890   | A_rather_long_fiel ");
}

TEST(KspTable, BlankNameStops) {
  for (const char* name : {"", "   ", "                  "}) {
    ksp_monitor_t r;
    r.set_name(name);
    EXPECT_FATAL(r.print_result(1), "Krylov solver name is not set");
  }
  EXPECT_FATAL(ksp_monitor_t().print_result(1), "Krylov solver name is not set");
}

TEST(KspMonitor, SectionLinesAndSwitch) {
  cg_t s;
  s.init(4, 10, nullptr, std::nullopt, std::nullopt, true);
  std::string indent;
  const std::string text = logged([&] {
    s.monitor_start("CG  ");
    indent.assign(static_cast<std::size_t>(vork_log.indentation()), ' ');
    s.monitor_iter(12, 1.5e-3);
    s.monitor_stop();
    EXPECT_EQ(vork_log.depth(), 0);
  });
  const std::string title = "Krylov monitor (CG)";
  const std::string header = std::string(5, '-') + title + std::string(6, '-');
  ASSERT_EQ(header.size(), 30u);
  ASSERT_EQ(std::string(" Iter.          Residual").size(), 24u);
  EXPECT_EQ(text, "\n\n" + indent + header + "\n" + indent + " Iter.          Residual\n" +
                      indent + std::string(25, '-') + "\n" + indent +
                      "    12   0.150000000E-02\n\n");

  cg_t quiet;
  quiet.init(4, 10);
  EXPECT_FALSE(quiet.monitor);
  EXPECT_EQ(logged([&] {
              quiet.monitor_start("CG");
              quiet.monitor_iter(12, 1.5e-3);
              quiet.monitor_stop();
            }),
            "");
}

TEST(KspMonitor, ConvergenceVerdict) {
  cg_t s;
  s.init(4, 20, nullptr, std::nullopt, 1e-8);
  struct row {
    int32_t iter;
    double residual;
    bool converged;
  };
  // The residual alone decides: a solve that meets the tolerance in its last allowed
  // iteration has converged.
  for (const row& c : std::vector<row>{{20, 0.0, true},
                                       {19, 1e-8, true},
                                       {20, 1e-8, true},
                                       {0, 2e-8, false},
                                       {20, 2e-8, false},
                                       {21, 0.0, true},
                                       {0, 0.0, true},
                                       {19, std::nan(""), false}}) {
    EXPECT_EQ(s.is_converged(c.iter, c.residual), c.converged) << c.iter << " " << c.residual;
  }
}

// The watch says a solve has reached its floor only where it has shown it: the true residual
// at the rounding level of the system and no longer falling, or parted from the recurrence
// residual. Looks come from a residual below eps times the start (a decade lower each time)
// or from 50 iterations without a 1% new best; each look restarts that count.
TEST(KspWatch, AFloorOnlyWhereTheSolveShowsIt) {
  using look = ksp_progress_t::look_t;
  const double eps = 0x1p-52;
  {  // A slow, wandering residual far above the rounding level: looked at, never a floor.
    ksp_progress_t w;
    w.start(11.44);
    for (int32_t it = 1; it < 50; ++it) EXPECT_EQ(w.look_due(it, 12.0 + it % 5), look::none);
    EXPECT_EQ(w.look_due(50, 14.0), look::quiet);
    EXPECT_FALSE(w.floor_shown(50, look::quiet, 14.0, 30.0, 14.0));
    EXPECT_EQ(w.look_due(99, 13.0), look::none);  // counted from the look
    EXPECT_EQ(w.look_due(100, 13.0), look::quiet);
    EXPECT_FALSE(w.floor_shown(100, look::quiet, 13.0, 30.0, 13.0));
    EXPECT_TRUE(w.record(101, 11.0));  // a new best 1% below the old one
    EXPECT_EQ(w.look_due(150, 12.0), look::none);
    EXPECT_FALSE(w.record(151, 0.995 * 11.0));  // not 1% below
  }
  {  // Levelled off at the rounding level: the first quiet look shows the floor.
    ksp_progress_t w;
    w.start(1.0);
    ASSERT_TRUE(w.record(20, 1e-14));
    EXPECT_EQ(w.look_due(70, 1.1e-14), look::quiet);
    EXPECT_TRUE(w.floor_shown(70, look::quiet, 1.2e-14, 2.0, 1.1e-14));
  }
  {  // The recurrence falls below eps |f| while the true residual sits: parted, a floor.
    ksp_progress_t w;
    w.start(6e-4);
    ASSERT_TRUE(w.record(90, 1.1 * eps * 6e-4));
    EXPECT_EQ(w.look_due(90, 1.1 * eps * 6e-4), look::none);
    ASSERT_TRUE(w.record(91, 0.9 * eps * 6e-4));
    EXPECT_EQ(w.look_due(91, 0.9 * eps * 6e-4), look::below);
    EXPECT_TRUE(w.floor_shown(98, look::below, 1.56e-19, 6e-4, 8e-21));
  }
  {  // Below eps |f| with the true residual still following: no floor while it falls; the
     // next look a decade further down, a floor once it falls no more.
    ksp_progress_t w;
    w.start(1.0);
    const double r = 0.5 * eps;
    EXPECT_EQ(w.look_due(80, r), look::below);
    EXPECT_FALSE(w.floor_shown(80, look::below, 0.8 * r, 1.0, r));
    EXPECT_EQ(w.look_due(81, 0.5 * r), look::none);
    EXPECT_EQ(w.look_due(85, 0.09 * r), look::below);
    EXPECT_FALSE(w.floor_shown(85, look::below, 0.08 * r, 1.0, 0.09 * r));
    EXPECT_TRUE(w.floor_shown(90, look::below, 0.0799 * r, 1.0, 0.045 * r));
  }
  {  // Growth to 1000 times the best and residuals the numbers cannot carry end the solve at
     // once; a NaN before sixteen digits are gained is left to the owner.
    ksp_progress_t w;
    w.start(1.0);
    ASSERT_TRUE(w.record(5, 1e-3));
    EXPECT_FALSE(w.exhausted(0.99));
    EXPECT_TRUE(w.exhausted(1.01));
    EXPECT_TRUE(w.exhausted(1e-155));
    EXPECT_FALSE(w.exhausted(std::nan("")));
    ASSERT_TRUE(w.record(9, 1e-17));
    EXPECT_TRUE(w.exhausted(std::nan("")));
    // A look whose true residual is not a number parts from the recurrence.
    EXPECT_TRUE(w.floor_shown(10, look::quiet, std::nan(""), 1.0, 1e-17));
  }
}

// BiCGStab's residual is not monotone: on the cavity's pressure by bicgstab + ident it went
// from 5.05e-5 to 5.4e-2 in one iteration and came back. Such a jump asks for a look, and a
// look ends the solve only at a floor it shows; the conjugate gradients keep ending at once
// on a growth (a singular coarse system grows along its null space for good).
TEST(KspWatch, AJumpIsAFloorOnlyFromTheRoundingLevel) {
  using look = ksp_progress_t::look_t;
  {
    ksp_progress_t w;
    w.growth_ends = false;
    w.start(1.73);
    ASSERT_TRUE(w.record(64, 5.05e-5));
    EXPECT_FALSE(w.exhausted(5.4e-2));
    EXPECT_EQ(w.look_due(65, 5.0e-2), look::none);  // under 1000 times the best
    EXPECT_EQ(w.look_due(65, 5.4e-2), look::grown);
    EXPECT_FALSE(w.floor_shown(65, look::grown, 5.4e-2, 30.0, 5.4e-2));
    // The next look at a further growth of 1000 times, or at a stall.
    EXPECT_EQ(w.look_due(66, 50.0), look::none);
    EXPECT_EQ(w.look_due(67, 60.0), look::grown);
    EXPECT_EQ(w.look_due(115, 1e-3), look::quiet);
    // Underflow and a breakdown at the floor still end it at once.
    EXPECT_TRUE(w.exhausted(1e-155));
  }
  {  // Grown from a best at the rounding level: the floor.
    ksp_progress_t w;
    w.growth_ends = false;
    w.start(1.0);
    ASSERT_TRUE(w.record(9, 1e-17));
    EXPECT_EQ(w.look_due(10, 2e-14), look::grown);
    EXPECT_TRUE(w.floor_shown(10, look::grown, 2e-14, 1.0, 2e-14));
  }
  {  // The conjugate gradients: the same growth ends the solve, with no look.
    ksp_progress_t w;
    w.start(1.73);
    ASSERT_TRUE(w.record(64, 5.05e-5));
    EXPECT_TRUE(w.exhausted(5.4e-2));
    EXPECT_EQ(w.look_due(65, 5.4e-2), look::none);
  }
}

// A residual levelled off at its floor creeps down by rounding, a 1% new best now and then,
// and put the stall off: the cavity's pressure by bicgstab + phmg at 1e-30 sat at 2.9e-17
// from iteration 9 to 148. Within the rounding level a solve that gains no decade in 10
// iterations, or in as many as it took to its last decade, is looked at; above it only the
// stall asks.
TEST(KspWatch, ACreepAtTheRoundingLevelIsLookedAtSoon) {
  using look = ksp_progress_t::look_t;
  struct row {
    double start;   // the start residual
    double factor;  // the fall of each iteration down to the creep
    int32_t steps;  // the iterations of that fall
    int32_t first;  // the first iteration a look is due (0: none up to 300)
  };
  const std::vector<row> rows = {
      {4.3e-3, 0.01, 7, 17},  // at the level (4.3e-17): looked at 10 iterations on
      {4.3e-3, 0.3, 28, 56},  // 28 iterations to get there (9.8e-18): as many again
      {1.0, 0.5, 8, 0},       // far above it (3.9e-3): a slow residual, no look
  };
  for (const row& c : rows) {
    SCOPED_TRACE("a fall of " + std::to_string(c.steps) + " iterations");
    ksp_progress_t w;
    w.start(c.start);
    double r = c.start;
    for (int32_t it = 1; it <= c.steps; ++it) {
      r *= c.factor;
      ASSERT_TRUE(w.record(it, r));
      ASSERT_EQ(w.look_due(it, r), look::none);
    }
    // The creep: 1.2% lower every 5 iterations, 0.5% higher between.
    int32_t first = 0;
    for (int32_t it = c.steps + 1; it <= 300 && first == 0; ++it) {
      const double rn = (it - c.steps) % 5 == 0 ? (r *= 0.988) : 1.005 * r;
      w.record(it, rn);
      if (w.look_due(it, rn) != look::none) first = it;
    }
    EXPECT_EQ(first, c.first);
    // Such a look shows the floor: the residual within the level, no longer falling.
    if (first > 0) EXPECT_TRUE(w.floor_shown(first, look::quiet, 1.1 * r, 1.0, r));
  }
}

// BiCGStab's residual is not monotone: on the vortex's pressure by bicgstab + jacobi at 1e-30
// it wandered between 1e-16 and 5e-15 from iteration 180 to 581 with no new best, the true
// residual with it, 13 times above the level: two looks of a stall in a row, with no new best
// between, show the floor once the best lies within 1000 times the level.
TEST(KspWatch, AWanderAtTheFloorWithNoNewBestIsAFloor) {
  using look = ksp_progress_t::look_t;
  struct wander {
    bool growth_ends;  // conjugate gradients: a growth ends the solve
    double best;       // the best, at iteration 180
    bool new_best;     // a new best between the two looks
    bool floor;        // the second look shows the floor
  };
  const std::vector<wander> rows = {
      {false, 1.31e-16, false, true},   // BiCGStab, 13 times the level (1.0e-17)
      {false, 1.31e-16, true, false},   // a new best between
      {false, 1.0e-9, false, false},    // far above the level: a slow residual
      {true, 1.31e-16, false, false},   // the conjugate gradients keep their rules
  };
  for (const wander& c : rows) {
    SCOPED_TRACE(std::to_string(c.best) + (c.growth_ends ? " growth ends" : "") +
                 (c.new_best ? " new best" : ""));
    ksp_progress_t w;
    w.growth_ends = c.growth_ends;
    w.start(2.29e-5);
    ASSERT_TRUE(w.record(180, c.best));
    const double r = 30.0 * c.best;
    ASSERT_EQ(w.look_due(229, r), look::none);
    ASSERT_EQ(w.look_due(230, r), look::quiet);
    EXPECT_FALSE(w.floor_shown(230, look::quiet, r, 2.26e-5, r));
    int32_t second = 280;
    if (c.new_best) {
      ASSERT_TRUE(w.record(250, 0.9 * c.best));
      second = 300;
    }
    ASSERT_EQ(w.look_due(second - 1, r), look::none);
    ASSERT_EQ(w.look_due(second, r), look::quiet);
    EXPECT_EQ(w.floor_shown(second, look::quiet, r, 2.26e-5, r), c.floor);
  }
}

// A parting of the true residual from the recurrence shows the floor only where the true
// residual lies within the rounding level of the system. Pipelined CG's recurrences drift:
// on the cavity's pressure by pipecg + jacobi at 1e-12 its recurrence sat at 1.2e-10 (best
// 2.2e-12) while the true residual had climbed to 1.8e-9, the level 1.2e-11. The look's
// verdict is then `parted` (the solve goes on from the true residual), whatever else it shows.
TEST(KspWatch, APartingAboveTheLevelIsNoFloor) {
  using look = ksp_progress_t::look_t;
  using verdict = ksp_progress_t::verdict_t;
  const double eps = 0x1p-52;
  struct row {
    const char* what;
    bool growth_ends;
    double start, best;  // the start residual and the best before the look
    look why;
    double true_res, product, rnorm;
    verdict expected;
  };
  const std::vector<row> rows = {
      {"pipecg's drift above the level", true, 25.87, 2.156e-12, look::quiet, 1.846e-9, 27.6,
       1.24e-10, verdict::parted},
      {"the same best, true and recurrence agreeing: a floor", true, 25.87, 2.156e-12,
       look::quiet, 2.3e-12, 27.6, 2.2e-12, verdict::floor},
      {"parted within the level: a floor", true, 6e-4, 0.9 * eps * 6e-4, look::below, 1.56e-19,
       6e-4, 8e-21, verdict::floor},
      {"a NaN true residual: a floor", true, 1.0, 1e-17, look::quiet, std::nan(""), 1.0, 1e-17,
       verdict::floor},
      {"a recurrence grown away from its iterate above the level", false, 1.73, 5.05e-5,
       look::grown, 5.1e-5, 30.0, 5.4e-2, verdict::parted},
      {"a slow residual far above the level", true, 11.44, 11.0, look::quiet, 14.0, 30.0, 14.0,
       verdict::go_on},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    ksp_progress_t w;
    w.growth_ends = c.growth_ends;
    w.start(c.start);
    if (c.best < c.start) ASSERT_TRUE(w.record(10, c.best));
    EXPECT_EQ(w.judge(100, c.why, c.true_res, c.product, c.rnorm), c.expected);
    EXPECT_TRUE(std::isnan(c.true_res) ? std::isnan(w.seen) : w.seen == c.true_res);
  }
}

// A creep levelled off just above the level: the cavity's pressure by bicgstab + phmg with
// schwarz smoothing sat at 2.1e-17, twice the level (1.1e-17), from iteration 8 to 168. A
// creep look whose true residual has not fallen 1% since the look before shows the floor; one
// that has, or a first look, does not.
TEST(KspWatch, ACreepLevelledOffNearTheLevelIsAFloor) {
  using look = ksp_progress_t::look_t;
  struct row {
    double second;  // the true residual of the second creep look (the first: 2.141e-17)
    bool floor;
  };
  for (const row& c : std::vector<row>{{2.415e-17, true}, {2.141e-17, true}, {2.1e-17, false}}) {
    SCOPED_TRACE(c.second);
    ksp_progress_t w;
    w.growth_ends = false;
    w.start(2.63e-5);
    ASSERT_TRUE(w.record(7, 3.6e-17));
    ASSERT_TRUE(w.record(8, 2.14e-17));
    ASSERT_EQ(w.look_due(17, 2.141e-17), look::quiet);  // a creep: no decade in 10
    EXPECT_EQ(w.judge(17, look::quiet, 2.141e-17, 3e-5, 2.141e-17),
              ksp_progress_t::verdict_t::go_on);
    ASSERT_EQ(w.look_due(34, 2.125e-17), look::quiet);
    EXPECT_EQ(w.floor_shown(34, look::quiet, c.second, 3e-5, 2.125e-17), c.floor);
  }
}

// A conjugate-gradient solve ends at its best when its residual grows 1000 times: pipelined
// CG on the cavity's pressure at 1e-12 rose from 1.19e-11 to 1.58e-8 in 15 iterations while
// the true residual of its best iterate was 5.75e-10, 48 times the recurrence and above the
// level. Such a stop goes on from the true residual; one where the two agree, or within the
// level, stays a stop at its best.
TEST(KspWatch, AGrowthFromPartedRecurrencesGoesOn) {
  coef_t coef;
  coef.volume = 4.0;  // residuals are sqrt(sum) / 2
  struct row {
    const char* what;
    double start, best, true_res, product;
    bool parted;
  };
  const std::vector<row> rows = {
      {"parted above the level", 25.87, 1.19e-11, 5.75e-10, 27.0, true},
      {"agreeing: the null space of a singular system", 25.87, 1.19e-11, 1.5e-11, 27.0, false},
      {"parted within the level", 6e-4, 1e-20, 1.56e-19, 6e-4, false},
      {"a NaN true residual", 1.0, 1e-3, std::nan(""), 1.0, false},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    ksp_progress_t w;
    w.start(c.start);
    ASSERT_TRUE(w.record(10, c.best));
    ASSERT_TRUE(w.grew(1001.0 * c.best));
    ASSERT_FALSE(w.grew(999.0 * c.best));
    ksp_monitor_t res;
    res.stalled = true;
    const double parts[2] = {4.0 * c.true_res * c.true_res, 4.0 * c.product * c.product};
    ksp_t::judge_growth(res, w, parts, coef);
    EXPECT_EQ(res.parted, c.parted);
    EXPECT_EQ(res.stalled, !c.parted);
  }
}

// A solve that stops short hands on the best iterate its looks measured: the keeper copies an
// iterate only at a look with a new lowest true residual, and hands it on only in place of a
// worse one (or a NaN).
TEST(KspWatch, TheBestLookIsHandedOn) {
  look_keeper_t k;
  const std::vector<double> a = {1.0, 2.0, 3.0}, b = {4.0, 5.0, 6.0}, c = {7.0, 8.0, 9.0};
  k.keep(2e-16, a.data(), 3);
  k.keep(3e-16, b.data(), 3);  // worse: not kept
  k.keep(std::nan(""), c.data(), 3);
  struct row {
    double end_res;  // the true residual of the iterate the solve ends with
    bool handed;
  };
  for (const row& r : std::vector<row>{{5.84e-13, true}, {2e-16, false}, {1e-17, false},
                                       {std::nan(""), true}}) {
    SCOPED_TRACE(r.end_res);
    std::vector<double> x = c;
    double res = r.end_res;
    EXPECT_EQ(k.hand_on(res, x.data(), 3), r.handed);
    EXPECT_EQ(x, r.handed ? a : c);
    if (r.handed) EXPECT_EQ(res, 2e-16);
  }
  // A new solve forgets; three components are kept and handed on together.
  k.reset();
  std::vector<double> x = c;
  double res = 1.0;
  EXPECT_FALSE(k.hand_on(res, x.data(), 3));
  const double* parts[3] = {a.data(), b.data(), c.data()};
  k.keep(1e-10, parts, 3, 3);
  std::vector<double> u(3), v(3), z(3);
  double* out[3] = {u.data(), v.data(), z.data()};
  EXPECT_TRUE(k.hand_on(res, out, 3, 3));
  EXPECT_EQ(u, a);
  EXPECT_EQ(v, b);
  EXPECT_EQ(z, c);
}

TEST(KspPc, IdentityOwnAndAttached) {
  half_pc_t half, other;
  device_ident_t dev;

  cg_t a;  // without a preconditioner: its own identity
  a.init(3, 5);
  ASSERT_NE(a.ident_pc, nullptr);
  EXPECT_EQ(a.pc, a.ident_pc.get());
  EXPECT_NE(dynamic_cast<ident_t*>(a.pc), nullptr);
  EXPECT_DOUBLE_EQ(a.rel_tol, 1.0e-9);
  a.set_pc(&half);
  EXPECT_EQ(a.pc, &half);
  EXPECT_FATAL(a.set_pc(&other), "Preconditioner already defined");
  EXPECT_EQ(a.pc, &half);
  // free drops the reference but keeps the identity; a new init without one takes it again.
  pc_t* own = a.ident_pc.get();
  a.free();
  EXPECT_EQ(a.pc, nullptr);
  EXPECT_EQ(a.ident_pc.get(), own);
  a.init(3, 5, nullptr);
  EXPECT_EQ(a.pc, own);

  cg_cpld_t b;  // given a device identity, which set_pc may replace
  b.init(3, 5, &dev);
  EXPECT_EQ(b.pc, &dev);
  EXPECT_EQ(b.ident_pc, nullptr);
  b.set_pc(&half);
  EXPECT_EQ(b.pc, &half);

  cg_t c;  // given a real one: set_pc refuses
  c.init(3, 5, &half);
  EXPECT_EQ(c.ident_pc, nullptr);
  EXPECT_FATAL(c.set_pc(&other), "Preconditioner already defined");

  // krylov_init keeps a held preconditioner when given none, and takes a given one.
  c.krylov_init(7);
  EXPECT_EQ(c.pc, &half);
  EXPECT_EQ(c.max_iter, 7);
  c.krylov_init(7, std::nullopt, std::nullopt, &other);
  EXPECT_EQ(c.pc, &other);
}

TEST(KspPc, IdentitySolves) {
  ident_t id;
  const std::vector<double> r = {1.0, -2.5, 3.25, 0.0};
  std::vector<double> z(4, 9.0);
  id.update();
  id.solve(z.data(), r.data(), 0);
  EXPECT_EQ(z, std::vector<double>(4, 9.0));
  id.solve(z.data(), r.data(), 3);
  EXPECT_EQ(z, (std::vector<double>{1.0, -2.5, 3.25, 9.0}));
  EXPECT_EQ(r, (std::vector<double>{1.0, -2.5, 3.25, 0.0}));

  device_ident_t dev;
  dev.update();
  for (int32_t n : {0, 4}) EXPECT_FATAL(dev.solve(z.data(), r.data(), n), "Array not associated with device");
}

TEST(KspFactory, NamesDefaultsAndRelease) {
  const std::string valid =
      " Valid types are:\n     cg\n     pipecg\n     fused_cg\n     cacg\n     gmres\n"
      "     cheby\n     bicgstab\n     fused_coupled_cg\n     coupled_cg\n";
  struct row {
    const char* name;
    const char* type;     // the class built, or null for an error
    const char* message;  // vork_error message, or null
    const char* text;     // whole type-error text, or null
  };
  const std::vector<row> cases = {
      {"cg", "cg", nullptr, nullptr},
      {"cg   ", "cg", nullptr, nullptr},
      {"coupled_cg", "coupled_cg", nullptr, nullptr},
      {"gmres", "gmres", nullptr, nullptr},
      {"pipecg", "pipecg", nullptr, nullptr},
      {"cacg", "cacg", nullptr, nullptr},
      {"bicgstab  ", "bicgstab", nullptr, nullptr},
      {"cheby", "cheby", nullptr, nullptr},
      {" cg", nullptr, nullptr, " Type  cg does not exist for Krylov solver\n"},
      {"CG", nullptr, nullptr, " Type CG does not exist for Krylov solver\n"},
      {"", nullptr, nullptr, " Type \"\" does not exist for Krylov solver\n"},
      {"  ", nullptr, nullptr, " Type \"\" does not exist for Krylov solver\n"},
      {"fused_cg", nullptr, "FusedCG only supported for CUDA/HIP", nullptr},
      {"fused_coupled_cg", nullptr, "Coupled FusedCG only supported for CUDA/HIP", nullptr},
  };
  auto built_is = [](const ksp_t* k, const std::string& type) {
    if (type == "cg") return dynamic_cast<const cg_t*>(k) != nullptr;
    if (type == "coupled_cg") return dynamic_cast<const cg_cpld_t*>(k) != nullptr;
    if (type == "gmres") {
      auto* g = dynamic_cast<const gmres_t*>(k);
      return g != nullptr && g->restart_length == 30;
    }
    if (type == "pipecg") return dynamic_cast<const pipecg_t*>(k) != nullptr;
    if (type == "cheby") {
      auto* c = dynamic_cast<const cheby_t*>(k);
      return c != nullptr && c->power_iterations == 150 && c->recompute_bounds &&
             !c->zero_initial_guess && c->schwarz == nullptr;
    }
    if (type == "cacg") {
      auto* c = dynamic_cast<const cacg_t*>(k);
      return c != nullptr && c->s == 4;
    }
    return dynamic_cast<const bicgstab_t*>(k) != nullptr;
  };
  for (const row& c : cases) {
    SCOPED_TRACE(std::string("name '") + c.name + "'");
    spy_counts counts;
    std::unique_ptr<ksp_t> slot = std::make_unique<spy_ksp_t>(counts);
    if (c.type != nullptr) {
      test::stdio_capture quiet;  // the warning of "cacg"
      krylov_solver_factory(slot, 16, c.name, 30);
      quiet.finish();
      EXPECT_TRUE(built_is(slot.get(), c.type));
      EXPECT_EQ(slot->max_iter, 30);
      EXPECT_EQ(slot->abs_tol, 1.0e-9);
      EXPECT_EQ(slot->rel_tol, 1.0e-9);
      EXPECT_FALSE(slot->monitor);
      EXPECT_EQ(slot->pc, slot->ident_pc.get());
    } else if (c.message != nullptr) {
      EXPECT_FATAL(krylov_solver_factory(slot, 16, c.name, 30), c.message);
    } else {
      EXPECT_FATAL_TEXT(krylov_solver_factory(slot, 16, c.name, 30),
                        std::string(" *** ERROR WHEN SELECTING TYPE ***\n") + c.text + valid);
    }
    // The held solver was freed and destroyed before anything else happened.
    EXPECT_EQ(counts.frees, 1);
    EXPECT_EQ(counts.destroyed, 1);
    if (c.type == nullptr) EXPECT_EQ(slot, nullptr);
  }

  // Given arguments reach the solver; a given preconditioner is kept and locks set_pc.
  half_pc_t half, other;
  std::unique_ptr<ksp_t> slot;
  krylov_solver_factory(slot, 16, "cg", 40, 1e-6, &half, true);
  EXPECT_EQ(slot->abs_tol, 1e-6);
  EXPECT_EQ(slot->rel_tol, 1.0e-9);
  EXPECT_TRUE(slot->monitor);
  EXPECT_EQ(slot->pc, &half);
  EXPECT_EQ(slot->ident_pc, nullptr);
  EXPECT_FATAL(slot->set_pc(&other), "Preconditioner already defined");
}

namespace {

// A set-up of the pressure (or the system given) with the case's keys.
ksp_setup_t setup_of(ksp_system system, const std::string& solver, const std::string& pc,
                     const json_file* params = nullptr, bool full_stress = false) {
  const char* keys[] = {"case.fluid.pressure_solver", "case.fluid.velocity_solver",
                        "case.scalar.solver", "case.fluid.ale.solver", "case.filter"};
  const char* whats[] = {"Pressure solver", "Velocity solver", "Scalar solver", "ALE solver",
                         "PDE filter"};
  const int k = static_cast<int>(system);
  ksp_setup_t s;
  s.what = whats[k];
  s.key = keys[k];
  const bool filter = system == ksp_system::filter;
  s.solver_key = s.key + (filter ? ".solver" : ".type");
  s.pc_key = s.key + (filter ? ".preconditioner" : ".preconditioner.type");
  s.system = system;
  s.full_stress = full_stress;
  s.solver = solver;
  s.pc = pc;
  s.pc_params = params;
  return s;
}

std::string refusal_of(const ksp_setup_t& s) {
  try {
    ksp_check_setup(s);
  } catch (const fatal_error& e) {
    return e.message();
  }
  return "";
}

// The pairs a refusal's advice names: "take the solver S with the preconditioner P", "take
// the preconditioner P", "take the solver S", "take S", "take one of S1, S2, ...", "take the
// solver S1 or S2", each with ", or coarse_grid.solver tamg" where that serves too.
std::vector<ksp_setup_t> advised(const ksp_setup_t& s, const std::string& message,
                                 json_file& tamg_params) {
  const std::size_t at = message.rfind("; take ");
  EXPECT_NE(at, std::string::npos) << message;
  std::string advice = message.substr(at + 7);
  std::vector<ksp_setup_t> out;
  const std::string tamg = ", or coarse_grid.solver tamg";
  if (advice.size() > tamg.size() && advice.ends_with(tamg)) {
    advice.resize(advice.size() - tamg.size());
    tamg_params = s.pc_params != nullptr ? *s.pc_params : json_file::object();
    tamg_params["coarse_grid"]["solver"] = "tamg";
    ksp_setup_t t = s;
    t.pc_params = &tamg_params;
    out.push_back(t);
  }
  auto with = [&](const std::string& solver, const std::string& pc) {
    ksp_setup_t t = s;
    t.solver = solver;
    t.pc = pc;
    out.push_back(t);
  };
  const std::string pair = "the solver ", with_pc = " with the preconditioner ";
  if (advice.starts_with("the preconditioner ")) {
    with(s.solver, advice.substr(19));
  } else if (advice.starts_with(pair) && advice.find(with_pc) != std::string::npos) {
    const std::size_t w = advice.find(with_pc);
    with(advice.substr(pair.size(), w - pair.size()), advice.substr(w + with_pc.size()));
  } else {
    std::string list = advice.starts_with("one of ") ? advice.substr(7)
                       : advice.starts_with(pair)   ? advice.substr(pair.size())
                                                    : advice;
    for (std::size_t p; (p = list.find(" or ")) != std::string::npos;) list.replace(p, 4, ", ");
    for (std::size_t b = 0; b <= list.size();) {
      const std::size_t e = std::min(list.find(", ", b), list.size());
      with(list.substr(b, e - b), s.pc);
      b = e + 2;
    }
  }
  return out;
}

}  // namespace

// Every pair of every system (with hsmg's coarse solves, phmg's smoothers and the full stress
// formulation) is accepted or refused with a pair that serves: each advised pair, put back into
// the set-up, is accepted.
TEST(KspSetupCheck, EveryRefusalAdvisesAPairThatServes) {
  const std::vector<std::string> solvers = {"cg", "pipecg", "fused_cg", "cacg", "gmres", "cheby",
                                            "bicgstab", "fused_coupled_cg", "coupled_cg"};
  const std::vector<std::string> pcs = {"jacobi", "hsmg", "phmg", "ident"};
  const std::vector<json_file> params = {
      json_file::object(), json_file::parse(R"({"coarse_grid": {"solver": "tamg"}})"),
      json_file::parse(R"({"smoother_cheby_acc": "schwarz"})")};
  int refused = 0, accepted = 0;
  for (const ksp_system system : {ksp_system::pressure, ksp_system::velocity, ksp_system::scalar,
                                  ksp_system::mesh, ksp_system::filter})
    for (const bool full_stress : {false, true})
      for (const json_file& p : params)
        for (const std::string& solver : solvers)
          for (const std::string& pc : pcs) {
            if (full_stress && system != ksp_system::velocity) continue;
            const ksp_setup_t s = setup_of(system, solver, pc, &p, full_stress);
            SCOPED_TRACE(s.what + ": " + solver + " + " + pc + " " + p.dump() +
                         (full_stress ? " full stress" : ""));
            const std::string message = refusal_of(s);
            if (message.empty()) {
              ++accepted;
              EXPECT_EQ(ksp_refusal(s), "");
              continue;
            }
            ++refused;
            // The key of the solver object, or of the name at fault, is named.
            EXPECT_NE(message.find(s.key), std::string::npos) << message;
            json_file tamg;
            const std::vector<ksp_setup_t> advice = advised(s, message, tamg);
            ASSERT_FALSE(advice.empty()) << message;
            for (const ksp_setup_t& a : advice)
              EXPECT_EQ(refusal_of(a), "") << message << "\n  advised " << a.solver << " + "
                                           << a.pc;
          }
  EXPECT_GT(refused, 100);
  EXPECT_GT(accepted, 50);
}

TEST(KspSetupCheck, RefusalsNameTheKeyBothNamesAndAServingPair) {
  const std::string cgs = "; take one of bicgstab, cacg, cg, gmres, pipecg";
  const std::string hsmg_key = "hsmg (case.fluid.pressure_solver.preconditioner.type)";
  const std::string varies =
      " needs a preconditioner that is one fixed operator, and the preconditioner " + hsmg_key +
      " varies from one application to the next (its coarse grid is solved by a Krylov "
      "method); take the solver gmres";
  const std::string unsymmetric =
      " needs a symmetric preconditioner, and the preconditioner " + hsmg_key +
      " is not (its Schwarz smoothers weight their correction after the sum); take the solver "
      "gmres or bicgstab";
  const json_file tamg = json_file::parse(R"({"coarse_grid": {"solver": "tamg"}})");
  struct row {
    ksp_setup_t setup;
    std::string message;
  };
  const std::string p = "Pressure solver: the solver ";
  const std::string pkey = " (case.fluid.pressure_solver.type)";
  const std::vector<row> rows = {
      {setup_of(ksp_system::pressure, "coupled_cg", "jacobi"),
       p + "coupled_cg" + pkey + " solves the three velocity components together only" + cgs},
      {setup_of(ksp_system::pressure, "coupled_cg", "hsmg"),
       p + "coupled_cg" + pkey +
           " solves the three velocity components together only; take the solver gmres"},
      {setup_of(ksp_system::pressure, "cheby", "jacobi"),
       p + "cheby" + pkey + " is a smoother of a fixed number of steps without a convergence "
                            "test" + cgs},
      {setup_of(ksp_system::pressure, "cg", "hsmg"), p + "cg" + pkey + varies},
      {setup_of(ksp_system::pressure, "bicgstab", "hsmg"),
       p + "bicgstab" + pkey + varies + ", or coarse_grid.solver tamg"},
      {setup_of(ksp_system::pressure, "cacg", "hsmg", &tamg), p + "cacg" + pkey + unsymmetric},
      {setup_of(ksp_system::velocity, "cheby", "jacobi", nullptr, true),
       "Velocity solver: the solver cheby (case.fluid.velocity_solver.type) is a smoother of a "
       "fixed number of steps without a convergence test; take the solver coupled_cg"},
      {setup_of(ksp_system::velocity, "cg", "jacobi", nullptr, true),
       "Velocity solver: the full stress formulation couples the velocity components, which the "
       "solver cg (case.fluid.velocity_solver.type) solves one by one; take coupled_cg"},
      {setup_of(ksp_system::velocity, "cacg", "hsmg"),
       "Velocity solver: the solver cacg with the preconditioner hsmg "
       "(case.fluid.velocity_solver) cannot solve the velocity system: hsmg is a preconditioner "
       "of the pressure's Poisson system, under which a velocity solve stalls or ends on a "
       "wrong state; take the preconditioner ident"},
      {setup_of(ksp_system::velocity, "fused_cg", "jacobi", nullptr, true),
       "Velocity solver: case.fluid.velocity_solver.type is fused_cg, which this build cannot "
       "run (FusedCG only supported for CUDA/HIP); take coupled_cg"},
      {setup_of(ksp_system::mesh, "cg", "hsmg"),
       "ALE solver: the solver cg (case.fluid.ale.solver.type) needs a preconditioner that is "
       "one fixed operator, and the preconditioner hsmg (case.fluid.ale.solver.preconditioner."
       "type) varies from one application to the next (its coarse grid is solved by a Krylov "
       "method); take the solver gmres"},
      {setup_of(ksp_system::mesh, "coupled_cg", "jacobi"),
       "ALE solver: the solver coupled_cg (case.fluid.ale.solver.type) solves the three "
       "velocity components together only" + cgs},
      {setup_of(ksp_system::filter, "cacg", "jacobi"),
       "PDE filter: the solver cacg with the preconditioner jacobi (case.filter) cannot solve "
       "the filter system: its basis of powers of the preconditioned operator degenerates where "
       "the preconditioner is nearly exact, as jacobi is on this mass-dominated system; take "
       "the solver cg with the preconditioner jacobi"},
      {setup_of(ksp_system::filter, "cheby", "jacobi"),
       "PDE filter: the solver cheby (case.filter.solver) is a smoother of a fixed number of "
       "steps without a convergence test; take one of bicgstab, cg, gmres, pipecg"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.setup.what + " " + r.setup.solver + " + " + r.setup.pc);
    EXPECT_FATAL(ksp_check_setup(r.setup), r.message);
  }
  // Names neither factory knows: the factories' words, with the key.
  EXPECT_THROW(ksp_check_setup(setup_of(ksp_system::mesh, "CG", "jacobi")), fatal_error);
  try {
    ksp_check_setup(setup_of(ksp_system::mesh, "CG", "jacobi"));
  } catch (const fatal_error& e) {
    EXPECT_NE(e.text().find(" Type CG does not exist for Krylov solver "
                            "(case.fluid.ale.solver.type)\n"),
              std::string::npos)
        << e.text();
  }
  try {
    ksp_check_setup(setup_of(ksp_system::filter, "cg", "gauss"));
  } catch (const fatal_error& e) {
    EXPECT_NE(e.text().find(" Type gauss does not exist for preconditioner "
                            "(case.filter.preconditioner)\n"),
              std::string::npos)
        << e.text();
  }
  // The words of hsmg's coarse solve and phmg's smoothers.
  for (const char* w : {"gmres", "cheby", "lu", "CG"}) {
    const json_file j = json_file::parse(std::string(R"({"coarse_grid": {"solver": ")") + w +
                                         "\"}}");
    EXPECT_FATAL(ksp_check_setup(setup_of(ksp_system::pressure, "gmres", "hsmg", &j)),
                 std::string("Parameter case.fluid.pressure_solver.preconditioner.coarse_grid."
                             "solver is \"") + w +
                     "\", but must be \"cg\" or \"tamg\"");
  }
  for (const char* w : {"Schwarz", "gauss", "Jacobi"}) {
    const json_file j =
        json_file::parse(std::string(R"({"smoother_cheby_acc": ")") + w + "\"}");
    EXPECT_FATAL(ksp_check_setup(setup_of(ksp_system::pressure, "cg", "phmg", &j)),
                 std::string("Parameter case.fluid.pressure_solver.preconditioner."
                             "smoother_cheby_acc is \"") + w +
                     "\", but must be \"jacobi\" or \"schwarz\"");
  }
  const json_file blanks = json_file::parse(R"({"smoother_cheby_acc": "jacobi  "})");
  ksp_check_setup(setup_of(ksp_system::pressure, "cg", "phmg  ", &blanks));
}