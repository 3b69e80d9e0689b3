// Life cycle of the vector-backend solvers: the sizes init gives the work arrays, the
// preconditioner taken or the solver's own identity, free on a fresh object and twice, and
// GMRES's restart length.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "krylov/bcknd/sx/cg_sx.hpp"
#include "krylov/bcknd/sx/gmres_sx.hpp"
#include "krylov/bcknd/sx/pipecg_sx.hpp"
#include "support/fatal.hpp"

using namespace vork;

TEST(SxGmres, RestartLengthAndArraySizes) {
  sx_gmres_t g;
  EXPECT_EQ(g.m_restart, 30);
  g.free();  // never initialised
  g.free();
  struct row {
    int32_t m, n;
  };
  for (const row& c : {row{30, 10}, row{4, 7}, row{5, 0}}) {
    SCOPED_TRACE("m " + std::to_string(c.m) + ", n " + std::to_string(c.n));
    g.m_restart = c.m;
    g.init(c.n, 50, nullptr, std::nullopt, 1e-7, true);
    const std::size_t m = static_cast<std::size_t>(c.m), n = static_cast<std::size_t>(c.n);
    for (const auto* a : {&g.w, &g.r, &g.left_weight, &g.right_weight}) EXPECT_EQ(a->size(), n);
    EXPECT_EQ(g.c.size(), m);
    EXPECT_EQ(g.s.size(), m);
    EXPECT_EQ(g.reduce_buf.size(), m);  // one Hessenberg column, whatever n is
    EXPECT_EQ(g.gamma.size(), m + 1);
    EXPECT_EQ(g.z.size(), n * m);
    EXPECT_EQ(g.v.size(), n * m);
    EXPECT_EQ(g.h.size(), m * m);
    EXPECT_EQ(g.max_iter, 50);
    EXPECT_EQ(g.abs_tol, 1e-7);
    EXPECT_EQ(g.rel_tol, 1e-9);
    EXPECT_TRUE(g.monitor);
    EXPECT_EQ(g.pc, g.ident_pc.get());
    g.free();
    g.free();
    EXPECT_EQ(g.m_restart, c.m);  // free keeps it
    EXPECT_EQ(g.pc, nullptr);
    EXPECT_TRUE(g.z.empty() && g.h.empty() && g.gamma.empty() && g.reduce_buf.empty());
  }
  // A cycle of no step would never end.
  g.m_restart = 0;
  EXPECT_FATAL(g.init(10, 50), "sx_gmres: m_restart must be at least 1 (got 0)");
}

TEST(SxKrylov, InitTakesThePreconditionerAndFreeDropsIt) {
  jacobi_t jacobi;  // only its address is used
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    std::unique_ptr<ksp_t> s;
    if (which == 0) s = std::make_unique<sx_cg_t>();
    if (which == 1) s = std::make_unique<sx_pipecg_t>();
    if (which == 2) s = std::make_unique<sx_gmres_t>();
    s->free();  // never initialised
    s->init(12, 20, &jacobi);
    EXPECT_EQ(s->pc, &jacobi);
    EXPECT_EQ(s->abs_tol, 1e-9);
    EXPECT_FALSE(s->monitor);
    s->init(12, 20);  // frees first: the solver's own identity
    EXPECT_EQ(s->pc, s->ident_pc.get());
    s->free();
    s->free();
    EXPECT_EQ(s->pc, nullptr);
  }
  sx_cg_t cg;
  cg.init(12, 20);
  for (const auto* a : {&cg.w, &cg.r, &cg.p, &cg.z}) EXPECT_EQ(a->size(), 12u);
  sx_pipecg_t pcg;
  pcg.init(12, 20);
  for (const auto* a : {&pcg.p, &pcg.q, &pcg.r, &pcg.s, &pcg.u, &pcg.w, &pcg.z, &pcg.mw, &pcg.amw})
    EXPECT_EQ(a->size(), 12u);
}
