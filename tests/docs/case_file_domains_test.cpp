// The ranges of docs/case-file.md are the program's: the test reads every key table with a
// range column, puts values outside each key's range into a shipped case and expects the
// set-up to stop naming the key's path and the value; values at the edge of the range run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/run.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Keys whose range the walk does not try, with where their range is checked instead.
const std::map<std::string, std::string> kCheckedElsewhere = {
    {"case.mesh_file", "a file name: the mesh-reading tests"},
    {"case.job_timelimit", "a duration string: the duration tests"},
    {"case.restart_file", "a file name: the restart tests"},
    {"case.checkpoint_format", "needs checkpoints on: the case output tests"},
    {"case.checkpoint_control", "needs checkpoints on: the case output tests"},
    {"case.fluid.output_format", "the case output tests"},
    {"case.fluid.output_control", "the case output tests"},
    {"case.time.timestep", "tied to start_time and end_time: the time-state tests"},
    {"case.numerics.time_order", "depends on the scheme: the case checks tests"},
    {"case.numerics.polynomial_order", "tied to dealiasing and memory: the case checks tests"},
    {"case.numerics.dealiased_polynomial_order", "tied to polynomial_order: the case checks tests"},
    {"case.numerics.oifs", "tied to the moving mesh: the moving-mesh tests"},
    {"case.numerics.c_avisc_low", "compressible scheme: the compressible tests"},
    {"case.numerics.c_avisc_entropy", "compressible scheme: the compressible tests"},
    {"case.fluid.scheme", "the scheme factory tests"},
    {"case.fluid.mu", "with rho in place of Re: the material property tests"},
    {"case.fluid.rho", "with mu in place of Re: the material property tests"},
    {"case.fluid.gamma", "compressible scheme: the compressible tests"},
    {"case.fluid.kappa", "compressible scheme: the compressible tests"},
    {"case.fluid.wall_zone_indices", "labeled zones: the particle tests"},
    {"case.fluid.pressure_solver.type", "checked by the solver set-up check"},
    {"case.fluid.pressure_solver.preconditioner.type", "checked by the solver set-up check"},
    {"case.fluid.flow_rate_force.direction", "needs a periodic channel: the flow-rate tests"},
    {"case.scalar.solver.type", "checked by the solver set-up check"},
    {"case.scalar.solver.preconditioner.type", "checked by the solver set-up check"},
    {"case.restart_mesh_file", "a file name: the restart tests"},
    {"case.simulation_components[0].compute_control", "the words of preprocess_control: below"},
    {"case.simulation_components[0].type", "the component factory tests"},
    {"case.simulation_components[0].name", "unique among components: the component tests"},
    {"case.simulation_components[0].order", "unique and contiguous: the component tests"},
    {"case.simulation_components[0].preprocess_value", "tied to its control: below"},
    {"case.simulation_components[0].compute_value", "tied to its control: below"},
    {"case.simulation_components[0].output_value", "tied to its control: below"},
};

// The cavity's wall at zone 3 turning a little about its centre, in a smooth step.
const char* const kMovingWall = R"({"fluid": {"boundary_conditions": [
    {"type": "velocity_value", "zone_indices": [4], "value": [1.0, 0.0, 0.0]},
    {"type": "no_slip", "zone_indices": [1, 2, 5, 6]},
    {"type": "no_slip", "zone_indices": [3], "moving": true}],
    "ale": {"enabled": true, "bodies": [{"name": "wall", "zone_indices": [3],
      "rotation": {"type": "smooth_step", "step_control_times": [0.0, 0.001, 0.002, 0.003],
                   "target_angle_deg": 0.1},
      "pivot": {"value": [0.5, 0.5, 0.5]},
      "stiff_geom": {"type": "cheap_dist", "gain": 0.0, "decay_profile": "gaussian",
                     "stiff_dist": 0.5}}]}}})";

