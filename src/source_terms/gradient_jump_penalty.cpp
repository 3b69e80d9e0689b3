/*
 * Penalises jumps of the normal derivative across element facets, scaled by the normal velocity
 * there. Facet data live in arrays of (lx+2)^3 slots per element, where each facet point has a
 * slot of its own. Set-up computes the geometry and the weights once; compute_single then takes
 * gradients, copies them to the slots, sums across neighbours, multiplies by the weights and
 * brings the result back to the volume points. The work arrays are shared by all components, so
 * compute must add one component's result before starting the next.
 */
#include "source_terms/gradient_jump_penalty.hpp"

#include <cmath>

#include "common/utils_error.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "mesh/mesh.hpp"
#include "mesh/quad.hpp"
#include "registries/registry.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

// Position of (a, b, c) in element e of an n^3-per-element array.
inline std::size_t at(int32_t a, int32_t b, int32_t c, int32_t e, int32_t n) {
  // The first index runs fastest: (1, 2, 0) in element 1 with n = 4 is 1 + 4 * (2 + 4 * (0 + 4 *
  // 1)) = 73. The casts keep the products in size_t, since they can outgrow 32 bits on large
  // meshes.
  return a + static_cast<std::size_t>(n) * (b + static_cast<std::size_t>(n) *
                                                    (c + static_cast<std::size_t>(n) * e));
}

// Facets come in pairs 0/1, 2/3 and 4/5, one pair per reference direction: 2 gives 3 and 5 gives
// 4.
int32_t opposite(int32_t facet) { return facet % 2 == 0 ? facet + 1 : facet - 1; }

// The metric arrays of the facet's reference direction (r, s or t) for x, y and z.
std::array<const double*, 3> facet_metrics(const coef_t& c, int32_t facet) {
  switch (facet / 2) {
    case 0: return {c.drdx.data(), c.drdy.data(), c.drdz.data()};
    case 1: return {c.dsdx.data(), c.dsdy.data(), c.dsdz.data()};
    default: return {c.dtdx.data(), c.dtdy.data(), c.dtdz.data()};
  }
}

// The squared element size normal to `facet` at its point (l, k) of element e.
double facet_distance2_at(int32_t l, int32_t k, int32_t facet, int32_t e, int32_t lx,
                       const dofmap_t& dof, const coef_t& c) {
  // The vector between the matching points of the two opposite facets is projected on each facet's
  // normal and the two lengths are averaged, which also covers facets that are not parallel. For a
  // box 0.5 wide with normals -x and +x, a and b are both -0.5, so h = -0.5 and the result is
  // 0.25; squaring removes the sign.
  const int32_t f2 = opposite(facet);
  const auto X = gjp_volume_point(facet, l, k, lx);
  const auto Y = gjp_volume_point(f2, l, k, lx);
  const std::size_t ix = at(X[0], X[1], X[2], e, lx), iy = at(Y[0], Y[1], Y[2], e, lx);
  const auto nX = c.get_normal(X[0], X[1], X[2], e, facet);
  const auto nY = c.get_normal(Y[0], Y[1], Y[2], e, f2);
  const double dx = dof.x[iy] - dof.x[ix];
  const double dy = dof.y[iy] - dof.y[ix];
  const double dz = dof.z[iy] - dof.z[ix];
  const double a = dx * nX[0] + dy * nX[1] + dz * nX[2];
  const double b = -(dx * nY[0] + dy * nY[1] + dz * nY[2]);
  const double h = (a + b) / 2.0;
  return h * h;
}

