#pragma once
// Fills fields of the running case from one sample of an fld series: the file name names the
// sample ("mean0.f00001" is sample 1 of the series mean0.fld). Same-mesh data is copied
// element by element; interpolation from the file's own mesh reads the mesh sample first.
// Scalar targets take the file's scalars in order, or with an index list the file field each
// entry names (0 the temperature, k the k-th scalar). Collective.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/json_utils.hpp"

namespace vork {

class field_t;
class field_list_t;

/// "tolerance" (default 2.220446049250313e-13) and "padding" (default 0.01) from `settings`,
/// written back when missing; then import_fields_from_params.
void import_fields_from_json(std::string_view file_name, json_file& settings,
                             std::optional<std::string_view> mesh_file_name = std::nullopt,
                             field_t* u = nullptr, field_t* v = nullptr, field_t* w = nullptr,
                             field_t* p = nullptr, field_t* t = nullptr,
                             field_list_t* s_target_list = nullptr,
                             const std::vector<int32_t>* s_index_list = nullptr,
                             std::optional<bool> interpolate = std::nullopt);

/// The keys of a "field" source (an initial condition, a base flow) that serve interpolation
/// only, "mesh_file_name" and "interpolation": read whatever "interpolate" says, but without
/// it a given one is reported as unread.
void import_note_interpolation_keys(const json_file& params, bool interpolate);

/// Logs the section "Import fields", reads the sample (and with interpolation the mesh
/// sample) and writes the targets. Stops with "Invalid file name for the initial condition.
/// The file format must be e.g. 'mean0.f00001'" for a name without its sample number, "Scalar
/// lists must have same size!" and "s_index_list entry out of bounds" for a bad index list.
void import_fields_from_params(std::string_view file_name,
                               std::optional<std::string_view> mesh_file_name = std::nullopt,
                               field_t* u = nullptr, field_t* v = nullptr, field_t* w = nullptr,
                               field_t* p = nullptr, field_t* t = nullptr,
                               field_list_t* s_target_list = nullptr,
                               const std::vector<int32_t>* s_index_list = nullptr,
                               std::optional<bool> interpolate = std::nullopt,
                               std::optional<double> tolerance = std::nullopt,
                               std::optional<double> padding = std::nullopt);

}  // namespace vork
