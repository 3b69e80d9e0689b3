/*
 * Reduces one registry field over labeled boundary zones, and supplies the zone checks, facet
 * marking, csv and log helpers that boundary components share. Each public set-up frees old state,
 * sets up the base and ends in init_common, which marks the facets on bc and stores one area
 * weight per marked point. compute_ then gathers the field at the same points in the same order,
 * so values and area match entry by entry. The results stay in the *_value members, and kinds_
 * puts them into the log table and the csv row in the order the operations were given.
 */
#include "simulation_components/boundary_operation.hpp"

#include <mpi.h>

#include <array>
#include <cstdio>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "io/output.hpp"
#include "math/vector_math.hpp"
#include "mesh/mesh.hpp"
#include "registries/registry.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

// Operation names are cut or blank-padded to this width: "integral" is held as 8 letters and 8
// blanks.
constexpr std::size_t OPERATION_LEN = 16;
// Largest finite double. min_value starts here and max_value at its negative, and they keep these
// values when a compute was not asked for that extremum.
constexpr double LARGEST = 1.7976931348623157e308;

}  // namespace

// ---- Shared by the boundary components ------------------------------------------------------

std::string left_pad(std::string_view text, int width) {
  // Trailing blanks go first so that they don't count towards the width: "Min: " in 18 becomes 14
  // blanks and "Min:".
  const std::string_view t = trim_trailing(text);
  // The subtraction is done in signed int, so a text longer than width gives a negative pad and
  // comes back whole, where an unsigned difference would wrap to a huge count.
  const int pad = width - static_cast<int>(t.size());
  return std::string(pad > 0 ? static_cast<std::size_t>(pad) : 0, ' ') + std::string(t);
}

void check_labeled_zones(const std::vector<int32_t>& zones, std::string_view type,
                         const json_file* json, std::string_view key) {
  // The list is the same on every rank, so every rank stops here together.
  const auto z = first_unlabeled_zone(zones);
  // An empty list has nothing to refuse, so callers that need at least one zone test for that
  // themselves.
  if (!z) return;
  const std::string head = std::string(type) + ": " + unlabeled_zone_text(*z);
  // The refusal names the key by its path in the case file: not for an entry of no case.
  const json_file* given = json != nullptr && !json_key_path(*json, "").empty()
                               ? json_find(*json, key)
                               : nullptr;
  // This relies on vork_error not returning, since the next statement dereferences given.
  if (given == nullptr) vork_error(head);
  vork_error(head + ". " + json_bad_value_text(*json, key, *given,
                                               "labeled zones of the mesh, 1 to " +
                                                   std::to_string(NUM_LABELED_ZONES)));
}

int32_t mark_boundary_zones(neumann_t& bc, coef_t& coef, const std::vector<int32_t>& zones,
                         std::string_view type, std::string_view name) {
  // Has to come first: the marking below indexes labeled_zones with these numbers and makes no
  // range test of its own.
  check_labeled_zones(zones, type);
  // The flux is 0 because this file uses the condition for its list of facet points, not to impose
  // anything on the flow.
  bc.init_from_components_single(coef, 0.0);
  bc.zone_indices = zones;
  // Zone numbers start at 1 and the array at 0, so zone 3 reads labeled_zones[2].
  for (const int32_t z : zones) bc.mark_zone(coef.msh->labeled_zones[z - 1]);
  // All zones must be marked before this call, because the mask size and the point list are read
  // after it.
  bc.finalize();
  int32_t local = bc.mask_size(), global = 0;
  // Collective: a rank that owns none of the zones' facets still has to get here with local = 0,
  // or the other ranks would wait for it.
  MPI_Allreduce(&local, &global, 1, MPI_INT32_T, MPI_SUM, vork_comm);
  warn_zones_without_facets(global, type, name, zones);
  return global;
}

void warn_zones_without_facets(int32_t global_points, std::string_view type,
                               std::string_view name, const std::vector<int32_t>& zones) {
  // A zone number the mesh does not use runs on to zero results; most likely a typo.
  if (global_points > 0) return;
  // Wording follows the count: {7} gives "zone 7 holds", {7, 8} gives "zones 7, 8 hold".
  vork_log.warning(std::string(type) + " \"" + std::string(trim_trailing(name)) + "\": zone" +
                   (zones.size() == 1 ? " " : "s ") + zone_list_text(zones) +
                   (zones.size() == 1 ? " holds" : " hold") +
                   " no facets of the mesh: its results will be zero");
}

