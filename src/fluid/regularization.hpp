#pragma once
// The artificial-viscosity interface of the compressible solver: compute() overwrites the
// regularization coefficient field, which the right-hand side reads as its viscosity.
#include <cstdint>

#include "common/json_utils.hpp"

namespace vork {

class coef_t;
class dofmap_t;
class field_t;
class time_state_t;

class regularization_t {
 public:
  regularization_t() = default;
  regularization_t(const regularization_t&) = delete;
  regularization_t& operator=(const regularization_t&) = delete;
  virtual ~regularization_t() = default;

  /// Writes the coefficient field for step `tstep` of size dt; of `time` only the step-size
  /// history is read.
  virtual void compute(const time_state_t& time, int32_t tstep, double dt) = 0;
  /// Unsets the three references.
  void free_base();
  /// Stores the three references; json is not read.
  void init_base(json_file& json, coef_t& coef, dofmap_t& dof, field_t& reg_coeff);
  virtual void init(json_file& json, coef_t& coef, dofmap_t& dof, field_t& reg_coeff) = 0;
  virtual void free() = 0;

  field_t* reg_coeff = nullptr;  // the coefficient compute() writes; not owned
  coef_t* coef = nullptr;        // geometric factors of the divergence; not owned
  dofmap_t* dof = nullptr;       // its size is the length of every point loop; not owned
};

}  // namespace vork
