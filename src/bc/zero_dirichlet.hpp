#pragma once
// The value 0 imposed strongly on the masked points, for scalars and vectors: the
// homogeneous condition of solvers, preconditioners and multigrid levels. Its case-file
// object is not read.
#include "bc/bc.hpp"

namespace vork {

class zero_dirichlet_t : public bc_t {
 public:
  zero_dirichlet_t() = default;
  ~zero_dirichlet_t() override { zero_dirichlet_t::free(); }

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
  /// init_from_components of the dynamic type.
  void init(coef_t& coef, json_file& json) override;
  void free() override;

  virtual void init_from_components(coef_t& coef);
};

}  // namespace vork
