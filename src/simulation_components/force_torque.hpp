#pragma once
// Force of the fluid on one labeled boundary zone and its torque about a centre, split into
// pressure and viscous parts, written to the log (six rows) each time the compute schedule
// fires; no file. The force is p n + (-2 mu S n) summed over the zone's facet points with
// area-weighted outward normals n, the torques are the positions relative to the centre
// crossed with these forces. The centre is fixed, or follows a body of the moving-mesh
// manager: its pivot ("pivot") or a point attached to it ("body_attached").
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bc/dirichlet.hpp"
#include "math/vector.hpp"
#include "simulation_components/drag_torque.hpp"
#include "simulation_components/simulation_component.hpp"

namespace vork {

class ale_manager_t;
class coef_t;
class field_t;

/// One rigid body of the moving-mesh manager, as a torque centre follows it. The pivot and
/// the rotation belong to the manager, which moves them.
struct ale_body_link_t {
  std::string name;
  std::vector<int32_t> zone_indices;          // labeled zones of the body; may be empty
  const double* pivot = nullptr;              // current pivot position, 3 values
  std::array<double, 3> configured_pivot{};   // the pivot position the body starts from
  const double* rotation = nullptr;           // 3 x 3 rotation, column by column
};

/// The bodies of the moving-mesh manager and whether the mesh moves.
struct ale_bodies_t {
  bool active = false;
  std::vector<ale_body_link_t> bodies;
};

/// The manager's bodies as a torque centre follows them: pointers into its pivots and
/// rotation matrices, which it sizes once at set-up.
ale_bodies_t ale_body_links(const ale_manager_t& m);

class force_torque_t final : public simulation_component_t {
 public:
  force_torque_t() = default;
  ~force_torque_t() override { force_torque_t::free(); }

  /// "name" (default "force_torque"), the schedules, "fluid_name" (default "fluid"),
  /// "zone_id", "zone_name" (default " "), "scale" (default 1.0), "long_print" (default
  /// false), "center" (three entries or more; fewer stop with "force_torque: center must have
  /// three entries"), "center_type" (default "fixed"); then init_common on the case's fluid
  /// coefficients.
  void init(json_file& json, case_t& c) override;
  /// free_base, then the arrays, the zone mask and the field, coefficient and body links; the
  /// manager link `ale` stays. Safe on a component never initialised.
  void free() override;

  /// Decides whether the centre follows a body of `ale` (see the source for the log lines).
  void setup_ale_link(int32_t zone, std::string_view center_type,
                      const std::array<double, 3>& given_center);
  /// The set-up: links, fields, zone mask, normals, relative positions, the set-up log.
  /// Collective: one integer sum and three real sums. A zone number outside 1..20 stops with
  /// "force_torque: zone index <k> is not a labeled zone".
  void init_common(std::string_view name_in, std::string_view fluid_name, int32_t zone,
                   std::string_view zone_name_in, const std::array<double, 3>& center_in,
                   double scale_in, coef_t& coef_in, bool long_print,
                   std::optional<std::string_view> center_type = std::nullopt);
  void init_from_controllers_properties(
      std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
      double preprocess_value, std::string_view compute_control, double compute_value,
      std::string_view output_control, double output_value, std::string_view fluid_name,
      int32_t zone, std::string_view zone_name_in, const std::array<double, 3>& center_in,
      double scale_in, coef_t& coef_in, bool long_print);
  void init_from_controllers(std::string_view name_in, case_t& c, int32_t order_in,
                             const time_based_controller_t& preprocess,
                             const time_based_controller_t& compute,
                             const time_based_controller_t& output, std::string_view fluid_name,
                             int32_t zone, std::string_view zone_name_in,
                             const std::array<double, 3>& center_in, double scale_in,
                             coef_t& coef_in, bool long_print);

  field_t* u = nullptr;  // registry fields, not owned
  field_t* v = nullptr;
  field_t* w = nullptr;
  field_t* p = nullptr;
  field_t* mu = nullptr;  // <fluid_name>_mu_tot
  // One value per zone entry of this rank; empty without entries.
  vector_t n1, n2, n3;                 // area-weighted outward normals
  vector_t r1, r2, r3;                 // positions relative to the centre
  vector_t force1, force2, force3;     // pressure force per point
  vector_t force4, force5, force6;     // viscous force per point
  vector_t pmsk;                       // pressure at the points
  vector_t mu_msk;                     // viscosity at the points
  vector_t s11msk, s22msk, s33msk, s12msk, s13msk, s23msk;  // strain rate at the points
  std::array<double, 3> center{};
  double scale = 1.0;
  int32_t zone_id = 0;
  std::string zone_name;  // 20 characters, blank-padded
  coef_t* coef = nullptr;  // not owned
  dirichlet_t bc;          // the zone mask (facet points)
  bool long_rows = false;
  bool linked = false;
  bool ale_active = false;
  std::string body_name = "NOT_LINKED";
  std::array<double, 3> body_offset{};
  const double* pivot = nullptr;     // the linked body's, not owned
  const double* rotation = nullptr;  // the linked body's, not owned
  ale_bodies_t manager_links;        // the links of vork_ale, when `ale` is null
  /// The twelve results of the last compute, in the flat order of drag_torque_block_t.
  drag_torque_block_t results{};
  /// The bodies the centre may follow; null: those of the active manager `vork_ale`, if any.
  const ale_bodies_t* ale = nullptr;

 protected:
  /// Twelve global sums (collective), scaled, and the log rows.
  void compute_(const time_state_t& time) override;

 private:
  /// The zone points' coordinates minus the centre into r1, r2, r3.
  void relative_positions();
};

}  // namespace vork
