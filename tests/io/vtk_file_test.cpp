// Legacy VTK writer: golden text of every section, file names per rank, overflow forms and
// the failures.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "field/field.hpp"
#include "field/mesh_field.hpp"
#include "io/file.hpp"
#include "io/format/vtk_file.hpp"
#include "io_fixture.hpp"
#include "math/vector.hpp"
#include "mesh/mesh.hpp"
#include "mesh/tet_mesh.hpp"
#include "mesh/tri_mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "support/fatal.hpp"
#include "support/field_fixture.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using vork::test::read_file;

namespace {

const std::string HEADER = "# vtk DataFile Version 2.0\nVork\nASCII\n";

// One quadrilateral, the unit square, vertex ids 1..4 in vertex order (local points 0..3).
void one_quad(mesh_t& m) {
  m.init_nelv(2, 1);
  m.add_quad(0, 1, point_t(0, 0, 0, 1), point_t(1, 0, 0, 2), point_t(0, 1, 0, 3),
             point_t(1, 1, 0, 4));
  m.finalize();
}

// Two unit cubes along x sharing the facet x = 1: the first element's vertices are local
// points 0..7, the second's 1, 8, 3, 9, 5, 10, 7, 11, so its cell line is no plain
// permutation of 0..7.
void two_hexes(mesh_t& m) {
  m.init_nelv(3, 2);
  // The id depends on the position alone, so both elements give the corners at x = 1 the same ids,
  // such as 2 for (1, 0, 0). That is why the mesh has 12 points and not 16.
  auto p = [](int i, int j, int k) { return point_t(i, j, k, 1 + i + 3 * (j + 2 * k)); };
  m.add_hex(0, 1, p(0, 0, 0), p(1, 0, 0), p(0, 1, 0), p(1, 1, 0), p(0, 0, 1), p(1, 0, 1),
            p(0, 1, 1), p(1, 1, 1));
  m.add_hex(1, 2, p(1, 0, 0), p(2, 0, 0), p(1, 1, 0), p(2, 1, 0), p(1, 0, 1), p(2, 0, 1),
            p(1, 1, 1), p(2, 1, 1));
  m.finalize();
}

// Width 15 with 8 decimals, the form of one coordinate. A point line is three of these with no
// separator, 45 characters and a line end.
std::string f15(double v) { return fmt_fixed(v, 15, 8); }
std::string xyz(double x, double y, double z) { return f15(x) + f15(y) + f15(z) + "\n"; }

// Switches this process to rank `r` of `n` for naming, restoring the real values after.
struct rank_override_t {
  // The initializers run before the constructor's body, so they save the real values before the
  // body overwrites them. Only the two globals change; no other process takes part.
  int32_t rank = pe_rank, size = pe_size;
  rank_override_t(int32_t r, int32_t n) {
    pe_rank = r;
    pe_size = n;
  }
  ~rank_override_t() {
    pe_rank = rank;
    pe_size = size;
  }
};

// Lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // A final line end adds no empty last line, while an empty line in the middle is kept: "a\n\nb"
  // gives "a", "" and "b". Without a final line end the rest of the text becomes the last line.
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// The numbers of the lines of `text` after the line `after` up to the next line starting with
// a letter, read as doubles.
std::vector<double> numbers_after(const std::string& text, const std::string& after) {
  std::vector<double> v;
  const std::vector<std::string> lines = lines_of(text);
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != after) ++i;
  // Steps past the marker line itself. If the marker is not found, i is already past the end and
  // the result is empty, which the comparisons with expected values then report.
  for (++i; i < lines.size() && !lines[i].empty() && !std::isalpha(lines[i][0]); ++i) {
    std::size_t pos = 0;
    const std::string& l = lines[i];
    while (pos < l.size()) {
      std::size_t used = 0;
      // stod skips leading blanks and counts them in used, so pos moves past the whole number.
      // Trailing blanks are skipped separately below, since stod throws when it is handed nothing
      // but blanks.
      v.push_back(std::stod(l.substr(pos), &used));
      pos += used;
      while (pos < l.size() && l[pos] == ' ') ++pos;
    }
  }
  return v;
}

