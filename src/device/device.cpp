#include "device/device.hpp"

#include "adt/htable.hpp"
#include "common/utils_error.hpp"

extern "C" {
void* glb_cmd_queue = nullptr;
void* glb_cmd_event = nullptr;
}

namespace vork {

namespace {

// The host-to-device address table: key = host address of an array, value = the device
// address paired with it. device_init of this build leaves it without slots, so lookups
// probe nothing; it only fills when a caller pairs an array with a non-null address.
htable_cptr_t<h_cptr_t> device_addr_table;

h_cptr_t host_key(const void* host) { return h_cptr_t{const_cast<void*>(host)}; }

bool table_get(const void* host, void*& dev) {
  h_cptr_t d;
  if (device_addr_table.get(host_key(host), d) != 0) return false;
  dev = d.ptr;
  return true;
}
void table_set(const void* host, void* dev) {
  device_addr_table.set(host_key(host), h_cptr_t{dev});
}
void table_remove(const void* host) { device_addr_table.remove(host_key(host)); }

// The copy step shared by every copy: no byte moves; an empty synchronous copy still
// waits for its stream.
void copy_step(void* /*first*/, void* /*second*/, int64_t s, int32_t /*dir*/, bool sync,
               void* strm) {
  if (s == 0 && sync) device_sync_stream(strm);
}

}  // namespace

void device_init() {}
void device_finalize() {}

void device_need(int32_t n, const char* message) {
  if (n < 1) return;
  vork_error(message);
}

void device_alloc(void*& x_d, int64_t s) {
  if (s == 0) {
    device_sync_device();
    x_d = nullptr;
  }
  // Any other size: nothing is reserved and x_d stays as it was.
}

void device_free(void*& x_d) { x_d = nullptr; }

void device_memset(void* /*x_d*/, int32_t /*v*/, int64_t /*s*/, bool sync, void* strm) {
  if (sync) device_sync_stream(strm);
}

void device_memcpy_cptr(void* dst, void* src, int64_t s, int32_t dir, bool sync, void* strm) {
  copy_step(dst, src, s, dir, sync, strm);
}

namespace device_detail {

void memcpy_host(void* x, void* x_d, int64_t s, int32_t dir, bool sync, void* strm) {
  copy_step(x, x_d, s, dir, sync, strm);
}

void map(const void* x, void*& x_d, int64_t elem_size, int32_t n) {
  if (x_d != nullptr) vork_error("Device pointer already associated");
  device_alloc(x_d, static_cast<int64_t>(n) * elem_size);
  associate(x, x_d, n);
}

void associate(const void* x, void* x_d, int32_t n) {
  if (n == 0) return;
  if (x_d == nullptr)
    vork_error("Attempting to associate to a null device pointer for a non-empty array");
  table_set(x, x_d);
}

bool associated(const void* x) {
  void* d = nullptr;
  return table_get(x, d);
}

void deassociate(const void* x) {
  void* d = nullptr;
  if (table_get(x, d)) table_remove(x);
}

void* get_ptr(const void* x) {
  void* d = nullptr;
  if (!table_get(x, d)) vork_error("Array not associated with device");
  return d;
}

void unmap(const void* x, void*& x_d) {
  const bool a = associated(x);
  if (x_d == nullptr && !a) return;
  void* p = a ? get_ptr(x) : nullptr;
  if (x_d != p || p == nullptr || !a || x_d == nullptr)
    vork_error("Inconsistent host/device mapping state in device_unmap");
  deassociate(x);
  device_free(x_d);
}

}  // namespace device_detail

void device_sync_device() {}
void device_sync_stream(void* /*strm*/) {}
void device_stream_wait_event(void* /*strm*/, void* /*event*/, int32_t /*flags*/) {}
void device_event_create(void*& /*event*/, int32_t /*flags*/) {}
void device_event_destroy(void* /*event*/) {}
void device_event_record(void* /*event*/, void* /*strm*/) {}
void device_event_sync(void* /*event*/) {}

}  // namespace vork