// Settings a key is read under: merged into "case" (after the component or scalar the key
// lies in) before the key is set.
const std::map<std::string, std::string> kContext = {
    {"case.checkpoint_value", R"({"output_checkpoints": true, "checkpoint_control": "tsteps"})"},
    {"case.checkpoint_filename",
     R"({"output_checkpoints": true, "checkpoint_control": "tsteps", "checkpoint_value": 1})"},
    {"case.nsamples", R"({"fluid": {"output_control": "org"}})"},
    {"case.fluid.output_value", R"({"fluid": {"output_control": "tsteps"}})"},
    {"case.numerics.oifs_target_cfl", R"({"numerics": {"oifs": true}})"},
    {"case.time.target_cfl", R"({"time": {"variable_timestep": true}})"},
    {"case.time.max_timestep", R"({"time": {"variable_timestep": true}})"},
    {"case.time.min_timestep", R"({"time": {"variable_timestep": true}})"},
    {"case.time.max_update_frequency", R"({"time": {"variable_timestep": true}})"},
    {"case.time.min_update_frequency", R"({"time": {"variable_timestep": true}})"},
    {"case.time.cfl_running_avg_coeff", R"({"time": {"variable_timestep": true}})"},
    {"case.time.max_dt_increase_factor", R"({"time": {"variable_timestep": true}})"},
    {"case.time.min_dt_decrease_factor", R"({"time": {"variable_timestep": true}})"},
    {"case.time.cfl_deviation_tolerance", R"({"time": {"variable_timestep": true}})"},
    // An eddy viscosity needs the full stress formulation; a scalar's, its dependency on it.
    {"case.fluid.nut_field", R"({"fluid": {"full_stress_formulation": true,
       "velocity_solver": {"type": "coupled_cg"}}})"},
    {"case.scalar.alphat.nut_field",
     R"({"scalar": {"alphat": {"nut_dependency": true, "Pr_t": 0.9}}})"},
    // The scalar's properties without Pe.
    {"case.scalar.lambda", R"({"scalar": {"Pe": null, "lambda": 0.1, "cp": 1.0}})"},
    {"case.scalar.cp", R"({"scalar": {"Pe": null, "lambda": 0.1, "cp": 1.0}})"},
    // The eddy diffusivity's Prandtl number is read with the viscosity it divides.
    {"case.scalar.alphat.Pr_t",
     R"({"scalar": {"alphat": {"nut_dependency": true, "Pr_t": 0.9, "nut_field": "nut"}}})"},
    // The forcing's other keys beside the one tried.
    {"case.fluid.flow_rate_force.value", R"({"fluid": {"flow_rate_force": {"direction": 0,
       "value": 1.0, "use_averaged_flow": true}}})"},
    {"case.fluid.flow_rate_force.use_averaged_flow", R"({"fluid": {"flow_rate_force": {
       "direction": 0, "value": 1.0, "use_averaged_flow": true}}})"},
    {"case.fluid.flow_rate_force.log", R"({"fluid": {"flow_rate_force": {"direction": 0,
       "value": 1.0, "use_averaged_flow": true}}})"},
    // Entries of lists, each in a list of one that runs.
    {"case.constants[0].name", R"({"constants": [{"name": "c", "value": 1.0}]})"},
    {"case.point_zones[0].name", R"({"point_zones": [{"name": "ball", "geometry": "sphere",
       "center": [0.5, 0.5, 0.5], "radius": 0.2}]})"},
    {"case.point_zones[0].radius", R"({"point_zones": [{"name": "pipe", "geometry": "cylinder",
       "start": [0.5, 0.5, 0.0], "end": [0.5, 0.5, 1.0], "radius": 0.2}]})"},
    {"case.fluid.source_terms[0].limits", R"({"fluid": {"source_terms": [{"type": "brinkman",
       "limits": [0.0, 100.0], "penalty": 1.0}]}})"},
    {"case.fluid.ale.bodies[0].name", kMovingWall},
    {"case.fluid.ale.bodies[0].rotation.step_control_times", kMovingWall},
};

// The object a bare key of a table lies in, by the heading above the table.
std::string prefix_of(const std::string& heading) {
  // The time, numerics and solver headings are matched by a part of their text, the two below by
  // the whole line, so a longer heading that merely contains the word Scalars does not give its
  // keys the scalar's path.
  if (heading.find("`case.time`") != std::string::npos) return "case.time.";
  if (heading.find("`case.numerics`") != std::string::npos) return "case.numerics.";
  if (heading.find("Solvers and preconditioners") != std::string::npos)
    return "case.fluid.pressure_solver.";
  // The level marks belong to the comparison: moving this section to another heading level would
  // leave its bare keys without a prefix.
  if (heading == "## Scalars") return "case.scalar.";
  if (heading == "## Simulation components") return "case.simulation_components[0].";
  // Under other headings a bare key stays as written, so those tables have to give the path from
  // "case." on.
  return "";
}

// One documented key as ranged_rows hands it to the tests: key is the path that set_key walks,
// kind and range are the cells' text with the spaces around it trimmed.
struct row {
  std::string key, kind, range;
  std::string context;  // settings of the table's object, merged into "case"
};

// Splits a table line at its bars and trims the spaces of each cell, so "| `a` | int |" gives
// "`a`" and "int". A cell is stored when its closing bar is reached, so text after the last bar is
// dropped.
std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  // Starting at 1 skips the opening bar, which would otherwise yield an empty first cell and shift
  // every column, and makes line[i - 1] valid.
  for (std::size_t i = 1; i < line.size(); ++i) {
    // An escaped bar is part of the cell's text. Its backslash stays in the cell too.
    if (line[i] == '|' && line[i - 1] != '\\') {
      const auto b = cur.find_first_not_of(' ');
      const auto e = cur.find_last_not_of(' ');
      // A blank cell has no first character to cut from, so it becomes an empty string and still
      // counts as a column; the range test relies on that to see a row without a range.
      out.push_back(b == std::string::npos ? "" : cur.substr(b, e - b + 1));
      cur.clear();
    } else {
      cur += line[i];
    }
  }
  return out;
}

