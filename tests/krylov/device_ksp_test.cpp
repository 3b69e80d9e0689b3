// The device Krylov solvers without a device backend: how far init gets for an empty and a
// non-empty vector, that free is safe on every state it leaves, the owned identities, the
// order of the first look-ups of a solve, and the fused kernel entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "krylov/bcknd/device/cg_cpld_device.hpp"
#include "krylov/bcknd/device/cg_device.hpp"
#include "krylov/bcknd/device/fusedcg_cpld_device.hpp"
#include "krylov/bcknd/device/fusedcg_device.hpp"
#include "krylov/bcknd/device/gmres_device.hpp"
#include "krylov/bcknd/device/pipecg_device.hpp"
#include "krylov/precon.hpp"
#include "support/fatal.hpp"
#include "support/poisson_fixture.hpp"

using namespace vork;

namespace {

const char* const no_map = "Attempting to associate to a null device pointer for a non-empty array";
const char* const no_copy = "Array not associated with device";
const char* const no_backend = "No device backend configured";
const char* const cpld_only = "The cpldcg solver is only defined for coupled solves";

struct solver_case {
  std::string name;
  std::function<std::unique_ptr<ksp_t>()> make;
  bool empty_init_completes;  // init(0) maps nothing of fixed size
  bool pc_before_maps;        // a given preconditioner is taken before the first mapping
};

template <class T>
std::unique_ptr<ksp_t> make() {
  return std::make_unique<T>();
}

const std::vector<solver_case> solvers = {
    {"cg", make<cg_device_t>, true, false},
    {"cg_cpld", make<cg_cpld_device_t>, true, false},
    {"fusedcg", make<fusedcg_device_t>, false, true},
    {"fusedcg_cpld", make<fusedcg_cpld_device_t>, false, true},
    {"pipecg", make<pipecg_device_t>, false, true},
    {"gmres", make<gmres_device_t>, false, true},
};

}  // namespace

TEST(DeviceKspInit, ANonEmptyVectorStopsAtItsFirstMappingAndFreeCleansUp) {
  for (const auto& c : solvers) {
    SCOPED_TRACE(c.name);
    ident_t given;
    auto s = c.make();
    EXPECT_FATAL(s->init(3, 10, &given, 1e-4, 1e-5, true), no_map);
    // The base initialiser never ran; the preconditioner only when taken before the maps.
    EXPECT_EQ(s->abs_tol, 0.0);
    EXPECT_EQ(s->max_iter, 0);
    EXPECT_FALSE(s->monitor);
    EXPECT_EQ(s->pc, c.pc_before_maps ? &given : nullptr);
    s->free();
    EXPECT_EQ(s->pc, nullptr);
    s->free();
    // A stopped init leaves nothing behind that a later one trips over.
    if (c.empty_init_completes) {
      s->init(0, 7);
      EXPECT_EQ(s->max_iter, 7);
    } else {
      EXPECT_FATAL(s->init(0, 7), no_map);
    }
    s->free();
  }
}

TEST(DeviceKspInit, AnEmptyVectorCompletesOnlyWithoutFixedSizeArrays) {
  for (const auto& c : solvers) {
    SCOPED_TRACE(c.name);
    auto s = c.make();
    s->free();  // never initialised
    if (!c.empty_init_completes) {
      // Ten step lengths, or GMRES's 30 Givens cosines, are never empty.
      EXPECT_FATAL(s->init(0, 10), no_map);
      s->free();
      EXPECT_EQ(s->pc, nullptr);
      continue;
    }
    s->init(0, 10);
    EXPECT_EQ(s->rel_tol, 1e-9);
    EXPECT_EQ(s->abs_tol, 1e-9);
    EXPECT_EQ(s->max_iter, 10);
    EXPECT_FALSE(s->monitor);
    // Given none, the solver uses its own host identity, and keeps it across inits.
    ASSERT_NE(s->ident_pc, nullptr);
    EXPECT_EQ(s->pc, s->ident_pc.get());
    EXPECT_NE(dynamic_cast<ident_t*>(s->pc), nullptr);
    pc_t* own = s->pc;
    s->init(0, 12, nullptr, 1e-3, 1e-6, true);
    EXPECT_EQ(s->pc, own);
    EXPECT_EQ(s->ident_pc.get(), own);
    EXPECT_EQ(s->rel_tol, 1e-3);
    EXPECT_EQ(s->abs_tol, 1e-6);
    EXPECT_TRUE(s->monitor);
    // A given preconditioner is taken; free drops it but not the identity.
    ident_t given;
    s->init(0, 12, &given);
    EXPECT_EQ(s->pc, &given);
    s->free();
    s->free();
    EXPECT_EQ(s->pc, nullptr);
    EXPECT_EQ(s->ident_pc.get(), own);
  }
}

TEST(DeviceKspInit, EmptyInitsLeaveEveryDeviceAddressNull) {
  cg_device_t cg;
  cg.init(0, 5);
  for (void* a : {cg.w_d, cg.r_d, cg.p_d, cg.z_d, cg.gs_event}) EXPECT_EQ(a, nullptr);
  cg_cpld_device_t cp;
  cp.init(0, 5);
  EXPECT_EQ(cp.tmp_d, nullptr);
  for (const auto* t : {&cp.w_d, &cp.r_d, &cp.p_d, &cp.z_d})
    for (void* a : *t) EXPECT_EQ(a, nullptr);
}

