/*
 * Holds a compile-time table of what case-file keys accept and checks values against it. Small
 * constexpr builders shape the rows, pairing a key path with a condition and the wording of its
 * refusal. A check takes the key's full path, drops the list positions and looks for the row whose
 * path is equal; a key without a row has no domain to break. Numbers, texts and arrays have
 * separate checks, which read different members of the row. The table is constant, so the checks
 * share no changing state.
 */
#include "common/json_domains.hpp"

#include <array>
#include <cctype>
#include <cmath>

#include "common/json_utils_lookup.hpp"
#include "common/name_text.hpp"
#include "common/utils_error.hpp"

namespace vork {

namespace {

// A bound equal to this, or to its negative, counts as no bound: has_numbers and inside test for
// exact equality, and a finite value is in range against either infinity.
constexpr double inf = std::numeric_limits<double>::infinity();

// Domains by shape; the table below reads as the reference's range column.
constexpr json_domain base(std::string_view path, std::string_view rule) {
  // Members that a builder leaves alone keep json_domain's defaults, so a shape adds its own
  // condition and nothing else. The texts arrive as views; the rows pass string literals, or
  // constants made of them, which live as long as the program.
  json_domain d;
  d.path = path;
  d.rule = rule;
  return d;
}
// Accepts lo itself. No upper bound is set, yet infinity is still refused, because inside takes
// finite values only once a row has a bound.
constexpr json_domain at_least(std::string_view path, double lo, std::string_view rule) {
  json_domain d = base(path, rule);
  d.lo = lo;
  return d;
}
// Differs from at_least only at the bound: with lo 0.0, the value 0 is refused and 1e-9 passes.
constexpr json_domain above(std::string_view path, double lo, std::string_view rule) {
  json_domain d = at_least(path, lo, rule);
  d.lo_open = true;
  return d;
}
// lo_open decides about the lower end alone. The row of min_dt_decrease_factor (0.0, 1.0, true)
// refuses 0 and accepts 1; that of cfl_running_avg_coeff (0.0, 1.0, false) accepts both ends.
constexpr json_domain between(std::string_view path, double lo, double hi, bool lo_open,
                              std::string_view rule) {
  json_domain d = base(path, rule);
  d.lo = lo;
  d.hi = hi;
  d.lo_open = lo_open;
  return d;
}
// Fixes the number of entries and says nothing of their values. The length is read by
// json_check_domain_array alone, so a row of this shape does not restrict a single number or a
// text.
constexpr json_domain count(std::string_view path, int32_t n, std::string_view rule) {
  json_domain d = base(path, rule);
  d.length = n;
  return d;
}
constexpr json_domain words(std::string_view path, std::string_view w, std::string_view rule) {
  json_domain d = base(path, rule);
  d.words = w;
  return d;
}

// Read by the text check only; numbers and arrays under such a key are not affected.
constexpr json_domain nonblank(std::string_view path, std::string_view rule) {
  json_domain d = base(path, rule);
  d.nonblank = true;
  return d;
}
constexpr json_domain stem(std::string_view path) {
  return nonblank(path, "a file stem that is not blank");
}

// An array whose values never decrease.
constexpr json_domain ordered(json_domain d) {
  // Takes a finished row by value and adds one condition, so it combines with other shapes: the
  // limits rows keep their lower bound of 0, and step_control_times keeps its count of 4.
  d.ordered = true;
  return d;
}

// A value the run takes the inverse of (a step bound, Re for the viscosity).
constexpr json_domain inverse_finite(std::string_view path, std::string_view rule) {
  // Being above 0 is not enough: 1e-310 is a positive double, but 1 / 1e-310 is beyond the largest
  // one (about 1.8e308) and becomes infinite.
  json_domain d = above(path, 0.0, rule);
  d.finite_inverse = true;
  return d;
}

// `d` refused with the reader's own words in front.
constexpr json_domain led(json_domain d, std::string_view lead) {
  // Changes the message and not what is accepted: refuse puts the lead before the usual text, with
  // a space between.
  d.lead = lead;
  return d;
}

constexpr std::string_view three = "3 numbers (x, y, z)";
// One wording names both the bound and the order, since a refusal does not tell which of the two
// conditions failed.
constexpr std::string_view kLimits =
    "finite numbers, 0 or more, the first at most the second (the permeability in the fluid, "
    "in the solid)";

// A list position is written "[]" and paths are compared whole, so a row spelled with "[0]" would
// match nothing. Nothing is inherited between keys: case.scalar.cp and case.scalars[].cp are
// separate rows, and a limit meant for both has to be changed in both. The search stops at the
// first equal path, so a second row for the same key would have no effect. The array's size is
// deduced, which leaves no count to update when a row is added.
constexpr auto table = std::to_array<json_domain>({
    // The time-step controller: its target, bounds, factors and weights, each of a kind that
    // lets a run reach its end time.
    at_least("case.time.max_dt_increase_factor", 1.0,
             "at least 1 (a smaller factor shrinks the step at every change, and the run "
             "never ends)"),
    between("case.time.min_dt_decrease_factor", 0.0, 1.0, true, "above 0 and at most 1"),
    between("case.time.cfl_running_avg_coeff", 0.0, 1.0, false, "0 to 1"),
    at_least("case.time.cfl_deviation_tolerance", 0.0, "0 or more"),
    // The step is scaled by the target over the CFL number.
    inverse_finite("case.time.target_cfl", "a positive finite number whose inverse is finite"),
    inverse_finite("case.time.max_timestep", "a positive number whose inverse is finite"),
    at_least("case.time.min_timestep", 0.0, "a finite number, 0 or more"),
    at_least("case.time.max_update_frequency", 0.0, "0 or more"),
    at_least("case.time.min_update_frequency", 0.0, "0 or more"),
    // Material properties: 1 / Re is the viscosity, 1 / Pe the conductivity.
    inverse_finite("case.fluid.Re",
                   "a positive finite number whose inverse (the viscosity) is finite"),
    inverse_finite("case.scalar.Pe",
                   "a positive finite number whose inverse (the conductivity) is finite"),
    inverse_finite("case.scalars[].Pe",
                   "a positive finite number whose inverse (the conductivity) is finite"),
    at_least("case.scalar.lambda", 0.0, "a finite number, 0 or more"),
    at_least("case.scalars[].lambda", 0.0, "a finite number, 0 or more"),
    // The step divides by the heat capacity, as by the fluid's density.
    inverse_finite("case.scalar.cp", "a positive finite number whose inverse is finite"),
    inverse_finite("case.scalars[].cp", "a positive finite number whose inverse is finite"),
    // The eddy diffusivity is nut / Pr_t.
    inverse_finite("case.scalar.alphat.Pr_t",
                   "a positive finite number whose inverse is finite"),
    inverse_finite("case.scalars[].alphat.Pr_t",
                   "a positive finite number whose inverse is finite"),
    inverse_finite("case.simulation_components[].alphat.Pr_t",
                   "a positive finite number whose inverse is finite"),
    // Numerics and solvers.
    above("case.numerics.oifs_target_cfl", 0.0, "a positive finite number"),
    at_least("case.fluid.velocity_solver.max_iterations", 1.0, "at least 1"),
    at_least("case.fluid.pressure_solver.max_iterations", 1.0, "at least 1"),
    at_least("case.scalar.solver.max_iterations", 1.0, "at least 1"),
    at_least("case.scalars[].solver.max_iterations", 1.0, "at least 1"),
    at_least("case.fluid.ale.solver.max_iterations", 1.0, "at least 1"),
    above("case.fluid.velocity_solver.absolute_tolerance", 0.0, "a positive finite number"),
    above("case.fluid.pressure_solver.absolute_tolerance", 0.0, "a positive finite number"),
    above("case.scalar.solver.absolute_tolerance", 0.0, "a positive finite number"),
    above("case.scalars[].solver.absolute_tolerance", 0.0, "a positive finite number"),
    above("case.fluid.ale.solver.absolute_tolerance", 0.0, "a positive finite number"),
    at_least("case.fluid.schwarz_iterations", 0.0, "0 or more"),
    at_least("case.fluid.velocity_solver.projection_space_size", 0.0, "0 or more"),
    at_least("case.fluid.pressure_solver.projection_space_size", 0.0, "0 or more"),
    at_least("case.fluid.velocity_solver.projection_hold_steps", 0.0, "0 or more"),
    at_least("case.fluid.pressure_solver.projection_hold_steps", 0.0, "0 or more"),
    at_least("case.scalar.solver.projection_space_size", 0.0, "0 or more"),
    at_least("case.scalar.solver.projection_hold_steps", 0.0, "0 or more"),
    at_least("case.scalars[].solver.projection_space_size", 0.0, "0 or more"),
    at_least("case.scalars[].solver.projection_hold_steps", 0.0, "0 or more"),
    // Multigrid preconditioners of the pressure.
    at_least("case.fluid.pressure_solver.preconditioner.coarse_grid.iterations", 1.0,
             "at least 1"),
    at_least("case.fluid.pressure_solver.preconditioner.coarse_grid.cheby_degree", 1.0,
             "at least 1"),
    at_least("case.fluid.pressure_solver.preconditioner.smoother_iterations", 1.0, "at least 1"),
    at_least("case.fluid.pressure_solver.preconditioner.pcoarsening_schedule", 1.0,
             "orders of at least 1"),
    // The same multigrid settings of every other solve that takes them: the moving mesh's
    // Laplace solve and a scalar's.
    at_least("case.fluid.ale.solver.preconditioner.coarse_grid.iterations", 1.0, "at least 1"),
    at_least("case.fluid.ale.solver.preconditioner.coarse_grid.cheby_degree", 1.0,
             "at least 1"),
    at_least("case.fluid.ale.solver.preconditioner.smoother_iterations", 1.0, "at least 1"),
    at_least("case.fluid.ale.solver.preconditioner.pcoarsening_schedule", 1.0,
             "orders of at least 1"),
    at_least("case.scalar.solver.preconditioner.coarse_grid.iterations", 1.0, "at least 1"),
    at_least("case.scalar.solver.preconditioner.coarse_grid.cheby_degree", 1.0, "at least 1"),
    at_least("case.scalar.solver.preconditioner.smoother_iterations", 1.0, "at least 1"),
    at_least("case.scalar.solver.preconditioner.pcoarsening_schedule", 1.0,
             "orders of at least 1"),
    at_least("case.scalars[].solver.preconditioner.coarse_grid.iterations", 1.0, "at least 1"),
    at_least("case.scalars[].solver.preconditioner.coarse_grid.cheby_degree", 1.0,
             "at least 1"),
    at_least("case.scalars[].solver.preconditioner.smoother_iterations", 1.0, "at least 1"),
    at_least("case.scalars[].solver.preconditioner.pcoarsening_schedule", 1.0,
             "orders of at least 1"),
    // The PDE filter's solve in a Brinkman term.
    above("case.fluid.source_terms[].filter.tolerance", 0.0, "a positive finite number"),
    at_least("case.fluid.source_terms[].filter.max_iter", 1.0, "at least 1"),
    above("case.scalar.source_terms[].filter.tolerance", 0.0, "a positive finite number"),
    at_least("case.scalar.source_terms[].filter.max_iter", 1.0, "at least 1"),
    above("case.scalars[].source_terms[].filter.tolerance", 0.0, "a positive finite number"),
    at_least("case.scalars[].source_terms[].filter.max_iter", 1.0, "at least 1"),
    // Output.
    between("case.output_layout", 1.0, 3.0, false, "1, 2 or 3"),
    stem("case.fluid.output_filename"),
    stem("case.checkpoint_filename"),
    // The one scalar's name names its registry field and its solver; absent, it is "s".
    nonblank("case.scalar.name", "a name that is not blank"),
    // The fluid's name names its registry fields, which other parts look up by it.
    nonblank("case.fluid.name", "a name that is not blank"),
    // Names other settings look an entry up by: a blank one names nothing ("Re": "" would
    // take a constant named "", a body named "" writes phi_.f00000).
    nonblank("case.constants[].name", "a name that is not blank"),
    nonblank("case.point_zones[].name", "a name that is not blank"),
    nonblank("case.point_zones[].subsets[].name", "a name that is not blank"),
    nonblank("case.fluid.ale.bodies[].name", "a name that is not blank"),
    // The eddy viscosity's field: a blank name would drop it without a word.
    nonblank("case.fluid.nut_field", "the name of a field, not blank"),
    nonblank("case.scalar.alphat.nut_field", "the name of a field, not blank"),
    nonblank("case.scalars[].alphat.nut_field", "the name of a field, not blank"),
    // Initial and boundary values of the velocity.
    count("case.fluid.initial_condition.value", 3, three),
    count("case.fluid.initial_condition.base_value", 3, three),
    count("case.fluid.initial_condition.zone_value", 3, three),
    count("case.fluid.initial_condition.freestream_velocity", 3, three),
    count("case.fluid.boundary_conditions[].value", 3, three),
    count("case.fluid.boundary_conditions[].freestream_velocity", 3, three),
    // Point zones, also inside a "combine" zone.
    count("case.point_zones[].x_bounds", 2, "2 numbers (lower, upper)"),
    count("case.point_zones[].y_bounds", 2, "2 numbers (lower, upper)"),
    count("case.point_zones[].z_bounds", 2, "2 numbers (lower, upper)"),
    count("case.point_zones[].center", 3, three),
    count("case.point_zones[].start", 3, three),
    count("case.point_zones[].end", 3, three),
    count("case.point_zones[].subsets[].x_bounds", 2, "2 numbers (lower, upper)"),
    count("case.point_zones[].subsets[].y_bounds", 2, "2 numbers (lower, upper)"),
    count("case.point_zones[].subsets[].z_bounds", 2, "2 numbers (lower, upper)"),
    count("case.point_zones[].subsets[].center", 3, three),
    count("case.point_zones[].subsets[].start", 3, three),
    count("case.point_zones[].subsets[].end", 3, three),
    at_least("case.point_zones[].radius", 0.0, "a finite number, 0 or more"),
    at_least("case.point_zones[].subsets[].radius", 0.0, "a finite number, 0 or more"),
    // The Brinkman permeability rises from the fluid's to the solid's.
    ordered(at_least("case.fluid.source_terms[].limits", 0.0, kLimits)),
    ordered(at_least("case.scalar.source_terms[].limits", 0.0, kLimits)),
    ordered(at_least("case.scalars[].source_terms[].limits", 0.0, kLimits)),
    // Simulation components.
    count("case.simulation_components[].center", 3, three),
    led(count("case.simulation_components[].points[].start", 3, three),
        "Invalid start or end coordinates."),
    led(count("case.simulation_components[].points[].end", 3, three),
        "Invalid start or end coordinates."),
    led(count("case.simulation_components[].points[].center", 3, three),
        "Invalid center or normal coordinates."),
    led(count("case.simulation_components[].points[].normal", 3, three),
        "Invalid center or normal coordinates."),
    // The moving mesh.
    above("case.fluid.ale.mesh_preview.dt", 0.0, "above 0"),
    at_least("case.fluid.ale.mesh_preview.output_freq", 1.0, "at least 1"),
    above("case.fluid.ale.bodies[].stiff_geom.cutoff_coef", 0.0, "a positive finite number"),
    count("case.fluid.ale.bodies[].oscillation.amplitude", 3, three),
    count("case.fluid.ale.bodies[].oscillation.frequency", 3, three),
    count("case.fluid.ale.bodies[].rotation.amplitude_deg", 3, three),
    count("case.fluid.ale.bodies[].rotation.frequency", 3, three),
    count("case.fluid.ale.bodies[].rotation.ramp_t0", 3, three),
    count("case.fluid.ale.bodies[].rotation.ramp_omega0", 3, three),
    ordered(count("case.fluid.ale.bodies[].rotation.step_control_times", 4,
                  "4 times, each at least the one before (turn from t0 to t1, hold until t2, "
                  "turn back until t3)")),
    count("case.fluid.ale.bodies[].pivot.value", 3, three),
    count("case.fluid.ale.bodies[].stiff_geom.center", 3, three),
});

// `path` with every list position ("[3]") written "[]".
std::string generic(std::string_view path) {
  // "case.scalars[12].cp" comes out as "case.scalars[].cp", so one row serves all entries of a
  // list. The result is never longer than the path, hence the single reservation.
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    out += path[i];
    if (path[i] != '[') continue;
    std::size_t j = i + 1;
    while (j < path.size() && std::isdigit(static_cast<unsigned char>(path[j]))) ++j;
    // Moves to the last digit, so that the loop's own step lands on the ']' and copies it: in
    // "a[12]", i goes from 1 to 3 and the next character copied is the one at 4. Brackets that are
    // empty or hold something other than digits are copied unchanged.
    if (j < path.size() && path[j] == ']' && j > i + 1) i = j - 1;
  }
  return out;
}

bool inside(const json_domain& d, double v) {
  const bool bounded = d.lo != -inf || d.hi != inf;
  // Without this test an infinite value would satisfy a row that has only a lower bound, since
  // infinity is not above an infinite hi.
  if (bounded && !std::isfinite(v)) return false;
  // The comparisons are written negated because a comparison with NaN is false: !(v >= lo) then
  // refuses NaN, where v < lo would let it through.
  if (d.lo_open ? !(v > d.lo) : !(v >= d.lo)) return false;
  if (d.hi_open ? !(v < d.hi) : !(v <= d.hi)) return false;
  // Rows made by inverse_finite have refused zero and negative values by now, so what fails here
  // is a positive value too small for its inverse to be a finite double.
  if (d.finite_inverse && !std::isfinite(1.0 / v)) return false;
  return true;
}

// Separates rows that restrict numbers from those that ask only for a count, an order or a text
// that is not blank. Callers test this before inside, which would refuse NaN even for a row
// without bounds.
bool has_numbers(const json_domain& d) {
  return d.lo != -inf || d.hi != inf || d.finite_inverse;
}

// `value` is what the message shows: the number, the text or the whole array. As this does not
// return, code that follows a check can take the value as accepted.
[[noreturn]] void refuse(const json_file& json, std::string_view key, const json_file& value,
                         const json_domain& d) {
  const std::string text = json_bad_value_text(json, key, value, d.rule);
  vork_error(d.lead.empty() ? text : std::string(d.lead) + " " + text);
}

}  // namespace

