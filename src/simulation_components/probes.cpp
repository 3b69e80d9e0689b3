/*
 * Points are first collected on rank 0 in xyz, then init sums the counts and setup_output hands
 * them to the interpolator, after which xyz and local_points describe this rank's own share.
 * compute_ interpolates the fields into local_values, reorders them by point and gathers them to
 * rank 0 with the counts and offsets that also placed the coordinates, so table rows and
 * coordinate lines agree. Much of the work is collective: the ranks must pass the same calls in
 * the same order, which is why the generators test the input on all ranks before the others
 * return.
 */
#include "simulation_components/probes.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "case.hpp"
#include "comm/comm.hpp"
#include "comm/job_agreement.hpp"
#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "global_interpolation/aabb.hpp"
#include "io/format/csv_file.hpp"
#include "io/format/hdf5_file.hpp"
#include "io/output.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "registries/registry.hpp"
#include "sem/dofmap.hpp"

namespace vork {

namespace {

// Longer field names are cut to this many bytes before the registry is asked for them.
constexpr std::size_t FIELD_NAME_LEN = 256;
// The limit in bytes for the CSV header line. Names at the end are cut first; the point and field
// counts stand in front.
constexpr std::size_t HEADER_LEN = 1024;

// A valid address for MPI buffers that may hold nothing.
template <class T>
T* buf(std::vector<T>& v) {
  // An empty vector may return a null data(), so one shared element stands in for it. The count
  // that goes with this address must be zero, as when a rank owns no points.
  static T none{};
  return v.empty() ? &none : v.data();
}

// Turns counts or offsets in points into counts or offsets in doubles, as MPI_Gatherv needs them.
// Ranks with 2, 0 and 3 points have offsets 0, 2, 2; with s = 3 the counts become 6, 0, 9 and the
// offsets 0, 6, 6. init keeps these products within 4 bytes by its check on total_points.
std::vector<int32_t> scaled(const std::vector<int32_t>& v, int32_t s) {
  std::vector<int32_t> r(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) r[i] = s * v[i];
  return r;
}

// The two points of a line (start, end) or of a circle (center, normal), three numbers each.
void expect_three(const json_file& entry, const char* key_a, const std::vector<double>& a,
                  const char* key_b, const std::vector<double>& b, const char* msg) {
  // The pairs hold pointers, so the arrays are not copied. The first key of the wrong length is
  // the one reported.
  for (const auto& [key, v] : {std::pair{key_a, &a}, std::pair{key_b, &b}})
    if (v->size() != 3)
      vork_error(std::string(msg) + " " +
                 json_bad_value_text(entry, key, json_file(*v), "3 numbers (x, y, z)"));
}

// The point count of a line or circle: at least one, and no more than a rank can hold, alone
// or with the lines and circles before it (`generated`, which it adds to). Every rank checks.
void check_amount(const json_file& entry, int32_t amount, int64_t& generated) {
  const std::string most = std::to_string(json_max_points);
  // Refusing zero here matters to points_on_circle, which divides by amount.
  if (amount < 1 || amount > json_max_points)
    vork_error("Invalid number of points. " +
               json_bad_value_text(entry, "amount", amount, "1 to " + most));
  // Added in 8 bytes, so the sum cannot wrap before it is compared. It runs over all line and
  // circle sets of the component, because many sets of a permitted size can be too large together.
  generated += amount;
  if (generated > json_max_points)
    vork_error("Invalid number of points. " + json_key_path(entry, "amount") + " = " +
               std::to_string(amount) + " makes " + std::to_string(generated) +
               " points of lines and circles, more than the " + most + " one component holds");
  // Rank 0 places them all, then the point search and the tables take about 1 kB per point
  // on the cylinder's mesh (resident memory measured at 2*10^5 and 10^6 points), and the
  // growth of its lists on the way more: refused before the first array is made.
  constexpr double bytes_per_point = 1600.0;
  // The need is that of the running total, not of this set alone: 1000000 points so far ask for
  // 1.6e9 bytes. The other ranks pass zero because the generated points are held on rank 0, but
  // they still have to make the call.
  memory_agree("Parameter " + json_key_path(entry, "amount") + " = " + std::to_string(amount) +
                   " (" + std::to_string(generated) + " points of lines and circles)",
               pe_rank == 0 ? bytes_per_point * static_cast<double>(generated) : 0.0);
}

// Probe files are csv in this build: an HDF5 one (or one of another format, an ADIOS2, mesh
// or field file) is refused naming the setting, before any point is searched. `expected` is
// the words of the format check the file would meet later.
void refuse_missing_format(const json_file& json, std::string_view key, const std::string& fname,
                           std::string_view expected) {
  const std::string suffix = filename_suffix(fname);
  const std::string must = "a csv file (suffix \"csv\") in this build";
  // Tested ahead of the general format check, so that an HDF5 name gets the message about build
  // support.
  if (suffix == "h5" || suffix == "hdf5")
    vork_error("Vork needs to be built with HDF5 support: " +
               json_bad_value_text(json, key, fname, must));
  output_refuse_table_format(json, key, fname, expected, must);
}

}  // namespace

// ---- Point collection ---------------------------------------------------------------------

void probes_t::append_points(const double* pts, int32_t k) {
  // An empty list or zone ends here, before its possibly null pointer is used.
  if (k <= 0) return;
  // Keeps xyz at exactly 3 * local_points numbers, which the later indexing and the gather rely
  // on. The cast widens k before the multiplication.
  xyz.insert(xyz.end(), pts, pts + 3 * static_cast<std::size_t>(k));
  local_points += k;
}

// Six numbers give two points, seven are refused, and an empty list passes as no points.
void probes_t::points_from_list(json_file& entry) {
  std::vector<double> c;
  json_get_or_lookup_double_array(entry, "coordinates", c);
  if (c.size() % 3 != 0)
    vork_error("Invalid number of coordinates. " +
               json_bad_value_text(entry, "coordinates", json_file(c),
                                   "a list of points, 3 numbers (x, y, z) each"));
  // All ranks have read the same list, so appending it on each of them would sample every point
  // once per rank.
  if (pe_rank == 0) append_points(c.data(), static_cast<int32_t>(c.size() / 3));
}

// Spaces the points evenly with both ends included: from (0, 0, 0) to (1, 0, 0) with amount 5, t
// runs through 0, 0.25, 0.5, 0.75 and 1.
void probes_t::points_on_line(json_file& entry) {
  std::vector<double> start, end;
  int32_t amount = 0;
  json_get_or_lookup_double_array(entry, "start", start);
  json_get_or_lookup_double_array(entry, "end", end);
  json_get_or_lookup_integer(entry, "amount", amount);
  // Has to precede the loop below, which reads three entries of both arrays without a further
  // test.
  expect_three(entry, "start", start, "end", end, "Invalid start or end coordinates.");
  check_amount(entry, amount, generated_points);
  // The return comes after check_amount, since that function must run on all ranks.
  if (pe_rank != 0) return;
  std::vector<double> pts(3 * static_cast<std::size_t>(amount));
  for (int32_t i = 0; i < amount; ++i) {
    // A single point is the start point (the spacing would divide by zero).
    const double t = amount == 1 ? 0.0 : static_cast<double>(i) / (amount - 1);
    for (int d = 0; d < 3; ++d) pts[3 * i + d] = start[d] + t * (end[d] - start[d]);
  }
  append_points(pts.data(), amount);
}

// Builds two unit vectors u and w in the plane of the circle and walks the angle from u towards w.
// With center (0, 0, 0), normal (0, 0, 2), axis "x", radius 1 and amount 4, u is (1, 0, 0), w is
// (0, 1, 0) and the points are, up to rounding, (1, 0, 0), (0, 1, 0), (-1, 0, 0) and (0, -1, 0).
void probes_t::points_on_circle(json_file& entry) {
  std::vector<double> center, normal;
  double radius = 0.0;
  int32_t amount = 0;
  std::string axis;
  json_get_or_lookup_double_array(entry, "center", center);
  json_get_or_lookup_double_array(entry, "normal", normal);
  json_get_or_lookup_double(entry, "radius", radius);
  json_get_or_lookup_integer(entry, "amount", amount);
  json_get_string(entry, "axis", axis);
  expect_three(entry, "center", center, "normal", normal, "Invalid center or normal coordinates.");
  const std::string_view ax = trim_trailing(axis);
  if (ax != "x" && ax != "y" && ax != "z")
    vork_error("Invalid axis. " +
               json_bad_value_text(entry, "axis", axis, "\"x\", \"y\" or \"z\""));
  json_check_positive(entry, "radius", radius, "Invalid radius. ");
  check_amount(entry, amount, generated_points);
  // The normal gives a direction only; dividing by its length lets the case file use one of
  // another length than 1.
  const double len = scaled_norm3(normal[0], normal[1], normal[2]);
  const double n[3] = {normal[0] / len, normal[1] / len, normal[2] / len};
  double e[3] = {0.0, 0.0, 0.0};
  e[ax == "x" ? 0 : ax == "y" ? 1 : 2] = 1.0;
  // Both vectors have length 1, so this is the cosine of the angle between them. The limit of 1e-6
  // below refuses angles up to about 0.0014 rad, or 0.08 degrees, from parallel.
  const double ne = n[0] * e[0] + n[1] * e[1] + n[2] * e[2];
  // Parallel or anti-parallel: no in-plane direction along the axis.
  if (1.0 - std::fabs(ne) <= static_cast<double>(1e-6f)) {
    const json_file* nn = json_find(entry, "normal");
    vork_error("Invalid axis and normal. " +
               json_bad_value_text(entry, "axis", axis,
                                   "an axis not parallel to " + json_key_path(entry, "normal") +
                                       " = " + (nn != nullptr ? nn->dump() : std::string())));
  }
  // Removes the part of the axis along the normal, which leaves its projection on the plane of the
  // circle. For n = (0.707, 0, 0.707) and axis "x" this gives (0.5, 0, -0.5), of length 0.707,
  // hence the scaling to length 1 that follows. The parallel check above keeps that length away
  // from zero.
  double u[3] = {e[0] - ne * n[0], e[1] - ne * n[1], e[2] - ne * n[2]};
  const double ul = scaled_norm3(u[0], u[1], u[2]);
  for (double& v : u) v /= ul;
  // The cross product n x u. It needs no scaling, as n and u are perpendicular and of length 1,
  // and it makes the angle grow counterclockwise when seen from the tip of the normal.
  const double w[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2],
                       n[0] * u[1] - n[1] * u[0]};
  if (pe_rank != 0) return;
  constexpr double pi = 3.141592653589793;
  std::vector<double> pts(3 * static_cast<std::size_t>(amount));
  for (int32_t i = 0; i < amount; ++i) {
    // Divides by amount, not amount - 1, because a full turn would put the last point on the
    // first. Four points lie at 0, 90, 180 and 270 degrees.
    const double theta = static_cast<double>(i) * (pi + pi) / amount;
    const double c = std::cos(theta), s = std::sin(theta);
    for (int d = 0; d < 3; ++d) pts[3 * i + d] = center[d] + radius * (c * u[d] + s * w[d]);
  }
  append_points(pts.data(), amount);
}