TEST(DeviceKspInit, GmresStartsWithThirtyAndUsesAnAcceleratorIdentity) {
  gmres_device_t g;
  EXPECT_EQ(g.m_restart, 30);
  EXPECT_FATAL(g.init(0, 10), no_map);
  // The preconditioner step comes first; without one it is the solver's own device identity.
  EXPECT_NE(dynamic_cast<device_ident_t*>(g.pc), nullptr);
  EXPECT_EQ(g.pc, g.ident_pc.get());
  // The cosines were sized from m_restart before their mapping stopped.
  EXPECT_EQ(g.c.size(), 30u);
  pc_t* own = g.pc;
  g.free();
  EXPECT_EQ(g.pc, nullptr);
  EXPECT_TRUE(g.c.empty());
  g.m_restart = 5;
  EXPECT_FATAL(g.init(0, 10), no_map);
  EXPECT_EQ(g.pc, own);
  EXPECT_EQ(g.c.size(), 5u);
  EXPECT_EQ(g.m_restart, 5);
}

TEST(DeviceKspSolve, TheCoupledSolversRefuseASingleField) {
  test::poisson_fixture fx;
  fx.build({.nx = 1, .ny = 1, .nz = 1, .lx = 3});
  cg_cpld_device_t a;
  a.init(0, 10);
  fusedcg_cpld_device_t b;  // cannot be initialised here; the refusal needs nothing
  for (ksp_t* s : std::initializer_list<ksp_t*>{&a, &b})
    EXPECT_FATAL(s->solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs),
                 cpld_only);
}

TEST(DeviceKspSolve, ASolveLooksUpTheRightHandSideBeforeItChangesAnything) {
  test::poisson_fixture fx;
  fx.build({.nx = 1, .ny = 1, .nz = 1, .lx = 3});
  for (int32_t i = 0; i < fx.n; ++i) fx.x.x()[i] = 0.5 + i;
  const std::vector<double> x0(fx.x.x(), fx.x.x() + fx.n);

  cg_device_t cg;
  cg.init(0, 10);
  fusedcg_device_t fcg;
  pipecg_device_t pcg;
  gmres_device_t gm;
  for (ksp_t* s : std::initializer_list<ksp_t*>{&cg, &fcg, &pcg, &gm}) {
    ksp_monitor_t rec;
    rec.iter = 42;
    rec.res_final = 3.5;
    EXPECT_FATAL(rec = s->solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs),
                 no_copy);
    EXPECT_EQ(rec.iter, 42);
    EXPECT_EQ(rec.res_final, 3.5);
    EXPECT_EQ(std::vector<double>(fx.x.x(), fx.x.x() + fx.n), x0);
  }
}

TEST(DeviceKspSolve, TheCoupledSolveOfCgCpldStopsAtTheLookUpOfFx) {
  test::poisson_fixture fx;
  fx.build({.nx = 1, .ny = 1, .nz = 1, .lx = 3});
  for (int32_t i = 0; i < fx.n; ++i) fx.x.x()[i] = fx.y.x()[i] = fx.z.x()[i] = 2.0;
  cg_cpld_device_t s;
  s.init(0, 10);
  std::array<ksp_monitor_t, 3> rec;
  for (auto& r : rec) r.iter = 9;
  EXPECT_FATAL(rec = s.solve_coupled(*fx.ax, fx.x, fx.y, fx.z, fx.f.data(), fx.f.data(),
                                     fx.f.data(), fx.n, fx.coef, fx.blst, fx.blst, fx.blst,
                                     fx.chain.gs),
               no_copy);
  for (const auto& r : rec) EXPECT_EQ(r.iter, 9);
  for (int32_t i = 0; i < fx.n; ++i) EXPECT_EQ(fx.x.x()[i] + fx.y.x()[i] + fx.z.x()[i], 6.0);
}

TEST(DeviceKspSolve, TheFusedKernelEntriesHaveNoBackend) {
  double sums[3] = {1.0, 2.0, 3.0};
  const std::vector<std::pair<std::string, std::function<void()>>> entries = {
      {"fusedcg_update_p", [] { device_fusedcg_update_p(nullptr, nullptr, nullptr, 0.5, 4); }},
      {"fusedcg_part2",
       [] { device_fusedcg_part2(nullptr, nullptr, nullptr, nullptr, 0.5, 0, 4); }},
      {"fusedcg_update_x", [] { device_fusedcg_update_x(nullptr, nullptr, nullptr, 3, 4); }},
      {"fusedcg_cpld_part1",
       [] {
         device_fusedcg_cpld_part1(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, 4);
       }},
      {"fusedcg_cpld_update_p",
       [] {
         device_fusedcg_cpld_update_p(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, 0.5, 4);
       }},
      {"fusedcg_cpld_part2",
       [] {
         device_fusedcg_cpld_part2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, 0.5, 0, 4);
       }},
      {"fusedcg_cpld_update_x",
       [] {
         device_fusedcg_cpld_update_x(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, 3, 4);
       }},
      {"pipecg_vecops",
       [&sums] {
         device_pipecg_vecops(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, 0.5, 0.25, nullptr, sums, 4);
       }},
      {"cg_update_xp",
       [] { device_cg_update_xp(nullptr, nullptr, nullptr, nullptr, nullptr, 3, 10, 4); }},
      {"gmres_part2", [] { device_gmres_part2(nullptr, nullptr, nullptr, nullptr, 2, 4); }},
  };
  for (const auto& [name, call] : entries) {
    SCOPED_TRACE(name);
    EXPECT_FATAL(call(), no_backend);
  }
  // The sums buffer is written only by a kernel that ran.
  EXPECT_EQ(sums[0] + sums[1] + sums[2], 6.0);
}
