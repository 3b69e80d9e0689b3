/*
 * Checks the device layer in a build without a backend: memory, copy, stream and event calls move
 * no data, while the pairing of a host array with a device address is still checked and recorded.
 * Two of the tests are tables of rows, which run_rows calls one after another, expecting a quiet
 * return or a stop with a given message. The other two look at the global queue and event symbols
 * and at the life of a pairing. A pairing outlasts the call that made it, so a row or test must
 * leave its arrays unpaired for what runs next.
 */
#include "device/device.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/fatal.hpp"

using namespace vork;

namespace {

// An address that stands for device memory; it is never dereferenced.
double fake_storage[4];
void* const fake_d = fake_storage;

struct row {
  const char* what;
  std::function<void()> body;
  const char* message;  // empty: returns quietly
};

void run_rows(const std::vector<row>& rows) {
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // An empty message selects the quiet branch, so a row that expects a stop must give its text.
    // Expectations inside a body are checked in either branch.
    if (*r.message == '\0') {
      EXPECT_NO_THROW(r.body());
    } else {
      EXPECT_FATAL(r.body(), r.message);
    }
  }
}

// The host-array operations on one element kind.
template <class T>
std::vector<row> host_array_rows() {
  // Static because the rows run after this function has returned, and because lambdas without a
  // capture may name x only if it has static storage. Each element type gets its own array, shared
  // by all the rows of that type.
  static T x[3] = {T(1), T(2), T(3)};
  const char* assoc = "Attempting to associate to a null device pointer for a non-empty array";
  return {
      {"map n=0 null",
       [] {
         // An empty array may be mapped to null, and this leaves no pairing behind.
         void* d = nullptr;
         device_map(x, d, 0);
         EXPECT_EQ(d, nullptr);
         EXPECT_FALSE(device_associated(x));
       },
       ""},
      {"map n=1 null",
       [] {
         // One element is enough to make the array non-empty, so null is refused here just as it
         // is for three.
         void* d = nullptr;
         device_map(x, d, 1);
       },
       assoc},
      {"map n=3 null",
       [] {
         void* d = nullptr;
         device_map(x, d, 3);
       },
       assoc},
      {"map non-null",
       [] {
         // The count is 0 and the call still stops: a pointer that is already set is refused even
         // for an empty array.
         void* d = fake_d;
         device_map(x, d, 0);
       },
       "Device pointer already associated"},
      {"associate n=0 null", [] { device_associate(x, nullptr, 0); }, ""},
      {"associate n=0 non-null", [] { device_associate(x, fake_d, 0); }, ""},
      {"associate n=2 null", [] { device_associate(x, nullptr, 2); }, assoc},
      {"associated", [] { EXPECT_FALSE(device_associated(x)); }, ""},
      {"deassociate", [] { device_deassociate(x); }, ""},
      {"unmap null",
       [] {
         // Neither side is set, which counts as consistent, so unmapping an array that was never
         // paired is quiet.
         void* d = nullptr;
         device_unmap(x, d);
         EXPECT_EQ(d, nullptr);
       },
       ""},
      {"unmap non-null",
       [] {
         // Here only the pointer is set while x has no pairing, and that mismatch stops the call.
         void* d = fake_d;
         device_unmap(x, d);
       },
       "Inconsistent host/device mapping state in device_unmap"},
      {"get_ptr", [] { (void)device_get_ptr(x); }, "Array not associated with device"},
      {"memcpy every direction",
       [] {
         // Three directions, two sync values and two counts make 12 passes of two calls each. A
         // null device address is accepted even with n = 3, and x keeps 1, 2, 3 after the
         // device-to-host copies too.
         for (int32_t dir : {HOST_TO_DEVICE, DEVICE_TO_HOST, DEVICE_TO_DEVICE})
           for (bool sync : {false, true})
             for (int32_t n : {0, 3}) {
               device_memcpy(x, fake_d, n, dir, sync);
               device_memcpy(x, nullptr, n, dir, sync, fake_d);
             }
         EXPECT_EQ(x[0], T(1));
         EXPECT_EQ(x[1], T(2));
         EXPECT_EQ(x[2], T(3));
       },
       ""},
  };
}

}  // namespace

TEST(Device, HostArrayOperationsOnEveryElementKind) {
  run_rows(host_array_rows<int32_t>());
  run_rows(host_array_rows<int64_t>());
  run_rows(host_array_rows<float>());
  run_rows(host_array_rows<double>());
}