// Every row of a table with a "range" column: its key (with the table's object in front of a
// bare key), kind and range.
std::vector<row> ranged_rows(const std::string& doc) {
  // A single pass over the lines with a little state: the last heading and the last non-empty line
  // outside a table name the object, the header row sets range_col, and the rows after it are
  // collected while range_col is 0 or more.
  std::vector<row> rows;
  std::string heading, before;  // the heading and the line above the table
  std::string prefix, context;
  int range_col = -1;
  std::size_t at = 0;
  while (at < doc.size()) {
    std::size_t end = doc.find('\n', at);
    // A last line without a newline is still read, and at then moves past the end of the text,
    // which ends the loop.
    if (end == std::string::npos) end = doc.size();
    const std::string line = doc.substr(at, end - at);
    at = end + 1;
    if (line.rfind("#", 0) == 0) heading = line;
    if (line.rfind("|", 0) != 0) {
      // The first line that does not begin with a bar closes the table, so a later table cannot
      // inherit the column of an earlier one.
      range_col = -1;
      // Blank lines are passed over, so before still holds the sentence above a table when an
      // empty line separates the two. A heading counts as such a line as well.
      if (!line.empty()) before = line;
      continue;
    }
    const std::vector<std::string> c = cells(line);
    // A header row is known by its first cell, "key", and at least four columns. Without a "range"
    // cell range_col stays at -1 and the rows of that table are skipped.
    if (c.size() >= 4 && c[0] == "key") {
      range_col = -1;
      for (std::size_t i = 0; i < c.size(); ++i)
        if (c[i] == "range") range_col = static_cast<int>(i);
      // The multigrid tables hold the keys of the pressure's preconditioner.
      prefix = prefix_of(heading);
      // The context belongs to one table and must not leak into the next one, whose keys may lie
      // in another object.
      context.clear();
      // With the solver heading this makes "case.fluid.pressure_solver.preconditioner." the
      // prefix. The "hsmg" table also needs a solver and preconditioner of its type switched on;
      // rows of the "phmg" table carry no context and run with what the shipped case sets.
      if (before.rfind("\"hsmg\"", 0) == 0 || before.rfind("\"phmg\"", 0) == 0) {
        prefix += "preconditioner.";
        if (before.rfind("\"hsmg\"", 0) == 0)
          context = R"({"fluid": {"pressure_solver": {"type": "gmres",
                       "preconditioner": {"type": "hsmg"}}}})";
      }
      continue;
    }
    // The size is tested before c[0] is touched, so a line with no cells is passed over. The
    // dashes under the header fall out here too, since a key cell must begin with a backtick.
    if (range_col < 0 || c.size() <= static_cast<std::size_t>(range_col) ||
        c[0].rfind("`", 0) != 0 || c[0].rfind("---", 0) == 0)
      continue;
    // Takes the text between the first two backticks: for "`nsamples`" the closing one is at 9, so
    // 8 characters from position 1 are kept. Anything written after it in the cell is ignored.
    std::string key = c[0].substr(1, c[0].find('`', 1) - 1);
    // A key written from "case." on is already a full path and must not be prefixed a second time.
    if (key.rfind("case.", 0) != 0) key = prefix + key;
    // "[]", any entry of a list, is tried on its first.
    for (auto b = key.find("[]"); b != std::string::npos; b = key.find("[]", b))
      key.replace(b, 2, "[0]");
    rows.push_back({key, c[1], c[range_col], context});
  }
  return rows;
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error, so
// the caller has to notice: the range test asserts that the text is not empty.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tests find the docs through VORK_SOURCE_DIR; when it is not set they must be started from
// the source directory.
fs::path source_dir() {
  const char* s = std::getenv("VORK_SOURCE_DIR");
  return s != nullptr ? fs::path(s) : fs::path(".");
}

// Values outside the documented range and at its edge, by the words of the range column.
struct probe {
  // Each of these is set in a case of its own, which has to stop with status 1.
  std::vector<json> outside;
  // Each of these has to run to status 0. It may be empty, as for a list of allowed words, and
  // then the accepted side of the range is not tried.
  std::vector<json> inside;
  // Kept apart from the two lists because a range can be recognised and still give no values here.
  // If it stays false, the walk reports the row as one it cannot read.
  bool understood = false;
};

