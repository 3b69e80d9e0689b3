// Binary STL surfaces read collectively: every rank ends with the whole surface, and every
// rank takes the same way out of a refused or damaged file.
#include <gtest/gtest.h>
#include <mpi.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/shared_dir_fixture.hpp"
#include "io/stl_file_fixture.hpp"
#include "mesh/tri_mesh.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using test::stl_bytes;

namespace {

class StlMpi : public test::shared_dir_t {
 protected:
  static void SetUpTestSuite() { types_.up(); }
  static void TearDownTestSuite() { types_.down(); }
  static test::mpi_types_guard_t types_;

  // Rank 0 stores the file; every rank gets its name.
  std::string put(const char* name, const std::string& bytes) const {
    const std::string p = path(name);
    if (pe_rank == 0) test::write_bytes(p, bytes);
    MPI_Barrier(vork_comm);
    return p;
  }
};
test::mpi_types_guard_t StlMpi::types_;

// n triangles with distinct coordinates.
std::vector<test::stl_tri_bytes_t> many(int n) {
  std::vector<test::stl_tri_bytes_t> t;
  for (int i = 0; i < n; ++i) {
    const float a = 0.1f * static_cast<float>(i);
    t.push_back({{a, 1, 2}, {3, a, 4}, {5, 6, a}});
  }
  return t;
}

}  // namespace

TEST_F(StlMpi, EveryRankHoldsTheSameTriangles) {
  const std::string name = put("s.stl", stl_bytes("surface", many(37)));
  tri_mesh_t mesh;
  file_t f;
  f.init(name);
  f.read(mesh);
  ASSERT_EQ(mesh.nelv(), 37);
  std::vector<double> mine;
  for (int32_t k = 0; k < mesh.mpts(); ++k) {
    EXPECT_EQ(mesh.points(k).id(), k + 1);
    for (double x : mesh.points(k).x) mine.push_back(x);
  }
  std::vector<double> root = mine;
  MPI_Bcast(root.data(), static_cast<int>(root.size()), MPI_DOUBLE, 0, vork_comm);
  EXPECT_EQ(mine, root);
  EXPECT_EQ(mesh.points(3 * 5).x[0], static_cast<double>(0.1f * 5.0f));
}

TEST_F(StlMpi, RefusedAndDamagedFilesOnEveryRank) {
  tri_mesh_t mesh;
  mesh.init(1);
  mesh.add_element(point_t(1, 1, 1, 1), point_t(2, 2, 2, 2), point_t(3, 3, 3, 3));

  // An ASCII file: the error line on rank 0 only, every rank returns with its mesh.
  std::string ascii = "solid part\n";
  while (ascii.size() < 120) ascii += "  facet normal 0 0 1\n";
  const std::string a = put("a.stl", ascii);
  file_t f;
  f.init(a);
  {
    test::stdio_capture cap;
    f.read(mesh);
    EXPECT_EQ(cap.finish().err, pe_rank == 0 ? "*** ERROR: Invalid STL file (ASCII)  ***\n" : "");
  }
  EXPECT_EQ(mesh.nelv(), 1);

  // A count beyond the file's records stops every rank.
  const std::string d = put("d.stl", stl_bytes("x", 1000, many(2)));
  f.init(d);
  EXPECT_FATAL(f.read(mesh), "Invalid STL file (triangle count): " + d);
  EXPECT_EQ(mesh.nelv(), 1);

  // A file shorter than its header.
  const std::string s = put("s.stl", "tiny");
  f.init(s);
  EXPECT_FATAL(f.read(mesh), "Could not read the STL file " + s);

  // Writing logs on rank 0 only and writes nothing.
  const std::string w = path("w.stl");
  f.init(w);
  {
    test::stdio_capture cap;
    f.write(mesh);
    EXPECT_EQ(cap.finish().err, pe_rank == 0 ? "*** ERROR: Not implemented  ***\n" : "");
  }
  MPI_Barrier(vork_comm);
  EXPECT_FALSE(std::filesystem::exists(w));
}
