#pragma once
// The one interface to an accelerator: device memory, the host-to-device address table,
// streams, events and synchronisation. This build has no accelerator: every device address
// stays null, memory, copy, stream and event operations do nothing, and the lookup of a
// device address stops the run. Code with a device path tests VORK_BCKND_DEVICE and takes
// the host path otherwise.
#include <concepts>
#include <cstdint>

namespace vork {

/// 1 when an accelerator backend is compiled in; any other value is the CPU configuration.
inline constexpr int32_t VORK_BCKND_DEVICE = 0;

/// Copy directions: the first address of a copy is host memory (or the destination for
/// device-to-device copies), the second is device memory.
inline constexpr int32_t HOST_TO_DEVICE = 1;
inline constexpr int32_t DEVICE_TO_HOST = 2;
inline constexpr int32_t DEVICE_TO_DEVICE = 3;

}  // namespace vork

extern "C" {
/// The global command queue: the stream used when an operation is given none.
extern void* glb_cmd_queue;
/// The global event that schemes and preconditioners hand to gather-scatter and wait on.
extern void* glb_cmd_event;
}

namespace vork {

/// Element kinds a host array paired with device memory may have.
template <class T>
concept device_element = std::same_as<T, int32_t> || std::same_as<T, int64_t> ||
    std::same_as<T, float> || std::same_as<T, double>;

void device_init();
void device_finalize();

/// The rule of the device entry points in this build: nothing to do (n < 1) returns, anything
/// else stops with `message`, as there is no device to do it.
void device_need(int32_t n, const char* message = "No device backend configured");

/// s = 0: synchronises the device and sets x_d to null; otherwise reserves s bytes
/// (in this build: leaves x_d as it was).
void device_alloc(void*& x_d, int64_t s);
/// Releases the memory behind x_d and sets it to null.
void device_free(void*& x_d);
/// Sets s bytes at x_d to the byte value v; waits for strm when sync is true.
void device_memset(void* x_d, int32_t v, int64_t s, bool sync = false, void* strm = glb_cmd_queue);
/// Copies s bytes between the two addresses in the given direction.
void device_memcpy_cptr(void* dst, void* src, int64_t s, int32_t dir, bool sync = false,
                        void* strm = glb_cmd_queue);

/// Untyped forms of the host-array operations; the templates below check the element kind.
namespace device_detail {
void memcpy_host(void* x, void* x_d, int64_t s, int32_t dir, bool sync, void* strm);
void map(const void* x, void*& x_d, int64_t elem_size, int32_t n);
void associate(const void* x, void* x_d, int32_t n);
bool associated(const void* x);
void deassociate(const void* x);
void* get_ptr(const void* x);
void unmap(const void* x, void*& x_d);
}  // namespace device_detail

/// Copies n elements between the host array x (first address) and x_d (second address).
template <device_element T>
void device_memcpy(T* x, void* x_d, int32_t n, int32_t dir, bool sync, void* strm = glb_cmd_queue) {
  device_detail::memcpy_host(x, x_d, static_cast<int64_t>(n) * sizeof(T), dir, sync, strm);
}

/// Reserves n elements for x in device memory and records the pair; x_d must be null.
template <device_element T>
void device_map(const T* x, void*& x_d, int32_t n) {
  device_detail::map(x, x_d, sizeof(T), n);
}

/// Records x <-> x_d; a count of 0 records nothing and leaves x_d unexamined.
template <device_element T>
void device_associate(const T* x, void* x_d, int32_t n) {
  device_detail::associate(x, x_d, n);
}

/// True when x has a recorded device address.
template <device_element T>
bool device_associated(const T* x) {
  return device_detail::associated(x);
}

/// Removes the record of x when there is one.
template <device_element T>
void device_deassociate(const T* x) {
  device_detail::deassociate(x);
}

/// The device address recorded for x; stops the run when there is none.
template <device_element T>
void* device_get_ptr(const T* x) {
  return device_detail::get_ptr(x);
}

/// Undoes device_map: forgets the pair and releases x_d. A null x_d of an unmapped array
/// is left alone.
template <device_element T>
void device_unmap(const T* x, void*& x_d) {
  device_detail::unmap(x, x_d);
}

void device_sync_device();
void device_sync_stream(void* strm);
void device_stream_wait_event(void* strm, void* event, int32_t flags);
void device_event_create(void*& event, int32_t flags);
void device_event_destroy(void* event);
void device_event_record(void* event, void* strm);
void device_event_sync(void* event);

}  // namespace vork