// Turns the wording of a range cell into values. The branches are tried in order and the first
// match wins, so whole phrases stand before the looser searches: "2 numbers, 0 or more, ..." also
// contains "0 or more" and would otherwise be probed with a plain -1 in place of a pair.
probe probe_of(const row& r) {
  probe p;
  const bool integer = r.kind.rfind("int", 0) == 0;
  // The JSON kind must suit the key, or the run would stop for its kind and not its range: for a
  // bound of 0 an integer key gets 0 and a real key gets 0.0.
  const auto number = [&](double v) { return integer ? json(static_cast<int>(v)) : json(v); };
  const std::string& s = r.range;
  std::smatch m;
  // Each refused list breaks one part of the rule: 0 is under 1, 2 is not below the cavity's own
  // order, and 1, 1 does not descend.
  if (s.rfind("orders of at least 1, each below the one before", 0) == 0) {
    // The walk's cavity runs at order 2.
    p.outside = {json::array({0}), json::array({2}), json::array({1, 1})};
    p.inside = {json::array({1})};
    p.understood = true;
  } else if (s.rfind("2 numbers, 0 or more, the first at most the second", 0) == 0) {
    // The first pair is in the wrong order with no negative number, the second is in order but
    // starts below 0. The accepted pairs include equal numbers, since "at most" allows them.
    p.outside = {json::array({1.0, 0.0}), json::array({-1.0, 0.0})};
    p.inside = {json::array({0.0, 0.0}), json::array({0.0, 1.0})};
    p.understood = true;
  } else if (s.rfind("4 times, each at least the one before", 0) == 0) {
    // The first list steps back from 0.002 to 0.001, the second has three times. The accepted list
    // repeats both 0.0 and 0.001, because a time may equal the one before.
    p.outside = {json::array({0.0, 0.002, 0.001, 0.003}), json::array({0.0, 0.001, 0.002})};
    p.inside = {json::array({0.0, 0.0, 0.001, 0.001})};
    p.understood = true;
  } else if (s.rfind("not blank", 0) == 0) {
    // A name made of spaces has to be refused just like an empty one.
    p.outside = {json(""), json("  ")};
    p.understood = true;
  } else if (s.rfind("\"", 0) == 0) {
    // A cell that begins with a quote lists the words allowed, so one word outside the list is
    // tried.
    p.outside = {json("nosuch")};
    p.understood = true;
  } else if (s == "above the start time") {
    p.understood = true;  // tried on its own below
  } else if (std::regex_search(s, m, std::regex("^(\\d+) to (\\d+)"))) {
    // For "1 to 10" this tries 0 and 11 outside and 1 inside; the upper edge is not run. The
    // pattern takes whole numbers without a sign, at the start of the cell.
    p.outside = {number(std::stod(m[1]) - 1), number(std::stod(m[2]) + 1)};
    p.inside = {number(std::stod(m[1]))};
    p.understood = true;
  } else if (std::regex_search(s, m, std::regex("^at least (\\d+)"))) {
    // "at least 1" gives 0 outside and 1 inside.
    p.outside = {number(std::stod(m[1]) - 1)};
    p.inside = {number(std::stod(m[1]))};
    p.understood = true;
  } else if (s.rfind("positive", 0) == 0) {
    // Zero is the edge and is itself outside. Where a finite inverse is asked for, 1e-320 is above
    // zero but its inverse, 1e320, is beyond the largest double of about 1.8e308, so a check for
    // positive alone would let it through.
    p.outside = {number(0), number(-1)};
    // A value whose inverse overflows: a subnormal real.
    if (s.find("with a finite inverse") != std::string::npos && !integer)
      p.outside.push_back(json(1e-320));
    p.understood = true;
  } else if (s.find("0 or more") != std::string::npos) {
    // Here zero belongs to the range, so it goes to the values that must run.
    p.outside = {number(-1)};
    p.inside = {number(0)};
    p.understood = true;
  } else if (s.find("above 1") != std::string::npos) {
    // The bound itself is the probe: "above 1" excludes 1.
    p.outside = {number(1)};
    p.understood = true;
  }
  // Wording that no branch knows comes back with understood false, so a new phrase in the docs
  // fails the test until it gets a branch here.
  return p;
}

// The shipped cavity at order 2 for two steps in `dir`, with `context` merged into "case".
json cavity(const fs::path& dir, const std::string& context) {
  const fs::path src = fs::path(VORK_EXAMPLES_DIR) / "cavity";
  // The same directory serves many runs in a row, so the mesh is there from the second call on and
  // has to be overwritten.
  fs::copy_file(src / "cavity.vmsh", dir / "cavity.vmsh", fs::copy_options::overwrite_existing);
  json doc = json::parse(slurp(src / "case.json"));
  json& c = doc["case"];
  c["numerics"]["polynomial_order"] = 2;
  c["time"]["end_time"] = 0.002;
  // merge_patch joins objects member by member, replaces a list as a whole and removes a member
  // set to null, which is how a context takes Pe out of the scalar. It comes after the shortening
  // above, so a context can override those settings.
  if (!context.empty()) c.merge_patch(json::parse(context));
  return doc;
}

