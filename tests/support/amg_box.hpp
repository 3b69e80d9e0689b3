#pragma once
// A box with everything a multigrid level-0 operator needs: mesh, space, dofmap,
// gather-scatter, geometric factors, the Helmholtz operator and a condition list (empty
// unless the test appends to it).
#include <cstdint>
#include <memory>

#include "bc/bc_list.hpp"
#include "math/ax.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"

namespace vork::test {

// An operator that counts its applications around another one (the Helmholtz operator in the tests).
struct counting_ax : ax_t {
  const ax_t* inner = nullptr;
  mutable int calls = 0;
  void compute(double* w, const double* u, const coef_t& c, const mesh_t& m,
               const space_t& X) const override {
    ++calls;
    inner->compute(w, u, c, m, X);
  }
  void compute_vector(double* au, double* av, double* aw, const double* u, const double* v,
                      const double* w, const coef_t& c, const mesh_t& m,
                      const space_t& X) const override {
    inner->compute_vector(au, av, aw, u, v, w, c, m, X);
  }
};


struct amg_box {
  coef_chain ch;
  coef_t coef;
  std::unique_ptr<ax_t> ax;
  bc_list_t bcs;
  int32_t n = 0;

  /// nx x ny x nz box at lx points per direction. Collective.
  amg_box(int32_t nx, int32_t ny, int32_t nz, int32_t lx, bool deformed = false) {
    box_options opt;
    opt.deformed = deformed;
    box_mesh(ch.msh, nx, ny, nz, opt);
    init(lx);
  }
  /// Empty: the caller fills ch.msh, then calls init.
  amg_box() = default;
  /// The chain on the finalized mesh ch.msh. Collective.
  void init(int32_t lx) {
    ch.build(lx);
    coef.init_all(ch.gs);
    ax_helm_factory(ax, false);
    bcs.init();
    n = ch.dof.size();
  }
};

}  // namespace vork::test
