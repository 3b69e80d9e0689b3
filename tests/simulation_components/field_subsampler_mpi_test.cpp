// Subsampled values on any number of ranks: each rank fills the new fields of its own
// elements, element by element, so the values belong to the global element whatever the split.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>

#include "comm/comm.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "simcomp_case.hpp"
#include "simulation_components/field_subsampler.hpp"
#include "support/log_capture.hpp"
#include "support/scratch_dir.hpp"

using namespace vork;

namespace {

// A 4 x 2 x 1 box at lx 8; the zone "row" holds the elements of global ids 1, 2 and 3.
struct FieldSubsamplerRanks : ::testing::Test {
  test::simcomp_case box{4, 2, 1, 8};
  test::no_defaults_guard nd{false};

  void SetUp() override {
    json_file zone = json_file::parse(R"({"name": "row", "geometry": "box",
        "x_bounds": [0.2, 2.8], "y_bounds": [0.2, 0.8], "z_bounds": [-1.0, 2.0],
        "full_elements": true})");
    vork_point_zone_registry.add_point_zone_from_json(zone, box.c.fluid->dofmap);
  }
  void TearDown() override { vork_point_zone_registry.free(); }

  // The largest deviation of `f` from g at its own points, over all ranks.
  static double deviation(const field_t& f, double (*g)(double, double, double)) {
    const dofmap_t& d = *f.dof();
    double err = 0.0;
    for (int32_t i = 0; i < f.size(); ++i)
      err = std::max(err, std::fabs(f.x()[i] - g(d.x[i], d.y[i], d.z[i])));
    MPI_Allreduce(MPI_IN_PLACE, &err, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
    return err;
  }
};

}  // namespace

TEST_F(FieldSubsamplerRanks, CubicAtOrderThreeAndAZoneAtOrderTwo) {
  auto cubic = [](double x, double y, double) { return x * x * x + y; };
  auto quadratic = [](double x, double y, double z) { return x * x + y - z * z; };
  box.set(box.field("u"), cubic);
  box.set(box.field("v"), quadratic);
  json_file o3 = json_file::parse(R"({"name": "all", "source_fields": ["u"],
      "polynomial_order": 3})");
  json_file o2 = json_file::parse(R"({"name": "zone", "source_fields": ["v"],
      "polynomial_order": 2, "point_zone": "row"})");
  field_subsampler_t all, zone;
  all.init(o3, box.c);
  zone.init(o2, box.c);
  time_state_t ts = box.c.time;
  ts.tstep = 1;
  {
    test::stdio_capture quiet;
    all.compute(ts);
    zone.compute(ts);
  }
  // An order-3 space holds the cubic exactly: the interpolation reproduces it.
  const field_t& a = box.field("all/u");
  EXPECT_EQ(a.size(), box.c.mesh.nelv * 64);
  EXPECT_LE(deviation(a, +cubic), 1e-12);
  // The zone's elements only, 27 values each, on the rank that holds the element.
  const field_t& z = box.field("zone/v");
  const mesh_t& sub = *zone.msh;
  EXPECT_EQ(sub.glb_nelv, 3);
  EXPECT_EQ(z.size(), sub.nelv * 27);
  EXPECT_LE(deviation(z, +quadratic), 1e-12);
  // Which global elements: the sub-mesh's elements in zone order, from ids 1, 2 and 3.
  const mask_t& mask = vork_point_zone_registry.get_point_zone_by_name("row").mask;
  int64_t ids = 0;
  for (int32_t e = 0; e < sub.nelv; ++e) {
    const int32_t src = mask.get_i(e * 512) / 512;
    const int32_t id = box.c.mesh.elements[src].e->id();
    ids += int64_t{1} << (4 * id);
    // The new element's points lie in its source element's cell.
    for (int32_t i = 0; i < 27; ++i) {
      const double x = zone.dof.x[e * 27 + i];
      EXPECT_GE(x, id - 1 - 1e-12);
      EXPECT_LE(x, id + 1e-12);
    }
  }
  MPI_Allreduce(MPI_IN_PLACE, &ids, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  EXPECT_EQ(ids, (int64_t{1} << 4) + (int64_t{1} << 8) + (int64_t{1} << 12));
}
