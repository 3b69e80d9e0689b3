// vmsh files across ranks: files written on 1, 2 and 3 ranks are the same bytes and read on
// 1, 2 and 4 ranks give the same mesh; unequal hexahedron chunk counts; damaged files and
// failing MPI-IO calls stop every rank with one message (a rank left in a collective would
// show as a timeout).
#include <gtest/gtest.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/format/vmsh_file.hpp"
#include "mesh/hex.hpp"
#include "mesh/mesh.hpp"
#include "shared_dir_fixture.hpp"
#include "support/box_mesh.hpp"
#include "support/fatal.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

// MPI-IO calls made to fail: `call` on rank `rank` of vork_comm (-1: every rank). The real
// call still runs, so every rank completes the collective.
struct inject_t {
  std::string call;
  int rank = -1;
};
inject_t inject;
int write_at_calls = 0;

bool hit(const char* call) {
  return inject.call == call && (inject.rank < 0 || inject.rank == pe_rank);
}

}  // namespace

extern "C" {
int MPI_File_open(MPI_Comm comm, const char* name, int amode, MPI_Info info, MPI_File* fh) {
  int rc = PMPI_File_open(comm, name, amode, info, fh);
  const bool reading = (amode & MPI_MODE_RDONLY) != 0;
  if (rc == MPI_SUCCESS && (hit(reading ? "open_read" : "open_write"))) {
    PMPI_File_close(fh);  // injected on every rank: a collective close
    *fh = MPI_FILE_NULL;
    return MPI_ERR_FILE;
  }
  return rc;
}
int MPI_File_set_size(MPI_File fh, MPI_Offset size) {
  const int rc = PMPI_File_set_size(fh, size);
  return hit("set_size") ? MPI_ERR_IO : rc;
}
int MPI_File_write_all(MPI_File fh, const void* buf, int n, MPI_Datatype t, MPI_Status* st) {
  const int rc = PMPI_File_write_all(fh, buf, n, t, st);
  return hit("write_all") ? MPI_ERR_IO : rc;
}
int MPI_File_write_at_all(MPI_File fh, MPI_Offset at, const void* buf, int n, MPI_Datatype t,
                          MPI_Status* st) {
  ++write_at_calls;
  const int rc = PMPI_File_write_at_all(fh, at, buf, n, t, st);
  return hit("write_at_all") ? MPI_ERR_IO : rc;
}
int MPI_File_read_all(MPI_File fh, void* buf, int n, MPI_Datatype t, MPI_Status* st) {
  const int rc = PMPI_File_read_all(fh, buf, n, t, st);
  return hit("read_all") ? MPI_ERR_IO : rc;
}
int MPI_File_read_at_all(MPI_File fh, MPI_Offset at, void* buf, int n, MPI_Datatype t,
                         MPI_Status* st) {
  const int rc = PMPI_File_read_at_all(fh, at, buf, n, t, st);
  return hit("read_at_all") ? MPI_ERR_IO : rc;
}
int MPI_File_sync(MPI_File fh) {
  const int rc = PMPI_File_sync(fh);
  return hit("sync") ? MPI_ERR_IO : rc;
}
int MPI_File_close(MPI_File* fh) {
  const int rc = PMPI_File_close(fh);
  return hit("close") ? MPI_ERR_IO : rc;
}
}

namespace {

// Runs `body` on the first k ranks of vork_comm as if they were the whole job.
void on_ranks(int k, const std::function<void()>& body) {
  MPI_Comm sub = MPI_COMM_NULL;
  MPI_Comm_split(vork_comm, pe_rank < k ? 0 : MPI_UNDEFINED, pe_rank, &sub);
  if (sub != MPI_COMM_NULL) {
    const MPI_Comm saved = vork_comm;
    const int32_t saved_rank = pe_rank, saved_size = pe_size;
    vork_comm = sub;
    MPI_Comm_rank(sub, &pe_rank);
    MPI_Comm_size(sub, &pe_size);
    body();
    vork_comm = saved;
    pe_rank = saved_rank;
    pe_size = saved_size;
    MPI_Comm_free(&sub);
  }
  MPI_Barrier(vork_comm);
}

std::vector<char> bytes_of(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, " %.17g", v);
  return b;
}

