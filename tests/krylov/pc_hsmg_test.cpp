// The hybrid Schwarz multigrid on one rank: the set-up log and its keys, the middle order,
// the refused set-ups, the coarse coefficient update, and what a cycle leaves, costs and
// records.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "common/runtime_stats.hpp"
#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "krylov/pc_hsmg.hpp"
#include "mesh/mesh.hpp"
#include "support/alloc_counter.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/poisson_fixture.hpp"

using namespace vork;

namespace {

// The log written while f runs; a stop inside f is kept in `stopped` (message).
std::string logged(const std::function<void()>& f, std::string* stopped = nullptr) {
  test::scoped_env env;
  env.clear_log_variables();
  test::log_capture cap;
  // The depth is taken before f runs, so the catch closes only the sections f left open and keeps
  // those that were open already.
  const int32_t depth = vork_log.depth();
  try {
    f();
  } catch (const fatal_error& e) {
    // A caller that passes no `stopped` expects f to run through, so the stop goes on to fail the
    // test instead of returning a half-written log.
    if (!stopped) throw;
    *stopped = e.message();
    while (vork_log.depth() > depth) vork_log.end_section();  // a stop inside a section
  }
  // Reached after a normal run and after a kept stop alike; in the second case the text ends where
  // f stopped.
  return cap.finish();
}

// Matches the end of a log line only: the text must be followed by a newline or the end of the
// log, while anything may stand before it. So ": 10" is not found in ": 100". `line` must not be
// empty, since the search moves on by its length.
bool has_line(const std::string& log, const std::string& line) {
  size_t p = 0;
  while ((p = log.find(line, p)) != std::string::npos) {
    const size_t end = p + line.size();
    if (end == log.size() || log[end] == '\n') return true;
    // A hit in the middle of a longer line is passed over and the search goes on behind it: in ":
    // 100\n: 10" the first hit is followed by '0' and rejected, the second ends the log and
    // counts.
    p = end;
  }
  return false;
}

// A Poisson problem with facet type 1 on its Dirichlet facets, as the flow scheme sets it.
void build(test::poisson_fixture& p, test::poisson_options opt) {
  p.build(opt);
  mesh_t& m = p.chain.msh;
  // A neighbour of 0 means no element on the other side, so just the outer facets get the type.
  // The fixture must be built first, because that sizes both arrays.
  for (size_t f = 0; f < m.facet_type.size(); ++f)
    if (m.facet_neigh[f] == 0) m.facet_type[f] = 1;
}

}  // namespace

TEST(Hsmg, DefaultsAndTheirLog) {
  test::poisson_fixture p;
  build(p, {.lx = 5});
  hsmg_t h;
  // An empty object makes each setting fall back to its default.
  json_file params = json_file::object();
  const std::string log = logged([&] { h.init(p.coef, p.blst, params); });
  EXPECT_TRUE(has_line(log, " HSMG hierarchy      : 3 levels")) << log;
  EXPECT_TRUE(has_line(log, " Coarse grid solver  : (cg, jacobi)")) << log;
  EXPECT_TRUE(has_line(log, " Coarse grid iters.  : 10")) << log;
  EXPECT_EQ(h.coarse_iters, 10);
  // Two separate limits: the 10 of the log is kept in the hierarchy, while the Krylov solver
  // itself is created with 1000.
  EXPECT_EQ(h.coarse_ksp->max_iter, 1000);
  EXPECT_NE(dynamic_cast<jacobi_t*>(h.coarse_pc.get()), nullptr);
  // The solver only points at the preconditioner; `coarse_pc` owns it and has to outlive that use.
  EXPECT_EQ(h.coarse_ksp->pc, h.coarse_pc.get());
  EXPECT_EQ(h.coarse_amg, nullptr);
  // The defaults are written back into the caller's parameters: the object was empty before init,
  // so these values can only come from there.
  EXPECT_EQ(params["coarse_grid"]["solver"], "cg");
  EXPECT_EQ(params["coarse_grid"]["cheby_degree"], 4);
  // Set-up marks every element deformed; the flags stay.
  for (int32_t e = 0; e < p.chain.msh.nelv; ++e) EXPECT_TRUE(p.chain.msh.dfrmd_el[e]);
}

