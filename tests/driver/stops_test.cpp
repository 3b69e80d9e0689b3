// Mistakes in a case file, run as a user runs them (the case driver as a child process, on 1
// and on 3 ranks): every stop ends with status 1 within seconds, the message once, naming what
// to change, and nothing written; a few settings only warn and the run goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <future>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/json_utils.hpp"
#include "support/log_capture.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"
#include "support/test_data.hpp"

using vork::json_file;
using vork::test::run_command;
namespace fs = std::filesystem;

namespace {

// The folder and launcher paths come from macros that the build defines as string literals;
// wrapping the first operand in std::string is what makes the + a concatenation. The paths go
// unquoted into shell commands, so they must hold no blank or other character the shell would
// split on. Constants of one file are initialised in the order they stand, so a later constant may
// be built from an earlier one but not the other way round.
const std::string vork_bin = std::string(VORK_BINARY_DIR) + "/vork";
// Stands in the commands after any limit or prefix a row asks for and before the rank count and
// the program, as in mpiexec + " -n 3 " + vork_bin + " case.json". A prefix such as "ulimit -v
// 4000000; " therefore acts on the launcher and is inherited by the ranks it starts.
const std::string mpiexec = VORK_MPIEXEC;
// Folder of the shipped example that most runs start from. case_text() reads its case.json and
// edits it in memory, and the tests copy its cavity.vmsh into the folder of each cavity run, so
// the example itself is read and not changed.
const std::string cavity = std::string(VORK_EXAMPLES_DIR) + "/cavity";

// The one folder the tests of this program put their runs in. The static is made at the first call
// and the same object is returned afterwards, so each test has to pick a subfolder name no other
// test uses. The initialisation of a function's static is thread safe in C++, and the reference
// stays good until the program ends.
const vork::test::scratch_dir& scratch() {
  static const vork::test::scratch_dir dir("stops");
  return dir;
}

// Counts the places where `what` starts in `s`. The tests compare the result with 1, so a message
// printed by several ranks, or printed twice by one, fails just as a lost message does. The text
// "*** ERROR" matches both forms of report, " *** ERROR: ..." and "*** ERROR ***: ...". An empty
// `what` matches at every position and at the end: "ab" gives 3.
int count(const std::string& s, const std::string& what) {
  int n = 0;
  // The search goes on one character after the last hit, not after its end, so hits that overlap
  // count separately: "aa" in "aaa" is found at 0 and at 1 and gives 2. A single character, such
  // as the line break of the table checks, is simply counted.
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// The regular files under `dir`, as paths relative to it.
std::vector<std::string> files_under(const fs::path& dir) {
  // Gathers names relative to `dir`, such as "out/field0.f00000", so a list taken before a run can
  // be compared with one taken after it, and with names written out in a test. Folders, fifos and
  // other special files are left out here; folders_under() supplies the folders.
  std::vector<std::string> out;
  // Walks the whole tree below `dir`. This form of the iterator throws when `dir` does not exist
  // or a folder in it cannot be read, so the folder has to be made first and a folder with changed
  // permissions must stay readable.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).string());
  // A directory is walked in no fixed order, and the lists are compared element by element with
  // ==. Without the sort two equal sets of files could come out as different vectors.
  std::sort(out.begin(), out.end());
  return out;
}

// The folders under `dir`, as paths relative to it ending in "/".
std::vector<std::string> folders_under(const fs::path& dir) {
  // The "/" at the end keeps a folder apart from a file of the same name: a folder put where a
  // table belongs is listed as "out/b.csv/", while a table written there would be "out/b.csv". If
  // a run replaced one with the other, the two lists would differ.
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_directory()) out.push_back(fs::relative(e.path(), dir).string() + "/");
  // Returned in the order of the walk, unsorted. The caller appends these names to the files' list
  // and sorts the joined list, so a caller that compares the result directly has to sort it
  // itself.
  return out;
}

// One row of the tables: a change to the cavity's case and what the run with it must do. The rows
// are filled by position, so new members belong at the end with a default, as `prepare` and
// `launch` have. The row owns its fragment and its function but not its name or patch, which are
// plain pointers; the texts behind them must outlive the row.
struct mutation {
  // Also the stem of the folder the row runs in, as in "hdf5_np3", so it must be a valid file name
  // and be given once over the tables that run together. The test checks the second rule before it
  // starts a run.
  const char* name;
  const char* patch;  // merged into "case" of the cavity
  // Decides more than the exit status to expect. With 1 the fragment is looked for in standard
  // error and the folder must hold what it held before; with 0 the fragment is looked for in
  // standard output and the files the run wrote are not examined.
  int status;         // 1: a stop; 0: the run goes on
  // Must occur exactly once in the stream that is searched. It is best made long enough to include
  // the key and its value, and cut before a part that can vary, such as an amount of memory or the
  // digit of the rank count in a folder's name.
  std::string fragment;  // in standard error (a stop) or standard output (a warning)
  // Called with the run's folder after case.json and cavity.vmsh have been put there and before
  // the list of inputs is taken. It may therefore read, change or copy those two files, and what
  // it makes counts as an input that a stop has to leave in place. A null function is skipped.
  std::function<void(const fs::path&)> prepare = nullptr;  // files the mutation needs
  // Pasted in front of the launcher as it stands, so it has to end in a separator of its own:
  // "ulimit -v 1500000; " ends in a semicolon and a blank, and a program that starts the launcher
  // ends in a blank. To set it in a row, the `prepare` before it must be given too, as nullptr if
  // there is none.
  std::string launch = "";  // in front of the launcher (a memory limit)
};

// The shipped cavity at order 2, five steps, writing fields and checkpoints into "out" from
// the first step on, so that anything a stop leaves behind is seen.
std::string case_text(const char* patch) {
  // Reads the shipped case afresh at each call, so the changes of one row cannot reach the next.
  // The function returns text and leaves writing it to the caller, since the tests write it under
  // different names and folders.
  json_file doc = json_file::parse(vork::test::read_file(cavity + "/case.json"));
  // A reference into `doc`, not a copy: the assignments and the merge below change the document
  // that is dumped at the end.
  json_file& c = doc["case"];
  // Order 2 means 3 points per direction in an element. Several expected messages rest on that
  // number: the h_index range 1 to 2, the filter_modes range 1 to 3, a coarsening schedule that
  // must start below 2, and "3 points per direction" for a field file of another mesh.
  c["numerics"]["polynomial_order"] = 2;
  // With the end time 0.05 below, a step of 0.01 gives the five steps that the checks of the
  // tables count on. The row with a step of 0.03 shows the other case: 2 steps reach 0.06, which
  // is past the end time, and the run warns of it.
  c["time"]["timestep"] = 0.01;
  c["time"]["end_time"] = 0.05;
  // With the end time 0.05 this spacing leaves a checkpoint numbered 3 at the end of a plain run.
  // A later test restarts from out/fluid00003.chkp, so changing this value or the end time means
  // changing that name.
  c["checkpoint_value"] = 0.02;
  c["fluid"]["output_value"] = 0.01;
  // Merged after the settings above, so a row can override any of them. By the rules of a JSON
  // merge patch objects are merged key by key, a null removes the key, and a list replaces the old
  // list whole. So {"fluid": {"Re": null, "mu": 0.01}} swaps one key for another, and a patch that
  // touches boundary_conditions must give the conditions of all six zones again.
  c.merge_patch(json_file::parse(patch));
  // Indents by one blank and so puts the keys on lines of their own. The test on a key given twice
  // works out line and column from this text, so it follows the layout, but its search text relies
  // on the blank after the colon.
  return doc.dump(1);
}

// Serves both as a row of its own, for the negative Pe, and as the base of the helpers below,
// which replace or remove Pe. Its empty boundary_conditions leave the six zones without a
// condition, so a helper whose scalar has to run must fill that list as well.
const char* const scalar_pe = R"({"scalar": {"Pe": -1.0,
    "solver": {"type": "cg", "preconditioner": {"type": "jacobi"}, "absolute_tolerance": 1e-9},
    "initial_condition": {"type": "uniform", "value": 0.0},
    "boundary_conditions": []}})";

// The same scalar with its conductivity and heat capacity given.
std::string scalar_with(const char* lambda, const char* cp) {
  // Parsed from the shared text at each call, so removing Pe here does not change what the other
  // helpers start from. Pe goes because the scalar's conductivity and heat capacity are given in
  // its place.
  json_file s = json_file::parse(scalar_pe);
  s["scalar"].erase("Pe");
  // The values arrive as JSON text rather than as doubles, so a row can write them just as a user
  // would, "1e-320" for instance. The boundary conditions stay empty: a row that expects the run
  // to finish adds them itself, as scalar_cp_small does.
  s["scalar"]["lambda"] = json_file::parse(lambda);
  s["scalar"]["cp"] = json_file::parse(cp);
  return s.dump();
}

// A component of the given entry, run at every step.
std::string component(const char* entry) {
  // The entry is JSON text of one component. The result is a whole patch with that component as
  // entry 0 of the list, which is why the expected messages name case.simulation_components[0]. To
  // get a second entry a caller parses the result and appends to the list.
  json_file c = json_file::parse(entry);
  // Set after the entry is parsed, so a compute_control or compute_value written in the entry is
  // overwritten. Running at each step makes a component's mistake show in the five steps if the
  // set-up should let it pass.
  c["compute_control"] = "tsteps";
  c["compute_value"] = 1;
  json_file patch;
  // json_file::array states that a list is meant. A bare {c} could be read as a copy of c instead
  // of a list holding it, and the case would then have an object where the list belongs.
  patch["simulation_components"] = json_file::array({c});
  return patch.dump();
}

// A scalar that runs, with the given boundary conditions.
std::string scalar_bcs(const char* bcs) {
  // Gives the conditions as JSON text, a whole list with its brackets. The text "[]" is allowed
  // too and serves rows whose mistake lies elsewhere in the scalar, such as its scheme.
  json_file s = json_file::parse(scalar_pe);
  // Replaces the negative Pe of the shared text by a valid one, so the stop a row expects comes
  // from its boundary conditions and not from Pe.
  s["scalar"]["Pe"] = 1.0;
  s["scalar"]["boundary_conditions"] = json_file::parse(bcs);
  return s.dump();
}

// The fluid with the given source terms.
std::string fluid_sources(const char* terms) {
  // The terms are a whole JSON list, so a row can give several terms or none. A first term is
  // named case.fluid.source_terms[0] in the messages, and an object or a word in place of the list
  // is tested by rows that write the patch out.
  json_file patch;
  patch["fluid"]["source_terms"] = json_file::parse(terms);
  return patch.dump();
}

// The cavity's lid and a wall model on its other walls.
std::string wall_model(const char* model) {
  // The argument holds just the keys of the model itself, such as {"model": "spalding", "kappa":
  // 0.41, "B": 5.2}. The keys every wall model condition needs are added here, so the row's
  // mistake stands alone in its text.
  json_file bc = json_file::parse(model);
  bc["type"] = "wall_model";
  // The five walls other than zone 4, which the lid condition below takes. The two lists together
  // cover the cavity's six zones once each; a zone left out or given twice would stop the run for
  // another reason than the row's.
  bc["zone_indices"] = json_file::array({1, 2, 3, 5, 6});
  // Written over any h_index in the argument. A row that tests h_index changes it in the finished
  // patch instead, as wall_model_at does.
  bc["h_index"] = 1;
  json_file patch;
  // The wall model stands first, so its stops name case.fluid.boundary_conditions[0]; the expected
  // texts build on that with their own prefix. Swapping the two entries would break them.
  patch["fluid"]["boundary_conditions"] = json_file::array(
      {bc, json_file::parse(R"({"type": "velocity_value", "zone_indices": [4],
                                "value": [1.0, 0.0, 0.0]})")});
  return patch.dump();
}

// A moving wall on zone 3 whose body has the given settings.
std::string ale_body(const char* settings) {
  // A body that is valid as it stands: ale_body("{}") is used as a case that runs a moving wall.
  // Rows change one thing in it, so the stop they get comes from that change.
  json_file body = json_file::parse(R"({"name": "wall", "zone_indices": [3],
      "oscillation": {"amplitude": [0.0, 0.05, 0.0], "frequency": [0.0, 1.0, 0.0]},
      "stiff_geom": {"type": "cheap_dist", "gain": 0.0, "decay_profile": "gaussian",
                     "stiff_dist": 0.5}})");
  // A merge, so the settings may go as deep as they need: {"stiff_geom": {"gain": -1.0}} changes
  // the gain and keeps the rest of stiff_geom, and {"oscillation": null} takes the default motion
  // away before a rotation is given. A list, such as zone_indices, is replaced whole.
  body.merge_patch(json_file::parse(settings));
  // Zone 3 has a condition of its own because the moving wall must be a no_slip condition with
  // "moving": true. A row that sends the body to a zone without that flag gets the stop the
  // ale_zone row expects.
  json_file patch = json_file::parse(R"({"fluid": {"boundary_conditions": [
      {"type": "velocity_value", "zone_indices": [4], "value": [1.0, 0.0, 0.0]},
      {"type": "no_slip", "zone_indices": [1, 2, 5, 6]},
      {"type": "no_slip", "zone_indices": [3], "moving": true}],
      "ale": {"enabled": true}}})");
  // Stored through the parsed patch rather than inside its text, since the body has just been
  // changed by the caller's settings. The list has one entry, so messages speak of bodies[0].
  patch["fluid"]["ale"]["bodies"] = json_file::array({body});
  return patch.dump();
}

// Two moving walls, on zones 3 and 2, whose bodies have the given names.
std::string ale_two_bodies(const char* first, const char* second) {
  // Starts from the patch with one body and exchanges its conditions, so the body's default motion
  // and stiffness are written in one place. Equal names are a use of this function too: they make
  // two base shapes go to one file, which is the mistake bodies_one_name tests.
  json_file patch = json_file::parse(ale_body("{}"));
  json_file& fluid = patch["fluid"];
  // The list is replaced whole because zone 2 moves from the fixed walls to a moving condition of
  // its own. The zones 1 to 6 still have one condition each.
  fluid["boundary_conditions"] = json_file::parse(R"([
      {"type": "velocity_value", "zone_indices": [4], "value": [1.0, 0.0, 0.0]},
      {"type": "no_slip", "zone_indices": [1, 5, 6]},
      {"type": "no_slip", "zone_indices": [3], "moving": true},
      {"type": "no_slip", "zone_indices": [2], "moving": true}])");
  // A copy, taken before the first body is renamed. Appending to a list may move its entries in
  // memory, so a reference to entry 0 would not be a sound thing to append from or to change
  // afterwards.
  json_file body = fluid["ale"]["bodies"][0];
  fluid["ale"]["bodies"][0]["name"] = first;
  body["name"] = second;
  body["zone_indices"] = json_file::array({2});
  // The copy differs from the first body in its name and its zone; motion and stiffness are the
  // same for both. The names given to the function end up in the files of the base shapes, as in
  // phi_piston0.f00000.
  fluid["ale"]["bodies"].push_back(body);
  return patch.dump();
}

// The node at the dotted `key` below `root`, made where absent.
json_file& at_path(json_file& root, std::string key) {
  // Walks with a pointer because a reference cannot be moved on to another node. The returned
  // reference points into `root` and stays usable as long as the object holding it is not
  // restructured.
  json_file* node = &root;
  // Each round cuts the text before the first dot off `key` and steps into that member.
  // "fluid.ale.solver" steps into "fluid", then "ale", and leaves "solver" for the return. The key
  // is taken by value since it is used up here. A member that is itself spelt with a dot cannot be
  // reached, and neither can a list entry.
  for (std::size_t dot; (dot = key.find('.')) != std::string::npos; key = key.substr(dot + 1))
    node = &(*node)[key.substr(0, dot)];
  // operator[] makes an absent member, holding null, and turns a null on the way into an object,
  // so a path need not exist beforehand. A key without a dot leads here at once and names a member
  // of `root` itself.
  return (*node)[key];
}

// A row whose name and patch are made at run time; their texts are kept for the rows to
// point into.
mutation made_row(std::string name, const json_file& patch, int status, std::string fragment) {
  // A deque keeps its elements in place when one is appended, so pointers taken from earlier texts
  // remain good. In a vector they would not: a growing vector moves its strings, and a short
  // string keeps its characters inside the object that moves. The store is static and so outlives
  // the rows.
  static std::deque<std::string> texts;
  // The patch goes in first and the name second. Each call adds two texts, and calling a table's
  // function again adds new ones; nothing is removed while the program runs.
  texts.push_back(patch.dump());
  // Taken before the next push_back, which is allowed because appending to a deque leaves
  // references to its elements valid.
  const char* text = texts.back().c_str();
  texts.push_back(std::move(name));
  // back() is now the name, pushed after the patch. The members left out take their defaults, so a
  // made row has no files to prepare and no launch prefix; a row that needs either is written with
  // braces.
  return {texts.back().c_str(), text, status, std::move(fragment)};
}

