// The Python recipe of docs/meshes.md, run as a user would run it: it writes the bytes of the
// shipped examples/box, vork reads what it writes with the six labeled sides the document
// names, and `tarvek` and `vork` make a Couette channel of it whose wall force has the sign the
// case-file reference gives.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../io/rea_text.hpp"
#include "io/file.hpp"
#include "mesh/hex.hpp"
#include "mesh/mesh.hpp"
#include "support/doc_recipe.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"
#include "support/test_data.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the document's recipe with the Python lines `calls` in `dir`; the status of python3.
test::run_result run_recipe(const test::scratch_dir& dir, const std::string& calls) {
  const std::string recipe = test::doc_recipe("docs/meshes.md", "vmsh_box");
  std::ofstream(dir / "box.py") << recipe << calls;
  return test::run_command("/usr/bin/python3 box.py", dir.path().string());
}

// Runs the document's recipe for a 2-D nek5000 mesh in `dir`: rea2d_to_vmsh(rea, vmsh).
test::run_result run_rea2d(const test::scratch_dir& dir, const std::string& rea,
                           const std::string& vmsh) {
  const std::string recipe = test::doc_recipe("docs/meshes.md", "rea2d_vmsh");
  std::ofstream(dir / "rea2d.py") << recipe << "rea2d_to_vmsh('" << rea << "', '" << vmsh
                                  << "')\n";
  return test::run_command("/usr/bin/python3 rea2d.py", dir.path().string());
}

// tarvek on `in` in `dir`, pairing the zones `pairs`, into `out`.
test::run_result run_tarvek(const test::scratch_dir& dir, const std::string& in,
                            const std::string& out, const std::string& pairs) {
  return test::run_command(
      std::string(VORK_BINARY_DIR) + "/tarvek " + in + " " + out + " \"" + pairs + "\"",
      dir.path().string());
}

// The (element id, facet from 0) of every facet of labeled zone l of `m`.
std::set<std::pair<int32_t, int32_t>> zone_facets(const mesh_t& m, int32_t l) {
  std::set<std::pair<int32_t, int32_t>> out;
  const facet_zone_t& z = m.labeled_zones[static_cast<size_t>(l - 1)];
  for (int32_t i = 0; i < z.size; ++i)
    out.insert({m.elements[static_cast<size_t>(z.facet_el[i].x[1])].e->id(), z.facet_el[i].x[0]});
  return out;
}

}  // namespace

// The face table of docs/meshes.md is what the readers read: two quadrilaterals whose faces
// carry six codes, every rea face number among them, read by the rea reader, and the recipe's
// vmsh file of them, read by the vmsh reader, put each zone on the facets the table names.
TEST(MeshesReference, TheReaFaceTableIsWhatTheReadersRead) {
  const std::string doc = test::one_line(test::doc_text("docs/meshes.md"));
  const std::regex row(R"(\| ([1-4]) \| [1-4], [1-4] \| ([1-4]) \| [xy] = [01] \|)");
  std::map<int, int> vmsh_facet;  // rea face -> vmsh facet, both from 1
  for (auto it = std::sregex_iterator(doc.begin(), doc.end(), row); it != std::sregex_iterator();
       ++it)
    vmsh_facet[std::stoi((*it)[1])] = std::stoi((*it)[2]);
  ASSERT_EQ(vmsh_facet.size(), 4u) << "no rea face table in docs/meshes.md";
  ASSERT_FALSE(test::doc_recipe("docs/meshes.md", "rea2d_vmsh").empty())
      << "no rea2d_vmsh recipe in docs/meshes.md";

  // Elements [0, 1] x [0, 1] (1) and [1, 2] x [0, 1] (2), joined by face 2 of 1 and face 4 of 2.
  test::rea_spec_t s;
  s.gdim = 2;
  s.els = test::box_elements(2, 1, 0);
  s.bcs = {{{"W"}, {"E"}, {"v"}, {"O"}}, {{"SYM"}, {"ON"}, {"SH"}, {"E"}}};
  // Zone l: its code, element and rea face, in the order the codes first appear.
  const struct {
    const char* code;
    int32_t element, face;
  } zones[] = {{"W", 1, 1}, {"v", 1, 3}, {"O", 1, 4}, {"SYM", 2, 1}, {"ON", 2, 2}, {"SH", 2, 3}};
  const test::scratch_dir dir("meshes_doc_rea2d");
  std::ofstream(dir / "two.rea") << test::rea_text(s);
  const test::run_result py = run_rea2d(dir, "two.rea", "two.vmsh");
  ASSERT_EQ(py.status, 0) << py.err;
  std::string printed;
  for (int l = 1; l <= 6; ++l)
    printed += std::string(zones[l - 1].code) + " => zone " + std::to_string(l) + "\n";
  EXPECT_EQ(py.out, printed);

  test::vmsh_types_ensure();
  mesh_t from_rea, from_vmsh;
  file_t rea, vmsh;
  rea.init(dir / "two.rea");
  rea.read(from_rea);
  vmsh.init(dir / "two.vmsh");
  vmsh.read(from_vmsh);
  ASSERT_EQ(from_rea.gdim, 2);
  ASSERT_EQ(from_vmsh.glb_nelv, 2);
  for (int32_t l = 1; l <= 6; ++l) {
    SCOPED_TRACE(zones[l - 1].code);
    const std::set<std::pair<int32_t, int32_t>> want = {
        {zones[l - 1].element, vmsh_facet[zones[l - 1].face] - 1}};
    EXPECT_EQ(zone_facets(from_rea, l), want);
    EXPECT_EQ(zone_facets(from_vmsh, l), want);
  }
  for (int32_t l = 7; l <= NUM_LABELED_ZONES; ++l) EXPECT_EQ(zone_facets(from_vmsh, l).size(), 0u);
}

