// The sponge's fld input and output on a box split over the ranks: the one-time dump of its
// fields and a base flow read from a same-mesh sample.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "io/import_field_utils.hpp"
#include "source_terms/source_term_fixture.hpp"
#include "source_terms/sponge_source_term.hpp"
#include "support/mpi_types_once.hpp"

using namespace vork;

namespace {

// A folder of the test's own, emptied by rank 0 first; the fld record types built.
std::string fresh_dir(const char* name) {
  // The MPI record types must exist before the first fld write or read, so both tests get them
  // built here, ahead of their own set-up.
  test::ensure_mpi_types();  // the fld records
  const std::string dir = std::string("sponge_io_") + name;
  if (pe_rank == 0) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  // The other ranks wait here until rank 0 has emptied the folder; otherwise remove_all could
  // delete a file that another rank had already written.
  MPI_Barrier(vork_comm);
  return dir;
}

const auto coord_x = [](double x, double, double) { return x; };
const auto coord_y = [](double, double y, double) { return y; };
const auto coord_z = [](double, double, double z) { return z; };

}  // namespace

// Follows one dump from the sponge's first active step to disk and back. The file names show when
// it is written, the header shows its precision, and the import shows the order of the scalars.
TEST(SpongeFirstCompute, DumpsItsFieldsOnceInSinglePrecision) {
  const std::string dir = fresh_dir("dump");
  test::source_box b(3);
  b.velocity(coord_x, coord_y, coord_z);
  vork_registry.add_field(b.ch.dof, "sponge_fringe");
  // The fringe varies in all three directions, so points written or read back in the wrong order
  // would show up in the comparison at the end.
  b.fill(vork_registry.get_field_by_name("sponge_fringe"),
         [](double x, double y, double z) { return x + 10.0 * y + 100.0 * z; });
  std::unique_ptr<source_term_t> t;
  json_file entry = json_file::parse(R"({"type": "sponge", "amplitudes": [1.0, 1.0, 1.0],
      "dump_fields": true, "start_time": 1.0,
      "baseflow": {"method": "constant", "value": [0.125, 0.25, 0.5]}})");
  entry["dump_file_name"] = dir + "/spng_fields";
  source_term_factory(t, entry, b.rhs3, b.coef, "fluid");
  t->compute_wrapper(test::at_time(0.5));  // outside the window: nothing written
  MPI_Barrier(vork_comm);
  EXPECT_FALSE(std::filesystem::exists(dir + "/spng_fields0.f00000"));
  // The start time itself lies in the window, so this step writes file 00000. The step at 1.5 must
  // add nothing, which the absence of f00001 confirms.
  t->compute_wrapper(test::at_time(1.0));
  t->compute_wrapper(test::at_time(1.5));
  MPI_Barrier(vork_comm);
  EXPECT_TRUE(std::filesystem::exists(dir + "/spng_fields0.f00000"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/spng_fields0.nek5000"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/spng_fields0.f00001"));
  std::ifstream in(dir + "/spng_fields0.f00000", std::ios::binary);
  std::string head(7, ' ');
  in.read(head.data(), 7);
  // The number after the tag in an fld header is the size of one value in bytes, so 4 means single
  // precision.
  EXPECT_EQ(head, "#std 4 ");
  // Read back: four scalars, fringe, u_bf, v_bf, w_bf, rounded to 4 bytes.
  field_t back[4];
  field_list_t targets;
  targets.init(4);
  for (int i = 0; i < 4; ++i) {
    back[i].init_external_dof(b.ch.dof);
    targets.assign_to_field(i, back[i]);
  }
  json_file settings = json_file::object();
  import_fields_from_json(dir + "/spng_fields0.f00000", settings, std::nullopt, nullptr, nullptr,
                          nullptr, nullptr, nullptr, &targets);
  const field_t& fringe = vork_registry.get_field_by_name("sponge_fringe");
  for (int32_t i = 0; i < b.n; ++i) {
    // The fringe may lose digits in the 4-byte file, so the expected value takes the same trip
    // through float. The base flow values 0.125, 0.25 and 0.5 are powers of two and come back
    // exactly.
    ASSERT_EQ(back[0].x()[i], static_cast<double>(static_cast<float>(fringe.x()[i])));
    ASSERT_EQ(back[1].x()[i], 0.125);
    ASSERT_EQ(back[2].x()[i], 0.25);
    ASSERT_EQ(back[3].x()[i], 0.5);
  }
}

TEST(SpongeFirstCompute, BaseFlowFromAFieldFile) {
  const std::string dir = fresh_dir("field");
  test::source_box b(3);
  b.velocity(coord_x, coord_y, coord_z);
  {
    // The velocity of a sample on the same mesh, in double precision.
    fld_file_data_t d;
    test::fld_mesh_of(b, d);
    for (vector_t* vec : {&d.u, &d.v, &d.w}) vec->init(b.n);
    for (int32_t i = 0; i < b.n; ++i) {
      const double x = b.ch.dof.x[i], y = b.ch.dof.y[i], z = b.ch.dof.z[i];
      // Each component has its own formula, so a swap of two components would be noticed.
      d.u.x()[i] = x * y;
      d.v.x()[i] = y - z;
      d.w.x()[i] = 2.0 * x + z;
    }
    file_t f;
    // With 8 bytes per value the sample keeps every bit, which the exact comparisons at the end
    // rely on.
    f.init(dir + "/bf.fld", std::nullopt, 8);
    f.write(d, 0.0);
  }
  // The sample must be complete on disk before any rank starts the set-up that reads it.
  MPI_Barrier(vork_comm);
  std::unique_ptr<source_term_t> t;
  json_file entry = json_file::parse(R"({"type": "sponge", "amplitudes": [1.0, 1.0, 1.0],
      "baseflow": {"method": "field"}})");
  entry["baseflow"]["file_name"] = dir + "/bf0.f00000";
  source_term_factory(t, entry, b.rhs3, b.coef, "fluid");
  auto* sp = dynamic_cast<sponge_source_term_t*>(t.get());
  ASSERT_NE(sp, nullptr);
  // The base flow is already filled when the factory returns, so no compute call comes before
  // these checks.
  for (int32_t i = 0; i < b.n; ++i) {
    const double x = b.ch.dof.x[i], y = b.ch.dof.y[i], z = b.ch.dof.z[i];
    ASSERT_EQ(sp->u_bf->x()[i], x * y);
    ASSERT_EQ(sp->v_bf->x()[i], y - z);
    ASSERT_EQ(sp->w_bf->x()[i], 2.0 * x + z);
  }
}
