/*
 * Destroys the held operator before building its replacement, so a failed allocation leaves object
 * empty.
 */
#include "math/ax.hpp"
#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/bcknd/cpu/ax_helm_full_cpu.hpp"

namespace vork {

void ax_helm_factory(std::unique_ptr<ax_t>& object, bool full_stress) {
  object.reset();
  if (full_stress)
    object = std::make_unique<ax_helm_full_cpu_t>();
  else
    object = std::make_unique<ax_helm_cpu_t>();
}

}  // namespace vork
