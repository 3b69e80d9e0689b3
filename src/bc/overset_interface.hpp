#pragma once
// Overset interfaces: Dirichlet conditions whose values come, at every step, from the
// solution of the other cases of the job at the same physical points. The interface points
// are located once (and again when the morph hook moves them) in the meshes of every rank of
// vork_global_comm, excluding each rank's elements that touch its own interface; each update
// interpolates the coupled field there, extrapolates it in time with the IEXTm coefficients
// (on the first update of a step) and imposes the result.
//
// finalize and every update are collective over vork_global_comm: every rank of every case
// makes the same sequence of these calls, ranks without interface points included.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bc/bc.hpp"
#include "bc/field_dirichlet.hpp"
#include "common/mask.hpp"
#include "global_interpolation/global_interpolation.hpp"
#include "math/vector.hpp"
#include "math/vector_list.hpp"
#include "math/vector_series.hpp"

namespace vork {

/// The morph hook: may move the interface points (coords: x, y, z) and then sets `moved`.
/// The values are overwritten by the interpolation right after it returns.
using overset_morph_t =
    std::function<void(vector_list_t& coords, vector_list_t& values, const mask_t& mask,
                       const time_state_t& time, const std::string& name, bool& moved)>;

/// What the case's user hook for morphing overset interfaces (a `void*` data hook) receives:
/// the hook's arguments besides the time state.
struct overset_morph_data_t {
  vector_list_t& coords;
  vector_list_t& values;
  const mask_t& mask;
  const std::string& name;
  bool& moved;
};
/// The morph hook that hands an overset_morph_data_t to `hook` (null: a hook doing nothing).
overset_morph_t overset_morph_from_user(void (*hook)(void* data, const time_state_t& time));

/// One point search of an overset condition: the coupled field(s) and the interface points
/// of this rank it did not find in the meshes of the other cases.
struct overset_search_t {
  std::string fields;
  int64_t missed = 0;
};
/// The searches of the conditions finalized since the last call, in finalization order; the
/// list is cleared. The case set-up reads it once its conditions are finalized.
std::vector<overset_search_t> overset_take_searches();
/// An interface whose points lie in no other case's mesh would couple to nothing (its values
/// would stay 0): when a search of `searches` missed points on any rank of the job, every rank
/// of every case stops with the count per case and condition. One agreement over
/// vork_global_comm; every rank calls it, with its own searches (none on a case without
/// overset conditions).
void overset_stop_on_missed(const std::vector<overset_search_t>& searches);

/// What both overset types share: masks, interface points, the point finder, the lags.
class overset_core_t {
 public:
  global_interpolation_t global_interp;
  mask_t interface_mask;  // the condition's masked points, in mask order
  mask_t donor_mask;      // every point of the local elements without interface points
  vector_t x_interface, y_interface, z_interface;
  int32_t order = 1;
  int32_t last_tstep = -1;
  vector_list_t coord_list;
  vector_list_t value_list;
  double tolerance = 2.220446049250313e-13;
  double padding = 0.01;
  int32_t n_global = 0;
  bool moved = false;
  bool log = false;
  overset_morph_t morph;
  /// Point searches made by this process (finalize and moved points); for tests.
  static inline int64_t searches = 0;

 protected:
  // "interpolation.tolerance", "interpolation.padding", "order", "log" (after "field_name").
  void read_settings(json_file& json, double& tol, double& pad, bool& lg);
  void take_settings(std::optional<double> tol, std::optional<double> pad,
                     std::optional<bool> lg);
  // Masks, coordinates, point search and value vectors with their lags and lists.
  // `fields` names the coupled field(s) in messages.
  void finalize_core(bc_t& bc, std::string fields, std::initializer_list<vector_t*> values,
                     std::initializer_list<vector_series_t*> lags);
  // Hook, new search when the hook moved the points of any rank (agreed over every case),
  // evaluation of each field into its value vector, error line, then lag rotation and
  // extrapolation on the first update of a step.
  void update_core(bc_t& bc, const time_state_t* time, std::initializer_list<field_t*> fields,
                   std::initializer_list<vector_t*> values,
                   std::initializer_list<vector_series_t*> lags);
  void free_core();

 private:
  // Locates the interface points; returns this rank's points not found.
  int64_t search();
  std::string fields_;
};

/// One scalar field, named by "field_name" (a transported scalar, or the pressure).
class overset_interface_t : public bc_t, public overset_core_t {
 public:
  overset_interface_t() = default;
  ~overset_interface_t() override { overset_interface_t::free(); }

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
  void finalize(std::optional<bool> only_facets = std::nullopt) override;
  void init(coef_t& coef, json_file& json) override;
  void free() override;
  void init_from_components(coef_t& coef, std::string_view field_name,
                            std::optional<double> tolerance = std::nullopt,
                            std::optional<double> padding = std::nullopt,
                            std::optional<bool> log = std::nullopt);
  /// Interpolates, extrapolates (first update of a step) and scatters into bc_s's field.
  void update(const time_state_t* time);

  field_dirichlet_t bc_s;
  std::string field_name;
  vector_t s_interface;
  vector_series_t s_lag;
};

/// The velocity, from the registry fields "u", "v" and "w".
class overset_interface_vector_t : public bc_t, public overset_core_t {
 public:
  overset_interface_vector_t() = default;
  ~overset_interface_vector_t() override { overset_interface_vector_t::free(); }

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
  void finalize(std::optional<bool> only_facets = std::nullopt) override;
  void init(coef_t& coef, json_file& json) override;
  void free() override;
  void init_from_components(coef_t& coef, std::optional<double> tolerance = std::nullopt,
                            std::optional<double> padding = std::nullopt,
                            std::optional<bool> log = std::nullopt);
  void update(const time_state_t* time);

  field_dirichlet_t bc_u, bc_v, bc_w;
  vector_t u_interface, v_interface, w_interface;
  vector_series_t u_lag, v_lag, w_lag;
};

}  // namespace vork
