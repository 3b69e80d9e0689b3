/*
 * Holds what a scalar scheme needs whatever its time stepping: its settings, fields, material
 * properties, source terms, Krylov solver and preconditioner. Set-up takes the velocity from the
 * registry, borrows its space and dofmap, registers the scalar's own fields and builds the solver.
 * The preconditioner is made by a separate call, which needs that solver and the list of
 * constrained points. During the run the material properties are refreshed, with an eddy part
 * added to the total conductivity when one is configured. Tear-down frees what the scheme owns and
 * only drops its pointers to the rest.
 */
#include "scalar/scalar_scheme.hpp"

#include <cmath>
#include <string>

#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "krylov/krylov_fctry.hpp"
#include "krylov/precon_fctry.hpp"
#include "math/math.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

// Log lines formatted into a buffer of 79 characters are cut there.
std::string cut79(std::string s) {
  if (s.size() > 79) s.resize(79);
  return s;
}

// The fields of the scalar `name` are the scalar's own.
std::string owner_of(std::string_view name) { return "the scalar " + std::string(name); }

// The scalar's field `field_name`, named after its `name` (read at "name" of `json`), new in
// the registry: one of that name that another part makes is refused naming the key, any other
// by the registry.
field_t* registered(const json_file& json, const std::string& field_name, dofmap_t& dof,
                    std::string_view name) {
  const std::string owner = owner_of(name);
  const std::string n(trim_trailing(name));
  const std::string rule = "a name whose fields " + n + "_lambda, " + n + "_lambda_tot and " +
                           n + "_cp no other part has";
  // A field of this name that belongs to another owner goes to the call that refuses it and names
  // the case key. A name already held by this same scalar passes this test and is left to the
  // registry.
  if (const std::string other = vork_registry.field_owner(field_name);
      !other.empty() && other != owner)
    json_add_owned_field(json, "name", field_name, dof, owner, rule);
  // Kept with the field, for a part set up later that always makes a field of that name.
  const json_file* given = json_find(json, "name");
  vork_registry.add_field(dof, field_name, false, owner,
                          given != nullptr ? json_bad_value_text(json, "name", *given, rule) : "");
  return &vork_registry.get_field_by_name(field_name);
}

}  // namespace

// The order matters: the velocity must already be registered, the dofmap must be known before any
// field is made, and s must exist before its lag series. The scalar's name comes early because the
// field names, owner text and source terms are built from it.
void scalar_scheme_t::scheme_init(mesh_t& msh, coef_t& c, gs_t& g, json_file& json,
                                  std::string_view scheme_name, user_t& user, field_t& density) {
  u = &vork_registry.get_field_by_name("u");
  v = &vork_registry.get_field_by_name("v");
  w = &vork_registry.get_field_by_name("w");
  rho = &density;

  json_get_string(json, "name", name);
  json_get_or_default_logical(json, "freeze", freeze, false);
  vork_log.section("Scalar");
  std::string solver_type;
  json_get_string(json, "solver.type", solver_type);
  solver_type_ = solver_type;
  json_get_string(json, "solver.preconditioner.type", pc_type_);
  json_get_subdict(json, "solver.preconditioner", pc_params_);
  double abs_tol = 0.0;
  json_get_or_lookup_double(json, "solver.absolute_tolerance", abs_tol);
  json_get_or_lookup_or_default_integer(json, "solver.projection_space_size",
                                        projection_space_size, 0);
  json_get_or_lookup_or_default_integer(json, "solver.projection_hold_steps",
                                        projection_hold_steps, 5);

  vork_log.message(cut79("Type       : " + std::string(trim_trailing(scheme_name))));
  vork_log.message(cut79("Name       : " + std::string(trim_trailing(name))));
  vork_log.message("Ksp scalar : (" + std::string(trim_trailing(solver_type)) + ", " +
                   std::string(trim_trailing(pc_type_)) + ")");
  vork_log.message(cut79(" `-abs tol :" + fmt_sci(abs_tol, 13, 6)));

  space = u->Xh();
  dofmap = u->dof();
  // Only the address is kept, so the caller's json object must outlive the scheme's use of it; the
  // boundary-condition set-up reads it later.
  params = &json;
  mesh = &msh;

  // The registry keeps names of REGISTRY_NAME_LEN characters: a longer one of the scalar's
  // fields would be kept cut, under a name no look-up finds.
  const std::string n(trim_trailing(name));
  json_check_registry_name(
      json, "name", name,
      std::vector<std::string>{n, n + "_lambda", n + "_lambda_tot", n + "_cp"});
  // A field of that name that a reader registered ahead (a buoyancy term) becomes the
  // scalar's; one that another part of the case makes is refused.
  json_add_owned_field(json, "name", name, *dofmap, owner_of(name));
  s = &vork_registry.get_field_by_name(name);
  // Two lag levels are kept besides s itself.
  slag.init(*s, 2);

  gs = &g;
  coef = &c;

  set_material_properties(json, user);

  // Emptied first, because an empty name is how the update step recognises that no eddy term is
  // wanted. At most one of the two names is filled below.
  nut_field.clear();
  alphat_field.clear();
  if (json_find(json, "alphat") != nullptr) {
    json_check_object(json, "alphat");
    json_file alphat;
    json_get_subdict(json, "alphat", alphat);
    bool nut_dependency = false;
    json_get_logical(alphat, "nut_dependency", nut_dependency);
    // Two ways to get the eddy diffusivity: from an eddy viscosity field divided by the number
    // Pr_t, or straight from a named field. The fields are looked up by name at each update, so
    // they need not be registered yet.
    if (nut_dependency) {
      json_get_or_lookup_double(alphat, "Pr_t", pr_t);
      json_get_string(alphat, "nut_field", nut_field);
    } else {
      json_get_string(alphat, "alphat_field", alphat_field);
    }
  }

  rhs = std::make_unique<field_t>();
  rhs->init_external_dof(*dofmap, "scalar_rhs");

  // The source terms are bound to rhs, so rhs has to be allocated before this.
  source_term.init(*rhs, *coef, user, name);
  source_term.add_json_source_terms(json, "source_terms");

  int32_t max_iterations = 0;
  json_get_or_lookup_or_default_integer(json, "solver.max_iterations", max_iterations, 1000);
  bool monitor = false;
  json_get_or_default_logical(json, "solver.monitor", monitor, false);
  // The solver and preconditioner choice is checked as a pair, with the case keys at hand for the
  // messages, before the solver is built.
  ksp_setup_t setup;
  setup.what = "Scalar solver";
  setup.key = json_key_path(json, "solver");
  setup.solver_key = json_key_path(json, "solver.type");
  setup.pc_key = json_key_path(json, "solver.preconditioner.type");
  setup.system = ksp_system::scalar;
  setup.solver = solver_type;
  setup.pc = pc_type_;
  setup.pc_params = &pc_params_;
  ksp_check_setup(setup);

  scalar_scheme_solver_factory(ksp, dofmap->size(), solver_type, max_iterations, abs_tol,
                               monitor);
  if (ksp) ksp->tolerance_key = json_key_path(json, "solver.absolute_tolerance");

  vork_log.end_section();
}

