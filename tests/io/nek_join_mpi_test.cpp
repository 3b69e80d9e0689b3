// How the nek5000 readers join vertices, on 1 to 5 ranks: by the map file's ids where the map
// exists (vertices a hair apart become one), by equal coordinates without it, and a mesh whose
// internal facets found no neighbour stops every rank alike.
#include <gtest/gtest.h>

#include <mpi.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../support/fatal.hpp"
#include "../support/log_capture.hpp"
#include "../support/extrude.hpp"
#include "../support/re2_file_bytes.hpp"
#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/rank_gather.hpp"
#include "mesh/mesh.hpp"

using namespace vork;
using namespace vork::test;

namespace {

// A folder of this run, the same name on every rank; rank 0 creates and removes it.
class scratch_t {
 public:
  scratch_t() {
    int id = static_cast<int>(::getpid());
    MPI_Bcast(&id, 1, MPI_INT, 0, vork_comm);
    dir_ = "/tmp/vork_nek_join_" + std::to_string(id) + "/";
    if (pe_rank == 0) std::filesystem::create_directories(dir_);
    MPI_Barrier(vork_comm);
  }
  ~scratch_t() {
    MPI_Barrier(vork_comm);
    if (pe_rank == 0) std::filesystem::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return dir_ + name; }
  // A copy of `from` named `name` here, without the files beside it.
  std::string copy(const std::string& from, const std::string& name) const {
    if (pe_rank == 0)
      std::filesystem::copy_file(from, dir_ + name,
                                 std::filesystem::copy_options::overwrite_existing);
    MPI_Barrier(vork_comm);
    return dir_ + name;
  }

 private:
  std::string dir_;
};

void read_mesh(const std::string& p, mesh_t& m) {
  log_capture log;  // the readers' log lines are not the point here
  file_t f;
  f.init(p);
  f.read(m);
  log.finish();
}

// Everything of this rank's share of a mesh that the joining decides: vertex ids and
// coordinates, facet labels, the periodic facets with their ids, the facet neighbours.
std::vector<int64_t> signature(const mesh_t& m) {
  std::vector<int64_t> s;
  for (int32_t e = 0; e < m.nelv; ++e)
    for (int k = 0; k < m.npts; ++k) {
      const point_t& p = *m.elements[e].e->point(k);
      s.push_back(p.id());
      for (int c = 0; c < 3; ++c) s.push_back(std::bit_cast<int64_t>(p.x[c]));
    }
  s.insert(s.end(), m.facet_type.begin(), m.facet_type.end());
  for (const facet_zone_t& z : m.labeled_zones)
    for (const tuple_i4_t& t : z.facet_el) s.insert(s.end(), {-1, t.x[0], t.x[1]});
  const facet_zone_periodic_t& p = m.periodic;
  for (int32_t i = 0; i < p.size; ++i) {
    s.insert(s.end(), {-2, p.facet_el[i].x[0], p.facet_el[i].x[1], p.p_facet_el[i].x[0],
                       p.p_facet_el[i].x[1]});
    for (int k = 0; k < 4; ++k) s.insert(s.end(), {p.p_ids[i].x[k], p.org_ids[i].x[k]});
  }
  s.insert(s.end(), m.facet_neigh.begin(), m.facet_neigh.end());
  return s;
}

// Distinct vertex ids and distinct vertex coordinates of the whole mesh.
std::pair<size_t, size_t> distinct(const mesh_t& m) {
  std::vector<int64_t> ids, xyz;
  for (int32_t e = 0; e < m.nelv; ++e)
    for (int k = 0; k < m.npts; ++k) {
      const point_t& p = *m.elements[e].e->point(k);
      ids.push_back(p.id());
      for (int c = 0; c < 3; ++c) xyz.push_back(std::bit_cast<int64_t>(p.x[c]));
    }
  const auto all_ids = all_ranks(ids), all_xyz = all_ranks(xyz);
  std::set<std::array<int64_t, 3>> pts;
  for (size_t i = 0; i + 2 < all_xyz.size(); i += 3) pts.insert({all_xyz[i], all_xyz[i + 1], all_xyz[i + 2]});
  return {std::set<int64_t>(all_ids.begin(), all_ids.end()).size(), pts.size()};
}

}  // namespace