void probes_t::points_from_file(json_file& entry) {
  std::string fname;
  json_get_string(entry, "file_name", fname);
  // A separate vector is needed because read_points_file replaces what it is given, while the sets
  // collected earlier must stay in xyz.
  std::vector<double> pts;
  int32_t local = 0, total = 0;
  {
    // The inner block ends this context with the read, so the key and file name apply to nothing
    // after it.
    const fatal_context_t where(json_key_path(entry, "file_name") + " = " + fname);
    read_points_file(pts, local, total, fname, true);
  }
  append_points(pts.data(), local);
}

void probes_t::points_from_zone(json_file& entry, const dofmap_t& dof) {
  // Looked up before the rank test, so that the name is checked on all ranks.
  const point_zone_t& zone = vork_point_zone_registry.get_point_zone_named_at(entry, "name");
  if (pe_rank != 0) return;
  // Mask entries are field indices of the dofmap's points.
  std::vector<double> pts(3 * static_cast<std::size_t>(zone.size));
  for (int32_t m = 0; m < zone.size; ++m) {
    const int32_t idx = zone.mask.get_i(m);
    // The dofmap keeps x, y and z in separate arrays; xyz wants the three numbers of a point next
    // to each other.
    pts[3 * m] = dof.x[idx];
    pts[3 * m + 1] = dof.y[idx];
    pts[3 * m + 2] = dof.z[idx];
  }
  append_points(pts.data(), zone.size);
}