// Builds the large table of mistakes. The patches put together here are static strings because the
// rows keep pointers into them after the function has returned; the message prefixes may be plain
// locals since each row copies its fragment. Two tests call the function, and the statics are made
// at the first call. A new patch built at run time must be static or come through made_row().
std::vector<mutation> mutations() {
  static const std::string scalar_cp = scalar_with("1.0", "0.0");
  static const std::string scalar_lambda = scalar_with("-1.0", "1.0");
  const auto mkdir = [](const char* name) {
    // The closure keeps the pointer it was given, so the name has to be a string literal or
    // something that lives as long. It makes a folder where the case names a file, to test what
    // opening a directory is reported as.
    return [name](const fs::path& dir) { fs::create_directories(dir / name); };
  };
  // Stops that keep their own words and name the key and its value.
  static const std::string probe_axis = component(R"({"type": "probes", "fields": ["u"],
      "output_file": "p.csv", "points": [{"type": "circle", "center": [0.5, 0.5, 0.5],
      "normal": [0.0, 0.0, 1.0], "radius": 0.1, "amount": 4, "axis": "X"}]})");
  // The start has two numbers where three are needed, the end has three. The expected message
  // names points[0].start, so it also shows that the right one of the two ends is blamed.
  static const std::string probe_start = component(R"({"type": "probes", "fields": ["u"],
      "output_file": "p.csv", "points": [{"type": "line", "start": [0.5, 0.5],
      "end": [0.9, 0.9, 0.9], "amount": 4}]})");
  // Four numbers are one point and a third of another. The rule tested is that the length of the
  // list is a multiple of three.
  static const std::string probe_coordinates = component(R"({"type": "probes",
      "fields": ["u"], "output_file": "p.csv",
      "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5, 0.1]}]})");
  // The next four components, down to the centre type, each hold one word outside the accepted
  // ones: "w", "none", "q" and "moving". The word "none" is refused for spatial_average but is
  // listed as accepted for user_stats, so the two lists of words must not be merged.
  static const std::string derivative = component(
      R"({"type": "derivative", "field": "u", "direction": "w"})");
  static const std::string spatial_average = component(R"({"type": "spatial_average",
      "fields": ["u"], "avg_direction": "none", "output_control": "never"})");
  static const std::string user_stats = component(R"({"type": "user_stats", "fields": ["u"],
      "avg_direction": "q", "output_control": "never"})");
  static const std::string center_type = component(R"({"type": "force_torque", "zone_id": 1,
      "center": [0.0, 0.0, 0.0], "center_type": "moving"})");
  // The Taylor-Green example's initial field: another mesh than the cavity's.
  const auto tg_field = [](const fs::path& dir) {
    const std::string tg = std::string(VORK_EXAMPLES_DIR) + "/taylor_green/";
    // The series file is copied beside the field file it belongs to. overwrite_existing is needed
    // because this function also runs in the folder of the test on quoted advice, which is not
    // emptied first and may hold the files of an earlier run.
    for (const char* f : {"taylor_green0.f00000", "taylor_green0.nek5000"})
      fs::copy_file(tg + f, dir / f, fs::copy_options::overwrite_existing);
  };
  // The Taylor-Green mesh and its initial field, with a NaN written over the double at
  // `offset` of the field file (the 8-byte header, ids and coordinates come first).
  const auto tg_nan = [tg_field](long offset) {
    // Returns the function that runs later for the row, so the offset and the copy of tg_field are
    // captured by value. The two rows that use it put the NaN at the first value of the velocity
    // and at the last value of the pressure.
    return [tg_field, offset](const fs::path& dir) {
      tg_field(dir);
      // The mesh is needed here because the case of these rows runs on it. With the cavity's mesh
      // the stop would be the one for a field of another mesh, and the values would not be looked
      // at.
      fs::copy_file(std::string(VORK_EXAMPLES_DIR) + "/taylor_green/taylor_green.vmsh",
                    dir / "taylor_green.vmsh", fs::copy_options::overwrite_existing);
      // Opened for reading and writing together so the copied file keeps its contents. Opening it
      // for writing alone would cut it to nothing first, and binary mode keeps the bytes as they
      // are.
      std::fstream f(dir / "taylor_green0.f00000", std::ios::in | std::ios::out | std::ios::binary);
      const double nan = std::numeric_limits<double>::quiet_NaN();
      // Moves the write position; the write that follows replaces the 8 bytes there and leaves the
      // length of the file as it was.
      f.seekp(offset);
      // The bytes go out in this machine's order, straight from memory. A NaN is told by its bit
      // pattern, so the whole double is replaced and not just a part of it.
      f.write(reinterpret_cast<const char*>(&nan), sizeof nan);
    };
  };
  // 48 elements of 8^3 points: header and ids, then x, y, z, u, v, w and p per element.
  constexpr long tg_u = 132 + 4 + 48 * 4 + 48L * 512 * 8 * 3;
  // The parts before the values come to 132 + 4 + 192 = 328 bytes, and one component takes 48 *
  // 512 * 8 = 196608. The velocity thus starts at 328 + 3 * 196608 = 590152, and the pressure ends
  // at 328 + 7 * 196608 = 1376584. Stepping back 8 from that end gives the start of the last
  // pressure value.
  constexpr long tg_p_end = 132 + 4 + 48 * 4 + 48L * 512 * 8 * 7;
  // Shared by the two NaN rows, which differ in where prepare writes the NaN. The empty
  // boundary_conditions replace the cavity's list, whose zones belong to another mesh.
  const char* const tg_case = R"({"mesh_file": "taylor_green.vmsh", "fluid": {
      "boundary_conditions": [], "initial_condition": {"type": "field",
      "file_name": "taylor_green0.f00000"}}})";
  // These rows name files with an HDF5 suffix and expect the stop of a program built without HDF5.
  // The same holds for the rows on hdf5 checkpoints and vtkhdf output, and for the adios2 row with
  // ADIOS2; in a build with those libraries their expected texts would not fit.
  static const std::string probe_h5 = component(R"({"type": "probes", "fields": ["u"],
      "output_file": "p.h5", "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]}]})");
  static const std::string probe_points_h5 = component(R"({"type": "probes",
      "fields": ["u"], "output_file": "p.csv", "points_file": "pts.hdf5"})");
  // The cavity's own fields use the stem "field", so a writer of the same stem makes the same
  // first file, out/field0.f00000. No folder or suffix is involved in the clash; the stems alone
  // collide.
  static const std::string writer_field = component(R"({"type": "field_writer",
      "fields": ["u"], "output_filename": "field"})");
  // A writer's series "field1" and the fluid's continued from its file 10: field10.nek5000.
  static const std::string writer_field1 = component(R"({"type": "field_writer",
      "fields": ["u"], "output_filename": "field1"})");
  // The boundary_operation's file, spelt another way for the boundary_flux.
  static const std::string flux_csv = [] {
    // Starts from component() for the first entry and appends the second to the list, so the
    // entries are numbered 0 and 1 as in the expected message. The lambda is called at once and
    // its result initialises the static, which keeps the working variables out of the table.
    json_file patch = json_file::parse(component(R"({"type": "boundary_operation",
        "zone_indices": [1], "field_name": "u", "operations": ["integral"],
        "output_filename": "bop.csv"})"));
    // "./bop.csv" and "bop.csv" are one file although the texts differ. The row passes only if the
    // names are compared as paths and not as text.
    json_file flux = json_file::parse(R"({"type": "boundary_flux", "zone_indices": [1],
        "field_names": ["u", "v", "w"], "output_filename": "./bop.csv"})");
    patch["simulation_components"].push_back(flux);
    return patch.dump();
  }();
  // Mistakes the set-up sees, which once stopped only at the first step or the first write.
  static const std::string empty_user_stats = component(R"({"type": "user_stats",
      "fields": []})");
  static const std::string empty_writer = component(R"({"type": "field_writer", "fields": [],
      "output_filename": "fw"})");
  static const std::string empty_subsampler = component(R"({"type": "field_subsampler",
      "source_fields": [], "polynomial_order": 1})");
  static const std::string writer_vtkhdf = component(R"({"type": "field_writer",
      "fields": ["u"], "output_filename": "fw", "output_format": "vtkhdf"})");
  // A scalar with every zone held at 0, changed by `patch`.
  const auto scalar = [](const char* patch, bool listed) {
    // Builds on the shared scalar but makes it one that can run, so a row's change is its sole
    // mistake. The name hides nothing else in this function; the later tables have scalar helpers
    // of their own with other arguments.
    json_file s = json_file::parse(scalar_pe);
    s["scalar"]["Pe"] = 10.0;
    s["scalar"]["boundary_conditions"] = json_file::parse(
        R"([{"type": "dirichlet", "value": 0.0, "zone_indices": [1, 2, 3, 4, 5, 6]}])");
    // Merged last, so the change may replace a setting made above or add one, such as "name" or
    // "alphat".
    s["scalar"].merge_patch(json_file::parse(patch));
    // `listed` chooses between the two ways a case gives scalars: false leaves {"scalar": {...}},
    // true makes {"scalars": [{...}]}. The difference shows in the messages, which name
    // case.scalar.name in one form and case.scalars[0].name in the other.
    if (!listed) return s.dump();
    json_file l;
    l["scalars"] = json_file::array({s["scalar"]});
    return l.dump();
  };
  static const std::string scalar_blank = scalar(R"({"name": ""})", false);
  // The scalar asks for a field "nut" that nothing in this case makes. In a later table the same
  // request runs, because an les_model component there supplies the field.
  static const std::string scalar_nut = scalar(
      R"({"alphat": {"nut_dependency": true, "Pr_t": 0.9, "nut_field": "nut"}})", false);
  // With nut_dependency false the scalar reads its own field, here "at", which does not exist.
  // Given as a list entry, so the expected key path carries the index.
  static const std::string scalars_alphat = scalar(
      R"({"alphat": {"nut_dependency": false, "alphat_field": "at"}})", true);
  // Words of the program's own, with the key's path and its value beside them.
  static const std::string les_model = component(R"({"type": "les_model", "model": "smag"})");
  static const std::string les_delta = component(R"({"type": "les_model",
      "model": "smagorinsky", "delta_type": "cell"})");
  static const std::string simcomp_type = component(R"({"type": "lambda_2"})");
  static const std::string derivative_field = component(
      R"({"type": "derivative", "field": "bogus", "direction": "x"})");
  static const std::string curl_fields = component(
      R"({"type": "curl", "fields": ["u", "v", "bogus"]})");
  // The two fields given exist, so the stop comes from their number and not from a name. The row
  // before it gives three names of which the last is unknown, and tests the other check.
  static const std::string curl_count = component(R"({"type": "curl", "fields": ["u", "v"]})");
  static const std::string divergence_count = component(
      R"({"type": "divergence", "fields": ["u"]})");
  static const std::string flux_count = component(R"({"type": "boundary_flux",
      "field_names": ["u", "v"], "zone_indices": [1]})");
  static const std::string flux_file = component(R"({"type": "boundary_flux",
      "field_names": ["u", "v", "w"], "zone_indices": [1], "output_filename": ""})");
  // The output file's name is empty while the points are valid. The expected text shows the name
  // together with the output folder, "out/", which is what remains when the name is blank.
  static const std::string probe_file = component(R"({"type": "probes", "fields": ["u"],
      "output_file": "", "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]}]})");
  // Used by two rows. Without a prepared file the stop is that pts.csv does not exist; with
  // points_outside run first the file is there and the stop concerns the points in it.
  static const std::string probe_points_file = component(R"({"type": "probes",
      "fields": ["u"], "output_file": "p.csv", "points_file": "pts.csv"})");
  // The axis "z" is a valid word but lies along the normal [0, 0, 1], and the circle's start
  // direction cannot be parallel to its normal. The stop names both keys, since changing either
  // one would do.
  static const std::string probe_normal = component(R"({"type": "probes", "fields": ["u"],
      "output_file": "p.csv", "points": [{"type": "circle", "center": [0.5, 0.5, 0.5],
      "normal": [0.0, 0.0, 1.0], "radius": 0.1, "amount": 4, "axis": "z"}]})");
  // 1e-20 is below the smallest accepted tolerance, 2.220446049250313e-16, which is the spacing of
  // doubles at 1.
  static const std::string probe_tolerance = component(R"({"type": "probes", "fields": ["u"],
      "output_file": "p.csv", "interpolation": {"tolerance": 1e-20},
      "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]}]})");
  // The case defines no zones at all, so the message ends with "defines none". The zone_name row
  // defines one called "kick" and expects it to be named as the choice there is.
  static const std::string writer_zone = component(R"({"type": "field_writer",
      "fields": ["u"], "output_filename": "fw", "point_zone": "kik"})");
  static const std::string lpt_strategy = component(R"({"type": "lagrangian_particles",
      "coordinates": [0.5, 0.5, 0.5], "inertia": false, "snapshots_per_file": 1,
      "migration_strategy": "all"})");
  static const std::string lpt_interpolation = component(R"({"type": "lagrangian_particles",
      "coordinates": [0.5, 0.5, 0.5], "inertia": false, "snapshots_per_file": 1,
      "interpolation": 5})");
  static const std::string scalar_type = scalar_bcs(R"([{"type": "neuman",
      "zone_indices": [1, 2, 3, 4, 5, 6]}])");
  static const std::string scalar_flux = scalar_bcs(R"([{"type": "neumann", "flux": [1.0, 2.0],
      "zone_indices": [1, 2, 3, 4, 5, 6]}])");
  // The empty boundary conditions are not reached: the expected stop is the unknown scheme. The
  // scheme is added to the parsed scalar since the helper takes the conditions alone.
  static const std::string scalar_scheme = [] {
    json_file s = json_file::parse(scalar_bcs("[]"));
    s["scalar"]["scheme"] = "pnpx";
    return s.dump();
  }();
  static const std::string source_type = fluid_sources(R"([{"type": "constant_force"}])");
  // Rows with vectors of one or two numbers where three are needed: the rotation vector here, then
  // the wind, gravity, the reference point and the domain velocity. In the wind row the rotation
  // vector is complete, so the shorter of the two lists is the one blamed.
  static const std::string rotation = fluid_sources(R"([{"type": "coriolis",
      "rotation_vector": [1.0, 0.0], "geostrophic_wind": [0.0, 0.0, 0.0]}])");
  static const std::string wind = fluid_sources(R"([{"type": "coriolis",
      "rotation_vector": [1.0, 0.0, 0.0], "geostrophic_wind": [0.0, 0.0]}])");
  static const std::string gravity = fluid_sources(R"([{"type": "boussinesq",
      "g": [0.0, -1.0], "reference_value": 1.0}])");
  static const std::string reference_point = fluid_sources(R"([{"type": "centrifugal",
      "rotation_vector": [1.0, 0.0, 0.0], "reference_point": [0.0]}])");
  static const std::string domain_velocity = fluid_sources(R"([{"type": "translation",
      "domain_velocity": [1.0]}])");
  // filter_modes 9 lies above the 3 points per direction that order 2 gives. The expected text
  // states the range as 1 to 3, so it changes if case_text() uses another order.
  static const std::string hpfrt = fluid_sources(R"([{"type": "hpfrt", "filter_weight": 1.0,
      "filter_modes": 9}])");
  static const std::string brinkman_field = fluid_sources(R"([{"type": "brinkman",
      "objects": [{"type": "field", "name": "bogus"}], "limits": [0.0, 100.0],
      "penalty": 1.0}])");
  static const std::string model_type = wall_model(R"({"model": "spaldin"})");
  static const std::string roughness = wall_model(R"({"model": "rough_log_law", "z0": -1.0})");
  // The null removes the default oscillation in the merge, which leaves the rotation as the body's
  // motion. The pivot is given so that the type "spin" is the sole mistake.
  static const std::string ale_rotation = ale_body(R"({"oscillation": null,
      "pivot": {"type": "relative", "value": [0.5, 0.5, 0.5]}, "rotation": {"type": "spin"}})");
  static const std::string ale_profile = ale_body(R"({"stiff_geom": {"decay_profile": "gauss"}})");
  // Mistakes the set-up sees that once stopped at the first step, after files were written.
  static const std::string most_scalar = wall_model(R"({"model": "most", "z0": 0.01,
      "type_of_temp_bc": "neumann", "scalar_field": "nosuch", "bottom_bc_flux_or_temp": 0.0,
      "g": [0.0, 0.0, -9.81]})");
  static const std::string most_blank = wall_model(R"({"model": "most", "z0": 0.01,
      "type_of_temp_bc": "neumann", "scalar_field": "", "bottom_bc_flux_or_temp": 0.0,
      "g": [0.0, 0.0, -9.81]})");
  static const std::string most_temp_bc = wall_model(R"({"model": "most", "z0": 0.01,
      "type_of_temp_bc": "bogus", "scalar_field": "temperature",
      "bottom_bc_flux_or_temp": 0.0, "g": [0.0, 0.0, -9.81]})");
  // A stratified wall model's temperature, with a valid model that is set up (and would write
  // its sampling heights) before the stop.
  static const std::string most_then_stop = [] {
    // The model's own keys are right, and the stop comes from the unknown component type
    // "lambda_2". The row expects that message and an unchanged folder, so it shows that a wall
    // model set up earlier has not written its file by then.
    json_file p = json_file::parse(wall_model(R"({"model": "most", "z0": 0.01,
        "type_of_temp_bc": "neumann", "scalar_field": "temperature",
        "bottom_bc_flux_or_temp": 0.0, "g": [0.0, 0.0, -9.81]})"));
    p["simulation_components"] = json_file::parse(R"([{"type": "lambda_2"}])");
    return p.dump();
  }();
  static const std::string vreman_scalar = component(R"({"type": "les_model",
      "model": "vreman", "buoyancy_correction": true, "scalar_field": "nosuch", "Ri_c": 0.25,
      "reference_temperature": 1.0, "g": [0.0, 0.0, -9.81]})");
  static const std::string probe_folder = component(R"({"type": "probes", "fields": ["u"],
      "output_file": "sub/p.csv", "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]}]})");
  static const std::string bop_folder = component(R"({"type": "boundary_operation",
      "zone_indices": [1], "field_name": "u", "operations": ["integral"],
      "output_filename": "sub/bop.csv"})");
  static const std::string stats_folder = component(R"({"type": "fluid_stats",
      "output_filename": "sub/st"})");
  static const std::string writer_folder = component(R"({"type": "field_writer",
      "fields": ["u"], "output_filename": "sub/st"})");
  // The zone "kick" exists but does not ask for full_elements. The stop is therefore about the
  // kind of zone, unlike the writer_zone row, whose zone is unknown.
  static const std::string writer_points = [] {
    json_file p = json_file::parse(component(R"({"type": "field_writer", "fields": ["u"],
        "output_filename": "fw", "point_zone": "kick"})"));
    p["point_zones"] = json_file::parse(R"([{"name": "kick", "geometry": "box",
        "x_bounds": [0.0, 0.5], "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0]}])");
    return p.dump();
  }();
  // Written out in full because component() makes a list with one entry. The particles come first
  // and are valid; the stop is expected from the second entry, and nothing of the first may be on
  // disk.
  static const std::string lpt_then_stop = R"({"simulation_components": [
      {"type": "lagrangian_particles", "coordinates": [0.5, 0.5, 0.5], "inertia": false,
       "snapshots_per_file": 1}, {"type": "lambda_2"}]})";
  // The same idea with a source term: the Brinkman term is asked to write its output and is valid,
  // and a component with an unknown type stops the run after it.
  static const std::string brinkman_then_stop = [] {
    json_file p = json_file::parse(fluid_sources(R"([{"type": "brinkman",
        "limits": [0.0, 100.0], "penalty": 1.0, "output": {"enable": true}}])"));
    p["simulation_components"] = json_file::parse(R"([{"type": "lambda_2"}])");
    return p.dump();
  }();
  // What only user code gives, refused by the case driver.
  static const std::string user_scalar = [] {
    // Made as an entry of the scalars list to cover the longer key path,
    // case.scalars[0].boundary_conditions[0].type. The two fluid rows beside it cover a velocity
    // and a pressure condition.
    json_file s = json_file::parse(scalar_bcs(R"([{"type": "user_neumann",
        "zone_indices": [1, 2, 3, 4, 5, 6]}])"));
    json_file l;
    l["scalars"] = json_file::array({s["scalar"]});
    return l.dump();
  }();
  static const std::string sponge = fluid_sources(R"([{"type": "sponge",
      "amplitudes": [1.0, 1.0, 1.0], "baseflow": {"method": "constant",
      "value": [0.0, 0.0, 0.0]}}])");
  // The first and last part of one sentence. A row puts the key's path and the start of its value
  // between them, and the second part begins with the quote that closes the value: user_bc +
  // "case...type is \"user_velocity" + user_bc_rule.
  const std::string user_bc =
      "User boundary conditions take their values from user code, which the case driver does "
      "not run. Parameter ";
  const std::string user_bc_rule = "\", but must be a condition with its values in the case "
      "file (or give the values from a program built on the library)";
  static const std::string probe_points_text = component(R"({"type": "probes",
      "fields": ["u"], "output_file": "p.csv", "points": "abc"})");
  // Stops of a reader's own words, with the key and its value beside them.
  static const std::string les_test_filter = component(R"({"type": "les_model",
      "model": "dynamic_smagorinsky", "test_filter": {"elementwise_filter_type": "bogus"}})");
  static const std::string lpt_format = component(R"({"type": "lagrangian_particles",
      "coordinates": [0.5, 0.5, 0.5], "inertia": false, "output_format": "bogus"})");
  static const std::string brinkman_filter = fluid_sources(R"([{"type": "brinkman",
      "limits": [0.0, 100.0], "penalty": 1.0, "filter": {"type": "elementwise"}}])");
  static const std::string brinkman_limits = fluid_sources(R"([{"type": "brinkman",
      "limits": [100.0], "penalty": 1.0}])");
  static const std::string brinkman_object = fluid_sources(R"([{"type": "brinkman",
      "objects": [{"type": "field", "name": "u"}, {"type": "sphere"}], "limits": [0.0, 100.0],
      "penalty": 1.0}])");
  static const std::string brinkman_precision = fluid_sources(R"([{"type": "brinkman",
      "limits": [0.0, 100.0], "penalty": 1.0, "output": {"enable": true, "precision": "quad"}}])");
  // ALE and OIFS are each valid alone; the row tests the pair. The key is set on the parsed patch
  // because ale_body() fills in the fluid's part only.
  static const std::string ale_oifs = [] {
    json_file p = json_file::parse(ale_body("{}"));
    p["numerics"]["oifs"] = true;
    return p.dump();
  }();
  // Particles where probes would stop: outside the mesh, or none.
  static const std::string lpt_outside = component(R"({"type": "lagrangian_particles",
      "coordinates": [0.5, 0.5, 0.5, 5.0, 5.0, 5.0], "inertia": false})");
  static const std::string lpt_none = component(R"({"type": "lagrangian_particles",
      "coordinates": [], "inertia": false})");
  static const std::string lpt_file_outside = component(R"({"type": "lagrangian_particles",
      "points_file": "pts.csv", "inertia": false})");
  const auto points_outside = [](const fs::path& dir) {
    std::ofstream(dir / "pts.csv") << "0.5,0.5,0.5\n0.5,-2.0,0.5\n1.5,0.5,0.5\n";
  };
  // Keys the settings leave unused, warned about as unread.
  static const std::string gjp_tau = fluid_sources(R"([{"type": "gradient_jump_penalty",
      "tau": 0.5}])");
  // The preview is asked for under a misspelt key, so the case runs as if it had none. The row
  // expects the run to finish and the log to suggest the key meant.
  static const std::string preview_typo = [] {
    json_file p = json_file::parse(ale_body("{}"));
    p["fluid"]["ale"]["mesh_previw"] = json_file::parse(R"({"enabled": true})");
    return p.dump();
  }();
  // A field the case names for a part to make, already another part's.
  static const std::string scalar_u = scalar(
      R"({"name": "u", "initial_condition": {"type": "uniform", "value": 5.0}})", false);
  static const std::string scalars_p = scalar(R"({"name": "p"})", true);
  static const std::string derivative_u = component(R"({"type": "derivative", "field": "v",
      "direction": "x", "computed_field": "u"})");
  static const std::string divergence_p = component(R"({"type": "divergence",
      "fields": ["u", "v", "w"], "computed_field": "p"})");
  static const std::string les_u = component(R"({"type": "les_model", "model": "smagorinsky",
      "nut_field": "u"})");
  static const std::string les_after_divergence = [] {
    // The divergence makes a field called "nut", and the les_model after it makes one of that name
    // although its entry has no nut_field key. The expected stop still names nut_field, with the
    // value it takes when none is given.
    json_file patch = json_file::parse(component(R"({"type": "divergence",
        "fields": ["u", "v", "w"], "computed_field": "nut"})"));
    patch["simulation_components"].push_back(json_file::parse(
        R"({"type": "les_model", "model": "smagorinsky"})"));
    return patch.dump();
  }();
  // Values of another JSON kind than the key's.
  static const std::string brinkman_objects = fluid_sources(R"([{"type": "brinkman",
      "objects": "abc", "limits": [0.0, 100.0], "penalty": 1.0}])");
  static const std::string brinkman_object_map = fluid_sources(R"([{"type": "brinkman",
      "objects": {}, "limits": [0.0, 100.0], "penalty": 1.0}])");
  static const std::string scheme_name = wall_model(R"({"model": "spalding", "kappa": 0.41,
      "B": 5.2, "scheme_name": "nosuch"})");
  static const std::string scheme_name_map = wall_model(R"({"model": "spalding", "kappa": 0.41,
      "B": 5.2, "scheme_name": {}})");
  // Entries without any field, and below them lists holding a number or a blank name. They are all
  // refused by the same rule, a list of one or more field names, and the value is shown as
  // written.
  static const std::string probes_no_fields = component(R"({"type": "probes", "fields": [],
      "output_file": "p.csv", "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]}]})");
  static const std::string average_no_fields = component(R"({"type": "spatial_average",
      "fields": [], "avg_direction": "x"})");
  static const std::string writer_number = component(R"({"type": "field_writer",
      "fields": [1], "output_filename": "fw"})");
  static const std::string writer_blank = component(R"({"type": "field_writer",
      "fields": ["u", ""], "output_filename": "fw"})");
  // Blank stems of output files.
  static const std::string fluid_stats_blank = component(R"({"type": "fluid_stats",
      "output_filename": ""})");
  static const std::string sgs_stats_blank = [] {
    // The les_model comes first and is valid; the blank stem belongs to the second entry, so the
    // message carries the index 1. The value here is a blank and not an empty text, which must be
    // refused alike.
    json_file patch = json_file::parse(component(R"({"type": "les_model",
        "model": "smagorinsky"})"));
    patch["simulation_components"].push_back(json_file::parse(
        R"({"type": "fluid_sgs_stats", "output_filename": " "})"));
    return patch.dump();
  }();
  static const std::string user_stats_blank = component(R"({"type": "user_stats",
      "fields": ["u"], "output_filename": ""})");
  static const std::string average_blank = component(R"({"type": "spatial_average",
      "fields": ["u"], "avg_direction": "x", "output_filename": " "})");
  static const std::string lpt_blank = component(R"({"type": "lagrangian_particles",
      "coordinates": [0.5, 0.5, 0.5], "inertia": false, "output_filename": ""})");
  static const std::string lpt_name_blank = component(R"({"type": "lagrangian_particles",
      "coordinates": [0.5, 0.5, 0.5], "inertia": false, "name": ""})");
  // Entries that are not objects, names and values outside any sense, and words of a reader's
  // own: each stop names the key's path and its value as written.
  static const std::string scalar_bc_entry = scalar_bcs(R"(["x"])");
  // Zone 2 is in both conditions. The stop names the later condition as the one to change and the
  // earlier one as the holder, so the order of the two entries matters to the expected text.
  static const std::string scalar_zone_twice = scalar_bcs(R"([{"type": "dirichlet",
      "value": 0.0, "zone_indices": [1, 2]}, {"type": "neumann", "flux": 0.0,
      "zone_indices": [2, 3, 4, 5, 6]}])");
  static const std::string probe_points_entry = component(R"({"type": "probes",
      "fields": ["u"], "output_file": "p.csv", "points": [1]})");
  // First mistakes: zones left without a condition (a mesh not made periodic), a misspelt
  // key, probes beyond the mesh, a field file that is not there.
  static const std::string scalar_zones_left = scalar_bcs(R"([{"type": "dirichlet",
      "value": 0.0, "zone_indices": [2, 4]}])");
  static const std::string scalar_no_bcs = [] {
    // An empty list and an absent list are different mistakes with different messages. This patch
    // drops the key altogether, while scalar_zones_left gives a list that covers zones 2 and 4
    // only.
    json_file s = json_file::parse(scalar_bcs("[]"));
    s["scalar"].erase("boundary_conditions");
    return s.dump();
  }();
  static const std::string probe_outside = component(R"({"type": "probes", "fields": ["u"],
      "output_file": "p.csv", "points": [{"type": "points",
      "coordinates": [0.5, 0.5, 0.5, 5.0, 5.0, 5.0]}]})");
  static const std::string scalar_ic_missing = [] {
    // The conditions cover the six zones, so the scalar is complete except for the file its
    // initial values should come from.
    json_file s = json_file::parse(scalar_bcs(R"([{"type": "dirichlet", "value": 0.0,
        "zone_indices": [1, 2, 3, 4, 5, 6]}])"));
    s["scalar"]["initial_condition"] =
        json_file::parse(R"({"type": "field", "file_name": "field0.f00009"})");
    return s.dump();
  }();
  // The folder of each run, as the driver sees it from inside.
  const std::string run_dir = fs::canonical(scratch().path()).string() + "/";
  static const std::string ale_bodies_entry = [] {
    // Takes a valid moving wall and replaces its list of bodies by one holding a number, so
    // everything before the body's entry is read without complaint.
    json_file p = json_file::parse(ale_body("{}"));
    p["fluid"]["ale"]["bodies"] = json_file::parse("[1]");
    return p.dump();
  }();
  static const std::string ale_stiffness = [] {
    // mesh_stiffness is a valid object here with an unknown type. Later rows give something other
    // than an object in its place and expect another message.
    json_file p = json_file::parse(ale_body("{}"));
    p["fluid"]["ale"]["solver"] = json_file::parse(R"({"mesh_stiffness": {"type": "bogus"}})");
    return p.dump();
  }();
  static const std::string ale_name_blank = ale_body(R"({"name": " "})");
  static const std::string ale_gain = ale_body(R"({"stiff_geom": {"gain": -1.0}})");
  // Puts the times into a body that turns in place of oscillating. The argument is JSON text for
  // the list, so a row shows exactly what the case would hold.
  const auto smooth_step = [](const char* times) {
    return ale_body((std::string(R"({"oscillation": null, "pivot": {"value": [0.5, 0.5, 0.5]},
        "rotation": {"type": "smooth_step", "target_angle_deg": 1.0, "step_control_times": )") +
                     times + "}}")
                        .c_str());
  };
  // The third time, 0.01, is below the second, 0.02. The rule is that each of the four times is at
  // least the one before, so equal neighbours would pass.
  static const std::string ale_step_times = smooth_step("[0.0, 0.02, 0.01, 0.03]");
  // Zone 3 is valid and 21 is past the last labeled zone, 20. Giving both shows that the message
  // picks out the wrong index and still prints the whole list.
  static const std::string bop_zone = component(R"({"type": "boundary_operation",
      "zone_indices": [3, 21], "field_name": "u", "operations": ["integral"],
      "output_filename": "bop.csv"})");
  static const std::string force_zone = component(R"({"type": "force_torque", "zone_id": 21,
      "center": [0.0, 0.0, 0.0]})");
  static const std::string probe_suffix = component(R"({"type": "probes", "fields": ["u"],
      "output_file": "probes.csvx", "points": [{"type": "points",
      "coordinates": [0.5, 0.5, 0.5]}]})");
  // Table files whose suffix no format has, and a zone of another name.
  static const std::string bop_upper = component(R"({"type": "boundary_operation",
      "zone_indices": [4], "field_name": "u", "operations": ["integral"],
      "output_filename": "bop.CSV"})");
  static const std::string flux_nan = component(R"({"type": "boundary_flux",
      "zone_indices": [4], "field_names": ["u", "v", "w"], "output_filename": "NaN"})");
  static const std::string probe_upper = component(R"({"type": "probes", "fields": ["u"],
      "output_file": "p.CSV", "points": [{"type": "points",
      "coordinates": [0.5, 0.5, 0.5]}]})");
  const char* const left_zone = R"([{"name": "left", "geometry": "box",
      "x_bounds": [0.0, 0.5], "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0]}])";
  static const std::string scalar_ic_zone_renamed = [&] {
    // The zone is called "left" and the initial condition asks for "lft". The lambda captures by
    // reference, which is sound because it runs here and now; just its text is kept.
    json_file p = json_file::parse(scalar_bcs(R"([{"type": "dirichlet", "value": 0.0,
        "zone_indices": [1, 2, 3, 4, 5, 6]}])"));
    p["scalar"]["initial_condition"] = json_file::parse(R"({"type": "point_zone",
        "base_value": 0.0, "zone_name": "lft", "zone_value": 1.0})");
    p["point_zones"] = json_file::parse(left_zone);
    return p.dump();
  }();
  // One zone of its own and one that combines others. Its subsets name "left", which exists, and
  // "lft", which does not, so the stop has to point at subsets[1] of point_zones[1].
  static const std::string subset_renamed = [&] {
    json_file p;
    p["point_zones"] = json_file::parse(left_zone);
    p["point_zones"].push_back(json_file::parse(R"({"name": "both", "geometry": "combine",
        "operator": "OR", "subsets": ["left", {"name": "lft"}]})"));
    return p.dump();
  }();
  static const std::string derivative_blank = component(R"({"type": "derivative",
      "field": "u", "direction": "x", "computed_field": ""})");
  static const std::string subsampler_blank = [] {
    json_file p = json_file::parse(component(R"({"type": "field_subsampler",
        "source_fields": ["u"], "point_zone": "kick", "output_filename": ""})"));
    // The zone asks for full elements and exists, so the blank file name is the one thing wrong
    // with the subsampler.
    p["point_zones"] = json_file::parse(R"([{"name": "kick", "geometry": "box",
        "x_bounds": [0.0, 0.5], "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0],
        "full_elements": true}])");
    return p.dump();
  }();
  // Two particles with all their lists at the right length. The first diameter is negative, and
  // the message counts particles from 1, so it speaks of particle 1.
  static const std::string lpt_diameters = component(R"({"type": "lagrangian_particles",
      "coordinates": [0.5, 0.5, 0.5, 0.4, 0.4, 0.4], "inertia": true,
      "velocities": [0.0, 0.0, 0.0, 0.0, 0.0, 0.0], "diameters": [-0.01, 0.01],
      "densities": [1000.0, 1000.0]})");
  // Two ways for a pair of limits to be wrong: the first above the second, and a first below zero.
  // Equal limits are allowed by the rule the message states.
  static const std::string brinkman_reversed = fluid_sources(R"([{"type": "brinkman",
      "limits": [100.0, 0.0], "penalty": 1.0}])");
  static const std::string brinkman_negative = fluid_sources(R"([{"type": "brinkman",
      "limits": [-1.0, 100.0], "penalty": 1.0}])");
  // Lists counted per entry, values of another kind (null among them), names of the wrong
  // owner, and the unread keys of a mesh preview.
  static const std::string bop_repeat = component(R"({"type": "boundary_operation",
      "zone_indices": [3, 4, 4], "field_name": "u", "operations": ["integral"]})");
  static const std::string flux_repeat = component(R"({"type": "boundary_flux",
      "zone_indices": [4, 4], "field_names": ["u", "v", "w"]})");
  static const std::string writer_repeat = component(R"({"type": "field_writer",
      "fields": ["u", "u"], "output_filename": "fw"})");
  static const std::string average_repeat = component(R"({"type": "spatial_average",
      "fields": ["u", "v", "u"], "avg_direction": "x", "output_control": "never"})");
  static const std::string user_stats_repeat = component(R"({"type": "user_stats",
      "fields": ["u", "u"], "output_control": "never"})");
  // The moving wall with `value` at `key` of case.fluid.ale (dotted).
  const auto ale_with = [](const char* key, const char* value) {
    // Returns the patch of a valid moving wall with one value exchanged. The value is JSON text,
    // so true, 1, "abc" and [] can be put where an object belongs.
    json_file p = json_file::parse(ale_body("{}"));
    at_path(p["fluid"]["ale"], key) = json_file::parse(value);
    return p.dump();
  };
  // Null cannot be merged into a case (merging null removes the key): the case file is
  // changed in place, `key` dotted below "case".
  const auto null_at = [](const char* key) {
    // Works on the case file that has already been written for the run, which is why it is handed
    // to the row as `prepare`. It relies on case.json being complete and closed by then.
    return [key](const fs::path& dir) {
      // The file is read into memory and parsed before the stream below opens it for writing,
      // since opening it that way empties it.
      json_file doc = json_file::parse(vork::test::read_file((dir / "case.json").string()));
      // at_path() makes the key when the case lacks it. So "runtime_statistics" is added at the
      // top of the case, and "fluid.ale.solver.preconditioner" below a solver the patch gave.
      at_path(doc["case"], key) = nullptr;
      std::ofstream(dir / "case.json") << doc.dump(1);
    };
  };
  static const std::string preview_true = ale_with("mesh_preview", "true");
  static const std::string preview_number = ale_with("mesh_preview", "1");
  static const std::string preview_text = ale_with("mesh_preview", R"("abc")");
  static const std::string preview_list = ale_with("mesh_preview", "[]");
  // A valid moving wall, used by rows whose mistake is put in afterwards by null_at. Their patch
  // alone would run.
  static const std::string ale_plain = ale_body("{}");
  static const std::string stiffness_true = ale_with("solver.mesh_stiffness", "true");
  static const std::string stiffness_number = ale_with("solver.mesh_stiffness", "1");
  static const std::string stiffness_text = ale_with("solver.mesh_stiffness", R"("abc")");
  static const std::string stiffness_list = ale_with("solver.mesh_stiffness", "[]");
  static const std::string stiffness_one = ale_with("solver.mesh_stiffness", "[1]");
  static const std::string stiffness_word = ale_with("solver.mesh_stiffness", R"(["x"])");
  // Gives the moving mesh a solver, so a null can be placed at its mesh_stiffness and at its
  // preconditioner with the solver itself being an object.
  static const std::string ale_solver = ale_with("solver", R"({"type": "cg"})");
  // A preview from the start to 0.02 in steps of 0.01. It serves as it is for the row that must
  // succeed and as the base for the rows with misspelt keys.
  static const std::string preview_runs = R"({"enabled": true, "end_time": 0.02, "dt": 0.01,
      "output_freq": 1})";
  // The extra keys are merged into the preview, so a row adds one misspelt key and leaves the
  // others right. The preview is then expected to finish and to report that key.
  const auto preview_with = [&ale_with](const char* extra) {
    json_file p = json_file::parse(preview_runs);
    p.merge_patch(json_file::parse(extra));
    return ale_with("mesh_preview", p.dump().c_str());
  };
  static const std::string preview_plain = preview_with("{}");
  // Two different zones in one list. It stands beside the row with a zone given twice and shows
  // that the check on repeats does not refuse a proper list.
  static const std::string bop_two_zones = component(R"({"type": "boundary_operation",
      "zone_indices": [3, 4], "field_name": "u", "operations": ["integral"]})");
  // Short keys one letter off: a boundary_operation's "lo" for "log", an les_model's "cs" for
  // "c_s".
  static const std::string bop_lo = component(R"({"type": "boundary_operation",
      "zone_indices": [3], "field_name": "u", "operations": ["integral"], "lo": false})");
  static const std::string les_cs = component(R"({"type": "les_model", "model": "smagorinsky",
      "cs": 0.2})");
  static const std::string scalar_user_ic = [] {
    json_file p = json_file::parse(scalar_bcs(R"([{"type": "dirichlet", "value": 0.0,
        "zone_indices": [1, 2, 3, 4, 5, 6]}])"));
    p["scalar"]["initial_condition"] = json_file::parse(R"({"type": "user"})");
    return p.dump();
  }();
  static const std::string preview_start_typo = preview_with(R"({"start_tme": 0.01})");
  static const std::string preview_freq_typo = preview_with(R"({"output_frq": 2})");
  // Adds a key at the top of the case beside a valid preview. The unread-key report must cover the
  // whole case, not just the part the preview reads.
  static const std::string preview_extra = [&] {
    json_file p = json_file::parse(preview_with("{}"));
    p["zzextra"] = 1;
    return p.dump();
  }();
  static const std::string scalar_nut_blank = scalar(
      R"({"alphat": {"nut_dependency": true, "Pr_t": 0.9, "nut_field": "   "}})", false);
  static const std::string scalars_nut_blank = scalar(
      R"({"alphat": {"nut_dependency": true, "Pr_t": 0.9, "nut_field": ""}})", true);
  // A buoyancy term on a field of the fluid, in a case with a temperature.
  const auto buoyancy_on = [&scalar](const char* field) {
    // The case has a scalar, so the term has a valid choice, and the expected message lists it:
    // temperature. The field asked for belongs to the fluid instead.
    json_file p = json_file::parse(scalar(R"({"name": "temperature"})", false));
    json_file term = json_file::parse(R"({"type": "boussinesq", "g": [0.0, -1.0, 0.0],
        "reference_value": 1.0})");
    term["scalar_field"] = field;
    p["fluid"]["source_terms"] = json_file::array({term});
    return p.dump();
  };
  // Null inside a list's entry survives the merge.
  static const std::string brinkman_filter_null = fluid_sources(R"([{"type": "brinkman",
      "limits": [0.0, 100.0], "penalty": 1.0, "filter": null}])");
  static const std::string test_filter_null = component(R"({"type": "les_model",
      "model": "dynamic_smagorinsky", "test_filter": null})");
  static const std::string interpolation_null = component(R"({"type": "probes",
      "fields": ["u"], "output_file": "p.csv", "interpolation": null,
      "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]}]})");
  static const std::string buoyancy_u = buoyancy_on("u");
  static const std::string buoyancy_p = buoyancy_on("p");
  static const std::string wall_zone = [] {
    json_file p = json_file::parse(component(R"({"type": "lagrangian_particles",
        "coordinates": [0.5, 0.5, 0.5], "inertia": true, "velocities": [0.0, 0.0, 0.0],
        "diameters": [0.1], "densities": [1.0]})"));
    // The particles' settings are valid. Zone 4 is one of the cavity's six zones and 7 is not, so
    // the index is in the range 1 to 20 and yet names no zone of this mesh.
    p["fluid"]["wall_zone_indices"] = json_file::array({4, 7});
    return p.dump();
  }();
  // The three prefixes for messages on the first source term, component and boundary condition.
  // Each ends in a dot, so a fragment continues with the key's name and value: st0 + "filter is
  // null". They fit because the helpers above put their entry at index 0.
  const std::string st0 = "Parameter case.fluid.source_terms[0].";
  const std::string sc0 = "Parameter case.simulation_components[0].";
  const std::string bc0 = "Parameter case.fluid.boundary_conditions[0].";
  const char* const blasius_words =
      R"(, but must be "linear", "quadratic", "cubic", "quartic", "sin" or "tanh")";
  // Each row gives a name, a patch, a status and a fragment, then a prepare function and a launch
  // prefix where needed. A fragment has to match once and no more, so it starts with words of the
  // message that do not come back elsewhere in the log. Fragments that continue over a line break
  // also check that the line naming the entry stands directly above the error.
  return {
      {"probe_axis", probe_axis.c_str(), 1,
       "Invalid axis. " + sc0 + R"(points[0].axis is "X", but must be "x", "y" or "z")"},
      {"probe_start", probe_start.c_str(), 1,
       "Invalid start or end coordinates. " + sc0 +
           "points[0].start is [0.5,0.5], but must be 3 numbers (x, y, z)"},
      {"probe_coordinates", probe_coordinates.c_str(), 1,
       "Invalid number of coordinates. " + sc0 +
           "points[0].coordinates is [0.5,0.5,0.5,0.1], but must be a list of points, 3 "
           "numbers (x, y, z) each"},
      {"derivative", derivative.c_str(), 1,
       "The direction of the derivative must be x, y or z: " + sc0 +
           R"(direction is "w", but must be "x", "y" or "z")"},
      {"spatial_average", spatial_average.c_str(), 1,
       "Unsupported avg_direction for spatial_average: none. " + sc0 +
           R"(avg_direction is "none", but must be "x", "y", "z", "xy", "xz" or "yz")"},
      {"user_stats", user_stats.c_str(), 1,
       "homogenous direction not supported: " + sc0 +
           R"(avg_direction is "q", but must be "none", "x", "y", "z", "xy", "xz" or "yz")"},
      {"center_type", center_type.c_str(), 1,
       "force_torque: center_type must be 'fixed', 'pivot', or 'body_attached'. " + sc0 +
           R"(center_type is "moving", but must be "fixed", "pivot" or "body_attached")"},
      {"levels", R"({"fluid": {"pressure_solver": {"preconditioner": {"type": "phmg",
          "coarse_grid": {"levels": 1}}}}})",
       1, "Need to request at least two multigrid levels. Parameter "
          "case.fluid.pressure_solver.preconditioner.coarse_grid.levels is 1, but must be 2 to 31"},
      {"blasius_ic", R"({"fluid": {"initial_condition": {"type": "blasius", "delta": 0.1,
          "approximation": "Linear", "freestream_velocity": [1.0, 0.0, 0.0]}}})",
       1, "Invalid Blasius approximation: Parameter case.fluid.initial_condition.approximation "
          "is \"Linear\"" + std::string(blasius_words)},
      {"blasius_bc", R"({"fluid": {"boundary_conditions": [{"type": "blasius_profile",
          "delta": 0.1, "approximation": "cubicc", "freestream_velocity": [1.0, 0.0, 0.0],
          "zone_indices": [4]}, {"type": "no_slip", "zone_indices": [1, 2, 3, 5, 6]}]}})",
       1, "Invalid Blasius approximation: " + bc0 + "approximation is \"cubicc\"" +
              blasius_words},
      {"inflow_value", R"({"fluid": {"boundary_conditions": [{"type": "velocity_value",
          "value": [1.0, 0.0], "zone_indices": [4]},
          {"type": "no_slip", "zone_indices": [1, 2, 3, 5, 6]}]}})",
       1, "Parameter value of inflow_t needs three entries (u, v, w): " + bc0 +
              "value is [1.0,0.0], but must be 3 numbers (u, v, w)"},
      {"dong_delta", R"({"fluid": {"boundary_conditions": [{"type": "outflow+dong",
          "delta": -1.0, "zone_indices": [4]},
          {"type": "no_slip", "zone_indices": [1, 2, 3, 5, 6]}]}})",
       1, "Parameter delta of dong_outflow_t must be positive: " + bc0 +
              "delta is -1.0, but must be positive"},
      {"source_values", R"({"fluid": {"source_terms": [{"type": "constant",
          "values": [1.0, 2.0]}]}})",
       1, "Number of fields and values inconsistent. Parameter case.fluid.source_terms[0].values "
          "is [1.0,2.0], but must be 3 numbers, one for each field the term adds to"},
      {"constant_text", R"({"constants": [{"name": "reynolds", "value": "100"}],
          "fluid": {"Re": "reynolds"}})",
       1, "case_init_common: Unsupported constant type in case.constants for entry reynolds. "
          "Parameter case.constants[0].value is \"100\", but must be an integer, a real number "
          "or an array of reals"},
      {"mesh_empty", R"({"mesh_file": ""})", 1,
       "The mesh file  does not exist. Parameter case.mesh_file is \"\", but must be the name "
       "of a mesh file, not empty"},
      {"mesh_dir", R"({"mesh_file": "mesh.vmsh"})", 1,
       "Could not open the mesh file mesh.vmsh for reading: Is a directory", mkdir("mesh.vmsh")},
      {"restart_dir", R"({"restart_file": "d.chkp"})", 1,
       "Error reading checkpoint file d.chkp: Is a directory", mkdir("d.chkp")},
      {"zone_zero", R"({"fluid": {"boundary_conditions": [
          {"type": "no_slip", "zone_indices": [0, 1, 2, 3, 4, 5, 6]}]}})",
       1, "Zone index 0 in fluid boundary condition 0 must be in 1 to 20"},
      {"fluid_array", R"({"fluid": [1, 2]})", 1,
       "Parameter case.fluid is [1,2], but must be an object: case.fluid."},
      {"scalar_pe", scalar_pe, 1,
       "Parameter case.scalar.Pe is -1.0, but must be a positive finite number"},
      {"scalar_cp", scalar_cp.c_str(), 1,
       "Parameter case.scalar.cp is 0.0, but must be a positive finite number"},
      {"scalar_lambda", scalar_lambda.c_str(), 1,
       "Parameter case.scalar.lambda is -1.0, but must be a finite number, 0 or more"},
      {"set_of_stats", R"({"simulation_components": [{"type": "fluid_stats",
          "compute_control": "tsteps", "compute_value": 1, "output_control": "never",
          "set_of_stats": "all"}]})",
       1, R"(Parameter case.simulation_components[0].set_of_stats is "all", but must be )"
          R"("basic" or "full")"},
      {"avg_direction", R"({"simulation_components": [{"type": "fluid_stats",
          "compute_control": "tsteps", "compute_value": 1, "output_control": "never",
          "avg_direction": "q"}]})",
       1, R"(homogenous direction not supported: Parameter )"
          R"(case.simulation_components[0].avg_direction is "q")"},
      {"max_timestep", R"({"time": {"variable_timestep": true, "max_timestep": -0.02}})", 1,
       "Parameter case.time.max_timestep is -0.02, but must be a positive number"},
      {"tiny_step", R"({"time": {"timestep": 1e-320}})", 1,
       "Parameter case.time.timestep is 1e-320, but must be a finite step whose inverse is "
       "finite too"},
      {"lost_step", R"({"time": {"start_time": 1.0, "end_time": 1.5, "timestep": 1e-17}})", 1,
       "Parameter case.time.timestep is 1e-17, but must be a step that advances the time from "
       "start_time to end_time (1 to 1.5)"},
      {"dealias_order", R"({"numerics": {"polynomial_order": 56}})", 1,
       "Parameter case.numerics.polynomial_order is 56, but must be 1 to 55 with dealiasing: "
       "the dealiased order 3(N+1)/2 = 85 follows from it and must be 1 to 84"},
      {"order_memory", R"({"numerics": {"polynomial_order": 83, "dealias": false}})", 1,
       "Parameter case.numerics.polynomial_order = 83 (", nullptr, "ulimit -v 1500000; "},
      {"probe_amount", R"({"simulation_components": [{"type": "probes", "fields": ["u"],
          "output_file": "p.csv", "compute_control": "tsteps", "compute_value": 1,
          "points": [{"type": "line", "start": [0.1, 0.1, 0.1], "end": [0.9, 0.9, 0.9],
                      "amount": 100000000}]}]})",
       1, "Parameter case.simulation_components[0].points[0].amount = 100000000 (100000000 "
          "points of lines and circles) needs"},
      // The memory a point count needs is told from the count, before the points are made:
      // no point search, no std::bad_alloc.
      {"probe_memory", R"({"simulation_components": [{"type": "probes", "fields": ["u"],
          "output_file": "p.csv", "compute_control": "tsteps", "compute_value": 1,
          "points": [{"type": "line", "start": [0.1, 0.1, 0.1], "end": [0.9, 0.9, 0.9],
                      "amount": 4000000}]}]})",
       1, "Parameter case.simulation_components[0].points[0].amount = 4000000 (4000000 "
          "points of lines and circles) needs", nullptr, "ulimit -v 3000000; "},
      // The projection stores are sized by the case: checked before they are allocated.
      {"pressure_projection_memory",
       R"({"fluid": {"pressure_solver": {"projection_space_size": 100000000}}})", 1,
       "Parameter case.fluid.pressure_solver.projection_space_size = 100000000 (2 bases of "
       "100000000 vectors of ", nullptr, "ulimit -v 4000000; "},
      {"velocity_projection_memory",
       R"({"fluid": {"velocity_solver": {"projection_space_size": 2147483647}}})", 1,
       "Parameter case.fluid.velocity_solver.projection_space_size = 2147483647 (3 "
       "components, each 2 bases of 2147483647 vectors of ", nullptr, "ulimit -v 4000000; "},
      {"scalar_projection_memory", R"({"scalar": {"Pe": 1.0, "solver": {"type": "cg",
          "preconditioner": {"type": "jacobi"}, "absolute_tolerance": 1e-9,
          "projection_space_size": 100000000},
          "initial_condition": {"type": "uniform", "value": 0.0}, "boundary_conditions": [
          {"type": "dirichlet", "value": 0.0, "zone_indices": [1, 2, 3, 4, 5, 6]}]}})",
       1, "Parameter case.scalar.solver.projection_space_size = 100000000 (2 bases of "
          "100000000 vectors of ", nullptr, "ulimit -v 4000000; "},
      {"order_twice", R"({"simulation_components": [
          {"type": "lambda2", "compute_control": "tsteps", "compute_value": 1, "order": 1},
          {"type": "lambda2", "name": "l2b", "compute_control": "tsteps", "compute_value": 1,
           "order": 1}]})",
       1, "Simulation component order must be unique. The order 1 is given to more than one "
          "entry in case.simulation_components"},
      {"hdf5", R"({"checkpoint_format": "hdf5"})", 1,
       R"(Vork needs to be built with HDF5 support: Parameter case.checkpoint_format is )"
       R"("hdf5", but must be "chkp" in this build)"},
      {"ic_type", R"({"fluid": {"initial_condition": {"type": "uniformm"}}})", 1,
       R"(Invalid initial condition: Parameter case.fluid.initial_condition.type is )"
       R"("uniformm")"},
      {"simcomps_object", R"({"simulation_components": {"type": "lambda2"}})", 1,
       "Parameter case.simulation_components is not an array"},
      {"timelimit", R"({"job_timelimit": "ab:cd"})", 1,
       R"(In case.job_timelimit = "ab:cd", a duration: seconds, M:S, H:M:S or D-H:M:S)"},
      {"timelimit_text", R"({"job_timelimit": "10 min"})", 1,
       " *** In case.job_timelimit = \"10 min\", a duration: seconds, M:S, H:M:S or D-H:M:S ***\n"
       " *** ERROR: Error parsing duration: Invalid seconds value"},
      // Two outputs of one file, however the name is spelt.
      {"writer_field", writer_field.c_str(), 1,
       "Two outputs write the file out/field0.f00000, each over the other's: give each its own "
       "file name (case.fluid.output_filename and case.simulation_components[0].output_filename)"},
      {"writer_field1", writer_field1.c_str(), 1,
       "Two outputs can come to write the file out/field10.nek5000, each over the other's: a "
       "restart goes on in series named by the file name and a number, so give each a file name "
       "that is not the other's followed by digits (case.fluid.output_filename and "
       "case.simulation_components[0].output_filename)"},
      {"flux_csv", flux_csv.c_str(), 1,
       "Two outputs write the file out/./bop.csv, each over the other's: give each its own file "
       "name (case.simulation_components[0].output_filename and "
       "case.simulation_components[1].output_filename)"},
      {"empty_user_stats", empty_user_stats.c_str(), 1,
       sc0 + "fields is [], but must be a list of one or more field names"},
      {"empty_writer", empty_writer.c_str(), 1,
       sc0 + "fields is [], but must be a list of one or more field names"},
      {"empty_subsampler", empty_subsampler.c_str(), 1,
       sc0 + "source_fields is [], but must be a list of one or more field names"},
      {"scalar_blank", scalar_blank.c_str(), 1,
       R"(Parameter case.scalar.name is "", but must be a name that is not blank)"},
      {"scalar_nut", scalar_nut.c_str(), 1,
       R"(Field nut could not be found in the registry: Parameter case.scalar.alphat.nut_field )"
       R"(is "nut", but must be a field the set-up registers, such as the nut_field of an )"
       R"(les_model component)"},
      {"scalars_alphat", scalars_alphat.c_str(), 1,
       R"(Field at could not be found in the registry: Parameter )"
       R"(case.scalars[0].alphat.alphat_field is "at")"},
      {"les_nut", R"({"fluid": {"full_stress_formulation": true, "nut_field": "nut",
          "velocity_solver": {"type": "coupled_cg"}}, "simulation_components": [
          {"type": "les_model", "model": "smagorinsky", "nut_field": "nut2"}]})",
       1, R"(Field nut could not be found in the registry: Parameter case.fluid.nut_field is )"
          R"("nut")"},
      {"is_user", R"({"simulation_components": [{"type": "lambda2"},
          {"is_user": true, "type": "mine"}]})",
       1, "Simulation component not initialized. Parameter "
          "case.simulation_components[1].is_user is true, but must be false: no user code runs "
          "in the case driver to place the component"},
      {"user_source", R"({"fluid": {"source_terms": [{"type": "user"}]}})", 1,
       R"(Dummy user defined source term set: Parameter case.fluid.source_terms[0].type is )"
       R"("user", but must be a built-in type when no user code gives a source term hook)"},
      {"adios2", R"({"fluid": {"output_format": "adios2"}})", 1,
       R"(Vork needs to be built with ADIOS2 support: Parameter case.fluid.output_format is )"
       R"("adios2", but must be "fld" or "nek5000" in this build)"},
      {"writer_vtkhdf", writer_vtkhdf.c_str(), 1,
       "Vork needs to be built with HDF5 support: " + sc0 +
           R"(output_format is "vtkhdf", but must be "fld" or "nek5000" in this build)"},
      {"constant_twice", R"({"constants": [{"name": "r", "value": 1.0},
          {"name": "r", "value": 2.0}]})",
       1, " *** In case.constants[1], named r ***\n *** ERROR: Scalar with name r is already "
          "registered"},
      {"zone_name", R"({"point_zones": [{"name": "kick", "geometry": "box",
          "x_bounds": [0.2, 0.5], "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0]}],
          "fluid": {"initial_condition": {"type": "point_zone", "base_value": [0.0, 0.0, 0.0],
          "zone_value": [1.0, 0.0, 0.0], "zone_name": "kik"}}})",
       1, "Point zone kik could not be found in the registry. Parameter "
          "case.fluid.initial_condition.zone_name is \"kik\", but must be the name of a point "
          "zone (case.point_zones defines kick)"},
      {"output_dir_file", R"({"output_directory": "taken"})", 1,
       " *** In case.output_directory = \"taken\" ***\n *** ERROR: Could not create the output "
       "directory taken",
       [](const fs::path& dir) { std::ofstream(dir / "taken") << "a file\n"; }},
      {"nsamples", R"({"fluid": {"output_control": "nsamples", "output_value": 0}})", 1,
       "nsamples must be positive: Parameter case.fluid.output_value is 0, but must be positive"},
      {"ic_other_mesh", R"({"fluid": {"initial_condition": {"type": "field",
          "file_name": "taylor_green0.f00000"}}})",
       1, " *** In case.fluid.initial_condition.file_name = taylor_green0.f00000 ***\n"
          " *** ERROR: The fld file must match the current mesh! Use \"interpolate\": true to "
          "enable interpolation. The file holds 48 elements of 3 dimensions (8 points per "
          "direction), the mesh 8 elements of 3 dimensions (3 points per direction)",
       tg_field},
      {"ic_file_name", R"({"fluid": {"initial_condition": {"type": "field",
          "file_name": "start.fld"}}})",
       1, " *** In case.fluid.initial_condition.file_name = start.fld ***\n"
          " *** ERROR: Invalid file name for the initial condition. The file format must be "
          "e.g. 'mean0.f00001', not 'start.fld'"},
      {"ic_nan_velocity", tg_case, 1,
       " *** In case.fluid.initial_condition.file_name = taylor_green0.f00000 ***\n"
       " *** ERROR: The field file taylor_green0.f00000 holds a value of the velocity that is "
       "not a finite number (NaN or Inf)",
       tg_nan(tg_u)},
      {"ic_nan_pressure", tg_case, 1,
       "The field file taylor_green0.f00000 holds a value of the pressure that is not a finite "
       "number (NaN or Inf)",
       tg_nan(tg_p_end - 8)},
      {"probe_h5", probe_h5.c_str(), 1,
       "Vork needs to be built with HDF5 support: " + sc0 +
           R"(output_file is "p.h5", but must be a csv file (suffix "csv") in this build)"},
      {"probe_points_h5", probe_points_h5.c_str(), 1,
       "Vork needs to be built with HDF5 support: " + sc0 +
           R"(points_file is "pts.hdf5", but must be a csv file (suffix "csv") in this build)"},
      {"ale_zone", R"({"fluid": {"boundary_conditions": [
          {"type": "velocity_value", "zone_indices": [4], "value": [1.0, 0.0, 0.0]},
          {"type": "no_slip", "zone_indices": [1, 2, 5, 6]},
          {"type": "no_slip", "zone_indices": [3], "moving": true}],
          "ale": {"enabled": true, "bodies": [{"name": "wall", "zone_indices": [9],
          "oscillation": {"amplitude": [0.0, 0.05, 0.0], "frequency": [0.0, 1.0, 0.0]},
          "stiff_geom": {"type": "cheap_dist", "gain": 0.0, "decay_profile": "gaussian",
          "stiff_dist": 0.5}}]}}})",
       1, "ALE: zone index 9 is registered in ALE bodies, but the BC is not no_slip with "
          "moving: true. In case.fluid.ale.bodies[0].zone_indices = [9] (body wall)"},
      {"fluid_scheme", R"({"fluid": {"scheme": "pnpx"}})", 1,
       "Type pnpx does not exist for fluid scheme base (case.fluid.scheme)"},
      {"scalar_scheme", scalar_scheme.c_str(), 1,
       "Type pnpx does not exist for scalar scheme (case.scalar.scheme)"},
      {"fluid_bc_type", R"({"fluid": {"boundary_conditions": [
          {"type": "noslip", "zone_indices": [1, 2, 3, 4, 5, 6]}]}})",
       1, "Type noslip does not exist for fluid_pnpn boundary conditions "
          "(case.fluid.boundary_conditions[0].type)"},
      {"scalar_bc_type", scalar_type.c_str(), 1,
       "Type neuman does not exist for scalar_pnpn boundary conditions "
       "(case.scalar.boundary_conditions[0].type)"},
      {"wall_model_type", model_type.c_str(), 1,
       "Type spaldin does not exist for wall model (case.fluid.boundary_conditions[0].model)"},
      {"simcomp_type", simcomp_type.c_str(), 1,
       "Type lambda_2 does not exist for simulation component "
       "(case.simulation_components[0].type)"},
      {"les_model", les_model.c_str(), 1,
       "Type smag does not exist for LES model (case.simulation_components[0].model)"},
      {"les_delta", les_delta.c_str(), 1,
       "Type cell does not exist for delta_type for LES model "
       "(case.simulation_components[0].delta_type)"},
      {"source_type", source_type.c_str(), 1,
       "Type constant_force does not exist for source term (case.fluid.source_terms[0].type)"},
      {"checkpoint_control", R"({"checkpoint_control": "steps"})", 1,
       "The control parameter must be simulationtime, nsamples tsteps, or never, but received "
       "steps: Parameter case.checkpoint_control is \"steps\", but must be \"tsteps\", "
       "\"nsamples\", \"simulationtime\" or \"never\""},
      {"fluid_output_control", R"({"fluid": {"output_control": "steps"}})", 1,
       "Unknown output control type for the fluid: steps. Parameter case.fluid.output_control "
       "is \"steps\", but must be \"org\", \"never\", \"tsteps\", \"nsamples\" or "
       "\"simulationtime\""},
      {"registry_field", derivative_field.c_str(), 1,
       "Field bogus could not be found in the registry. " + sc0 +
           "field is \"bogus\", but must be the name of a field in the registry"},
      {"registry_fields", curl_fields.c_str(), 1,
       "Field bogus could not be found in the registry. " + sc0 +
           "fields is [\"u\",\"v\",\"bogus\"], but must be names of fields in the registry"},
      {"brinkman_field", brinkman_field.c_str(), 1,
       "Field bogus could not be found in the registry. " + st0 +
           "objects[0].name is \"bogus\", but must be the name of a field in the registry"},
      {"writer_zone", writer_zone.c_str(), 1,
       "Point zone kik could not be found in the registry. " + sc0 +
           "point_zone is \"kik\", but must be the name of a point zone (case.point_zones "
           "defines none)"},
      {"zone_geometry", R"({"point_zones": [{"name": "a", "geometry": "boxx",
          "x_bounds": [0.0, 0.5], "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0]}]})",
       1, "Unknown point zone type: boxx. Parameter case.point_zones[0].geometry is \"boxx\", "
          "but must be \"box\", \"sphere\", \"cylinder\" or \"combine\""},
      {"mesh_missing", R"({"mesh_file": "box.vmsh"})", 1,
       "The mesh file box.vmsh does not exist. Parameter case.mesh_file is \"box.vmsh\", but "
       "must be the name of a mesh file that exists"},
      {"points_file_missing", probe_points_file.c_str(), 1,
       " *** In case.simulation_components[0].points_file = pts.csv ***\n *** ERROR: File does "
       "not exist: pts.csv"},
      {"probe_file_blank", probe_file.c_str(), 1,
       "Unknown file format: \"out/\". " + sc0 +
           "output_file is \"\", but must be a file name, not blank"},
      {"flux_file_blank", flux_file.c_str(), 1,
       "Unknown file format: \"out/\". " + sc0 +
           "output_filename is \"\", but must be a file name, not blank"},
      {"rotation_vector", rotation.c_str(), 1,
       "The rotation vector should have 3 components. " + st0 +
           "rotation_vector is [1.0,0.0], but must be 3 numbers (x, y, z)"},
      {"geostrophic_wind", wind.c_str(), 1,
       "The geostrophic wind should have 3 components. " + st0 +
           "geostrophic_wind is [0.0,0.0], but must be 3 numbers (x, y, z)"},
      {"gravity", gravity.c_str(), 1,
       "The gravity vector should have 3 components: " + st0 +
           "g is [0.0,-1.0], but must be 3 numbers (x, y, z)"},
      {"reference_point", reference_point.c_str(), 1,
       "The reference point should have 3 components. " + st0 +
           "reference_point is [0.0], but must be 3 numbers (x, y, z)"},
      {"domain_velocity", domain_velocity.c_str(), 1,
       "The domain velocity should have 3 components. " + st0 +
           "domain_velocity is [1.0], but must be 3 numbers (x, y, z)"},
      {"flux_count", flux_count.c_str(), 1,
       "boundary_flux requires exactly three field names. " + sc0 +
           "field_names is [\"u\",\"v\"], but must be 3 field names (the x, y and z "
           "components)"},
      {"curl_count", curl_count.c_str(), 1,
       "The curl simcomp requires exactly 3 entries in fields. " + sc0 +
           "fields is [\"u\",\"v\"], but must be 3 field names (the x, y and z components)"},
      {"divergence_count", divergence_count.c_str(), 1,
       "The divergence simcomp requires exactly 3 entries in fieldes. " + sc0 +
           "fields is [\"u\"], but must be 3 field names (the x, y and z components)"},
      {"axis_normal", probe_normal.c_str(), 1,
       "Invalid axis and normal. " + sc0 +
           "points[0].axis is \"z\", but must be an axis not parallel to "
           "case.simulation_components[0].points[0].normal = [0.0,0.0,1.0]"},
      {"roughness", roughness.c_str(), 1,
       "Roughlog WM: Roughness z0 must be greater than 0. Parameter "
       "case.fluid.boundary_conditions[0].z0 is -1.0, but must be greater than 0"},
      {"finder_tolerance", probe_tolerance.c_str(), 1,
       "Tolerance for the Legendre finder is too small. " + sc0 +
           "interpolation.tolerance is 1e-20, but must be at least 2.220446049250313e-16"},
      {"filter_modes", hpfrt.c_str(), 1,
       "HPFRT filter_modes must be between 1 and lx. " + st0 +
           "filter_modes is 9, but must be 1 to 3 (lx, the points per direction)"},
      {"neumann_flux", scalar_flux.c_str(), 1,
       "Neumann BC flux must be a scalar or a 3-component vector. Parameter "
       "case.scalar.boundary_conditions[0].flux is [1.0,2.0], but must be a number or 3 "
       "numbers (x, y, z)"},
      {"ale_rotation", ale_rotation.c_str(), 1,
       "ALE: rotation.type must be 'harmonic', 'ramp', or 'smooth_step'. Parameter "
       "case.fluid.ale.bodies[0].rotation.type is \"spin\", but must be \"harmonic\", "
       "\"ramp\" or \"smooth_step\""},
      {"ale_profile", ale_profile.c_str(), 1,
       "ALE: Invalid stiff_geom.decay_profile: gauss. Parameter "
       "case.fluid.ale.bodies[0].stiff_geom.decay_profile is \"gauss\", but must be "
       "\"gaussian\" or \"tanh\""},
      {"lpt_strategy", lpt_strategy.c_str(), 1,
       "lpt migration_strategy must be 'owner' or 'none'. " + sc0 +
           "migration_strategy is \"all\", but must be \"owner\" or \"none\""},
      // A value where an object belongs names the key and the value, not the key read in it.
      {"runtime_statistics", R"({"runtime_statistics": true})", 1,
       "Parameter case.runtime_statistics is true, but must be an object: "
       "case.runtime_statistics.enabled is read from it"},
      {"simcomp_number", R"({"simulation_components": [5]})", 1,
       "Parameter case.simulation_components[0] is 5, but must be an object: a component, "
       "with its type"},
      {"lpt_interpolation", lpt_interpolation.c_str(), 1,
       sc0 + "interpolation is 5, but must be an object"},
      {"most_scalar", most_scalar.c_str(), 1,
       "Field nosuch could not be found in the registry: " + bc0 +
           "scalar_field is \"nosuch\", but must be the name of a scalar of the case, its "
           "temperature"},
      {"most_no_scalar", most_then_stop.c_str(), 1,
       "Type lambda_2 does not exist for simulation component"},
      {"most_blank", most_blank.c_str(), 1,
       bc0 + "scalar_field is \"\", but must be the name of the temperature field, not blank"},
      {"most_temp_bc", most_temp_bc.c_str(), 1,
       "Invalid specified temperature b.c. type ('neumann' or 'dirichlet'?): " + bc0 +
           "type_of_temp_bc is \"bogus\", but must be \"dirichlet\" or \"neumann\", as written"},
      {"vreman_scalar", vreman_scalar.c_str(), 1,
       "Field nosuch could not be found in the registry: " + sc0 +
           "scalar_field is \"nosuch\", but must be the name of a scalar of the case, its "
           "temperature"},
      {"probe_folder", probe_folder.c_str(), 1,
       "The folder out/sub of the file out/sub/p.csv does not exist: give "
       "case.simulation_components[0].output_file a name in a folder that exists, or make the "
       "folder first"},
      {"bop_folder", bop_folder.c_str(), 1,
       "The folder out/sub of the file out/sub/bop.csv does not exist: give "
       "case.simulation_components[0].output_filename a name"},
      {"stats_folder", stats_folder.c_str(), 1,
       "The folder out/sub of the file out/sub/st0.f00000 does not exist: give "
       "case.simulation_components[0].output_filename a name"},
      {"writer_folder", writer_folder.c_str(), 1,
       "The folder out/sub of the file out/sub/st0.f00000 does not exist"},
      {"fluid_folder", R"({"fluid": {"output_filename": "sub/field"}})", 1,
       "The folder out/sub of the file out/sub/field0.f00000 does not exist: give "
       "case.fluid.output_filename a name"},
      {"writer_points", writer_points.c_str(), 1,
       "A field_writer writes whole elements of a point zone: " + sc0 +
           "point_zone is \"kick\", but must be a point zone of whole elements (\"full_elements\": "
           "true)"},
      {"lpt_then_stop", lpt_then_stop.c_str(), 1,
       "Type lambda_2 does not exist for simulation component"},
      {"brinkman_then_stop", brinkman_then_stop.c_str(), 1,
       "Type lambda_2 does not exist for simulation component"},
      {"user_velocity", R"({"fluid": {"boundary_conditions": [
          {"type": "user_velocity", "zone_indices": [4]},
          {"type": "no_slip", "zone_indices": [1, 2, 3, 5, 6]}]}})",
       1, user_bc + "case.fluid.boundary_conditions[0].type is \"user_velocity" + user_bc_rule},
      {"user_pressure", R"({"fluid": {"boundary_conditions": [
          {"type": "velocity_value", "zone_indices": [4], "value": [1.0, 0.0, 0.0]},
          {"type": "no_slip", "zone_indices": [1, 2, 3, 5]},
          {"type": "outflow+user", "zone_indices": [6]}]}})",
       1, user_bc + "case.fluid.boundary_conditions[2].type is \"outflow+user" + user_bc_rule},
      {"user_scalar", user_scalar.c_str(), 1,
       user_bc + "case.scalars[0].boundary_conditions[0].type is \"user_neumann" + user_bc_rule},
      {"sponge", sponge.c_str(), 1,
       "SPONGE: No fringe field set (sponge_fringe not found): " + st0 +
           "type is \"sponge\", but must be a source term the case driver can run"},
      {"source_terms_text", R"({"fluid": {"source_terms": "abc"}})", 1,
       "Parameter case.fluid.source_terms is \"abc\", but must be a list of source terms, each "
       "an object with its type"},
      {"probe_points_text", probe_points_text.c_str(), 1,
       sc0 + "points is \"abc\", but must be a list of point sets, each an object with its type"},
      {"blank_type", R"({"fluid": {"velocity_solver": {"type": ""}}})", 1,
       "Type \"\" does not exist for"},
      {"les_test_filter", les_test_filter.c_str(), 1,
       "Unknown elementwise filter type. " + sc0 +
           R"(test_filter.elementwise_filter_type is "bogus", but must be "nonBoyd" or "Boyd", )"
           "as written"},
      {"lpt_format", lpt_format.c_str(), 1,
       "lpt output_filename must end in .csv, .h5, or .hdf5: " + sc0 +
           R"(output_format is "bogus", but must be "csv", "h5" or "hdf5")"},
      {"brinkman_filter", brinkman_filter.c_str(), 1,
       "Brinkman source term unknown filter type: " + st0 +
           R"(filter.type is "elementwise", but must be "none" or "PDE")"},
      {"brinkman_limits", brinkman_limits.c_str(), 1,
       "brinkman_limits must be a 2 element array of reals: " + st0 +
           "limits is [100.0], but must be 2 numbers (the permeability in the fluid, in the "
           "solid)"},
      {"brinkman_object", brinkman_object.c_str(), 1,
       "Brinkman object: 1 unknown type: sphere. " + st0 +
           R"(objects[1].type is "sphere", but must be "boundary_mesh", "field", "file" or )"
           R"("point_zone")"},
      {"brinkman_precision", brinkman_precision.c_str(), 1,
       "Unknown output precision: " + st0 +
           R"(output.precision is "quad", but must be "sp", "single", "dp" or "double")"},
      {"mesh2mesh_tolerance", R"({"restart_file": "fluid00000.chkp",
          "restart_mesh_file": "cavity.vmsh", "mesh2mesh_tolerance": -1.0})",
       1, "Tolerance for the Legendre finder is too small. Parameter case.mesh2mesh_tolerance "
          "is -1.0, but must be at least 2.220446049250313e-16"},
      {"ale_oifs", ale_oifs.c_str(), 1,
       "ALE not currently supported with OIFS. Parameter case.numerics.oifs is true, but must "
       "be false while case.fluid.ale.enabled is true"},
      {"timelimit_under_a_second", R"({"job_timelimit": "0.9"})", 1,
       "The job time limit is counted in whole seconds. Parameter case.job_timelimit is "
       "\"0.9\", but must be 0 (no limit) or at least 1 second"},
      {"lpt_outside", lpt_outside.c_str(), 1,
       "lpt: 1 of 2 seeds are outside the mesh. " + sc0 +
           "coordinates is [0.5,0.5,0.5,5.0,5.0,5.0], but must be points inside the mesh"},
      {"lpt_none", lpt_none.c_str(), 1,
       "lpt has no particles to track: " + sc0 +
           "coordinates is [], but must be 3 values (x, y, z) per particle, for one particle or "
           "more"},
      {"lpt_file_outside", lpt_file_outside.c_str(), 1,
       "lpt: 2 of 3 seeds are outside the mesh. " + sc0 +
           "points_file is \"pts.csv\", but must be a file of points inside the mesh",
       points_outside},
      // A name never takes another part's field.
      {"scalar_u", scalar_u.c_str(), 1,
       "Field u is already registered by the fluid. Parameter case.scalar.name is \"u\", but "
       "must be a name no other field has"},
      {"scalars_p", scalars_p.c_str(), 1,
       "Field p is already registered by the fluid. Parameter case.scalars[0].name is \"p\""},
      {"derivative_u", derivative_u.c_str(), 1,
       "Field u is already registered by the fluid. " + sc0 + "computed_field is \"u\""},
      {"divergence_p", divergence_p.c_str(), 1,
       "Field p is already registered by the fluid. " + sc0 + "computed_field is \"p\""},
      {"les_u", les_u.c_str(), 1,
       "Field u is already registered by the fluid. " + sc0 + "nut_field is \"u\""},
      {"les_after_divergence", les_after_divergence.c_str(), 1,
       "Field nut is already registered by case.simulation_components[0]. Parameter "
       "case.simulation_components[1].nut_field is \"nut\""},
      // Values of another kind stop naming the key, never with an abort.
      {"brinkman_objects", brinkman_objects.c_str(), 1,
       st0 + "objects is \"abc\", but must be a list of objects"},
      {"brinkman_object_map", brinkman_object_map.c_str(), 1,
       st0 + "objects is {}, but must be a list of objects"},
      {"point_zones_map", R"({"point_zones": {}})", 1,
       "Parameter case.point_zones is {}, but must be a list of zones"},
      {"point_zones_number", R"({"point_zones": 1})", 1,
       "Parameter case.point_zones is 1, but must be a list of zones"},
      {"source_terms_map", R"({"fluid": {"source_terms": {}}})", 1,
       "Parameter case.fluid.source_terms is {}, but must be a list of source terms"},
      {"source_term_number", R"({"fluid": {"source_terms": [true]}})", 1,
       "Parameter case.fluid.source_terms[0] is true, but must be an object: a source term"},
      {"scheme_name", scheme_name.c_str(), 1,
       bc0 + "scheme_name is \"nosuch\", but must be \"fluid\", the name of the fluid scheme"},
      {"scheme_name_map", scheme_name_map.c_str(), 1, bc0 + "scheme_name is {}, but must be"},
      {"probes_no_fields", probes_no_fields.c_str(), 1,
       sc0 + "fields is [], but must be a list of one or more field names"},
      {"average_no_fields", average_no_fields.c_str(), 1,
       sc0 + "fields is [], but must be a list of one or more field names"},
      {"writer_number", writer_number.c_str(), 1,
       sc0 + "fields is [1], but must be a list of one or more field names"},
      {"writer_blank", writer_blank.c_str(), 1,
       sc0 + "fields is [\"u\",\"\"], but must be a list of one or more field names"},
      {"constants_kinds", R"({"constants": [{"name": "re", "value": 1.0},
          {"name": "re", "value": 2}]})",
       1, "Constant re is given twice. Parameter case.constants[1].name is \"re\""},
      // Blank stems of output files.
      {"fluid_stats_blank", fluid_stats_blank.c_str(), 1,
       sc0 + "output_filename is \"\", but must be a file name, not blank"},
      {"sgs_stats_blank", sgs_stats_blank.c_str(), 1,
       "Parameter case.simulation_components[1].output_filename is \" \", but must be a file name, not blank"},
      {"user_stats_blank", user_stats_blank.c_str(), 1,
       sc0 + "output_filename is \"\", but must be a file name, not blank"},
      {"average_blank", average_blank.c_str(), 1,
       sc0 + "output_filename is \" \", but must be a file name, not blank"},
      {"lpt_blank", lpt_blank.c_str(), 1,
       sc0 + "output_filename is \"\", but must be a file name, not blank"},
      {"lpt_name_blank", lpt_name_blank.c_str(), 1,
       sc0 + "name is \"\", but must be a file name, not blank"},
      // Entries of lists that are not objects.
      {"fluid_bc_entry", R"({"fluid": {"boundary_conditions": [1]}})", 1,
       "Parameter case.fluid.boundary_conditions[0] is 1, but must be an object: a boundary "
       "condition, with its type and zone_indices"},
      {"scalar_bc_entry", scalar_bc_entry.c_str(), 1,
       "Parameter case.scalar.boundary_conditions[0] is \"x\", but must be an object"},
      {"probe_points_entry", probe_points_entry.c_str(), 1,
       sc0 + "points[0] is 1, but must be an object: a point set, with its type"},
      {"constants_entry", R"({"constants": [1]})", 1,
       "Parameter case.constants[0] is 1, but must be an object: a constant, with its name and "
       "value"},
      {"scalars_entry", R"({"scalars": [1]})", 1,
       "Parameter case.scalars[0] is 1, but must be an object: a scalar, with its settings"},
      {"ale_bodies_entry", ale_bodies_entry.c_str(), 1,
       "Parameter case.fluid.ale.bodies[0] is 1, but must be an object: a body, with its "
       "zone_indices"},
      // A zone in two conditions, or twice in one.
      {"zone_twice", R"({"fluid": {"boundary_conditions": [
          {"type": "velocity_value", "zone_indices": [4], "value": [1.0, 0.0, 0.0]},
          {"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5, 6]}]}})",
       1, "appears only in a single boundary condition. Parameter "
          "case.fluid.boundary_conditions[1].zone_indices is [1,2,3,4,5,6], but must be zones "
          "no other condition has: zone 4 is given in "
          "case.fluid.boundary_conditions[0].zone_indices already"},
      {"zone_repeated", R"({"fluid": {"boundary_conditions": [
          {"type": "velocity_value", "zone_indices": [4, 4], "value": [1.0, 0.0, 0.0]},
          {"type": "no_slip", "zone_indices": [1, 2, 3, 5, 6]}]}})",
       1, "Parameter case.fluid.boundary_conditions[0].zone_indices is [4,4], but must be each "
          "zone once: zone 4 is listed twice"},
      {"scalar_zone_twice", scalar_zone_twice.c_str(), 1,
       "Parameter case.scalar.boundary_conditions[1].zone_indices is [2,3,4,5,6], but must be "
       "zones no other condition has: zone 2 is given in "
       "case.scalar.boundary_conditions[0].zone_indices already"},
      {"zones_left", R"({"fluid": {"boundary_conditions": [
          {"type": "velocity_value", "zone_indices": [4], "value": [1.0, 0.0, 0.0]},
          {"type": "no_slip", "zone_indices": [3]}]}})",
       1, "*** ERROR ***: No fluid boundary condition assigned to zone 1, nor to zones 2, 5 and "
          "6: give each a condition in case.fluid.boundary_conditions, or make pairs of them "
          "periodic with tarvek\n"},
      {"scalar_zones_left", scalar_zones_left.c_str(), 1,
       "*** ERROR ***: No scalar boundary condition assigned to zone 1, nor to zones 3, 5 and 6: "
       "give each a condition in case.scalar.boundary_conditions, or make pairs of them "
       "periodic with tarvek\n"},
      {"scalar_no_bcs", scalar_no_bcs.c_str(), 1,
       "*** ERROR ***: No boundary_conditions entry in the case file for scalar s\n"},
      {"zones_for_zone_indices", R"({"fluid": {"boundary_conditions": [
          {"type": "velocity_value", "zone_indices": [4], "value": [1.0, 0.0, 0.0]},
          {"type": "no_slip", "zones": [1, 2, 3, 5, 6]}]}})",
       1, "Parameter zone_indices missing from the case file: "
          "case.fluid.boundary_conditions[1].zone_indices is missing; "
          "case.fluid.boundary_conditions[1].zones is not read: did you mean zone_indices?"},
      // A key written out where its short name is read, beside the alternative a stop names.
      {"reynolds_for_re", R"({"fluid": {"Re": null, "Reynolds": 40}})", 1,
       "Parameter case.fluid.mu missing from the case file: case.fluid.mu is missing; "
       "case.fluid.Reynolds is not read: did you mean Re?"},
      // A "user" choice that no hook serves in the case driver, as the source term's.
      {"user_ic", R"({"fluid": {"initial_condition": {"type": "user", "value": null}}})", 1,
       R"(Dummy user defined initial condition set: Parameter )"
       R"(case.fluid.initial_condition.type is "user", but must be a built-in type )"
       R"(("uniform", "blasius", "point_zone" or "field") when no user code gives an initial )"
       R"(condition hook)"},
      {"scalar_user_ic", scalar_user_ic.c_str(), 1,
       R"(Dummy user defined initial condition set: Parameter )"
       R"(case.scalar.initial_condition.type is "user", but must be a built-in type )"
       R"(("uniform", "point_zone" or "field") when no user code gives an initial condition )"
       R"(hook)"},
      // Mesh names no mesh format takes, with the suffixes that are read.
      {"mesh_suffix", R"({"mesh_file": "chan.msh"})", 1,
       " *** In the mesh file chan.msh of case.mesh_file ***\n *** ERROR: Unknown file format: "
       "\"msh\": a mesh is read from a .vmsh, .re2 or .rea file ***\n",
       [](const fs::path& dir) { fs::copy_file(dir / "cavity.vmsh", dir / "chan.msh"); }},
      {"mesh_other_format", R"({"mesh_file": "chan.fld"})", 1,
       " *** In the mesh file chan.fld of case.mesh_file ***\n *** ERROR: No mesh is read from "
       "a \"fld\" file: a mesh is read from a .vmsh, .re2 or .rea file ***\n",
       [](const fs::path& dir) { fs::copy_file(dir / "cavity.vmsh", dir / "chan.fld"); }},
      {"restart_mesh_suffix", R"({"restart_file": "fluid00000.chkp",
          "restart_mesh_file": "chan.msh"})", 1,
       " *** In case.restart_mesh_file = \"chan.msh\", the mesh the checkpoint was written on "
       "***\n *** ERROR: Unknown file format: \"msh\": a mesh is read from a .vmsh, .re2 or "
       ".rea file ***\n"},
      {"probe_outside", probe_outside.c_str(), 1,
       "probes: 1 of 2 points are outside the mesh: (5, 5, 5), point 2 of "
       "case.simulation_components[0].points[0].coordinates; give points inside the mesh"},
      {"probe_file_outside", probe_points_file.c_str(), 1,
       "probes: 2 of 3 points are outside the mesh: (0.5, -2, 0.5), line 2 of pts.csv "
       "(case.simulation_components[0].points_file); (1.5, 0.5, 0.5), line 3 of pts.csv "
       "(case.simulation_components[0].points_file); give points inside the mesh",
       points_outside},
      {"ic_missing", R"({"fluid": {"initial_condition": {"type": "field",
          "file_name": "field0.f00009"}}})",
       1, " *** In case.fluid.initial_condition.file_name = field0.f00009 ***\n *** ERROR: Could "
          "not read field0.f00009: File does not exist: " + run_dir + "ic_missing_np"},
      {"scalar_ic_missing", scalar_ic_missing.c_str(), 1,
       "Could not read field0.f00009: File does not exist: " + run_dir + "scalar_ic_missing_np"},
      // Words of a reader's own, with the key and its value.
      {"bop_zone", bop_zone.c_str(), 1,
       "boundary_operation: zone index 21 is not a labeled zone. " + sc0 +
           "zone_indices is [3,21], but must be labeled zones of the mesh, 1 to 20"},
      {"force_zone", force_zone.c_str(), 1,
       "force_torque: zone index 21 is not a labeled zone. " + sc0 +
           "zone_id is 21, but must be labeled zones of the mesh, 1 to 20"},
      {"probe_suffix", probe_suffix.c_str(), 1,
       "Unknown file format: \"csvx\". " + sc0 +
           "output_file is \"probes.csvx\", but must be a csv file (suffix \"csv\") in this "
           "build"},
      {"probe_upper", probe_upper.c_str(), 1,
       "Unknown file format: \"CSV\". " + sc0 +
           "output_file is \"p.CSV\", but must be a csv file (suffix \"csv\") in this build"},
      {"bop_upper", bop_upper.c_str(), 1,
       "Unknown file format: \"CSV\". " + sc0 +
           "output_filename is \"bop.CSV\", but must be a csv file (suffix \"csv\")"},
      {"flux_nan", flux_nan.c_str(), 1,
       "Unknown file format: \"NaN\". " + sc0 +
           "output_filename is \"NaN\", but must be a csv file (suffix \"csv\")"},
      // A constant or a zone that a setting names, whose stop names the setting.
      {"zone_constant_fraction", R"({"constants": [{"name": "z", "value": [4.5]}],
          "fluid": {"boundary_conditions": [
          {"type": "velocity_value", "zone_indices": "z", "value": [1.0, 0.0, 0.0]},
          {"type": "no_slip", "zone_indices": [1, 2, 3, 5, 6]}]}})", 1,
       "json_get_or_lookup_integer_array: Value retrieved from registry entry 'z' is not an "
       "integer array. " + bc0 + "zone_indices is \"z\" (= [4.5]), but must be an array of "
       "integers, or the name of a constant whose values are all integers"},
      {"scalar_ic_zone_renamed", scalar_ic_zone_renamed.c_str(), 1,
       "Point zone lft could not be found in the registry. Parameter "
       "case.scalar.initial_condition.zone_name is \"lft\", but must be the name of a point "
       "zone (case.point_zones defines left)"},
      {"subset_renamed", subset_renamed.c_str(), 1,
       "Point zone lft could not be found in the registry. Parameter "
       "case.point_zones[1].subsets[1].name is \"lft\", but must be the name of a zone built "
       "before it: those that combine none, then the combined ones in their order (built so "
       "far: left)"},
      {"ale_stiffness", ale_stiffness.c_str(), 1,
       "ALE: stiffness_type must be 'built-in'. Parameter "
       "case.fluid.ale.solver.mesh_stiffness.type is \"bogus\", but must be \"built-in\""},
      {"derivative_blank", derivative_blank.c_str(), 1,
       sc0 + "computed_field is \"\", but must be a field name, not blank"},
      {"subsampler_blank", subsampler_blank.c_str(), 1,
       sc0 + "output_filename is \"\", but must be a file name, not blank: the subsampled "
             "fields are written to files of their own"},
      {"restart_mesh_missing", R"({"restart_file": "fluid00000.chkp",
          "restart_mesh_file": "nosuch.vmsh"})", 1,
       " *** In case.restart_mesh_file = \"nosuch.vmsh\", the mesh the checkpoint was written "
       "on ***\n *** ERROR: File does not exist: nosuch.vmsh"},
      {"ale_gain", ale_gain.c_str(), 1,
       "Parameter case.fluid.ale.bodies[0].stiff_geom.gain is -1.0, but must be zero or "
       "positive"},
      // A reader's own words after the line naming the list entry it reads.
      {"bc_zone_empty", R"({"fluid": {"boundary_conditions": [
          {"type": "velocity_value", "zone_indices": [4], "value": [1.0, 0.0, 0.0]},
          {"type": "no_slip", "zone_indices": [1, 2, 3, 5, 6, 7]}]}})",
       1, " *** In case.fluid.boundary_conditions[1], of type \"no_slip\" ***\n*** ERROR ***: "
          "Zone index 7 is invalid as this zone has 0 size"},
      {"coriolis_entry", R"({"fluid": {"source_terms": [{"type": "coriolis"}]}})", 1,
       " *** In case.fluid.source_terms[0], of type \"coriolis\" ***\n *** ERROR: Specify "
       "either rotation_vector"},
      {"lpt_diameters", lpt_diameters.c_str(), 1,
       "lpt particle 1 needs a positive diameter and a positive density: " + sc0 +
           "diameters is [-0.01,0.01], but must be positive numbers, one per particle"},
      // Names other settings look an entry up by, and values outside any sense.
      {"constant_blank", R"({"constants": [{"name": "", "value": 100.0}],
          "fluid": {"Re": ""}})", 1,
       "Parameter case.constants[0].name is \"\", but must be a name that is not blank"},
      {"point_zone_blank", R"({"point_zones": [{"name": " ", "geometry": "sphere",
          "center": [0.5, 0.5, 0.5], "radius": 0.2}]})", 1,
       "Parameter case.point_zones[0].name is \" \", but must be a name that is not blank"},
      {"ale_name_blank", ale_name_blank.c_str(), 1,
       "Parameter case.fluid.ale.bodies[0].name is \" \", but must be a name that is not blank"},
      {"sphere_radius", R"({"point_zones": [{"name": "ball", "geometry": "sphere",
          "center": [0.5, 0.5, 0.5], "radius": -0.2}]})", 1,
       "Parameter case.point_zones[0].radius is -0.2, but must be a finite number, 0 or more"},
      {"subset_radius", R"({"point_zones": [{"name": "both", "geometry": "combine",
          "operator": "OR", "subsets": [{"name": "pipe", "geometry": "cylinder",
          "start": [0.5, 0.5, 0.0], "end": [0.5, 0.5, 1.0], "radius": -0.2}]}]})", 1,
       "Parameter case.point_zones[0].subsets[0].radius is -0.2, but must be a finite number, "
       "0 or more"},
      {"brinkman_reversed", brinkman_reversed.c_str(), 1,
       st0 + "limits is [100.0,0.0], but must be finite numbers, 0 or more, the first at most "
             "the second (the permeability in the fluid, in the solid)"},
      {"brinkman_negative", brinkman_negative.c_str(), 1,
       st0 + "limits is [-1.0,100.0], but must be finite numbers, 0 or more"},
      {"ale_step_times", ale_step_times.c_str(), 1,
       "Parameter case.fluid.ale.bodies[0].rotation.step_control_times is "
       "[0.0,0.02,0.01,0.03], but must be 4 times, each at least the one before"},
      // Their edges run.
      {"sphere_radius_zero", R"({"point_zones": [{"name": "ball", "geometry": "sphere",
          "center": [0.55, 0.55, 0.55], "radius": 0.0}]})", 0,
       "Point zone ball of case.point_zones holds no point of the mesh"},
      // A list a component counts per entry holds each entry once.
      {"bop_repeat", bop_repeat.c_str(), 1,
       sc0 + "zone_indices is [3,4,4], but must be labeled zones, each listed once (4 is "
             "listed twice)"},
      {"flux_repeat", flux_repeat.c_str(), 1,
       sc0 + "zone_indices is [4,4], but must be labeled zones, each listed once (4 is listed "
             "twice)"},
      {"writer_repeat", writer_repeat.c_str(), 1,
       sc0 + R"(fields is ["u","u"], but must be a list of one or more field names, each )"
             R"(listed once (u is listed twice))"},
      {"average_repeat", average_repeat.c_str(), 1,
       sc0 + R"(fields is ["u","v","u"], but must be a list of one or more field names, )"
             R"(each listed once (u is listed twice))"},
      {"user_stats_repeat", user_stats_repeat.c_str(), 1,
       sc0 + R"(fields is ["u","u"], but must be a list of one or more field names, each )"
             R"(listed once (u is listed twice))"},
      // A value of another kind is never ignored, null included: a key read through it stops.
      {"preview_true", preview_true.c_str(), 1,
       "Parameter case.fluid.ale.mesh_preview is true, but must be an object: "
       "case.fluid.ale.mesh_preview.enabled is read from it"},
      {"preview_number", preview_number.c_str(), 1,
       "Parameter case.fluid.ale.mesh_preview is 1, but must be an object"},
      {"preview_text", preview_text.c_str(), 1,
       "Parameter case.fluid.ale.mesh_preview is \"abc\", but must be an object"},
      {"preview_list", preview_list.c_str(), 1,
       "Parameter case.fluid.ale.mesh_preview is [], but must be an object"},
      {"preview_null", ale_plain.c_str(), 1,
       "Parameter case.fluid.ale.mesh_preview is null, but must be an object",
       null_at("fluid.ale.mesh_preview")},
      {"stiffness_true", stiffness_true.c_str(), 1,
       "Parameter case.fluid.ale.solver.mesh_stiffness is true, but must be an object: "
       "case.fluid.ale.solver.mesh_stiffness.type is read from it"},
      {"stiffness_number", stiffness_number.c_str(), 1,
       "Parameter case.fluid.ale.solver.mesh_stiffness is 1, but must be an object"},
      {"stiffness_text", stiffness_text.c_str(), 1,
       "Parameter case.fluid.ale.solver.mesh_stiffness is \"abc\", but must be an object"},
      {"stiffness_list", stiffness_list.c_str(), 1,
       "Parameter case.fluid.ale.solver.mesh_stiffness is [], but must be an object"},
      {"stiffness_null", ale_solver.c_str(), 1,
       "Parameter case.fluid.ale.solver.mesh_stiffness is null, but must be an object",
       null_at("fluid.ale.solver.mesh_stiffness")},
      {"stiffness_one", stiffness_one.c_str(), 1,
       "Parameter case.fluid.ale.solver.mesh_stiffness is [1], but must be an object"},
      {"stiffness_word", stiffness_word.c_str(), 1,
       "Parameter case.fluid.ale.solver.mesh_stiffness is [\"x\"], but must be an object"},
      {"ale_solver_null", ale_plain.c_str(), 1,
       "Parameter case.fluid.ale.solver is null, but must be an object",
       null_at("fluid.ale.solver")},
      {"ale_preconditioner_null", ale_solver.c_str(), 1,
       "Parameter case.fluid.ale.solver.preconditioner is null, but must be an object",
       null_at("fluid.ale.solver.preconditioner")},
      {"runtime_statistics_null", "{}", 1,
       "Parameter case.runtime_statistics is null, but must be an object",
       null_at("runtime_statistics")},
      {"coarse_grid_null", R"({"fluid": {"pressure_solver": {"preconditioner": {"type": "phmg",
          "coarse_grid": {"levels": 3}}}}})",
       1, "Parameter case.fluid.pressure_solver.preconditioner.coarse_grid is null, but must be "
          "an object",
       null_at("fluid.pressure_solver.preconditioner.coarse_grid")},
      {"brinkman_filter_null", brinkman_filter_null.c_str(), 1,
       st0 + "filter is null, but must be an object"},
      {"test_filter_null", test_filter_null.c_str(), 1,
       sc0 + "test_filter is null, but must be an object"},
      {"interpolation_null", interpolation_null.c_str(), 1,
       sc0 + "interpolation is null, but must be an object"},
      {"nut_blank", R"({"fluid": {"full_stress_formulation": true, "nut_field": "",
          "velocity_solver": {"type": "coupled_cg"}}})",
       1, R"(Parameter case.fluid.nut_field is "", but must be the name of a field, not blank)"},
      {"scalar_nut_blank", scalar_nut_blank.c_str(), 1,
       R"(Parameter case.scalar.alphat.nut_field is "   ", but must be the name of a field, )"
       R"(not blank)"},
      {"scalars_nut_blank", scalars_nut_blank.c_str(), 1,
       R"(Parameter case.scalars[0].alphat.nut_field is "", but must be the name of a field)"},
      {"user_number", R"({"user": 5})", 1, "Parameter case.user is 5, but must be an object"},
      // A key that names a field names one of the right owner, and a zone one of the mesh.
      {"buoyancy_u", buoyancy_u.c_str(), 1,
       "Boussinesq term: scalar_field u is registered by the fluid, not by a scalar; its "
       "scalars: temperature. " + st0 +
           R"(scalar_field is "u", but must be the name of a scalar of the case)"},
      {"buoyancy_p", buoyancy_p.c_str(), 1,
       "Boussinesq term: scalar_field p is registered by the fluid, not by a scalar; its "
       "scalars: temperature. " + st0 + R"(scalar_field is "p")"},
      {"wall_zone", wall_zone.c_str(), 1,
       "lpt: zone index 7 is not a labeled zone of the mesh. Parameter "
       "case.fluid.wall_zone_indices is [4,7], but must be labeled zones of the mesh"},
      // A mesh preview reports the keys it did not read, as a run does.
      {"preview_start_typo", preview_start_typo.c_str(), 0,
       "case.fluid.ale.mesh_preview.start_tme is not read; did you mean "
       "case.fluid.ale.mesh_preview.start_time?"},
      {"preview_freq_typo", preview_freq_typo.c_str(), 0,
       "case.fluid.ale.mesh_preview.output_frq is not read"},
      {"preview_extra", preview_extra.c_str(), 0, "case.zzextra is not read."},
      // What the checks leave alone: distinct zones, a preview of right settings.
      {"bop_two_zones", bop_two_zones.c_str(), 0, "Zone indices: 3, 4"},
      {"preview_runs", preview_plain.c_str(), 0, "ALE Mesh Preview Finished Successfully."},
      // Settings that run, with a warning.
      {"restart_mesh_alone", R"({"restart_mesh_file": "cavity.vmsh",
          "mesh2mesh_tolerance": 1e-3})", 0,
       "case.restart_mesh_file is not read: it serves a restart only (case.restart_file)"},
      {"mesh2mesh_alone", R"({"restart_mesh_file": "cavity.vmsh",
          "mesh2mesh_tolerance": 1e-3})", 0,
       "case.mesh2mesh_tolerance is not read: it serves a restart onto another mesh only"},
      {"gjp_tau", gjp_tau.c_str(), 0, "case.fluid.source_terms[0].tau is not read."},
      {"preview_typo", preview_typo.c_str(), 0,
       "case.fluid.ale.mesh_previw is not read; did you mean case.fluid.ale.mesh_preview?"},
      {"short_lo", bop_lo.c_str(), 0,
       "case.simulation_components[0].lo is not read; did you mean "
       "case.simulation_components[0].log?"},
      {"short_cs", les_cs.c_str(), 0,
       "case.simulation_components[0].cs is not read; did you mean "
       "case.simulation_components[0].c_s?"},
      {"timelimit_fraction", R"({"job_timelimit": "1:00.5"})", 0,
       "case.job_timelimit = \"1:00.5\" is read as 60 s: the job time limit is counted in "
       "whole seconds"},
      {"step_overshoot", R"({"time": {"timestep": 0.03}})", 0,
       "case.time.timestep = 0.03 does not divide the run's interval case.time.end_time - "
       "case.time.start_time = 0.05: the run ends after 2 steps at t = 0.06, not at end_time"},
      {"reversed_box", R"({"point_zones": [{"name": "kick", "geometry": "box",
          "x_bounds": [2.5, 0.5], "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0]}],
          "fluid": {"initial_condition": {"type": "point_zone", "base_value": [0.0, 0.0, 0.0],
          "zone_value": [1.0, 0.0, 0.0], "zone_name": "kick"}}})",
       0, "Point zone kick of case.point_zones holds only the 72 points on its bounds: its "
          "x_bounds [2.5,0.5] are reversed (the first value must be the smaller)"},
      {"empty_box", R"({"point_zones": [{"name": "far", "geometry": "box",
          "x_bounds": [2.5, 3.5], "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0]}],
          "fluid": {"initial_condition": {"type": "point_zone", "base_value": [0.0, 0.0, 0.0],
          "zone_value": [1.0, 0.0, 0.0], "zone_name": "far"}}})",
       0, "Point zone far of case.point_zones holds no point of the mesh"},
  };
}