// Sets the dotted `key` ("case.simulation_components[0].x") in `doc`.
void set_key(json& doc, const std::string& key, const json& value) {
  // Walks the path one dotted part at a time and creates what is missing on the way. For
  // "case.point_zones[0].radius" node goes from the document to "case", to "point_zones", to its
  // entry 0, to "radius", which is then assigned.
  json* node = &doc;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = key.find('.', start);
    std::string name = key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    int index = -1;
    if (const auto b = name.find('['); b != std::string::npos) {
      // The conversion stops at the closing bracket: "0]" gives 0.
      index = std::stoi(name.substr(b + 1));
      name = name.substr(0, b);
    }
    // Indexing adds a member that is not there yet, as null, and a null turns into an object or a
    // list at the next step. The pointer is taken after the insertion, so it refers to the stored
    // element.
    node = &(*node)[name];
    if (index >= 0) {
      // Whatever stands here without being a list is replaced by one. Empty objects are then
      // appended until the index exists: index 0 in an empty list adds one entry.
      if (!node->is_array()) *node = json::array();
      while (static_cast<int>(node->size()) <= index) node->push_back(json::object());
      node = &(*node)[static_cast<std::size_t>(index)];
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  *node = value;
}

// The lines of a run's output that say why it stopped, or its last line.
std::string stops(const std::string& out) {
  // Used for the failure messages of the checks. "Normal end." is collected along with the errors,
  // so a run that should have stopped shows that it finished.
  std::string s;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    if (line.find("ERROR") != std::string::npos || line.find(" *** In ") != std::string::npos ||
        line.find("Normal end.") != std::string::npos)
      s += line + "\n";
    at = end + 1;
  }
  // With no such line in the output, its last 300 characters are returned, or all of it when it is
  // shorter.
  return s.empty() ? out.substr(out.size() > 300 ? out.size() - 300 : 0) : s;
}

vork::test::run_result run(const fs::path& dir, const json& doc, int ranks) {
  // The stream is a temporary: it is closed, and the file is complete, at the end of this
  // statement, before the program is started to read it.
  std::ofstream(dir / "case.json") << doc.dump(1);
  std::string cmd = std::string(VORK_BINARY_DIR) + "/vork case.json";
  // A single rank is started directly, without the MPI launcher.
  if (ranks > 1) cmd = std::string(VORK_MPIEXEC) + " -n " + std::to_string(ranks) + " " + cmd;
  // Both output streams are joined because the checks look for messages in one text, whichever
  // stream carried them.
  return vork::test::run_command(cmd + " 2>&1", dir.string());
}

// The cavity with what the row's key is read in: its context, and a component or a scalar
// for the keys read in one.
json case_for(const row& r, const fs::path& dir) {
  // The order of the merges matters: first the component or scalar that holds the key, then the
  // context, since some contexts change that very object, as those for case.scalar.lambda and
  // case.scalar.cp do. The tests set the key itself last.
  json c = cavity(dir, "");
  if (r.key.rfind("case.simulation_components", 0) == 0)
    c["case"].merge_patch(json::parse(R"({"simulation_components": [{"type": "field_writer",
        "fields": ["u"], "output_filename": "fw"}]})"));
  if (r.key.rfind("case.scalar.", 0) == 0)
    c["case"].merge_patch(json::parse(R"({"scalar": {"name": "s", "Pe": 10.0, "solver": {
        "type": "cg", "preconditioner": {"type": "jacobi"}, "absolute_tolerance": 1e-9},
        "initial_condition": {"type": "uniform", "value": 0.0},
        "boundary_conditions": [{"type": "dirichlet", "value": 0.0,
                                 "zone_indices": [1, 2, 3, 4, 5, 6]}]}})"));
  // An entry of kContext takes the place of the table's context; the two are not combined, so it
  // has to hold all the settings its key needs.
  const auto ctx = kContext.find(r.key);
  const std::string context = ctx == kContext.end() ? r.context : ctx->second;
  if (!context.empty()) c["case"].merge_patch(json::parse(context));
  return c;
}

}  // namespace