void probes_t::collect_points(json_file& json, const dofmap_t& dof) {
  // Everything is reset so that a second call starts a new set. The points file must come first,
  // as reading it replaces xyz, whereas the generators append. total_points holds no more than the
  // lines of that file until init sums the counts.
  xyz.clear();
  local_points = 0;
  total_points = 0;
  generated_points = 0;
  point_sources.clear();
  const auto file_lines = [](const std::string& fname, const std::string& key) {
    return "of " + std::string(trim_trailing(fname)) + " (" + key + ")";
  };
  if (json_find(json, "points_file") != nullptr) {
    std::string fname;
    json_get_string(json, "points_file", fname);
    refuse_missing_format(json, "points_file", fname, "Invalid data. Expected csv_file_t.");
    const fatal_context_t where(json_key_path(json, "points_file") + " = " + fname);
    read_points_file(xyz, local_points, total_points, fname);
    point_sources.push_back(
        {"line", file_lines(fname, json_key_path(json, "points_file")), local_points});
  }
  if (const json_file* list = json_find_object_list(json, "points",
                                                   "point sets, each an object with its type",
                                                   "a point set, with its type");
      list != nullptr) {
    // The list found is const, but the generators take an entry they may change, so they work on a
    // copy.
    json_file points = *list;
    for (std::size_t i = 0; i < points.size(); ++i) {
      json_file& entry = points[i];
      // Tells a missing type from one written as "none": both end up as "none" in the string
      // below, but the messages differ.
      const bool typed = json_find(entry, "type") != nullptr;
      std::string type;
      json_get_or_default_string(entry, "type", type, "none");
      // The set's key, for the points it gives.
      const std::string path = json_key_path(json, "points") + "[" + std::to_string(i) + "]";
      // The refusal of a type the probes cannot place.
      const auto type_refusal = [&] {
        if (!typed) return "Parameter " + path + ".type missing from the case file";
        return "Parameter " + path + ".type is " + json_file(type).dump() +
               ", but must be \"points\", \"line\", \"circle\", \"file\" or \"point_zone\"";
      };
      std::string unit = "point", of = "of " + path;
      if (type == "points") {
        points_from_list(entry);
        of += ".coordinates";
      } else if (type == "line") {
        points_on_line(entry);
      } else if (type == "circle") {
        points_on_circle(entry);
      } else if (type == "file") {
        points_from_file(entry);
        // Read again because points_from_file keeps the name to itself, and a missed point is to
        // be named by its line in the file.
        std::string fname;
        json_get_string(entry, "file_name", fname);
        unit = "line";
        of = file_lines(fname, path + ".file_name");
      } else if (type == "point_zone") {
        points_from_zone(entry, dof);
      } else if (type == "none") {
        std::printf("%s\n", entry.dump().c_str());
        // Flushed at once, since buffered text could be lost when vork_error stops the run.
        std::fflush(stdout);
        vork_error("No point type specified. " + type_refusal());
      } else if (type == "plane") {
        vork_error("Plane probes not implemented yet.");
      } else {
        vork_error("Unknown region type " + type + ". " + type_refusal());
      }
      // Recorded after the set is added, so local_points is one past its last point. A list of 2
      // points followed by a line of 5 gives the ends 2 and 7; an empty set repeats the end before
      // it.
      point_sources.push_back({unit, of, local_points});
    }
  }
}

