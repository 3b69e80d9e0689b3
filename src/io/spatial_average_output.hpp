#pragma once
// Instantaneous averages of registry fields over homogeneous directions: "x", "y" or "z"
// averages along that direction and writes the plane as an fld series (the list in u, v, w, p,
// t and the scalars, in list order; 2-D velocity has two components, so the third field
// becomes the last scalar); "xy", "xz" or "yz" averages over both and appends the profile to a
// CSV file. No means, no reset: every write shows the fields as they are.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "field/field_list.hpp"
#include "io/output.hpp"
#include "sem/map_1d.hpp"
#include "sem/map_2d.hpp"

namespace vork {

class coef_t;
class file_t;

/// The profile of `fields` by `map` (host values brought up to date first) appended to
/// `file` at time t; the fields are not changed. Collective.
void write_profile(file_t& file, const map_1d_t& map, field_list_t& fields, double t);

class spatial_average_output_t : public output_t {
 public:
  ~spatial_average_output_t() override { spatial_average_output_t::free(); }
  /// free(), the registry fields of `field_names`, the map of `avg_direction` (another text
  /// stops with "Unsupported avg_direction for spatial_average: <text>", then ". " and
  /// `refusal` when given; a mesh not layered along it stops as the map refuses it, naming
  /// `source`, map_direction_source) and the file `fname` + ".fld" / ".csv".
  void init(const std::vector<std::string>& field_names, coef_t& coef,
            std::string_view avg_direction, std::string_view fname, std::string_view refusal = "",
            std::string_view source = {});
  /// Writes the averages at time t; the registry fields keep their values. Collective.
  void sample(double t) override;
  void free() override;

  field_list_t fields;
  map_1d_t profile_map;
  map_2d_t plane_map;
  int32_t output_dim = 0;  // 1 profile, 2 plane, 0 before init
};

}  // namespace vork
