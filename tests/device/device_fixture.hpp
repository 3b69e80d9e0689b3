#pragma once
// What the tests of the device entries share: a small box with its geometric factors, a
// fresh scratch registry on it (a thrown stop leaves work fields in use), and stand-in device
// addresses paired with host arrays so that look-ups succeed and the run reaches the first
// kernel. Nothing is ever read through a stand-in address.
#include <cstdint>
#include <vector>

#include "device/device.hpp"
#include "field/field.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/field_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/vmsh_box.hpp"

namespace vork::test {

/// Pairs host arrays with distinct non-null stand-in addresses; forgets them on destruction.
class fake_device {
 public:
  fake_device() = default;
  fake_device(const fake_device&) = delete;
  fake_device& operator=(const fake_device&) = delete;
  ~fake_device() {
    for (const double* a : paired_) device_deassociate(a);
  }
  void pair(const double* a, int32_t n = 1) {
    device_associate(a, static_cast<void*>(&tokens_[paired_.size() % kTokens]), n);
    paired_.push_back(a);
  }
  void pair(const field_t& f) { pair(f.x(), f.size()); }
  void drop(const double* a) { device_deassociate(a); }

 private:
  static constexpr std::size_t kTokens = 64;
  char tokens_[kTokens] = {};
  std::vector<const double*> paired_;
};

/// Returns what a stopped routine left in use, then rebuilds the scratch registry on dof
/// (none: only releases it).
inline void reset_scratch(dofmap_t* dof) {
  for (int32_t i = 0; i < vork_scratch_registry.get_size(); ++i)
    if (vork_scratch_registry.get_inuse(i)) vork_scratch_registry.relinquish_single(i);
  vork_scratch_registry.free();
  if (dof != nullptr) vork_scratch_registry.init(10, 10, dof);
}

/// A 2 x 1 x 1 box (split over the ranks) of lx = 3 with its coefficient set, and the scratch
/// registry rebuilt on its dofmap; nx = 0 gives a mesh without elements, `labeled` the box
/// whose six faces are labeled zones 1 x-, 2 x+, 3 y-, 4 y+, 5 z-, 6 z+. Collective.
class device_box {
 public:
  explicit device_box(int32_t lx = 3, int32_t nx = 2, bool labeled = false) {
    {
      stdio_capture quiet;
      if (labeled)
        vmsh_box_mesh(ch.msh, nx, 1, 1);
      else if (nx > 0)
        box_mesh(ch.msh, nx, 1, 1);
      else
        make_mesh(ch.msh, 0);
      quiet.finish();
    }
    ch.build(lx);
    coef.init_all(ch.gs);
    reset_scratch(&ch.dof);
  }
  ~device_box() { reset_scratch(nullptr); }
  int32_t n() const { return ch.dof.size(); }
  /// A field on the box's dofmap, every value v.
  void make(field_t& f, const char* name, double v) {
    f.init_external_dof(ch.dof, name);
    for (int32_t i = 0; i < f.size(); ++i) f.x()[i] = v;
  }

  coef_chain ch;
  coef_t coef;
};

}  // namespace vork::test
