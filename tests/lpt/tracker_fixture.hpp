#pragma once
// A tracker wired by hand on a row of nx unit hexahedra along x (lx = 3), without a case:
// fluid fields u, v, w, mu, rho of constant values, the interpolation on the box's dofmap and
// no periodic wrapping. Under nx ranks each rank holds one element. With `labeled` the box's
// sides are labeled zones: x = 0 zone 1, x = nx zone 2, y = 0 zone 3, y = 1 zone 4, z = 0 zone
// 5, z = 1 zone 6. Collective.
#include <array>
#include <cstdint>
#include <vector>

#include "comm/comm.hpp"
#include "common/particles.hpp"
#include "common/time_state.hpp"
#include "field/field.hpp"
#include "lpt/lpt.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"

namespace vork::test {

/// A time state at time t and step tstep.
inline time_state_t at(double t, int32_t tstep = 0) {
  time_state_t s;
  s.t = t;
  s.tstep = tstep;
  return s;
}

struct tracker_box {
  coef_chain ch;
  coef_t coef;
  field_t u, v, w, mu, rho;
  lpt_t lpt;

  tracker_box(int32_t nx, bool inertia, int32_t time_order, std::array<double, 3> U,
              double mu_value = 1.0, double rho_value = 1.0, int32_t strategy = LPT_MIGRATE_OWNER,
              bool labeled = false) {
    box_mesh(ch.msh, nx, 1, 1, box_options{.finalize = false});
    if (labeled) {
      for (int32_t e = 0; e < ch.msh.nelv; ++e) {
        const int32_t ex = ch.msh.elements[static_cast<std::size_t>(e)].e->id() - 1;
        for (int32_t f = 0; f < 6; ++f)
          if ((f != 0 || ex == 0) && (f != 1 || ex == nx - 1))
            ch.msh.mark_labeled_facet(f, e, f + 1);
      }
    }
    ch.msh.finalize();
    ch.build(3);
    coef.init_all(ch.gs);
    for (field_t* f : {&u, &v, &w, &mu, &rho}) f->init_external_dof(ch.dof);
    u = U[0];
    v = U[1];
    w = U[2];
    mu = mu_value;
    rho = rho_value;
    lpt.msh = &ch.msh;
    lpt.dof = &ch.dof;
    lpt.coef = &coef;
    lpt.u_field = &u;
    lpt.v_field = &v;
    lpt.w_field = &w;
    lpt.mu_field = &mu;
    lpt.rho_field = &rho;
    lpt.inertia = inertia;
    lpt.time_order = time_order;
    lpt.nlag = time_order - 1;
    lpt.migrate.init(strategy);
    lpt.global_interp.init_dof(ch.dof);
  }

  /// Rank 0 seeds the particles (packed triples; properties only with inertia), then the
  /// distribution and the first migration; returns the seeds it removed (all ranks).
  int32_t seed(const std::vector<double>& xyz, double d = 0.1, double rho_p = 180.0) {
    const std::size_t np = xyz.size() / 3;
    std::vector<double> c[3];
    if (pe_rank_is_root()) {
      for (std::size_t i = 0; i < np; ++i)
        for (int k = 0; k < 3; ++k) c[k].push_back(xyz[3 * i + k]);
    }
    const std::size_t n = c[0].size();
    const std::vector<double> zero(n, 0.0), dv(n, d), rv(n, rho_p);
    if (lpt.inertia)
      lpt.particles.init(c[0], c[1], c[2], lpt.time_order, zero, zero, zero, dv, rv);
    else
      lpt.particles.init(c[0], c[1], c[2], lpt.time_order);
    lpt.migrate.initialize_particle_distribution(lpt.inertia, lpt.particles);
    return lpt.migrate.migrate_particles(lpt.global_interp, lpt.periodic, lpt.inertia,
                                         lpt.particles);
  }

  static bool pe_rank_is_root() { return pe_rank == 0; }
};

}  // namespace vork::test