class VtkWrite : public vork::test::io_dir_t {
 protected:
  // Writes `data` through the front end to out.vtk and returns the file's text.
  template <class T>
  std::string write(T& data) {
    file_t f;
    f.init(path("out.vtk"));
    f.write(data);
    return read_file(path("out.vtk"));
  }
};

}  // namespace

TEST_F(VtkWrite, QuadrilateralMesh) {
  mesh_t m;
  one_quad(m);
  // The whole file is compared, so column widths count too. The 5 after the cell count is the
  // number of integers in the list, the corner count 4 plus four points. Corners go around the
  // square, hence 0 1 3 2, and 9 is VTK's quadrilateral type.
  EXPECT_EQ(write(m), HEADER +
                          "DATASET UNSTRUCTURED_GRID\n"
                          "POINTS       4 double\n" +
                          xyz(0, 0, 0) + xyz(1, 0, 0) + xyz(0, 1, 0) + xyz(1, 1, 0) +
                          "CELLS       1       5\n"
                          "       4       0       1       3       2\n"
                          "CELL_TYPES       1\n"
                          " 9\n");
  // The expected text above is built with xyz, so this checks the helper itself against a literal.
  EXPECT_EQ(xyz(1, 0, 0).substr(0, 15), "     1.00000000");
}

TEST_F(VtkWrite, HexahedronMeshCellsInVtkCornerOrder) {
  mesh_t m;
  two_hexes(m);
  const std::string text = write(m);
  const std::vector<std::string> l = lines_of(text);
  ASSERT_EQ(l.size(), 4u + 1 + 12 + 1 + 2 + 1 + 2);
  EXPECT_EQ(l[4], "POINTS      12 double");
  EXPECT_EQ(l[5], xyz(0, 0, 0).substr(0, 45));
  // Two cells of nine integers each, the count 8 and eight points, make 18.
  EXPECT_EQ(l[17], "CELLS       2      18");
  EXPECT_EQ(l[18], "       8       0       1       3       2       4       5       7       6");
  // Second element: vertices 1..8 are local points 1, 8, 3, 9, 5, 10, 7, 11.
  EXPECT_EQ(l[19], "       8       1       8       9       3       5      10      11       7");
  EXPECT_EQ(l[20], "CELL_TYPES       2");
  EXPECT_EQ(l[21], "12");
  EXPECT_EQ(l[22], "12");
}

TEST_F(VtkWrite, CellDataOfAMeshField) {
  mesh_t m;
  two_hexes(m);
  mesh_fld_t fld;
  fld.init(m, "rank");
  // The widest value that fits: eight digits fill the eight columns exactly, and one digit more
  // turns the whole field into asterisks.
  fld[0] = 99999999;
  fld[1] = 100000000;  // too wide for I8
  const std::string text = write(fld);
  const std::string tail =
      "CELL_TYPES       2\n12\n12\n"
      "CELL_DATA       2\n"
      "SCALARS rank int       1\n"
      "LOOKUP_TABLE default\n"
      "99999999\n"
      "********\n";
  // Stops here if the text is shorter than the tail; the unsigned subtraction below would
  // otherwise wrap around.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.find("POINT_DATA"), std::string::npos);
}

TEST_F(VtkWrite, CoordinatesTooWideBecomeAsterisks) {
  mesh_t m;
  one_quad(m);
  // With 8 decimals 1e6 and -1e5 need 16 characters and overflow, the sign counting as one. The
  // third value needs exactly 15 and still fits, but leaves no blank before it.
  m.points[0].x = {1e6, -1e5, -99999.99999999};
  m.points[1].x = {999999.99999999, 0.5, -0.5};
  const std::vector<std::string> l = lines_of(write(m));
  EXPECT_EQ(l[5], std::string(15, '*') + std::string(15, '*') + "-99999.99999999");
  EXPECT_EQ(l[6], "999999.99999999     0.50000000    -0.50000000");
}