std::string zone_list_text(const std::vector<int32_t>& zones) {
  std::string s;
  for (std::size_t i = 0; i < zones.size(); ++i) {
    // The separator goes in front of every number but the first, so {1, 4} gives "1, 4" and an
    // empty list gives an empty text.
    if (i > 0) s += ", ";
    s += std::to_string(zones[i]);
  }
  return s;
}

std::string marked_points_text(int32_t global_points) {
  return "Marked boundary quadrature points: " + std::to_string(global_points);
}

void log_boundary_table(std::string_view title, int32_t tstep,
                        std::span<const std::string_view> labels,
                        std::span<const double> results) {
  // 13 blanks match the 12 columns of the step number plus the blank before its bar, so the bars
  // of both lines stand in column 14. An int32_t needs at most 11 characters with its sign, so the
  // step number can't shift them.
  std::string head(13, ' ');
  head += '|';
  for (const std::string_view l : labels) head += left_pad(l, 18);
  std::string line = strf("%-12d", tstep) + " |";
  // Labels and results are paired by position alone; the caller must pass them in the same order
  // and number.
  for (const double v : results) line += fmt_sci_columns(v, 18, 9);
  vork_log.section(trim_trailing(title));
  vork_log.message(head);
  vork_log.message(line);
  vork_log.end_section();
}

// ---- Set-up ---------------------------------------------------------------------------------

boundary_entry_t read_boundary_entry(simulation_component_t& comp, json_file& json, case_t& c,
                                     std::string_view default_name) {
  boundary_entry_t b;
  json_get_or_default_string(json, "name", b.name, default_name);
  json_get_or_default_logical(json, "log", b.log, true);
  // Sets up the base from the same json entry, and init_common later reads case_ from the base.
  comp.init_base(json, c);
  json_get_integer_array(json, "zone_indices", b.zones);
  if (b.zones.empty())
    vork_error(std::string(default_name) + " requires at least one zone index. " +
               json_bad_value_text(json, "zone_indices", json_file::array(),
                                   "a list of one or more zone indices"));
  // Passing the json and the key lets the refusal quote the case-file entry; the typed set-ups
  // reach the same check without them.
  check_labeled_zones(b.zones, default_name, &json, "zone_indices");
  // A zone listed twice would be summed twice.
  json_check_no_repeats(json, "zone_indices", b.zones, "labeled zones");
  return b;
}

std::optional<std::string> read_output_filename(const json_file& json, const case_t& c) {
  // An absent key is a valid choice and means no file, so the checks below apply just to a name
  // that was given.
  if (json_find(json, "output_filename") == nullptr) return std::nullopt;
  std::string fname;
  json_get_string(json, "output_filename", fname);
  output_refuse_blank_name(json, "output_filename", fname, c.output_directory);
  output_refuse_table_format(json, "output_filename", fname, "Invalid output data.",
                             "a csv file (suffix \"csv\")");
  return fname;
}

void init_boundary_csv(file_t& f, const case_t* c, std::string_view fname,
                       std::string_view header) {
  // A null case counts as a fresh run; c is read only behind a null test, here and for the
  // directory below.
  const bool restarted = c != nullptr && case_restart_requested(c->params);
  f.init(output_path(c != nullptr ? c->output_directory : std::string(), trim_trailing(fname)),
         header, std::nullopt, std::nullopt, !restarted);
}

void boundary_operation_t::init(json_file& json, case_t& c) {
  // Comes before the base set-up because free() ends with free_base(), which would otherwise undo
  // it.
  free();
  const boundary_entry_t b = read_boundary_entry(*this, json, c, "boundary_operation");
  std::string field;
  std::vector<std::string> ops;
  json_get_string(json, "field_name", field);
  // Checked against the registry while the json is at hand, so a wrong name is reported with its
  // key before any marking is done.
  json_check_registry_field(json, "field_name", field);
  json_get_string_array(json, "operations", ops);
  if (ops.empty())
    vork_error("boundary_operation requires at least one operation. " +
               json_bad_value_text(json, "operations", json_file::array(),
                                   "a list of one or more operations"));
  const std::optional<std::string> fname = read_output_filename(json, c);
  // The view points into fname, which lives until init returns and so outlasts the call.
  init_common(b.name, c.fluid->coef, b.zones, field, ops, b.log,
              fname ? std::optional<std::string_view>(*fname) : std::nullopt);
}

