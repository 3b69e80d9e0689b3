#pragma once
// The Helmholtz operators of the accelerator backend, called with host arrays as handles of
// their device copies (found in the device layer's address table). The stiffness kernels are
// not part of this build: an operator looks up its arrays ("Array not associated with
// device" when one has no copy) and, for ax_helm_device_t with ifh2 set, adds the mass term
// with device_addcol4, which stops with "No device backend configured"; otherwise the
// results are left as they were. Empty arrays (no local points) are not looked up.
#include "math/ax_helm.hpp"
#include "math/ax_helm_full.hpp"

namespace vork {

class ax_helm_device_t final : public ax_helm_t {
 public:
  /// w = A u on the device copies of w and u.
  void compute(double* w, const double* u, const coef_t& coef, const mesh_t& msh,
               const space_t& Xh) const override;
  /// (au, av, aw) = A (u, v, w) component by component; looks up u, v, w, then au, av, aw.
  void compute_vector(double* au, double* av, double* aw, const double* u, const double* v,
                      const double* w, const coef_t& coef, const mesh_t& msh,
                      const space_t& Xh) const override;
};

/// The coupled full-stress operator; its single-field compute is the base's stop.
class ax_helm_full_device_t final : public ax_helm_full_t {
 public:
  void compute_vector(double* au, double* av, double* aw, const double* u, const double* v,
                      const double* w, const coef_t& coef, const mesh_t& msh,
                      const space_t& Xh) const override;
};

}  // namespace vork
