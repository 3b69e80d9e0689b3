#pragma once
// The backflow-stable outflow pressure: at every facet point of its mask a strong pass sets
// the pressure to -(|u|^2 / 2) * S0, with S0 = (1 - tanh(vn / (velocity_scale * delta))) / 2
// and vn the outward normal velocity, from the registry velocity "u", "v", "w" at that
// moment. Case-file keys "delta" (default 0.01) and "velocity_scale" (default 1.0), both
// positive.
#include "bc/bc.hpp"

namespace vork {

class field_t;

class dong_outflow_t : public bc_t {
 public:
  dong_outflow_t() = default;
  ~dong_outflow_t() override { dong_outflow_t::free(); }

  void apply_scalar(double* x, int32_t n, const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  /// Nothing.
  void apply_vector(double* x, double* y, double* z, int32_t n,
                    const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  /// Nothing.
  void apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  void apply_scalar_dev(void* x_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  /// Facet points only (absent or true; false stops), then takes the registry velocity.
  void finalize(std::optional<bool> only_facets = std::nullopt) override;
  /// free, init_base, then the two keys (defaults written into the object).
  void init(coef_t& coef, json_file& json) override;
  void free() override;

  field_t* u = nullptr;  // not owned (registry)
  field_t* v = nullptr;
  field_t* w = nullptr;
  double delta = 0.01;
  double velocity_scale = 1.0;
  void* normal_x_d = nullptr;  // device normals at the masked points; null in this build
  void* normal_y_d = nullptr;
  void* normal_z_d = nullptr;
};

}  // namespace vork
