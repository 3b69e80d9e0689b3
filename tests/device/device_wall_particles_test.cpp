// The device wall laws and particle routines: the temperature condition is checked on the
// host (left-adjusted, trimmed, case-sensitive) before the backend stop; ranks without
// particles pass the particle entries untouched, ranks with particles stop.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/particles.hpp"
#include "device/device_fixture.hpp"
#include "lpt/bcknd/device/lpt_periodic_bc_device.hpp"
#include "lpt/bcknd/device/lpt_wall_collision_device.hpp"
#include "math/vector.hpp"
#include "support/fatal.hpp"
#include "wall_models/bcknd/device/most_device.hpp"
#include "wall_models/bcknd/device/richardson_device.hpp"

using namespace vork;

TEST(DeviceWallParticles, TemperatureConditionIsCheckedBeforeTheBackendStop) {
  // Default-made inputs are enough, because each call below ends either at the condition check or
  // at the backend stop.
  const stratified_wall_t w{};
  const stratified_params_t p;
  struct model {
    const char* suffix;
    void (*compute)(const stratified_wall_t&, const stratified_params_t&, std::string_view);
  };
  // The two models share one signature, so a function pointer covers both. The suffix is also part
  // of the expected text, as in "not specified correctly (most_device)".
  for (const model& m : {model{"most_device", most_compute_device},
                         model{"richardson_device", richardson_compute_device}}) {
    SCOPED_TRACE(m.suffix);
    // Reaching the backend message proves that the condition was accepted: " neumann " loses its
    // outer blanks and matches "neumann".
    for (const char* ok : {"dirichlet", "  dirichlet", "neumann", "neumann   ", " neumann "})
      EXPECT_FATAL(m.compute(w, p, ok), "No device backend configured");
    const std::string bad =
        std::string("Neumann/Dirichlet bc not specified correctly (") + m.suffix + ")";
    // One capital letter is enough to fail, "" and "   " both come down to an empty text,
    // "dirichlet_x" shows that a matching beginning does not suffice, and "neu mann" that an inner
    // blank is kept.
    for (const char* wrong : {"Dirichlet", "NEUMANN", "", "   ", "dirichlet_x", "neu mann"})
      EXPECT_FATAL(m.compute(w, p, wrong), bad);
  }
}

namespace {

// Host vectors take the place of device arrays and are handed over as untyped addresses. The
// comparison in untouched is exact and repeats the starting values, so the two sets must be
// changed together.
struct particle_arrays {
  std::vector<double> x{0.5, 1.5}, y{0.25, 0.75}, z{2.0, 3.0};
  void* X() { return x.data(); }
  void* Y() { return y.data(); }
  void* Z() { return z.data(); }
  bool untouched() const {
    return x == std::vector<double>{0.5, 1.5} && y == std::vector<double>{0.25, 0.75} &&
           z == std::vector<double>{2.0, 3.0};
  }
};

}  // namespace

TEST(DeviceWallParticles, PeriodicWrapsPassWithoutWorkAndStopWithIt) {
  particle_arrays a;
  const lpt_translational_slots_t slots;
  vector_t u;
  // Two entries, one for each particle of the largest count used below. Only slot 0 of vecs is
  // filled.
  u.init(2);
  lpt_rotated_vectors_t vecs{};
  vecs[0] = &u;
  const char* msg = "LPT periodic BC device wrapping requires CUDA or HIP";
  // Nothing to do: no particles, or no translational pair.
  lpt_periodic_bc_wrap_translational_device(a.X(), a.Y(), a.Z(), 0, 1, 1, slots);
  // Two particles but no pair: either count being zero is enough to return.
  lpt_periodic_bc_wrap_translational_device(a.X(), a.Y(), a.Z(), 2, 0, 1, slots);
  lpt_periodic_bc_wrap_rotational_device(a.X(), a.Y(), a.Z(), 0, 0.0, 1.0, 1.0, false, vecs);
  // A negative count is treated like zero, and the rotated vectors may be left out.
  lpt_periodic_bc_wrap_rotational_device(a.X(), a.Y(), a.Z(), -1, 0.0, 1.0, 1.0, true);
  EXPECT_TRUE(a.untouched());
  EXPECT_FATAL(lpt_periodic_bc_wrap_translational_device(a.X(), a.Y(), a.Z(), 2, 1, 1, slots),
               msg);
  // The same stop is expected with the command queue passed explicitly.
  EXPECT_FATAL(lpt_periodic_bc_wrap_translational_device(a.X(), a.Y(), a.Z(), 1, 3, 3, slots,
                                                         glb_cmd_queue),
               msg);
  EXPECT_FATAL(
      lpt_periodic_bc_wrap_rotational_device(a.X(), a.Y(), a.Z(), 2, 0.0, 1.0, 1.0, false, vecs),
      msg);
  EXPECT_FATAL(lpt_periodic_bc_wrap_rotational_device(a.X(), a.Y(), a.Z(), 1, 0.0, 1.0, 1.0, true),
               msg);
  // Checked again after the four stops, which must come before any coordinate is changed.
  EXPECT_TRUE(a.untouched());
}

TEST(DeviceWallParticles, WallCollisionsPassWithoutParticlesAndStopWithThem) {
  test::device_box box;
  particles_t p;
  vector_t xs, ys, zs, us, vs, ws;
  for (vector_t* v : {&xs, &ys, &zs, &us, &vs, &ws}) {
    v->init(2);
    // Only the first entry of each vector is set, and only that entry is compared after the call
    // without particles.
    v->x()[0] = 7.0;
  }
  // Six entries for each element, all set to 1.
  const std::vector<uint8_t> mask(6 * box.ch.msh.nelv, 1);
  const int32_t el_list[2] = {0, 1};
  // Only the particle count varies between the calls. The vectors have length 2, so n may go up to
  // 2.
  const auto call = [&](int32_t n) {
    lpt_handle_elastic_wall_collisions_device(box.ch.msh, box.ch.dof, box.coef, mask, el_list, xs,
                                              ys, zs, p, us, vs, ws, 2, n);
  };
  call(0);
  for (vector_t* v : {&xs, &ys, &zs, &us, &vs, &ws}) EXPECT_EQ(v->x()[0], 7.0);
  for (int32_t n : {1, 2})
    EXPECT_FATAL(call(n), "LPT wall collision device handling requires CUDA or HIP");
}
