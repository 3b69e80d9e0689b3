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
      {"", nullptr, nullptr, " Type  does not exist for Krylov solver\n"},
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
// A preconditioner of chosen properties; its solve is never called.
class property_pc_t final : public pc_t {
 public:
  property_pc_t(bool varies_, bool symmetric_) : v(varies_), s(symmetric_) {}
  void update() override {}
  void solve(double*, const double*, int32_t) override {}
  bool varies() const override { return v; }
  bool symmetric() const override { return s; }
  bool v, s;
};
}  // namespace

TEST(KspFactory, PairsThatCannotServeAreRefused) {
  const std::string cgs = "; take one of bicgstab, cacg, cg, gmres, pipecg";
  const std::string varies =
      " needs a preconditioner that is one fixed operator, and the preconditioner hsmg varies "
      "from one application to the next (its coarse grid is solved by a Krylov method); take "
      "the solver gmres";
  const std::string unsymmetric =
      " needs a symmetric preconditioner, and the preconditioner hsmg is not (its Schwarz "
      "smoothers weight their correction after the sum); take the solver gmres or bicgstab";
  struct row {
    const char* solver;
    bool varies, symmetric, coupled;
    std::string message;  // empty: served
  };
  const std::vector<row> rows = {
      {"cg", false, true, false, ""},
      {"gmres", true, false, false, ""},
      {"bicgstab", false, false, false, ""},
      {"coupled_cg", false, true, true, ""},
      {"cg", false, true, true, ""},
      {"coupled_cg", false, true, false,
       "Pressure solver: the solver coupled_cg solves the three velocity components together "
       "only" + cgs},
      {"cheby", false, true, false,
       "Pressure solver: the solver cheby is a smoother of a fixed number of steps without a "
       "convergence test" + cgs},
      {"cheby", false, true, true,
       "Pressure solver: the solver cheby is a smoother of a fixed number of steps without a "
       "convergence test; take one of bicgstab, cacg, cg, coupled_cg, gmres, pipecg"},
      {"cg", true, false, false, "Pressure solver: the solver cg" + varies},
      {"pipecg", true, false, false, "Pressure solver: the solver pipecg" + varies},
      {"bicgstab", true, false, false,
       "Pressure solver: the solver bicgstab" + varies + ", or coarse_grid.solver tamg"},
      {"cacg", false, false, false, "Pressure solver: the solver cacg" + unsymmetric},
      {"coupled_cg", false, false, true, "Pressure solver: the solver coupled_cg" + unsymmetric},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.solver) + (r.varies ? " varies" : "") +
                 (r.symmetric ? "" : " unsymmetric") + (r.coupled ? " coupled" : ""));
    property_pc_t pc(r.varies, r.symmetric);
    if (r.message.empty())
      ksp_check_pair("Pressure solver", r.solver, "hsmg", pc, r.coupled);
    else
      EXPECT_FATAL(ksp_check_pair("Pressure solver", r.solver, "hsmg  ", pc, r.coupled),
                   r.message);
  }
}