TEST(Hsmg, CoarseSolverChoicesInTheLog) {
  {
    test::poisson_fixture p;
    build(p, {.lx = 4});
    hsmg_t h;
    json_file params = {{"coarse_grid", {{"solver", "tamg"}}}};
    const std::string log = logged([&] { h.init(p.coef, p.blst, params); });
    EXPECT_TRUE(has_line(log, " Coarse grid solver  : tamg")) << log;
    // The iteration line belongs to the Krylov solver; the tree AMG set-up leaves it out.
    EXPECT_EQ(log.find("Coarse grid iters."), std::string::npos);
    EXPECT_NE(log.find("Creating AMG hierarchy with 3 levels."), std::string::npos) << log;
    ASSERT_NE(h.coarse_amg, nullptr);
    EXPECT_EQ(h.coarse_ksp, nullptr);
    EXPECT_EQ(h.coarse_amg->max_iter, 10);
    // Without this check the loop below would pass on an empty list of smoothers.
    ASSERT_FALSE(h.coarse_amg->smoo.empty());
    for (const auto& s : h.coarse_amg->smoo) EXPECT_EQ(s.max_iter, 4);
  }
  {
    // Any other coarse solver name is refused, naming the key and the value.
    test::poisson_fixture p;
    build(p, {.lx = 4});
    // "CG" is in the list because the names are compared with their case.
    for (const char* w : {"cheby", "gmres", "lu", "CG"}) {
      hsmg_t h;
      json_file params = {{"coarse_grid", {{"solver", w}, {"iterations", 12345}}}};
      EXPECT_FATAL(h.init(p.coef, p.blst, params),
                   std::string("Parameter coarse_grid.solver is \"") + w +
                       "\", but must be \"cg\" or \"tamg\"");
    }
  }
}

TEST(Hsmg, MiddleOrder) {
  struct row { int32_t lx, lx_mid; };
  // The middle order does not simply halve lx: 3 keeps all its points, 4 also gives 3, and both 5
  // and 7 give 4.
  for (const row rw : {row{3, 3}, row{4, 3}, row{5, 4}, row{7, 4}}) {
    test::poisson_fixture p;
    build(p, {.nx = 2, .ny = 1, .nz = 1, .lx = rw.lx});
    hsmg_t h;
    logged([&] { h.init_from_components(p.coef, p.blst, "cg", "jacobi", false, 3, 10, 4); });
    EXPECT_EQ(h.Xh_mid.lx, rw.lx_mid) << "lx " << rw.lx;
    EXPECT_EQ(h.Xh_coarse.lx, 2);
    // Levels run from coarse to fine and hold addresses, not copies: level 1 points into h itself
    // and level 2 at the caller's coefficients, so p must live as long as h is used.
    EXPECT_EQ(h.levels[1].Xh, &h.Xh_mid);
    EXPECT_EQ(h.levels[2].coef, &p.coef);
  }
}