void read_csv_points(std::vector<double>& pts, int32_t& local, int32_t& total, csv_file_t& f) {
  total = f.count_lines();
  pts.clear();
  local = 0;
  if (pe_rank != 0) return;
  local = total;
  // The matrix has one row per point and is stored by columns, so it is copied number by number
  // into the x, y, z order of pts.
  matrix_t m;
  m.init(total, 3);
  f.read(m);
  pts.resize(3 * static_cast<std::size_t>(total));
  for (int32_t r = 0; r < total; ++r)
    for (int d = 0; d < 3; ++d) pts[3 * r + d] = m.x(r, d);
}

void read_points_file(std::vector<double>& pts, int32_t& local, int32_t& total,
                      std::string_view fname, bool root_only) {
  file_t f;
  f.init(trim_trailing(fname));
  auto* csv = dynamic_cast<csv_file_t*>(f.file_type());
  if (csv == nullptr) {
    // Opening it stops with the HDF5 message, which leaves the error below to the other formats.
    if (auto* h5 = dynamic_cast<hdf5_file_t*>(f.file_type())) h5->open("r");
    vork_error("Invalid data. Expected csv_file_t.");
  }
  // Rank 0 alone reads the file; whether it can, and whether every line is a point, is
  // decided for every rank, so a bad file stops all of them with the same text instead of
  // leaving the others waiting.
  const std::string name = f.get_fname();
  // A line of 0 means that no bad line was found. With this settled, the read below can take each
  // line as three numbers.
  if (const csv_numbers_problem bad = check_csv_numbers_on_rank0(name, 3); bad.line != 0)
    vork_error("Points file " + name + " line " + std::to_string(bad.line) +
               " must hold 3 numbers: it " + bad.what);
  if (!root_only) {
    read_csv_points(pts, local, total, *csv);
    return;
  }
  // In this mode the ranks other than 0 also get a total of 0. points_from_file does not use the
  // total, and init sums the counts afterwards.
  pts.clear();
  local = total = 0;
  if (pe_rank == 0) read_csv_points(pts, local, total, *csv);
}

