#pragma once
// What the device LES computations share: the velocity fields from the registry and the stop
// of their kernel entries in a build without a device backend.
#include <cstdint>

#include "field/field.hpp"

namespace vork {

struct les_device_velocity_t {
  field_t* u = nullptr;
  field_t* v = nullptr;
  field_t* w = nullptr;
};

/// The fields "u", "v", "w" of vork_registry, or "u_e", "v_e", "w_e" when if_ext; an
/// unregistered name stops in the registry look-up.
les_device_velocity_t les_device_velocity(bool if_ext);

/// n < 1 returns; otherwise stops with "no device backend configured".
void les_device_need(int32_t n);

}  // namespace vork