// What the set-up can tell would stop the first steps: a table output named for another
// format, an LES model without the fields it reads, values whose derived quantities are not
// finite numbers, a start state the first step refuses. Each stops before any file is written.
std::vector<mutation> seen_at_set_up() {
  // Joins a patch for the fluid or the scalars with one component. Since a merge replaces lists, a
  // simulation_components list in the first patch would be lost; a patch with two components is
  // put together by appending instead.
  const auto with_component = [](const char* patch, const char* entry) {
    json_file p = json_file::parse(patch);
    p.merge_patch(json_file::parse(component(entry)));
    return p.dump();
  };
  // Makes the smallest valid entry for each kind of table output, so the file's suffix is the one
  // thing wrong. The types it knows are probes and boundary_flux; anything else gets the keys of a
  // boundary_operation.
  const auto table_file = [](const char* type, const char* key, const char* name) {
    json_file c = json_file::parse(std::string(R"({"type": ")") + type +
                                   R"(", "zone_indices": [1]})");
    if (std::string(type) == "probes") {
      // Replaces the entry whole rather than adding to it, because probes take no zone_indices,
      // and the leftover key would be one more thing to report.
      c = json_file::parse(R"({"type": "probes", "fields": ["u"],
          "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]}]})");
    } else if (std::string(type) == "boundary_flux") {
      c["field_names"] = json_file::parse(R"(["u", "v", "w"])");
    } else {
      c["field_name"] = "u";
      c["operations"] = json_file::parse(R"(["integral"])");
    }
    // The key is an argument because probes name their file in output_file and the two boundary
    // outputs in output_filename.
    c[key] = name;
    return component(c.dump().c_str());
  };
  // Suffixes of formats the program does know, for fields, meshes and checkpoints, in the place of
  // a table. The expected words differ from those for an unknown suffix such as "csvx".
  static const std::string bop_fld = table_file("boundary_operation", "output_filename", "bop.fld");
  static const std::string bop_vmsh = table_file("boundary_operation", "output_filename",
                                                 "bop.vmsh");
  static const std::string flux_re2 = table_file("boundary_flux", "output_filename", "flux.re2");
  static const std::string flux_chkp = table_file("boundary_flux", "output_filename",
                                                  "flux.chkp");
  static const std::string probe_fld = table_file("probes", "output_file", "p.fld");
  // A scalar of the given name, every zone held at 0.
  const auto scalar_named = [](const char* name, const char* extra) {
    // Returns the JSON value and not its text, so a caller can merge more into it or take the
    // inner object with ["scalar"] and place several in a scalars list.
    json_file s = json_file::parse(scalar_pe);
    s["scalar"]["Pe"] = 10.0;
    s["scalar"]["name"] = name;
    s["scalar"]["boundary_conditions"] = json_file::parse(
        R"([{"type": "dirichlet", "value": 0.0, "zone_indices": [1, 2, 3, 4, 5, 6]}])");
    // Merged into the scalar itself, after the defaults. An `extra` of "{}" leaves it as built,
    // and one with an initial_condition of the uniform type changes just its value.
    s["scalar"].merge_patch(json_file::parse(extra));
    return s;
  };
  // Names neither the temperature nor the subgrid energy field. The rows show the names it looks
  // for then, "temperature" and "TKE", so a case with scalars of those names needs no further
  // keys.
  const char* const deardorff = R"({"type": "les_model", "model": "deardorff", "T0": 1.0,
      "g": [0.0, 0.0, -9.81]})";
  static const std::string deardorff_tke =
      with_component(scalar_named("temperature", "{}").dump().c_str(), deardorff);
  static const std::string deardorff_temperature = [&] {
    // The reverse of the row above: here TKE is present and the temperature is absent. Each row
    // lacks one of the two scalars the model reads, so the two checks are told apart.
    json_file l;
    l["scalars"] = json_file::array({scalar_named("TKE", "{}")["scalar"]});
    return with_component(l.dump().c_str(), deardorff);
  }();
  static const std::string boussinesq_tiny = [&] {
    json_file p = scalar_named("temperature", "{}");
    // The inverse of 1e-320 would be 1e320, beyond the largest double of about 1.8e308, so the
    // default beta would be infinite. The row boussinesq_small uses 1e-300, whose inverse 1e300 is
    // finite, and must run.
    p.merge_patch(json_file::parse(fluid_sources(R"([{"type": "boussinesq",
        "g": [0.0, -1.0, 0.0], "reference_value": 1e-320}])")));
    return p.dump();
  }();
  // Zero and 1e-320 are refused by one rule, a positive finite number with a finite inverse. The
  // field "nut" does not exist in these cases, and the rows expect the stop on Pr_t.
  static const std::string pr_t_zero = scalar_named("s", R"({"alphat": {"nut_dependency": true,
      "Pr_t": 0.0, "nut_field": "nut"}})").dump();
  static const std::string pr_t_tiny = scalar_named("s", R"({"alphat": {"nut_dependency": true,
      "Pr_t": 1e-320, "nut_field": "nut"}})").dump();
  static const std::string deardorff_fields = [&] {
    json_file l;
    // Both scalars the model needs, the energy with a positive start value. This is the valid form
    // that shows the checks above do not refuse a proper case.
    l["scalars"] = json_file::array({scalar_named("temperature", "{}")["scalar"],
                                     scalar_named("TKE", R"({"initial_condition": {
                                         "type": "uniform", "value": 0.01}})")["scalar"]});
    return with_component(l.dump().c_str(), deardorff);
  }();
  static const std::string boussinesq_small = [&] {
    json_file p = scalar_named("temperature", "{}");
    p.merge_patch(json_file::parse(fluid_sources(R"([{"type": "boussinesq",
        "g": [0.0, -1.0, 0.0], "reference_value": 1e-300}])")));
    return p.dump();
  }();
  static const std::string pr_t_small = [&] {
    json_file p = scalar_named("s", R"({"alphat": {"nut_dependency": true, "Pr_t": 1e-3,
        "nut_field": "nut"}})");
    // Adds the model that makes the field "nut" the scalar reads. Without it the row would stop on
    // the absent field and say nothing about the small Pr_t.
    p.merge_patch(json_file::parse(component(R"({"type": "les_model", "model": "smagorinsky"})")));
    return p.dump();
  }();
  // The deardorff model beside its two scalars, with the given settings of its own.
  const auto deardorff_with = [&](const char* settings) {
    json_file entry = json_file::parse(deardorff);
    entry.merge_patch(json_file::parse(settings));
    json_file l;
    l["scalars"] = json_file::array({scalar_named("temperature", "{}")["scalar"],
                                     scalar_named("TKE", R"({"initial_condition": {
                                         "type": "uniform", "value": 0.01}})")["scalar"]});
    return with_component(l.dump().c_str(), entry.dump().c_str());
  };
  // "nut" is the name the model's viscosity field has when none is given. The clash is thus
  // between a key in the case and a default, and the message names both keys.
  static const std::string deardorff_nut = deardorff_with(R"({"TKE_alphat_field": "nut"})");
  // Three keys with one name. The expected stop is about the second of them and points to the
  // first; the third is not reported, since one stop ends the run.
  static const std::string deardorff_x = deardorff_with(R"({"temperature_alphat_field": "x",
      "TKE_alphat_field": "x", "TKE_source_field": "x"})");
  static const std::string deardorff_blank = deardorff_with(R"({"TKE_source_field": " "})");
  static const std::string deardorff_delta = deardorff_with(
      R"({"temperature_alphat_field": "les_delta"})");
  static const std::string deardorff_scalar = deardorff_with(R"({"TKE_source_field": "TKE"})");
  // Four names that differ from each other and from the defaults. The run has to finish, which
  // shows that the fields are found under the names given.
  static const std::string deardorff_named = deardorff_with(R"({"nut_field": "nu_t",
      "temperature_alphat_field": "a_T", "TKE_alphat_field": "a_k",
      "TKE_source_field": "src_k"})");
  // A scalar's conductivity field takes the name of another scalar.
  static const std::string scalar_lambda_taken = [&] {
    // The scalar "s" makes a field s_lambda for its conductivity, and the first scalar is itself
    // called s_lambda. Neither name is wrong alone, so the message lists the fields that come with
    // the name "s".
    json_file l;
    l["scalars"] = json_file::array({scalar_named("s_lambda", "{}")["scalar"],
                                     scalar_named("s", "{}")["scalar"]});
    return l.dump();
  }();
  // Fields a part always makes, named by a part set up before it or after it.
  const char* const smagorinsky = R"({"type": "les_model", "model": "smagorinsky"})";
  // With an les_model in the case the name les_delta is taken. The next row has the same scalar
  // without the model and must run, so a name is refused for the parts that are present and not in
  // general.
  static const std::string scalar_les_delta =
      with_component(scalar_named("les_delta", "{}").dump().c_str(), smagorinsky);
  static const std::string scalar_les_delta_alone = scalar_named("les_delta", "{}").dump();
  static const std::string derivative_then_les = [&] {
    // The component that wants the name comes before the model that makes the field, and the row
    // below has them the other way round. Both must stop, but the wording differs: each names the
    // part that registered the field first and the entry it belongs to.
    json_file p = json_file::parse(component(R"({"type": "derivative", "field": "u",
        "direction": "x", "computed_field": "les_delta"})"));
    p["simulation_components"].push_back(json_file::parse(smagorinsky));
    return p.dump();
  }();
  static const std::string les_then_derivative = [&] {
    json_file p = json_file::parse(component(smagorinsky));
    p["simulation_components"].push_back(json_file::parse(R"({"type": "derivative",
        "field": "u", "direction": "x", "computed_field": "les_delta"})"));
    return p.dump();
  }();
  static const std::string scalar_wm_x = [&] {
    // The moving mesh makes a field wm_x. The scalar is merged in beside the fluid's settings, and
    // as the two patches have different keys at the top neither overwrites the other.
    json_file p = json_file::parse(ale_body("{}"));
    p.merge_patch(scalar_named("wm_x", "{}"));
    return p.dump();
  }();
  static const std::string scalar_wm_x_alone = scalar_named("wm_x", "{}").dump();
  static const std::string derivative_then_stats = [&] {
    // A name with a "/" is a valid field name, and this one is what the user_stats component after
    // it calls its mean of u.
    json_file p = json_file::parse(component(R"({"type": "derivative", "field": "u",
        "direction": "x", "computed_field": "user_stats/mean_u"})"));
    p["simulation_components"].push_back(
        json_file::parse(R"({"type": "user_stats", "fields": ["u"]})"));
    return p.dump();
  }();
  static const std::string subsamplers_one_name = [&] {
    json_file p = json_file::parse(component(R"({"type": "field_subsampler",
        "source_fields": ["u"], "polynomial_order": 1, "output_filename": "a"})"));
    // A copy of the first subsampler with another output file. With one file for both, the stop
    // would be about the file; with two, what is left in common is the name their fields start
    // with.
    json_file second = p["simulation_components"][0];
    second["output_filename"] = "b";
    p["simulation_components"].push_back(second);
    return p.dump();
  }();
  static const std::string scalar_brinkman = [&] {
    // The Brinkman term makes a field brinkman_indicator, and the scalar takes that name. The
    // limits and the penalty are valid so that the term itself is not refused.
    json_file p = json_file::parse(fluid_sources(R"([{"type": "brinkman",
        "limits": [0.0, 100.0], "penalty": 1.0}])"));
    p.merge_patch(scalar_named("brinkman_indicator", "{}"));
    return p.dump();
  }();
  static const std::string scalar_tau = [&] {
    json_file p = json_file::parse(wall_model(R"({"model": "spalding", "kappa": 0.41,
        "B": 5.2})"));
    p.merge_patch(scalar_named("tau", "{}"));
    return p.dump();
  }();
  // Names of fields a part reads, given blank.
  static const std::string deardorff_no_temperature =
      deardorff_with(R"({"temperature_field": ""})");
  static const std::string deardorff_no_tke = deardorff_with(R"({"TKE_field": " "})");
  static const std::string scalar_alphat_blank = scalar_named("s", R"({"alphat": {
      "nut_dependency": false, "alphat_field": ""}})").dump();
  // Bodies whose base shapes are one file, beside two that are not.
  static const std::string bodies_one_name = ale_two_bodies("piston", "piston");
  static const std::string body_total = ale_two_bodies("wall", "total");
  static const std::string bodies_two_names = ale_two_bodies("wall", "piston");
  // Other files of the set-up: the boundary codes, and the sampling heights two wall models
  // share.
  static const std::string codes_taken = R"({"output_boundary": true,
      "fluid": {"output_filename": "bdry"}})";
  static const std::string two_wall_models = [] {
    json_file p = json_file::parse(wall_model(R"({"model": "spalding", "kappa": 0.41,
        "B": 5.2})"));
    // A reference to the list inside the patch. It stays valid while entries are appended, whereas
    // a reference to one of the entries might not.
    json_file& bcs = p["fluid"]["boundary_conditions"];
    // Copied before the zones of the first entry are changed, so both entries have the same model
    // settings. Their zones, 1 and 2 and then 3, 5 and 6, are the walls the single entry covered,
    // and the lid keeps zone 4.
    json_file second = bcs[0];
    bcs[0]["zone_indices"] = json_file::array({1, 2});
    second["zone_indices"] = json_file::array({3, 5, 6});
    bcs.push_back(second);
    return p.dump();
  }();
  static const std::string les_nut_blank = component(R"({"type": "les_model",
      "model": "smagorinsky", "nut_field": ""})");
  static const std::string les_nut_delta = component(R"({"type": "les_model",
      "model": "vreman", "nut_field": "les_delta"})");
  static const std::string test_filter_number = component(R"({"type": "les_model",
      "model": "dynamic_smagorinsky", "test_filter": 1.5})");
  static const std::string wall_zone_twice = [] {
    json_file p = json_file::parse(component(R"({"type": "lagrangian_particles",
        "coordinates": [0.5, 0.5, 0.5], "inertia": true, "velocities": [0.0, 0.0, 0.0],
        "diameters": [0.1], "densities": [1.0]})"));
    // Zones 1 and 2 exist, so the repeated 1 is the sole mistake. It is a list of the fluid's that
    // the particles use, which is why the patch has both parts.
    p["fluid"]["wall_zone_indices"] = json_file::array({1, 1, 2});
    return p.dump();
  }();
  static const std::string ale_zone_twice = ale_body(R"({"zone_indices": [3, 3]})");
  static const std::string ale_abc = [] {
    json_file p = json_file::parse(ale_body("{}"));
    // A name that is no known checkpoint format at all. With a moving wall the expected stop is
    // the one that tells which format ALE accepts.
    p["checkpoint_format"] = "abc";
    return p.dump();
  }();
  static const std::string scalar_cp_tiny = scalar_with("1.0", "1e-320");
  // The conductivity 1e300 and the heat capacity 1e-10 are both acceptable numbers, but their
  // ratio is 1e310, beyond the range of a double. The check therefore has to look at the quotient
  // and not just at each value.
  static const std::string scalar_diffusivity = scalar_with("1e300", "1e-10");
  static const std::string scalar_cp_small = [] {
    // Both values are tiny, yet 1 / 1e-300 is finite and the diffusivity is 1e-300 / 1e-300 = 1.
    // The row must run, so its scalar also gets conditions on the six zones.
    json_file p = json_file::parse(scalar_with("1e-300", "1e-300"));
    p["scalar"]["boundary_conditions"] = json_file::parse(
        R"([{"type": "dirichlet", "value": 0.0, "zone_indices": [1, 2, 3, 4, 5, 6]}])");
    return p.dump();
  }();
  const std::string sc0 = "Parameter case.simulation_components[0].";
  // Starts with the quote that closes the file's name, so it follows directly on the name:
  // "output_filename is \"bop.fld" + csv. The probes' row adds " in this build" behind it.
  const std::string csv = "\", but must be a csv file (suffix \"csv\")";
  const std::string finite_inverse = ", but must be a positive finite number whose inverse is "
                                     "finite";
  // The value of rho follows this text as the message prints it, "0.5" or "10000000000.0". In the
  // first row mu / rho is 2e308 and overflows; in the second, 1e-320 / 1e10 is too small for a
  // double and becomes 0, which has no finite inverse.
  const std::string nu_rule = ", but must be a number whose ratio to case.fluid.rho = ";
  // Rows that stop and, beside them, the nearest forms that must run. The latter expect "Normal
  // end.", printed once in the log; they keep a check from being made stricter than the quantity
  // it protects.
  return {
      {"bop_fld", bop_fld.c_str(), 1,
       "Invalid output data. " + sc0 + "output_filename is \"bop.fld" + csv},
      {"bop_vmsh", bop_vmsh.c_str(), 1,
       "Invalid output data. " + sc0 + "output_filename is \"bop.vmsh" + csv},
      {"flux_re2", flux_re2.c_str(), 1,
       "Invalid output data. " + sc0 + "output_filename is \"flux.re2" + csv},
      {"flux_chkp", flux_chkp.c_str(), 1,
       "Invalid output data. " + sc0 + "output_filename is \"flux.chkp" + csv},
      {"probe_fld", probe_fld.c_str(), 1,
       "Invalid data. Expected csv_file_t or hdf5_file_t. " + sc0 + "output_file is \"p.fld" +
           csv + " in this build"},
      {"deardorff_tke", deardorff_tke.c_str(), 1,
       "Field TKE could not be found in the registry: " + sc0 +
           "TKE_field is \"TKE\", but must be the name of a scalar of the case, its subgrid "
           "kinetic energy"},
      {"deardorff_temperature", deardorff_temperature.c_str(), 1,
       "Field temperature could not be found in the registry: " + sc0 +
           "temperature_field is \"temperature\", but must be the name of a scalar of the case, "
           "its temperature"},
      {"boussinesq_tiny", boussinesq_tiny.c_str(), 1,
       "Boussinesq term: beta defaults to 1 / reference_value, which is not finite: Parameter "
       "case.fluid.source_terms[0].reference_value is 1e-320, but must be a number whose "
       "inverse is finite, or give beta"},
      {"rho_tiny", R"({"fluid": {"Re": null, "mu": 0.01, "rho": 1e-320}})", 1,
       "Parameter case.fluid.rho is 1e-320" + finite_inverse},
      {"mu_over_rho", R"({"fluid": {"Re": null, "mu": 1e308, "rho": 0.5}})", 1,
       "Parameter case.fluid.mu is 1e+308" + nu_rule + "0.5, the kinematic viscosity mu / rho, "
       "is a positive finite number whose inverse is finite"},
      {"mu_under_rho", R"({"fluid": {"Re": null, "mu": 1e-320, "rho": 1e10}})", 1,
       "Parameter case.fluid.mu is 1e-320" + nu_rule + "10000000000.0"},
      {"pr_t_zero", pr_t_zero.c_str(), 1, "Parameter case.scalar.alphat.Pr_t is 0.0" + finite_inverse},
      {"pr_t_tiny", pr_t_tiny.c_str(), 1,
       "Parameter case.scalar.alphat.Pr_t is 1e-320" + finite_inverse},
      {"target_cfl_tiny", R"({"time": {"variable_timestep": true, "target_cfl": 1e-320}})", 1,
       "Parameter case.time.target_cfl is 1e-320" + finite_inverse},
      // The first step's own checks, made before the step-0 files are written.
      {"start_1e308", R"({"fluid": {"initial_condition": {"type": "uniform",
          "value": [1e308, 0.0, 0.0]}}})",
       1, "CFL: NaN after step 0 at t = 0.0000000E+00: the flow field holds values that are not "
          "numbers"},
      {"start_1e200", R"({"fluid": {"initial_condition": {"type": "uniform",
          "value": [1e200, 0.0, 0.0]}}})",
       1, "The CFL number 4.0000000E+198 of step 1 is above 1E+04: the run has blown up and its "
          "state is no longer a solution. A step the flow runs stably at keeps its CFL number "
          "near 1: lower case.time.timestep (now 0.01), or set case.time.variable_timestep true "
          "to adapt the step to case.time.target_cfl"},
      // Stops that once ended one rank with the launcher's report of a signal.
      {"start_time_object", R"({"time": {"start_time": {}}})", 1,
       "Parameter start_time is neither a real nor a string. case.time.start_time holds {}."},
      {"point_zone_twice", R"({"point_zones": [
          {"name": "kick", "geometry": "box", "x_bounds": [0.0, 0.5], "y_bounds": [0.0, 1.0],
           "z_bounds": [0.0, 1.0]},
          {"name": "kick", "geometry": "sphere", "center": [0.5, 0.5, 0.5], "radius": 0.1}]})",
       1, "Parameter case.point_zones[1].name is \"kick\", but must be unique"},
      {"projection_2e9", R"({"fluid": {"velocity_solver": {"projection_space_size": 2000000000}}})",
       1, "Parameter case.fluid.velocity_solver.projection_space_size = 2000000000 ("},
      // Writers without a file of their own go out with the fluid's files: their schedule is
      // not read, and the log says so.
      {"lambda2_schedule", R"({"simulation_components": [{"type": "lambda2",
          "output_control": "tsteps", "output_value": 2}]})",
       0, "case.simulation_components[0].output_value is not read: without output_filename the "
          "fields are written with the fluid's files, on its schedule (case.fluid.output_control)"},
      {"les_never", R"({"simulation_components": [{"type": "les_model", "model": "smagorinsky",
          "output_control": "never", "output_value": 3}]})",
       0, "case.simulation_components[0].output_control is not read: without output_filename"},
      // Their right forms run as before.
      {"deardorff_fields", deardorff_fields.c_str(), 0, "Normal end."},
      // The fields of one part take names of their own, none blank; those of a part and
      // another's differ too.
      {"deardorff_nut", deardorff_nut.c_str(), 1,
       sc0 + "TKE_alphat_field is \"nut\", but must be a name no other field of its part has: "
             "\"nut\" is given in case.simulation_components[0].nut_field already"},
      {"deardorff_x", deardorff_x.c_str(), 1,
       sc0 + "TKE_alphat_field is \"x\", but must be a name no other field of its part has: "
             "\"x\" is given in case.simulation_components[0].temperature_alphat_field "
             "already"},
      {"deardorff_blank", deardorff_blank.c_str(), 1,
       sc0 + "TKE_source_field is \" \", but must be a field name, not blank"},
      {"deardorff_delta", deardorff_delta.c_str(), 1,
       sc0 + "temperature_alphat_field is \"les_delta\", but must be a name no other field of "
             "its part has: the part always makes a field \"les_delta\""},
      {"deardorff_scalar", deardorff_scalar.c_str(), 1,
       "Field TKE is already registered by the scalar TKE. " + sc0 +
           "TKE_source_field is \"TKE\", but must be a name no other field has"},
      {"scalar_lambda_taken", scalar_lambda_taken.c_str(), 1,
       "Field s_lambda is already registered by the scalar s_lambda. Parameter "
       "case.scalars[1].name is \"s\", but must be a name whose fields s_lambda, s_lambda_tot "
       "and s_cp no other part has"},
      {"les_nut_blank", les_nut_blank.c_str(), 1,
       sc0 + "nut_field is \"\", but must be a field name, not blank"},
      {"les_nut_delta", les_nut_delta.c_str(), 1,
       sc0 + "nut_field is \"les_delta\", but must be a name no other field of its part has: "
             "the part always makes a field \"les_delta\""},
      {"deardorff_named", deardorff_named.c_str(), 0, "Normal end."},
      // A field a part always makes is no name for another part's, whichever comes first;
      // without that part in the case the name is free.
      {"scalar_les_delta", scalar_les_delta.c_str(), 1,
       "Field les_delta is already registered by the scalar les_delta. Parameter "
       "case.scalar.name is \"les_delta\", but must be a name no other field has: "
       "\"les_delta\" is always a field of the LES models"},
      {"scalar_les_delta_alone", scalar_les_delta_alone.c_str(), 0, "Normal end."},
      {"derivative_then_les", derivative_then_les.c_str(), 1,
       "Field les_delta is already registered by case.simulation_components[0]. " + sc0 +
           "computed_field is \"les_delta\", but must be a name no other field has: "
           "\"les_delta\" is always a field of the LES models"},
      {"les_then_derivative", les_then_derivative.c_str(), 1,
       "Field les_delta is already registered by the LES models. Parameter "
       "case.simulation_components[1].computed_field is \"les_delta\", but must be a name no "
       "other field has"},
      {"scalar_wm_x", scalar_wm_x.c_str(), 1,
       "Field wm_x is already registered by the moving mesh. Parameter case.scalar.name is "
       "\"wm_x\", but must be a name no other field has"},
      {"scalar_wm_x_alone", scalar_wm_x_alone.c_str(), 0, "Normal end."},
      {"derivative_then_stats", derivative_then_stats.c_str(), 1,
       sc0 + "computed_field is \"user_stats/mean_u\", but must be a name no other field has: "
             "\"user_stats/mean_u\" is always a field of the statistics user_stats"},
      {"subsamplers_one_name", subsamplers_one_name.c_str(), 1,
       "Field field_subsampler/u is already registered by case.simulation_components[0]: "
       "case.simulation_components[1] cannot have a field of that name"},
      {"scalar_brinkman", scalar_brinkman.c_str(), 1,
       "Field brinkman_indicator is already registered by the Brinkman terms. Parameter "
       "case.scalar.name is \"brinkman_indicator\""},
      {"scalar_tau", scalar_tau.c_str(), 1,
       "Field tau is already registered by the wall models. Parameter case.scalar.name is "
       "\"tau\""},
      // A field a part reads is named.
      {"deardorff_no_temperature", deardorff_no_temperature.c_str(), 1,
       sc0 + "temperature_field is \"\", but must be a field name, not blank"},
      {"deardorff_no_tke", deardorff_no_tke.c_str(), 1,
       sc0 + "TKE_field is \"\", but must be a field name, not blank"},
      {"scalar_alphat_blank", scalar_alphat_blank.c_str(), 1,
       "Parameter case.scalar.alphat.alphat_field is \"\", but must be a field name, not "
       "blank"},
      {"fluid_name_blank", R"({"fluid": {"name": ""}})", 1,
       "Parameter case.fluid.name is \"\", but must be a name that is not blank"},
      // Two bodies whose base shapes are one file; two of names of their own run.
      {"bodies_one_name", bodies_one_name.c_str(), 1,
       "Two outputs write the file out/phi_piston0.f00000, each over the other's: give each "
       "its own file name (case.fluid.ale.bodies[0].name and case.fluid.ale.bodies[1].name)"},
      {"body_total", body_total.c_str(), 1,
       "Two outputs write the file out/phi_total0.f00000, each over the other's: give each its "
       "own file name (case.fluid.ale.bodies[1].name and case.fluid.ale.bodies (the sum of "
       "their base shapes))"},
      {"bodies_two_names", bodies_two_names.c_str(), 0, "Normal end."},
      {"codes_taken", codes_taken.c_str(), 1,
       "Two outputs write the file out/bdry0.f00000, each over the other's: give each its own "
       "file name (case.output_boundary and case.fluid.output_filename)"},
      {"two_wall_models", two_wall_models.c_str(), 0, "Normal end."},
      // Stops that name the key the case holds.
      {"test_filter_number", test_filter_number.c_str(), 1,
       sc0 + "test_filter is 1.5, but must be an object"},
      {"ale_abc", ale_abc.c_str(), 1,
       "ALE is not supported with the 'abc' checkpoint format. Please use 'chkp'. Parameter "
       "case.checkpoint_format is \"abc\", but must be \"chkp\" while case.fluid.ale.enabled "
       "is true"},
      // Zone lists hold each zone once.
      {"wall_zone_twice", wall_zone_twice.c_str(), 1,
       "Parameter case.fluid.wall_zone_indices is [1,1,2], but must be each zone once: zone 1 "
       "is listed twice"},
      {"ale_zone_twice", ale_zone_twice.c_str(), 1,
       "Parameter case.fluid.ale.bodies[0].zone_indices is [3,3], but must be each zone once: "
       "zone 3 is listed twice"},
      // A scalar's heat capacity has a finite inverse, its diffusivity lambda / cp is finite.
      {"scalar_cp_tiny", scalar_cp_tiny.c_str(), 1,
       "Parameter case.scalar.cp is 1e-320" + finite_inverse},
      {"scalar_diffusivity", scalar_diffusivity.c_str(), 1,
       "Parameter case.scalar.lambda is 1e+300, but must be a number whose ratio to "
       "case.scalar.cp = 1e-10, the diffusivity lambda / cp, is finite"},
      {"scalar_cp_small", scalar_cp_small.c_str(), 0, "Normal end."},
      {"boussinesq_small", boussinesq_small.c_str(), 0, "Normal end."},
      {"mu_rho_large", R"({"fluid": {"Re": null, "mu": 1e3, "rho": 1e6}})", 0, "Normal end."},
      {"pr_t_small", pr_t_small.c_str(), 0, "Normal end."},
      {"target_cfl_small", R"({"time": {"variable_timestep": true, "target_cfl": 0.05}})", 0,
       "Normal end."},
      {"start_fast", R"({"fluid": {"initial_condition": {"type": "uniform",
          "value": [2.0, 0.0, 0.0]}}})",
       0, "Normal end."},
  };
}