TEST(Hsmg, RefusedSetUps) {
  {
    test::poisson_fixture p;
    // Two points per direction are polynomial order 1, just below the smallest accepted order.
    build(p, {.nx = 2, .ny = 1, .nz = 1, .lx = 2});
    hsmg_t h;
    json_file none = json_file::object();
    std::string stopped;
    const std::string log = logged([&] { h.init(p.coef, p.blst, none); }, &stopped);
    EXPECT_EQ(stopped, "Polynomial order < 2 not supported for hsmg precon");
    // The order is checked before the first HSMG line is written, so a refused set-up leaves no
    // such line.
    EXPECT_EQ(log.find("HSMG"), std::string::npos) << log;
  }
  {
    test::poisson_fixture p;
    build(p, {.nx = 2, .ny = 2, .nz = 0, .lx = 4});
    hsmg_t h;
    std::string stopped;
    logged([&] { h.init_from_components(p.coef, p.blst, "cg", "jacobi", false, 3, 10, 4); },
           &stopped);
    EXPECT_EQ(stopped, "Invalid dimension of function space for the given mesh");
  }
  // Neither multigrid may serve as its own coarse preconditioner. Called with components, the stop
  // cannot name a case key and quotes just the name it got.
  for (const char* pc : {"hsmg", "phmg"}) {
    test::poisson_fixture p;
    build(p, {.nx = 2, .ny = 1, .nz = 1, .lx = 4});
    hsmg_t h;
    std::string stopped;
    const std::string log = logged(
        [&] { h.init_from_components(p.coef, p.blst, "cg", pc, false, 3, 10, 4); }, &stopped);
    EXPECT_EQ(stopped, std::string("HSMG coarse grid preconditioner must be jacobi or ident (got ") +
                           pc + ")");
    EXPECT_EQ(log.find("HSMG"), std::string::npos);
  }
  {
    // The case's coarse preconditioner: one stop naming the key, the value and the words that
    // run; under the tree AMG the key is not read, so a given one is left as unread.
    test::poisson_fixture p;
    build(p, {.nx = 2, .ny = 1, .nz = 1, .lx = 4});
    for (const char* pc : {"bogus", "hsmg"}) {
      json_file doc = json_file::parse(std::string(R"({"case": {"coarse_grid": {"preconditioner": ")") +
                                       pc + R"("}}})");
      // Tracking starts at the document root, so the stop can name the full path with "case."
      // although init receives only the inner object.
      json_track_reads(doc);
      json_file params = doc["case"];
      hsmg_t h;
      std::string stopped;
      logged([&] { h.init(p.coef, p.blst, params); }, &stopped);
      EXPECT_EQ(stopped, std::string("Parameter case.coarse_grid.preconditioner is \"") + pc +
                             "\", but must be \"jacobi\" or \"ident\"");
    }
    json_file doc = json_file::parse(
        R"({"case": {"coarse_grid": {"solver": "tamg", "preconditioner": "bogus"}}})");
    // Tracking has to be on before the inner object is taken, so that what init reads through
    // `params` is counted against `doc`.
    json_track_reads(doc);
    json_file params;
    json_get_subdict(doc, "case", params);
    hsmg_t h;
    // No `stopped` is passed, so a stop over the "bogus" name would fail the test here.
    logged([&] { h.init(p.coef, p.blst, params); });
    const std::vector<json_unread_key> unread = json_unread_keys(doc, {});
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].path, "case.coarse_grid.preconditioner");
  }
  {
    // With the tree AMG the preconditioner name is not used.
    test::poisson_fixture p;
    build(p, {.nx = 2, .ny = 1, .nz = 1, .lx = 4});
    hsmg_t h;
    logged([&] { h.init_from_components(p.coef, p.blst, "tamg", "hsmg", false, 3, 2, 2); });
    EXPECT_NE(h.coarse_amg, nullptr);
    EXPECT_EQ(h.coarse_pc, nullptr);
  }
}

TEST(Hsmg, CoarseLevelTakesTheFineCoefficientOfItsVertex) {
  test::poisson_fixture p;
  build(p, {.nx = 2, .ny = 2, .nz = 1, .lx = 5});
  // With h1 = x every coarse point has a known value: its own coordinate. The exact comparison
  // below then requires the value to be picked from the matching fine point, since an average over
  // other points would differ.
  for (int32_t i = 0; i < p.n; ++i) p.coef.h1[i] = p.chain.dof.x[i];
  p.coef.ifh2 = true;
  hsmg_t h;
  logged([&] { h.init_from_components(p.coef, p.blst, "cg", "ident", false, 3, 10, 4); });
  const int32_t nc = h.dm_coarse.size();
  // The mass term is switched on for the fine level only; the coarse level is set up without it.
  EXPECT_FALSE(h.coef_coarse.ifh2);
  for (int32_t i = 0; i < nc; ++i) EXPECT_EQ(h.coef_coarse.h1[i], h.dm_coarse.x[i]) << i;
  for (int32_t i = 0; i < p.n; ++i) p.coef.h1[i] = 2.5;
  // Changing the fine h1 does not reach the coarse copy by itself; update() takes the values over
  // again.
  h.update();
  for (int32_t i = 0; i < nc; ++i) EXPECT_EQ(h.coef_coarse.h1[i], 2.5);
}