// ---- Set-up -------------------------------------------------------------------------------

void probes_t::init(json_file& json, case_t& c) {
  // Needed for a repeated init: sampled_fields is filled by appending, so old entries would
  // otherwise stay in front of the new ones. It precedes init_base because it also releases the
  // base part.
  free();
  std::string name_in;
  json_get_or_default_string(json, "name", name_in, "probes");
  init_base(json, c);
  json_get_field_names(json, "fields", field_names);
  for (auto& f : field_names) {
    // The cut comes before the trim, as it can leave a blank at the new end of the name.
    if (f.size() > FIELD_NAME_LEN) f.resize(FIELD_NAME_LEN);
    f = std::string(trim_trailing(f));
  }
  json_check_registry_fields(json, "fields", field_names);
  field_count = static_cast<int32_t>(field_names.size());
  std::string output_file;
  json_get_string(json, "output_file", output_file);
  output_refuse_blank_name(json, "output_file", output_file, c.output_directory);
  refuse_missing_format(json, "output_file", output_file,
                        "Invalid data. Expected csv_file_t or hdf5_file_t.");
  json_get_or_lookup_or_default_double(json, "start_time", start_time, -1.0);
  json_get_or_default_logical(json, "append_output", append_output, true);
  // Keeps pointers, so each sampling sees the current values; the registry's fields must outlive
  // them or be dropped by free first. The order is that of field_names, which makes field i column
  // i of the table.
  for (const auto& f : field_names) sampled_fields.push_back(&vork_registry.get_field_by_name(f));

  dofmap_t& dof = c.fluid->dofmap;
  collect_points(json, dof);
  // Rank 0 holds all points at this stage, so the sum passes its count to every rank. The check
  // that follows admits at most 715827882 points for up to three fields, and fewer for more
  // fields.
  MPI_Allreduce(&local_points, &total_points, 1, MPI_INT32_T, MPI_SUM, vork_comm);
  // The gathers count values (points times fields, or coordinates) in 4-byte integers.
  if (static_cast<int64_t>(total_points) * std::max(field_count, 3) >
      std::numeric_limits<int32_t>::max())
    vork_error("probes: " + std::to_string(total_points) + " points of " +
               std::to_string(field_count) + " fields are more values than a table holds (" +
               std::to_string(std::numeric_limits<int32_t>::max()) + ")");
  // Logged before the search, while rank 0 still has the whole list in the order of the case file.
  log_probes_summary(*this);
  if (total_points == 0)
    vork_log.warning("probes \"" + name_in + "\" has no points: its file will hold the header "
                     "line only");

  json_file settings;
  json_get_subdict_or_empty(json, "interpolation", settings);
  // Must come before setup_output, whose first use of the interpolator is the point search.
  interpolator.init_json_dof(dof, settings);
  setup_output(dof, output_file, name_in);
}

