#pragma once
// One constant value imposed strongly on the masked points, for scalars and for all three
// components of a vector. Case-file key "value": a real or the name of a real case constant.
#include "bc/bc.hpp"

namespace vork {

class dirichlet_t : public bc_t {
 public:
  dirichlet_t() = default;
  ~dirichlet_t() override { dirichlet_t::free(); }

  void apply_scalar(double* x, int32_t n, const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  void apply_vector(double* x, double* y, double* z, int32_t n,
                    const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  void apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  void apply_scalar_dev(void* x_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  /// Default finalize (only_facets absent = false).
  void finalize(std::optional<bool> only_facets = std::nullopt) override;
  /// init_base, then "value" from the object (required).
  void init(coef_t& coef, json_file& json) override;
  void free() override;

  /// The value of the next applications; the mask is not touched.
  void set_value(double v) { value = v; }
  void init_from_components(coef_t& coef, double v);

  double value = 0.0;
};

}  // namespace vork
