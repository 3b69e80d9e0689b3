#pragma once
// The flow fields of a case as one output: pressure, velocity, the scalars in the case's order,
// the compressible density and the registry's "max_wave_speed" when they exist. Written as an
// fld series by default; "adios2" and "vtkhdf" choose those formats.
#include <cstdint>
#include <optional>
#include <string_view>

#include "field/field_list.hpp"
#include "io/output.hpp"

namespace vork {

/// The fields of a flow scheme that the fluid output writes; rho only for compressible flow.
struct fluid_output_fields_t {
  field_t* u = nullptr;
  field_t* v = nullptr;
  field_t* w = nullptr;
  field_t* p = nullptr;
  field_t* rho = nullptr;
};

class fluid_output_t : public output_t {
 public:
  ~fluid_output_t() override { fluid_output_t::free(); }

  /// File name path + name + suffix (".fld"; ".bp" for format "adios2", ".vtkhdf" for
  /// "vtkhdf"), name "field" when none is given; precision 4 or 8. The list: p, u, v, w, each
  /// field of `scalars`, rho when given, then "max_wave_speed" when registered.
  void init(int32_t precision, const fluid_output_fields_t& fluid,
            const field_list_t* scalars = nullptr,
            std::optional<std::string_view> name = std::nullopt,
            std::optional<std::string_view> path = std::nullopt,
            std::optional<std::string_view> format = std::nullopt,
            std::optional<int32_t> layout = std::nullopt,
            std::optional<bool> mesh_in_all_files = std::nullopt);
  /// Writes the list at time t; an fld file takes p, u, v, w, the first scalar as
  /// temperature and the rest as scalars, with coordinates in the first file (or every file).
  void sample(double t) override;
  /// Releases the file and the list; the fields stay with their owners.
  void free() override;

  field_list_t fluid_fields;
  bool mesh_in_all_files = false;
};

}  // namespace vork