TEST(CaseFileDomains, EveryDocumentedRangeIsTheProgramsOwn) {
  const std::string doc = slurp(source_dir() / "docs" / "case-file.md");
  // A wrong source directory shows up here, before an empty text is taken for a document without
  // tables.
  ASSERT_FALSE(doc.empty());
  const std::vector<row> rows = ranged_rows(doc);
  // If the layout of the tables changed so that the rows were no longer recognised, the loop below
  // would pass with nothing tried; this bound prevents that.
  ASSERT_GT(rows.size(), 40u) << "the key tables were not found";
  const vork::test::scratch_dir scratch("case_domains");
  const fs::path dir = scratch.path();
  int tried = 0;
  std::set<std::string> not_understood;
  for (const row& r : rows) {
    if (r.range.empty() || kCheckedElsewhere.count(r.key) != 0) continue;
    const probe p = probe_of(r);
    if (!p.understood) {
      // Collected and reported together after the loop, so one unreadable range does not hide the
      // others or keep the remaining keys from being tried.
      not_understood.insert(r.key + ": " + r.range);
      continue;
    }
    for (const json& v : p.outside) {
      SCOPED_TRACE(r.key + " = " + v.dump());
      // The case is built anew for each value, so nothing set for one value carries over to the
      // next.
      json c = case_for(r, dir);
      set_key(c, r.key, v);
      const auto res = run(dir, c, 1);
      ++tried;
      // The status must be exactly 1, so a run that ends with some other failure code does not
      // pass as a refusal.
      EXPECT_EQ(res.status, 1) << stops(res.out);
      EXPECT_NE(res.out.find(r.key), std::string::npos) << stops(res.out);
      // The value is expected as JSON prints it, such as 0.0 for a real. The space in front keeps
      // it from matching the tail of a longer number, as 1 would in -1.
      EXPECT_NE(res.out.find(" " + v.dump()), std::string::npos) << stops(res.out);
      EXPECT_EQ(res.out.find("Normal end."), std::string::npos) << stops(res.out);
    }
    for (const json& v : p.inside) {
      SCOPED_TRACE(r.key + " = " + v.dump() + " (inside)");
      json c = case_for(r, dir);
      set_key(c, r.key, v);
      const auto res = run(dir, c, 1);
      EXPECT_EQ(res.status, 0) << stops(res.out);
    }
  }
  EXPECT_TRUE(not_understood.empty())
      << "ranges the walk cannot read; give the key a probe or list where it is checked:\n"
      << [&] {
           std::string s;
           for (const auto& k : not_understood) s += "  " + k + "\n";
           return s;
         }();
  // A second guard against an empty walk: rows may be found and yet nearly all be skipped as
  // checked elsewhere.
  EXPECT_GT(tried, 20);
  std::printf("%d values outside their ranges tried\n", tried);
}

// The kinds of the same tables are the program's: a value of another JSON kind than a key's
// row gives stops the set-up naming the key, never passes and never aborts.
TEST(CaseFileDomains, EveryDocumentedKindIsTheProgramsOwn) {
  // Reuses the rows of the range tables but looks at the kind column, so a key whose range cell is
  // empty is tried here although the range walk passes it over.
  const std::string doc = slurp(source_dir() / "docs" / "case-file.md");
  const std::vector<row> rows = ranged_rows(doc);
  const vork::test::scratch_dir scratch("case_kinds");
  const fs::path dir = scratch.path();
  // A value of another kind for each kind a row can give.
  const std::map<std::string, std::vector<json>> wrong = {
      {"string", {json(1), json::object()}},
      {"bool", {json("true"), json(1)}},
      {"int", {json(1.5), json::array()}},
      {"int (or constant)", {json(2.0), json(true)}},
      {"real", {json(1), json("x")}},
      {"real (or constant)", {json(1), json::array()}},
      {"int[ ]", {json(1), json::array({1.5})}},
      {"real[ ]", {json(1.0), json::array({1})}},
      {"string[ ]", {json("u"), json::array({1})}},
      {"object", {json("abc"), json::array()}},
      {"array", {json("abc"), json::object()}},
  };
  int tried = 0;
  for (const row& r : rows) {
    // The kind is looked up by its exact text, and a row whose wording is not in the map is
    // skipped. The map is strict about numbers: a real key must refuse the integer 1, and "int (or
    // constant)" must refuse 2.0 although it is whole.
    const auto w = wrong.find(r.kind);
    if (w == wrong.end() || kCheckedElsewhere.count(r.key) != 0) continue;
    for (const json& v : w->second) {
      SCOPED_TRACE(r.key + " (" + r.kind + ") = " + v.dump());
      json c = case_for(r, dir);
      set_key(c, r.key, v);
      const auto res = run(dir, c, 1);
      ++tried;
      EXPECT_EQ(res.status, 1) << stops(res.out);
      // Just the last part of the path is required here, "end_time" for case.time.end_time, which
      // is looser than the full path the range test asks for.
      const std::string bare = r.key.substr(r.key.rfind('.') + 1);
      EXPECT_NE(res.out.find(bare), std::string::npos) << stops(res.out);
      // This is what the C++ runtime prints when an exception is not caught: the refusal has to
      // come from the program's own error handling.
      EXPECT_EQ(res.out.find("terminate called"), std::string::npos) << stops(res.out);
      EXPECT_EQ(res.out.find("Normal end."), std::string::npos) << stops(res.out);
    }
  }
  EXPECT_GT(tried, 40);
  std::printf("%d values of another kind tried\n", tried);
}