// total_points must already be the sum of local_points over the ranks: setup_output compares it
// with the number found and sizes the output table by it.
void probes_t::init_with_tolerance(dofmap_t& dof, std::string_view output_file,
                                   std::string_view name_in, double tolerance, double padding) {
  interpolator.init_dof(dof, std::nullopt, tolerance, padding);
  setup_output(dof, output_file, name_in);
}

void probes_t::setup_output(dofmap_t&, std::string_view output_file, std::string_view name_in) {
  name = std::string(name_in);
  // Changes xyz and local_points to this rank's share, so all buffers are sized after it.
  interpolator.find_and_redist(xyz, local_points);
  // The search keeps only points with an owner, and a point it could not place exactly is not
  // found either: the file's count, coordinates and every block must agree, so a point not
  // found stops every rank.
  int32_t found = 0, missed = static_cast<int32_t>(interpolator.points_missed.size());
  MPI_Allreduce(MPI_IN_PLACE, &missed, 1, MPI_INT32_T, MPI_SUM, vork_comm);
  MPI_Allreduce(&local_points, &found, 1, MPI_INT32_T, MPI_SUM, vork_comm);
  // A point without an owner can show up in both numbers, so the larger is taken, not the sum: 10
  // points with 8 found and 2 missed are 2 lost, not 4. The missed count alone catches points that
  // were kept but not placed exactly.
  const int32_t lost = std::max(total_points - found, missed);
  if (lost > 0) {
    const std::string head = "probes: " + std::to_string(lost) + " of " +
                             std::to_string(total_points) + " points are outside the mesh";
    // The rank holding them names the first few (rank 0, where the sets were collected).
    fault_agree(interpolator.points_missed.empty() ? std::string()
                                                   : head + ": " + missed_points_text(lost));
    // Covers a loss for which no rank had a missed point to name.
    vork_error(head);
  }
  const auto n = static_cast<std::size_t>(local_points);
  const auto nf = static_cast<std::size_t>(field_count);
  local_values.assign(n * nf, 0.0);
  local_values_device.assign(nf, nullptr);
  local_values_by_field.assign(nf * n, 0.0);

  const std::string dir = case_ != nullptr ? case_->output_directory : std::string();
  out_file.init(output_path(dir, trim_trailing(output_file)));
  // A program may drive the component without a case; the directory is then empty and no claim is
  // made.
  if (case_ != nullptr) case_->output_controller.claim(out_file, key_path("output_file"));
  if (dynamic_cast<csv_file_t*>(out_file.file_type()) != nullptr) {
    setup_csv();
  } else if (dynamic_cast<hdf5_file_t*>(out_file.file_type()) != nullptr) {
    setup_hdf5();
  } else {
    vork_error("Invalid data. Expected csv_file_t or hdf5_file_t.");
  }
}

std::string probes_t::missed_points_text(int32_t lost) const {
  constexpr std::size_t shown = 3;
  const std::vector<int32_t>& missed = interpolator.points_missed;
  const std::vector<double>& at = interpolator.points_missed_xyz;
  std::string s;
  for (std::size_t m = 0; m < std::min(missed.size(), shown); ++m) {
    if (m > 0) s += "; ";
    s += "(" + strf("%.6g", at[3 * m]) + ", " + strf("%.6g", at[3 * m + 1]) + ", " +
         strf("%.6g", at[3 * m + 2]) + ")";
    // Points given to the component directly have no set.
    int32_t begin = 0;
    // The ends never decrease, so the first end above the index belongs to its set. With ends 2
    // and 7, index 4 lies in the second set, which begins at 2, and is named as point 4 - 2 + 1 =
    // 3. This needs indices in collection order, as they were before the search moved the points.
    for (const point_source_t& src : point_sources) {
      if (missed[m] < src.end) {
        s += ", " + src.unit + " " + std::to_string(missed[m] - begin + 1) + " " + src.of;
        break;
      }
      begin = src.end;
    }
  }
  const auto named = static_cast<int32_t>(std::min(missed.size(), shown));
  // lost counts over all ranks, while named is what this rank has listed: 5 lost with 3 listed
  // adds "and 2 more".
  if (lost > named) s += "; and " + std::to_string(lost - named) + " more";
  return s + "; give points inside the mesh";
}

