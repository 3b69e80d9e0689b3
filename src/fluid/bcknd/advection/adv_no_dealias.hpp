#pragma once
// The plain advection term: the convective term evaluated on the solution space with the
// per-order kernels behind conv1, mass-weighted and subtracted from the right-hand side.
// Holds no data: work fields are borrowed from vork_scratch_registry (one, four for
// compute_ale) and returned.
#include "fluid/advection.hpp"

namespace vork {

class adv_no_dealias_t : public advection_t {
 public:
  /// fx -= B vx.grad vx, fy -= B vx.grad vy, and fz -= B vx.grad vz except on a 2-D mesh
  /// (lz = 1), where fz is left unchanged.
  void compute(const field_t& vx, const field_t& vy, const field_t& vz, field_t& fx,
               field_t& fy, field_t& fz, const space_t& Xh, const coef_t& coef, int32_t n,
               std::optional<double> dt = std::nullopt) override;
  /// fs -= B v.grad s.
  void compute_scalar(const field_t& vx, const field_t& vy, const field_t& vz, const field_t& s,
                      field_t& fs, const space_t& Xh, const coef_t& coef, int32_t n,
                      std::optional<double> dt = std::nullopt) override;
  /// f_i += B div(u_i w) for all three components, also on a 2-D mesh.
  void compute_ale(const field_t& vx, const field_t& vy, const field_t& vz, const field_t& wx,
                   const field_t& wy, const field_t& wz, field_t& fx, field_t& fy, field_t& fz,
                   const space_t& Xh, const coef_t& coef, int32_t n,
                   std::optional<double> dt = std::nullopt) override;
  /// Nothing: the term holds no metrics.
  void recompute_metrics(const coef_t& coef, bool moving) override;
  void free() override;
  /// Nothing to set up.
  void init(const coef_t& coef);
};

}  // namespace vork
