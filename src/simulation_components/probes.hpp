#pragma once
// Probes: registry fields sampled at fixed points of space and written, with the simulation
// time, to one table file. The points come from the component's entry (a points file and
// point generators), are collected on rank 0 and handed once, at set-up, to the global
// interpolation, which moves each point to the rank whose element contains it; every sampling
// then evaluates locally, and every output gathers the values to rank 0, which writes the CSV
// file: a header line "N,F,f1,...,fF", N coordinate lines, then per output N lines "t,v1..vF".
//
// Layouts (column by column): xyz 3 x local_points, local_values local_points x field_count,
// local_values_by_field field_count x local_points, gathered_values field_count x
// total_points with rank r's block at field_count * rank_offsets[r], output_table
// total_points x field_count (one file line per row).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "global_interpolation/global_interpolation.hpp"
#include "io/file.hpp"
#include "math/matrix.hpp"
#include "math/vector.hpp"
#include "simulation_components/simulation_component.hpp"

namespace vork {

class csv_file_t;
class dofmap_t;
class field_t;

class probes_t final : public simulation_component_t {
 public:
  probes_t() = default;
  ~probes_t() override { probes_t::free(); }

  /// The entry's "fields", "output_file", "start_time" (default -1.0), "append_output"
  /// (default true), "points_file", "points", "interpolation" and "name" (default "probes");
  /// collects, counts, locates the points and prepares the output file.
  void init(json_file& json, case_t& c) override;
  /// Releases the points, buffers, field list and interpolator; the output file stays until
  /// the next init. Safe on a component never initialised.
  void free() override;

  /// The point set of the entry: the top-level "points_file" (replacing), then every
  /// "points" element in order; the points end on rank 0, counted in local_points.
  void collect_points(json_file& json, const dofmap_t& dof);
  /// Appends k points (3 x k, column by column) after the ones held.
  void append_points(const double* pts, int32_t k);
  /// Locates and redistributes the points (stopping on every rank when some are outside the
  /// mesh), allocates the buffers, opens the output file of the case's output directory and
  /// gathers the coordinates for start_output (CSV). Collective.
  void setup_output(dofmap_t& dof, std::string_view output_file, std::string_view name_in);
  /// For programs: fields, names, points, total_points and the base part set already; the
  /// interpolator from `dof` with the given tolerance and padding, then setup_output.
  void init_with_tolerance(dofmap_t& dof, std::string_view output_file,
                           std::string_view name_in, double tolerance, double padding);
  /// rank_counts and rank_offsets (on rank 0) and point_offset. Collective.
  void compute_rank_offsets();

  // Point generators, one per "type" of a "points" element. Every rank runs the checks of the
  // element (all read the same entry), only rank 0 appends points; a "file" element is read
  // by rank 0 alone.
  void points_from_file(json_file& entry);
  void points_from_list(json_file& entry);
  void points_on_line(json_file& entry);
  void points_on_circle(json_file& entry);
  void points_from_zone(json_file& entry, const dofmap_t& dof);

  double start_time = -1.0;
  int32_t field_count = 0;
  global_interpolation_t interpolator;
  int32_t total_points = 0;
  int32_t point_offset = 0;
  std::vector<double> xyz;
  std::vector<double> local_values;
  std::vector<void*> local_values_device;  // reserved for device copies, null here
  std::vector<double> local_values_by_field;
  int32_t local_points = 0;
  int64_t generated_points = 0;  // asked of lines and circles so far, counted on every rank
  /// Where the collected points come from, one entry per set in collection order: the set's
  /// points end before `end` of xyz; a point is named "<unit> <k> <of>" with k from 1 in its
  /// set ("point 2 of case.simulation_components[0].points[0].coordinates", "line 3 of p.csv
  /// (case.simulation_components[0].points_file)"). Counts are rank 0's.
  struct point_source_t {
    std::string unit;
    std::string of;
    int32_t end = 0;
  };
  std::vector<point_source_t> point_sources;
  std::vector<field_t*> sampled_fields;
  std::vector<std::string> field_names;  // cut to 256 characters, no trailing blanks
  std::vector<int32_t> rank_offsets;
  std::vector<int32_t> rank_counts;
  bool gather_to_root = false;
  std::vector<double> gathered_values;
  file_t out_file;
  matrix_t output_table;
  vector_t dataset_buffer;
  bool append_output = true;
  /// The header and the coordinate block (CSV), once: by the executor when every component
  /// is set up, or by the first compute of a component driven on its own.
  void start_output() override;

 protected:
  /// From start_time on: every field evaluated at the local points; when the output schedule
  /// fires, the values gathered to rank 0 and appended to the file with the time.
  void compute_(const time_state_t& time) override;

 private:
  void setup_csv();
  void setup_hdf5();
  /// The first few points of this rank that the last search did not find, with their
  /// coordinates and sets, then how many more of the `lost` ones: "(5, 5, 5), point 1 of
  /// <key>; ...; and 4 more; give points inside the mesh".
  std::string missed_points_text(int32_t lost) const;
  matrix_t start_coordinates_;  // rank 0: the coordinate block start_output writes
  bool start_pending_ = false;
};

/// Reads a points file into `pts` (3 x local, replaced): the suffix picks the format, CSV is
/// read, HDF5 stops as unavailable, any other format stops with "Invalid data. Expected
/// csv_file_t.". Every calling rank checks the format and counts the lines (total); only rank
/// 0 keeps the points. With `root_only` rank 0 alone opens the file, after telling every rank
/// whether it can (a missing file stops all of them). Collective with `root_only`.
void read_points_file(std::vector<double>& pts, int32_t& local, int32_t& total,
                      std::string_view fname, bool root_only = false);
/// The CSV branch of read_points_file: one point "x,y,z" per line, no header.
void read_csv_points(std::vector<double>& pts, int32_t& local, int32_t& total, csv_file_t& f);
/// The section "Probes": the number of probes and of fields, at the debug level also the
/// points held and the field names.
void log_probes_summary(const probes_t& p);

}  // namespace vork
