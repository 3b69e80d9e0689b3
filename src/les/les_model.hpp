#pragma once
// The subgrid-scale models: what every model shares (the eddy-viscosity field, the filter
// width "les_delta" in one of three forms, the flow scheme's coefficients and the velocity
// extrapolation), the factory of the built-in models and the registry of user models. A model
// fills its eddy viscosity once per call of compute; the LES component calls it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/json_utils.hpp"
#include "common/rhs_maker.hpp"

namespace vork {

class coef_t;
class field_t;
class field_series_t;
class fluid_scheme_base_t;
class time_scheme_controller_t;

class les_model_t {
 public:
  les_model_t() = default;
  les_model_t(const les_model_t&) = delete;
  les_model_t& operator=(const les_model_t&) = delete;
  virtual ~les_model_t() = default;

  /// Fills nut from the current (or extrapolated) velocity.
  virtual void compute(double t, int32_t tstep) = 0;
  /// Releases the model; calls free_base.
  virtual void free() = 0;
  /// Drops every reference and the extrapolation; the registry fields stay.
  void free_base();
  /// The filter width into delta by delta_type, then its mean at shared points. Collective.
  void compute_delta();
  /// Registers nut_name and "les_delta" on the flow's dofmap (existing ones are used), keeps
  /// the settings, warns on rank 0 about the time accuracy, computes delta and, for the Pn/Pn
  /// scheme, sets the extrapolation up (any other scheme stops when if_ext is set). A mesh of
  /// two-dimensional elements stops: every filter width needs three directions. Collective.
  void init_base(fluid_scheme_base_t& fluid, std::string_view nut_name,
                 std::string_view delta_type_in, bool if_ext_in);
  /// The model from its JSON object (the LES component's).
  virtual void init(fluid_scheme_base_t& fluid, json_file& json) = 0;

  time_scheme_controller_t* ext_bdf = nullptr;
  const field_series_t* ulag = nullptr;
  const field_series_t* vlag = nullptr;
  const field_series_t* wlag = nullptr;
  std::unique_ptr<rhs_maker_sumab_t> sumab;
  bool if_ext = false;
  field_t* nut = nullptr;
  std::string delta_type;
  /// The case-file key of delta_type, named by its type error (empty: none).
  std::string delta_key;
  field_t* delta = nullptr;
  coef_t* coef = nullptr;

 protected:
  /// The velocity the kernels read: "u_e", "v_e", "w_e" after extrapolating into them when
  /// if_ext is set, else "u", "v", "w".
  struct velocity_t {
    field_t* u;
    field_t* v;
    field_t* w;
  };
  velocity_t velocity();
};

/// The velocity gradient a[3 i + j] = d(u, v, w)_i / d(x, y, z)_j element by element, then
/// each of the nine summed at shared points in that order (no multiplicity). Collective.
void les_velocity_gradient(field_t* const a[9], const field_t& u, const field_t& v,
                           const field_t& w, coef_t& coef);

/// Allocates a user model into the empty holder.
using les_model_allocate_t = std::function<void(std::unique_ptr<les_model_t>& object)>;

/// Registered user model names hold at most this many characters.
inline constexpr size_t LES_MODEL_TYPE_LEN = 20;

/// les_model_allocator, then the model's init with the flow and its JSON object.
void les_model_factory(std::unique_ptr<les_model_t>& object, std::string_view type_name,
                       fluid_scheme_base_t& fluid, json_file& json);
/// Frees what the holder held, then an uninitialised model of the named type: a built-in
/// one, else a registered one; otherwise the type error listing the six built-in names.
/// With `key`, the type error names the case-file key that holds the name.
void les_model_allocator(std::unique_ptr<les_model_t>& object, std::string_view type_name,
                         std::string_view key = {});
/// Adds a user model type; a built-in or registered name stops through the registration
/// error, a name longer than LES_MODEL_TYPE_LEN with "LES model type name <name> is longer
/// than 20 characters".
void register_les_model(std::string_view type_name, les_model_allocate_t allocator);

}  // namespace vork