// Calls f(facet, l, k, volume point, its index, slot index) for every facet point of
// element e, facets 0..5, then k, then l.
template <class F>
void for_facet_points(int32_t e, int32_t lx, F&& f) {
  // A volume point on an edge or corner is visited once for each facet it lies on, with the same
  // volume index but a different slot index.
  for (int32_t facet = 0; facet < 6; ++facet)
    for (int32_t k = 0; k < lx; ++k)
      for (int32_t l = 0; l < lx; ++l) {
        const auto P = gjp_volume_point(facet, l, k, lx);
        const auto S = gjp_slot(facet, l, k, lx);
        f(facet, l, k, P, at(P[0], P[1], P[2], e, lx), at(S[0], S[1], S[2], e, lx + 2));
      }
}

}  // namespace

// l runs along the lower of the two remaining directions and k along the higher. With lx = 4,
// facet 3 at (l, k) = (1, 2) is the point (1, 3, 2). gjp_slot uses the same order, and the two
// must stay in step.
std::array<int32_t, 3> gjp_volume_point(int32_t facet, int32_t l, int32_t k, int32_t lx) {
  switch (facet) {
    case 0: return {0, l, k};
    case 1: return {lx - 1, l, k};
    case 2: return {l, 0, k};
    case 3: return {l, lx - 1, k};
    case 4: return {l, k, 0};
    case 5: return {l, k, lx - 1};
    default: vork_error("The face index is not correct");
  }
}

// Slots lie in the outer layer of the extended cube, shifted by one along the facet, so its edges
// and corners stay unused. The volume corner (0, 0, 0) therefore gets three separate slots, (0, 1,
// 1), (1, 0, 1) and (1, 1, 0), and values of facets 0, 2 and 4 never mix.
std::array<int32_t, 3> gjp_slot(int32_t facet, int32_t l, int32_t k, int32_t lx) {
  switch (facet) {
    case 0: return {0, l + 1, k + 1};
    case 1: return {lx + 1, l + 1, k + 1};
    case 2: return {l + 1, 0, k + 1};
    case 3: return {l + 1, lx + 1, k + 1};
    case 4: return {l + 1, k + 1, 0};
    case 5: return {l + 1, k + 1, lx + 1};
    default: vork_error("The face index is not correct");
  }
}

// Writes the facet slots only; the other entries of b keep what they held.
void pick_facet_value_hex(double* b, const double* a, int32_t lx, int32_t nelv) {
  // Per facet: the first volume point and slot and their strides along l and k, so the
  // copy is two plain loops.
  const int64_t n1 = lx, n2 = lx + 2;
  const int64_t nv = n1 * n1 * n1, np = n2 * n2 * n2;
  for (int32_t facet = 0; facet < 6; ++facet) {
    const auto P0 = gjp_volume_point(facet, 0, 0, lx), S0 = gjp_slot(facet, 0, 0, lx);
    // The modulo keeps the second point in range when lx is 1; the stride is then set to 0.
    const auto Pl = gjp_volume_point(facet, 1 % lx, 0, lx), Sl = gjp_slot(facet, 1, 0, lx);
    const auto Pk = gjp_volume_point(facet, 0, 1 % lx, lx), Sk = gjp_slot(facet, 0, 1, lx);
    const auto lin = [](const std::array<int32_t, 3>& q, int64_t n) {
      return q[0] + n * (q[1] + n * q[2]);
    };
    // With lx = 4, facet 1 starts at volume index 3 with strides 4 and 16, and at slot 5 + 6 * (1
    // + 6 * 1) = 47 with strides 6 and 36.
    const int64_t v0 = lin(P0, n1), s0 = lin(S0, n2);
    const int64_t vl = lx > 1 ? lin(Pl, n1) - v0 : 0, sl = lin(Sl, n2) - s0;
    const int64_t vk = lx > 1 ? lin(Pk, n1) - v0 : 0, sk = lin(Sk, n2) - s0;
    for (int32_t e = 0; e < nelv; ++e) {
      const double* ae = a + nv * e + v0;
      double* be = b + np * e + s0;
      for (int32_t k = 0; k < lx; ++k)
        for (int32_t l = 0; l < lx; ++l) be[sl * l + sk * k] = ae[vl * l + vk * k];
    }
  }
}