// The span refers to the static table and owns nothing; it stays valid for the whole run.
std::span<const json_domain> json_domains() { return table; }

// The full path decides, so the same key name under two parents can have two different domains.
// nullptr is the ordinary answer for a key without a row, and callers have to test for it. Any
// other result points into the static table and is not to be freed.
const json_domain* json_domain_of(const json_file& json, std::string_view key) {
  const std::string path = generic(json_key_path(json, key));
  for (const json_domain& d : table)
    if (d.path == path) return &d;
  return nullptr;
}

void json_check_domain(const json_file& json, std::string_view key, double value) {
  const json_domain* d = json_domain_of(json, key);
  // The order matters: the row must exist before it is read, and has_numbers comes before inside
  // so that a row with only a count or a text condition leaves a single number alone.
  if (d == nullptr || !has_numbers(*d) || inside(*d, value)) return;
  refuse(json, key, value, *d);
}

void json_check_domain(const json_file& json, std::string_view key, std::string_view value) {
  const json_domain* d = json_domain_of(json, key);
  const bool blank = text_blank(value);
  // White space alone is a blank name where the key refuses one, whatever its kind.
  if (d != nullptr && d->nonblank && blank)
    json_stop_bad_value(json, key, std::string(value), d->rule);
  // Comes before the null test because texts under keys without a row are checked for control
  // characters too. It comes after the blank test, so that blank text under a nonblank key is
  // refused with that key's own rule.
  json_check_text(json, key, value);
  if (d == nullptr) return;
  if (d->words.empty()) return;
  // The accepted words stand in one text, separated by '|', and are compared whole and with case.
  // For "a|b|c" and the value "b", the first pass compares "a" and removes "a|", and the second
  // finds "b" and returns.
  std::string_view rest = d->words;
  while (true) {
    const std::size_t bar = rest.find('|');
    // At the last word bar is npos and substr takes all that is left, so the comparison has to
    // come before the break; otherwise the last word would never be accepted.
    if (rest.substr(0, bar) == value) return;
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  refuse(json, key, std::string(value), *d);
}

void json_check_text(const json_file& json, std::string_view key, std::string_view value) {
  // The result is both the test and the wording: empty means there is nothing to refuse, and
  // otherwise it is quoted in the message.
  const std::string shown = text_control_shown(value);
  if (shown.empty()) return;
  json_stop_bad_value(json, key, std::string(value),
                      "a text without control characters (it holds " + shown + ")");
}

void json_check_text_array(const json_file& json, std::string_view key,
                           std::span<const std::string> values) {
  // Stops at the first offending entry. Its number in the message counts from 0, as i does.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string shown = text_control_shown(values[i]);
    if (shown.empty()) continue;
    const json_file* list = json_find(json, key);
    // Shows the whole list as json_find returns it; when the key is not found, the offending entry
    // is shown instead.
    json_stop_bad_value(json, key, list != nullptr ? *list : json_file(values[i]),
                        "texts without control characters (entry " + std::to_string(i) +
                            " holds " + shown + ")");
  }
}

