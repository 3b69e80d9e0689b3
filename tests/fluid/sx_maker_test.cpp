// The vector-machine right-hand-side makers against the CPU makers and against their own
// formulas, with stale (NaN) contents in the scratch pool.
#include "fluid/bcknd/sx/rhs_maker_sx.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "field/field.hpp"
#include "field/field_series.hpp"
#include "fluid/bcknd/cpu/rhs_maker_cpu.hpp"
#include "fluid/fluid_scratch.hpp"
#include "registries/scratch_registry.hpp"
#include "support/field_fixture.hpp"
#include "support/pnpn_fixture.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;
constexpr int32_t lx = 4;
constexpr double rho = 1.3, dt = 0.013;
constexpr double ext[4] = {1.9, -1.3, 0.4, 0.0};
constexpr double bd[4] = {11.0 / 6.0, -3.0, 1.5, -1.0 / 3.0};
const double qnan = std::numeric_limits<double>::quiet_NaN();

// Everything a maker reads or writes, on one dofmap, filled with random values from a seed:
// two states of one seed hold the same bits. With `one_mass` the three mass matrices agree.
struct maker_state {
  std::array<field_t, 3> cur, out, ab1, ab2;
  std::array<field_series_t, 3> lags;
  field_t s, s_lag1, s_lag2;
  field_series_t slag;
  std::array<vec, 3> bf, phi;
  vec fs, phi_s, B, Blag, Blaglag;
  int32_t n;

  maker_state(dofmap_t& dm, unsigned seed, bool one_mass) : n(dm.size()) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-2.0, 2.0);
    auto fill = [&](double* x) { std::generate(x, x + n, [&] { return d(gen); }); };
    for (int c = 0; c < 3; ++c) {
      for (field_t* f : {&cur[c], &out[c], &ab1[c], &ab2[c]}) {
        f->init_external_dof(dm);
        fill(f->x());
      }
      lags[c].init(cur[c], 2);
      fill(lags[c].lf(0).x());
      fill(lags[c].lf(1).x());
    }
    for (field_t* f : {&s, &s_lag1, &s_lag2}) {
      f->init_external_dof(dm);
      fill(f->x());
    }
    slag.init(s, 2);
    fill(slag.lf(0).x());
    fill(slag.lf(1).x());
    for (vec* v : {&bf[0], &bf[1], &bf[2], &phi[0], &phi[1], &phi[2], &fs, &phi_s, &B, &Blag,
                   &Blaglag}) {
      v->resize(n);
      fill(v->data());
    }
    if (one_mass) Blag = Blaglag = B;
  }

  // Every array an operation may write.
  std::vector<const double*> written() const {
    std::vector<const double*> r = {fs.data(), s_lag1.x(), s_lag2.x()};
    for (int c = 0; c < 3; ++c)
      for (const double* x : {out[c].x(), ab1[c].x(), ab2[c].x(), bf[c].data()}) r.push_back(x);
    return r;
  }
};

struct makers {
  const rhs_maker_sumab_t& sumab;
  const rhs_maker_ext_t& ext;
  const rhs_maker_bdf_t& bdf;
  const rhs_maker_oifs_t& oifs;
};

using op_fn = std::function<void(const makers&, maker_state&)>;

op_fn sumab_op(int32_t nab) {
  return [nab](const makers& m, maker_state& st) {
    m.sumab.compute_fluid(st.out[0], st.out[1], st.out[2], st.cur[0], st.cur[1], st.cur[2],
                          st.lags[0], st.lags[1], st.lags[2], ext, nab);
  };
}

op_fn bdf_fluid_op(int32_t nbd) {
  return [nbd](const makers& m, maker_state& st) {
    m.bdf.compute_fluid(st.lags[0], st.lags[1], st.lags[2], st.bf[0].data(), st.bf[1].data(),
                        st.bf[2].data(), st.cur[0], st.cur[1], st.cur[2], st.B.data(),
                        st.Blag.data(), st.Blaglag.data(), rho, dt, bd, nbd, st.n);
  };
}

op_fn bdf_scalar_op(int32_t nbd) {
  return [nbd](const makers& m, maker_state& st) {
    m.bdf.compute_scalar(st.slag, st.fs.data(), st.s, st.B.data(), rho, dt, bd, nbd, st.n);
  };
}

void ext_fluid(const makers& m, maker_state& st) {
  m.ext.compute_fluid(st.ab1[0], st.ab1[1], st.ab1[2], st.ab2[0], st.ab2[1], st.ab2[2],
                      st.bf[0].data(), st.bf[1].data(), st.bf[2].data(), rho, ext, st.n);
}

