#pragma once
// A dealiasing pair of spaces (coarse GLL, fine Gauss) on a mesh the test builds.
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "comm/comm.hpp"
#include "math/bcknd/cpu/cpu_convect_scalar.hpp"
#include "sem/coef.hpp"
#include "sem/interpolation.hpp"
#include "sem/space.hpp"
#include "support/coef_fixture.hpp"
#include "support/log_capture.hpp"

namespace vork::test {

using vec = std::vector<double>;

// The coarse chain and its factors, the fine Gauss space with metric terms interpolated from
// the coarse ones, and the interpolator built fine space first.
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
  vec random_fine(unsigned seed) const {
    std::mt19937_64 gen(seed + 17u * unsigned(pe_rank));
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    vec v(n_f());
    for (auto& x : v) x = d(gen);
    return v;
  }
  void run(vec& du, const vec& u, const vec& cr, const vec& cs, const vec& ct) {
    opr_cpu_convect_scalar(du.data(), u.data(), cr.data(), cs.data(), ct.data(), ch.Xh, Xh_GL, coef,
                           coef_GL, intp);
  }
};

}  // namespace vork::test