void probes_t::setup_csv() {
  // Without this flag compute_ would sample but neither gather nor write.
  gather_to_root = true;
  // Two fields u and p at 5 points give "5,2,u,p".
  std::string header = std::to_string(total_points) + "," + std::to_string(field_count);
  for (const auto& f : field_names) {
    header = std::string(trim_trailing(header)) + "," + f;
    if (header.size() > HEADER_LEN) header.resize(HEADER_LEN);
  }
  out_file.set_header(header);
  // Sized on every rank, because all of them pass these arrays through scaled; the values matter
  // on rank 0 alone.
  rank_counts.assign(static_cast<std::size_t>(pe_size), 0);
  rank_offsets.assign(static_cast<std::size_t>(pe_size), 0);
  compute_rank_offsets();

  const auto total = static_cast<std::size_t>(pe_rank == 0 ? total_points : 0);
  std::vector<double> coords(3 * total);
  if (pe_rank == 0) {
    output_table.init(total_points, field_count);
    gathered_values.assign(static_cast<std::size_t>(field_count) * total, 0.0);
  }
  const std::vector<int32_t> counts = scaled(rank_counts, 3), displs = scaled(rank_offsets, 3);
  // The coordinates arrive in rank order, not in the order of the case file. compute_ gathers with
  // the same counts and offsets, so row j of each output belongs to coordinate line j.
  MPI_Gatherv(buf(xyz), 3 * local_points, MPI_DOUBLE, buf(coords), counts.data(),
              displs.data(), MPI_DOUBLE, 0, vork_comm);
  if (pe_rank == 0) {
    start_coordinates_.init(total_points, 3);
    for (int32_t j = 0; j < total_points; ++j)
      for (int d = 0; d < 3; ++d) start_coordinates_.x(j, d) = coords[3 * j + d];
  }
  // Set on all ranks, since the write it leads to is collective.
  start_pending_ = true;
}

void probes_t::start_output() {
  if (!start_pending_) return;
  // Both the executor and every compute_ may call this function; clearing the flag lets the
  // coordinate block be written once.
  start_pending_ = false;
  out_file.write(start_coordinates_);  // collective: rank 0 writes
  start_coordinates_.free();
}

void probes_t::setup_hdf5() {
  auto* h5 = dynamic_cast<hdf5_file_t*>(out_file.file_type());
  h5->set_overwrite(!append_output);
  matrix_t coordinates;
  coordinates.init(3, local_points, "coordinates");
  // Both sides hold 3 x local_points numbers by columns, so a flat copy keeps the points whole.
  for (std::size_t i = 0; i < xyz.size(); ++i) coordinates.x()[i] = xyz[i];
  // Stops here: this build has no HDF5.
  h5->open("w");
}

// Point counts of 2, 0 and 3 give the offsets 0, 2 and 2. Both vectors must already have pe_size
// entries, as rank 0 receives one number per rank, and the search must be done, as it changes
// local_points.
void probes_t::compute_rank_offsets() {
  std::fill(rank_counts.begin(), rank_counts.end(), 0);
  std::fill(rank_offsets.begin(), rank_offsets.end(), 0);
  point_offset = 0;
  MPI_Gather(&local_points, 1, MPI_INT32_T, buf(rank_counts), 1, MPI_INT32_T, 0, vork_comm);
  MPI_Exscan(&local_points, &point_offset, 1, MPI_INT32_T, MPI_SUM, vork_comm);
  if (pe_rank == 0) point_offset = 0;  // undefined on rank 0
  MPI_Gather(&point_offset, 1, MPI_INT32_T, buf(rank_offsets), 1, MPI_INT32_T, 0, vork_comm);
}

