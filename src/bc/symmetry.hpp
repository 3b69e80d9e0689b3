#pragma once
// Velocity conditions on planes aligned with an axis, built from three homogeneous parts, one
// per Cartesian component. Every marked facet is sorted by the direction of its outward
// normal (either sign): symmetry_t zeroes the normal component on it, non_normal_t the two
// tangential ones. A facet aligned with no axis is kept in the condition's own mask but
// constrains nothing. The parts are marked only inside finalize; the flow solver lists
// bc_x, bc_y and bc_z directly, so a condition never moves. strong is false although a strong
// pass imposes the constraints.
#include <array>

#include "bc/zero_dirichlet.hpp"

namespace vork {

class symmetry_t : public bc_t {
 public:
  symmetry_t() = default;
  ~symmetry_t() override { symmetry_t::free(); }

  /// Nothing: a scalar is never constrained.
  void apply_scalar(double* x, int32_t n, const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  /// In a strong pass x on bc_x's mask, y on bc_y's and z on bc_z's become 0.
  void apply_vector(double* x, double* y, double* z, int32_t n,
                    const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  void apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  void apply_scalar_dev(void* x_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  /// Own mask from all marked facets, then the parts (only_facets absent = false). With the
  /// default form: four gather-scatters, collective.
  void finalize(std::optional<bool> only_facets = std::nullopt) override;
  /// The object is not read: init_from_components of the dynamic type.
  void init(coef_t& coef, json_file& json) override;
  void free() override;

  /// Mean deviation | |n_c| - 1 | of the facet's normal from each axis c over the facet's
  /// interior points (all its points at two per direction; on a 2-D mesh the facet's one
  /// line); below 0.001 means aligned. A facet number outside 0..5 aligns with nothing.
  virtual std::array<double, 3> get_normal_axis(int32_t facet, int32_t el) const;
  /// free (dynamic type), strong = false, init_base, then the three parts.
  virtual void init_from_components(coef_t& coef);

  zero_dirichlet_t bc_x, bc_y, bc_z;

 protected:
  /// The aligned axes of a marked facet.
  std::array<bool, 3> aligned(int32_t facet, int32_t el) const;
};

/// Zeroes the two components tangential to each axis-aligned facet; the normal one is free.
class non_normal_t : public symmetry_t {
 public:
  non_normal_t() = default;
  ~non_normal_t() override { non_normal_t::free(); }

  /// The parts first, the own mask last.
  void finalize(std::optional<bool> only_facets = std::nullopt) override;
  void init(coef_t& coef, json_file& json) override;
  void free() override;
  void init_from_components(coef_t& coef) override;
};

}  // namespace vork