// Corner values of a field on the two cubes: element e, corner c holds 10 e + c, so the
// shared facet x = 1 keeps the second element's values.
TEST_F(VtkWrite, PointDataOfFieldCorners) {
  mesh_t m;
  two_hexes(m);
  for (const int32_t lx : {2, 3}) {
    space_t Xh = vork::test::make_space(lx, lx, lx);
    field_t u;
    u.init_internal_dof(m, Xh, "u");
    for (int32_t e = 0; e < 2; ++e)
      for (int c = 0; c < 8; ++c)
        u.x((c & 1) * (lx - 1), ((c >> 1) & 1) * (lx - 1), ((c >> 2) & 1) * (lx - 1), e) =
            10.0 * e + c + 0.1;
    vork::test::log_capture log;
    const std::string text = write(u);
    const std::string logged = log.finish();
    EXPECT_NE(text.find("POINT_DATA      12\nSCALARS u double       1\nLOOKUP_TABLE default\n"),
              std::string::npos);
    // Local points 0..7 are the first element's corners, 8..11 the second's corners 1, 3,
    // 5, 7; points 1, 3, 5, 7 keep the second element's corners 0, 2, 4, 6.
    const std::vector<double> expect = {0.1, 10.1, 2.1,  12.1, 4.1,  14.1,
                                        6.1, 16.1, 11.1, 13.1, 15.1, 17.1};
    EXPECT_EQ(numbers_after(text, "LOOKUP_TABLE default"), expect) << lx;
    const std::string warning = "Interpolate high-order data onto a low-order mesh";
    std::size_t count = 0;
    for (std::size_t p = logged.find(warning); p != std::string::npos;
         p = logged.find(warning, p + 1))
      ++count;
    // With lx = 2 the corners are all the points there are, so no warning is due. With lx = 3
    // inner points are dropped and the warning comes once, not once per element.
    EXPECT_EQ(count, lx == 2 ? 0u : 1u) << logged;
  }
}

// The list keeps every value at full precision (17 significant digits).
TEST_F(VtkWrite, PointDataKeepsFullPrecision) {
  mesh_t m;
  one_quad(m);
  space_t Xh = vork::test::make_space(2, 2, 1);
  field_t u;
  u.init_internal_dof(m, Xh, "p");
  // Values with no short exact decimal form, a tiny negative one and a large one. Seventeen
  // significant digits are enough to give back the same double, so the comparison below can be
  // exact.
  const double v[4] = {0.1, 1.0 / 3.0, -2.5e-300, 1e20};
  for (int c = 0; c < 4; ++c) u.x(c & 1, c >> 1, 0, 0) = v[c];
  const std::string text = write(u);
  EXPECT_NE(text.find("POINT_DATA       4\n"), std::string::npos);
  EXPECT_EQ(numbers_after(text, "LOOKUP_TABLE default"), std::vector<double>(v, v + 4));
  EXPECT_NE(text.find(fmt_general17(1.0 / 3.0)), std::string::npos);
}

// A 2-D field: only the four corners of each quadrilateral.
TEST_F(VtkWrite, PointDataOfTwoDimensionalField) {
  mesh_t m;
  vork::test::make_mesh(m, 2, 2);
  space_t Xh = vork::test::make_space(3, 3, 1);
  field_t u;
  u.init_internal_dof(m, Xh, "t");
  for (int32_t e = 0; e < 2; ++e)
    for (int c = 0; c < 4; ++c) u.x((c & 1) * 2, (c >> 1) * 2, 0, e) = 10.0 * e + c;
  vork::test::log_capture log;
  const std::string text = write(u);
  log.finish();
  const std::vector<double> got = numbers_after(text, "LOOKUP_TABLE default");
  ASSERT_EQ(static_cast<int32_t>(got.size()), m.mpts);
  for (int32_t e = 0; e < 2; ++e)
    for (int c = 0; c < 4; ++c) {
      // The list is in the order of the mesh's local points, so the corner's point has to be
      // looked up before its value can be compared.
      const int32_t p = m.get_local_point(*m.elements[e].e->point(c));
      // Element 0's corners 1 and 3 are element 1's corners 0 and 2, and element 1 is written
      // later. For c = 3 the expected value is therefore 10 + 3 - 1 = 12, not 3.
      const bool shared_later = e == 0 && (c & 1) && m.nelv == 2;
      EXPECT_EQ(got[p], shared_later ? 10.0 + c - 1 : 10.0 * e + c) << e << " " << c;
    }
}