void ext_scalar(const makers& m, maker_state& st) {
  m.ext.compute_scalar(st.s_lag1, st.s_lag2, st.fs.data(), rho, ext, st.n);
}

// One variant of each maker.
template <class Sum, class Ext, class Bdf, class Oifs>
struct maker_objects {
  Sum sumab;
  Ext ext;
  Bdf bdf;
  Oifs oifs;
  operator makers() const { return {sumab, ext, bdf, oifs}; }
};

const maker_objects<rhs_maker_sumab_sx_t, rhs_maker_ext_sx_t, rhs_maker_bdf_sx_t,
                    rhs_maker_oifs_sx_t>
    sx_objects;
const makers sx = sx_objects;

// A maker set-up of `nelv` elements: mesh, space, dofmap and the scratch pool on it.
struct maker_mesh {
  mesh_t msh;
  space_t Xh = test::make_space(lx, lx, lx);
  dofmap_t dm;
  explicit maker_mesh(int32_t nelv) {
    test::make_mesh(msh, nelv);
    dm.init(msh, Xh);
    vork_scratch_registry.init(std::nullopt, std::nullopt, &dm);
  }
  ~maker_mesh() { vork_scratch_registry.free(); }
};

}  // namespace

// Every operation against its CPU twin on 0, 7 and 8 elements: the same bits, but for the
// backward-difference makers, which group the mass matrix differently and agree to 1e-15
// relative when all mass matrices are equal. Each operation returns the scratch fields it
// takes (one held field stays in use) and, counted on a fresh pool, takes the documented
// number of them.
TEST(SxMakerTwin, MatchTheCpuMakers) {
  const maker_objects<rhs_maker_sumab_cpu_t, rhs_maker_ext_cpu_t, rhs_maker_bdf_cpu_t,
                      rhs_maker_oifs_cpu_t>
      cpu_objects;
  const makers cpu = cpu_objects;
  struct row {
    const char* name;
    op_fn run;
    int32_t scratch;
    bool exact;
  };
  const std::vector<row> rows = {
      {"sumab nab 1", sumab_op(1), 0, true},
      {"sumab nab 2", sumab_op(2), 0, true},
      {"sumab nab 3", sumab_op(3), 0, true},
      {"ext fluid", ext_fluid, 3, true},
      {"ext scalar", ext_scalar, 1, true},
      {"bdf fluid nbd 1", bdf_fluid_op(1), 6, false},
      {"bdf fluid nbd 2", bdf_fluid_op(2), 6, false},
      {"bdf fluid nbd 3", bdf_fluid_op(3), 6, false},
      {"bdf scalar nbd 1", bdf_scalar_op(1), 2, false},
      {"bdf scalar nbd 2", bdf_scalar_op(2), 2, false},
      {"bdf scalar nbd 3", bdf_scalar_op(3), 2, false},
      {"oifs fluid",
       [](const makers& m, maker_state& st) {
         m.oifs.compute_fluid(st.phi[0].data(), st.phi[1].data(), st.phi[2].data(),
                              st.bf[0].data(), st.bf[1].data(), st.bf[2].data(), rho, dt, st.n);
       },
       0, true},
      {"oifs scalar",
       [](const makers& m, maker_state& st) {
         m.oifs.compute_scalar(st.phi_s.data(), st.fs.data(), rho, dt, st.n);
       },
       0, true},
  };
  for (int32_t nelv : {0, 7, 8}) {
    for (const row& r : rows) {
      SCOPED_TRACE(testing::Message() << r.name << ", " << nelv << " elements");
      maker_mesh mm(nelv);
      maker_state want(mm.dm, 17, true), got(mm.dm, 17, true);
      test::pnpn_box::poison_scratch(12);
      r.run(cpu, want);
      test::pnpn_box::poison_scratch(12);
      {
        const scratch_fields<1> held;
        r.run(sx, got);
        EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 1);
      }
      const auto a = got.written(), b = want.written();
      for (size_t k = 0; k < a.size(); ++k) {
        double big = 0.0;
        for (int32_t i = 0; i < got.n; ++i) big = std::max(big, std::abs(b[k][i]));
        for (int32_t i = 0; i < got.n; ++i) {
          ASSERT_TRUE(std::isfinite(a[k][i])) << k << " " << i;
          if (r.exact) {
            ASSERT_EQ(a[k][i], b[k][i]) << k << " " << i;
          } else {
            ASSERT_LE(std::abs(a[k][i] - b[k][i]), 1e-15 * big) << k << " " << i;
          }
        }
      }
      // A fresh pool: every field the operation takes is a new entry.
      vork_scratch_registry.init(std::nullopt, std::nullopt, &mm.dm);
      const scratch_fields<1> held;
      r.run(sx, got);
      EXPECT_EQ(vork_scratch_registry.get_n_entries(), r.scratch + 1);
      EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 1);
    }
  }
}