TEST(CaseFileDomains, AnEndTimeAtTheStartTimeStopsOnEveryRank) {
  const vork::test::scratch_dir scratch("case_domains_end");
  const fs::path dir = scratch.path();
  // Covers the range "above the start time", for which probe_of gives no values. An end equal to
  // the start is the edge of that range, tried alone and on three ranks.
  for (int ranks : {1, 3}) {
    json c = cavity(dir, "");
    c["case"]["time"]["end_time"] = 0.0;
    const auto res = run(dir, c, ranks);
    EXPECT_EQ(res.status, 1) << stops(res.out);
    EXPECT_NE(res.out.find("Parameter case.time.end_time is 0.0, but must be different from "
                           "case.time.start_time (0)"),
              std::string::npos)
        << stops(res.out);
    // The run has to stop before the first field is written. Both rank counts share the directory,
    // so a file left by the first would fail the second as well.
    EXPECT_FALSE(fs::exists(dir / "out" / "field0.f00000"));
  }
}

// A sample of the walk's refusals on three ranks: every rank stops, the message once.
TEST(CaseFileDomains, RefusalsOnThreeRanksAreTheSame) {
  const vork::test::scratch_dir scratch("case_domains_mpi");
  const fs::path dir = scratch.path();
  // The context is merged by cavity before the key is set, so a list entry named in key already
  // exists with settings that are complete apart from the value tried.
  const struct {
    const char* key;
    json value;
    const char* context;
  } cases[] = {
      {"case.time.max_dt_increase_factor", 0.5, R"({"time": {"variable_timestep": true}})"},
      {"case.fluid.velocity_solver.projection_space_size", -1, ""},
      {"case.fluid.boundary_conditions[0].value", json::array({1.0, 0.0, 0.0, 0.0}), ""},
      {"case.fluid.source_terms[0].limits", json::array({1.0, 0.0}),
       R"({"fluid": {"source_terms": [{"type": "brinkman", "limits": [0.0, 1.0],
           "penalty": 1.0}]}})"},
      {"case.point_zones[0].name", json(" "), R"({"point_zones": [{"name": "ball",
           "geometry": "sphere", "center": [0.5, 0.5, 0.5], "radius": 0.2}]})"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.key);
    json c = cavity(dir, k.context);
    set_key(c, k.key, k.value);
    const auto res = run(dir, c, 3);
    EXPECT_EQ(res.status, 1) << stops(res.out);
    const std::string what = std::string("Parameter ") + k.key + " is ";
    const auto first = res.out.find(what);
    // An assertion and not an expectation, because the next search starts at first + 1, which has
    // a meaning only when the message was found. A failure here ends the test with the remaining
    // cases untried.
    ASSERT_NE(first, std::string::npos) << stops(res.out);
    // A second match means that more than one rank printed the refusal.
    EXPECT_EQ(res.out.find(what, first + 1), std::string::npos) << "printed twice:\n" << stops(res.out);
  }
}