TEST_F(VtkWrite, DofmapPointsIdsAndSharedFlags) {
  mesh_t m;
  one_quad(m);
  space_t Xh = vork::test::make_space(2, 2, 1);
  dofmap_t dm;
  dm.init(m, Xh);
  // Set by hand so that the shared_dof column holds a 1 among its zeros.
  dm.shared[2] = true;
  std::string expect = HEADER + "DATASET POLYDATA\nPOINTS       4 double\n";
  for (int p = 0; p < 4; ++p) expect += xyz(dm.x[p], dm.y[p], dm.z[p]);
  // Each point is a cell of its own, written as the count 1 and a 0-based index, so four cells
  // take 8 integers.
  expect += "VERTICES       4       8\n";
  for (int p = 0; p < 4; ++p) expect += "       1" + fmt_int(p, 8) + "\n";
  expect += "POINT_DATA       4\nSCALARS dof_id integer       1\nLOOKUP_TABLE default\n";
  for (int p = 0; p < 4; ++p) expect += fmt_int(dm.global_id[p], 8) + "\n";
  expect += "SCALARS shared_dof integer       1\nLOOKUP_TABLE default\n";
  expect += "       0\n       0\n       1\n       0\n";
  EXPECT_EQ(write(dm), expect);
  // The expected text takes its coordinates from dm, so this ties them to the geometry: the last
  // point lies at (1, 1, 0).
  EXPECT_EQ(xyz(dm.x[3], dm.y[3], dm.z[3]), xyz(1, 1, 0));
}

// A mesh, then a dofmap through one object on one rank: one file holding the dofmap only.
TEST_F(VtkWrite, SecondWriteReplacesTheFile) {
  mesh_t m;
  two_hexes(m);
  space_t Xh = vork::test::make_space(2, 2, 2);
  dofmap_t dm;
  dm.init(m, Xh);
  file_t f;
  f.init(path("out.vtk"));
  f.write(m);
  f.write(dm);
  const std::string text = read_file(path("out.vtk"));
  EXPECT_EQ(text.substr(0, HEADER.size() + 17), HEADER + "DATASET POLYDATA\n");
  EXPECT_EQ(text.find("CELLS"), std::string::npos);
  // A dofmap lists the points of each element on its own, 2 * 8 = 16, where the mesh has 12
  // because the shared corners count once.
  EXPECT_NE(text.find("POINTS      16 double\n"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator{}),
            1);
}

TEST_F(VtkWrite, SearchMeshes) {
  mesh_t m;
  two_hexes(m);
  tet_mesh_t tets;
  tets.init(m);  // six tetrahedra per hexahedron, the first over vertices 5, 8, 1, 7
  const std::vector<std::string> l = lines_of(write(tets));
  ASSERT_EQ(l.size(), 4u + 1 + 12 + 1 + 12 + 1 + 12);
  EXPECT_EQ(l[3], "DATASET UNSTRUCTURED_GRID");
  EXPECT_EQ(l[4], "POINTS      12 double");
  EXPECT_EQ(l[17], "CELLS      12      60");
  EXPECT_EQ(l[18], "       4       4       7       0       6");
  EXPECT_EQ(l[24], "       4       5      11       1       7");
  EXPECT_EQ(l[30], "CELL_TYPES      12");
  EXPECT_EQ(l[31], "10");

  tri_mesh_t tri;
  // Triangles do not share points in the output: (1, 0, 0) is listed twice, and triangle n uses
  // points 3 n to 3 n + 2.
  tri.init(2);
  tri.add_element(point_t(0, 0, 0, 1), point_t(1, 0, 0, 2), point_t(0, 1, 0.5, 3));
  tri.add_element(point_t(1, 0, 0, 4), point_t(1, 1, 0, 5), point_t(0, 1, 0, 6));
  EXPECT_EQ(write(tri), HEADER +
                            "DATASET UNSTRUCTURED_GRID\n"
                            "POINTS       6 double\n" +
                            xyz(0, 0, 0) + xyz(1, 0, 0) + xyz(0, 1, 0.5) + xyz(1, 0, 0) +
                            xyz(1, 1, 0) + xyz(0, 1, 0) +
                            "CELLS       2       8\n"
                            "       3       0       1       2\n"
                            "       3       3       4       5\n"
                            "CELL_TYPES       2\n"
                            " 5\n"
                            " 5\n");
}