// The files a set-up writes when asked (the boundary codes, the partitions) with `patch`.
std::string with_set_up_files(const std::string& patch) {
  // The patch's own settings stay, with two keys added at the top of the case. A row wrapped in
  // this shows that a stop leaves neither the boundary codes nor the partitions behind, since its
  // folder is compared before and after.
  json_file p = json_file::parse(patch);
  p["output_boundary"] = true;
  p["output_partitions"] = true;
  return p.dump();
}

// A step far beyond a stable one (the cavity at its shipped order 5 from a uniform [1, 0, 0],
// dt 1000: a CFL number of 1.7e4) stops where the flow advects something, naming the keys that
// make the step smaller; a Stokes or frozen flow takes it. Stops at set-up or at the first
// step's checks write none of the set-up's files either.
std::vector<mutation> large_steps_and_set_up_files() {
  const auto at_dt_1000 = [](const char* fluid, const char* extra = "{}") {
    // The end time equals the step, so the run has a single step of 1000. The polynomial order 5
    // overrides the order 2 of case_text(), and the expected CFL number holds for that order and
    // this start velocity alone.
    json_file p = json_file::parse(R"({"numerics": {"polynomial_order": 5},
        "time": {"timestep": 1000.0, "end_time": 1000.0},
        "fluid": {"initial_condition": {"type": "uniform", "value": [1.0, 0.0, 0.0]}}})");
    // The fluid's changes are merged below "fluid" and the extra ones at the top of the case. With
    // the texts "{}" both merges change nothing.
    p["fluid"].merge_patch(json_file::parse(fluid));
    p.merge_patch(json_file::parse(extra));
    return p.dump();
  };
  // A scalar held at 0 on every zone, with or without its advection term.
  const auto scalar = [](const char* advection) {
    // Like the scalar helpers of the other tables, but with the advection flag as its argument,
    // given as the JSON text "true" or "false".
    json_file s = json_file::parse(scalar_pe);
    s["scalar"]["Pe"] = 10.0;
    s["scalar"]["advection"] = json_file::parse(advection);
    s["scalar"]["boundary_conditions"] = json_file::parse(
        R"([{"type": "dirichlet", "value": 0.0, "zone_indices": [1, 2, 3, 4, 5, 6]}])");
    return s.dump();
  };
  static const std::string advected = with_set_up_files(at_dt_1000("{}"));
  // The lower bound on the step is 1000 as well, so the variable step cannot shrink to a stable
  // size. The expected advice therefore includes min_timestep, which the advice for a fixed step
  // does not mention.
  static const std::string variable = at_dt_1000(
      "{}", R"({"time": {"variable_timestep": true, "min_timestep": 1000.0}})");
  // Without the advection term, and with a frozen flow in the next line, the large step is
  // expected to run. The CFL limit must not be applied where the flow advects nothing.
  static const std::string stokes = at_dt_1000(R"({"advection": false})");
  static const std::string frozen = at_dt_1000(R"({"freeze": true})");
  // The flow is frozen, but a scalar is carried by it, so the limit applies again and the same
  // message as for a moving flow is expected. With the scalar's advection off, in the row after
  // it, the run finishes.
  static const std::string frozen_scalar =
      with_set_up_files(at_dt_1000(R"({"freeze": true})", scalar("true").c_str()));
  static const std::string frozen_still_scalar =
      at_dt_1000(R"({"freeze": true})", scalar("false").c_str());
  // A component's mistake, a field listed twice, with the set-up files asked for. The next line
  // does the same with a scalar's mistake, so both kinds of stop are shown to come before those
  // files are written.
  static const std::string probes_twice = with_set_up_files(component(R"({"type": "probes",
      "fields": ["u", "u"], "output_file": "p.csv",
      "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]}]})"));
  static const std::string scalar_cp = with_set_up_files(scalar_with("1.0", "0.0"));
  const auto restart_from = [](const char* name) {
    // The moving wall is included so that its base shape is one more file at stake, beside the
    // boundary codes and the partitions.
    json_file p = json_file::parse(with_set_up_files(ale_body("{}")));
    p["restart_file"] = name;
    return p.dump();
  };
  static const std::string restart_missing = restart_from("nosuch.chkp");
  // The same patch with another name. Its row makes d.chkp a folder beforehand, so the file is
  // found but cannot be read as a checkpoint.
  static const std::string restart_dir = restart_from("d.chkp");
  // The part of the message common to the fixed and the variable step, up to the colon where the
  // advice begins. The number is the one this mesh, order, velocity and step give.
  const std::string too_large =
      "The CFL number 1.7025285E+04 of step 1 is above 1E+04: the run has blown up and its "
      "state is no longer a solution. A step the flow runs stably at keeps its CFL number near "
      "1: ";
  const std::string fixed_keys =
      "lower case.time.timestep (now 1000.0), or set case.time.variable_timestep true to "
      "adapt the step to case.time.target_cfl";
  return {
      {"dt_1000", advected.c_str(), 1, too_large + fixed_keys},
      {"dt_1000_variable", variable.c_str(), 1,
       too_large + "lower case.time.target_cfl (now 0.4) or bound the step by "
                   "case.time.max_timestep, and lower case.time.min_timestep (now 1000.0), "
                   "below which the step does not shrink"},
      {"dt_1000_stokes", stokes.c_str(), 0, "Normal end."},
      {"dt_1000_frozen", frozen.c_str(), 0, "Normal end."},
      // A frozen flow still carries an advected scalar, whose step the CFL number bounds.
      {"dt_1000_frozen_scalar", frozen_scalar.c_str(), 1, too_large + fixed_keys},
      {"dt_1000_frozen_still_scalar", frozen_still_scalar.c_str(), 0, "Normal end."},
      {"set_up_files_component", probes_twice.c_str(), 1,
       "Parameter case.simulation_components[0].fields is [\"u\",\"u\"]"},
      {"set_up_files_scalar", scalar_cp.c_str(), 1,
       "Parameter case.scalar.cp is 0.0, but must be a positive finite number"},
      // The moving mesh's base shape waits as well; the restart's file is looked for first.
      {"set_up_files_restart", restart_missing.c_str(), 1,
       " *** In the restart file nosuch.chkp of case.restart_file, which must be a checkpoint "
       "(.chkp) ***\n *** ERROR: File does not exist: nosuch.chkp"},
      {"set_up_files_restart_dir", restart_dir.c_str(), 1,
       "Error reading checkpoint file d.chkp: Is a directory",
       [](const fs::path& dir) { fs::create_directories(dir / "d.chkp"); }},
  };
}

