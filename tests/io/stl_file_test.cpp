// Binary STL surfaces read on one rank from files built byte by byte.
#include "io/format/stl_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/file.hpp"
#include "io/io_fixture.hpp"
#include "io/stl_file_fixture.hpp"
#include "mesh/tri_mesh.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using test::stl_bytes;
using test::two_triangles;

namespace {

class Stl : public test::io_dir_t {
 protected:
  static void SetUpTestSuite() { types_.up(); }
  static void TearDownTestSuite() { types_.down(); }
  static test::mpi_types_guard_t types_;

  // Reads `bytes`, stored as `name`, into `mesh` through the front end; returns standard error.
  std::string read(const std::string& name, const std::string& bytes, tri_mesh_t& mesh) {
    test::write_bytes(path(name), bytes);
    file_t f;
    f.init(path(name));
    test::stdio_capture cap;
    f.read(mesh);
    return cap.finish().err;
  }
  // A mesh holding one triangle, to see whether a read leaves it alone.
  static void one_triangle(tri_mesh_t& mesh) {
    mesh.init(1);
    mesh.add_element(point_t(7, 7, 7, 1), point_t(8, 8, 8, 2), point_t(9, 9, 9, 3));
  }
};
test::mpi_types_guard_t Stl::types_;

}  // namespace

TEST_F(Stl, TwoTrianglesSharingAnEdge) {
  tri_mesh_t mesh;
  one_triangle(mesh);  // replaced by the read
  EXPECT_EQ(read("two.stl", stl_bytes("binary surface", two_triangles()), mesh), "");
  ASSERT_EQ(mesh.nelv(), 2);
  ASSERT_EQ(mesh.mpts(), 6);
  const auto tris = two_triangles();
  for (int32_t k = 0; k < 6; ++k) {
    const test::stl_vertex_t& v =
        k % 3 == 0 ? tris[k / 3].v1 : (k % 3 == 1 ? tris[k / 3].v2 : tris[k / 3].v3);
    EXPECT_EQ(mesh.points(k).id(), k + 1);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(mesh.points(k).x[c], static_cast<double>(v[c])) << k;
  }
  for (int32_t t = 0; t < 2; ++t) {
    EXPECT_EQ(mesh.el(t).id(), t + 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mesh.el(t).point(i), &mesh.points(3 * t + i));
  }
  // The shared edge's vertices are not merged: each is held twice, with two ids.
  EXPECT_EQ(mesh.points(1).x, mesh.points(3).x);
  EXPECT_EQ(mesh.points(2).x, mesh.points(5).x);
  // Single-precision values arrive widened, not rounded to the nearest double.
  EXPECT_EQ(mesh.points(4).x[2], static_cast<double>(0.1f));
  EXPECT_NE(mesh.points(4).x[2], 0.1);
  EXPECT_EQ(mesh.points(4).x[0], 1.0);
}

TEST_F(Stl, EmptySurfaceAndTrailingBytes) {
  tri_mesh_t mesh;
  one_triangle(mesh);
  EXPECT_EQ(read("none.stl", stl_bytes("", 0, {}), mesh), "");
  EXPECT_EQ(mesh.nelv(), 0);
  EXPECT_EQ(mesh.mpts(), 0);

  // Bytes after the last record are not read.
  EXPECT_EQ(read("tail.stl", stl_bytes("x", two_triangles()) + "trailing", mesh), "");
  EXPECT_EQ(mesh.nelv(), 2);
}

// "solid" and a blank marks an ASCII file: an error line, and the mesh is left as it was.
// "solid" followed by anything else is binary.
TEST_F(Stl, AsciiTest) {
  tri_mesh_t mesh;
  one_triangle(mesh);
  const std::string ascii =
      "solid cube\n  facet normal 0 0 1\n    outer loop\n      vertex 0 0 0\n"
      "      vertex 1 0 0\n      vertex 0 1 0\n    endloop\n  endfacet\nendsolid cube\n";
  EXPECT_EQ(read("a.stl", ascii, mesh),
            "*** ERROR: Invalid STL file (ASCII)  ***\n");
  EXPECT_EQ(mesh.nelv(), 1);
  EXPECT_EQ(mesh.points(0).x[0], 7.0);

  for (const char* header : {"solidX exported", "solid\nbinary", "solid"}) {
    EXPECT_EQ(read("b.stl", stl_bytes(header, two_triangles()), mesh), "") << header;
    EXPECT_EQ(mesh.nelv(), 2) << header;
  }
}

TEST_F(Stl, InvalidDataAndWrite) {
  test::write_bytes(path("s.stl"), stl_bytes("x", two_triangles()));
  file_t f;
  f.init(path("s.stl"));
  int32_t other = 5;
  {
    test::stdio_capture cap;
    f.read(other);
    EXPECT_EQ(cap.finish().err, "*** ERROR: Invalid data  ***\n");
  }
  EXPECT_EQ(other, 5);

  // Writing logs an error line and leaves the disk as it was.
  tri_mesh_t mesh;
  one_triangle(mesh);
  file_t w;
  w.init(path("out.stl"));
  {
    test::stdio_capture cap;
    w.write(mesh, 1.0);
    f.write(mesh);
    EXPECT_EQ(cap.finish().err,
              "*** ERROR: Not implemented  ***\n*** ERROR: Not implemented  ***\n");
  }
  EXPECT_FALSE(std::filesystem::exists(path("out.stl")));
  EXPECT_EQ(test::read_file(path("s.stl")), stl_bytes("x", two_triangles()));
}

// A damaged count must neither size the mesh nor read past the end; a short or unreadable
// file stops with the name. The mesh is left as it was.
TEST_F(Stl, DamagedFilesStop) {
  struct case_t {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const char* count = "Invalid STL file (triangle count): ";
  const char* unread = "Could not read the STL file ";
  const std::vector<case_t> cases = {
      {"neg.stl", stl_bytes("x", -1, {}), count},
      {"huge.stl", stl_bytes("x", 2147483647, two_triangles()), count},
      {"more.stl", stl_bytes("x", 3, two_triangles()), count},
      {"cut.stl", stl_bytes("x", two_triangles()).substr(0, 84 + 50 + 49), count},
      {"short.stl", std::string(40, 'b'), unread},
      {"empty.stl", "", unread},
  };
  for (const auto& c : cases) {
    tri_mesh_t mesh;
    one_triangle(mesh);
    test::write_bytes(path(c.name), c.bytes);
    file_t f;
    f.init(path(c.name));
    SCOPED_TRACE(c.name);
    EXPECT_FATAL(f.read(mesh), std::string(c.message) + path(c.name));
    EXPECT_EQ(mesh.nelv(), 1) << c.name;
  }

  // A name that exists but is no file.
  std::filesystem::create_directory(path("dir.stl"));
  tri_mesh_t mesh;
  file_t d;
  d.init(path("dir.stl"));
  EXPECT_FATAL(d.read(mesh), std::string(unread) + path("dir.stl") + ": Is a directory");

  file_t m;
  m.init(path("missing.stl"));
  EXPECT_FATAL(m.read(mesh), "File does not exist: " + path("missing.stl"));
}
