#pragma once
// The statistics outputs: each writes the running means of one record and then resets them,
// so every written set holds the average since the previous write. The averaging direction
// fixes the file kind for the whole run: "none" a 3-D fld series, "x"/"y"/"z" an fld series of
// the means averaged along that direction on a plane, a pair of directions a CSV profile
// averaged over both (appended, no header, one line per point level).
//
// fld slots: the list fills P with entry 1, U with entries 2-4, T with entry 5 and the scalars
// with the rest. Plane files of a record put P = entry 1, U = (entry 2, entry 3), T = entry 5,
// the scalars entries 6..., and entry 4 last as one more scalar (2-D velocity has two
// components); the user statistics output keeps the map's order (entries 1-5 in u, v, w, p, t).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_utils.hpp"
#include "field/field_list.hpp"
#include "io/output.hpp"
#include "sem/map_1d.hpp"
#include "sem/map_2d.hpp"

namespace vork {

class coef_t;
class fluid_stats_t;
class fluid_sgs_stats_t;
class scalar_stats_t;
class scalar_sgs_stats_t;
class mean_field_t;

/// Stops with "homogenous direction not supported: Parameter <path> is <value>, but must be
/// ..." when the averaging direction read at `key` of `json` is none of the statistics' ones
/// (trailing blanks aside).
void check_stats_direction(const json_file& json, std::string_view key,
                           std::string_view avg_direction);

/// The part every statistics output shares: the file, the maps, the start time.
class stats_output_t : public output_t {
 public:
  /// Writes the list averaged as the direction asks at time t, then resets the record;
  /// nothing for t < start_time. Collective.
  void sample(double t) override;
  /// No file before start_time.
  bool writes_at(double t) const override { return !(t < start_time); }
  /// Releases the file and the maps; the record is not touched.
  void free() override;
  /// The file front end on `fname`, then the fld slot switches off (the list fills P, U, T
  /// before the scalars). Used at init and when a restart renames the file.
  void init_base(std::string_view fname, std::optional<int32_t> precision = std::nullopt,
                 std::optional<int32_t> layout = std::nullopt,
                 std::optional<bool> overwrite = std::nullopt) override;

  /// The stem a restart names an fld series of this output from (`stats_output_rename`);
  /// empty: the series goes on under its own name. A profile keeps its file whatever it is.
  std::string continued_stem() const override {
    return output_dim == 1 ? std::string() : continued;
  }

  map_1d_t profile_map;
  map_2d_t plane_map;
  double start_time = 0.0;
  int32_t output_dim = 0;  // 1 profile (CSV), 2 plane (fld), 3 3-D (fld)
  std::string continued;   // see continued_stem()

 protected:
  /// The file name from name/path/default and the extension the direction selects, the map
  /// on `coef`, and the file. A direction outside none, x, y, z and the six pairs stops with
  /// "homogenous direction not supported"; a mesh not layered along the direction stops
  /// before the file is set up, naming `source` (map_direction_source) when given.
  void init_output(coef_t& coef, std::string_view avg_direction,
                   std::optional<std::string_view> name, std::optional<std::string_view> path,
                   std::string_view default_name, std::string_view source);
  /// The list written.
  virtual field_list_t& list() = 0;
  /// Before writing (the strong-gradient conversion where there is one).
  virtual void before_write() {}
  /// After writing: the record's reset.
  virtual void reset() = 0;
  /// Plane data reordered so that P holds entry 1 (the record outputs).
  bool reorder_plane = true;
};

/// The output of one record type R (fluid_stats_t, fluid_sgs_stats_t, scalar_stats_t,
/// scalar_sgs_stats_t): its stat_fields, converted to pointwise gradients first where the
/// record has them, and the record's reset. Without a name the file is the record's own
/// ("fluid_stats", "fluid_sgs_stats", "scalar_stats", "scalar_sgs_stats") plus the extension.
template <class R>
class record_stats_output_t : public stats_output_t {
 public:
  ~record_stats_output_t() override { record_stats_output_t::free(); }
  /// `source`: where avg_direction was given, for the maps' refusal of the mesh.
  void init(R& stats, double start_time, std::string_view avg_direction,
            std::optional<std::string_view> name = std::nullopt,
            std::optional<std::string_view> path = std::nullopt, std::string_view source = {});
  void free() override;
  R* stats = nullptr;

 protected:
  field_list_t& list() override;
  void before_write() override;
  void reset() override;
};

using fluid_stats_output_t = record_stats_output_t<fluid_stats_t>;
using fluid_sgs_stats_output_t = record_stats_output_t<fluid_sgs_stats_t>;
using scalar_stats_output_t = record_stats_output_t<scalar_stats_t>;
using scalar_sgs_stats_output_t = record_stats_output_t<scalar_sgs_stats_t>;
extern template class record_stats_output_t<fluid_stats_t>;
extern template class record_stats_output_t<fluid_sgs_stats_t>;
extern template class record_stats_output_t<scalar_stats_t>;
extern template class record_stats_output_t<scalar_sgs_stats_t>;

/// The means of the user statistics: entry i of `fields` is the mean field of mean_fields[i].
class mean_field_output_t : public stats_output_t {
 public:
  mean_field_output_t() { reorder_plane = false; }
  ~mean_field_output_t() override { mean_field_output_t::free(); }
  /// `source`: where avg_direction was given, for the maps' refusal of the mesh.
  void init(mean_field_t* mean_fields, int32_t n_fields, double start_time, coef_t& coef,
            std::string_view avg_direction, std::optional<std::string_view> name = std::nullopt,
            std::optional<std::string_view> path = std::nullopt, std::string_view source = {});
  void free() override;
  mean_field_t* mean_fields = nullptr;
  field_list_t fields;
  int32_t n_fields = 0;

 protected:
  field_list_t& list() override { return fields; }
  void reset() override;
};

/// The restart name of a statistics output: a CSV profile keeps its file, which the restarted
/// run appends to, as does an output without a continued stem; an fld series takes the
/// directory of its file (up to the last "/"), its continued stem, the output's start
/// counter, "." and the old suffix; the file is set up again
/// under it (numbering afresh, the fld slot switches again). When the first data file of an
/// fld series of that name exists already (a step-mode output keeps counter 0, so the name
/// would be the first run's), the counter goes up until it does not, so nothing is written
/// over. Rank 0 looks, every rank takes its answer. Returns the new name.
std::string stats_output_rename(stats_output_t& out);

}  // namespace vork