// Meshes whose vertices join exactly give the same mesh with their map as without it.
TEST(NekJoinMpi, MapGivesTheMeshOfEqualCoordinates) {
  SKIP_WITHOUT_NEK_DATA("kov.rea", "kov.map", "eddy_uv.rea", "eddy_uv.map", "cyclic.rea",
                        "cyclic.map");
  const std::string dir = nek_data_dir();
  ensure_mpi_types();
  scratch_t tmp;
  for (const std::string& from : {dir + "kov.rea", dir + "eddy_uv.rea", dir + "cyclic.rea",
                                  tests_data_dir() + "cyclic.rea"}) {
    SCOPED_TRACE(from);
    mesh_t with_map, without;
    read_mesh(from, with_map);
    read_mesh(tmp.copy(from, "alone.rea"), without);
    EXPECT_EQ(signature(with_map), signature(without));
    EXPECT_EQ(sum_ranks(with_map.periodic.size), sum_ranks(without.periodic.size));
  }
}

// ext_cyl: 38 vertices of the cylinder block lie up to 1e-6 from the box block's. Its map joins
// them (1562 vertices, 1505 once the periodic sides y = -15 and y = 15 are joined), and every
// facet without a neighbour is a labeled or periodic one. Without the map the mesh is cut
// along the wake centreline, and the read stops.
TEST(NekJoinMpi, CylinderJoinsAsItsMapSays) {
  SKIP_WITHOUT_NEK_DATA("ext_cyl.rea", "ext_cyl.map");
  const std::string dir = nek_data_dir();
  ensure_mpi_types();
  mesh_t m;
  read_mesh(dir + "ext_cyl.rea", m);
  EXPECT_EQ(m.glb_nelv, 1472);
  const auto [ids, points] = distinct(m);
  EXPECT_EQ(points, 1562u);
  EXPECT_EQ(ids, 1505u);
  int64_t open = 0;
  std::set<std::pair<int32_t, int32_t>> periodic;
  for (int32_t i = 0; i < m.periodic.size; ++i)
    periodic.insert({m.periodic.facet_el[i].x[0], m.periodic.facet_el[i].x[1]});
  for (int32_t e = 0; e < m.nelv; ++e)
    for (int32_t f = 0; f < 4; ++f)
      if (m.facet_neigh[f + 4 * e] == 0) {
        if (periodic.count({f, e}) == 0 && m.facet_type[f + 4 * e] == 0) ++open;
      }
  EXPECT_EQ(sum_ranks(open), 0);

  scratch_t tmp;
  mesh_t cut;
  const std::string alone = tmp.copy(dir + "ext_cyl.rea", "ext_cyl.rea");
  EXPECT_FATAL(read_mesh(alone, cut),
               "74 facets marked internal (E) in " + alone +
                   " have no neighbouring element; the first is face 3 of element 458, whose "
                   "nearest vertex of another element is vertex 4 of element 1449, 1e-07 away");
}

// ext_cyl extruded to one layer periodic in z, read back from its re2 file with the map the
// extrusion wrote: the map joins the 3-D vertices as it does the 2-D ones (1562 points in each
// plane, 1505 ids once y and z are joined), and the mesh is the one mended by hand (snapped
// vertices, no map) to the bit, on any number of ranks.
TEST(NekJoinMpi, ExtrudedCylinderWithItsMapIsTheMendedMesh) {
  SKIP_WITHOUT_NEK_DATA("ext_cyl.rea", "ext_cyl.map");
  const std::string dir = nek_data_dir();
  ensure_mpi_types();
  scratch_t tmp;
  extrude_nek_z(dir + "ext_cyl.rea", tmp.path("mapped.re2"));
  extrude_nek_z(dir + "ext_cyl.rea", tmp.path("snapped.re2"), {.snap = true});
  mesh_t mapped, snapped;
  read_mesh(tmp.path("mapped.re2"), mapped);
  read_mesh(tmp.path("snapped.re2"), snapped);
  EXPECT_EQ(mapped.glb_nelv, 1472);
  const auto [ids, points] = distinct(mapped);
  EXPECT_EQ(points, 2u * 1562u);
  EXPECT_EQ(ids, 1505u);
  EXPECT_EQ(signature(mapped), signature(snapped));
  EXPECT_GT(sum_ranks(mapped.periodic.size), 2 * 1472);
}