std::string fmt_point(const point_t& p) {
  return " " + std::to_string(p.id()) + num(p.x[0]) + num(p.x[1]) + num(p.x[2]);
}

// What a mesh holds of a file, one line per element, zone facet and curve, keyed by global
// element ids so that lines of different distributions compare.
std::vector<std::string> describe(const mesh_t& m) {
  std::vector<std::string> out;
  auto gid = [&](int32_t e) { return std::to_string(m.elements[e].e->id()); };
  for (int32_t e = 0; e < m.nelv; ++e) {
    std::string l = "e " + gid(e);
    for (int v = 0; v < m.elements[e].e->npts(); ++v) l += fmt_point(*m.elements[e].e->point(v));
    out.push_back(l);
  }
  for (int32_t z = 0; z < NUM_LABELED_ZONES; ++z)
    for (int32_t i = 0; i < m.labeled_zones[z].size; ++i) {
      const tuple_i4_t& fe = m.labeled_zones[z].facet_el[i];
      out.push_back("z " + std::to_string(z + 1) + " " + gid(fe.x[1]) + " " +
                    std::to_string(fe.x[0]));
    }
  // The labels made periodic, the same on every rank: once.
  for (int32_t z = 0; z < NUM_LABELED_ZONES && pe_rank == 0; ++z)
    if (m.periodic_labels[static_cast<size_t>(z)]) out.push_back("l " + std::to_string(z + 1));
  const facet_zone_periodic_t& p = m.periodic;
  for (int32_t i = 0; i < p.size; ++i) {
    std::string l = "p " + gid(p.facet_el[i].x[1]) + " " + std::to_string(p.facet_el[i].x[0]) +
                    " " + std::to_string(p.p_facet_el[i].x[0]) + " " +
                    std::to_string(p.p_facet_el[i].x[1]);
    for (int k = 0; k < 4; ++k)
      l += " " + std::to_string(p.p_ids[i].x[k]) + "/" + std::to_string(p.org_ids[i].x[k]);
    out.push_back(l);
  }
  for (int32_t i = 0; i < m.curve.size; ++i) {
    const struct_curve_t& c = m.curve.curve_el[i];
    std::string l = "c " + gid(c.el_idx);
    for (int s = 0; s < 12; ++s) {
      l += " " + std::to_string(c.curve_type[s]);
      for (int v = 0; v < 5; ++v) l += num(c.curve_data[s][v]);
    }
    out.push_back(l);
  }
  return out;
}

// All ranks' lines, sorted, on rank 0 of vork_comm (empty elsewhere). Collective.
std::vector<std::string> gather_sorted(const std::vector<std::string>& lines) {
  std::string mine;
  for (const auto& l : lines) mine += l + "\n";
  int n = static_cast<int>(mine.size());
  std::vector<int> counts(static_cast<size_t>(pe_size)), displs(static_cast<size_t>(pe_size));
  MPI_Gather(&n, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, vork_comm);
  int total = 0;
  for (int r = 0; r < pe_size; ++r) {
    displs[r] = total;
    total += counts[r];
  }
  std::string all(static_cast<size_t>(pe_rank == 0 ? total : 0), '\0');
  MPI_Gatherv(mine.data(), n, MPI_CHAR, all.data(), counts.data(), displs.data(), MPI_CHAR, 0,
              vork_comm);
  std::vector<std::string> out;
  size_t s = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == '\n') {
      out.push_back(all.substr(s, i - s));
      s = i + 1;
    }
  std::sort(out.begin(), out.end());
  return out;
}