// The way on of the stop on a 2-D nek5000 mesh, as the document gives it: the recipe and
// tarvek make the Kovasznay mesh of the nek5000 examples a periodic layer that vork runs.
TEST(MeshesReference, TheKovasznayMeshRunsByTheRecipe) {
  SKIP_WITHOUT_NEK_DATA("kov.rea");
  const test::scratch_dir dir("meshes_doc_kov");
  std::filesystem::copy_file(test::nek_data_dir() + "kov.rea", dir / "kov.rea");
  const test::run_result py = run_rea2d(dir, "kov.rea", "kov2d.vmsh");
  ASSERT_EQ(py.status, 0) << py.err;
  EXPECT_EQ(py.out, "P on face 1 => zone 1\nv => zone 2\nP on face 3 => zone 3\n");
  const test::run_result t = run_tarvek(dir, "kov2d.vmsh", "kov.vmsh", "(1,3)");
  ASSERT_EQ(t.status, 0) << t.out << t.err;
  std::ofstream(dir / "kov.json") << R"({"case": {
    "mesh_file": "kov.vmsh", "output_checkpoints": false, "output_at_end": false,
    "time": {"end_time": 0.01, "timestep": 0.005},
    "numerics": {"polynomial_order": 4, "time_order": 2, "dealias": false},
    "fluid": {"scheme": "pnpn", "Re": 40.0, "output_control": "never",
      "initial_condition": {"type": "uniform", "value": [1.0, 0.0, 0.0]},
      "boundary_conditions": [{"type": "velocity_value", "zone_indices": [2],
                               "value": [1.0, 0.0, 0.0]}],
      "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-10},
      "pressure_solver": {"type": "gmres", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-10}}}})";
  const test::run_result r = test::run_command(
      "timeout 120 " + std::string(VORK_MPIEXEC) + " -n 1 " + VORK_BINARY_DIR + "/vork kov.json",
      dir.path().string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Normal end."), std::string::npos) << r.out;
}

TEST(MeshesReference, TheBoxRecipeWritesTheShippedBox) {
  ASSERT_FALSE(test::doc_recipe("docs/meshes.md", "vmsh_box").empty())
      << "no vmsh_box recipe in docs/meshes.md";
  const test::scratch_dir dir("meshes_doc_box");
  const test::run_result py = run_recipe(dir, "write_box('box.vmsh', 4, 4, 4)\n");
  ASSERT_EQ(py.status, 0) << py.err;
  const std::string shipped = bytes_of(std::string(VORK_EXAMPLES_DIR) + "/box/box.vmsh");
  ASSERT_EQ(shipped.size(), 8u + 64u * 228u + 4u + 96u * 36u + 4u);
  EXPECT_TRUE(bytes_of(dir / "box.vmsh") == shipped);
}

