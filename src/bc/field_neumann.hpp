#pragma once
// A scalar Neumann condition whose flux comes from a field that the owner's update hook fills
// on demand: the first weak pass after `updated` was cleared calls the hook, gathers the flux
// at the mask and sets `updated`; every weak pass then adds flux times the facet-point area
// weight per mask entry (a point on two marked facets of one element gets two). A strong pass
// neither calls the hook nor changes anything. Built on facet points only.
#include <string_view>

#include "bc/bc.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "math/vector.hpp"

namespace vork {

class field_neumann_t;

/// The hook of the Neumann kind: fills the field of the list at least at the masked points;
/// `time` is null when absent.
using field_neumann_update_t = void (*)(field_list_t& fields, field_neumann_t& bc,
                                        const time_state_t* time);

class field_neumann_t : public bc_t {
 public:
  field_neumann_t() = default;
  ~field_neumann_t() override { field_neumann_t::free(); }

  void apply_scalar(double* x, int32_t n, const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  /// Stops: a flux field has one component.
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
  /// Facet points only (absent or true; false stops); flux sized to the mask, all 0.
  void finalize(std::optional<bool> only_facets = std::nullopt) override;
  /// "field_name" (required string), then init_from_components of the dynamic type.
  void init(coef_t& coef, json_file& json) override;
  /// Releases the base data, the field, the list and the flux; drops the hook.
  void free() override;

  /// flux[m - 1] = field_bc at mask entry m.
  virtual void gather_flux();
  /// init_base, strong = false, then field_bc (all 0) and the one-item list.
  virtual void init_from_components(coef_t& coef, std::string_view field_name);

  field_t field_bc;
  field_list_t field_list;
  vector_t flux;
  field_neumann_update_t update = nullptr;  // set by the owner before the first apply

 private:
  void refresh(const time_state_t* time);
};

}  // namespace vork