// The x facets of an nx x ny x nz box made periodic: x = 0 corners take the ids of x = nx.
// Every facet is marked before any is joined, so each keeps its own unjoined ids.
void make_x_periodic(mesh_t& m, int32_t nx, int32_t ny) {
  struct facet {
    int32_t f, l, pf, pe;
    tuple4_i4_t ids;
  };
  std::vector<facet> todo;
  for (int32_t l = 0; l < m.nelv; ++l) {
    const int32_t g = m.offset_el + l;
    const int32_t ex = g % nx, ey = (g / nx) % ny, ez = g / (nx * ny);
    const int32_t row = 1 + nx * (ey + ny * ez);  // global id of the row's first element
    if (ex == 0) {
      tuple4_i4_t ids;
      for (int k = 0; k < 4; ++k) {
        const int v = hex_t::face_nodes[0][k];
        ids.x[k] = test::box_point_id(nx, ey + ((v >> 1) & 1), ez + ((v >> 2) & 1), nx, ny);
      }
      todo.push_back({0, l, 1, row + nx - 1, ids});
    }
    if (ex == nx - 1) todo.push_back({1, l, 0, row, m.get_facet_ids(1, l)});
  }
  for (const facet& t : todo) m.mark_periodic_facet(t.f, t.l, t.pf, t.pe, t.ids);
  for (const facet& t : todo) m.apply_periodic_facet(t.f, t.l, t.pf, t.pe, t.ids);
}

// Labeled box with periodic x facets and curve data on every third element.
void rich_box(mesh_t& m, int32_t nx, int32_t ny, int32_t nz) {
  test::vmsh_box_mesh(m, nx, ny, nz, false);
  make_x_periodic(m, nx, ny);
  m.periodic_labels[8] = m.periodic_labels[11] = true;  // as the periodic-zone tool records
  for (int32_t l = 0; l < m.nelv; ++l) {
    const int32_t g = m.offset_el + l + 1;
    if (g % 3 != 0) continue;
    double d[12][5];
    int32_t t[12];
    for (int s = 0; s < 12; ++s) {
      for (int v = 0; v < 5; ++v) d[s][v] = g + 0.01 * s + 0.001 * v;
      t[s] = s == 0 ? 3 : (s == 4 ? 4 : 0);
    }
    m.mark_curve_element(l, d, t);
  }
  m.finalize();
}

// Labeled 2-D box with one periodic edge pair.
void flat_box(mesh_t& m, int32_t nx, int32_t ny) {
  test::box_mesh_2d(m, nx, ny, {.finalize = false});
  for (int32_t l = 0; l < m.nelv; ++l) {
    const int32_t g = m.offset_el + l;
    if (g / nx == 0) m.mark_labeled_facet(2, l, 3);
    if (g / nx == ny - 1) m.mark_labeled_facet(3, l, 4);
    if (g % nx == nx - 1 && g / nx == 0) m.mark_periodic_facet(1, l, 0, g + 2 - nx, {1, 1 + nx + 1, 0, 0});
  }
  m.finalize();
}

class VmshMpi : public test::shared_dir_t {
 protected:
  static void SetUpTestSuite() { test::vmsh_types_ensure(); }
  void TearDown() override {
    inject = {};
    shared_dir_t::TearDown();
  }

  static void write(mesh_t& m, const std::string& p) {
    file_t f;
    f.init(p);
    f.write(m);
  }
  static void read(mesh_t& m, const std::string& p) {
    file_t f;
    f.init(p);
    f.read(m);
  }
};

}  // namespace