// Names a case gives, of files and of fields: a control character (a NUL, a tab) in any of
// them, white space alone where a blank name is refused, and file names the file system
// cannot hold stop the set-up naming the key, before any file is written; names of 80
// characters, and names of other letters, run.
std::vector<mutation> names_and_lengths() {
  const auto probes = [](const json_file& file) {
    // These helpers return a component's JSON with the name under test at its file key. They take
    // a json_file so that a text with any characters can be passed on without being written into
    // JSON by hand.
    json_file c = json_file::parse(R"({"type": "probes", "fields": ["u"],
        "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]}]})");
    c["output_file"] = file;
    return c;
  };
  const auto bop = [](const json_file& file) {
    json_file c = json_file::parse(R"({"type": "boundary_operation", "zone_indices": [3],
        "field_name": "u", "operations": ["integral"]})");
    c["output_filename"] = file;
    return c;
  };
  const auto flux = [](const json_file& file) {
    json_file c = json_file::parse(R"({"type": "boundary_flux", "field_names": ["u", "v", "w"],
        "zone_indices": [1]})");
    c["output_filename"] = file;
    return c;
  };
  const auto average = [](const json_file& file) {
    json_file c = json_file::parse(R"({"type": "spatial_average", "fields": ["u"],
        "avg_direction": "x"})");
    c["output_filename"] = file;
    return c;
  };
  const auto writer = [](const json_file& file) {
    json_file c = json_file::parse(R"({"type": "field_writer", "fields": ["u"]})");
    c["output_filename"] = file;
    return c;
  };
  const auto stats = [](const json_file& file) {
    json_file c = json_file::parse(R"({"type": "fluid_stats"})");
    c["output_filename"] = file;
    return c;
  };
  const auto particles = [](const json_file& file) {
    json_file c = json_file::parse(R"({"type": "lagrangian_particles",
        "coordinates": [0.5, 0.5, 0.5], "inertia": false})");
    c["output_filename"] = file;
    return c;
  };
  const auto listed = [](json_file c) {
    // The counterpart of component() for JSON values: the same schedule of one run per step, the
    // same list with one entry, but no text in between. The name under test is escaped once, when
    // the row is made.
    c["compute_control"] = "tsteps";
    c["compute_value"] = 1;
    json_file patch;
    patch["simulation_components"] = json_file::array({c});
    return patch;
  };
  const auto at = [](const char* key) {
    // Returns a function from a value to a patch, the form the table of kinds needs. For keys that
    // stand directly in the case, at("fluid.name")("x") gives {"fluid": {"name": "x"}}.
    return [key](const json_file& v) {
      json_file patch = json_file::object();
      at_path(patch, key) = v;
      return patch;
    };
  };
  const std::string sc0 = "case.simulation_components[0].";
  // Every kind of name: how the case gives it, its key, the suffix its file name takes in the
  // case (nullptr: no file of its own), and the rule a blank one is refused by (nullptr: none;
  // "": not tried here).
  const struct {
    // Forms the last part of the names of the rows made from this kind, as in "nul_probes" or
    // "name_80_writer". It must differ between the kinds, or two rows would share a folder.
    const char* kind;
    std::function<json_file(const json_file&)> patch;
    std::string key;
    // The text is added to the names the case gives, so a table's name still ends in ".csv" and
    // the stop is about the characters or the length. An empty suffix means the case gives a stem.
    // A null also means that the rows on overlong file names are left out.
    const char* suffix;
    // The end of the message expected for a name of white space alone. Null stands for kinds whose
    // message is the one on control characters, and an empty text for a kind where that row is not
    // made.
    const char* blank_rule;
  } kinds[] = {
      {"checkpoint", at("checkpoint_filename"), "case.checkpoint_filename", "",
       "a file stem that is not blank"},
      {"fluid_file", at("fluid.output_filename"), "case.fluid.output_filename", "",
       "a file stem that is not blank"},
      {"probes", [&](const json_file& v) { return listed(probes(v)); }, sc0 + "output_file",
       ".csv", nullptr},
      {"bop", [&](const json_file& v) { return listed(bop(v)); }, sc0 + "output_filename",
       ".csv", nullptr},
      {"flux", [&](const json_file& v) { return listed(flux(v)); }, sc0 + "output_filename",
       ".csv", nullptr},
      {"average", [&](const json_file& v) { return listed(average(v)); },
       sc0 + "output_filename", "", nullptr},
      {"writer", [&](const json_file& v) { return listed(writer(v)); }, sc0 + "output_filename",
       "", nullptr},
      {"stats", [&](const json_file& v) { return listed(stats(v)); }, sc0 + "output_filename",
       "", nullptr},
      {"particles", [&](const json_file& v) { return listed(particles(v)); },
       sc0 + "output_filename", ".csv", nullptr},
      {"fluid_name", at("fluid.name"), "case.fluid.name", nullptr, ""},
      {"scalar_name",
       [](const json_file& v) {
         // The scalar is complete and its six zones are held at 0, so it runs when its name is a
         // good one. The same base is used in the list form below.
         json_file p = json_file::parse(scalar_bcs(R"([{"type": "dirichlet", "value": 0.0,
             "zone_indices": [1, 2, 3, 4, 5, 6]}])"));
         p["scalar"]["name"] = v;
         return p;
       },
       "case.scalar.name", nullptr, "a name that is not blank"},
      {"scalars_name",
       [](const json_file& v) {
         json_file s = json_file::parse(scalar_bcs(R"([{"type": "dirichlet", "value": 0.0,
             "zone_indices": [1, 2, 3, 4, 5, 6]}])"));
         s["scalar"]["name"] = v;
         json_file p;
         p["scalars"] = json_file::array({s["scalar"]});
         return p;
       },
       "case.scalars[0].name", nullptr, nullptr},
      {"nut_field",
       [](const json_file& v) {
         // The fluid reads the field named by nut_field, and the les_model makes one under its
         // default name. The kind serves the rows on control characters and blanks; the row with
         // 80 characters is left out for it, since no part would make a field of that name.
         json_file p = json_file::parse(R"({"fluid": {"full_stress_formulation": true,
             "velocity_solver": {"type": "coupled_cg"}},
             "simulation_components": [{"type": "les_model", "model": "smagorinsky"}]})");
         p["fluid"]["nut_field"] = v;
         return p;
       },
       "case.fluid.nut_field", nullptr, "the name of a field, not blank"},
      {"computed_field",
       [&](const json_file& v) {
         json_file c = json_file::parse(R"({"type": "derivative", "field": "u",
             "direction": "x"})");
         c["computed_field"] = v;
         return listed(c);
       },
       sc0 + "computed_field", nullptr, nullptr},
      {"writer_fields",
       [&](const json_file& v) {
         // The name under test is the second of two, after the valid "u". Messages on this kind
         // show the whole list and say which entry is at fault, counting from 0.
         json_file c = writer("fw");
         c["fields"] = json_file::array({"u", v});
         return listed(c);
       },
       sc0 + "fields", nullptr, nullptr},
      {"body_name",
       [](const json_file& v) {
         // Changes the name in a valid moving wall. With 80 characters the run has to finish
         // although the name becomes part of a file's name.
         json_file p = json_file::parse(ale_body("{}"));
         p["fluid"]["ale"]["bodies"][0]["name"] = v;
         return p;
       },
       "case.fluid.ale.bodies[0].name", nullptr, "a name that is not blank"},
      {"zone_name",
       [](const json_file& v) {
         // The zone is not used by any other setting. Its name is checked all the same, and with a
         // name of 80 characters the run finishes.
         json_file p = json_file::parse(R"({"point_zones": [{"geometry": "box",
             "x_bounds": [0.0, 0.5], "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0]}]})");
         p["point_zones"][0]["name"] = v;
         return p;
       },
       "case.point_zones[0].name", nullptr, "a name that is not blank"},
  };
  std::vector<mutation> rows;
  // Takes the name by value and moves it on, so callers can pass a text they have just put
  // together. made_row() stores it, which the rows written with literals do not need.
  const auto add = [&rows](std::string name, const json_file& patch, int status,
                           std::string fragment) {
    rows.push_back(made_row(std::move(name), patch, status, std::move(fragment)));
  };
  // Asks the file system that holds the runs for its longest file name, often 255. The expected
  // messages quote this number and the names below are sized from it, so the rows fit other file
  // systems too.
  const long name_max = pathconf(scratch().path().c_str(), _PC_NAME_MAX);
  // The length is given because a text made from the literal alone would end at the NUL and be
  // just "x". With it the string has three characters, the NUL being the second.
  const std::string nul("x\0y", 3);
  for (const auto& k : kinds) {
    // True for the writer's fields, the kind whose value is a list. The expected texts then show a
    // list and name the entry.
    const bool list = k.key == sc0 + "fields";
    const auto shown = [&](const std::string& v) {
      json_file given = v;
      if (list) given = json_file::array({"u", v});
      return "Parameter " + k.key + " is " + given.dump() + ", but must be ";
    };
    // Positions count from 1: in "x" + NUL + "y" the NUL is at character 2, and in a name that is
    // a single tab it is at character 1. The entry of a list counts from 0, so the name under test
    // is entry 1.
    const auto control = [&](const std::string& v, const char* code, int at) {
      const std::string where = std::string(code) + " at character " + std::to_string(at);
      return shown(v) + (list ? "texts without control characters (entry 1 holds " + where
                              : "a text without control characters (it holds " + where) +
             ")";
    };
    // Turns a null suffix into an empty text, since adding a null pointer to a string is not
    // allowed. The test on the pointer further down still tells the two cases apart.
    const std::string file = k.suffix != nullptr ? k.suffix : "";
    // The suffix stays at the end of the name, so the character before it is the mistake that is
    // found and not an unknown format.
    add(std::string("nul_") + k.kind, k.patch(nul + file), 1, control(nul + file, "U+0000", 2));
    add(std::string("tab_") + k.kind, k.patch("x\ty" + file), 1,
        control("x\ty" + file, "U+0009", 2));
    // White space alone: a blank name where one is refused, a control character anyway.
    for (const char* white : {"\t", "\n"}) {
      // Leaves the loop for a kind marked with an empty rule, before either white-space row is
      // made. The pointer is tested first, as reading through a null would not be allowed.
      if (k.blank_rule != nullptr && *k.blank_rule == '\0') break;
      const std::string v = white;
      // A tab or a line break is both blank and a control character. Kinds with a rule for blank
      // names are expected to quote that rule; the others report U+0009 or U+000A at character 1.
      // No suffix is added here, because the name has to be white space and nothing else.
      add(std::string(white[0] == '\t' ? "tab_only_" : "newline_only_") + k.kind, k.patch(v), 1,
          k.blank_rule != nullptr ? shown(v) + k.blank_rule
                                  : control(v, white[0] == '\t' ? "U+0009" : "U+000A", 1));
    }
    // A name of 80 characters, as long as the registry's, runs (a field of the fluid's, or
    // another part's field of that name, aside; a scalar's fields below).
    const std::string other_rows[] = {"case.fluid.name", "case.fluid.nut_field", sc0 + "fields",
                                      "case.scalar.name", "case.scalars[0].name"};
    // Keys in the list are left out since their names also have to match a field or make longer
    // ones: a scalar's name is limited by the fields built from it and is tested with 69 and 70
    // characters. The others take 80 characters and run.
    if (std::find(std::begin(other_rows), std::end(other_rows), k.key) == std::end(other_rows))
      add(std::string("name_80_") + k.kind, k.patch(std::string(80, 'a') + file), 0,
          "Normal end.");
    // What follows concerns file names, so kinds without a file of their own stop here. The
    // comparison is with null and not with an empty text, which marks a stem and does make files.
    if (k.suffix == nullptr) continue;
    // A name of 260 characters, one the file system cannot hold.
    add(std::string("long_") + k.kind, k.patch(std::string(260, 'a') + file), 1,
        "characters, and a name in out takes at most " + std::to_string(name_max) + ". Give " +
            k.key + " a shorter name");
  }
  // Names the part derives: the checkpoint's temporary name of its companion, the fluid's
  // temporary series file; a name longer than the file layer holds.
  const std::string chkp(name_max - 10, 'a');  // chkp00000.chkp fits, .chkp00000.chkp.tmp not
  // With a limit of 255 the stem has 245 characters. The checkpoint's name adds "00000.chkp" and
  // fits with 255, while its temporary adds a dot in front and ".tmp" behind and has 1 + 245 + 14
  // = 260. The stop must count that longest name and not the checkpoint's own.
  add("long_checkpoint_temporary", at("checkpoint_filename")(chkp), 1,
      "of its files, ." + chkp + "00000.chkp.tmp has " + std::to_string(name_max + 5) +
          " characters");
  const std::string fld(name_max - 8, 'f');  // fld0.f00000 fits, .fld0.f00000.tmp not
  // The same for the fluid's files: 247 characters and "0.f00000" make 255, and the temporary has
  // 1 + 247 + 12 = 260, again 5 above the limit.
  add("long_fluid_temporary", at("fluid.output_filename")(fld), 1,
      "of its files, ." + fld + "0.f00000.tmp has " + std::to_string(name_max + 5) +
          " characters");
  // 1100 characters are more than a single name may have and more than the 1024 allowed for a
  // whole file name. The expected text is about the second limit.
  add("long_fluid_1100", at("fluid.output_filename")(std::string(1100, 'a')), 1,
      "its name is longer than the 1024 characters a file name may have. Give "
      "case.fluid.output_filename a shorter name");
  // A scalar's fields take its name and "_lambda_tot", a registry name of at most 80.
  for (const auto& k : kinds) {
    // Picks the two ways to give a scalar, "scalar" and the entry of "scalars", out of the table
    // of kinds. Both have to keep to the same limit.
    if (k.key != "case.scalar.name" && k.key != "case.scalars[0].name") continue;
    // The suffix "_lambda_tot" has 11 characters, so 69 + 11 = 80 just fits the registry and 70 +
    // 11 = 81 does not. The two rows stand on either side of the limit.
    add(std::string("name_69_") + k.kind, k.patch(std::string(69, 's')), 0, "Normal end.");
    add(std::string("name_70_") + k.kind, k.patch(std::string(70, 's')), 1,
        "Parameter " + k.key + " is \"" + std::string(70, 's') +
            "\", but must be a name of at most 69 characters: its field <name>_lambda_tot is "
            "a registry name, which holds 80");
  }
  // Characters outside ASCII take several bytes each in a file's name. They are no control
  // characters and not blank, so the checks have to let them through.
  add("letters_of_other_scripts", at("checkpoint_filename")("Strömung_流"), 0, "Normal end.");
  return rows;
}