void json_check_domain_array(const json_file& json, std::string_view key,
                             std::span<const double> values) {
  const json_domain* d = json_domain_of(json, key);
  if (d == nullptr) return;
  // A negative length asks for no particular count. An empty list therefore fails a row that wants
  // 3 numbers, but passes one that only bounds its values, as the loops below then have nothing to
  // test. The conditions are gathered in one flag because any failure leads to the same message.
  bool ok = d->length < 0 || static_cast<int64_t>(values.size()) == d->length;
  if (has_numbers(*d))
    for (double v : values) ok = ok && inside(*d, v);
  // Only a decrease fails: 1, 1, 2 passes, while 1, 2, 1 fails at i = 2. Starting at 1 gives each
  // entry a predecessor and leaves lists of no or one entry nothing to compare.
  if (d->ordered)
    for (std::size_t i = 1; i < values.size(); ++i) ok = ok && !(values[i] < values[i - 1]);
  if (ok) return;
  // Rebuilt from the values that were checked, so the message shows the complete list and not just
  // the entry that failed.
  json_file shown = json_file::array();
  for (double v : values) shown.push_back(v);
  refuse(json, key, shown, *d);
}

// Does not look whether the key is present: it is for a caller that has already found it missing,
// as a key marked required stops the run here. For other keys it returns and the absence is
// accepted.
void json_check_required(const json_file& json, std::string_view key) {
  const json_domain* d = json_domain_of(json, key);
  if (d == nullptr || !d->required) return;
  vork_error("Parameter " + json_key_path(json, key) + " missing from the case file");
}

}  // namespace vork
