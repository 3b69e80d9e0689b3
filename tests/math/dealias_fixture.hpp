#pragma once
// A coarse GLL chain with its factors, a fine Gauss space whose metric terms are interpolated
// from the coarse ones, and the interpolator built fine space first: the operands of the
// dealiased scalar convection. Collective (the chain's gather-scatter).
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "comm/comm.hpp"
#include "sem/coef.hpp"
#include "sem/interpolation.hpp"
#include "sem/space.hpp"
#include "support/coef_fixture.hpp"
#include "support/log_capture.hpp"

namespace vork::test {

struct dealias {
  coef_chain ch;
  coef_t coef;
  space_t Xh_GL;
  coef_t coef_GL;
  interpolator_t intp;

  dealias(const std::function<void(mesh_t&)>& mesh, int32_t lx_c, int32_t lx_f) {
    {
      stdio_capture quiet;
      mesh(ch.msh);
      quiet.finish();
    }
    ch.build(lx_c);
    coef.init_all(ch.gs);
    Xh_GL.init(GL, lx_f, lx_f, lx_f);
    coef_GL.init_empty(Xh_GL, ch.msh);
    intp.init(Xh_GL, ch.Xh);
    const std::pair<aligned_vector<double>*, const aligned_vector<double>*> m[] = {
        {&coef_GL.drdx, &coef.drdx}, {&coef_GL.drdy, &coef.drdy}, {&coef_GL.drdz, &coef.drdz},
        {&coef_GL.dsdx, &coef.dsdx}, {&coef_GL.dsdy, &coef.dsdy}, {&coef_GL.dsdz, &coef.dsdz},
        {&coef_GL.dtdx, &coef.dtdx}, {&coef_GL.dtdy, &coef.dtdy}, {&coef_GL.dtdz, &coef.dtdz}};
    for (auto [f, c] : m) intp.map(f->data(), c->data(), ch.msh.nelv, Xh_GL);
  }
  int64_t n_c() const { return int64_t(ch.Xh.lxyz) * ch.msh.nelv; }
  int64_t n_f() const { return int64_t(Xh_GL.lxyz) * ch.msh.nelv; }
  /// Values in [-1, 1) at n points (default: the fine ones), different on every rank.
  std::vector<double> random(unsigned seed, int64_t n = -1) const {
    std::mt19937_64 gen(seed + 17u * unsigned(pe_rank));
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> v(n < 0 ? n_f() : n);
    for (auto& x : v) x = d(gen);
    return v;
  }
  std::vector<double> random_fine(unsigned seed) const { return random(seed); }
};

}  // namespace vork::test