// Averages along directions the mesh is not layered in: the cylinder's O-grid, extruded in
// z, has element layers along z only. Along x or y, and over a pair that keeps x or y, every
// averaging component stops at its set-up, naming its key, its value and what the mesh lacks;
// along z and over x and y the same components run (the cylinder is periodic in z), and the
// cavity, not periodic, runs along x with the warning that its averages are no line means.
std::vector<mutation> averages_on_meshes_not_layered() {
  const auto cylinder_mesh = [](const fs::path& dir) {
    // No overwrite option is given, so the run's folder must not hold the file yet; the test
    // empties the folder before it prepares a row.
    fs::copy_file(std::string(VORK_EXAMPLES_DIR) + "/cylinder/cylinder.vmsh",
                  dir / "cylinder.vmsh");
  };
  // The cylinder's zones and the component `entry`, run at every step, after `extra`.
  const auto on_cylinder = [](const char* entry, const char* extra = "{}") {
    // The component is entry 0 of its list, as refused() expects. The mesh file and the conditions
    // are then replaced, since the cavity's six zones do not exist on the cylinder, whose zones
    // are 1 to 3.
    json_file patch = json_file::parse(component(entry));
    patch["mesh_file"] = "cylinder.vmsh";
    patch["fluid"]["boundary_conditions"] = json_file::parse(R"([
        {"type": "velocity_value", "zone_indices": [1], "value": [1.0, 0.0, 0.0]},
        {"type": "outflow", "zone_indices": [2]},
        {"type": "no_slip", "zone_indices": [3]}])");
    // Merged last, and used to add a scalar. An `extra` of "{}" changes nothing.
    patch.merge_patch(json_file::parse(extra));
    return patch.dump();
  };
  const std::string scalar = [] {
    json_file s = json_file::parse(scalar_pe);
    // The conditions name the cylinder's three zones. With the cavity's six the run would stop on
    // a zone that this mesh does not have.
    s["scalar"]["Pe"] = 1.0;
    s["scalar"]["boundary_conditions"] =
        json_file::parse(R"([{"type": "dirichlet", "value": 0.0, "zone_indices": [1, 2, 3]}])");
    return s.dump();
  }();
  // The refusal of the value `value` of the first component's avg_direction, the mesh lacking
  // layers along `axis` for `why`.
  const auto refused = [](const char* value, const char* axis, const char* why) {
    // For one direction the axis is that direction. For a pair it is the direction the pair leaves
    // out: "yz" keeps x and is refused for x, "zx" keeps y and is refused for y. So "xy" and "yx"
    // keep z, in which the cylinder is layered, and they run.
    return std::string("Parameter case.simulation_components[0].avg_direction is \"") + value +
           "\", but must name a direction the mesh is layered in: its elements do not stack "
           "in complete layers along " +
           axis + " (" + why + ")";
  };
  // The counts describe the shipped cylinder mesh and are compared as text. If that mesh is made
  // anew, these two lines have to follow it.
  const char* const across_x = "1100 of its 1472 elements lie in no layer";
  const char* const across_y = "369 of its 1472 elements lie in no layer";
  // Left open after the last colon so that an entry adds the direction and the closing brace, as
  // in sgs_scalar + R"("y"})".
  const char* const sgs_scalar =
      R"("alphat": {"nut_dependency": false, "alphat_field": "p"}, "avg_direction": )";
  const struct {
    const char* name;
    std::string entry;  // the component
    // Set for the components that work on a scalar, whose case must have one. For the rest the
    // scalar is left out.
    bool with_scalar;
    int status;
    std::string fragment;
  } table[] = {
      {"unlayered_fluid_stats_x", R"({"type": "fluid_stats", "avg_direction": "x"})", false, 1,
       refused("x", "x", across_x)},
      {"unlayered_fluid_stats_y", R"({"type": "fluid_stats", "avg_direction": "y"})", false, 1,
       refused("y", "y", across_y)},
      {"unlayered_fluid_stats_yz", R"({"type": "fluid_stats", "avg_direction": "yz"})", false, 1,
       refused("yz", "x", across_x)},
      {"unlayered_fluid_sgs_stats_x",
       R"({"type": "fluid_sgs_stats", "nut_field": "p", "avg_direction": "x"})", false, 1,
       refused("x", "x", across_x)},
      {"unlayered_scalar_stats_zx", R"({"type": "scalar_stats", "avg_direction": "zx"})", true, 1,
       refused("zx", "y", across_y)},
      {"unlayered_scalar_sgs_stats_y",
       std::string(R"({"type": "scalar_sgs_stats", )") + sgs_scalar + R"("y"})", true, 1,
       refused("y", "y", across_y)},
      {"unlayered_user_stats_x", R"({"type": "user_stats", "fields": ["u"], "avg_direction": "x"})",
       false, 1, refused("x", "x", across_x)},
      {"unlayered_user_stats_xz",
       R"({"type": "user_stats", "fields": ["u", "p"], "avg_direction": "xz"})", false, 1,
       refused("xz", "y", across_y)},
      {"unlayered_spatial_average_x",
       R"({"type": "spatial_average", "fields": ["u"], "avg_direction": "x"})", false, 1,
       refused("x", "x", across_x)},
      {"unlayered_spatial_average_xz",
       R"({"type": "spatial_average", "fields": ["u", "v"], "avg_direction": "xz"})", false, 1,
       refused("xz", "y", across_y)},
      // The directions the mesh is layered in.
      {"layered_fluid_stats_z",
       R"({"type": "fluid_stats", "avg_direction": "z", "set_of_stats": "basic"})", false, 0,
       "Normal end."},
      {"layered_scalar_stats_yx", R"({"type": "scalar_stats", "avg_direction": "yx"})", true, 0,
       "Normal end."},
      {"layered_spatial_average_xy",
       R"({"type": "spatial_average", "fields": ["u", "p"], "avg_direction": "xy"})", false, 0,
       "Normal end."},
      {"layered_user_stats_z", R"({"type": "user_stats", "fields": ["u"], "avg_direction": "z"})",
       false, 0, "Normal end."},
  };
  static std::deque<std::string> patches;  // the rows point into them
  std::vector<mutation> rows;
  for (const auto& t : table) {
    // The text is stored in the deque before the row takes a pointer to it. Entries already stored
    // stay where they are when the next is added.
    patches.push_back(on_cylinder(t.entry.c_str(), t.with_scalar ? scalar.c_str() : "{}"));
    // The table above has no patch of its own, just the component; the patch with the mesh and its
    // zones is made here. Each row carries the function that brings the cylinder's mesh into its
    // folder.
    rows.push_back({t.name, patches.back().c_str(), t.status, t.fragment, cylinder_mesh});
  }
  // A layered mesh not periodic along the average.
  patches.push_back(component(R"({"type": "fluid_stats", "avg_direction": "x"})"));
  // Runs on the cavity, so there is no mesh to copy. Its elements are stacked along x, so the
  // average is allowed, but x is not periodic and the log must say that the averages are no line
  // means.
  rows.push_back({"open_fluid_stats_x", patches.back().c_str(), 0,
                  "map_2d: averaged direction is not periodic; averages are not line means"});
  return rows;
}

// Values a case gives that the set-up indexes an array with or divides by: an order, a zone
// number, a sampling index, the length of a list of fields or of numbers, a thickness, a
// penalty. Each outside its range stops the set-up naming the key (or the entry that holds
// it) and the value, before any file is written; the largest value accepted beside it runs.
std::vector<mutation> indices_and_divisors() {
  std::vector<mutation> rows;
  // A short form of made_row() for this table. The patches are made at run time and must live on
  // after this function returns.
  const auto add = [&rows](std::string name, const json_file& patch, int status,
                           std::string fragment) {
    rows.push_back(made_row(std::move(name), patch, status, std::move(fragment)));
  };
  // Takes a string so that texts joined with + can be parsed without taking a pointer to each of
  // them.
  const auto parse = [](const std::string& text) { return json_file::parse(text); };
  // Expects two lines together: the one naming the entry and, right below it, the error. The form
  // "*** ERROR ***: " begins without a blank and is written out where it is expected, so this
  // helper does not fit those rows.
  const auto in = [](const std::string& entry, const std::string& error) {
    return " *** In " + entry + " ***\n *** ERROR: " + error;
  };
  const std::string lid =
      R"({"type": "velocity_value", "zone_indices": [4], "value": [1.0, 0.0, 0.0]})";
  // The lid and no-slip walls with the given zones, or a third condition beside them.
  const auto walls = [&](const char* zones) {
    // The lid is entry 0 and the walls are entry 1, which the expected key paths rely on. The
    // zones come as the text of a list, so a row can add an index that does not exist.
    return parse(R"({"fluid": {"boundary_conditions": [)" + lid +
                 R"(, {"type": "no_slip", "zone_indices": )" + zones + "}]}}");
  };
  const auto wall_model_at = [&](int h) {
    json_file p = parse(wall_model(R"({"model": "spalding", "kappa": 0.41, "B": 5.2})"));
    // Set on the finished patch, because wall_model() puts its own h_index of 1 over any the
    // model's text gives.
    p["fluid"]["boundary_conditions"][0]["h_index"] = h;
    return p;
  };
  const auto scalar_source = [&](const char* term) {
    json_file p = parse(scalar_bcs(R"([{"type": "dirichlet", "value": 0.0,
        "zone_indices": [1, 2, 3, 4, 5, 6]}])"));
    // The term is placed in the scalar's own source_terms, where it has one field to work on. Both
    // rows using it give terms that need the three components of the velocity.
    p["scalar"]["source_terms"] = json_file::array({parse(term)});
    return p;
  };
  const auto blasius_delta = [&](double delta) {
    json_file p = walls("[1, 2, 3, 5, 6]");
    json_file bc = parse(R"({"type": "blasius_profile", "approximation": "sin",
        "freestream_velocity": [1.0, 0.0, 0.0], "zone_indices": [4]})");
    bc["delta"] = delta;
    // Replaces the lid, entry 0, by the Blasius profile on the same zone. The zones stay covered,
    // and the message names boundary_conditions[0].
    p["fluid"]["boundary_conditions"][0] = bc;
    return p;
  };
  // A solid box in the lower corner, its indicator 1 inside and 0 outside.
  const auto brinkman_penalty = [&](double penalty) {
    json_file p = parse(R"({"point_zones": [{"name": "solid", "geometry": "box",
        "x_bounds": [0.0, 0.5], "y_bounds": [0.0, 0.5], "z_bounds": [0.0, 1.0]}]})");
    p.merge_patch(parse(fluid_sources(R"([{"type": "brinkman",
        "objects": [{"type": "point_zone", "name": "solid"}], "limits": [0.0, 100.0]}])")));
    // Stored as a number after the merge, so the value tested is exactly the double given. The
    // limits and the object stay the same for the four rows that differ in the penalty.
    p["fluid"]["source_terms"][0]["penalty"] = penalty;
    return p;
  };
  const auto schedule = [&](const char* orders) {
    // The text is a list of orders. With the cavity at order 2 a schedule may start at 1, and [2]
    // is refused as not below the order.
    return parse(R"({"fluid": {"pressure_solver": {"preconditioner": {"type": "phmg",
        "pcoarsening_schedule": )" + std::string(orders) + "}}}}");
  };
  const auto deardorff_t0 = [&](double t0) {
    const auto scalar = [&](const char* name, double value) {
      // The inner object is copied out of a parsed case that goes away at the end of the
      // statement. A reference in place of the copy would point to nothing.
      json_file s = parse(scalar_bcs(R"([{"type": "dirichlet", "value": 0.0,
          "zone_indices": [1, 2, 3, 4, 5, 6]}])"))["scalar"];
      s["name"] = name;
      s["initial_condition"]["value"] = value;
      return s;
    };
    json_file p = parse(R"({"fluid": {"full_stress_formulation": true,
        "velocity_solver": {"type": "coupled_cg"}},
        "simulation_components": [{"type": "les_model", "model": "deardorff",
                                   "g": [0.0, 0.0, -9.81]}]})");
    // The two scalars have the names the model looks for, and the energy starts above zero. The
    // reference temperature T0, set below, is then the single bad value.
    p["scalars"] = json_file::array({scalar("temperature", 0.0), scalar("TKE", 0.01)});
    p["simulation_components"][0]["T0"] = t0;
    return p;
  };
  // Ends in the open bracket, so a row adds the index and what follows it: bc + "1], of type
  // \"no_slip\"".
  const std::string bc = "case.fluid.boundary_conditions[";
  // Components are counted from 1 in this kind of heading, while the key paths count from 0. The
  // entry the message calls component 1 is case.simulation_components[0].
  const std::string sc0 = "simulation component 1 (type ";

  // The time scheme's order picks its coefficient table.
  for (int order : {0, 4})
    add("time_order_" + std::to_string(order),
        parse(R"({"numerics": {"time_order": )" + std::to_string(order) + "}}"), 1,
        "The order of the BDF time scheme must be 1 to 3. Parameter case.numerics.time_order "
        "is " + std::to_string(order) + ", but must be 1 to 3");
  // Zone numbers index the mesh's 20 labeled zones.
  add("fluid_zone_21", walls("[1, 2, 3, 5, 6, 21]"), 1,
      in(bc + "1], of type \"no_slip\"",
         "Zone index 21 in fluid boundary condition 1 must be in 1 to 20"));
  {
    json_file p = walls("[1, 2, 3, 5, 6]");
    // The two entries before it cover the six zones, so the empty list of the third is the sole
    // mistake. An entry without a zone would have no effect, and it is refused instead of ignored.
    p["fluid"]["boundary_conditions"].push_back(parse(R"({"type": "no_slip",
        "zone_indices": []})"));
    add("fluid_zones_empty", p, 1,
        in(bc + "2], of type \"no_slip\"",
           "The zone_indices of fluid boundary condition 2 are empty"));
  }
  add("scalar_zone_21",
      parse(scalar_bcs(R"([{"type": "dirichlet", "value": 0.0,
          "zone_indices": [1, 2, 3, 4, 5, 6, 21]}])")),
      1,
      " *** In case.scalar.boundary_conditions[0], of type \"dirichlet\" ***\n*** ERROR ***: "
      "Zone index 21 is outside the labeled zones 1 to 20. Check scalar boundary condition 0.");
  {
    // Here the empty list comes first and the valid one second. The message has to name entry 0
    // even though the conditions together cover the zones.
    json_file p = parse(scalar_bcs(R"([{"type": "dirichlet", "value": 0.0, "zone_indices": []},
        {"type": "dirichlet", "value": 0.0, "zone_indices": [1, 2, 3, 4, 5, 6]}])"));
    add("scalar_zones_empty", p, 1,
        " *** In case.scalar.boundary_conditions[0], of type \"dirichlet\" ***\n*** ERROR ***: "
        "The zone_indices of scalar boundary condition 0 are empty. Check scalar boundary "
        "condition 0.");
  }
  {
    json_file p = parse(ale_body("{}"));
    // Changes the body's zone and leaves the boundary conditions alone. Index 21 is past the 20
    // labeled zones, so the range is what stops it and not the condition on zone 21.
    p["fluid"]["ale"]["bodies"][0]["zone_indices"] = json_file::array({21});
    add("ale_zone_21", p, 1,
        in("case.fluid.ale.bodies[0]", "ALE: zone index 21 of body wall must be in 1 to 20"));
  }
  // The wall model samples h_index points off the wall, inside the element: 1 to lx - 1.
  for (int h : {0, 3})
    add("h_index_" + std::to_string(h), wall_model_at(h), 1,
        in(bc + "0], of type \"wall_model\"",
           "Wall model h_index " + std::to_string(h) + " must be in 1 to 2"));
  // The largest index allowed with 3 points per direction. Together with 0 and 3 above, it fixes
  // both ends of the range.
  add("h_index_2", wall_model_at(2), 0, "Normal end.");
  // Terms of the momentum equation work on three fields; a scalar's list holds one.
  add("scalar_boussinesq",
      scalar_source(R"({"type": "boussinesq", "g": [0.0, -1.0, 0.0], "reference_value": 1.0})"),
      1,
      in("case.scalar.source_terms[0], of type \"boussinesq\"",
         "Boussinesq term expects 3 fields to work on."));
  // The same rule as in the row above, but each term has words of its own for it, and the two
  // texts are kept apart on purpose.
  add("scalar_centrifugal",
      scalar_source(R"({"type": "centrifugal", "rotation_vector": [0.0, 0.0, 1.0],
          "reference_point": [0.0, 0.0, 0.0]})"),
      1,
      in("case.scalar.source_terms[0], of type \"centrifugal\"",
         "Number of fields for the centrifugal force must be 3."));
  // Lists of numbers read for their first entries.
  add("initial_value_short", parse(R"({"fluid": {"initial_condition": {"type": "uniform",
      "value": [0.0, 0.0]}}})"), 1,
      "Parameter case.fluid.initial_condition.value is [0.0,0.0], but must be 3 numbers "
      "(x, y, z)");
  // One bound where a lower and an upper are read. Taking the second from a list of one would read
  // past its end, so the length has to be checked first.
  add("box_bounds_short", parse(R"({"point_zones": [{"name": "c", "geometry": "box",
      "x_bounds": [0.0], "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0]}]})"), 1,
      in("case.point_zones[0]", "Parameter case.point_zones[0].x_bounds is [0.0], but must be "
                                "2 numbers (lower, upper)"));
  // A combined zone with nothing to combine. The list is present and empty, so the check on the
  // key alone would not notice it.
  add("combine_no_subsets", parse(R"({"point_zones": [{"name": "c", "geometry": "combine",
      "operator": "OR", "subsets": []}]})"), 1,
      in("case.point_zones[0]", "No subsets found"));
  add("force_center_short", parse(component(R"({"type": "force_torque", "zone_id": 1,
      "center": [0.0, 0.0]})")), 1,
      in(sc0 + "force_torque) of case.simulation_components",
         "Parameter case.simulation_components[0].center is [0.0,0.0], but must be 3 numbers "
         "(x, y, z)"));
  // Orders and limits.
  add("component_order_0", parse(component(R"({"type": "lambda2", "order": 0})")), 1,
      "Simulation component 1 has the order 0: an order must be 1 or more");
  // The schedule holds the orders the coarse levels use. [2] repeats the order of the cavity
  // itself, and the next row shows that [1] is accepted.
  add("schedule_at_order", schedule("[2]"), 1,
      "Parameter case.fluid.pressure_solver.preconditioner.pcoarsening_schedule is [2], but "
      "must be orders each below the one before, the first below the polynomial order (2)");
  add("schedule_1", schedule("[1]"), 0, "Normal end.");
  // A solver with no iterations allowed cannot improve its start. One is the least that is
  // accepted.
  add("max_iterations_0", parse(R"({"fluid": {"velocity_solver": {"max_iterations": 0}}})"), 1,
      "Parameter case.fluid.velocity_solver.max_iterations is 0, but must be at least 1");
  // Divisors.
  add("gamma_1", parse(R"({"fluid": {"scheme": "compressible", "gamma": 1.0}})"), 1,
      "Parameter case.fluid.gamma is 1: it must be finite and above 1");
  // The model divides by T0, so zero is refused at set-up. The deardorff rows of another table
  // give 1.0 and run.
  add("deardorff_t0_zero", deardorff_t0(0.0), 1,
      "The reference temperature should be positive. Parameter "
      "case.simulation_components[0].T0 is 0.0, but must be positive");
  for (const auto& [name, delta] : {std::pair{"blasius_delta_zero", 0.0},
                                    std::pair{"blasius_delta_negative", -0.1}})
    add(name, blasius_delta(delta), 1,
        "Blasius profile parameter delta must be positive: Parameter " + bc +
            "0].delta is " + json_file(delta).dump() + ", but must be positive");
  // A thin profile but a positive one. It stands beside zero and the negative value, so that the
  // limit is zero itself and not some small number.
  add("blasius_delta_small", blasius_delta(1e-3), 0, "Normal end.");
  // The permeability divides by the indicator plus the penalty.
  for (const auto& [name, penalty, at] : {std::tuple{"penalty_minus_one", -1.0, "1.0"},
                                          std::tuple{"penalty_zero", 0.0, "0.0"}})
    add(name, brinkman_penalty(penalty), 1,
        "Brinkman term: the permeability divides by the indicator plus the penalty, which is 0 "
        "where the indicator is " + std::string(at) + ". Parameter "
        "case.fluid.source_terms[0].penalty is " + json_file(penalty).dump() +
            ", but must be a number whose sum with the indicator is nowhere 0 (above 0 for an "
            "indicator of 0 to 1)");
  // An indicator of 0 and 1 only: a penalty between them divides by nothing that is 0.
  add("penalty_minus_half", brinkman_penalty(-0.5), 0, "Normal end.");
  return rows;
}

// What stands where an output's file goes, and the folders it goes into, are judged at set-up
// for every kind of output, before any file is written, naming the file and the key: a folder
// (empty, or holding a file of the user's) in the place of a table, a field file, a series
// file, a temporary, a checkpoint's companion, a set-up file or any rank's partitions file; a
// fifo; a folder the run may not write into; an output directory too long for a file in it.
// Nothing is removed. A regular file there is written over, as the run does today.
std::vector<mutation> what_stands_where_outputs_go() {
  const auto listed = component;
  // From here on the rows have valid settings; what makes them stop is the thing standing in the
  // place of the file. Each case writes to a name of its own, which the row's prepare function
  // takes up first.
  static const std::string bop = listed(R"({"type": "boundary_operation", "zone_indices": [3],
      "field_name": "u", "operations": ["integral"], "output_filename": "b.csv"})");
  static const std::string flux = listed(R"({"type": "boundary_flux", "zone_indices": [1],
      "field_names": ["u", "v", "w"], "output_filename": "f.csv"})");
  static const std::string probes = listed(R"({"type": "probes", "fields": ["u"],
      "output_file": "p.csv", "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]}]})");
  static const std::string probes_sub = listed(R"({"type": "probes", "fields": ["u"],
      "output_file": "sub/p.csv",
      "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]}]})");
  static const std::string average = listed(R"({"type": "spatial_average", "fields": ["u"],
      "avg_direction": "xy", "output_filename": "avg"})");
  static const std::string writer = listed(R"({"type": "field_writer", "fields": ["u"],
      "output_filename": "fw"})");
  static const std::string stats = listed(R"({"type": "fluid_stats", "output_filename": "st"})");
  static const std::string particles = listed(R"({"type": "lagrangian_particles",
      "coordinates": [0.5, 0.5, 0.5], "inertia": false, "output_filename": "parts"})");
  // The plain cavity with the boundary codes and the partitions switched on. It serves rows that
  // must stop and one that runs over regular files.
  static const std::string set_up_files = with_set_up_files("{}");
  static const std::string long_directory = [] {
    std::string d;
    while (d.size() < 1205) d += std::string(200, 'd') + "/";
    // Six pieces of 201 characters make 1206, and the cut to 1205 takes off the last slash. Each
    // folder name has 200 characters, which a file system with a limit of 255 accepts, so it is
    // the length of the whole path that stops the run.
    d.resize(1205);
    json_file p;
    p["output_directory"] = d;
    return p.dump();
  }();
  const auto in_out = [](std::vector<std::string> names, bool holding) {
    // The list is copied into the closure, since the row's function runs after this table has been
    // returned.
    return [names, holding](const fs::path& dir) {
      for (const std::string& n : names) {
        // Makes "out" as well, so the output folder is there before the run and counts as an
        // input. The test then expects it to remain in the list.
        fs::create_directories(dir / "out" / n);
        // A file inside shows up in the list taken before the run. If a run removed or replaced
        // the folder, that entry would be gone from the list taken after it. The empty folder is a
        // case of its own, as it could be removed without an error.
        if (holding) std::ofstream(dir / "out" / n / "data") << "the user's";
      }
    };
  };
  const auto regular = [](const char* name) {
    return [name](const fs::path& dir) {
      fs::create_directories(dir / "out");
      // Ends its line with a line break like a real table would. The rows using it finish
      // normally, so old files are written over or added to and are no reason to stop.
      std::ofstream(dir / "out" / name) << "an earlier file\n";
    };
  };
  // The expected text for a folder in the place of the file a key names. The key occurs twice in
  // it, first as the owner of the file and then as one of the ways out.
  const auto folder = [](const std::string& file, const std::string& key) {
    return "The file out/" + file + " of " + key + " is a folder: move the folder away, or "
           "change " + key;
  };
  const auto beside = [](const std::string& file, const std::string& first,
                         const std::string& key) {
    return "The file out/" + file + " of " + key + " (written with out/" + first +
           ") is a folder: move the folder away, or change " + key;
  };
  // Unlike the prefixes of the other tables this is a complete key, used as it is in the messages.
  // The probes' key has another name and a line of its own.
  const std::string sc0 = "case.simulation_components[0].output_filename";
  const std::string probes_key = "case.simulation_components[0].output_file";
  std::vector<mutation> rows = {
      {"place_bop_folder", bop.c_str(), 1, folder("b.csv", sc0), in_out({"b.csv"}, true)},
      {"place_bop_empty_folder", bop.c_str(), 1, folder("b.csv", sc0), in_out({"b.csv"}, false)},
      {"place_flux_folder", flux.c_str(), 1, folder("f.csv", sc0), in_out({"f.csv"}, true)},
      {"place_flux_empty_folder", flux.c_str(), 1, folder("f.csv", sc0),
       in_out({"f.csv"}, false)},
      {"place_probes_empty_folder", probes.c_str(), 1, folder("p.csv", probes_key),
       in_out({"p.csv"}, false)},
      {"place_probes_fifo", probes.c_str(), 1,
       "The file out/p.csv of " + probes_key + " is a fifo, not a regular file: move it away, "
       "or change " + probes_key,
       [](const fs::path& dir) {
         // The output folder must exist before a fifo can be put into it.
         fs::create_directories(dir / "out");
         // The assertion leaves just this lambda and marks the test as failed, so a fifo that
         // could not be made is reported and not taken for a passing row. It is allowed here
         // because the lambda returns nothing. A fifo is neither a regular file nor a folder, so
         // the lists before and after do not show it.
         ASSERT_EQ(::mkfifo((dir / "out/p.csv").c_str(), 0644), 0);
       }},
      {"place_average_folder", average.c_str(), 1, folder("avg.csv", sc0),
       in_out({"avg.csv"}, true)},
      {"place_writer_series_folder", writer.c_str(), 1, beside("fw0.nek5000", "fw0.f00000", sc0),
       in_out({"fw0.nek5000"}, true)},
      {"place_stats_folder", stats.c_str(), 1, folder("st0.f00000", sc0),
       in_out({"st0.f00000"}, false)},
      {"place_particles_folder", particles.c_str(), 1, folder("parts_0.csv", sc0),
       in_out({"parts_0.csv"}, true)},
      {"place_fluid_series_folder", "{}", 1,
       beside("field0.nek5000", "field0.f00000", "case.fluid.output_filename"),
       in_out({"field0.nek5000"}, false)},
      {"place_fluid_later_folder", "{}", 1,
       beside("field0.f00003", "field0.f00000", "case.fluid.output_filename"),
       in_out({"field0.f00003"}, true)},
      {"place_fluid_temporary_folder", "{}", 1,
       beside(".field0.f00000.tmp", "field0.f00000", "case.fluid.output_filename"),
       in_out({".field0.f00000.tmp"}, true)},
      {"place_checkpoint_companion_folder", "{}", 1,
       beside("fluid00000.state", "fluid00000.chkp", "case.checkpoint_filename"),
       in_out({"fluid00000.state"}, true)},
      {"place_boundary_codes_folder", set_up_files.c_str(), 1,
       folder("bdry0.f00000", "case.output_boundary"), in_out({"bdry0.f00000"}, false)},
      // The file of rank 0 on one rank, of rank 1 on three.
      {"place_partitions_folders", set_up_files.c_str(), 1,
       "is a folder: move the folder away, or change case.output_partitions",
       in_out({"partitions.vtk", "partitions0000000001.vtk"}, false)},
      {"place_long_output_directory", long_directory.c_str(), 1,
       "characters with its \"/\", and a file name in it, the directory included, may have at "
       "most 1024. Give case.output_directory a shorter name"},
      // Regular files in the places: written over (a table starts anew) or added to.
      {"place_regular_files", bop.c_str(), 0, "Normal end.",
       [regular](const fs::path& dir) {
         // Three kinds of file at once: a table, a series file and a checkpoint's companion.
         // `regular(f)` makes the function and `(dir)` runs it.
         for (const char* f : {"b.csv", "field0.nek5000", "fluid00000.state"}) regular(f)(dir);
       }},
      {"place_regular_partitions", set_up_files.c_str(), 0, "Normal end.",
       [regular](const fs::path& dir) {
         // Both partition names are made, since one rank writes partitions.vtk and three ranks
         // write numbered files. The one the run does not use is simply left there.
         for (const char* f : {"partitions.vtk", "partitions0000000001.vtk", "bdry0.f00000"})
           regular(f)(dir);
       }},
  };
  // A folder the run may not write into: as root, who may write anywhere, the run is made as
  // the unprivileged user "nobody" when setpriv is there; without it the row is skipped.
  std::string as_user;
  // Permissions do not bind root, so as root the folder would be writable whatever its mode and
  // the row could not fail as meant. As another user `as_user` stays empty and the run is started
  // directly.
  if (::geteuid() == 0) {
    if (run_command("command -v setpriv").status != 0) {
      // Says so in the log and returns the other rows, so that the row's absence can be seen and
      // is not taken for a pass.
      std::printf("Skipped as root without setpriv: place_probes_unwritable_folder\n");
      return rows;
    }
    // Used as the row's launch prefix, so it stands before the launcher and ends in a blank: the
    // launcher and its ranks run as the other user. The test itself goes on as root and can still
    // list and remove the files.
    as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  rows.push_back({"place_probes_unwritable_folder", probes_sub.c_str(), 1,
                  "The folder out/sub of the file out/sub/p.csv of " + probes_key +
                      " cannot be written into: Permission denied. Let this run write there, "
                      "or change " + probes_key,
                  [](const fs::path& dir) {
                    fs::create_directories(dir / "out/sub");  // empty: removable as it is
                    // Replaces the mode of the folder by read and search for everyone, without
                    // write. It must stay readable because the lists before and after the run walk
                    // through it.
                    fs::permissions(dir / "out/sub", fs::perms::owner_read |
                                                         fs::perms::owner_exec |
                                                         fs::perms::group_read |
                                                         fs::perms::group_exec |
                                                         fs::perms::others_read |
                                                         fs::perms::others_exec);
                    // The run's own folders, for a run as another user, and a way to them.
                    for (const fs::path& d : {dir, dir / "out"})
                      fs::permissions(d, fs::perms::all, fs::perm_options::add);
                    // Adds the right to pass through the folder that holds the runs, and keeps its
                    // other permissions. The output folder and the run's own folder were opened
                    // above; without this step the other user could not reach either of them.
                    fs::permissions(dir.parent_path(),
                                    fs::perms::group_exec | fs::perms::others_exec,
                                    fs::perm_options::add);
                  },
                  as_user});
  return rows;
}