// An uneven box: every element is where the document says, every side is its zone, and the
// sides are the whole boundary.
TEST(MeshesReference, VorkReadsTheRecipesBoxWithItsSixSides) {
  const test::scratch_dir dir("meshes_doc_read");
  const test::run_result py =
      run_recipe(dir, "write_box('uneven.vmsh', 3, 2, 4, (3.0, 0.5, 2.0))\n");
  ASSERT_EQ(py.status, 0) << py.err;
  test::vmsh_types_ensure();
  mesh_t m;
  file_t f;
  f.init(dir / "uneven.vmsh");
  f.read(m);
  ASSERT_EQ(m.glb_nelv, 24);
  ASSERT_EQ(m.nelv, 24);
  const std::array<double, 3> size = {3.0, 0.5, 2.0};
  const std::array<int32_t, 6> facets = {8, 8, 12, 12, 6, 6};  // ny nz, nx nz, nx ny
  int32_t labeled = 0;
  for (int32_t l = 1; l <= 6; ++l) {
    SCOPED_TRACE(l);
    const facet_zone_t& z = m.labeled_zones[l - 1];
    ASSERT_EQ(z.size, facets[l - 1]);
    labeled += z.size;
    const int d = (l - 1) / 2;
    const double at = (l % 2 == 1) ? 0.0 : size[d];
    for (int32_t i = 0; i < z.size; ++i) {
      const int32_t facet = z.facet_el[i].x[0], e = z.facet_el[i].x[1];
      EXPECT_EQ(facet, l - 1);
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(m.elements[e].e->point(hex_t::face_nodes[facet][k])->x[d], at, 1e-14);
    }
  }
  for (int32_t l = 7; l <= NUM_LABELED_ZONES; ++l) EXPECT_EQ(m.labeled_zones[l - 1].size, 0);
  int32_t boundary = 0;
  for (int32_t v : m.facet_neigh) boundary += v == 0 ? 1 : 0;
  EXPECT_EQ(boundary, labeled);
  // Element 1 is the corner cell at the origin, its vertex 8 at (0, h_y, h_z) in record order.
  EXPECT_EQ(m.elements[0].e->id(), 1);
  const auto& top = m.elements[0].e->point(6)->x;  // record vertex 8 is element vertex 6
  EXPECT_NEAR(top[0], 0.0, 1e-15);
  EXPECT_NEAR(top[1], 0.25, 1e-15);
  EXPECT_NEAR(top[2], 0.5, 1e-15);
}

// The box made periodic in x and z by tarvek is a Couette channel: the lower wall at rest, the
// upper one moving at u = 1, Re 10. At steady state the fluid drags the lower wall by
// +0.1 in x and the moving wall by -0.1; about the origin the lower wall's torquey is +0.05.
TEST(MeshesReference, TheRecipesChannelGivesTheDocumentedWallForce) {
  const test::scratch_dir dir("meshes_doc_couette");
  const test::run_result py = run_recipe(dir, "write_box('box.vmsh', 3, 4, 1)\n");
  ASSERT_EQ(py.status, 0) << py.err;
  const test::run_result t = run_tarvek(dir, "box.vmsh", "channel.vmsh", "(1,2),(5,6)");
  ASSERT_EQ(t.status, 0) << t.out << t.err;
  std::ofstream(dir / "couette.json") << R"({"case": {
    "mesh_file": "channel.vmsh", "output_checkpoints": false, "output_at_end": false,
    "time": {"end_time": 20.0, "timestep": 0.05},
    "numerics": {"polynomial_order": 5, "time_order": 2, "dealias": false},
    "fluid": {"scheme": "pnpn", "Re": 10.0, "output_control": "never",
      "initial_condition": {"type": "uniform", "value": [0.0, 0.0, 0.0]},
      "boundary_conditions": [{"type": "no_slip", "zone_indices": [3]},
                              {"type": "velocity_value", "zone_indices": [4],
                               "value": [1.0, 0.0, 0.0]}],
      "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-12},
      "pressure_solver": {"type": "gmres", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-12}},
    "simulation_components": [
      {"type": "force_torque", "zone_id": 3, "center": [0.0, 0.0, 0.0], "long_print": true,
       "compute_control": "tsteps", "compute_value": 400},
      {"type": "force_torque", "name": "top", "zone_id": 4, "center": [0.0, 0.0, 0.0],
       "long_print": true, "compute_control": "tsteps", "compute_value": 400}]}})";
  const test::run_result r =
      test::run_command("timeout 180 " + std::string(VORK_MPIEXEC) + " -n 2 " +
                            VORK_BINARY_DIR + "/vork couette.json",
                        dir.path().string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The rows of step 400, zone 3 then zone 4: the total of each direction.
  const std::regex row(R"(^\s*400\s+(\S+)\s+(\S+)\s+\S+\s+\S+, (force|torque)([xyz])\s*$)");
  std::vector<double> total;
  std::istringstream log(r.out);
  for (std::string line; std::getline(log, line);) {
    std::smatch m;
    if (std::regex_match(line, m, row)) total.push_back(std::stod(m[2]));
  }
  ASSERT_EQ(total.size(), 12u) << r.out;
  EXPECT_NEAR(total[0], 0.1, 1e-6);    // forcex on the lower wall
  EXPECT_NEAR(total[1], 0.0, 1e-9);    // forcey
  EXPECT_NEAR(total[4], 0.05, 1e-6);   // torquey about the origin
  EXPECT_NEAR(total[6], -0.1, 1e-6);   // forcex on the moving wall
}
