// No application allocates once the conditions are finalized.
#include <gtest/gtest.h>

#include <vector>

#include "bc/bc_fixture.hpp"
#include "bc/bc_list.hpp"
#include "bc/blasius.hpp"
#include "bc/dirichlet.hpp"
#include "bc/field_dirichlet.hpp"
#include "bc/field_dirichlet_vector.hpp"
#include "bc/field_neumann.hpp"
#include "bc/dong_outflow.hpp"
#include "bc/facet_normal.hpp"
#include "bc/neumann.hpp"
#include "bc/shear_stress.hpp"
#include "bc/symmetry.hpp"
#include "bc/inflow.hpp"
#include "bc/no_slip.hpp"
#include "bc/zero_dirichlet.hpp"
#include "field/field.hpp"
#include "registries/registry.hpp"
#include "support/alloc_counter.hpp"

using namespace vork;

namespace {
// Update callback that leaves the fields as they are, so the applications below run with a
// callback set and any allocation counted comes from the conditions or the lists. fv takes the
// field_dirichlet_t form of it as well, only fq needs another.
template <class B>
void no_op(field_list_t&, B&, const time_state_t*) {}
}  // namespace

// Fifteen conditions are initialised, marked and finalized first; only the applications at the end
// run under the allocation counter, so set-up may allocate freely.
TEST(BcAlloc, AppliesAllocateNothing) {
  vork::test::bc_box box;
  box.build(2, 2, 1, 4);
  vork_registry.init();
  for (const char* n : {"wm_x", "wm_y", "wm_z", "u", "v", "w"})
    vork_registry.add_field(box.ch.dof, n);
  dirichlet_t d;
  zero_dirichlet_t z;
  no_slip_t wall, moving;
  inflow_t in;
  json_file moving_js = json_file::parse(R"({"moving": true})");
  json_file in_js = json_file::parse(R"({"value": [1.0, 2.0, 3.0]})");
  d.init_from_components(box.coef, 2.0);
  z.init_from_components(box.coef);
  json_file none = json_file::object();
  wall.init(box.coef, none);
  moving.init(box.coef, moving_js);
  in.init(box.coef, in_js);
  neumann_t flux;
  flux.init_from_components_array(box.coef, {1.0, 2.0, 3.0});
  symmetry_t sym;
  non_normal_t nn;
  shear_stress_t shear;
  dong_outflow_t out;
  facet_normal_t fn;
  sym.init_from_components(box.coef);
  nn.init_from_components(box.coef);
  shear.init_from_components(box.coef, {1.0, 0.0, 0.0});
  out.init(box.coef, none);
  fn.init_from_components(box.coef);
  field_dirichlet_t fd;
  field_neumann_t fq;
  field_dirichlet_vector_t fv;
  blasius_t bl;
  fd.init_from_components(box.coef, "fd");
  fq.init_from_components(box.coef, "fq");
  fv.init_from_components(box.coef);
  fd.update = no_op<field_dirichlet_t>;
  fv.update = no_op<field_dirichlet_t>;
  fq.update = no_op<field_neumann_t>;
  bl.init_from_components(box.coef, 0.5, {1.0, 0.0, 0.0}, "tanh");
  bc_list_t l, scalar_list;
  l.init();
  scalar_list.init();
  int32_t f = 0;
  for (bc_t* bc : std::initializer_list<bc_t*>{&d, &z, &wall, &moving, &in, &flux, &sym, &nn,
                                               &shear, &out, &fn, &fd, &fq, &fv, &bl}) {
    // The counter wraps over the six facets of element 0: d gets facet 0, flux facet 5, sym (f =
    // 6) facet 0 again. With facet 2 of element 1 marked as well, no condition goes into the count
    // with an empty mask.
    bc->mark_facet(f++ % 6, 0);
    bc->mark_facet(2, 1);
    bc->finalize();
    // A traction and a vector field have no scalar form, a scalar field no vector form.
    if (bc != &shear && bc != &fv) scalar_list.append(*bc);
    if (bc != &fd && bc != &fq) l.append(*bc);
  }
  field_t u, v, w;
  u.init_external_dof(box.ch.dof);
  v.init_external_dof(box.ch.dof);
  w.init_external_dof(box.ch.dof);
  const int32_t n = box.n();
  EXPECT_EQ(vork::test::allocations_in([&] {
              // Both passes are needed to reach real work: an absent flag runs the strong
              // conditions such as d, false runs the weak ones such as flux.
              for (const std::optional<bool> s : {std::optional<bool>{}, std::optional<bool>{false}}) {
                scalar_list.apply_scalar_array(u.x(), n, nullptr, s);
                l.apply_vector_array(u.x(), v.x(), w.x(), n, nullptr, s);
                scalar_list.apply_scalar_field(u, nullptr, s);
                l.apply_vector_field(u, v, w, nullptr, s);
              }
              // The emptiness test is under the counter too.
              EXPECT_FALSE(l.is_empty());
              // The list forms never reach apply_surfvec, so it is called directly. Inputs and
              // outputs are the same arrays, which is fine here because no values are checked.
              fn.apply_surfvec(u.x(), v.x(), w.x(), u.x(), v.x(), w.x(), n);
            }),
            0);
  vork_registry.free();
}