// Each volume point collects six products, one from each facet, using the slot on the same grid
// line. With lx = 4, point (1, 2, 3) takes slot (0, 3, 4) times D(0, 1) from facet 0 and slot (5,
// 3, 4) times D(3, 1) from facet 1.
void gradient_jump_penalty_finalize(double* out, const double* g, const double* D, int32_t lx,
                                    int32_t nelv) {
  const int32_t lx2 = lx + 2, m = lx - 1;
  auto d = [&](int32_t i, int32_t j) { return D[i + static_cast<std::size_t>(lx) * j]; };
  for (int32_t e = 0; e < nelv; ++e)
    for (int32_t k = 0; k < lx; ++k)
      for (int32_t j = 0; j < lx; ++j)
        for (int32_t i = 0; i < lx; ++i) {
          const double rest = g[at(0, j + 1, k + 1, e, lx2)] * d(0, i) +
                              g[at(lx + 1, j + 1, k + 1, e, lx2)] * d(m, i) +
                              g[at(i + 1, 0, k + 1, e, lx2)] * d(0, j) +
                              g[at(i + 1, lx + 1, k + 1, e, lx2)] * d(m, j) +
                              g[at(i + 1, j + 1, 0, e, lx2)] * d(0, k);
          out[at(i, j, k, e, lx)] = g[at(i + 1, j + 1, lx + 1, e, lx2)] * d(m, k) + rest;
        }
}

void gradient_jump_penalty_t::init(json_file& json, const field_list_t& rhs_fields, coef_t& c,
                                   std::string_view variable_name) {
  const auto [start, end] = source_term_json_window(json);
  double value = 0.0, exponent = 0.0;
  // With two points per direction the factor is read as "tau" and used unscaled, so the exponent
  // stays 0 and has no effect.
  if (c.Xh->lx == 2) {
    json_get_or_default_double(json, "tau", value, 0.02);
  } else {
    json_get_or_default_double(json, "scaling_factor", value, 0.8);
    json_get_or_default_double(json, "scaling_exponent", exponent, 4.0);
  }
  init_from_components(c, rhs_fields, start, end, value, exponent, variable_name);
}

