/*
 * Writes running means to a 3-D series, a plane series or a profile, and clears them after each
 * write. init_output() turns the averaging direction into a file name, a map and output_dim;
 * sample() later branches on output_dim alone. The derived classes supply the data through list(),
 * before_write() and reset(), which sample() calls around the write. They only point at the record
 * or means, which must outlive the output. After a restart, stats_output_rename() sets the file up
 * again under a name not yet taken.
 */
#include "simulation_components/stats_output.hpp"

#include <mpi.h>

#include <filesystem>
#include <string>
#include <utility>

#include "comm/comm.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "field/mean_field.hpp"
#include "io/fld_file_data.hpp"
#include "io/format/fld_file.hpp"
#include "io/spatial_average_output.hpp"
#include "les/fluid_sgs_stats.hpp"
#include "les/scalar_sgs_stats.hpp"
#include "scalar/scalar_stats.hpp"
#include "simulation_components/fluid_stats.hpp"

namespace vork {

namespace {

constexpr double map_tol = 1e-7;

}  // namespace

void check_stats_direction(const json_file& json, std::string_view key,
                           std::string_view avg_direction) {
  const std::string_view d = trim_trailing(avg_direction);
  // Both spellings of a pair pass, while the message lists one of each. The comparison ignores
  // trailing blanks; the message shows the value as given.
  if (d != "none" && d != "x" && d != "y" && d != "z" && d != "xy" && d != "yx" && d != "xz" &&
      d != "zx" && d != "yz" && d != "zy")
    vork_error("homogenous direction not supported: " +
               json_bad_value_text(json, key, std::string(avg_direction),
                                   "\"none\", \"x\", \"y\", \"z\", \"xy\", \"xz\" or \"yz\""));
}

void stats_output_t::init_output(coef_t& coef, std::string_view avg_direction,
                                 std::optional<std::string_view> name,
                                 std::optional<std::string_view> path,
                                 std::string_view default_name, std::string_view source) {
  const std::string_view d = trim_trailing(avg_direction);
  // Whatever is not "none" or a single axis goes to the CSV branch, so "xy" gives ".csv" and "x"
  // gives ".fld".
  const bool fld = d == "none" || d == "x" || d == "y" || d == "z";
  const std::string_view ext = fld ? ".fld" : ".csv";
  // Without a name the default stem takes its place; without a path nothing stands in front.
  std::string fname = output_file_name(path, name, default_name, ext);
  if (fld) {
    output_dim = 3;
    if (d != "none") {
      plane_map.init_char(coef, d, map_tol, source);
      output_dim = 2;
    }
  } else {
    profile_map.init_char(coef, avg_direction, map_tol, source);
    output_dim = 1;
  }
  init_base(fname);
}

void stats_output_t::init_base(std::string_view fname, std::optional<int32_t> precision,
                               std::optional<int32_t> layout, std::optional<bool> overwrite) {
  output_t::init_base(fname, precision, layout, overwrite);
  // The switches belong to the file object that the base call sets up, so they must be set after
  // it on each call. For a CSV file the cast gives null and nothing changes.
  if (auto* f = dynamic_cast<fld_file_t*>(output_file.file_type())) {
    f->skip_pressure = false;
    f->skip_velocity = false;
    f->skip_temperature = false;
  }
}

void stats_output_t::sample(double t) {
  // Returning before reset() lets the record keep its contents until the start time.
  if (t < start_time) return;
  // Must precede the write, because it may convert the fields of the list in place.
  before_write();
  field_list_t& fields = list();
  if (output_dim == 1) {
    write_profile(output_file, profile_map, fields, t);
  } else if (output_dim == 2) {
    // Refreshes the host copies before the plane average is formed.
    fields.copy_from(DEVICE_TO_HOST, true);
    fld_file_data_t d;
    plane_map.average_field_list(d, fields);
    if (reorder_plane) {
      // Entry 1 from u to p, entries 2-4 from v, w, p to u, v, w: the slots of a 3-D file.
      vector_t first = std::move(d.u);
      d.u = std::move(d.v);
      d.v = std::move(d.w);
      d.w = std::move(d.p);
      d.p = std::move(first);
    }
    output_file.write(d, t);
  } else {
    output_file.write(fields, t);
  }
  // Reached after each of the three kinds of write, so no sample counts in two files.
  reset();
}

void stats_output_t::free() {
  free_base();
  profile_map.free();
  plane_map.free();
  output_dim = 0;
}

std::string stats_output_rename(stats_output_t& out) {
  // Read before init_base below replaces the name.
  const std::string old = out.output_file.get_base_fname();
  // A profile is appended to: the restarted run goes on in the file the first run began.
  const std::string stem = out.continued_stem();
  if (stem.empty()) return old;
  const std::size_t slash = filename_tslash_pos(old);
  // Keeps the trailing slash: "out/fluid_stats0.fld" with stem "fluid_stats" and counter 3 becomes
  // "out/fluid_stats3.fld". Without a folder, dir is empty.
  const std::string dir = slash == std::string::npos ? std::string() : old.substr(0, slash + 1);
  const std::string suffix = filename_suffix(old);
  const generic_file_t* ft = out.output_file.file_type();
  int32_t counter = ft != nullptr ? ft->get_start_counter() : 0;
  const auto name_of = [&](int32_t c) { return dir + stem + std::to_string(c) + "." + suffix; };
  // The file has to carry the candidate name before fld_file_counter_fname can tell the name of
  // its first data file.
  out.init_base(name_of(counter));
  if (auto* f = dynamic_cast<fld_file_t*>(out.output_file.file_type())) {
    if (pe_rank == 0) {
      std::error_code ec;
      constexpr int32_t last = 99999;
      // With an error code exists() does not throw; a failed look-up counts as absent and ends the
      // search. The bound keeps the loop finite.
      while (counter < last && std::filesystem::exists(fld_file_counter_fname(*f, 0), ec)) {
        ++counter;
        // Only rank 0 runs this call, so init_base must not communicate: a collective call in it
        // would wait for ranks that never arrive.
        out.init_base(name_of(counter));
        f = dynamic_cast<fld_file_t*>(out.output_file.file_type());
      }
    }
    // The ranks may see the file system differently, so the counter found by rank 0 decides the
    // name on all of them.
    MPI_Bcast(&counter, 1, MPI_INT32_T, 0, vork_comm);
    out.init_base(name_of(counter));
  }
  return name_of(counter);
}

// ---- The record outputs ---------------------------------------------------------------------

namespace {

// Overloads chosen by pointer type at compile time; the pointer itself is not read.
const char* default_stem(const fluid_stats_t*) { return "fluid_stats"; }
const char* default_stem(const fluid_sgs_stats_t*) { return "fluid_sgs_stats"; }
const char* default_stem(const scalar_stats_t*) { return "scalar_stats"; }
const char* default_stem(const scalar_sgs_stats_t*) { return "scalar_sgs_stats"; }

}  // namespace

template <class R>
void record_stats_output_t<R>::init(R& s, double t0, std::string_view avg_direction,
                                    std::optional<std::string_view> name,
                                    std::optional<std::string_view> path, std::string_view source) {
  // Reads s.coef, so the record has to be initialised before its output.
  init_output(*s.coef, avg_direction, name, path, default_stem(&s), source);
  stats = &s;
  start_time = t0;
}

template <class R>
void record_stats_output_t<R>::free() {
  stats_output_t::free();
  stats = nullptr;
}

template <class R>
field_list_t& record_stats_output_t<R>::list() {
  return stats->stat_fields;
}

template <class R>
void record_stats_output_t<R>::before_write() {
  // Gradient means hold mass-weighted values until converted.
  if constexpr (requires(R& r) { r.make_strong_grad(); }) stats->make_strong_grad();
}

template <class R>
void record_stats_output_t<R>::reset() {
  stats->reset();
}

// The member definitions are visible only here, so a new record type needs its own instantiation,
// with a matching extern declaration and a default_stem overload.
template class record_stats_output_t<fluid_stats_t>;
template class record_stats_output_t<fluid_sgs_stats_t>;
template class record_stats_output_t<scalar_stats_t>;
template class record_stats_output_t<scalar_sgs_stats_t>;

void mean_field_output_t::init(mean_field_t* means, int32_t n, double t0, coef_t& coef,
                               std::string_view avg_direction, std::optional<std::string_view> name,
                               std::optional<std::string_view> path, std::string_view source) {
  start_time = t0;
  init_output(coef, avg_direction, name, path, "user_stats", source);
  fields.init(n);
  n_fields = n;
  mean_fields = means;
  // Keeps the list in the order of `means`, which reset() also walks; the array is pointed at, not
  // copied.
  for (int32_t i = 0; i < n; ++i) fields.assign_to_field(i, *means[i].mf);
}
void mean_field_output_t::free() {
  stats_output_t::free();
  mean_fields = nullptr;
  fields.free();
  n_fields = 0;
}
void mean_field_output_t::reset() {
  for (int32_t i = 0; i < n_fields; ++i) mean_fields[i].reset();
}

}  // namespace vork
