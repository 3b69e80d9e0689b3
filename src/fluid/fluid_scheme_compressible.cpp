/*
 * The common part of a compressible scheme: it registers the flow fields, turns the start state
 * into conserved variables and checks states for values that cannot be computed with. scheme_init
 * builds the discretisation and the fields, after which the initial condition must fill rho, p and
 * the velocity. validate then checks these and derives momentum, total energy, temperature, wave
 * speed and entropy from them. compute_cfl reads the stored wave speed, so compute_max_wave_speed
 * has to run after a change of state and before the next CFL number. The fields are shared through
 * the registry, and the scheme holds plain pointers to them.
 */
#include "fluid/fluid_scheme_compressible.hpp"

#include <mpi.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "fluid/bcknd/cpu/compressible_ops_cpu.hpp"
#include "fluid/fluid_scheme_incompressible.hpp"
#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "mesh/mesh.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"

namespace vork {

namespace {

// The pointer returned is not owned by the scheme; scheme_free clears it and never deletes it.
field_t* registered(std::string_view field_name, dofmap_t& dof) {
  vork_registry.add_field(dof, field_name, false, "the fluid");
  return &vork_registry.get_field_by_name(field_name);
}

// NaN is spelled out because printf may write it as "nan" or "-nan", depending on the platform and
// the sign bit.
std::string number_text(double v) { return std::isnan(v) ? "NaN" : strf("%.7g", v); }

// One quantity of a state check: every value must be finite, and above 0 when `positive`.
struct state_check_t {
  const char* name;
  const field_t* f;
  bool positive;
};

// Every rank gets the same content, so callers can branch on `quantity` without further
// communication.
struct bad_point_t {
  int32_t quantity = -1;  // position in the check list, -1 when every value passes
  std::string text;       // "the <name> is <value> at the point (x, y, z)"
};

// The first failing point of the first failing quantity, the same on every rank: one
// all-reduce of (quantity, rank); only when some value fails, the owner broadcasts the
// value and the point. Collective.
bad_point_t first_bad_point(std::initializer_list<state_check_t> checks, const dofmap_t& dof) {
  const int32_t n = dof.size();
  // Laid out as the integer pair of MPI_2INT: the value to minimise first, then its rank. The
  // start value, the number of checks, is larger than any position and so means "nothing failed
  // here"; a rank without points keeps it.
  struct {
    int32_t quantity;
    int32_t rank;
  } first{static_cast<int32_t>(checks.size()), pe_rank};
  double where[4] = {0.0, 0.0, 0.0, 0.0};
  int32_t q = 0;
  for (const state_check_t& c : checks) {
    const double* a = c.f->x();
    for (int32_t i = 0; i < n; ++i) {
      // Zero fails a `positive` check. The finite test is needed besides, since +infinity is above
      // 0.
      if (std::isfinite(a[i]) && (!c.positive || a[i] > 0.0)) continue;
      first.quantity = q;
      where[0] = a[i];
      where[1] = dof.x[i];
      where[2] = dof.y[i];
      where[3] = dof.z[i];
      break;
    }
    // Later quantities have a larger position and could not win the minimum, so the search ends at
    // the first failure.
    if (first.quantity == q) break;
    ++q;
  }
  // MINLOC settles ties by the lowest rank. With three checks, rank 0 clean (3, 0) and ranks 2 and
  // 5 failing the second one, (1, 2) and (1, 5), every rank receives (1, 2).
  MPI_Allreduce(MPI_IN_PLACE, &first, 1, MPI_2INT, MPI_MINLOC, vork_comm);
  bad_point_t out;
  // All ranks hold the same minimum and leave together here, so none is left waiting in the
  // broadcast.
  if (first.quantity == static_cast<int32_t>(checks.size())) return out;
  MPI_Bcast(where, 4, MPI_DOUBLE, first.rank, vork_comm);
  out.quantity = first.quantity;
  out.text = "the " + std::string(checks.begin()[first.quantity].name) + " is " +
             number_text(where[0]) + " at the point (" + number_text(where[1]) + ", " +
             number_text(where[2]) + ", " + number_text(where[3]) + ")";
  return out;
}

}  // namespace

// The bound 1 itself is refused, because the energy and the temperature divide by gamma - 1. With
// `above_one` false, 0 passes, which is the default of mu and kappa.
void compressible_check_constant(std::string_view key, double value, bool above_one) {
  if (above_one ? (std::isfinite(value) && value > 1.0) : (std::isfinite(value) && value >= 0.0))
    return;
  vork_error("Parameter " + std::string(key) + " is " + number_text(value) + ": it must be " +
             (above_one ? "finite and above 1" : "finite and not negative"));
}

void fluid_scheme_compressible_t::scheme_init(mesh_t& msh, int32_t lx, json_file& prm,
                                              std::string_view scheme, user_t& user) {
  // Hexahedra only (see below); a 2-D nek5000 mesh's stop names the way on.
  fluid_check_three_dimensional(msh.gdim, prm, "compressible");
  mesh = &msh;
  if (msh.gdim == 2) {
    space.init(GLL, lx, lx);
  } else {
    space.init(GLL, lx, lx, lx);
  }
  // The element length scale and the element maxima of the regularization read lx^3 points
  // per element: a 2-D space has no third direction to measure.
  ax_helm_check_space(space, "fluid_scheme_compressible_init");
  // Each object is built on the one before: dofmap on space, gather-scatter on dofmap, geometric
  // factors on gather-scatter.
  dofmap.init(msh, space);
  gs.init(dofmap);
  coef.init_all(gs);
  fluid_check_geometry(coef, prm);
  // Must precede the first request for a scratch field, such as the one in validate.
  vork_scratch_registry.set_dofmap(dofmap);

  params = &prm;
  json_get_or_default_string(prm, "case.fluid.name", name, "fluid");
  // The name becomes the prefix of registry fields, so it is checked with these suffixes before
  // the first of them is registered.
  fluid_check_name(prm, name, {"_rho", "_mu", "_kappa"});
  rho = registered(name + "_rho", dofmap);
  m_x = registered("m_x", dofmap);
  m_y = registered("m_y", dofmap);
  m_z = registered("m_z", dofmap);
  E = registered("E", dofmap);
  temperature = registered("temperature", dofmap);
  max_wave_speed = registered("max_wave_speed", dofmap);
  S = registered("S", dofmap);
  artificial_visc = registered("artificial_visc", dofmap);
  u = registered("u", dofmap);
  v = registered("v", dofmap);
  w = registered("w", dofmap);
  p = registered("p", dofmap);

  for (auto* f : {&rhs_x, &rhs_y, &rhs_z}) *f = std::make_unique<field_t>();
  rhs_x->init_external_dof(dofmap, "fluid_rhs_x");
  rhs_y->init_external_dof(dofmap, "fluid_rhs_y");
  rhs_z->init_external_dof(dofmap, "fluid_rhs_z");

  set_material_properties(prm, user);
  json_get_or_default_double(prm, "case.fluid.gamma", gamma, 1.4);
  compressible_check_constant("case.fluid.gamma", gamma, true);

  // The cast comes first so that the whole product is formed in 64 bits: 10 million elements with
  // lx = 8 have 5.12e9 points, beyond the 32-bit range.
  glb_n_points = static_cast<int64_t>(msh.glb_nelv) * space.lx * space.ly * space.lz;
  // Rounded, not truncated: a sum of thirds or sixths can come out just below the count.
  glb_unique_points = fluid_unique_point_count(coef.mult.data(), dofmap.size());

  // Comes last because the log prints gamma and both point counts.
  log_solver_info(prm, scheme, lx);
}

void fluid_scheme_compressible_t::set_material_properties(json_file& prm, user_t& user) {
  mu = registered(name + "_mu", dofmap);
  kappa = registered(name + "_kappa", dofmap);
  // The positions are a contract with the user hook, which receives this list: 0 is density, 1
  // viscosity, 2 conductivity.
  material_properties.init(3);
  material_properties.assign_to_field(0, *rho);
  material_properties.assign_to_field(1, *mu);
  material_properties.assign_to_field(2, *kappa);

  if (user.material_properties != nullptr &&
      user.material_properties != &dummy_user_material_properties) {
    user_material_properties = user.material_properties;
    // A default time state stands for the start. The hook replaces the constants: case.fluid.mu
    // and case.fluid.kappa are neither read nor logged on this path.
    const time_state_t zero_time;
    user_material_properties(name, material_properties, zero_time);
    return;
  }
  // Storing the dummy keeps the pointer non-null, so update_material_properties can call it
  // without a test.
  user_material_properties = &dummy_user_material_properties;
  double const_mu = 0.0, const_kappa = 0.0;
  json_get_or_lookup_or_default_double(prm, "case.fluid.mu", const_mu, 0.0);
  json_get_or_lookup_or_default_double(prm, "case.fluid.kappa", const_kappa, 0.0);
  compressible_check_constant("case.fluid.mu", const_mu);
  compressible_check_constant("case.fluid.kappa", const_kappa);
  *mu = const_mu;
  *kappa = const_kappa;
  vork_log.message("mu         :" + fmt_sci(const_mu, 13, 6));
  vork_log.message("kappa      :" + fmt_sci(const_kappa, 13, 6));
}

void fluid_scheme_compressible_t::log_solver_info(json_file& prm, std::string_view scheme,
                                                  int32_t lx) {
  vork_log.section("Fluid");
  vork_log.message("Type       : " + std::string(trim_trailing(scheme)));
  vork_log.message("Name       : " + std::string(trim_trailing(name)));
  vork_log.message("Poly order : " + fmt_int(lx - 1, lx < 10 ? 1 : 2));
  vork_log.message("GLL points : " + std::to_string(glb_n_points));
  vork_log.message("Unique pts.: " + std::to_string(glb_unique_points));
  vork_log.message("gamma      :" + fmt_sci(gamma, 13, 6));
  // Held in a local for the log only; the scheme keeps neither this value nor the time order read
  // below.
  double c_avisc_low = 0.0;
  json_get_or_default_double(prm, "case.numerics.c_avisc_low", c_avisc_low, 0.5);
  vork_log.message("c_avisc_low:" + fmt_sci(c_avisc_low, 13, 6));
  int32_t order = 0;
  json_get_or_default_integer(prm, "case.numerics.time_order", order, 4);
  vork_log.message("RK order   : " + std::to_string(order));
  vork_log.end_section();
}

double fluid_scheme_compressible_t::compute_cfl(double dt) {
  return cfl_compressible_r4(dt, max_wave_speed->x(), space, coef, mesh->nelv, mesh->gdim);
}

void fluid_scheme_compressible_t::validate() {
  // The start state as the initial condition and the hooks left it, checked once over all
  // ranks: the energy, sound speed and entropy below divide by rho and take logarithms.
  const bad_point_t bad = first_bad_point({{"initial density", rho, true},
                                           {"initial pressure", p, true},
                                           {"initial velocity u", u, false},
                                           {"initial velocity v", v, false},
                                           {"initial velocity w", w, false}},
                                          dofmap);
  if (bad.quantity >= 0) {
    std::string msg = "The start state is not valid: " + bad.text + "; the density and the " +
                      "pressure must be finite and above 0, the velocity finite";
    const json_file* ic =
        params ? json_find(*params, "case.fluid.initial_condition.type") : nullptr;
    // Position 0 is the density, so this test depends on the order of the check list above. The
    // hint is left out for the type "user".
    if (bad.quantity == 0 && ic != nullptr && ic->is_string() &&
        trim_trailing(ic->get<std::string>()) != "user")
      msg += ". The initial condition \"" + std::string(trim_trailing(ic->get<std::string>())) +
             "\" sets no density: the density must be set by a user hook";
    vork_error(msg);
  }
  const int32_t n = dofmap.size();
  int32_t idx = 0;
  double* s = vork_scratch_registry.request_field(idx, false).x();
  const double *r = rho->x(), *uu = u->x(), *vv = v->x(), *ww = w->x(), *pp = p->x();
  // Momentum is density times velocity; rho and the velocity must be final by now.
  col3(m_x->x(), uu, r, n);
  col3(m_y->x(), vv, r, n);
  col3(m_z->x(), ww, r, n);
  // Total energy is p / (gamma - 1) + rho |u|^2 / 2, the second part gathered in the scratch
  // field. With p = 1, gamma = 1.4, rho = 1 and velocity (1, 0, 0) this gives 2.5 + 0.5 = 3.
  cmult2(E->x(), pp, 1.0 / (gamma - 1.0), n);
  col3(s, uu, uu, n);
  addcol3(s, vv, vv, n);
  addcol3(s, ww, ww, n);
  col2(s, r, n);
  cmult(s, 0.5, n);
  add2(E->x(), s, n);
  double* t = temperature->x();
  // Internal energy per unit mass: p = 1, rho = 1 and gamma = 1.4 give 2.5. The division relies on
  // the density check above.
  for (int32_t i = 0; i < n; ++i) t[i] = pp[i] / ((gamma - 1.0) * r[i]);
  vork_scratch_registry.relinquish_field_single(idx);
  // Gives compute_cfl a valid wave speed before the first step.
  compute_max_wave_speed();
  // The entropy of the start state, so that the entropy levels the regularization keeps from
  // the first step on hold real values when its residual first reads them.
  compute_entropy();
}

// Collective through first_bad_point, so every rank must call it after the same step. The energy
// need only be finite, while zero density or pressure already stops the run.
void fluid_scheme_compressible_t::check_state(const time_state_t& time) {
  const bad_point_t bad = first_bad_point(
      {{"density", rho, true}, {"pressure", p, true}, {"total energy", E, false}}, dofmap);
  if (bad.quantity >= 0)
    vork_error(strf("The compressible state is not valid after step %d at t = %.7E: ",
                    time.tstep, time.t) +
               bad.text);
}

// Needs set_material_properties to have run, since the hook pointer is null until then.
void fluid_scheme_compressible_t::update_material_properties(const time_state_t& time) {
  user_material_properties(name, material_properties, time);
}

void fluid_scheme_compressible_t::compute_max_wave_speed() {
  compressible_ops_cpu_compute_max_wave_speed(max_wave_speed->x(), u->x(), v->x(), w->x(), gamma,
                                              p->x(), rho->x(), u->dof()->size());
}

// Takes logarithms of the state, so pressure and density must be positive at every point.
void fluid_scheme_compressible_t::compute_entropy() {
  compressible_ops_cpu_compute_entropy(S->x(), p->x(), rho->x(), gamma, S->dof()->size());
}

void fluid_scheme_compressible_t::scheme_free() {
  free_bcs();
  // The dofmap stays: the registered fields keep living on it until the registry goes.
  gs.free();
  coef.free();
  space.free();
  // The null test lets a scheme that was never initialised pass through; clearing the pointers
  // below does the same for a second call.
  for (field_t* f : {m_x, m_y, m_z, E, temperature, max_wave_speed, S})
    if (f != nullptr) f->free();
  for (auto* f : {&rhs_x, &rhs_y, &rhs_z}) {
    if (*f) (*f)->free();
    f->reset();
  }
  m_x = m_y = m_z = E = temperature = max_wave_speed = S = nullptr;
  u = v = w = p = rho = mu = kappa = nullptr;
  artificial_visc = nullptr;
  material_properties.free();
}

}  // namespace vork
