#pragma once
// Point-Jacobi preconditioner of the accelerator backend: the inverse assembled diagonal kept
// in device memory and applied on device arrays. Without a device backend init stops at the
// mapping of a non-empty diagonal and solve at the first device-address lookup; free always
// completes.
#include <cstdint>

#include "common/aligned.hpp"
#include "krylov/precon.hpp"

namespace vork {

class coef_t;
class dofmap_t;
class gs_t;

class device_jacobi_t : public pc_t {
 public:
  device_jacobi_t() = default;
  ~device_jacobi_t() override { device_jacobi_t::free(); }

  /// Recomputes the device diagonal; one gather-scatter sum. Collective.
  void update() override;
  /// z = r * d on the device copies of z and r. Stops with "Array not associated with
  /// device" when z or r has none.
  void solve(double* z, const double* r, int32_t n) override;
  /// Unmaps and releases d, destroys the event, drops the references; safe on any object.
  virtual void free();
  /// Frees, keeps the references, sizes d, maps it to the device, creates the event and
  /// updates. Without a device backend a non-empty dofmap stops with "Attempting to
  /// associate to a null device pointer for a non-empty array". Collective.
  virtual void init(coef_t& coef, dofmap_t& dof, gs_t& gs_h);

  aligned_vector<double> d;   // host side of the diagonal
  void* d_d = nullptr;        // device copy
  gs_t* gs_h = nullptr;       // not owned
  dofmap_t* dof = nullptr;    // not owned
  coef_t* coef = nullptr;     // not owned
  void* gs_event = nullptr;   // event of the gather-scatter sum

 private:
  bool allocated_ = false;
};

/// The element stiffness diagonal written into device memory d_d (the quantity of the CPU
/// kernels). No device backend in this build: nothing for nelv = 0, otherwise stops with
/// "No device backend configured".
void device_jacobi_update_diag(void* d_d, const coef_t& coef, int32_t lx, int32_t nelv);

}  // namespace vork
