#pragma once
// The area-weighted outward normals of a set of boundary facets, summed per distinct point:
// the integrand of a boundary integral of the normal flux. Imposes nothing (its four apply
// operations do nothing, so it may sit in a list); apply_surfvec multiplies a vector by the
// weighted normals at the boundary points. Built on facet points only. Normals are computed
// at finalize and again by update, never in an apply.
#include <vector>

#include "bc/bc.hpp"
#include "math/vector.hpp"

namespace vork {

class facet_normal_t : public bc_t {
 public:
  facet_normal_t() = default;
  ~facet_normal_t() override { facet_normal_t::free(); }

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
  /// Facet points only (absent or true; false stops); the distinct points in order of first
  /// occurrence and their summed weighted normals.
  void finalize(std::optional<bool> only_facets = std::nullopt) override;
  /// The object is not read: init_from_components of the dynamic type.
  void init(coef_t& coef, json_file& json) override;
  void free() override;

  /// Device form of apply_surfvec.
  void apply_surfvec_dev(void* x_d, void* y_d, void* z_d, void* u_d, void* v_d, void* w_d,
                         const time_state_t* time = nullptr, void* strm = glb_cmd_queue);
  /// At every distinct point k: x[k] = u[k] nx, y[k] = v[k] ny, z[k] = w[k] nz (assigned);
  /// every other entry of x, y, z is left as it is.
  void apply_surfvec(double* x, double* y, double* z, const double* u, const double* v,
                     const double* w, int32_t n, const time_state_t* time = nullptr) const;
  virtual void init_from_components(coef_t& coef);
  /// The weighted normals again from the current geometric factors (after the mesh moved).
  void update();

  /// Count slot c, then the distinct points' field indices in order of first occurrence.
  std::vector<int32_t> unique_mask;
  /// Per mask entry m (at m - 1): the position (from 0) of its point among the distinct ones.
  std::vector<int32_t> unique_index;
  void* unique_mask_d = nullptr;  // null in this build
  vector_t nx, ny, nz;            // summed weighted normals, one per distinct point
  vector_t work;                  // work space of the device path

 private:
  void accumulate();
};

}  // namespace vork
