/*
 * Integrates pressure and viscous forces over the mask points of one zone and takes their torques
 * about a centre that may move. Each init variant frees earlier state, sets the schedules and ends
 * in init_common, which settles the centre, builds the mask and sizes the per-point arrays.
 * compute_ then refreshes whatever moves, samples pressure, viscosity and strain rate at those
 * points and reduces them to twelve scaled sums. Set-up and compute contain collective sums, so
 * every rank must enter both, even one without points in the zone. Field, coefficient and body
 * pointers are borrowed and must stay valid between computes.
 */
#include "simulation_components/force_torque.hpp"

#include <mpi.h>

#include <array>

#include "ale/ale_manager.hpp"
#include "case.hpp"
#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "math/vector_math.hpp"
#include "mesh/mesh.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "simulation_components/boundary_operation.hpp"

namespace vork {

namespace {

constexpr std::size_t ZONE_NAME_LEN = 20;
constexpr std::size_t BODY_NAME_LEN = 32;

// The two types that need a linked body. The argument must already be trimmed, as the comparison
// is exact; "fixed (reverted from pivot)" does not match, which init_common relies on when it
// logs.
bool follows_body(std::string_view type) { return type == "pivot" || type == "body_attached"; }

std::string three_values(const std::array<double, 3>& v) {
  return fmt_exp(v[0], 15, 7) + fmt_exp(v[1], 15, 7) + fmt_exp(v[2], 15, 7);
}

}  // namespace

// ---- Set-up ---------------------------------------------------------------------------------

void force_torque_t::init(json_file& json, case_t& c) {
  // Runs before the base set-up because free() also calls free_base, which would otherwise undo
  // the schedules just made.
  free();
  std::string name_in, fluid_name, zone_name_in, center_type;
  int32_t zone = 0;
  double scale_in = 1.0;
  bool long_print = false;
  std::vector<double> center_in;
  json_get_or_default_string(json, "name", name_in, "force_torque");
  init_base(json, c);
  json_get_or_default_string(json, "fluid_name", fluid_name, "fluid");
  json_get_or_lookup_integer(json, "zone_id", zone);
  // Checked here with the JSON object and key at hand, so that a bad zone can be reported against
  // its entry; init_common repeats the check for the callers that have no JSON.
  check_labeled_zones({zone}, "force_torque", &json, "zone_id");
  json_get_or_default_string(json, "zone_name", zone_name_in, " ");
  json_get_or_lookup_or_default_double(json, "scale", scale_in, 1.0);
  json_get_or_default_logical(json, "long_print", long_print, false);
  json_get_or_lookup_double_array(json, "center", center_in);
  // Only the first three entries are used; fewer would leave the centre undefined.
  if (center_in.size() < 3) vork_error("force_torque: center must have three entries");
  json_get_or_default_string(json, "center_type", center_type, "fixed");
  // A view into center_type, which therefore has to live until init_common returns.
  const std::string_view type = trim_trailing(center_type);
  if (type != "fixed" && !follows_body(type))
    vork_error("force_torque: center_type must be 'fixed', 'pivot', or 'body_attached'. " +
               json_bad_value_text(json, "center_type", center_type,
                                   "\"fixed\", \"pivot\" or \"body_attached\""));
  init_common(name_in, fluid_name, zone, zone_name_in, {center_in[0], center_in[1], center_in[2]},
              scale_in, c.fluid->coef, long_print, type);
}

void force_torque_t::init_from_controllers_properties(
    std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
    double preprocess_value, std::string_view compute_control, double compute_value,
    std::string_view output_control, double output_value, std::string_view fluid_name,
    int32_t zone, std::string_view zone_name_in, const std::array<double, 3>& center_in,
    double scale_in, coef_t& coef_in, bool long_print) {
  free();
  init_base_from_controllers_properties(c, order_in, preprocess_control, preprocess_value,
                                        compute_control, compute_value, output_control,
                                        output_value);
  // No centre type is passed, so init_common falls back to "fixed" and the centre stays at
  // center_in even on a moving mesh.
  init_common(name_in, fluid_name, zone, zone_name_in, center_in, scale_in, coef_in, long_print);
}

void force_torque_t::init_from_controllers(
    std::string_view name_in, case_t& c, int32_t order_in,
    const time_based_controller_t& preprocess, const time_based_controller_t& compute,
    const time_based_controller_t& output, std::string_view fluid_name, int32_t zone,
    std::string_view zone_name_in, const std::array<double, 3>& center_in, double scale_in,
    coef_t& coef_in, bool long_print) {
  free();
  init_base_from_controllers(c, order_in, preprocess, compute, output);
  init_common(name_in, fluid_name, zone, zone_name_in, center_in, scale_in, coef_in, long_print);
}

ale_bodies_t ale_body_links(const ale_manager_t& m) {
  ale_bodies_t links;
  links.active = m.active;
  // Without a moving mesh the list stays empty and the pivots and matrices are not touched.
  if (!m.active) return links;
  const std::vector<ale_body_t>& bodies = m.config.bodies;
  for (std::size_t ib = 0; ib < bodies.size(); ++ib) {
    // The name, zone list and starting pivot are copied, but the pivot and rotation are addresses
    // inside the manager, so they show its later motion without a new call. Matrices lie one after
    // another, nine values each: body 2 starts at entry 18. A reallocation of either array would
    // leave these pointers dangling.
    links.bodies.push_back({bodies[ib].name, bodies[ib].zone_indices, m.pivots[ib].pos.data(),
                            bodies[ib].pivot_value, m.rot_mat.data() + 9 * ib});
  }
  return links;
}

void force_torque_t::setup_ale_link(int32_t zone, std::string_view center_type,
                                    const std::array<double, 3>& given_center) {
  // Links are cleared first, so every path that finds no body leaves the component unlinked and
  // init_common then takes the given centre.
  linked = false;
  ale_active = false;
  body_offset = {0.0, 0.0, 0.0};
  pivot = nullptr;
  rotation = nullptr;
  const std::string_view type = trim_trailing(center_type);
  const std::string zone_text = std::to_string(zone);
  const ale_bodies_t* links = ale;
  // Links supplied through `ale` take precedence; the manager is consulted only when there are
  // none. The list is stored in a member, but only the two manager pointers are kept from it after
  // this call.
  if (links == nullptr && vork_ale != nullptr) {
    manager_links = ale_body_links(*vork_ale);
    links = &manager_links;
  }
  if (links != nullptr && links->active) {
    // Set for a fixed centre too: the zone itself may move, so compute_ has to renew normals and
    // positions whatever the centre does.
    ale_active = true;
    if (follows_body(type)) {
      const ale_body_link_t* found = nullptr;
      for (const ale_body_link_t& b : links->bodies) {
        for (const int32_t z : b.zone_indices) {
          if (z == zone) {
            found = &b;
            break;
          }
        }
        // The inner break leaves only the zone loop; this one ends the body loop, so the first
        // body listing the zone wins.
        if (found != nullptr) break;
      }
      if (found != nullptr) {
        linked = true;
        body_name = found->name.substr(0, std::min(found->name.size(), BODY_NAME_LEN));
        pivot = found->pivot;
        rotation = found->rotation;
        if (type == "pivot") {
          body_offset = {0.0, 0.0, 0.0};
          center = {pivot[0], pivot[1], pivot[2]};
        } else {
          // The offset is measured from the pivot the body starts from, not its current one, so it
          // is a vector in the unrotated body. A given centre of (1.5, 0, 0) with a starting pivot
          // of (1, 0, 0) gives (0.5, 0, 0), which compute_ rotates.
          for (int d = 0; d < 3; ++d) body_offset[d] = given_center[d] - found->configured_pivot[d];
          center = given_center;
        }
      } else {
        vork_log.newline();
        vork_log.message("Warning: Zone " + zone_text + " requested \"" + std::string(type) +
                         "\" center, but is not registered as an ALE body.");
        vork_log.message("Reverting to FIXED center using JSON coordinates.");
        linked = false;
      }
    }
  }
  // Not an error: linked is still false, so the run goes on with the given coordinates.
  if (follows_body(type) && !ale_active) {
    vork_log.newline();
    vork_log.message("Warning: Zone " + zone_text + " requested '" + std::string(type) +
                     "' center, but ALE is not active.");
    vork_log.message("pivot and body_attached work only for ALE simulations.");
    vork_log.message("Reverting to 'fixed' center using JSON coordinates.");
  }
}

void force_torque_t::relative_positions() {
  // Entry 0 of the mask holds the number of points. The gathers overwrite r1, r2 and r3 with raw
  // coordinates; the caller subtracts the centre, which lets init_common average the coordinates
  // first.
  const int32_t n = bc.msk[0];
  const dofmap_t& dof = *coef->dof;
  vector_masked_gather_copy_0(r1, dof.x.data(), bc.msk.data(), dof.size(), n);
  vector_masked_gather_copy_0(r2, dof.y.data(), bc.msk.data(), dof.size(), n);
  vector_masked_gather_copy_0(r3, dof.z.data(), bc.msk.data(), dof.size(), n);
}

void force_torque_t::init_common(std::string_view name_in, std::string_view fluid_name,
                                 int32_t zone, std::string_view zone_name_in,
                                 const std::array<double, 3>& center_in, double scale_in,
                                 coef_t& coef_in, bool long_print,
                                 std::optional<std::string_view> center_type) {
  check_labeled_zones({zone}, "force_torque");
  name = std::string(name_in);
  coef = &coef_in;
  zone_id = zone;
  scale = scale_in;
  // Cut and then padded to exactly 20 characters, so the log rows line up: "wing" gets 16 trailing
  // blanks.
  zone_name = std::string(zone_name_in.substr(0, std::min(zone_name_in.size(), ZONE_NAME_LEN)));
  zone_name.resize(ZONE_NAME_LEN, ' ');
  std::string type(trim_trailing(center_type.value_or("fixed")));
  setup_ale_link(zone_id, type, center_in);
  // The text is changed only for the log. It no longer satisfies follows_body, so the report below
  // prints the fixed centre and no body name.
  if (type != "fixed" && !linked) type = "fixed (reverted from " + type + ")";
  if (!linked) center = center_in;
  long_rows = long_print;

  u = &vork_registry.get_field_by_name("u");
  v = &vork_registry.get_field_by_name("v");
  w = &vork_registry.get_field_by_name("w");
  p = &vork_registry.get_field_by_name("p");
  mu = &vork_registry.get_field_by_name(std::string(trim_trailing(fluid_name)) + "_mu_tot");

  bc.init_from_components(*coef, 0.0);
  // Zones are numbered from 1 and the array from 0: zone 7 is entry 6.
  bc.mark_zone(coef->msh->labeled_zones[zone_id - 1]);
  bc.finalize(true);
  const int32_t n = bc.msk[0];
  if (n > 0) {
    for (vector_t* a : {&n1, &n2, &n3, &r1, &r2, &r3, &force1, &force2, &force3, &force4,
                        &force5, &force6, &pmsk, &mu_msk, &s11msk, &s22msk, &s33msk, &s12msk,
                        &s13msk, &s23msk})
      a->init(n);
  }
  setup_normals(*coef, bc.msk.data(), bc.facet.data(), n1.x(), n2.x(), n3.x(), n);
  relative_positions();
  int32_t n_global = 0;
  // Makes the point count the same on all ranks, so they agree on the warning and on the divisor
  // of the average.
  MPI_Allreduce(&n, &n_global, 1, MPI_INT32_T, MPI_SUM, vork_comm);
  warn_zones_without_facets(n_global, "force_torque", name, {zone_id});
  std::array<double, 3> average = {vector_glsum(r1, n), vector_glsum(r2, n),
                                   vector_glsum(r3, n)};
  // A zone no rank holds has no points to average: reported as 0.
  for (double& a : average) a = n_global > 0 ? a / n_global : 0.0;

  vork_log.section("Force/torque calculation");
  vork_log.message("Zone " + fmt_int(zone_id, 4) + "  " + std::string(trim_trailing(zone_name)));
  vork_log.message("Global number of GLL points in zone: " + fmt_int(n_global, 6));
  vork_log.message("Center Type: " + type);
  if (follows_body(type)) {
    vork_log.message("Linked to ALE Body movement: " + std::string(trim_trailing(body_name)));
    vork_log.message("Initial center for torque calculation: " + three_values(center));
  } else {
    vork_log.message("Fixed center for torque calculation: " + three_values(center));
  }
  vork_log.message("Average of zone's coordinates: " + three_values(average));
  vork_log.message("Scale: " + fmt_exp(scale, 15, 7));
  vork_log.end_section();

  // Done only after the average is taken, which needs absolute coordinates. On a mesh that does
  // not move these differences serve every later compute.
  vector_cadd(r1, -center[0], n);
  vector_cadd(r2, -center[1], n);
  vector_cadd(r3, -center[2], n);
}

// ---- Compute --------------------------------------------------------------------------------

void force_torque_t::compute_(const time_state_t& time) {
  results.fill(0.0);
  const int32_t n = bc.msk[0];
  // The centre must be current before positions are taken relative to it. The matrix is stored by
  // columns, so row i uses entries i, i + 3 and i + 6. A quarter turn about z turns the offset
  // (0.5, 0, 0) into (0, 0.5, 0), added to the pivot's present position; for "pivot" the offset is
  // zero and the centre is the pivot.
  if (linked && pivot != nullptr && rotation != nullptr) {
    for (int i = 0; i < 3; ++i) {
      center[i] = pivot[i] + rotation[i] * body_offset[0] + rotation[i + 3] * body_offset[1] +
                  rotation[i + 6] * body_offset[2];
    }
  }
  if (ale_active) {
    // The mesh moves: normals, areas and positions of this step.
    setup_normals(*coef, bc.msk.data(), bc.facet.data(), n1.x(), n2.x(), n3.x(), n);
    // Reloads absolute coordinates before subtracting, so the shifts do not add up from one
    // compute to the next.
    relative_positions();
    vector_cadd(r1, -center[0], n);
    vector_cadd(r2, -center[1], n);
    vector_cadd(r3, -center[2], n);
  }

  std::array<int32_t, 6> idx{};
  std::array<field_t*, 6> s{};
  for (int m = 0; m < 6; ++m) s[m] = &vork_scratch_registry.request_field(idx[m], false);
  // The component order 11, 22, 33, 12, 13, 23 has to match smsk below, as the gather pairs the
  // two lists by index.
  strain_rate_f(*s[0], *s[1], *s[2], *s[3], *s[4], *s[5], *u, *v, *w, *coef);
  const int32_t* msk = bc.msk.data();
  const std::array<vector_t*, 6> smsk = {&s11msk, &s22msk, &s33msk, &s12msk, &s13msk, &s23msk};
  for (int m = 0; m < 6; ++m) vector_masked_gather_copy_0(*smsk[m], s[m]->x(), msk, s[m]->size(), n);
  vector_masked_gather_copy_0(pmsk, p->x(), msk, p->size(), n);
  vector_masked_gather_copy_0(mu_msk, mu->x(), msk, mu->size(), n);

  calc_force_array(force1.x(), force2.x(), force3.x(), force4.x(), force5.x(), force6.x(),
                   s11msk.x(), s22msk.x(), s33msk.x(), s12msk.x(), s13msk.x(), s23msk.x(),
                   pmsk.x(), n1.x(), n2.x(), n3.x(), mu_msk.x(), n);
  const std::array<const vector_t*, 6> forces = {&force1, &force2, &force3,
                                                 &force4, &force5, &force6};
  // Entries 0 to 2 become the pressure force and 3 to 5 the viscous force. Ranks without points
  // still join each sum with n = 0.
  for (int m = 0; m < 6; ++m) results[m] = vector_glsum(*forces[m], n);
  // The strain values are spent: their arrays take the pointwise torques.
  vcross(s11msk.x(), s22msk.x(), s33msk.x(), r1.x(), r2.x(), r3.x(), force1.x(), force2.x(),
         force3.x(), n);
  // The first three entries of smsk are the arrays vcross has just filled, so this sums torques,
  // not strain. They must be summed before the second vcross overwrites them.
  for (int m = 0; m < 3; ++m) results[6 + m] = vector_glsum(*smsk[m], n);
  vcross(s11msk.x(), s22msk.x(), s33msk.x(), r1.x(), r2.x(), r3.x(), force4.x(), force5.x(),
         force6.x(), n);
  for (int m = 0; m < 3; ++m) results[9 + m] = vector_glsum(*smsk[m], n);
  // Applied once to the global sums, so forces and torques carry the same factor and the per-point
  // arrays stay unscaled.
  for (double& r : results) r *= scale;

  const int width = long_rows ? 20 : 13, digits = long_rows ? 10 : 5;
  auto row = [&](double pres, double visc, const char* label) {
    vork_log.message(fmt_int(time.tstep, 7) + fmt_exp(time.t, width, digits) +
                     fmt_exp(pres + visc, width, digits) + fmt_exp(pres, width, digits) +
                     fmt_exp(visc, width, digits) + label);
  };
  vork_log.message("Force and torque on zone " + fmt_int(zone_id, 4) + "  " + zone_name);
  vork_log.message("Time step, time, total force/torque, pressure, viscous, direction");
  static constexpr std::array<const char*, 6> labels = {", forcex",  ", forcey",  ", forcez",
                                                        ", torquex", ", torquey", ", torquez"};
  // Pressure and viscous parts lie three entries apart within each group. With results[0] = 2 and
  // results[3] = 0.5 the forcex row shows 2.5, 2 and 0.5.
  for (int m = 0; m < 3; ++m) row(results[m], results[3 + m], labels[m]);
  for (int m = 0; m < 3; ++m) row(results[6 + m], results[9 + m], labels[3 + m]);

  // Hands back all six scratch fields by the indices their requests filled in; skipping this would
  // keep them reserved after every compute.
  vork_scratch_registry.relinquish_field_multiple(idx);
}

// ---- Release --------------------------------------------------------------------------------

void force_torque_t::free() {
  free_base();
  for (vector_t* a : {&n1, &n2, &n3, &r1, &r2, &r3, &force1, &force2, &force3, &force4, &force5,
                      &force6, &pmsk, &mu_msk, &s11msk, &s22msk, &s33msk, &s12msk, &s13msk,
                      &s23msk})
    a->free();
  bc.free();
  // Borrowed pointers are only cleared; the objects belong to others.
  u = v = w = p = mu = nullptr;
  coef = nullptr;
  pivot = nullptr;
  rotation = nullptr;
  manager_links = {};
  linked = false;
  ale_active = false;
  // setup_ale_link writes the name only when it links a body, so the placeholder has to be
  // restored here or a later set-up would keep the old name.
  body_name = "NOT_LINKED";
}

}  // namespace vork
