#pragma once
// A vector Dirichlet condition whose three components come from the fields "u", "v", "w" of
// three scalar parts, filled by the owner's update hook: the first strong pass after this
// condition's `updated` was cleared calls the hook once, with the three fields in the order
// u, v, w and the x part bc_u (whose mask equals this condition's) as its condition. The
// parts' own flags are not used. The fields are the parts' own, not the registry's.
#include "bc/field_dirichlet.hpp"

namespace vork {

class field_dirichlet_vector_t : public bc_t {
 public:
  field_dirichlet_vector_t() = default;
  ~field_dirichlet_vector_t() override { field_dirichlet_vector_t::free(); }

  /// Stops: the scalar form is field_dirichlet_t.
  void apply_scalar(double* x, int32_t n, const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  void apply_vector(double* x, double* y, double* z, int32_t n,
                    const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  void apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  /// Stops like apply_scalar.
  void apply_scalar_dev(void* x_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  /// Own mask (only_facets absent = false), then the parts with the same marked facets.
  void finalize(std::optional<bool> only_facets = std::nullopt) override;
  /// The object is not read: init_from_components of the dynamic type.
  void init(coef_t& coef, json_file& json) override;
  void free() override;

  /// init_base, the parts with fields "u", "v", "w" and the three-item list.
  virtual void init_from_components(coef_t& coef);

  field_dirichlet_t bc_u, bc_v, bc_w;
  field_list_t field_list;
  field_dirichlet_update_t update = nullptr;  // set by the owner before the first apply

 private:
  void refresh(const time_state_t* time);
};

}  // namespace vork