TEST(Hsmg, CycleLeavesTheResidualAndAllocatesOnlyInTheTensorProducts) {
  test::poisson_fixture p;
  build(p, {.nx = 2, .ny = 2, .nz = 2, .lx = 6});
  hsmg_t h;
  json_file none = json_file::object();
  logged([&] { h.init(p.coef, p.blst, none); });
  // The cycle gets this copy, so comparing it with p.f afterwards shows whether the residual was
  // written to.
  const std::vector<double> r = p.f;
  std::vector<double> z(p.n), z2(p.n);
  h.solve(z.data(), r.data(), p.n);  // first cycle: anything lazily sized is sized now
  EXPECT_EQ(r, p.f);
  const long cycle = test::allocations_in([&] { h.solve(z2.data(), r.data(), p.n); });
  const int32_t nelv = p.chain.msh.nelv;
  std::vector<double> a(p.n), b(p.n);
  // The four maps of one cycle on their own: fine to middle, middle to coarse, then back up by the
  // same two interpolators. If a whole cycle allocates exactly as often, its smoothers and coarse
  // solve allocate nothing. Only the count matters here, so b may stay zero, and p.n entries are
  // enough for the smaller spaces too.
  const long maps = test::allocations_in([&] {
    h.intp_fine_mid.map(a.data(), b.data(), nelv, h.Xh_mid);
    h.intp_mid_coarse.map(a.data(), b.data(), nelv, h.Xh_coarse);
    h.intp_mid_coarse.map(a.data(), b.data(), nelv, h.Xh_mid);
    h.intp_fine_mid.map(a.data(), b.data(), nelv, p.chain.Xh);
  });
  EXPECT_EQ(cycle, maps);
  EXPECT_EQ(r, p.f);
  // Same bits as the first cycle, so nothing carried over in h changes the result.
  EXPECT_EQ(z2, z);
}

TEST(Hsmg, CycleOpensItsProfilerRegions) {
  test::poisson_fixture p;
  build(p, {.nx = 2, .ny = 1, .nz = 1, .lx = 4});
  hsmg_t h;
  json_file none = json_file::object();
  logged([&] { h.init(p.coef, p.blst, none); });
  json_file stats = {{"case", {{"runtime_statistics", {{"enabled", true}}}}}};
  // Statistics are switched on after the set-up, so one solve must give exactly one instance of
  // each region.
  vork_rt_stats.init(stats);
  std::vector<double> z(p.n);
  h.solve(z.data(), p.f.data(), p.n);
  EXPECT_EQ(vork_rt_stats.region_name(8), "HSMG_solve");
  EXPECT_EQ(vork_rt_stats.instances(8), 1);
  EXPECT_EQ(vork_rt_stats.region_name(11), "HSMG_coarse-solve");
  EXPECT_EQ(vork_rt_stats.instances(11), 1);
  // The statistics object is global; freeing it keeps this test's regions out of the tests that
  // follow.
  vork_rt_stats.free();
}

TEST(Hsmg, LifeCycle) {
  hsmg_t never;
  // free() must also work on an object that was never set up, and when repeated.
  never.free();
  never.free();
  test::poisson_fixture p;
  build(p, {.nx = 2, .ny = 1, .nz = 1, .lx = 5});
  hsmg_t once, twice;
  logged([&] {
    once.init_from_components(p.coef, p.blst, "cg", "jacobi", false, 3, 10, 4);
    twice.init_from_components(p.coef, p.blst, "cg", "jacobi", false, 3, 10, 4);
    // A second init on a live object has to replace the first one completely; leftovers such as
    // extra levels or old work arrays would show in the bitwise comparison with `once`.
    twice.init_from_components(p.coef, p.blst, "cg", "jacobi", false, 3, 10, 4);
  });
  std::vector<double> z1(p.n), z2(p.n);
  once.solve(z1.data(), p.f.data(), p.n);
  twice.solve(z2.data(), p.f.data(), p.n);
  EXPECT_EQ(z1, z2);
  twice.free();
  twice.free();
  EXPECT_EQ(twice.coarse_ksp, nullptr);
  EXPECT_TRUE(twice.levels.empty());
  EXPECT_EQ(p.chain.dof.size(), p.n);  // the caller's objects stay
}
