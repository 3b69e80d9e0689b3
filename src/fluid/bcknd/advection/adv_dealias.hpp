#pragma once
// The dealiased advection term: the velocity is interpolated (J, in all three directions) from
// the solution space to a finer space of Gauss points, the product of velocity and gradient is
// formed there with the mass-weighted gradient, and the result is brought back with the
// transpose Jt (not an inverse). The quadratic product is thus integrated with more points
// than the solution space has. Works element by element on per-element work arrays held by
// the term; only the fine metric arrays cover the whole mesh. No communication; results are
// unassembled element values. Three-dimensional meshes only.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fluid/advection.hpp"
#include "sem/coef.hpp"
#include "sem/interpolation.hpp"
#include "sem/space.hpp"

namespace vork {

class adv_dealias_t : public advection_t {
 public:
  ~adv_dealias_t() override { adv_dealias_t::free(); }

  /// free(), then the Gauss space of lx_fine points per direction (a point count that the
  /// space refuses stops there), the interpolator between it and coef's space, and the fine
  /// metrics mapped from coef. Stops on a two-dimensional mesh.
  void init(int32_t lx_fine, const coef_t& coef);
  /// f -= Jt(W (t . grad) t_i) element by element, t the velocity on the fine space; all
  /// three components also when vz is zero. Reads coef for its element count only.
  void compute(const field_t& vx, const field_t& vy, const field_t& vz, field_t& fx, field_t& fy,
               field_t& fz, const space_t& Xh, const coef_t& coef, int32_t n,
               std::optional<double> dt = std::nullopt) override;
  /// fs -= Jt(W (t . grad) s) element by element.
  void compute_scalar(const field_t& vx, const field_t& vy, const field_t& vz, const field_t& s,
                      field_t& fs, const space_t& Xh, const coef_t& coef, int32_t n,
                      std::optional<double> dt = std::nullopt) override;
  /// f_i += Jt(W div(t_i o)) element by element, o the mesh velocity on the fine space.
  void compute_ale(const field_t& vx, const field_t& vy, const field_t& vz, const field_t& wx,
                   const field_t& wy, const field_t& wz, field_t& fx, field_t& fy, field_t& fz,
                   const space_t& Xh, const coef_t& coef, int32_t n,
                   std::optional<double> dt = std::nullopt) override;
  /// With moving true the fine metrics again from coef (after its own recomputation); with
  /// false nothing.
  void recompute_metrics(const coef_t& coef, bool moving) override;
  /// Releases the fine space, coefficients, interpolator and work arrays; safe when empty.
  void free() override;

  coef_t coef_fine;                  // only the nine metric arrays are filled
  const coef_t* coef_sol = nullptr;  // not owned
  interpolator_t to_fine;            // (space_fine, space_sol)
  space_t space_fine;
  const space_t* space_sol = nullptr;  // not owned

 private:
  std::vector<double> work_;  // 14 arrays of one element's size
  int32_t m_ = 0, p_ = 0;     // fine and solution points per element
  double* work(int i) { return work_.data() + static_cast<std::size_t>(i) * std::max(m_, p_); }
};

/// The fine metric arrays of `fine` from the nine metric arrays of `sol` over all elements,
/// mapped with `to_fine`: shared by the dealiased and the OIFS terms.
void advection_map_metrics(coef_t& fine, const coef_t& sol, const interpolator_t& to_fine,
                           const space_t& space_fine);

/// Stops unless coef's mesh is three-dimensional; `what` names the setting in the message.
void advection_require_3d(const coef_t& coef, const char* what);

}  // namespace vork