// Runs after scheme_init, as it dereferences the solver made there. The list passed in must
// already hold its marked facets.
void scalar_scheme_t::init_preconditioner(bc_list_t& dirichlet) {
  scalar_scheme_precon_factory(pc, *ksp, *coef, *dofmap, *gs, dirichlet, pc_type_, pc_params_);
}

// Registers the three property fields, then fills them either from the user's hook or from
// constants in the case file. With constants, Pe excludes lambda and cp: Pe = 100 gives cp = 1 and
// lambda = 0.01.
void scalar_scheme_t::set_material_properties(json_file& json, user_t& user) {
  lambda = registered(json, name + "_lambda", *dofmap, name);
  lambda_tot = registered(json, name + "_lambda_tot", *dofmap, name);
  cp = registered(json, name + "_cp", *dofmap, name);
  // The order is part of the contract with the user's hook: entry 0 is cp, entry 1 is lambda. The
  // total conductivity is not in the list.
  material_properties.init(2);
  material_properties.assign_to_field(0, *cp);
  material_properties.assign_to_field(1, *lambda);

  if (user.material_properties != nullptr &&
      user.material_properties != &dummy_user_material_properties) {
    vork_log.message("Material properties must be set in the user file!");
    user_material_properties = user.material_properties;
    // The hook is called once during set-up with a default time state, so that both fields hold
    // values before the first step.
    const time_state_t zero_time;
    user_material_properties(name, material_properties, zero_time);
  } else {
    // Pointing at the dummy keeps the pointer non-null, so the update step can call it without a
    // test.
    user_material_properties = &dummy_user_material_properties;
    const bool has_pe = json_find(json, "Pe") != nullptr;
    if (has_pe && (json_find(json, "lambda") != nullptr || json_find(json, "cp") != nullptr))
      vork_error(
          "To set the material properties for the scalar, either provide Pe OR lambda and cp "
          "in the case file.");
    double const_lambda = 0.0, const_cp = 0.0;
    if (has_pe) {
      vork_log.message("Non-dimensional scalar material properties input.", LOG_LEVEL_VERBOSE);
      vork_log.message("Specific heat capacity will be set to 1, ", LOG_LEVEL_VERBOSE);
      vork_log.message("conductivity to 1/Pe. Assumes density is 1.", LOG_LEVEL_VERBOSE);
      double pe = 0.0;
      json_get_or_lookup_double(json, "Pe", pe);
      vork_log.message("Pe         :" + fmt_sci(pe, 13, 6));
      const_cp = 1.0;
      const_lambda = 1.0 / pe;
    } else {
      json_get_or_lookup_double(json, "lambda", const_lambda);
      json_get_or_lookup_double(json, "cp", const_cp);
      // The step works with the diffusivity lambda / cp: as the fluid's mu / rho, finite.
      if (!std::isfinite(const_lambda / const_cp))
        json_stop_bad_value(json, "lambda", const_lambda,
                            "a number whose ratio to " + json_key_path(json, "cp") + " = " +
                                json_file(const_cp).dump() +
                                ", the diffusivity lambda / cp, is finite");
    }
    *lambda = const_lambda;
    *cp = const_cp;
    vork_log.message("lambda     :" + fmt_sci(const_lambda, 13, 6));
    vork_log.message("cp         :" + fmt_sci(const_cp, 13, 6));
  }
  *lambda_tot = *lambda;
}