// The stops on the zones of the boundary conditions name the entry as its key path does,
// counting from 0 (the line above them names the entry's path), and a nek5000 mesh with a
// boundary code vork does not read stops naming the code, the file and the way on: the pipe of
// the nek5000 data, whose wall is "mv" (without the data that row is left out, saying so).
std::vector<mutation> boundary_zone_stops() {
  std::vector<mutation> rows;
  // Zone 7 is within 1 to 20 but the mesh has no facets for it. The entry stands third, so the
  // message must say condition 2 in its heading and in its last sentence, and the line break at
  // the end fixes where the message stops.
  rows.push_back({"fluid_zone_absent", R"({"fluid": {"boundary_conditions": [
      {"type": "velocity_value", "zone_indices": [4], "value": [1.0, 0.0, 0.0]},
      {"type": "no_slip", "zone_indices": [1, 2, 3, 5, 6]},
      {"type": "outflow", "zone_indices": [7]}]}})",
                  1,
                  " *** In case.fluid.boundary_conditions[2], of type \"outflow\" ***\n*** ERROR "
                  "***: Zone index 7 is invalid as this zone has 0 size, meaning it is not in the "
                  "mesh. Check fluid boundary condition 2.\n"});
  // Index 21 is outside the range of zones, which is another check with another form of report.
  // This one begins with a blank before the stars.
  rows.push_back({"fluid_zone_outside", R"({"fluid": {"boundary_conditions": [
      {"type": "velocity_value", "zone_indices": [4], "value": [1.0, 0.0, 0.0]},
      {"type": "no_slip", "zone_indices": [1, 2, 3, 5, 6, 21]}]}})",
                  1,
                  " *** In case.fluid.boundary_conditions[1], of type \"no_slip\" ***\n *** "
                  "ERROR: Zone index 21 in fluid boundary condition 1 must be in 1 to 20"});
  // The scalar's counterpart of the first row, with the wording used for scalars. Entry 0 covers
  // the six zones and entry 1 the absent one, so the scalar would be complete without it.
  rows.push_back({"scalar_zone_absent", R"({"scalar": {"lambda": 1.0, "cp": 1.0,
      "solver": {"type": "cg", "preconditioner": {"type": "jacobi"}, "absolute_tolerance": 1e-9},
      "initial_condition": {"type": "uniform", "value": 0.0},
      "boundary_conditions": [
        {"type": "dirichlet", "value": 0.0, "zone_indices": [1, 2, 3, 4, 5, 6]},
        {"type": "neumann", "flux": 0.0, "zone_indices": [7]}]}})",
                  1,
                  " *** In case.scalar.boundary_conditions[1], of type \"neumann\" ***\n*** ERROR "
                  "***: Zone index 7 is invalid as this zone has 0 size, meaning it does not "
                  "exist in the mesh. Check scalar boundary condition 1.\n"});
  // Gives an empty text when both files are there and otherwise a text saying what is wrong, which
  // is printed as the reason for leaving the row out.
  const std::string missing = vork::test::nek_data_missing({"peris.rea", "peris.map"});
  if (!missing.empty()) {
    std::printf("Skipped: the stop on a nek5000 code: %s\n", missing.c_str());
    // The rows already made are returned. Leaving one out shifts the later rows of the joined
    // table by one place, which changes the part they run in but not whether they run.
    return rows;
  }
  const auto pipe = [](const fs::path& dir) {
    // The mesh and its map file are copied under their own names, because the case and the message
    // both name peris.rea.
    for (const char* f : {"peris.rea", "peris.map"})
      fs::copy_file(vork::test::nek_data_dir() + f, dir / f);
  };
  rows.push_back({"nek5000_code_mv", R"({"mesh_file": "peris.rea", "fluid": {
      "boundary_conditions": [
        {"type": "velocity_value", "zone_indices": [1], "value": [0.0, 0.0, 1.0]},
        {"type": "outflow", "zone_indices": [2]}]}})",
                  1,
                  "*** ERROR ***: No fluid boundary condition assigned to 128 boundary facets "
                  "that belong to no zone (the first: element 5, facet 2, centre (0.426777, "
                  "0.176777, 0.5)): they carry the code 'mv' of peris.rea, which vork does not "
                  "read; give them a code that vork reads (W, v, O, ...: the codes of "
                  "docs/meshes.md), so that they make a zone, and that zone a condition in "
                  "case.fluid.boundary_conditions",
                  pipe});
  return rows;
}

// Names past what the registry keeps, counted with what each part adds to them, at their limit
// (runs) and one past it (stops naming the key); blanks of every kind; a reader listed before
// the part that makes its field; stops that name their key; control characters shown escaped.
std::vector<mutation> registry_names_blanks_and_keys() {
  static std::deque<std::string> names, patches;  // the rows point into them
  std::vector<mutation> rows;
  const auto add = [&](std::string name, const json_file& patch, int status,
                       std::string fragment) {
    // The patch and the name are each stored before the row takes its pointer. Both stores are
    // static deques, for the reasons given at made_row().
    patches.push_back(patch.dump());
    // The prefix keeps these names apart from the other tables, which have rows on the same
    // subjects. The folder of such a row is, for example, keyed_zone_name_at_limit_np1.
    names.push_back("keyed_" + std::move(name));
    rows.push_back({names.back().c_str(), patches.back().c_str(), status, std::move(fragment)});
  };
  const auto listed = [](std::vector<json_file> entries) {
    json_file patch;
    patch["simulation_components"] = json_file::array();
    for (json_file& c : entries) {
      // An entry that brings its own schedule keeps it; the others run at each step. The entries
      // are a copy, so filling them in does not change what the caller holds.
      if (!c.contains("compute_control")) {
        c["compute_control"] = "tsteps";
        c["compute_value"] = 1;
      }
      patch["simulation_components"].push_back(c);
    }
    return patch;
  };
  const std::string sc0 = "case.simulation_components[0].";
  const auto too_long = [](const std::string& key, const std::string& v, std::size_t limit,
                           const std::string& why) {
    // Every limit here comes from the 80 characters the registry keeps, so the message ends in
    // that number whatever the limit of the key is. `why` tells what the part adds to the name.
    return "Parameter " + key + " is " + json_file(v).dump() + ", but must be a name of at most " +
           std::to_string(limit) + " characters: " + why + ", which holds 80";
  };
  // A component of the given entry with the name `v` at `key`.
  const auto component_at = [&](const char* entry, const char* key) {
    // The closure refers to `listed`, which is a local of this function, and is used before the
    // function returns. The entry and the key are pointers to literals and are copied.
    return [&listed, entry, key](const std::string& v) {
      json_file c = json_file::parse(entry);
      c[key] = v;
      return listed({c});
    };
  };
  // Each kind of name: the patch that gives it, its key, its limit and why.
  const struct {
    const char* kind;
    std::function<json_file(const std::string&)> patch;
    std::string key;
    // The longest name that is accepted. It is 80 less what the part puts behind the name:
    // "_mu_tot" has 7 characters and leaves 73, "/mean_pdudx" has 11 and leaves 69, "/mean_pp" has
    // 8 and leaves 72, "_x" has 2 and leaves 78.
    std::size_t limit;
    std::string why;
  } kinds[] = {
      {"fluid_name",
       [](const std::string& v) {
         json_file p;
         p["fluid"]["name"] = v;
         return p;
       },
       "case.fluid.name", 73, "its field <name>_mu_tot is a registry name"},
      {"fluid_stats_name",
       component_at(R"({"type": "fluid_stats", "output_filename": "st"})", "name"), sc0 + "name",
       69, "its field <name>/mean_pdudx is a registry name"},
      {"basic_stats_name",
       component_at(R"({"type": "fluid_stats", "set_of_stats": "basic",
           "output_filename": "st"})", "name"),
       sc0 + "name", 72, "its field <name>/mean_pp is a registry name"},
      {"subsampler_name",
       component_at(R"({"type": "field_subsampler", "source_fields": ["u"],
           "polynomial_order": 1, "output_filename": "sub"})", "name"),
       sc0 + "name", 78, "its field <name>/u is a registry name"},
      {"gradient_field", component_at(R"({"type": "gradient", "field": "u"})", "computed_field"),
       sc0 + "computed_field", 78, "its field <name>_x is a registry name"},
      {"derivative_field",
       component_at(R"({"type": "derivative", "field": "u", "direction": "x"})",
                    "computed_field"),
       sc0 + "computed_field", 80, "it is a registry name"},
      {"les_nut_field",
       [](const std::string& v) {
         json_file p = json_file::parse(R"({"fluid": {"full_stress_formulation": true,
             "velocity_solver": {"type": "coupled_cg"}},
             "simulation_components": [{"type": "les_model", "model": "smagorinsky"}]})");
         // The fluid reads the field under the same name the model makes it under. With different
         // names the run would stop on an unknown field, and the row at the limit could not
         // finish.
         p["fluid"]["nut_field"] = v;
         p["simulation_components"][0]["nut_field"] = v;
         return p;
       },
       sc0 + "nut_field", 80, "it is a registry name"},
      {"zone_name",
       [](const std::string& v) {
         json_file p = json_file::parse(R"({"point_zones": [{"geometry": "box",
             "x_bounds": [0.0, 0.5], "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0]}]})");
         p["point_zones"][0]["name"] = v;
         return p;
       },
       "case.point_zones[0].name", 80, "it is a point zone's name"},
      {"constant_name",
       [](const std::string& v) {
         // A constant that nothing in the case refers to. Its name is still kept under the limit
         // of 80.
         json_file p = json_file::parse(R"({"constants": [{"value": 2.0}]})");
         p["constants"][0]["name"] = v;
         return p;
       },
       "case.constants[0].name", 80, "it is a constant's name"},
  };
  for (const auto& k : kinds) {
    // Two names that differ by one character, at the limit and one past it. The parentheses
    // matter: with braces the two arguments would be taken as two characters.
    const std::string at(k.limit, 'n'), past(k.limit + 1, 'n');
    // The row at the limit guards against a limit that is too strict, the one past it against a
    // limit that is too loose. For a limit of 73 the names have 73 and 74 characters.
    add(std::string(k.kind) + "_at_limit", k.patch(at), 0, "Normal end.");
    add(std::string(k.kind) + "_past_limit", k.patch(past), 1,
        too_long(k.key, past, k.limit, k.why));
  }
  // A sponge's base flow <prefix>_u (the sponge itself needs user code, past its names).
  {
    json_file p = json_file::parse(R"({"fluid": {"source_terms": [{"type": "sponge",
        "amplitudes": [1.0, 1.0, 1.0],
        "baseflow": {"method": "constant", "value": [0.0, 0.0, 0.0]}}]}})");
    // 79 characters and "_u" make 81, one more than the registry keeps. The longest prefix allowed
    // is thus 78.
    const std::string past(79, 'p');
    p["fluid"]["source_terms"][0]["baseflow_registry_prefix"] = past;
    add("sponge_prefix_past_limit", p, 1,
        too_long("case.fluid.source_terms[0].baseflow_registry_prefix", past, 78,
                 "its field <name>_u is a registry name"));
  }
  // A field_writer's fields are names alone: 80 characters, the list and the entry named.
  {
    json_file c = json_file::parse(R"({"type": "field_writer", "output_filename": "fw"})");
    // The list has a valid name first, so the message has to say which entry is too long. Entries
    // are counted from 0, as elsewhere.
    c["fields"] = json_file::array({"u", std::string(80, 'w')});
    add("writer_field_at_limit", listed({c}), 0, "Normal end.");
    // Exchanges the entry in the same component, so the two rows differ in one character of one
    // name. The row made before is not touched, as its patch was stored as text.
    c["fields"][1] = std::string(81, 'w');
    add("writer_field_past_limit", listed({c}), 1,
        "Parameter " + sc0 + "fields is " + c["fields"].dump() +
            ", but must be names of at most 80 characters, which a registry name holds (entry 1 "
            "has 81)");
  }
  // Blanks of every kind: the working directory, no restart, no time limit, as " " is.
  for (const auto& [tag, blank] : std::vector<std::pair<std::string, std::string>>{
           {"nbsp", "\u00a0"}, {"ideographic", "\u3000"}, {"em", "\u2003"}, {"mixed", " \u00a0 "}}) {
    // Four blanks and three keys make twelve rows. The fragment is the normal end alone, so the
    // rows show that such a value is taken as none given and does not stop the run.
    for (const char* key : {"output_directory", "restart_file", "job_timelimit"}) {
      json_file p;
      p[key] = blank;
      add(std::string("blank_") + key + "_" + tag, p, 0, "Normal end.");
    }
  }
  // A reader before the part that makes the field it reads (a field on the subsampler's points
  // and one on the fluid's, each in a file of its own).
  add("writers_before_makers",
      listed({json_file::parse(R"({"type": "field_writer", "name": "w1",
                 "output_filename": "fw_sub", "fields": ["sub/u"]})"),
              json_file::parse(R"({"type": "field_writer", "name": "w2",
                 "output_filename": "fw_stats", "fields": ["st1/mean_u"]})"),
              json_file::parse(R"({"type": "field_subsampler", "name": "sub",
                 "source_fields": ["u"], "polynomial_order": 1})"),
              json_file::parse(R"({"type": "fluid_stats", "name": "st1",
                 "output_filename": "st"})")}),
      0, "Normal end.");
  // Stops that name their key, the quoted words kept in front.
  add("duplicate_component_names",
      listed({json_file::parse(R"({"type": "derivative", "name": "d", "field": "u",
          "direction": "x", "computed_field": "dudx"})"),
              json_file::parse(R"({"type": "derivative", "name": "d", "field": "u",
          "direction": "y", "computed_field": "dudy"})")}),
      1,
      "Simulation component names must be unique. Duplicate name: d "
      "(case.simulation_components[0].name and case.simulation_components[1].name; an entry "
      "without one is named for its type)");
  {
    json_file s = json_file::parse(scalar_bcs(R"([{"type": "dirichlet", "value": 0.0,
        "zone_indices": [1, 2, 3, 4, 5, 6]}])"))["scalar"];
    json_file p;
    // Both entries are copies of one scalar and so have one name. The stop names the second as the
    // one to change and the first as the holder.
    s["name"] = "t";
    p["scalars"] = json_file::array({s, s});
    add("duplicate_scalar_names", p, 1,
        "Duplicate scalar field name detected: t. Please provide unique names for each scalar "
        "field. Parameter case.scalars[1].name is \"t\", but must be a name no other scalar "
        "has: case.scalars[0].name is \"t\" already");
    // Uses the same two scalars again: the first is now called "s_2" and the second has no name.
    // An unnamed second scalar is called "s_2" itself, so the two clash although the case writes
    // the name once.
    p["scalars"][0]["name"] = "s_2";
    p["scalars"][1].erase("name");
    add("default_scalar_name_taken", p, 1,
        "Parameter case.scalars[0].name is \"s_2\", but must be a name no other scalar has: "
        "case.scalars[1].name takes \"s_2\" when none is given");
  }
  // The accepted types as the message lists them. The row before has no type at all and expects
  // other words, since there is no value to show.
  const std::string point_types = "\"points\", \"line\", \"circle\", \"file\" or \"point_zone\"";
  add("probes_no_point_type",
      listed({json_file::parse(R"({"type": "probes", "fields": ["u"], "output_file": "p.csv",
          "points": [{"coordinates": [0.5, 0.5, 0.5]}]})")}),
      1,
      "No point type specified. Parameter " + sc0 + "points[0].type missing from the case file");
  add("probes_unknown_point_type",
      listed({json_file::parse(R"({"type": "probes", "fields": ["u"], "output_file": "p.csv",
          "points": [{"type": "x", "coordinates": [0.5, 0.5, 0.5]}]})")}),
      1,
      "Unknown region type x. Parameter " + sc0 + "points[0].type is \"x\", but must be " +
          point_types);
  // An empty list of zones, refused because the component needs at least one. Its siblings with a
  // zone out of range and a zone listed twice are in the first table.
  add("boundary_operation_no_zone",
      listed({json_file::parse(R"({"type": "boundary_operation", "zone_indices": [],
          "field_name": "u", "operations": ["integral"]})")}),
      1,
      "boundary_operation requires at least one zone index. Parameter " + sc0 +
          "zone_indices is [], but must be a list of one or more zone indices");
  for (const int order : {0, 84})
    add("subsampler_order_" + std::to_string(order),
        listed({json_file::parse(R"({"type": "field_subsampler", "source_fields": ["u"],
            "polynomial_order": )" + std::to_string(order) + "}")}),
        1,
        "Parameter " + sc0 + "polynomial_order is " + std::to_string(order) +
            ", but must be an order of 1 to 83");
  // The order given is the fluid's own, and there is no point zone, so the subsampler would copy
  // the field unchanged. With either one different the entry would have something to do.
  add("subsampler_order_unchanged",
      listed({json_file::parse(R"({"type": "field_subsampler", "source_fields": ["u"],
          "polynomial_order": 2})")}),
      1,
      "Invalid configuration: no change in polynomial order and no point zone provided. "
      "Parameter " + sc0 + "polynomial_order is 2, but must be an order other than the "
      "fluid's (2), or come with a point_zone");
  // The subsampler has no output_filename, so its files take its name, "sub", which the writer
  // uses as well. The fragment is limited to the two keys, and the first of them is `name`.
  add("subsampler_file_clash",
      listed({json_file::parse(R"({"type": "field_subsampler", "name": "sub",
          "source_fields": ["u"], "polynomial_order": 1})"),
              json_file::parse(R"({"type": "field_writer", "fields": ["u"],
          "output_filename": "sub"})")}),
      1, "(case.simulation_components[0].name and case.simulation_components[1].output_filename)");
  // The order is set to 1 in the case, which the other rows do not do. The preconditioner needs at
  // least order 2, and the message names both settings.
  add("hsmg_at_order_1",
      json_file::parse(R"({"numerics": {"polynomial_order": 1}, "fluid": {"pressure_solver":
          {"type": "gmres", "preconditioner": {"type": "hsmg"}}}})"),
      1,
      "Polynomial order < 2 not supported for hsmg precon. Parameter "
      "case.fluid.pressure_solver.preconditioner.type is \"hsmg\", but must be another "
      "preconditioner at case.numerics.polynomial_order 1");
  // A switch that fits a mesh with periodic zones. The cavity has none, so the message says to
  // turn it off.
  add("cyclic_without_periodic_zones", json_file::parse(R"({"fluid": {"cyclic": true}})"), 1,
      "There are no periodic boundaries. Switch cyclic off in the case file. Parameter "
      "case.fluid.cyclic is true, but must be false: the mesh has no periodic zones");
  // 1.0 is a whole number in value but a real in JSON. A list of orders takes integers alone, and
  // the end of the message shows the difference.
  add("pcoarsening_schedule_of_reals",
      json_file::parse(R"({"fluid": {"pressure_solver": {"preconditioner": {"type": "phmg",
          "pcoarsening_schedule": [1.0]}}}})"),
      1,
      "Parameter pcoarsening_schedule is not an integer array. Parameter "
      "case.fluid.pressure_solver.preconditioner.pcoarsening_schedule is [1.0], but must be a "
      "list of integer orders (3, not 3.0)");
  // Control characters of a value, DEL and C1, shown escaped in the refusal as a NUL is (a
  // key's, in the unread-key warning: UnreadKeysShowTheirControlCharactersEscaped).
  for (const auto& [tag, code] : std::vector<std::pair<std::string, std::string>>{
           {"del", "\x7f"}, {"c1", "\u0085"}}) {
    json_file p;
    // The code is joined in at run time, so the "y" after it cannot be read as one more digit of
    // an escape sequence.
    p["checkpoint_filename"] = "x" + code + "y";
    // The two backslashes make one in the expected text: the log shows the escape and not the
    // character itself. The position is 2 in both rows, although U+0085 takes two bytes in UTF-8.
    const std::string shown = tag == "del" ? "\\u007f" : "\\u0085";
    add("value_" + tag, p, 1,
        "Parameter case.checkpoint_filename is \"x" + shown +
            "y\", but must be a text without control characters (it holds U+" +
            (tag == "del" ? "007F" : "0085") + " at character 2)");
  }
  return rows;
}

// AddressSanitizer reserves terabytes of address space for its shadow memory at start-up, so
// a program run under an address-space limit (ulimit -v) cannot start in a sanitizer build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The question is asked in steps because __has_feature may be used in an #if just where the
// compiler knows it; joined with the defined() test in one condition it would not parse elsewhere.
// Of the definitions here one is compiled.
constexpr bool kAddressSanitizer = true;
#else
// The compiler can answer the question and the sanitizer is off, so rows under an address-space
// limit are run.
constexpr bool kAddressSanitizer = false;
#endif
#else
// The compiler offers neither way of telling, which is taken as a build without the sanitizer.
constexpr bool kAddressSanitizer = false;
#endif

// The rows that run, saying which are skipped in this build and why.
std::vector<mutation> runnable(std::vector<mutation> rows) {
  // In a usual build the table goes through unchanged. The rows are taken by value, so the caller
  // can move its table in and no copy is made.
  if (!kAddressSanitizer) return rows;
  std::vector<mutation> kept;
  for (mutation& m : rows) {
    // Looks for the limit in the row's launch prefix. A prefix that does something else, such as
    // starting the run as another user, does not count, and neither does the limit on processor
    // time that the test adds to each command itself.
    if (m.launch.find("ulimit -v") != std::string::npos) {
      // Each row left out is named in the log, so that a shorter table is visible there.
      std::printf("Skipped in this AddressSanitizer build: %s (runs under an address-space "
                  "limit, which the sanitizer's shadow memory exceeds)\n",
                  m.name);
      continue;
    }
    kept.push_back(std::move(m));
  }
  return kept;
}

// What one run hands back from its thread: the result of the command and the lists of files around
// it. The lists are taken in the same thread as the run, directly before and after it, so nothing
// else has to be kept in step.
struct outcome {
  vork::test::run_result r;
  std::vector<std::string> before, files;  // the inputs; what is there after the run
};

}  // namespace

// The table is run in four parts, every fourth row each (the test program's ctest entries are
// shards of its tests, and the parts, listed one after the other, fall into different shards):
// on a machine of 2 cores the whole table at once ran for ten minutes.
constexpr int mistake_parts = 4;

// Needs no set-up of its own. The parameter is the number of the part, from 0 to mistake_parts -
// 1, and the test picks its rows by it.
class EveryMistake : public ::testing::TestWithParam<int> {};

// Builds the whole table, checks the names, takes its share, starts the runs together and then
// judges them one by one in the same order. For every row the status and the single fragment are
// checked; for a stop also that there is one report, no sign of a killed rank, and no change in
// the folder.
TEST_P(EveryMistake, StopsOnceWithStatusOneAndWritesNothing) {
  // The tables are joined in the same order for each part. Since a part is chosen by position, a
  // change in the order here would move rows between the parts but lose none.
  std::vector<mutation> all = mutations();
  for (mutation& m : seen_at_set_up()) all.push_back(std::move(m));
  for (mutation& m : large_steps_and_set_up_files()) all.push_back(std::move(m));
  for (mutation& m : names_and_lengths()) all.push_back(std::move(m));
  for (mutation& m : averages_on_meshes_not_layered()) all.push_back(std::move(m));
  for (mutation& m : indices_and_divisors()) all.push_back(std::move(m));
  for (mutation& m : what_stands_where_outputs_go()) all.push_back(std::move(m));
  for (mutation& m : boundary_zone_stops()) all.push_back(std::move(m));
  for (mutation& m : registry_names_blanks_and_keys()) all.push_back(std::move(m));
  // Each row runs in a folder of its name: two rows of one name would run in one folder.
  std::set<std::string> names;
  // Checked over the whole table and not over this part, since two rows of one name may fall into
  // different parts. insert() gives false as its second value when the name is there already.
  for (const mutation& m : all) EXPECT_TRUE(names.insert(m.name).second) << m.name;
  std::vector<mutation> part;
  // The part's number is the first index and the number of parts the step: with 4 parts, part 1
  // takes the rows 1, 5, 9 and so on. Long rows that stand together are spread over the parts this
  // way. The rows are moved out, so `all` must not be read after this loop.
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < all.size(); i += mistake_parts)
    part.push_back(std::move(all[i]));
  const std::vector<mutation> rows = runnable(std::move(part));
  // Every run in its own folder, all at once: each takes well under a second.
  std::vector<std::future<outcome>> runs;
  for (const mutation& m : rows) {
    // One rank and three, because a stop takes different paths: alone, a rank just ends, while
    // among several the report has to appear once and the others have to end with it.
    for (int np : {1, 3}) {
      const fs::path dir = scratch().path() / (std::string(m.name) + "_np" + std::to_string(np));
      // Removes what an earlier run may have left, so that the lists compared later hold just this
      // run's files. The copies below also count on an empty folder.
      fs::remove_all(dir);
      fs::create_directories(dir);
      // The stream is a temporary and is closed at the end of the statement, so the file is
      // complete when prepare reads it or the program opens it.
      std::ofstream(dir / "case.json") << case_text(m.patch);
      fs::copy_file(cavity + "/cavity.vmsh", dir / "cavity.vmsh");
      // Done here, one row after another, and not in the threads. A prepare function may therefore
      // change the folder that all the runs share, as the one on permissions does.
      if (m.prepare) m.prepare(dir);
      // A full command reads "ulimit -t 120; ulimit -v 1500000; mpiexec -n 3 <program> case.json".
      // The first limit is on processor time and ends a run that hangs in a loop. The shell
      // applies the limits to itself, and the programs it starts inherit them.
      const std::string cmd = "ulimit -t 120; " + m.launch + mpiexec + " -n " +
                              std::to_string(np) + " " + vork_bin + " case.json";
      // The command and the folder are copied because the loop's variables are gone when the
      // thread reads them. launch::async asks for a thread at once; with the default policy a run
      // might be put off until get() and the runs would follow one another.
      runs.push_back(std::async(std::launch::async, [cmd, dir] {
        outcome o;
        // The folders too: a stop removes none, and makes none but the output directory.
        const bool had_out = fs::exists(dir / "out");
        // Taken after prepare has run, so the files it made count as inputs and have to be there
        // at the end as well.
        o.before = files_under(dir);
        for (std::string& f : folders_under(dir)) o.before.push_back(std::move(f));
        // Files and folders were listed one after the other. Sorting the joined list puts both
        // this one and the list after the run in one order, so == compares their contents.
        std::sort(o.before.begin(), o.before.end());
        // The folder is passed along so that the command runs in it, which is where the case's
        // relative names lead.
        o.r = run_command(cmd, dir.string());
        o.files = files_under(dir);
        // The output folder may be made by a run that stops. It is left out of the list if it was
        // not there before, and kept if it was. Just the name "out/" itself is excepted: a file or
        // a folder inside it still shows and fails the comparison.
        for (std::string& f : folders_under(dir))
          if (had_out || f != "out/") o.files.push_back(std::move(f));
        std::sort(o.files.begin(), o.files.end());
        return o;
      }));
    }
  }
  // Counts through the runs in the order they were started. The two loops below have to be the
  // same as those above, row first and then ranks, or a result would be judged by another row.
  std::size_t k = 0;
  for (const mutation& m : rows) {
    for (int np : {1, 3}) {
      // Waits for the run if it is not done, and passes on an exception thrown in its thread.
      // Results are taken in order, so the messages of the test come in the order of the table.
      const outcome o = runs[k++].get();
      SCOPED_TRACE(std::string(m.name) + " on " + std::to_string(np) + " ranks");
      EXPECT_EQ(o.r.status, m.status) << o.r.err;
      // A stop reports to standard error, while a warning or the normal end goes to the log on
      // standard output.
      const std::string& where = m.status == 0 ? o.r.out : o.r.err;
      EXPECT_EQ(count(where, m.fragment), 1) << where;
      // A run that goes on writes its fields and checkpoints, so the checks below on errors and on
      // the folder are for stops.
      if (m.status == 0) continue;
      // The fragment alone could appear once while a second, different error followed it. This
      // counts the reports of either form.
      EXPECT_EQ(count(o.r.err, "*** ERROR"), 1) << o.r.err;
      // The next checks look for the words a launcher prints when a rank is killed or ends badly.
      // They cover both streams for the second text, as it may go to either.
      EXPECT_EQ(count(o.r.err, "signal"), 0) << o.r.err;
      EXPECT_EQ(count(o.r.err + o.r.out, "BAD TERMINATION"), 0) << o.r.err;
      EXPECT_EQ(count(o.r.out, "Normal end."), 0);
      // Only the inputs are there: the case, the mesh and what the mutation made.
      EXPECT_EQ(o.files, o.before);
    }
  }
}

// Range leaves out its end, so this gives 0, 1, 2 and 3. It uses the same constant as the step
// through the table; with two different numbers rows would be run twice or not at all.
INSTANTIATE_TEST_SUITE_P(Stops, EveryMistake, ::testing::Range(0, mistake_parts));