// Each mesh is written on 1, 2 and 3 ranks (some without elements) and read on 1, 2 and 4
// (some without elements), as far as the job has ranks: the same bytes and the same elements,
// zones and curves every time, and writing what was read gives the bytes again.
TEST_F(VmshMpi, AnyRankCountWritesAndReadsTheSame) {
  struct mesh_case {
    const char* name;
    std::function<void(mesh_t&)> build;
  };
  const std::vector<mesh_case> cases = {
      {"box", [](mesh_t& m) { rich_box(m, 3, 2, 2); }},
      {"two", [](mesh_t& m) { rich_box(m, 2, 1, 1); }},
      {"flat", [](mesh_t& m) { flat_box(m, 3, 2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = path(std::string(c.name) + "1.vmsh");
    for (int k : {1, 2, 3}) {
      if (k > pe_size) continue;
      on_ranks(k, [&] {
        mesh_t m;
        c.build(m);
        write(m, path(std::string(c.name) + std::to_string(k) + ".vmsh"));
      });
      if (pe_rank == 0)
        EXPECT_EQ(bytes_of(path(std::string(c.name) + std::to_string(k) + ".vmsh")),
                  bytes_of(base))
            << k << " ranks";
    }
    std::vector<std::string> first;
    std::vector<char> again;  // a 2-D file is written again as its 3-D slab
    for (int k : {1, 2, 4}) {
      if (k > pe_size) continue;
      on_ranks(k, [&] {
        mesh_t m;
        read(m, base);
        const auto d = gather_sorted(describe(m));
        if (pe_rank == 0) {
          if (first.empty()) first = d;
          EXPECT_EQ(d, first) << k << " ranks";
          EXPECT_FALSE(d.empty());
        }
        write(m, path("again.vmsh"));
      });
      if (pe_rank == 0) {
        if (again.empty()) again = bytes_of(path("again.vmsh"));
        EXPECT_EQ(bytes_of(path("again.vmsh")), again) << k;
        if (std::string(c.name) != "flat") EXPECT_EQ(again, bytes_of(base));
      }
    }
  }
}

// More ranks than elements: the ranks without one warn, take part in every step, and the
// mesh is whole.
TEST_F(VmshMpi, RanksWithoutElementsWarnAndTakePart) {
  if (pe_size < 3) GTEST_SKIP() << "needs more ranks than the two elements";
  mesh_t m;
  on_ranks(1, [&] {
    mesh_t w;
    rich_box(w, 2, 1, 1);
    write(w, path("two.vmsh"));
  });
  testing::internal::CaptureStdout();
  read(m, path("two.vmsh"));
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string warning =
      " *** WARNING: MPI rank " + std::to_string(pe_rank) + " has zero elements ***\n";
  EXPECT_EQ(out.find(warning) != std::string::npos, pe_rank >= 2) << out;
  EXPECT_EQ(m.nelv, pe_rank < 2 ? 1 : 0);
  EXPECT_EQ(m.glb_nelv, 2);
  EXPECT_TRUE(m.lconn);
}

// The 3-D read of the written box gives back the mesh that was written.
TEST_F(VmshMpi, ReadGivesTheWrittenMesh) {
  mesh_t m;
  rich_box(m, 3, 2, 2);
  write(m, path("b.vmsh"));
  const auto want = gather_sorted(describe(m));
  mesh_t r;
  read(r, path("b.vmsh"));
  const auto got = gather_sorted(describe(r));
  if (pe_rank == 0) EXPECT_EQ(got, want);
  EXPECT_EQ(r.periodic_labels, m.periodic_labels);  // on every rank
  // Each rank holds its block of records in file order.
  for (int32_t e = 0; e < r.nelv; ++e) EXPECT_EQ(r.elements[e].e->id(), r.offset_el + e + 1);
}

// Ranks of 2 and 7 elements with chunks of 3: both make 1 + floor(7 / 3) element writes.
TEST_F(VmshMpi, UnequalChunkCountsTakePartInEveryCall) {
  if (pe_size < 2) GTEST_SKIP() << "needs two ranks";
  on_ranks(2, [&] {
    const int32_t n = pe_rank == 0 ? 2 : 7;
    mesh_t m;
    m.init_nelv(3, n);
    for (int32_t l = 0; l < n; ++l) {
      const int32_t g = m.offset_el + l;
      point_t p[8];
      for (int v = 0; v < 8; ++v)
        p[v] = test::box_point(g + (v & 1), (v >> 1) & 1, v >> 2, 9, 1, 1, false);
      m.add_hex(l, 10 * (g + 1), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    }
    m.finalize();
    write(m, path("one.vmsh"));
    const int32_t saved = vmsh_file_hex_chunk();
    vmsh_file_set_hex_chunk(3);
    write_at_calls = 0;
    write(m, path("three.vmsh"));
    EXPECT_EQ(write_at_calls, 3 + 2);  // element chunks, zone count, curve count
    mesh_t r;
    read(r, path("three.vmsh"));  // blocks of 5 and 4 in chunks of 3
    vmsh_file_set_hex_chunk(saved);
    EXPECT_EQ(r.nelv, pe_rank == 0 ? 5 : 4);
    for (int32_t e = 0; e < r.nelv; ++e) EXPECT_EQ(r.elements[e].e->id(), 10 * (r.offset_el + e + 1));
  });
  if (pe_rank == 0) EXPECT_EQ(bytes_of(path("three.vmsh")), bytes_of(path("one.vmsh")));
}

// Damaged files: every rank stops with the same message, whichever rank holds the damage.
TEST_F(VmshMpi, DamagedFilesStopEveryRank) {
  // 3-D: 2 x 2 x 2 labeled box (G 8, Z 24) with one curve: E 1832, zones from 1836, C at
  // 2700, curve record at 2704, 3236 bytes. 2-D: 2 x 2 quadrilaterals (G 4), one labeled
  // edge: E 472, zone record at 476, C at 512, 516 bytes.
  {
    mesh_t m;
    test::vmsh_box_mesh(m, 2, 2, 2, false);
    if (m.offset_el + m.nelv == 8) {
      double d[12][5] = {};
      int32_t t[12] = {};
      m.mark_curve_element(m.nelv - 1, d, t);
    }
    m.finalize();
    write(m, path("base3.vmsh"));
    mesh_t q;
    test::box_mesh_2d(q, 2, 2, {.finalize = false});
    if (q.offset_el == 0 && q.nelv > 0) q.mark_labeled_facet(0, 0, 1);
    q.finalize();
    write(q, path("base2.vmsh"));
  }
  if (pe_rank == 0) {
    ASSERT_EQ(std::filesystem::file_size(path("base3.vmsh")), 3236u);
    ASSERT_EQ(std::filesystem::file_size(path("base2.vmsh")), 516u);
  }

  struct patch {
    size_t at;
    int32_t value;
  };
  struct damage {
    const char* what;
    const char* base;
    std::vector<patch> patches;
    size_t cut;  // new length; 0 keeps the length
    std::string msg;
  };
  const std::string f = path("d.vmsh");
  const size_t z3 = 1836, rec7 = 8 + 7 * 228;
  // The upper words of a quiet NaN and of +infinity (the lower ones 0), little-endian.
  const int32_t nan_hi = 0x7FF80000, inf_hi = 0x7FF00000;
  const std::string not_finite = ": a coordinate is not a finite number";
  auto two_points = [&](int id, const char* a, int ea, const char* b, int eb, const char* d) {
    return "Vertex id " + std::to_string(id) + " of the mesh file " + f + " names two points: " +
           a + " in element " + std::to_string(ea) + " and " + b + " in element " +
           std::to_string(eb) + ", " + d +
           " apart (more than 0.001 of the shortest edge of the elements holding it). Every "
           "element holding a vertex must give its id the same coordinates";
  };
  const std::vector<damage> table = {
      {"dimension 4", "base3", {{4, 4}}, 0, "Invalid dimension of mesh in mesh file " + f},
      {"dimension 0", "base3", {{4, 0}}, 0, "Invalid dimension of mesh in mesh file " + f},
      {"negative element count", "base3", {{0, -1}}, 0, "Invalid element count in mesh file " + f},
      {"elements past the end", "base3", {{0, 100}}, 0, "Invalid element count in mesh file " + f},
      {"cut in the elements", "base3", {}, 1000, "Invalid element count in mesh file " + f},
      {"negative zone count", "base3", {{1832, -1}}, 0, "Invalid zone count in mesh file " + f},
      {"zones past the end", "base3", {{1832, 1000}}, 0, "Invalid zone count in mesh file " + f},
      {"cut in the zones", "base3", {}, 2000, "Invalid zone count in mesh file " + f},
      {"negative curve count", "base3", {{2700, -5}}, 0, "Invalid curve count in mesh file " + f},
      {"curves past the end", "base3", {{2700, 2}}, 0, "Invalid curve count in mesh file " + f},
      {"cut in the curves", "base3", {}, 3000, "Invalid curve count in mesh file " + f},
      {"cut in the header", "base3", {}, 6, "Could not read the mesh file " + f},
      {"vertex id 0, last element", "base3", {{rec7 + 4 + 28 * 4, 0}}, 0,
       "Invalid point id 0 of element 8 in mesh file " + f},
      {"vertex id -3, first element", "base3", {{8 + 4, -3}}, 0,
       "Invalid point id -3 of element 1 in mesh file " + f},
      {"facet 7, last zone", "base3", {{z3 + 36 * 23 + 4, 7}}, 0, "Invalid facet index"},
      {"facet 0, first zone", "base3", {{z3 + 4, 0}}, 0, "Invalid facet index"},
      {"label 21", "base3", {{z3 + 36 * 20 + 12, 21}}, 0, "Invalid zone label in mesh file " + f},
      {"label 0", "base3", {{z3 + 12, 0}}, 0, "Invalid zone label in mesh file " + f},
      // A zone of an element the mesh lacks would be dropped by every rank.
      {"zone of element 999", "base3", {{z3 + 36 * 3, 999}}, 0,
       "Zone record 4 of 24 in mesh file " + f +
           " is for element 999, which the mesh does not hold (8 elements)"},
      {"zone of element 0", "base3", {{z3 + 36 * 23, 0}}, 0,
       "Zone record 24 of 24 in mesh file " + f +
           " is for element 0, which the mesh does not hold (8 elements)"},
      {"periodic, partner facet 9",
       "base3",
       {{z3 + 36 * 5 + 32, 5}, {z3 + 36 * 5 + 12, 9}, {z3 + 36 * 5 + 16, 1}, {z3 + 36 * 5 + 20, 2},
        {z3 + 36 * 5 + 24, 3}, {z3 + 36 * 5 + 28, 4}},
       0,
       "Invalid facet index"},
      {"periodic, point id 0", "base3", {{z3 + 36 * 5 + 32, 5}}, 0,
       "Invalid point id 0 in zone record 6 of 24 in mesh file " + f +
           " (a periodic facet of element 4)"},
      {"periodic, partner element -1",
       "base3",
       {{z3 + 36 * 22 + 32, 5}, {z3 + 36 * 22 + 8, -1}, {z3 + 36 * 22 + 16, 1},
        {z3 + 36 * 22 + 20, 2}, {z3 + 36 * 22 + 24, 3}, {z3 + 36 * 22 + 28, 4}},
       0,
       "Invalid element index"},
      // The first damaged record in file order decides, whatever rank reads it.
      {"label before facet",
       "base3",
       {{z3 + 36 * 2 + 12, 21}, {z3 + 36 * 20 + 4, 9}},
       0,
       "Invalid zone label in mesh file " + f},
      {"facet before label",
       "base3",
       {{z3 + 36 * 2 + 4, 9}, {z3 + 36 * 20 + 12, 21}},
       0,
       "Invalid facet index"},
      // Element ids: positive and each once in the file, also when the repeat lies on
      // another rank.
      {"element id 0, first element", "base3", {{8, 0}}, 0,
       "Invalid element id in mesh file " + f +
           ": element record 1 has the id 0, which is not positive"},
      {"element 8 repeats element 1", "base3", {{rec7, 1}}, 0,
       "Invalid element id in mesh file " + f + ": element records 1 and 8 both have the id 1"},
      {"2-D element id -2", "base2", {{8 + 116, -2}}, 0,
       "Invalid element id in mesh file " + f +
           ": element record 2 has the id -2, which is not positive"},
      {"2-D element 4 repeats element 1", "base2", {{8 + 3 * 116, 1}}, 0,
       "Invalid element id in mesh file " + f + ": element records 1 and 4 both have the id 1"},
      {"2-D upper id past int32", "base2", {{8 + 3 * 116 + 4, 2147483640}}, 0,
       "Invalid point id 2147483640 of element 4 in mesh file " + f},
      {"2-D facet 5", "base2", {{476 + 4, 5}}, 0, "Invalid facet index"},
      {"2-D zones past the end", "base2", {{472, 2}}, 0, "Invalid zone count in mesh file " + f},
      // A coordinate that is not a finite number names the element, from whichever rank
      // read it: y of vertex 3 of the last element NaN, x of vertex 1 of the first infinite.
      {"NaN coordinate, last element", "base3",
       {{rec7 + 4 + 28 * 2 + 12, 0}, {rec7 + 4 + 28 * 2 + 16, nan_hi}}, 0,
       "Invalid coordinates of element 8 in mesh file " + f + not_finite},
      {"infinite coordinate, first element", "base3", {{8 + 8, 0}, {8 + 12, inf_hi}}, 0,
       "Invalid coordinates of element 1 in mesh file " + f + not_finite},
      {"2-D NaN coordinate, element 3", "base2",
       {{8 + 2 * 116 + 8, 0}, {8 + 2 * 116 + 12, nan_hi}}, 0,
       "Invalid coordinates of element 3 in mesh file " + f + not_finite},
      // One vertex id at two places names the id, the element of its smallest id and the
      // first one placing it apart, whatever ranks hold them: z of vertex 5 of element 1
      // 0.25 (vertex id 10, also in element 5); x of vertex 1 of element 8 1.5 (the centre,
      // id 14, in every element); y of vertex 1 of quadrilateral 4 1.5 (id 5, in all four).
      {"vertex 5 of element 1 off its place", "base3", {{8 + 136, 0}, {8 + 140, 0x3FD00000}}, 0,
       two_points(10, "(0, 0, 0.25)", 1, "(0, 0, 1)", 5, "0.75")},
      {"vertex 1 of element 8 off the centre", "base3", {{rec7 + 8, 0}, {rec7 + 12, 0x3FF80000}},
       0, two_points(14, "(1, 1, 1)", 1, "(1.5, 1, 1)", 8, "0.5")},
      {"2-D vertex 1 of element 4 off its place", "base2",
       {{8 + 3 * 116 + 16, 0}, {8 + 3 * 116 + 20, 0x3FF80000}}, 0,
       two_points(5, "(1, 1, 0)", 1, "(1, 1.5, 0)", 4, "0.5")},
  };
  const auto write_damaged = [&](const damage& d) {
    if (pe_rank == 0) {
      std::filesystem::copy_file(path(std::string(d.base) + ".vmsh"), f,
                                 std::filesystem::copy_options::overwrite_existing);
      std::fstream io(f, std::ios::binary | std::ios::in | std::ios::out);
      for (const patch& p : d.patches) {
        io.seekp(static_cast<std::streamoff>(p.at));
        io.write(reinterpret_cast<const char*>(&p.value), sizeof p.value);
      }
      io.close();
      if (d.cut != 0) std::filesystem::resize_file(f, d.cut);
    }
    MPI_Barrier(vork_comm);
  };
  for (const auto& d : table) {
    SCOPED_TRACE(d.what);
    write_damaged(d);
    mesh_t m;
    EXPECT_FATAL(read(m, f), d.msg);
  }
  // The mesh's own words for a facet or partner element out of range come with the record and
  // the file above them.
  for (const std::size_t row : {std::size_t{14}, std::size_t{22}}) {
    const damage& d = table[row];
    SCOPED_TRACE(d.what);
    write_damaged(d);
    const std::string record = row == 14 ? "24" : "23";
    mesh_t m;
    EXPECT_FATAL_TEXT(read(m, f), " *** In zone record " + record + " of 24 in mesh file " + f +
                                      " ***\n *** ERROR: " + d.msg + " ***\n");
  }

  // Records of other types are ignored; places of one vertex id within 0.001 of the shortest
  // edge are one point (x of vertex 1 of element 8 1 + 2^-20).
  if (pe_rank == 0) {
    std::filesystem::copy_file(path("base3.vmsh"), f,
                               std::filesystem::copy_options::overwrite_existing);
    std::fstream io(f, std::ios::binary | std::ios::in | std::ios::out);
    const int32_t nine = 9, zero = 0, near_one_hi = 0x3FF00001;
    io.seekp(z3 + 32);
    io.write(reinterpret_cast<const char*>(&nine), 4);
    io.seekp(z3 + 4);
    io.write(reinterpret_cast<const char*>(&zero), 4);
    io.seekp(static_cast<std::streamoff>(rec7 + 12));
    io.write(reinterpret_cast<const char*>(&near_one_hi), 4);
  }
  MPI_Barrier(vork_comm);
  mesh_t m;
  read(m, f);
  int32_t n = m.labeled_zones[0].size;
  MPI_Allreduce(MPI_IN_PLACE, &n, 1, MPI_INT, MPI_SUM, vork_comm);
  EXPECT_EQ(n, 3);
}

// A failing MPI-IO call on the last rank (or opens failing everywhere) stops every rank with
// the same message; a failed write leaves no partial file.
TEST_F(VmshMpi, FailingCallsStopEveryRank) {
  const std::string f = path("w.vmsh");
  std::string padded = f;
  padded.resize(1024, ' ');
  struct row {
    const char* call;
    bool writing;
    int rank;
    std::string msg;
  };
  const int last = pe_size - 1;
  const std::vector<row> table = {
      {"open_write", true, -1, "Could not open the mesh file " + f + " for writing!"},
      {"set_size", true, last, "Could not write the mesh file " + f},
      {"write_all", true, last, "Could not write the mesh file " + f},
      {"write_at_all", true, last, "Could not write the mesh file " + f},
      {"sync", true, last, "Could not write the mesh file " + f},
      {"close", true, last, "Could not write the mesh file " + f},
      {"open_read", false, -1, "Could not open the mesh file " + padded + "for reading!"},
      {"read_all", false, last, "Could not read the mesh file " + f},
      {"read_at_all", false, last, "Could not read the mesh file " + f},
      {"close", false, last, "Could not read the mesh file " + f},
  };
  mesh_t m;
  rich_box(m, 3, 2, 2);
  const auto want = gather_sorted(describe(m));
  for (const auto& r : table) {
    SCOPED_TRACE(std::string(r.call) + (r.writing ? " (write)" : " (read)"));
    if (!r.writing) write(m, f);
    inject = {r.call, r.rank};
    if (r.writing) {
      EXPECT_FATAL(write(m, f), r.msg);
      inject = {};
      if (std::string(r.call) != "open_write") EXPECT_FALSE(std::filesystem::exists(f));
      // The mesh keeps its joined ids.
      const auto now = gather_sorted(describe(m));
      if (pe_rank == 0) EXPECT_EQ(now, want);
    } else {
      mesh_t q;
      EXPECT_FATAL(read(q, f), r.msg);
      inject = {};
    }
    MPI_Barrier(vork_comm);
  }
}