// Settings that ran silently, stopped far from their key or were refused though documented.
TEST(CaseFileDomains, MendedEdges) {
  const vork::test::scratch_dir scratch("case_domains_edges");
  const fs::path dir = scratch.path();
  // A fragment without braces, x_bounds or name, so it can finish both the valid zone kick and the
  // case below that gives x_bounds three numbers.
  const char* const box = R"("geometry": "box", "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0])";
  const std::string kick = std::string(R"({"name": "kick", "x_bounds": [0.0, 0.5], )") + box + "}";
  // Used twice: as it stands for the refused Pe, and for the last case with "1e-320" replaced by
  // "10.0" and a "scalars" member inserted after the opening brace. The text therefore has to
  // begin with that brace and contain "1e-320".
  const char* const scalar = R"({"scalar": {"name": "s", "Pe": 1e-320, "solver": {"type": "cg",
      "preconditioner": {"type": "jacobi"}, "absolute_tolerance": 1e-9},
      "initial_condition": {"type": "uniform", "value": 0.0},
      "boundary_conditions": [{"type": "dirichlet", "value": 0.0,
                               "zone_indices": [1, 2, 3, 4, 5, 6]}]}})";
  const struct {
    std::string patch;  // merged into "case"
    std::string expected;  // in the output; "Normal end." for a run
  } cases[] = {
      {R"({"fluid": {"boundary_conditions": [{"type": "velocity_value", "zone_indices": [4],
           "value": [1.0, 0.0, 0.0, 0.0]}, {"type": "no_slip", "zone_indices": [1, 2, 3, 5, 6]}]}})",
       "Parameter case.fluid.boundary_conditions[0].value is [1.0,0.0,0.0,0.0], but must be 3 "
       "numbers (x, y, z)"},
      {R"({"fluid": {"initial_condition": {"value": [0.0, 0.0, 0.0, 0.0]}}})",
       "Parameter case.fluid.initial_condition.value is [0.0,0.0,0.0,0.0], but must be 3"},
      {std::string(R"({"point_zones": [{"name": "kick", "x_bounds": [0.0, 0.5, 1.0], )") + box +
           "}]}",
       "Parameter case.point_zones[0].x_bounds is [0.0,0.5,1.0], but must be 2 numbers"},
      {R"({"simulation_components": [{"type": "force_torque", "zone_id": 1,
           "center": [0.0, 0.0, 0.0, 0.0]}]})",
       "Parameter case.simulation_components[0].center is [0.0,0.0,0.0,0.0], but must be 3"},
      {R"({"time": {"variable_timestep": true, "min_timestep": 0.1, "max_timestep": 0.02}})",
       "Parameter case.time.min_timestep is 0.1, but must be at most case.time.max_timestep "
       "(0.02)"},
      {R"({"point_zones": [)" + kick + "," + kick + "]}",
       "Parameter case.point_zones[1].name is \"kick\", but must be unique"},
      {R"({"fluid": {"Re": 1e-320}})",
       "Parameter case.fluid.Re is 1e-320, but must be a positive finite number whose inverse"},
      {scalar, "Parameter case.scalar.Pe is 1e-320, but must be a positive finite number whose"},
      // A combined zone names its sub-zones by their names, as strings.
      {R"({"point_zones": [)" + kick +
           R"(, {"name": "both", "geometry": "combine", "subsets": ["kick"],
                 "operator": "OR"}]})",
       "Normal end."},
      {R"({"point_zones": [)" + kick +
           R"(, {"name": "both", "geometry": "combine", "subsets": ["kick"],
                 "operator": "NAND"}]})",
       "Unknown operator NAND: Parameter case.point_zones[1].operator is \"NAND\""},
      {R"({"simulation_components": [{"type": "lambda2", "compute_control": "steps"}]})",
       "but received steps: Parameter case.simulation_components[0].compute_control is "
       "\"steps\""},
      {R"({"simulation_components": [{"type": "lambda2", "compute_control": "nsamples",
           "compute_value": -3}]})",
       "nsamples must be positive: Parameter case.simulation_components[0].compute_value is -3"},
      {R"({"nsamples": -3, "fluid": {"output_control": "org"}})",
       "nsamples must be positive: Parameter case.nsamples is -3"},
      // A source window that starts after it ends would never act.
      {R"({"fluid": {"source_terms": [{"type": "constant", "values": [1.0, 0.0, 0.0],
           "start_time": 0.5, "end_time": 0.25}]}})",
       "Parameter case.fluid.source_terms[0].start_time is 0.5, but must be at most "
       "case.fluid.source_terms[0].end_time (0.25)"},
      // Beside case.scalar a list of scalars is not read, and the log says so.
      {std::string(scalar).replace(std::string(scalar).find("1e-320"), 6, "10.0")
               .insert(1, R"("scalars": {}, )"),
       "WARNING: case.scalars is not read: case.scalar is given, and it holds the case's "
       "scalar"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.patch);
    json c = cavity(dir, k.patch);
    const auto res = run(dir, c, 1);
    EXPECT_NE(res.out.find(k.expected), std::string::npos) << stops(res.out);
    // The expected text decides the status: "Normal end." and a warning belong to runs that finish
    // with 0, everything else to a refusal with 1.
    const bool runs = k.expected == "Normal end." || k.expected.rfind("WARNING", 0) == 0;
    EXPECT_EQ(res.status, runs ? 0 : 1) << stops(res.out);
  }
}

// The piston's base shape goes into the output directory, and only once the set-up has passed.
TEST(CaseFileDomains, BaseShapesAreWrittenAfterTheSetUpIntoTheOutputDirectory) {
  const vork::test::scratch_dir scratch("case_domains_piston");
  const fs::path dir = scratch.path();
  const fs::path src = fs::path(VORK_EXAMPLES_DIR) / "piston";
  fs::copy_file(src / "piston.vmsh", dir / "piston.vmsh");
  json doc = json::parse(slurp(src / "case.json"));
  doc["case"]["time"]["end_time"] = 0.01;
  // A copy, so the component added to bad stays out of doc, which is run unchanged afterwards.
  json bad = doc;
  bad["case"]["simulation_components"] = json::parse(R"([{"type": "lambda2",
      "compute_control": "tsteps", "compute_value": -1}])");
  // The refused case has to run first: both runs share the directory, and a shape written by the
  // good one would make the checks for missing files fail.
  auto res = run(dir, bad, 1);
  EXPECT_EQ(res.status, 1) << stops(res.out);
  // The shape is looked for under both spellings of its name beside the case file and in the
  // output directory, since a refused set-up may leave it in none of these places.
  EXPECT_FALSE(fs::exists(dir / "phi_piston.f00000"));
  EXPECT_FALSE(fs::exists(dir / "out" / "phi_piston0.f00000"));
  EXPECT_FALSE(fs::exists(dir / "phi_piston0.f00000"));
  res = run(dir, doc, 1);
  EXPECT_EQ(res.status, 0) << stops(res.out);
  EXPECT_TRUE(fs::exists(dir / "out" / "phi_piston0.f00000"));
  // The good run must write the shape into "out" and leave no copy beside the case file.
  EXPECT_FALSE(fs::exists(dir / "phi_piston0.f00000"));
}
