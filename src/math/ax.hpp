#pragma once
// The abstract matrix-free operator: one field, or the three components of a vector field,
// in; the operator applied to it out, element by element. Results are element-local: shared
// points are not summed and boundary conditions are not applied (the caller does both).
//
// Field arrays hold lx * ly * lz * nelv values (sizes from the space and the mesh), point
// (i, j, k) of element e at i + lx*(j + ly*(k + lz*e)). Operators carry no data: an object
// only fixes the dynamic type, so objects of one type are interchangeable.
#include <memory>

namespace vork {

class coef_t;
class mesh_t;
class space_t;

class ax_t {
 public:
  virtual ~ax_t() = default;

  /// w = A u on every element of msh; earlier contents of w do not matter. Reads no state
  /// of the operator object.
  virtual void compute(double* w, const double* u, const coef_t& coef, const mesh_t& msh,
                       const space_t& Xh) const = 0;
  /// (au, av, aw) = A (u, v, w); earlier contents of the results do not matter.
  virtual void compute_vector(double* au, double* av, double* aw, const double* u,
                              const double* v, const double* w, const coef_t& coef,
                              const mesh_t& msh, const space_t& Xh) const = 0;
};

/// Empties `object` (releasing the operator it held), then fills it with a new CPU Helmholtz
/// operator: the full-stress one when `full_stress`, otherwise the per-component one.
void ax_helm_factory(std::unique_ptr<ax_t>& object, bool full_stress);

}  // namespace vork
