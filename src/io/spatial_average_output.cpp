/*
 * Averages registry fields along one or two directions and hands the result, with its time, to the
 * output's file. The set-up turns the direction text into output_dim and builds just the map that
 * goes with it; each later sample branches on that number alone, so set-up must come first.
 * Profiles go through a shared free function, planes through scratch fields.
 */
#include "io/spatial_average_output.hpp"

#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "field/field_math.hpp"
#include "io/fld_file_data.hpp"
#include "math/matrix.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"

namespace vork {

void write_profile(file_t& file, const map_1d_t& map, field_list_t& fields, double t) {
  fields.copy_from(DEVICE_TO_HOST, true);
  matrix_t m;
  map.average_field_list(m, fields);
  file.write(m, t);
}

void spatial_average_output_t::init(const std::vector<std::string>& field_names, coef_t& coef,
                                    std::string_view avg_direction, std::string_view fname,
                                    std::string_view refusal, std::string_view source) {
  free();
  fields.init(static_cast<int32_t>(field_names.size()));
  for (size_t i = 0; i < field_names.size(); ++i)
    fields.assign_to_field(static_cast<int32_t>(i),
                           vork_registry.get_field_by_name(trim_trailing(field_names[i])));
  const std::string_view d = trim_trailing(avg_direction);
  std::string ext;
  constexpr double tol = 1e-7;
  // One direction averaged leaves a plane, two leave a profile: "y" gives output_dim 2 and ".fld",
  // "xz" gives 1 and ".csv".
  if (d == "x" || d == "y" || d == "z") {
    output_dim = 2;
    ext = ".fld";
    plane_map.init_char(coef, d, tol, source);
  } else if (d == "xy" || d == "xz" || d == "yz") {
    output_dim = 1;
    ext = ".csv";
    profile_map.init_char(coef, d, tol, source);
  } else {
    vork_error("Unsupported avg_direction for spatial_average: " + std::string(d) +
               (refusal.empty() ? "" : ". " + std::string(refusal)));
  }
  // Comes last because the extension depends on the direction: "avg" with "y" becomes "avg.fld".
  init_base(std::string(trim_trailing(fname)) + ext);
}

void spatial_average_output_t::sample(double t) {
  if (output_dim == 1) {
    write_profile(output_file, profile_map, fields, t);
  } else if (output_dim == 2) {
    // The map overwrites what it averages: it works on borrowed copies.
    const int32_t n = fields.size();
    // Keeps the registry index of each borrowed field, needed to give them all back below.
    std::vector<int32_t> idx(static_cast<size_t>(n));
    field_list_t work;
    work.init(n);
    for (int32_t i = 0; i < n; ++i) {
      field_t& f = vork_scratch_registry.request_field(idx[i], false);
      field_copy(f, *fields.get_by_index(i));
      work.assign_to_field(i, f);
    }
    work.copy_from(DEVICE_TO_HOST, true);
    fld_file_data_t d;
    plane_map.average_field_list(d, work);
    output_file.write(d, t);
    // The list refers to the scratch fields, so it lets go before they are returned.
    work.free();
    vork_scratch_registry.relinquish_field_multiple(idx);
  } else {
    vork_error("Invalid spatial_average output dimension");
  }
}

void spatial_average_output_t::free() {
  free_base();
  fields.free();
  profile_map.free();
  plane_map.free();
  // With 0 a sample after free stops with the error instead of using a released map.
  output_dim = 0;
}

}  // namespace vork
