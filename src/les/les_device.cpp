/*
 * Selects by a flag which registered velocity the device LES computations read, and passes the
 * kernels' point count to device_need with their common message.
 */
#include "les/les_device.hpp"

#include "device/device.hpp"
#include "registries/registry.hpp"

namespace vork {

les_device_velocity_t les_device_velocity(bool if_ext) {
  const char* const names[2][3] = {{"u", "v", "w"}, {"u_e", "v_e", "w_e"}};
  const char* const* nm = names[if_ext ? 1 : 0];
  return {&vork_registry.get_field_by_name(nm[0]), &vork_registry.get_field_by_name(nm[1]),
          &vork_registry.get_field_by_name(nm[2])};
}

void les_device_need(int32_t n) { device_need(n, "no device backend configured"); }

}  // namespace vork
