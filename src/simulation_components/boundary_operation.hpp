#pragma once
// Reductions of one registry field over labeled boundary zones: the surface integral, the
// area-weighted average, the minimum and the maximum, at every compute. The zones' facets are
// marked by a private Neumann condition; its facet-point list (count slot, then one entry per
// point of every marked facet: a point on two marked facets of an element, or on facets of two
// elements, is an entry each time) and the area weight of every entry fix the quadrature.
// Rank 0 logs a two-line table and, when an output file is configured and the output schedule
// is due, appends a row to a CSV file "tstep,time,<op>,...".
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bc/neumann.hpp"
#include "io/file.hpp"
#include "math/vector.hpp"
#include "simulation_components/simulation_component.hpp"

namespace vork {

class coef_t;
class field_t;

class boundary_operation_t final : public simulation_component_t {
 public:
  boundary_operation_t() = default;
  ~boundary_operation_t() override { boundary_operation_t::free(); }

  /// "name" (default "boundary_operation"), "log" (default true), the schedules, then
  /// "zone_indices", "field_name", "operations" and, when present, "output_filename"; the
  /// set-up on the coefficients of the case's fluid.
  void init(json_file& json, case_t& c) override;
  /// Releases the condition, file, row and entry vectors, the lists and the links; safe on a
  /// component never initialised.
  void free() override;

  void init_from_controllers(std::string_view name_in, case_t& c, int32_t order_in,
                             const time_based_controller_t& preprocess,
                             const time_based_controller_t& compute,
                             const time_based_controller_t& output,
                             const std::vector<int32_t>& zones, std::string_view field,
                             const std::vector<std::string>& ops,
                             std::optional<bool> log_in = std::nullopt,
                             std::optional<std::string_view> output_filename = std::nullopt);
  void init_from_controllers_properties(
      std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
      double preprocess_value, std::string_view compute_control, double compute_value,
      std::string_view output_control, double output_value, const std::vector<int32_t>& zones,
      std::string_view field, const std::vector<std::string>& ops,
      std::optional<bool> log_in = std::nullopt,
      std::optional<std::string_view> output_filename = std::nullopt);
  /// The set-up: checks, marking, area weights, the CSV file when named, the set-up log.
  /// Stops on an empty zone or operation list, an unknown operation, or a zone number outside
  /// 1..20 ("boundary_operation: zone index <k> is not a labeled zone").
  void init_common(std::string_view name_in, coef_t& coef_in, const std::vector<int32_t>& zones,
                   std::string_view field, const std::vector<std::string>& ops, bool log_in,
                   std::optional<std::string_view> output_filename);

  field_t* field = nullptr;  // not owned
  coef_t* coef = nullptr;    // not owned
  neumann_t bc;
  std::vector<int32_t> zone_indices;
  std::string field_name;
  std::vector<std::string> operations;  // 16 characters each, blank-padded
  bool do_integral = false, do_average = false, do_min = false, do_max = false;
  bool log = true;
  bool output_enabled = false;
  file_t output_file;
  vector_t output_row;  // tstep, t, one value per operation
  vector_t area;        // area weight per entry of this rank; empty without entries
  vector_t values;      // the field at every entry, refreshed by each compute
  double integral_value = 0.0;
  double average_value = 0.0;
  double min_value = 1.7976931348623157e308;
  double max_value = -1.7976931348623157e308;

 protected:
  /// The reductions (collective: each one the operations ask for, in the order integral,
  /// area, minimum, maximum, on every rank), the log table, the row when due.
  void compute_(const time_state_t& time) override;

 private:
  enum class op_kind : int8_t { integral, average, min, max };
  std::vector<op_kind> kinds_;  // per operation, in order
  double result_of(op_kind k) const;
};

/// max(0, width - its trimmed length) blanks, then the text without trailing blanks.
std::string left_pad(std::string_view text, int width);

// Shared by the boundary components.

/// The keys every boundary component reads first.
struct boundary_entry_t {
  std::string name;
  bool log = true;
  std::vector<int32_t> zones;
};
/// "name" (default `default_name`), "log" (default true), the schedules of `comp`, then
/// "zone_indices" (required), in this order.
boundary_entry_t read_boundary_entry(simulation_component_t& comp, json_file& json, case_t& c,
                                     std::string_view default_name);
/// "output_filename" when the key is present; absent means no file, a blank name or one of
/// another format than csv stops.
std::optional<std::string> read_output_filename(const json_file& json, const case_t& c);
/// `f` as the CSV file `fname` in the case's output directory with `header`: a fresh run
/// starts it anew, a restarted one appends to it (a header line per run). `c` may be null
/// (a component built without a case: a fresh file in the working directory).
void init_boundary_csv(file_t& f, const case_t* c, std::string_view fname,
                       std::string_view header);

/// Stops with "<type>: zone index <k> is not a labeled zone" at the first number outside
/// 1..20 (the labeled zones of a mesh), followed by the refusal of `key` of `json` when given
/// as an entry of a case document (the case-file key the zones were read from).
void check_labeled_zones(const std::vector<int32_t>& zones, std::string_view type,
                         const json_file* json = nullptr, std::string_view key = {});
/// check_labeled_zones, then `bc` on coef with flux 0, each zone marked in the order given (a repeated zone
/// twice) and finalized on facet points; warns_zones_without_facets for the component `name`.
/// Returns the marked points summed over all ranks. Collective.
int32_t mark_boundary_zones(neumann_t& bc, coef_t& coef, const std::vector<int32_t>& zones,
                         std::string_view type, std::string_view name);
/// When `global_points` (the facet points of `zones` over all ranks) is 0, one log warning:
/// "<type> \"<name>\": zone(s) <list> hold no facets of the mesh: its results will be zero".
void warn_zones_without_facets(int32_t global_points, std::string_view type,
                               std::string_view name, const std::vector<int32_t>& zones);
/// The zone numbers separated by ", ".
std::string zone_list_text(const std::vector<int32_t>& zones);
/// "Marked boundary quadrature points: " and `global_points`, the count over all ranks that
/// mark_boundary_zones returns.
std::string marked_points_text(int32_t global_points);
/// A section titled `title`: 13 blanks and "|", then every label right-aligned in 18; tstep
/// left-aligned in 12, " |", then every value in scientific form in 18 with 9 digits.
void log_boundary_table(std::string_view title, int32_t tstep,
                        std::span<const std::string_view> labels,
                        std::span<const double> results);

}  // namespace vork
