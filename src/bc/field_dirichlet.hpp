#pragma once
// A scalar Dirichlet condition whose values come from a field that the owner's update hook
// fills on demand: the first strong pass after `updated` was cleared calls the hook once and
// sets `updated`; later passes reuse the field until the owner clears the flag. A weak pass
// neither calls the hook nor changes anything. Only the masked points of the field are read.
#include <functional>
#include <string_view>

#include "bc/bc.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"

namespace vork {

class field_dirichlet_t;
struct user_t;

/// The hook of the Dirichlet kinds: fills the fields of the list at least at the masked
/// points of the condition; `time` is null when absent. A callable, so that an owner can bind
/// a hook of another signature (the case's user hook) to it.
using field_dirichlet_update_t =
    std::function<void(field_list_t& fields, field_dirichlet_t& bc, const time_state_t* time)>;

/// The update that fills the fields through the case's user Dirichlet hook (the do-nothing
/// hook when the case has none); a condition applied without a time passes a default time
/// state. The hook is taken now: later changes to `user` are not seen.
field_dirichlet_update_t field_dirichlet_user_update(const user_t& user);

class field_dirichlet_t : public bc_t {
 public:
  field_dirichlet_t() = default;
  ~field_dirichlet_t() override { field_dirichlet_t::free(); }

  void apply_scalar(double* x, int32_t n, const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  /// Stops: the vector form is field_dirichlet_vector_t.
  void apply_vector(double* x, double* y, double* z, int32_t n,
                    const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  /// Stops like apply_vector.
  void apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  void apply_scalar_dev(void* x_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  /// Default finalize (only_facets absent = false).
  void finalize(std::optional<bool> only_facets = std::nullopt) override;
  /// "field_name" (required string), then init_from_components of the dynamic type.
  void init(coef_t& coef, json_file& json) override;
  /// Releases the base data, the field and the list; drops the hook.
  void free() override;

  /// init_base, then field_bc (all 0) named field_name and the one-item list pointing at it.
  virtual void init_from_components(coef_t& coef, std::string_view field_name);

  /// Calls the hook when `updated` is false, then sets it; stops when no hook was set.
  void refresh(const time_state_t* time);

  field_t field_bc;
  field_list_t field_list;
  field_dirichlet_update_t update = nullptr;  // set by the owner before the first apply
};

}  // namespace vork