void boundary_operation_t::init_from_controllers(
    std::string_view name_in, case_t& c, int32_t order_in,
    const time_based_controller_t& preprocess, const time_based_controller_t& compute,
    const time_based_controller_t& output, const std::vector<int32_t>& zones,
    std::string_view field, const std::vector<std::string>& ops, std::optional<bool> log_in,
    std::optional<std::string_view> output_filename) {
  free();
  init_base_from_controllers(c, order_in, preprocess, compute, output);
  // Logging is on unless the caller turns it off, the same default as the "log" key.
  init_common(name_in, c.fluid->coef, zones, field, ops, log_in.value_or(true),
              output_filename);
}

void boundary_operation_t::init_from_controllers_properties(
    std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
    double preprocess_value, std::string_view compute_control, double compute_value,
    std::string_view output_control, double output_value, const std::vector<int32_t>& zones,
    std::string_view field, const std::vector<std::string>& ops, std::optional<bool> log_in,
    std::optional<std::string_view> output_filename) {
  free();
  // The one difference from init_from_controllers: the schedules come as control words with values
  // instead of ready controllers.
  init_base_from_controllers_properties(c, order_in, preprocess_control, preprocess_value,
                                        compute_control, compute_value, output_control,
                                        output_value);
  init_common(name_in, c.fluid->coef, zones, field, ops, log_in.value_or(true),
              output_filename);
}

void boundary_operation_t::init_common(std::string_view name_in, coef_t& coef_in,
                                       const std::vector<int32_t>& zones,
                                       std::string_view field_in,
                                       const std::vector<std::string>& ops, bool log_in,
                                       std::optional<std::string_view> output_filename) {
  name = std::string(name_in);
  log = log_in;
  // free() leaves the flags, output_enabled and the results as they were, so they are reset here;
  // otherwise a second set-up would go on running the operations of the first.
  do_integral = do_average = do_min = do_max = false;
  output_enabled = false;
  integral_value = average_value = 0.0;
  min_value = LARGEST;
  max_value = -LARGEST;
  // Both links are plain addresses of objects owned elsewhere, so the coefficients and the
  // registry field must outlive this set-up.
  coef = &coef_in;
  field = &vork_registry.get_field_by_name(field_in);

  // The emptiness tests are repeated for callers with typed arguments, who don't pass through the
  // checks in init.
  if (zones.empty()) vork_error("boundary_operation requires at least one zone index");
  if (ops.empty()) vork_error("boundary_operation requires at least one operation");
  zone_indices = zones;
  field_name = std::string(field_in);
  operations.clear();
  kinds_.clear();
  for (const std::string& op : ops) {
    // Cut, pad, then compare without the padding: "max" is held with 13 blanks after it and still
    // matches "max". The comparison is case-sensitive, so "Max" is refused.
    std::string held = op.substr(0, std::min(op.size(), OPERATION_LEN));
    held.resize(OPERATION_LEN, ' ');
    const std::string_view t = trim_trailing(held);
    if (t == "average") {
      do_average = true;
      kinds_.push_back(op_kind::average);
    } else if (t == "integral") {
      do_integral = true;
      kinds_.push_back(op_kind::integral);
    } else if (t == "max") {
      do_max = true;
      kinds_.push_back(op_kind::max);
    } else if (t == "min") {
      do_min = true;
      kinds_.push_back(op_kind::min);
    } else {
      vork_error("boundary_operation supports only operations = [integral, average, min, max]");
    }
    // Pushed once per pass, like kinds_, so both lists keep the same length and order. An
    // operation given twice gets two columns but is reduced once, since its flag is just set
    // again.
    operations.push_back(std::move(held));
  }

  const int32_t marked = mark_boundary_zones(bc, *coef, zone_indices, "boundary_operation", name);
  // Slot 0 of the mask holds this rank's count; the point indices follow in slots 1 to n.
  const int32_t n = bc.msk[0];
  // Ranks without marked points leave both vectors empty and take part in the reductions with n =
  // 0.
  if (n > 0) {
    area.init(n);
    values.init(n);
    const space_t& Xh = *coef->Xh;
    // k starts at 1 to step over the count slot, so mask entry k has its weight at k - 1, the
    // place where the gather puts its field value.
    for (int32_t k = 1; k <= n; ++k) {
      const auto [i, j, l, e] = nonlinear_index(bc.msk[k], Xh.lx, Xh.ly, Xh.lz);
      // The facet is needed besides the point: a point on an element edge belongs to more than one
      // facet, and the weight depends on which one is meant.
      area.x()[k - 1] = coef->get_area(i, j, l, e, bc.facet[k]);
    }
  }

  if (output_filename.has_value()) {
    std::string header = "tstep,time";
    // Operations max and min give the header "tstep,time,max,min", the column order compute_
    // fills.
    for (const std::string& op : operations) header.append(",").append(trim_trailing(op));
    init_boundary_csv(output_file, case_, *output_filename, header);
    if (case_ != nullptr) case_->output_controller.claim(output_file, key_path("output_filename"));
    // Two slots for step and time plus one per operation, so three operations make a row of 5.
    output_row.init(2 + static_cast<int32_t>(operations.size()));
    // Set last, so compute_ sees it true only with file and row ready.
    output_enabled = true;
  }

  vork_log.section("Boundary operation");
  vork_log.message("Name: " + std::string(trim_trailing(name)));
  vork_log.message("Field: " + std::string(trim_trailing(field_name)));
  vork_log.message("Operations:");
  for (const std::string& op : operations) {
    std::string line(2, ' ');
    line += trim_trailing(op);
    vork_log.message(line);
  }
  vork_log.message("Zone indices: " + zone_list_text(zone_indices));
  vork_log.message(marked_points_text(marked));
  vork_log.end_section();
}