// Calls the hook, then rebuilds the total conductivity as lambda + rho cp times the eddy
// diffusivity. For nut = 0.09, Pr_t = 0.9, cp = 2, rho = 1.5 and lambda = 0.1, the work field goes
// 0.1, 0.2, 0.3 and the total is 0.4.
void scalar_scheme_t::update_material_properties(const time_state_t& time) {
  user_material_properties(name, material_properties, time);
  const bool has_nut = !trim_trailing(nut_field).empty();
  const bool has_alphat = !trim_trailing(alphat_field).empty();
  if (!has_nut && !has_alphat) return;
  if (has_nut && has_alphat)
    vork_error("Conflicting definition of eddy diffusivity for the scalar equation");
  const int32_t n = lambda->size();
  int32_t index = 0;
  // Both branches overwrite the work field before reading it, so what it held before does not
  // matter.
  field_t& work = vork_scratch_registry.request_field(index, false);
  if (has_nut) {
    const field_t& nut = vork_registry.get_field_by_name(trim_trailing(nut_field));
    copy(work.x(), nut.x(), n);
    cmult(work.x(), 1.0 / pr_t, n);
    col2(work.x(), cp->x(), n);
  } else {
    const field_t& alphat = vork_registry.get_field_by_name(trim_trailing(alphat_field));
    col3(work.x(), cp->x(), alphat.x(), n);
  }
  col2(work.x(), rho->x(), n);
  // The sum goes to lambda_tot and leaves lambda alone; adding into lambda would pile up the eddy
  // part step after step.
  add3(lambda_tot->x(), lambda->x(), work.x(), n);
  vork_scratch_registry.relinquish_field_single(index);
}

// Stops at the first missing piece. The preconditioner is not among the things tested.
void scalar_scheme_t::validate() {
  if (u == nullptr || v == nullptr || w == nullptr || s == nullptr)
    vork_error("Fields are not allocated");
  if (!ksp) vork_error("No Krylov solver for velocity defined");
  if (space == nullptr) vork_error("No function space defined");
  if (dofmap == nullptr) vork_error("No dofmap defined");
  if (coef == nullptr) vork_error("No coefficients defined");
  if (!rhs) vork_error("No rhs allocated");
  if (params == nullptr) vork_error("No parameters defined");
  if (rho == nullptr) vork_error("No density field defined");
}

// The scheme owns the object while bcs refers to it. The reference stays valid after the move,
// because moving the pointer does not move the condition itself.
bc_t& scalar_scheme_t::add_bc(std::unique_ptr<bc_t> bc) {
  bc_t& ref = *bc;
  bc_objects_.push_back(std::move(bc));
  bcs.append(ref);
  return ref;
}

void scalar_scheme_t::scheme_free() {
  space = nullptr;
  dofmap = nullptr;
  gs = nullptr;
  coef = nullptr;
  params = nullptr;
  // The solver goes before the preconditioner because it was given a raw pointer to it.
  if (ksp) {
    ksp->free();
    ksp.reset();
  }
  if (pc) {
    precon_destroy(pc);
    pc.reset();
  }
  pc_type_.clear();
  pc_params_ = json_file();
  name.clear();
  source_term.free();
  if (rhs) {
    rhs->free();
    rhs.reset();
  }
  for (auto& bc : bc_objects_) bc->free();
  bc_objects_.clear();
  bcs.free();
  slag.free();
  material_properties.free();
  nut_field.clear();
  alphat_field.clear();
  // These fields live in the registry or with the caller, so the pointers are cleared and nothing
  // is freed.
  cp = lambda = lambda_tot = nullptr;
  u = v = w = s = nullptr;
  rho = nullptr;
  mesh = nullptr;
  chkp = nullptr;
}

void scalar_scheme_solver_factory(std::unique_ptr<ksp_t>& ksp, int32_t n,
                                  std::string_view solver_type, int32_t max_iterations,
                                  double abs_tol, bool monitor) {
  krylov_solver_factory(ksp, n, solver_type, max_iterations, abs_tol, nullptr, monitor);
}

// The solver receives a bare pointer while pc keeps ownership, so pc must stay alive as long as
// the solver may use it. It is handed over only after it has been initialised.
void scalar_scheme_precon_factory(std::unique_ptr<pc_t>& pc, ksp_t& ksp, coef_t& coef,
                                  dofmap_t& dof, gs_t& gs, bc_list_t& bcs,
                                  std::string_view pc_type, json_file& pc_params) {
  precon_factory(pc, pc_type);
  precon_init_by_type(*pc, coef, dof, gs, bcs, pc_params);
  ksp.set_pc(pc.get());
}

}  // namespace vork