// Keys that hold a NUL, a tab or a line break are reported as not read with the characters
// escaped: the log holds none of them raw, and each warning is one line.
TEST(Stops, UnreadKeysShowTheirControlCharactersEscaped) {
  const fs::path dir = scratch().path() / "unread_control_keys";
  fs::remove_all(dir);
  fs::create_directories(dir);
  json_file patch;
  // The key is put together from pieces because a literal holding a NUL would end there when it is
  // turned into a string. The key has three characters.
  patch["fluid"]["a" + std::string(1, '\0') + "b"] = 1;
  patch["fluid"]["x\ty"] = 2;
  patch["fluid"]["n\nm"] = 3;
  // The escape stands at the end of the literal, so no letter after it can be taken as a further
  // hexadecimal digit. 0x7f is a control character although it lies above the printable ones.
  patch["fluid"]["del\x7f"] = 4;
  // dump() escapes the control characters, so the case file is valid JSON and the program gets the
  // keys with the real characters in them.
  std::ofstream(dir / "case.json") << case_text(patch.dump().c_str());
  fs::copy_file(cavity + "/cavity.vmsh", dir / "cavity.vmsh");
  const vork::test::run_result r =
      run_command("ulimit -t 120; " + mpiexec + " -n 1 " + vork_bin + " case.json", dir.string());
  // Ends the test at once, with what was printed to standard error, since the log of a run that
  // stopped has nothing to compare.
  ASSERT_EQ(r.status, 0) << r.err;
  // In the expected lines a doubled backslash stands for one in the log. The tab and the line
  // break have short escapes, and the NUL and DEL are written with four digits.
  for (const char* line : {"case.fluid.a\\u0000b is not read.", "case.fluid.x\\ty is not read.",
                           "case.fluid.n\\nm is not read.", "case.fluid.del\\u007f is not read."})
    EXPECT_EQ(count(r.out, line), 1) << line << "\n" << r.out;
  // find() with a single character can look for a NUL, which a text as argument could not hold.
  // The line break is not in this list, because the log is full of them; it is looked for below
  // together with the letters around it.
  for (const char raw : {'\0', '\t', '\x7f'})
    EXPECT_EQ(r.out.find(raw), std::string::npos) << static_cast<int>(raw);
  EXPECT_EQ(r.out.find("n\nm"), std::string::npos);
}

// The piston (a moving mesh, its base shape written with the set-up's files) with the
// boundary codes and partitions asked for: a restart from a checkpoint that is not there stops
// before any of them is written, on 1 and 3 ranks; without it the run writes them all, a
// partitions file per rank it was launched on (3, or as many as the cores allow), the boundary
// codes alike on every rank count, and so does a mesh preview, which ends the run after the
// set-up.
TEST(Stops, PistonWritesItsSetUpFilesOnlyOnceTheSetUpHasPassed) {
  // Another example than the cavity, since this one brings a moving mesh. The file names expected
  // below contain its body's name, "piston".
  const std::string piston = std::string(VORK_EXAMPLES_DIR) + "/piston";
  const auto piston_case = [&](const char* patch) {
    json_file doc = json_file::parse(vork::test::read_file(piston + "/case.json"));
    // Shortens the shipped run. The patch is merged afterwards, so a row could still set another
    // end time.
    doc["case"]["time"]["end_time"] = 0.005;
    // The set-up files are asked for in every row, so the row that stops shows that none of them
    // is written too early and the others that they are written in the end.
    doc["case"].merge_patch(json_file::parse(with_set_up_files(patch)));
    return doc.dump(1);
  };
  const struct {
    // Used twice to form the folder's name, when the run is started and when its files are read.
    // The two places have to agree.
    const char* name;
    const char* patch;
    int status;
  } rows[] = {
      {"missing_restart", R"({"restart_file": "nosuch.chkp"})", 1},
      {"run", "{}", 0},
      {"preview", R"({"fluid": {"ale": {"mesh_preview": {"enabled": true, "end_time": 0.01,
          "dt": 0.01, "output_freq": 1}}}})", 0},
  };
  std::vector<std::future<outcome>> runs;
  for (const auto& row : rows) {
    for (int np : {1, 3}) {
      const fs::path dir = scratch().path() / ("piston_" + std::string(row.name) + "_np" +
                                               std::to_string(np));
      fs::remove_all(dir);
      fs::create_directories(dir);
      std::ofstream(dir / "case.json") << piston_case(row.patch);
      fs::copy_file(piston + "/piston.vmsh", dir / "piston.vmsh");
      const std::string cmd = "ulimit -t 120; " + mpiexec + " -n " + std::to_string(np) + " " +
                              vork_bin + " case.json";
      // The same way of running as in the large test, with the files alone in the lists. No folder
      // is put in the way of an output here.
      runs.push_back(std::async(std::launch::async, [cmd, dir] {
        outcome o;
        o.before = files_under(dir);
        o.r = run_command(cmd, dir.string());
        o.files = files_under(dir);
        return o;
      }));
    }
  }
  // Holds the boundary codes of the first run that succeeds, which is "run" on one rank. The three
  // later ones, on three ranks and in the preview, are compared with it.
  std::string codes_on_one_rank;
  std::size_t k = 0;
  for (const auto& row : rows) {
    for (int np : {1, 3}) {
      const outcome o = runs[k++].get();
      // The launcher may have used fewer ranks than asked for on a small machine. The number of
      // partition files depends on the ranks that ran, so this is the number to count with, while
      // the folder keeps the number asked for.
      const int got = vork::test::fitting_ranks(np);  // the ranks the run was launched on
      SCOPED_TRACE(std::string(row.name) + " on " + std::to_string(got) + " ranks");
      EXPECT_EQ(o.r.status, row.status) << o.r.err;
      if (row.status != 0) {
        // Matches the heading, the error and the closing stars as one piece, so it also shows that
        // nothing was printed between the two lines.
        EXPECT_EQ(count(o.r.err, " *** In the restart file nosuch.chkp of case.restart_file, "
                                 "which must be a checkpoint (.chkp) ***\n *** ERROR: File does "
                                 "not exist: nosuch.chkp ***\n"),
                  1) << o.r.err;
        EXPECT_EQ(o.files, o.before);
        continue;
      }
      // Looks the name up in the list taken after the run, relative to its folder. It refers to
      // `o`, which is new in each round, and so is the lambda.
      const auto has = [&o](const std::string& f) {
        return std::find(o.files.begin(), o.files.end(), f) != o.files.end();
      };
      for (const char* f : {"out/bdry0.f00000", "out/bdry0.nek5000", "out/phi_piston0.f00000",
                            "out/phi_piston0.nek5000"})
        EXPECT_TRUE(has(f)) << f;
      // One file per rank, and none for a rank the run did not have.
      for (int rank = 0; rank <= got; ++rank) {
        char name[64];
        // The rank is filled up with zeros to ten digits, as in out/partitions0000000001.vtk. That
        // is 28 characters, well within the buffer.
        std::snprintf(name, sizeof name, "out/partitions%010d.vtk", rank);
        // A run on one rank writes a file without a number. The numbered name is still checked for
        // rank 1 in that case and must be absent.
        const std::string file = got == 1 && rank == 0 ? "out/partitions.vtk" : name;
        EXPECT_EQ(has(file), rank < got) << file;
      }
      const fs::path dir = scratch().path() / ("piston_" + std::string(row.name) + "_np" +
                                               std::to_string(np));
      const std::string codes = vork::test::read_file((dir / "out/bdry0.f00000").string());
      // Without this an empty file would pass: the comparison below would set two empty texts
      // against each other, and the reference would be taken again from the next run.
      EXPECT_FALSE(codes.empty());
      if (codes_on_one_rank.empty()) codes_on_one_rank = codes;
      // Compares the whole contents byte by byte. The codes must not depend on how the mesh was
      // divided among the ranks, nor on whether a run or a preview wrote them.
      EXPECT_EQ(codes, codes_on_one_rank);
    }
  }
}

// A fresh run whose first step stops, whatever stops it, leaves the folder as it found it:
// the start's fields, series file, checkpoint and companion, the set-up's files, the probes'
// table. The stop names the settings the step came from: the start values, and with a
// variable step its bounds and the end time it ends on. The same starts at a fixed step, a
// sound variable step and a restart whose first step stops keep the files they write or
// found, on 1 and 3 ranks.
TEST(Stops, AFirstStepThatStopsLeavesNoFile) {
  const auto start = [](const char* value, const char* time, const char* extra = "{}") {
    // Builds a patch from a start velocity, the time settings and anything further. The first two
    // are JSON text, so 1e300 and 1e-320 reach the case as they are written.
    json_file p = json_file::parse(R"({"fluid": {"initial_condition": {"type": "uniform"}}})");
    p["fluid"]["initial_condition"]["value"] = json_file::parse(value);
    p["time"] = json_file::parse(time);
    p.merge_patch(json_file::parse(extra));
    return p.dump();
  };
  const char* const variable = R"({"variable_timestep": true})";
  // An end time of 1e-320 is above zero but smaller than the smallest normal double. The step is
  // cut to it, and as such numbers have few digits the message prints it as 9.9998887E-321, while
  // the setting itself is shown as 1e-320.
  const char* const variable_short = R"({"variable_timestep": true, "end_time": 1e-320})";
  const char* const fixed_short = R"({"end_time": 1e-320})";
  // Probes, a scalar and the set-up's files beside the fields and checkpoints.
  json_file more = json_file::parse(with_set_up_files(component(R"({"type": "probes",
      "fields": ["u", "p"], "output_file": "probes.csv",
      "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]}]})")));
  // The scalar is merged beside the component and the flags. The expected heading then names the
  // start values of the fluid and of the scalar.
  more.merge_patch(json_file::parse(scalar_bcs(R"([{"type": "dirichlet", "value": 0.0,
      "zone_indices": [1, 2, 3, 4, 5, 6]}])")));
  const std::string outputs = more.dump();
  // One iteration is not enough for the velocity, and strict_convergence turns that into a stop.
  // It gives a failing first step at a harmless start and step, unlike the rows with 1e300.
  const std::string strict = R"({"fluid": {"strict_convergence": true,
      "velocity_solver": {"max_iterations": 1}}})";
  struct row {
    const char* name;
    // Owned by the row, unlike the pointers of the large table, since the patches here are made in
    // this function and used within it.
    std::string patch;
    int status;
    // Several pieces in place of one text, so that a number between them need not be known: the
    // step a variable run chose stands between the first and the second piece of a row.
    std::vector<std::string> fragments;  // in standard error (a stop) or output (a run)
    // Left empty for a run whose files are not compared in full, and for the stops, whose files
    // are compared with those before the run.
    std::vector<std::string> written;    // of a run: the files under out/ (when listed)
    bool restart = false;  // from the checkpoint of a run of the cavity before
    std::string earlier_probes = "";  // out/probes.csv before the run, to stay as it is
  };
  // The beginning of the heading that a stop within the first step has. It is used to put the
  // fragments together and, further down, to tell which rows expect the heading at all.
  const std::string at = " *** In the first step of the run, from the start values of ";
  const std::string fluid_ic = "case.fluid.initial_condition at dt = ";
  // Follows the step's value and ends before the end time, which differs between the rows. The
  // numbers in it are the values these settings have when the case does not give them.
  const std::string bounds =
      ", the step case.time.target_cfl (now 0.4) gives at their CFL number, not below "
      "case.time.min_timestep (now 0.0) and not past case.time.end_time (now ";
  // Closes the heading's line and adds the error's, so a fragment using it checks that the two
  // lines follow one another.
  const std::string pressure = " ***\n *** ERROR: Fluid solver diverged for Pressure ***\n";
  // In sorted order, because the list it is compared with is sorted. The run with the tiny end
  // time writes a state at its start and one at its end, numbered 0 and 1, for the fields and for
  // the checkpoints.
  const std::vector<std::string> run_files = {
      "out/field0.f00000", "out/field0.f00001", "out/field0.nek5000", "out/fluid00000.chkp",
      "out/fluid00000.state", "out/fluid00001.chkp", "out/fluid00001.state"};
  const std::vector<row> rows = {
      {"variable_1e300", start("[1e300, 0.0, 0.0]", variable), 1,
       {at + fluid_ic, bounds + "0.05)" + pressure}, {}},
      // The probes go on in the table an earlier run left: it is cut back to its rows.
      {"variable_1e300_outputs", start("[1e300, 0.0, 0.0]", variable, outputs.c_str()), 1,
       {at + "case.fluid.initial_condition and case.scalar.initial_condition at dt = ",
        bounds + "0.05)" + pressure},
       {}, false, "t,u,p\n0.0,1.0,2.0\n"},
      {"variable_end_1e-320", start("[0.0, 0.0, 0.0]", variable_short), 1,
       {at + fluid_ic + "9.9998887E-321" + bounds + "1e-320)" + pressure}, {}},
      {"fixed_not_converged", start("[0.0, 0.0, 0.0]", "{}", strict.c_str()), 1,
       {at + fluid_ic + "1.0000000E-02 (case.time.timestep) ***\n *** ERROR: Fluid solver "
                        "did not converge for X-Velocity ***\n"},
       {}},
      // The fixed step's checks stop a start of 1e300 before anything is written.
      {"fixed_1e300", start("[1e300, 0.0, 0.0]", "{}"), 1, {"is above 1E+04"}, {}},
      {"fixed_end_1e-320", start("[0.0, 0.0, 0.0]", fixed_short), 0, {"Normal end."},
       run_files},
      {"variable_sound", start("[0.0, 0.0, 0.0]", variable), 0, {"Normal end."}, {}},
      // A restart from the end of a run whose first step stops leaves what it went on from.
      {"restart_not_converged", R"({"restart_file": "out/fluid00003.chkp",
          "time": {"end_time": 0.1}, "fluid": {"strict_convergence": true,
          "velocity_solver": {"max_iterations": 1}}})",
       1, {" *** ERROR: Fluid solver did not converge for X-Velocity ***\n"}, {}, true},
  };
  const auto dir_of = [](const row& r, int np) {
    // Used when the run is started and when its probes file is read again, so both places get the
    // same folder.
    return scratch().path() / ("first_step_" + std::string(r.name) + "_np" + std::to_string(np));
  };
  std::vector<std::future<outcome>> runs;
  for (const row& r : rows) {
    for (int np : {1, 3}) {
      const fs::path dir = dir_of(r, np);
      fs::remove_all(dir);
      fs::create_directories(dir);
      fs::copy_file(cavity + "/cavity.vmsh", dir / "cavity.vmsh");
      const std::string launch =
          "ulimit -t 120; " + mpiexec + " -n " + std::to_string(np) + " " + vork_bin;
      // A restart needs the checkpoints of a finished run. That run uses the same folder and a
      // case file of another name, and its files are then part of the inputs the restart has to
      // leave alone.
      if (r.restart) {
        std::ofstream(dir / "first.json") << case_text("{}");
        // Runs here and is waited for, since the restart cannot start before it. If it fails, the
        // test ends, as the restart would stop for another reason.
        ASSERT_EQ(run_command(launch + " first.json", dir.string()).status, 0) << r.name;
      }
      std::ofstream(dir / "case.json") << case_text(r.patch.c_str());
      // Puts a table in the place of the probes' file as an earlier run would have left it. The
      // output folder has to be made first, because a stream does not make folders.
      if (!r.earlier_probes.empty()) {
        fs::create_directories(dir / "out");
        std::ofstream(dir / "out/probes.csv") << r.earlier_probes;
      }
      runs.push_back(std::async(std::launch::async, [launch, dir] {
        outcome o;
        // Counts whatever stands in the folder now as the state to return to: the mesh and the
        // case, and where they were made the files of the first run or the old table.
        o.before = files_under(dir);
        o.r = run_command(launch + " case.json", dir.string());
        o.files = files_under(dir);
        return o;
      }));
    }
  }
  std::size_t k = 0;
  for (const row& r : rows) {
    for (int np : {1, 3}) {
      const outcome o = runs[k++].get();
      SCOPED_TRACE(std::string(r.name) + " on " + std::to_string(np) + " ranks");
      EXPECT_EQ(o.r.status, r.status) << o.r.err;
      // Each piece must be there once, in the stream that belongs to the expected status. The
      // order of the pieces is not checked.
      for (const std::string& f : r.fragments)
        EXPECT_EQ(count(r.status == 0 ? o.r.out : o.r.err, f), 1) << f << "\n" << o.r.err;
      if (r.status != 0) {
        EXPECT_EQ(count(o.r.err, "*** ERROR"), 1) << o.r.err;
        // Named where the first step itself stopped, not by the checks made before it.
        if (r.fragments[0].rfind(at, 0) != 0)
          EXPECT_EQ(count(o.r.err, "*** In the first step"), 0) << o.r.err;
        // The files the start wrote have to be gone and those that were there before have to
        // remain. An unchanged list shows both at once.
        EXPECT_EQ(o.files, o.before);
        // The list gives names and not contents. The old table is therefore read again and must be
        // as it was, to the last character.
        if (!r.earlier_probes.empty())
          EXPECT_EQ(vork::test::read_file((dir_of(r, np) / "out/probes.csv").string()),
                    r.earlier_probes);
        continue;
      }
      std::vector<std::string> out;
      // Keeps the files below the output folder and drops the case and the mesh. The order stays
      // sorted, as the comparison needs.
      for (const std::string& f : o.files)
        if (f.rfind("out/", 0) == 0) out.push_back(f);
      if (!r.written.empty()) EXPECT_EQ(out, r.written);
      // Checked for every run that goes on, including the one whose files are not listed in full.
      // Removing the files of a first step that stops must not touch those of a first step that
      // succeeds.
      for (const char* f : {"out/field0.f00000", "out/fluid00000.chkp", "out/fluid00000.state"})
        EXPECT_EQ(std::count(out.begin(), out.end(), f), 1) << f;
    }
  }
}

// The outputs the new set-up checks look at, in their right forms: CSV tables of every table
// output, a derived field written on a schedule of its own and one with the fluid's files on
// the fluid's ("global"), without a word in the log. Zones named through a constant of
// integral values and a point zone that a combined one and the start name are taken.
TEST(Stops, TableFilesAndWritersOfTheirOwnRunAsBefore) {
  const fs::path dir = scratch().path() / "right_outputs";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // One case holds the right forms together, so a check that refuses any of them fails this test.
  // The null removes the cavity's initial value, which the point_zone type does not use and which
  // would be reported as not read.
  std::ofstream(dir / "case.json") << case_text(R"({"constants": [{"name": "lid", "value": [4.0]}],
      "point_zones": [{"name": "left", "geometry": "box", "x_bounds": [0.0, 0.5],
        "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0]},
       {"name": "both", "geometry": "combine", "operator": "OR", "subsets": ["left"]}],
      "fluid": {"initial_condition": {"type": "point_zone", "value": null,
        "base_value": [0.0, 0.0, 0.0], "zone_name": "both", "zone_value": [0.0, 0.0, 0.0]},
        "boundary_conditions": [
          {"type": "velocity_value", "zone_indices": "lid", "value": [1.0, 0.0, 0.0]},
          {"type": "no_slip", "zone_indices": [1, 2, 3, 5, 6]}]},
      "simulation_components": [
      {"type": "boundary_operation", "zone_indices": [4], "field_name": "u",
       "operations": ["integral", "max"], "output_filename": "bop.csv"},
      {"type": "boundary_flux", "zone_indices": [4], "field_names": ["u", "v", "w"],
       "output_filename": "flux.csv"},
      {"type": "probes", "fields": ["u"], "output_file": "p.csv",
       "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]}]},
      {"type": "lambda2", "output_filename": "l2", "output_control": "tsteps",
       "output_value": 2},
      {"type": "lambda2", "name": "with_the_fluid", "output_control": "global"}]})");
  fs::copy_file(cavity + "/cavity.vmsh", dir / "cavity.vmsh");
  const auto r = run_command(mpiexec + " -n 1 " + vork_bin + " case.json", dir.string());
  ASSERT_EQ(r.status, 0) << r.err;
  // The settings were all meant to be used, so a single warning of this kind means that a key was
  // missed, the schedule of a writer for instance.
  EXPECT_EQ(count(r.out, "is not read"), 0) << r.out;
  // Counts line breaks, so each line of a table has to end in one for the numbers below to fit.
  const auto lines = [&](const char* name) {
    return count(vork::test::read_file((dir / "out" / name).string()), "\n");
  };
  // Five steps, and a header before them. The flux table is built in the same way.
  EXPECT_EQ(lines("bop.csv"), 6);   // the header and a row per step
  EXPECT_EQ(lines("flux.csv"), 6);
  // The probes' table has a line for the one point as well, which makes 7. With more points this
  // number would grow.
  EXPECT_EQ(lines("p.csv"), 2 + 5);  // the header, the point, a row per step
  // Steps 0, 2 and 4, and the end.
  EXPECT_TRUE(fs::exists(dir / "out" / "l20.f00003"));
  // The file before this one is number 3, the fourth of the states at steps 0, 2, 4 and the end.
  // Were the end written twice, or the component written at each step, a number 4 would be there.
  EXPECT_FALSE(fs::exists(dir / "out" / "l20.f00004"));
}

// The advice a stop quotes is JSON the case file takes: the field initial condition on a file of
// another mesh advises a key and its value, and merged in as quoted the run takes it and goes on.
TEST(Stops, QuotedAdviceIsJsonTheCaseTakes) {
  // Takes the message from the table itself and not from a copy, so the advice tested is the one
  // the large test expects the program to print.
  for (const mutation& m : mutations()) {
    if (std::string(m.name) != "ic_other_mesh") continue;
    // Steps over the five characters of " Use " to the first one of the advice. The text up to "
    // to enable" is then "interpolate": true, a key and its value.
    const std::size_t from = m.fragment.find(" Use ") + 5;
    const std::size_t to = m.fragment.find(" to enable", from);
    ASSERT_NE(to, std::string::npos) << m.fragment;
    const std::string advice = m.fragment.substr(from, to - from);
    json_file patch = json_file::parse(m.patch);
    // Braces around the advice make it an object, which is merged beside the type and the file
    // name. Had the message quoted a word in another spelling, parsing or the run would fail here.
    patch["fluid"]["initial_condition"].merge_patch(json_file::parse("{" + advice + "}"));
    const fs::path dir = scratch().path() / "advice";
    // The folder is made if it is absent and not emptied, which is why the copies into it may
    // overwrite.
    fs::create_directories(dir);
    std::ofstream(dir / "case.json") << case_text(patch.dump().c_str());
    fs::copy_file(cavity + "/cavity.vmsh", dir / "cavity.vmsh",
                  fs::copy_options::overwrite_existing);
    // Brings the field file of the other mesh, as for the row itself. The pointer to a function is
    // known to be set for this row.
    m.prepare(dir);
    // Started without the launcher, as a single process, so the test also covers a plain call of
    // the program.
    const auto r = run_command(vork_bin + " case.json", dir.string());
    EXPECT_EQ(r.status, 0) << advice << "\n" << r.err;
    EXPECT_EQ(count(r.out, "Normal end."), 1) << r.out;
    // The row has been found and tested. Leaving here keeps the failure below for the case that no
    // row has the name.
    return;
  }
  // A renamed row would otherwise make the loop end without a test, and the test would pass having
  // checked nothing.
  FAIL() << "no row ic_other_mesh";
}

// Load balancing needs ParMETIS on several ranks, which this build lacks: the stop names the
// key there; one rank ignores it and runs.
TEST(Stops, LoadBalancingOnSeveralRanksNamesTheKey) {
  const fs::path dir = scratch().path() / "load_balancing";
  fs::create_directories(dir);
  std::ofstream(dir / "case.json") << case_text(R"({"load_balancing": true})");
  // Both rank counts use one folder and one case, and the files of the run on one rank may still
  // be there for the second. The test looks at the messages and the status and not at the files.
  fs::copy_file(cavity + "/cavity.vmsh", dir / "cavity.vmsh", fs::copy_options::overwrite_existing);
  for (int np : {1, 3}) {
    SCOPED_TRACE(np);
    const auto r = run_command(
        mpiexec + " -n " + std::to_string(np) + " " + vork_bin + " case.json", dir.string());
    if (np == 1) {
      // A run on one rank has nothing to balance, so the setting is noted in the log and the run
      // goes on.
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(count(r.out, "Load balancing requested but only one MPI rank found, ignoring."),
                1) << r.out;
      continue;
    }
    // The message names the key and the way out. The number of reports is checked as well, since
    // all three ranks meet the same setting.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(count(r.err, "In case.load_balancing = true on several ranks, which needs "
                           "ParMETIS; set it false to run unbalanced"),
              1) << r.err;
    EXPECT_EQ(count(r.err, "*** ERROR"), 1) << r.err;
  }
}

// A case file that is a directory is named as one.
TEST(Stops, CaseFileThatIsADirectory) {
  const fs::path dir = scratch().path() / "case_dir";
  // Makes a folder with the name the case file should have. The call makes the folder around it
  // too.
  fs::create_directories(dir / "c.json");
  for (int np : {1, 3}) {
    const auto r = run_command(mpiexec + " -n " + std::to_string(np) + " " + vork_bin + " c.json",
                               dir.string());
    EXPECT_EQ(r.status, 1);
    // Compares the whole of standard error, so on three ranks the line must be printed once and
    // nothing else beside it.
    EXPECT_EQ(r.err, " *** ERROR: The case file c.json does not exist. c.json is a directory. ***\n");
  }
}

// A case file in another folder names its files from the working directory: a mesh or field
// file beside the case file is not found, and the stop says where it was looked for and why.
TEST(Stops, FilesBesideACaseFileElsewhere) {
  const fs::path dir = scratch().path() / "case_elsewhere";
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  // The mesh lies beside the case file in "sub", and the program is started one folder higher. The
  // first row asks for it by its bare name and must not find it.
  fs::copy_file(cavity + "/cavity.vmsh", dir / "sub" / "cavity.vmsh");
  // The message shows an absolute path with links resolved, so the expected text needs the same
  // form of the folder's name.
  const std::string here = fs::canonical(dir).string();
  // Follows the usual words of the message and explains the cause. It names the folder as it was
  // given on the command line.
  const std::string note =
      " (file names are read from the working directory, not from the folder sub of the case "
      "file)";
  const struct {
    const char* patch;
    std::string message;
  } rows[] = {
      {"{}", "The mesh file cavity.vmsh does not exist. Parameter case.mesh_file is "
             "\"cavity.vmsh\", but must be the name of a mesh file that exists" + note},
      {R"({"mesh_file": "sub/cavity.vmsh", "fluid": {"initial_condition": {"type": "field",
          "file_name": "field0.f00009"}}})",
       "Could not read field0.f00009: File does not exist: " + here + "/field0.f00009" + note},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.patch);
    // Both rows write the same case file, one after the other, and the runs are not started in
    // parallel, so each run reads the case meant for it.
    std::ofstream(dir / "sub" / "case.json") << case_text(r.patch);
    for (int np : {1, 3}) {
      const auto res = run_command(mpiexec + " -n " + std::to_string(np) + " " + vork_bin +
                                       " sub/case.json",
                                   dir.string());
      EXPECT_EQ(res.status, 1);
      EXPECT_EQ(count(res.err, r.message), 1) << res.err;
    }
  }
}

// A case file that does not parse is refused with the place of the fault, on every rank
// count alike: values JSON cannot spell, a number beyond the double range (shown as written,
// cut when long), a trailing comma (named where the comma stands).
TEST(Stops, CaseFileThatIsNotJson) {
  const struct {
    // The exact bytes of the case file. The row with a tab, a carriage return and empty lines
    // shows that these count as the reader sees them.
    const char* text;
    // Lines and columns count from 1. In the first text the N of NaN is the 16th character. For a
    // number out of range the place is its last character: in the third text 1e309 takes the
    // columns 7 to 11 of its line. A trailing comma is placed at the comma, and the bracket after
    // it gets a place of its own.
    const char* where;
  } rows[] = {
      {"{\"case\": {\"a\": NaN}}", "line 1, column 16"},
      {"{\"case\": {\n  \"a\": 1,\n  \"b\": Infinity}}", "line 3, column 8"},
      {"{\"case\": {\n \"x\": 1e309}}",
       "line 2, column 11, the number 1e309, which is beyond the range of 8-byte reals"},
      {"{\"case\": {\"x\": [1.0, -12345678901234567890123456789012345678901e400]}}",
       "line 1, column 67, the number -123456789012345678901234567890123456..., which is beyond "
       "the range of 8-byte reals"},
      {"{\"case\": {\n \"x\": 1,\n }\n}",
       "line 2, column 8, a trailing comma (JSON takes none before the } at line 3, column 2)"},
      {"{\"case\": {\"x\": [1, 2,\t\r\n\n   ]}}",
       "line 1, column 21, a trailing comma (JSON takes none before the ] at line 3, column 4)"},
  };
  const fs::path dir = scratch().path() / "not_json";
  fs::create_directories(dir);
  for (const auto& row : rows) {
    // Each row writes over the file of the row before. The runs are done one after the other, so
    // no run can see the wrong text.
    std::ofstream(dir / "c.json") << row.text;
    for (int np : {1, 3}) {
      SCOPED_TRACE(std::string(row.text) + " on " + std::to_string(np) + " ranks");
      const auto r = run_command(
          mpiexec + " -n " + std::to_string(np) + " " + vork_bin + " c.json", dir.string());
      EXPECT_EQ(r.status, 1);
      // The complete report is expected, from the first blank to the line break. The long number
      // is cut to its first 37 characters and three dots.
      EXPECT_EQ(r.err, std::string(" *** ERROR: The case file c.json is not valid JSON: ") +
                           row.where + ". ***\n");
    }
  }
}

// A case file that holds a key twice in one object is refused with the key's path and both
// places, alike on every rank count, before anything is written.
TEST(Stops, CaseFileWithAKeyGivenTwice) {
  const fs::path dir = scratch().path() / "key_twice";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The plain cavity as text. The second key has to be put in as text too, since a parsed JSON
  // object cannot hold a key twice.
  std::string text = case_text("{}");
  // Spelt as dump() writes it, with one blank after the colon and the number as a real. The check
  // after the search ends the test if the shipped case has another value.
  const std::string re = "\"Re\": 100.0";
  const std::size_t at = text.find(re);
  ASSERT_NE(at, std::string::npos);
  // Goes in right behind the first pair, so both are on one line and the comma before the next key
  // stays where it is.
  text.insert(at + re.size(), ", \"Re\": 5000.0");
  std::ofstream(dir / "c.json") << text;
  fs::copy_file(cavity + "/cavity.vmsh", dir / "cavity.vmsh");
  // Line and column of the first "Re" of the file, the second standing after it on its line.
  const std::string head = text.substr(0, at);
  // One more than the number of line breaks before the key. `head` ends where the key begins, so
  // the insertion after it does not matter.
  const std::size_t line = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n')) + 1;
  // The line begins one past the last line break, and columns count from 1. If there were no line
  // break, rfind() would give npos, and npos + 1 is 0, the start of the text.
  const std::size_t column = at - (head.rfind('\n') + 1) + 1;
  const std::string place = "line " + std::to_string(line) + ", column ";
  for (int np : {1, 3}) {
    SCOPED_TRACE(std::to_string(np) + " ranks");
    const auto r = run_command(mpiexec + " -n " + std::to_string(np) + " " + vork_bin + " c.json",
                               dir.string());
    EXPECT_EQ(r.status, 1);
    // The second key starts after the first pair, which has 11 characters, and the comma and
    // blank: 13 columns further on. With the first at column 4 it would be at 17.
    EXPECT_EQ(r.err, " *** ERROR: The case file c.json gives case.fluid.Re twice, at " + place +
                         std::to_string(column) + " and at " + place +
                         std::to_string(column + re.size() + 2) +
                         ": each key of an object is given once. ***\n");
    // The stop comes before the output folder is made. The large test allows that folder to
    // appear, and this one does not.
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

// How a job of several ranks ends on a stop: status 1, the report once, never a rank killed
// by the launcher; also when one rank alone finds the fault while the others wait for it.
TEST(Stops, RanksStopTogether) {
  // A small program that stops its ranks in a chosen way and needs no case. What it prints is
  // controlled by its arguments, so these rows test how a job ends and nothing else.
  const std::string child = std::string(VORK_CHILD_DIR) + "/stop_child";
  const struct {
    // The words after the program's name. "one 1" and "one 0" make a single rank stop while the
    // others wait in a barrier; "all" lets each rank stop 200 ms after the one before; with "root"
    // rank 0 reports and the others end 300 ms later with an empty message.
    const char* args;
    // The one report expected, with the stars around it. For "one" it holds the rank's number, so
    // the report must come from the rank that found the fault even when that is not rank 0.
    const char* report;
  } rows[] = {
      {"one 1", " *** ERROR: rank 1 alone found a fault ***\n"},
      {"one 0", " *** ERROR: rank 0 alone found a fault ***\n"},
      {"all", " *** ERROR: every rank found a fault ***\n"},
      {"root", " *** ERROR: rank 0 reports for all ***\n"},
  };
  std::vector<std::future<vork::test::run_result>> runs;
  for (const auto& row : rows)
    runs.push_back(std::async(std::launch::async, [&row, &child] {
      // A shorter limit on processor time than for the solver's runs, as these programs mostly
      // wait. No folder is given, since they write no files. The thread refers to `row` and
      // `child`, which outlive the runs because the results are collected below.
      return run_command("ulimit -t 60; " + mpiexec + " -n 3 " + child + " " + row.args);
    }));
  // An index is used because the result and the row it belongs to are in two containers of the
  // same order.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto r = runs[i].get();
    SCOPED_TRACE(rows[i].args);
    EXPECT_EQ(r.status, 1) << r.err;
    // The whole line has to appear once. With "all" each rank has a fault to report, and with
    // "root" the ranks other than 0 are told to be silent, so a second copy would show that they
    // were not.
    EXPECT_EQ(count(r.err, rows[i].report), 1) << r.err;
    EXPECT_EQ(count(r.err, "*** ERROR"), 1) << r.err;
    // A rank that waits in the barrier has to be ended without the launcher speaking of a signal,
    // which a user would take for a crash.
    EXPECT_EQ(count(r.err, "signal"), 0) << r.err;
  }
}