void gradient_jump_penalty_t::init_from_components(coef_t& c, const field_list_t& rhs_fields,
                                                   double start, double end, double value,
                                                   double exponent,
                                                   std::string_view variable_name) {
  free();
  init_base(rhs_fields, c, start, end);
  // The unscaled inputs are kept because clone passes them through this method again; passing tau
  // instead would apply the scaling twice.
  c_ = value;
  exponent_ = exponent;
  variable_name_ = std::string(variable_name);
  // Needed for a scalar equation too, since the penalty is weighted by the normal velocity.
  u = &vork_registry.get_field_by_name("u");
  v = &vork_registry.get_field_by_name("v");
  w = &vork_registry.get_field_by_name("w");
  // One field means a scalar, found by variable_name; three mean the velocity, and the name is not
  // used for the lookup.
  if (rhs_fields.size() == 1) {
    solution_fields.init(1);
    solution_fields.assign_to_field(0, vork_registry.get_field_by_name(variable_name));
  } else if (rhs_fields.size() == 3) {
    solution_fields.init(3);
    solution_fields.assign_to_field(0, *u);
    solution_fields.assign_to_field(1, *v);
    solution_fields.assign_to_field(2, *w);
  } else {
    vork_error("The GJP source assumes either 3 or 1 RHS fields.");
  }
  lx = c.Xh->lx;
  p = lx - 1;
  // The sign is part of the factor, so compute can simply add the term. For lx = 8, value 0.8 and
  // exponent 4 it is -(0.8 / 4096), about -1.95e-4.
  tau = p <= 1 ? -value : -(std::pow(static_cast<double>(p + 1), -exponent) * value);
  const mesh_t& msh = *c.msh;
  const int32_t nelv = msh.nelv;
  const int32_t lx2 = lx + 2;
  n_large = lx2 * lx2 * lx2 * nelv;
  for (int32_t e = 0; e < nelv; ++e) {
    if (dynamic_cast<const quad_t*>(msh.elements[e].e.get()) != nullptr)
      vork_error("Only Hexahedral element is supported now for gradient jump penalty");
  }
  const std::size_t nl = static_cast<std::size_t>(n_large);
  const std::size_t nv = static_cast<std::size_t>(c.dof->size());
  // Must be filled before the weight loop below, which reads it.
  facet_distance2.assign(nl, 0.0);
  for (int32_t e = 0; e < nelv; ++e)
    for_facet_points(e, lx, [&](int32_t f, int32_t l, int32_t k, const std::array<int32_t, 3>&,
                                std::size_t, std::size_t is) {
      facet_distance2[is] = facet_distance2_at(l, k, f, e, lx, *c.dof, c);
    });
  dphidxi = c.Xh->deriv_x;
  for (auto* a : {&volume_term, &grad1, &grad2, &grad3}) a->assign(nv, 0.0);
  // Zeros matter for the slots that belong to no facet: the loops below skip them, while
  // compute_single runs its products and the gather-scatter over the whole arrays.
  for (auto* a : {&penalty_term, &normal_gradient_jump, &grad1_facet, &grad2_facet,
                  &grad3_facet, &u_facet, &v_facet, &w_facet, &abs_normal_velocity,
                  &normal_x_facet, &normal_y_facet, &normal_z_facet, &penalty_facet})
    a->assign(nl, 0.0);
  for (int32_t e = 0; e < nelv; ++e)
    for_facet_points(e, lx, [&](int32_t f, int32_t, int32_t, const std::array<int32_t, 3>& P,
                                std::size_t iv, std::size_t is) {
      const auto n = c.get_normal(P[0], P[1], P[2], e, f);
      normal_x_facet[is] = n[0];
      normal_y_facet[is] = n[1];
      normal_z_facet[is] = n[2];
      // Penalty weight tau h^2 A (n . grad xi), xi the reference coordinate normal to f.
      const double A = c.get_area(P[0], P[1], P[2], e, f);
      const auto m = facet_metrics(c, f);
      // Normals, distances and weights are fixed here and only read by compute_single, so a change
      // of geometry needs a new set-up.
      penalty_facet[is] = c.jacinv[iv] * ((m[2][iv] * n[2] + (m[0][iv] * n[0] + m[1][iv] * n[1])) *
                                          (facet_distance2[is] * (tau * A)));
    });
  // Each object is built from the one before it. With lx+2 points per direction a facet slot lies
  // strictly inside its face, so it is shared with the neighbour across that facet alone, not with
  // elements that touch only at an edge or corner.
  Xh_extended.init(GLL, lx2, lx2, lx2);
  dm_extended.init(*c.msh, Xh_extended);
  gs_extended.init(dm_extended);
}