// ---- Compute --------------------------------------------------------------------------------

double boundary_operation_t::result_of(op_kind k) const {
  switch (k) {
    case op_kind::integral:
      return integral_value;
    case op_kind::average:
      return average_value;
    case op_kind::min:
      return min_value;
    // max leaves the switch and takes the final return, so every path of the function returns a
    // value.
    case op_kind::max:
      break;
  }
  return max_value;
}

void boundary_operation_t::compute_(const time_state_t& time) {
  const int32_t n = bc.msk[0];
  integral_value = average_value = 0.0;
  min_value = LARGEST;
  max_value = -LARGEST;
  // Refreshed on every compute, since the field changes between calls while the point list and
  // area stay as the set-up left them.
  vector_masked_gather_copy_0(values, field->x(), bc.msk.data(), field->size(), n);
  // The average is built from the integral, so asking for the average alone also fills
  // integral_value, though it is neither logged nor written then. These reductions are collective:
  // the flags must agree on all ranks.
  if (do_integral || do_average) integral_value = vector_glsc2(values, area, n);
  if (do_average) {
    const double s = vector_glsum(area, n);
    // An integral of 6 over an area of 4 gives 1.5; zones without facets have area 0 and give 0
    // instead of dividing by it.
    average_value = s > 0.0 ? integral_value / s : 0.0;
  }
  if (do_min) min_value = vector_glmin(values, n);
  if (do_max) max_value = vector_glmax(values, n);

  if (log) {
    // Indexed by the value of op_kind (integral 0 to max 3), so a change in the enumerators' order
    // has to be made here too.
    static constexpr std::array<std::string_view, 4> labels = {"Integral:", "Average:", "Min:",
                                                               "Max:"};
    std::vector<std::string_view> heads;
    std::vector<double> results;
    for (const op_kind k : kinds_) {
      heads.push_back(labels[static_cast<std::size_t>(k)]);
      results.push_back(result_of(k));
    }
    log_boundary_table(name, time.tstep, heads, results);
  }

  // This is the component's own output schedule, not the case's output_controller that claimed the
  // file in init_common. Computes in between still refresh the results and the log.
  if (output_enabled && output_controller.check(time)) {
    double* row = output_row.x();
    row[0] = static_cast<double>(time.tstep);
    row[1] = time.t;
    for (std::size_t m = 0; m < kinds_.size(); ++m) row[2 + m] = result_of(kinds_[m]);
    output_file.write(output_row);
    // Counted after the write, and only when a row was due, so that the schedule advances with the
    // rows.
    output_controller.register_execution();
  }
}

// ---- Release --------------------------------------------------------------------------------

void boundary_operation_t::free() {
  bc.free();
  output_file.free();
  output_row.free();
  area.free();
  values.free();
  zone_indices.clear();
  field_name.clear();
  operations.clear();
  kinds_.clear();
  // Links are dropped, not deleted, as the field and the coefficients belong to others.
  field = nullptr;
  coef = nullptr;
  free_base();
}

}  // namespace vork
