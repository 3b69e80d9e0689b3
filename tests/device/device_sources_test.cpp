// The device source terms and mappings: a rank with points stops at the first device kernel,
// a rank without points passes; the mapping and gradient-jump-penalty entries stop with their
// own messages whenever they have work.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "device/device_fixture.hpp"
#include "field/field_list.hpp"
#include "source_terms/bcknd/device/boussinesq_source_term_device.hpp"
#include "source_terms/bcknd/device/centrifugal_source_term_device.hpp"
#include "source_terms/bcknd/device/const_source_term_device.hpp"
#include "source_terms/bcknd/device/coriolis_source_term_device.hpp"
#include "source_terms/bcknd/device/gradient_jump_penalty_device.hpp"
#include "source_terms/bcknd/device/mappings_device.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// The mapping and penalty calls below get this null for their arrays, so both outcomes, the return
// with n = 0 and the stop with n = 1 or 50, must come before an array element is touched.
void* const A = nullptr;
const std::array<double, 3> omega{0.0, 0.0, 1.0}, ref{0.5, 0.5, 0.0}, g{0.0, 0.0, -9.81};

// Three right-hand-side fields, a velocity and a scalar on a box of nx elements.
struct source_box {
  explicit source_box(int32_t nx) : box(3, nx) {
    for (field_t* f : {&fx, &fy, &fz, &u, &v, &w, &s}) box.make(*f, "f", 1.0);
    fields.init(3);
    fields.assign_to_field(0, fx);
    fields.assign_to_field(1, fy);
    fields.assign_to_field(2, fz);
  }
  // Declared first, so it is built before the fields that box.make sets up and destroyed after
  // them.
  test::device_box box;
  field_t fx, fy, fz, u, v, w, s;
  field_list_t fields;
  const double values[3] = {1.0, 2.0, 3.0};

  struct row {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  // Building the table runs nothing. The lambdas capture this, so the rows must be called while
  // the source_box they came from is alive. The Coriolis row expects its message with a small
  // first letter, unlike the other three.
  std::vector<row> rows() {
    return {
        {"const", [this] { const_source_term_compute_device(fields, values); },
         "No device backend configured"},
        {"boussinesq", [this] { boussinesq_source_term_compute_device(fields, s, 1.0, g, 0.1); },
         "No device backend configured"},
        {"coriolis",
         [this] { coriolis_source_term_compute_device(u, v, w, fields, omega, {1.0, 0.0, 0.0}); },
         "no device backend configured"},
        {"centrifugal", [this] { centrifugal_source_term_compute_device(omega, ref, fields); },
         "No device backend configured"},
    };
  }
};

}  // namespace

TEST(DeviceSources, ComputesStopAtTheirFirstKernel) {
  // Two elements give the rank points, so each compute has work. One box serves every row, which
  // means a later row runs on fields that an earlier, stopped call has already been handed.
  source_box b(2);
  for (const auto& r : b.rows()) {
    SCOPED_TRACE(r.name);
    EXPECT_FATAL(r.call(), r.message);
  }
}

TEST(DeviceSources, RankWithoutPointsPasses) {
  source_box b(0);
  // Without this check a box that did have points would show up below only as unexpected stops.
  ASSERT_EQ(b.fields.item_size(0), 0);
  for (const auto& r : b.rows()) {
    SCOPED_TRACE(r.name);
    EXPECT_NO_THROW(r.call());
  }
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);  // the work fields went back
}

TEST(DeviceSources, MappingAndPenaltyEntries) {
  const std::vector<std::pair<std::function<void(int32_t)>, const char*>> rows = {
      {[](int32_t n) { permeability_device(A, 0.0, 1.0, 0.1, n); },
       "Permeability function not implemented for the current device."},
      {[](int32_t n) { step_function_device(A, 0.5, 0.0, 1.0, n); },
       "Step function not implemented for the current device."},
      {[](int32_t n) { smooth_step_device(A, 0.0, 1.0, n); },
       "Smooth step function not implemented for the current device."},
      {[](int32_t n) { device_pick_facet_value_hex(A, A, 4, n); }, "No device backend configured"},
      {[](int32_t n) { device_gradient_jump_penalty_finalize(A, A, A, 4, n); },
       "No device backend configured"},
  };
  // Each entry is tried with three counts: 0 returns quietly, 1 is the smallest count with work,
  // and 50 shows that the stop does not depend on the size. The trace prints the row's index, so 2
  // means the smooth step.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_NO_THROW(rows[r].first(0));
    EXPECT_FATAL(rows[r].first(1), rows[r].second);
    EXPECT_FATAL(rows[r].first(50), rows[r].second);
  }
}
