#pragma once
// The field subsampler: reduced copies of registry fields for output. Each source field is
// interpolated to another polynomial order, restricted to the elements of a point zone, or
// both; the copies are registry fields named "<component>/<source>" on a point layout of their
// own, refreshed from their sources at every compute and written by an embedded field writer
// on the output schedule. The variant is chosen once at set-up (compute_impl).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "field/field_list.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/interpolation.hpp"
#include "sem/space.hpp"
#include "simulation_components/field_writer.hpp"
#include "simulation_components/simulation_component.hpp"

namespace vork {

class point_zone_t;

/// Source field names are held in this many characters.
inline constexpr size_t SUBSAMPLER_NAME_LEN = 80;

class field_subsampler_t final : public simulation_component_t {
 public:
  using compute_fn = void (field_subsampler_t::*)(const time_state_t&);

  ~field_subsampler_t() override { field_subsampler_t::free(); }

  /// The base, "name" (default "field_subsampler"), "source_fields", the optional
  /// "polynomial_order" and "point_zone"; then the writer of the new fields ("fields" of the
  /// object becomes their names, "output_filename" defaults to the name).
  void init(json_file& json, case_t& c) override;
  /// The base from three ready controllers, then init_common; no writer. lx in points.
  void init_from_controllers(std::string_view name_in, case_t& c, int32_t order_in,
                             const time_based_controller_t& preprocess,
                             const time_based_controller_t& compute,
                             const time_based_controller_t& output,
                             const std::vector<std::string>& sources,
                             std::optional<int32_t> lx_in = std::nullopt,
                             const point_zone_t* zone = nullptr);
  /// The base from control words and values, then init_common; no writer.
  void init_from_controllers_properties(
      std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
      double preprocess_value, std::string_view compute_control, double compute_value,
      std::string_view output_control, double output_value,
      const std::vector<std::string>& sources, std::optional<int32_t> lx_in = std::nullopt,
      const point_zone_t* zone = nullptr);
  /// The new space, sub-mesh, layout and registry fields, and the compute variant.
  void init_common(std::string_view name_in, const std::vector<std::string>& sources,
                   std::optional<int32_t> lx_in, const point_zone_t* zone);
  /// The consistency check of the first compute; the zone's point count is summed over all
  /// ranks (collective).
  void check();
  /// Releases everything; the registry fields stay registered. Safe when never set up.
  void free() override;

  // The compute variants.
  void compute_xh(const time_state_t& time);
  void compute_pz(const time_state_t& time);
  void compute_pz_xh(const time_state_t& time);
  void dummy_compute(const time_state_t& time);

  compute_fn compute_impl = &field_subsampler_t::dummy_compute;
  std::vector<std::string> source_fields;  // 80 characters each, blank-padded
  int32_t n_fields = 0;
  field_list_t fields;       // the new fields, item i for source i
  field_list_t source_list;  // the sources
  field_writer_t writer;
  dofmap_t dof;                             // the layout of the new fields
  const point_zone_t* point_zone = nullptr;  // not owned
  mesh_t* msh = nullptr;                    // the fluid's mesh or owned_mesh
  bool owns_mesh = false;
  int32_t lx = -1;
  interpolator_t interp;
  space_t* Xh = nullptr;  // the fluid's space or owned_space
  bool owns_space = false;
  bool check_done = false;

 protected:
  /// The check once, then the chosen variant.
  void compute_(const time_state_t& time) override;

 private:
  std::unique_ptr<mesh_t> owned_mesh_;
  std::unique_ptr<space_t> owned_space_;
};

}  // namespace vork