TEST(Device, MemoryStreamsAndEventsChangeNothing) {
  // The two arrays differ in both entries, so a copy in either direction would show in the checks
  // after the loop.
  double host[2] = {1.5, -2.5};
  double dev[2] = {7.0, 8.0};  // stands for device memory
  run_rows({
      {"alloc 0 of null",
       [] {
         void* d = nullptr;
         device_alloc(d, 0);
         EXPECT_EQ(d, nullptr);
       },
       ""},
      {"alloc 0 of non-null",
       [] {
         // A request for 0 bytes resets even a pointer that was set, whereas the 16-byte request
         // in the next row leaves the pointer as it was.
         void* d = fake_d;
         device_alloc(d, 0);
         EXPECT_EQ(d, nullptr);
       },
       ""},
      {"alloc 16 keeps the address",
       [] {
         void* d = nullptr;
         device_alloc(d, 16);
         EXPECT_EQ(d, nullptr);
         d = fake_d;
         device_alloc(d, 16);
         EXPECT_EQ(d, fake_d);
       },
       ""},
      {"free",
       [] {
         void* d = fake_d;
         device_free(d);
         EXPECT_EQ(d, nullptr);
         // The first call has set d to null, so this one shows that freeing null is quiet.
         device_free(d);
         EXPECT_EQ(d, nullptr);
       },
       ""},
      {"memset and memcpy_cptr",
       [&] {
         // The fill value 0 would turn 7.0 and 8.0 into zeros if the full-size memset wrote
         // anything.
         for (bool sync : {false, true}) {
           device_memset(dev, 0, sizeof dev, sync);
           device_memset(dev, 0, 0, sync, fake_d);
           for (int32_t dir : {HOST_TO_DEVICE, DEVICE_TO_HOST, DEVICE_TO_DEVICE}) {
             device_memcpy_cptr(host, dev, sizeof host, dir, sync);
             device_memcpy_cptr(host, dev, 0, dir, sync, fake_d);
             device_memcpy_cptr(host, dev, sizeof host, dir);
           }
         }
         EXPECT_EQ(host[0], 1.5);
         EXPECT_EQ(host[1], -2.5);
         EXPECT_EQ(dev[0], 7.0);
         EXPECT_EQ(dev[1], 8.0);
       },
       ""},
      {"streams and events",
       [] {
         device_init();
         device_sync_device();
         // Null and non-null handles must behave alike, and creating an event must hand the handle
         // back unchanged: ev still equals h.
         for (void* h : {static_cast<void*>(nullptr), fake_d}) {
           device_sync_stream(h);
           device_stream_wait_event(h, h, 0);
           void* ev = h;
           device_event_create(ev, 2);
           EXPECT_EQ(ev, h);
           device_event_record(h, h);
           device_event_sync(h);
           device_event_destroy(h);
         }
         device_finalize();
       },
       ""},
  });
}

TEST(Device, GlobalQueueAndEventAreNullPlainSymbols) {
  EXPECT_EQ(glb_cmd_queue, nullptr);
  EXPECT_EQ(glb_cmd_event, nullptr);
  device_init();
  EXPECT_EQ(glb_cmd_queue, nullptr);
  EXPECT_EQ(glb_cmd_event, nullptr);

  // The library itself must export both under their plain names (CTest runs us from
  // <build>/tests, next to which the library lies).
  const std::filesystem::path lib = "../libvork.a";
  // Run from another directory, the test is skipped here, but the null checks above have already
  // counted.
  if (!std::filesystem::exists(lib)) GTEST_SKIP() << "libvork.a not found from here";
  // The options list external symbols and drop undefined ones, so a mere use of a name in some
  // object file does not pass for its definition. If nm cannot run, out stays empty and the
  // searches below fail.
  FILE* p = popen("nm -g --defined-only ../libvork.a", "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  pclose(p);
  // The leading space and the newline pin down the whole name, so a longer or mangled symbol that
  // merely contains it does not match.
  for (const char* sym : {" glb_cmd_queue\n", " glb_cmd_event\n"})
    EXPECT_NE(out.find(sym), std::string::npos) << sym;
}

// Nothing in this build pairs an array with device memory, but a caller that hands over a
// non-null address gets the table's invariant: recorded until deassociated or unmapped.
TEST(Device, PairingRecordedUntilUndone) {
  double x[2] = {0.0, 0.0};
  int32_t y[2] = {0, 0};
  double other[1];
  device_associate(x, fake_d, 2);
  EXPECT_TRUE(device_associated(x));
  EXPECT_FALSE(device_associated(y));
  EXPECT_EQ(device_get_ptr(x), fake_d);
  device_associate(x, other, 2);  // overwritten
  EXPECT_EQ(device_get_ptr(x), static_cast<void*>(other));

  // While x is paired with other, both a different address and null are refused. Neither refusal
  // undoes the pairing, since the unmap with the right address still succeeds afterwards.
  void* wrong = fake_d;
  EXPECT_FATAL(device_unmap(x, wrong), "Inconsistent host/device mapping state in device_unmap");
  void* none = nullptr;
  EXPECT_FATAL(device_unmap(x, none), "Inconsistent host/device mapping state in device_unmap");
  void* right = other;
  device_unmap(x, right);
  EXPECT_EQ(right, nullptr);
  EXPECT_FALSE(device_associated(x));
  EXPECT_FATAL((void)device_get_ptr(x), "Array not associated with device");

  device_associate(y, fake_d, 1);
  device_deassociate(y);
  // The second call finds no pairing and is quiet, so deassociating may be repeated.
  device_deassociate(y);
  EXPECT_FALSE(device_associated(y));
}
