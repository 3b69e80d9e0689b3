#pragma once
// The field writer: makes a list of registry fields part of the simulation output. With a
// file name it writes them to a file series of its own through a field output that the case's
// output controller runs on the writer's output schedule; without one it appends them to the
// case's fluid output. Fields nobody registered yet are registered on the fluid's velocity
// dofmap, so an owner can look its outputs up right after the writer's set-up. It computes
// nothing. Used as the component "field_writer" and embedded in components that write their
// results.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulation_components/field_output.hpp"
#include "simulation_components/simulation_component.hpp"

namespace vork {

class point_zone_t;

class field_writer_t : public simulation_component_t {
 public:
  ~field_writer_t() override { field_writer_t::free(); }

  /// From the component's object: the schedules, then "fields" (required), "name",
  /// "output_filename", "output_precision" ("single" or "double"), "output_format",
  /// "output_subdivide" (defaults written back) and the optional "point_zone".
  void init(json_file& json, case_t& c) override;
  /// The base from three ready controllers, then init_common.
  void init_from_controllers(std::string_view name_in, case_t& c, int32_t order_in,
                             const time_based_controller_t& preprocess,
                             const time_based_controller_t& compute,
                             const time_based_controller_t& output,
                             const std::vector<std::string>& fields,
                             std::optional<std::string_view> filename = std::nullopt,
                             std::optional<int32_t> precision = std::nullopt,
                             std::optional<std::string_view> format = std::nullopt,
                             std::optional<bool> subdivide = std::nullopt,
                             const point_zone_t* zone = nullptr);
  /// The base from control words and values, then init_common.
  void init_from_controllers_properties(
      std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
      double preprocess_value, std::string_view compute_control, double compute_value,
      std::string_view output_control, double output_value,
      const std::vector<std::string>& fields,
      std::optional<std::string_view> filename = std::nullopt,
      std::optional<int32_t> precision = std::nullopt,
      std::optional<std::string_view> format = std::nullopt,
      std::optional<bool> subdivide = std::nullopt, const point_zone_t* zone = nullptr);
  /// The shared second half: the name, the registry fields, and the file output (handed to
  /// the case's output controller) or the fluid output's list. A point zone needs a file name
  /// and the fld format.
  void init_common(std::string_view name_in, const std::vector<std::string>& fields,
                   std::optional<std::string_view> filename, std::optional<int32_t> precision,
                   std::optional<std::string_view> format, std::optional<bool> subdivide,
                   const point_zone_t* zone);
  /// The base's part, then the file output; safe when never set up.
  void free() override;

  field_output_t output;
  std::string default_name = "field_writer";
  std::string default_precision = "single";
  std::string default_fname = std::string(20, ' ');
  std::string default_format = "nek5000";
  bool default_subdivide = false;
  /// The case-file key named where its file clashes with another output's; empty for its
  /// own "output_filename". A part that gives the writer a name the case file does not hold
  /// (a subsampler's name) names the key that gave it.
  std::string file_key;
};

}  // namespace vork