// ---- Sampling and output ------------------------------------------------------------------

void probes_t::compute_(const time_state_t& time) {
  // Placed before the start_time test, so the header and coordinates are written even if sampling
  // never begins, and always ahead of the first values.
  start_output();
  if (time.t < start_time) return;
  const auto n = static_cast<std::size_t>(local_points);
  for (int32_t i = 0; i < field_count; ++i)
    interpolator.evaluate(buf(local_values) + i * n, sampled_fields[i]->x(), true);
  // Checked after the evaluation, so local_values is current at every call from start_time on, not
  // just at output times. The ranks must get the same answer here, or the gather below would wait
  // for those that returned.
  if (!output_controller.check(time)) return;
  if (gather_to_root) {
    const auto nf = static_cast<std::size_t>(field_count);
    // Turns field by field into point by point: two points with fields a and b go from a0 a1 b0 b1
    // to a0 b0 a1 b1. The blocks of the ranks then join into one list with a fixed stride of nf
    // values per point, which the table copy below depends on.
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t i = 0; i < nf; ++i) local_values_by_field[i + nf * j] = local_values[j + n * i];
    const std::vector<int32_t> counts = scaled(rank_counts, field_count),
                               displs = scaled(rank_offsets, field_count);
    MPI_Gatherv(buf(local_values_by_field), field_count * local_points, MPI_DOUBLE,
                buf(gathered_values), counts.data(), displs.data(), MPI_DOUBLE, 0, vork_comm);
    if (pe_rank == 0) {
      for (int32_t j = 0; j < total_points; ++j)
        for (int32_t i = 0; i < field_count; ++i)
          output_table.x(j, i) = gathered_values[i + nf * static_cast<std::size_t>(j)];
    }
    out_file.write(output_table, time.t);  // collective: rank 0 writes
  }
  // Reached only when the schedule fired, so calls that just sample do not count as outputs.
  output_controller.register_execution();
}

// ---- Log and release ----------------------------------------------------------------------

void log_probes_summary(const probes_t& p) {
  vork_log.section("Probes");
  // Six columns, widened for a count of more digits rather than starred out.
  const int width = std::max(6, static_cast<int>(std::to_string(p.total_points).size()));
  vork_log.message("Number of probes: " + fmt_int(p.total_points, width));
  vork_log.message("xyz-coordinates:", LOG_LEVEL_DEBUG);
  // Bounded by local_points, because total_points would run past the end of xyz on ranks that hold
  // fewer.
  for (int32_t j = 0; j < p.local_points; ++j) {
    const double* q = &p.xyz[3 * static_cast<std::size_t>(j)];
    std::string line(1, '(');
    for (int d = 0; d < 3; ++d) line += fmt_fixed(q[d], 10, 6) + (d < 2 ? "," : ")");
    vork_log.message(line, LOG_LEVEL_DEBUG);
  }
  vork_log.message("Number of fields: " + fmt_int(p.field_count, 6));
  for (int32_t i = 0; i < p.field_count; ++i)
    vork_log.message("Field: " + fmt_int(i + 1, 6) + " " + p.field_names[i], LOG_LEVEL_DEBUG);
  vork_log.end_section();
  vork_log.newline();
}

// Leaves out_file as it is, and generated_points to collect_points, which resets it. Serves the
// destructor as well as the start of init.
void probes_t::free() {
  xyz.clear();
  local_points = 0;
  point_sources.clear();
  local_values.clear();
  local_values_device.clear();
  local_values_by_field.clear();
  sampled_fields.clear();
  field_names.clear();
  field_count = 0;
  rank_counts.clear();
  rank_offsets.clear();
  gathered_values.clear();
  interpolator.free();
  output_table.free();
  dataset_buffer.free();
  start_coordinates_.free();
  // A coordinate block still waiting is dropped with its matrix, so a later start_output does not
  // write an empty one.
  start_pending_ = false;
  total_points = 0;
  point_offset = 0;
  free_base();
}

}  // namespace vork