// The explicit-term history: the newest level takes the terms as they arrived, the older
// one the old newest, and the terms become rho (ext0 bf + (ext1 ab1 + ext2 ab2)).
TEST(SxMakerTwin, ExtrapolationShiftsTheHistory) {
  maker_mesh mm(7);
  maker_state st(mm.dm, 5, false);
  const maker_state old(mm.dm, 5, false);
  test::pnpn_box::poison_scratch(4);
  ext_fluid(sx, st);
  ext_scalar(sx, st);
  auto check = [&](const double* bf, const double* ab1, const double* ab2, const double* bf0,
                   const double* ab10, const double* ab20) {
    for (int32_t i = 0; i < st.n; ++i) {
      ASSERT_EQ(ab1[i], bf0[i]) << i;
      ASSERT_EQ(ab2[i], ab10[i]) << i;
      const double t = ext[1] * ab10[i] + ext[2] * ab20[i];
      ASSERT_EQ(bf[i], rho * (ext[0] * bf0[i] + t)) << i;
    }
  };
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    check(st.bf[c].data(), st.ab1[c].x(), st.ab2[c].x(), old.bf[c].data(), old.ab1[c].x(),
          old.ab2[c].x());
  }
  check(st.fs.data(), st.s_lag1.x(), st.s_lag2.x(), old.fs.data(), old.s_lag1.x(),
        old.s_lag2.x());
}

// The backward-difference makers add (rho/dt) tb, tb = bd1 (u B) and then + bd_k (lag B) for
// k = 2..nbd in turn, bit for bit. The lagged mass matrices are NaN (never read) and with
// nbd 1 the lags are NaN too (not read).
TEST(SxMakerTwin, BackwardDifferenceFollowsItsFormula) {
  maker_mesh mm(7);
  for (int32_t nbd : {1, 2, 3}) {
    SCOPED_TRACE(nbd);
    maker_state st(mm.dm, 9, false);
    std::fill(st.Blag.begin(), st.Blag.end(), qnan);
    std::fill(st.Blaglag.begin(), st.Blaglag.end(), qnan);
    if (nbd == 1) {
      for (auto& l : st.lags) l.lf(0) = l.lf(1) = qnan;
      st.slag.lf(0) = st.slag.lf(1) = qnan;
    }
    const maker_state old(mm.dm, 9, false);
    test::pnpn_box::poison_scratch(8);
    bdf_fluid_op(nbd)(sx, st);
    bdf_scalar_op(nbd)(sx, st);
    auto check = [&](const double* got, const double* bf0, const double* u,
                     const field_series_t& lag) {
      for (int32_t i = 0; i < st.n; ++i) {
        double tb = bd[1] * (u[i] * old.B[i]);
        for (int32_t k = 2; k <= nbd; ++k) tb = tb + bd[k] * (lag.lf(k - 2).x()[i] * old.B[i]);
        ASSERT_TRUE(std::isfinite(got[i])) << i;
        ASSERT_EQ(got[i], bf0[i] + (rho / dt) * tb) << i;
      }
    };
    for (int c = 0; c < 3; ++c)
      check(st.bf[c].data(), old.bf[c].data(), old.cur[c].x(), old.lags[c]);
    check(st.fs.data(), old.fs.data(), old.s.x(), old.slag);
  }
}

// Below order 3 the sum keeps two levels, ext1 included whatever the order: the older lag
// (NaN here) is not read. Order 3 adds it in a second pass.
TEST(SxMakerTwin, SumKeepsTwoLevelsBelowOrderThree) {
  maker_mesh mm(8);
  for (int32_t nab : {1, 2, 3}) {
    SCOPED_TRACE(nab);
    maker_state st(mm.dm, 3, false);
    if (nab < 3)
      for (auto& l : st.lags) l.lf(1) = qnan;
    sumab_op(nab)(sx, st);
    for (int c = 0; c < 3; ++c) {
      const double *u = st.cur[c].x(), *l1 = st.lags[c].lf(0).x(), *l2 = st.lags[c].lf(1).x();
      for (int32_t i = 0; i < st.n; ++i) {
        double want = ext[0] * u[i] + ext[1] * l1[i];
        if (nab == 3) want = want + ext[2] * l2[i];
        ASSERT_EQ(st.out[c].x()[i], want) << c << " " << i;
      }
    }
  }
}