TEST_F(VtkWrite, FileNamesCarryTheRankOnSeveralRanks) {
  struct row_t {
    std::string base;
    int32_t rank, size;
    std::string name;
  };
  // On several ranks the rank, padded to ten digits, goes in front of the extension, which starts
  // at the last dot: a.b.vtk becomes a.b0000000003.vtk. On one rank the name is left as it is.
  const std::vector<row_t> rows = {{"out.vtk", 0, 4, "out0000000000.vtk"},
                                   {"out.vtk", 1, 4, "out0000000001.vtk"},
                                   {"out.vtk", 2, 4, "out0000000002.vtk"},
                                   {"out.vtk", 3, 4, "out0000000003.vtk"},
                                   {"out.vtk", 0, 1, "out.vtk"},
                                   {"dir/mesh.vtk", 12, 16, "dir/mesh0000000012.vtk"},
                                   {"a.b.vtk", 3, 4, "a.b0000000003.vtk"},
                                   {"plain", 3, 4, "0000000003.vtk"}};
  for (const row_t& r : rows) {
    vtk_file_t f;
    f.init(r.base);
    // Set after init(), so the name depends on the rank at the time it is asked for. The real
    // values return at the end of each pass.
    rank_override_t as(r.rank, r.size);
    EXPECT_EQ(f.get_next_output_fname(), r.name) << r.base << " " << r.rank;
  }
  // The counter plays no part.
  vtk_file_t f;
  f.init("out.vtk");
  f.set_counter(7);
  EXPECT_EQ(f.get_next_output_fname(), "out.vtk");
}

TEST_F(VtkWrite, FourRanksWriteOneFileEach) {
  mesh_t m;
  one_quad(m);
  for (int32_t r = 0; r < 4; ++r) {
    file_t f;
    f.init(path("out.vtk"));
    // One process plays the four ranks in turn. Each pass uses a new file_t and must leave its own
    // file, and none may appear under the plain name.
    rank_override_t as(r, 4);
    f.write(m);
  }
  for (int32_t r = 0; r < 4; ++r)
    EXPECT_EQ(read_file(path("out000000000" + std::to_string(r) + ".vtk")).substr(0, 30),
              HEADER.substr(0, 30));
  EXPECT_FALSE(std::filesystem::exists(path("out.vtk")));
}

TEST_F(VtkWrite, UnsupportedDataLeavesTheHeaderAndStops) {
  vector_t v;
  v.init(3);
  vork::test::stdio_capture cap;
  // The header is written before the type of the data is looked at, so the failed write leaves a
  // file with just those three lines.
  EXPECT_FATAL(write(v), "Invalid data");
  const auto out = cap.finish();
  EXPECT_NE(out.err.find("*** ERROR: Invalid data  ***"), std::string::npos) << out.err;
  EXPECT_EQ(read_file(path("out.vtk")), HEADER);

  // A field without its mesh has nothing to be written on.
  field_t empty;
  vork::test::stdio_capture cap2;
  EXPECT_FATAL(write(empty), "Invalid data");
  cap2.finish();
}

TEST_F(VtkWrite, ReadStops) {
  mesh_t m;
  file_t f;
  f.init(path("out.vtk"));
  // No out.vtk exists here, yet the message is about reading as such, so the call stops before it
  // looks for the file.
  EXPECT_FATAL(f.read(m), "VTK file read not implemented");
}

TEST_F(VtkWrite, UnwritableFileStops) {
  mesh_t m;
  one_quad(m);
  file_t f;
  // The directory is not created, so the open fails. The message gives the name actually opened,
  // here without rank digits.
  f.init(path("missing/out.vtk"));
  EXPECT_FATAL(f.write(m), "Error while opening " + path("missing/out.vtk"));
}
