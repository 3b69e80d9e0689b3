#pragma once
// The wall model: for every wall point of one wall-model boundary condition it samples the
// velocity h_index grid layers inside the wall point's element and returns the wall shear
// stress there. Set up in one step (init, when the wall points are known) or in two
// (partial_init with the condition, finalize once its mask exists).
//
// The wall points are the condition's count-slot arrays: msk[0] = n, msk[1..n] the field
// indices (from 0), facet[1..n] the facet numbers 0..5. The model refers to them (never a
// copy): the condition must keep them in place while the model is in use. Per-point arrays
// have n entries, entry i - 1 belonging to mask entry i; the sampling indices count from 0.
//
// Shared registry fields: "tau" (stress magnitude) and "sampling_height", added once for all
// wall models of a case; each model writes only its own wall points.
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_utils.hpp"
#include "math/vector.hpp"
#include "wall_models/bcknd/cpu/wall_model_cpu.hpp"

namespace vork {

class coef_t;
class dofmap_t;
class field_t;

class wall_model_t {
 public:
  wall_model_t() = default;
  wall_model_t(const wall_model_t&) = delete;
  wall_model_t& operator=(const wall_model_t&) = delete;
  virtual ~wall_model_t() = default;

  /// Fills tau_x, tau_y, tau_z for the current flow.
  virtual void compute(double t, int32_t tstep) = 0;
  /// Second set-up step: the wall points of the condition.
  virtual void finalize(const std::vector<int32_t>& msk, const std::vector<int32_t>& facet) = 0;
  /// "tau" at every wall point = |(tau_x, tau_y, tau_z)|; other points untouched.
  void compute_mag_field();
  virtual void free() = 0;
  /// Sampling indices, normals and heights of every wall point; fills "sampling_height" at
  /// the wall points and writes it to "sampling_height.fld" (held until a case set-up has
  /// passed, see set_up_outputs). Collective (also with n = 0).
  void find_points();
  /// One-step set-up of the shared state, ending with finalize_base. Collective.
  void init_base(std::string_view scheme_name, coef_t& coef, const std::vector<int32_t>& msk,
                 const std::vector<int32_t>& facet, int32_t h_index);
  /// Reads the model's parameters from `json`, then init_from_components. Collective.
  virtual void init(std::string_view scheme_name, coef_t& coef, const std::vector<int32_t>& msk,
                    const std::vector<int32_t>& facet, int32_t h_index, json_file& json) = 0;
  void free_base();
  /// First step of the two-step set-up: "h_index" (integer or integer constant) and
  /// "scheme_name" from `json`, the property and "tau" fields.
  void partial_init_base(coef_t& coef, json_file& json);
  virtual void partial_init(coef_t& coef, json_file& json) = 0;
  /// Refers to the wall points, creates the per-point arrays (zero), then find_points.
  void finalize_base(const std::vector<int32_t>& msk, const std::vector<int32_t>& facet);

  coef_t* coef = nullptr;          // not owned
  const dofmap_t* dof = nullptr;   // the dofmap of coef; not owned
  field_t* mu_field = nullptr;     // "<scheme_name>_mu", owned by the registry
  field_t* rho_field = nullptr;    // "<scheme_name>_rho", owned by the registry
  std::string scheme_name;         // trimmed
  const std::vector<int32_t>* msk = nullptr;    // the condition's mask
  const std::vector<int32_t>* facet = nullptr;  // the condition's facet numbers
  vector_t tau_x, tau_y, tau_z;
  vector_t n_x, n_y, n_z;          // unit outward normal of the wall
  std::vector<int32_t> ind_r, ind_s, ind_t, ind_e;  // sampling point, from 0
  vector_t h;                      // sampling height -n . (x_s - x_w)
  int32_t h_index = 0;
  int32_t n_nodes = 0;
  field_t* tau_field = nullptr;    // "tau", owned by the registry

 protected:
  /// Number of wall points (0 before finalize).
  int32_t n_points() const { return msk ? (*msk)[0] : 0; }
  /// Mask entries 1..n as a pointer to the first (field indices from 0).
  const int32_t* mask_points() const { return msk->data() + 1; }
  /// dst[i] = values[msk[i + 1]] for every wall point.
  void gather_at_wall(vector_t& dst, const field_t& values) const;
  /// The registry velocity "u", "v", "w" with this model's sampling points and normals.
  wall_sample_t sample() const;
  /// The section "Wall model": "Model : <model>", then "<name> : <value in E15.7>" per pair.
  static void log_settings(std::string_view model,
                           std::initializer_list<std::pair<std::string_view, double>> values);
  /// nu = mu / rho and rho at the wall points, through a scratch field.
  void wall_nu_and_rho(vector_t& nu, vector_t& rho) const;

 private:
  void attach(coef_t& coef);
  void check_setup() const;
  void bind_fields();
};

}  // namespace vork
