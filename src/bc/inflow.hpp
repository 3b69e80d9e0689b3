#pragma once
// A constant velocity vector imposed strongly on the masked points. Case-file key "value":
// an array of at least three reals (the first three are used) or the name of a case
// constant holding one. A scalar application does nothing, in every pass.
#include <array>

#include "bc/bc.hpp"

namespace vork {

class inflow_t : public bc_t {
 public:
  inflow_t() = default;
  ~inflow_t() override { inflow_t::free(); }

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
  /// init_base, then "value"; fewer than three entries stop with
  /// "Parameter value of inflow_t needs three entries (u, v, w)".
  void init(coef_t& coef, json_file& json) override;
  void free() override;

  std::array<double, 3> value{};
};

}  // namespace vork