void gradient_jump_penalty_t::compute_single(const field_t& s) {
  const coef_t& c = *coef;
  const int32_t nelv = c.msh->nelv;
  const int32_t nl = n_large;
  const double* sx = s.x();
  // One call per physical direction x, y, z, each with the metrics of r, s and t for that
  // direction.
  dudxyz_r4(grad1.data(), sx, c.drdx.data(), c.dsdx.data(), c.dtdx.data(), c);
  dudxyz_r4(grad2.data(), sx, c.drdy.data(), c.dsdy.data(), c.dtdy.data(), c);
  dudxyz_r4(grad3.data(), sx, c.drdz.data(), c.dsdz.data(), c.dtdz.data(), c);
  pick_facet_value_hex(grad1_facet.data(), grad1.data(), lx, nelv);
  pick_facet_value_hex(grad2_facet.data(), grad2.data(), lx, nelv);
  pick_facet_value_hex(grad3_facet.data(), grad3.data(), lx, nelv);
  // The products are made in place: from here the three arrays hold the terms of grad s . n, no
  // longer the gradient itself.
  col2(grad1_facet.data(), normal_x_facet.data(), nl);
  col2(grad2_facet.data(), normal_y_facet.data(), nl);
  col2(grad3_facet.data(), normal_z_facet.data(), nl);
  add3(normal_gradient_jump.data(), grad1_facet.data(), grad2_facet.data(), nl);
  add2(normal_gradient_jump.data(), grad3_facet.data(), nl);
  // Both sides of a shared facet point have one global number: the sum is the jump.
  gs_extended.op_r4(normal_gradient_jump.data(), nl, GS_OP_ADD);

  // The velocity is read afresh at each call, so the weight follows the current flow and not the
  // field s.
  pick_facet_value_hex(u_facet.data(), u->x(), lx, nelv);
  pick_facet_value_hex(v_facet.data(), v->x(), lx, nelv);
  pick_facet_value_hex(w_facet.data(), w->x(), lx, nelv);
  col2(u_facet.data(), normal_x_facet.data(), nl);
  col2(v_facet.data(), normal_y_facet.data(), nl);
  col2(w_facet.data(), normal_z_facet.data(), nl);
  add3(abs_normal_velocity.data(), u_facet.data(), v_facet.data(), nl);
  add2(abs_normal_velocity.data(), w_facet.data(), nl);
  // Taken after the sum, not per component: u = (1, -1, 0) with n = (0.6, 0.8, 0) gives |0.6 -
  // 0.8| = 0.2, not 1.4.
  absval(abs_normal_velocity.data(), nl);

  col3(penalty_term.data(), abs_normal_velocity.data(), normal_gradient_jump.data(), nl);
  col2(penalty_term.data(), penalty_facet.data(), nl);
  gradient_jump_penalty_finalize(volume_term.data(), penalty_term.data(), dphidxi.data(), lx,
                                 nelv);
}

void gradient_jump_penalty_t::compute(const time_state_t&) {
  const int32_t n = coef->dof->size();
  for (int32_t i = 0; i < fields.size(); ++i) {
    // Overwrites volume_term, which is why the division and the addition follow inside the same
    // pass.
    compute_single(*solution_fields.get_by_index(i));
    // The handler multiplies the whole forcing by B: the net contribution is volume_term.
    invcol2(volume_term.data(), coef->B.data(), n);
    add2(fields.x(i), volume_term.data(), n);
  }
}

void gradient_jump_penalty_t::free() {
  free_base();
  // Assigning an empty vector also gives up the storage, which clear() would keep.
  for (auto* a : {&volume_term, &penalty_term, &grad1, &grad2, &grad3, &normal_gradient_jump,
                  &grad1_facet, &grad2_facet, &grad3_facet, &u_facet, &v_facet, &w_facet,
                  &abs_normal_velocity, &normal_x_facet, &normal_y_facet, &normal_z_facet,
                  &penalty_facet, &facet_distance2})
    *a = aligned_vector<double>();
  dphidxi.clear();
  // The velocity belongs to the registry, so the pointers are dropped and not deleted.
  u = v = w = nullptr;
  solution_fields.free();
  Xh_extended.free();
  gs_extended.free();
  dm_extended.free();
  n_large = 0;
}

std::unique_ptr<source_term_t> gradient_jump_penalty_t::clone() const {
  // The auxiliary numbering and gather-scatter cannot be copied: the copy is set up again
  // from the same values (collective, like the set-up).
  auto t = std::make_unique<gradient_jump_penalty_t>();
  // A term that was never set up, or was freed, has no coef here and yields an empty copy.
  if (coef != nullptr)
    t->init_from_components(*coef, fields, start_time, end_time, c_, exponent_, variable_name_);
  return t;
}

}  // namespace vork
