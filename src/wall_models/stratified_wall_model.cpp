/*
 * Carries what the wall models of stratified flow share, leaving the physics to the run_kernel of
 * a derived class. Settings are read from the case file into a settings_t, stored, and checked
 * against the wall points once heights and normals are known. Each compute gathers mu and rho,
 * builds a view of raw pointers, refreshes the wall value from the constant registry, runs the
 * kernel and logs global sums. Several steps are collective, so all ranks must make these calls in
 * the same order.
 */
#include "wall_models/stratified_wall_model.hpp"

#include <cmath>

#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/name_text.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "math/math.hpp"
#include "math/vector_math.hpp"
#include "registries/registry.hpp"

namespace vork {

namespace {

constexpr double pi = 3.141592653589793;
const char* const invalid_bc =
    "Invalid specified temperature b.c. type ('neumann' or 'dirichlet'?)";

// The temperature condition named `bc_type`, as written; anything else stops.
temp_bc_t temp_bc_of(std::string_view bc_type) {
  if (bc_type == "dirichlet") return temp_bc_t::dirichlet;
  if (bc_type == "neumann") return temp_bc_t::neumann;
  vork_error(invalid_bc);
}

}  // namespace

// Takes the global maximum of a 0/1 flag: local flags 0, 0, 1 give 1, so all three ranks return
// true. Each rank must call it, including one without wall points, or the others wait.
bool stratified_wall_model_t::on_any_rank(bool local) {
  const int32_t flag = local ? 1 : 0;
  return glimax(&flag, 1) != 0;
}

// Returns the settings instead of storing them, so that init can pass them through
// init_from_components, whose free() clears the text members.
stratified_wall_model_t::settings_t stratified_wall_model_t::read(json_file& json) const {
  settings_t s;
  json_get_or_lookup_or_default_double(json, "kappa", s.kappa, 0.4);
  json_get_or_lookup_or_default_double(json, "Pr", s.Pr, 1.0);
  json_get_or_lookup_double(json, "z0", s.z0);
  // Needs z0 read first, as it is the default: z0 = 0.1 without a "z0h" key gives z0h = 0.1.
  json_get_or_lookup_or_default_double(json, "z0h", s.z0h, s.z0);
  json_get_string(json, "type_of_temp_bc", s.bc_type);
  // Both are needed at every step; said here, before the wall points are set up.
  if (s.bc_type != "dirichlet" && s.bc_type != "neumann")
    vork_error(std::string(invalid_bc) + ": " +
               json_bad_value_text(json, "type_of_temp_bc", s.bc_type,
                                   "\"dirichlet\" or \"neumann\", as written"));
  json_get_string(json, "scalar_field", s.scalar_name);
  if (text_blank(s.scalar_name))
    json_stop_bad_value(json, "scalar_field", s.scalar_name,
                        "the name of the temperature field, not blank");
  json_get_or_lookup_double(json, "bottom_bc_flux_or_temp", s.bc_value);
  bool time_dependent = false;
  json_get_or_default_logical(json, "time_dependent_temp_bc", time_dependent, false);
  // Puts the starting value in the registry, where compute finds it by this name at every step;
  // changing the entry changes the wall value.
  if (time_dependent) vork_const_registry.add_real_scalar(s.bc_value, "bc_value");
  std::vector<double> gv;
  json_get_or_lookup_double_array(json, "g", gv);
  json_check_three(json, "g", gv,
                   std::string(prefix_) + "The gravity vector should have exactly 3 components");
  s.g = {gv[0], gv[1], gv[2]};
  return s;
}

void stratified_wall_model_t::store(const settings_t& s) {
  kappa = s.kappa;
  g = s.g;
  Pr = s.Pr;
  z0 = s.z0;
  z0h = s.z0h;
  bc_type = s.bc_type;
  bc_value = s.bc_value;
  scalar_name = s.scalar_name;
}

void stratified_wall_model_t::partial_init(coef_t& c, json_file& json) {
  partial_init_base(c, json);
  store(read(json));
  scalar_key = json_key_path(json, "scalar_field");
  vork_log.section("Wall model");
  vork_log.message(std::string("Model : ") + log_name_);
  vork_log.message("scalar_name : " + std::string(trim_trailing(scalar_name)));
  vork_log.message("bc_type : " + std::string(trim_trailing(bc_type)));
  for (const auto& [name, value] : {std::pair<const char*, double>{"bc_value", bc_value},
                                    {"kappa", kappa}, {"z0", z0}, {"z0h", z0h}, {"Pr", Pr}})
    vork_log.message(std::string(name) + " : " + fmt_exp(value, 15, 7));
  std::string gl = "g : ";
  for (const double c : g) gl += fmt_exp(c, 15, 7) + " ";
  vork_log.message(gl);
  vork_log.end_section();
}

void stratified_wall_model_t::init(std::string_view name, coef_t& c,
                                   const std::vector<int32_t>& m, const std::vector<int32_t>& f,
                                   int32_t hi, json_file& json) {
  const settings_t s = read(json);
  init_from_components(name, s.scalar_name, c, m, f, hi, s.kappa, s.g, s.Pr, s.z0, s.z0h,
                       s.bc_type, s.bc_value);
  // Set last, because free() inside init_from_components clears scalar_key.
  scalar_key = json_key_path(json, "scalar_field");
}

// The settings_t initialiser follows the member order of the struct (numbers, then texts, then
// gravity), not the parameter order; a new member must be added at the matching place in both.
void stratified_wall_model_t::init_from_components(
    std::string_view name, std::string_view scalar, coef_t& c, const std::vector<int32_t>& m,
    const std::vector<int32_t>& f, int32_t hi, double k, const std::array<double, 3>& gv,
    double pr, double z, double zh, std::string_view bc, double value) {
  // Copies first: free() clears the members the arguments may refer to.
  const settings_t s{k, pr, z, zh, value, std::string(bc), std::string(scalar), gv};
  free();
  check_facets(f);
  init_base(name, c, m, f, hi);
  store(s);
  create_storage();
  // Needs the heights and normals from init_base, and the settings from store.
  validate();
}

void stratified_wall_model_t::finalize(const std::vector<int32_t>& m,
                                       const std::vector<int32_t>& f) {
  check_facets(f);
  finalize_base(m, f);
  // The offsets depend on h_index and the facets, which are both in place after finalize_base.
  create_storage();
  validate();
}

// Before the collective set-up of the wall points, and agreed, so that no rank waits there
// for one that stopped.
void stratified_wall_model_t::check_facets(const std::vector<int32_t>& f) const {
  bool bad = false;
  // Bounded by the array size as well as by the count in f[0], so an empty or short array is not
  // read past its end. For f = {2, 0, 5}, entries 1 and 2 are checked.
  for (std::size_t i = 1; i < f.size() && i <= static_cast<std::size_t>(f[0]); ++i)
    bad = bad || f[i] < 0 || f[i] > 5;
  if (on_any_rank(bad)) vork_error(std::string("The face index is not correct (") + tag_ + ")");
}

void stratified_wall_model_t::create_storage() {
  const int32_t n = n_points();
  for (vector_t* v : {&mu, &rho, &Ri_b, &L_ob, &utau, &magu, &ti, &ts, &q}) v->init(n);
  for (std::vector<int32_t>* a : {&wall_offset_r, &wall_offset_s, &wall_offset_t}) a->assign(n, 0);
  // Facets 0..5 sample along +r, -r, +s, -s, +t, -t.
  for (int32_t i = 0; i < n; ++i) {
    // Entry 0 of facet is the count, hence i + 1.
    const int32_t fc = (*facet)[i + 1];
    std::vector<int32_t>& off = fc < 2 ? wall_offset_r : fc < 4 ? wall_offset_s : wall_offset_t;
    // Even facets lie at the low end of their direction and step inward with a plus sign, odd ones
    // with a minus. Facet 3 with h_index 2 gives wall_offset_s = -2, while the r and s-t partners
    // keep the 0 from assign.
    off[i] = fc % 2 == 0 ? h_index : -h_index;
  }
  // Long enough for any label plus a 15-character number, so log_diagnostics can reuse the buffer
  // without allocating.
  line_.reserve(64);
}

// The checks of set-up, each deciding the same on every rank.
void stratified_wall_model_t::validate() const {
  const std::string p(prefix_);
  const double gmag = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
  // Must precede the loop, which divides by gmag.
  if (gmag < 1e-6) vork_error(p + "Gravity magnitude is zero. Check your input configuration.");
  double angle = 0.0;
  bool h_le_z0 = false, h_le_z0h = false;
  for (int32_t i = 0; i < n_points(); ++i) {
    // The absolute value makes floors and ceilings alike: gravity along or against the normal both
    // count as aligned.
    const double gn = std::abs(g[0] * n_x.x()[i] + g[1] * n_y.x()[i] + g[2] * n_z.x()[i]);
    // Rounding can push the ratio just above 1, where acos returns NaN; min prevents that. A ratio
    // of 0.985 gives about 10 degrees and exceeds the limit of 8 below.
    angle = std::max(angle, std::acos(std::min(1.0, gn / gmag)) * 180.0 / pi);
    h_le_z0 = h_le_z0 || h.x()[i] <= z0;
    // A negative z0h is a coefficient and not a length, so it is not compared with h.
    h_le_z0h = h_le_z0h || (z0h > 0.0 && h.x()[i] <= z0h);
  }
  if (angle > 8.0) {
    vork_warning(p + "Significant gravity-normal misalignment (max " + fmt_fixed(angle, 6, 2) +
                 " deg). Stability corrections will use projected gravity.");
  }
  // Gathered as flags and agreed after the loop, because a rank that stopped inside it would leave
  // the others waiting in the reduction.
  if (on_any_rank(h_le_z0)) vork_error(p + "Sampling height h must be greater than roughness z0.");
  if (on_any_rank(h_le_z0h))
    vork_error(p + "Sampling height h must be greater than thermal roughness z0h.");
  if (z0 <= 0.0) vork_error(p + "Roughness z0 must be greater than 0.");
  // Only exact zero is refused here; negative values select the coefficient form.
  if (z0h == 0.0) vork_error(p + "Thermal roughness z0h must be greater than 0.");
  // The result is dropped: the call is made for its stop on an unknown type, which
  // init_from_components can receive without passing through read.
  temp_bc_of(bc_type);
}

void stratified_wall_model_t::free() {
  bc_type.clear();
  scalar_name.clear();
  scalar_key.clear();
  mu.free();
  rho.free();
  free_base();
  for (vector_t* v : {&Ri_b, &L_ob, &utau, &magu, &ti, &ts, &q}) v->free();
  for (std::vector<int32_t>* a : {&wall_offset_r, &wall_offset_s, &wall_offset_t}) {
    // clear() alone keeps the capacity; shrink_to_fit asks for the memory back.
    a->clear();
    a->shrink_to_fit();
  }
}

void stratified_wall_model_t::extract_properties() {
  gather_at_wall(mu, *mu_field);
  gather_at_wall(rho, *rho_field);
}

// Collects raw pointers into the members and the registry's temperature field. They do not own
// anything and go stale when the arrays are freed or resized, so compute builds the view anew each
// time.
stratified_wall_t stratified_wall_model_t::arrays() {
  stratified_wall_t w;
  w.s = sample();
  w.temp = vork_registry.get_field_by_name(scalar_name).x();
  w.h = h.x();
  w.mu = mu.x();
  w.rho = rho.x();
  w.off_r = wall_offset_r.data();
  w.off_s = wall_offset_s.data();
  w.off_t = wall_offset_t.data();
  w.tau_x = tau_x.x();
  w.tau_y = tau_y.x();
  w.tau_z = tau_z.x();
  w.Ri_b = Ri_b.x();
  w.L_ob = L_ob.x();
  w.utau = utau.x();
  w.magu = magu.x();
  w.ti = ti.x();
  w.ts = ts.x();
  w.q = q.x();
  w.n = n_points();
  return w;
}

stratified_params_t stratified_wall_model_t::params() const {
  stratified_params_t p;
  p.kappa = kappa;
  p.g = g;
  p.Pr = Pr;
  p.z0 = z0;
  p.z0h = z0h;
  p.bc = temp_bc_of(bc_type);
  p.bc_value = bc_value;
  return p;
}

void stratified_wall_model_t::compute(double, int32_t) {
  extract_properties();
  const stratified_wall_t w = arrays();
  // Comes before params(), which copies bc_value; the other way round the kernel would use the
  // wall value of the previous step.
  if (vork_const_registry.real_scalar_exists("bc_value"))
    bc_value = vork_const_registry.get_real_scalar_by_name("bc_value");
  run_kernel(w, params());
  log_diagnostics();
}

void stratified_wall_model_t::log_diagnostics() {
  const int32_t n = n_points();
  vork_log.section("Wall model diagnostics");
  vork_log.message("--- sum ---");
  const std::pair<const char*, const vector_t*> results[] = {
      {"Ri_b: ", &Ri_b}, {"L_ob: ", &L_ob}, {"utau: ", &utau}, {"magu: ", &magu},
      {"ti: ", &ti},     {"ts: ", &ts},     {"q: ", &q}};
  // These are sums over the wall points of all ranks, not means: six points with utau = 0.5 log
  // 3.0. Every rank must run through the list in the same order.
  for (const auto& [label, v] : results) {
    line_.assign(label).append(fmt_exp(vector_glsum(*v, n), 15, 7));
    vork_log.message(line_);
  }
  // One value shared by the wall points, so it is logged as it stands and not summed.
  line_.assign("bc_value: ").append(fmt_exp(bc_value, 15, 7));
  vork_log.message(line_);
  vork_log.end_section();
}

}  // namespace vork
