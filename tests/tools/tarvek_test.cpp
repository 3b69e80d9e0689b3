// The mesh tool run as a child process, and its output read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "io/file.hpp"
#include "mesh/hex.hpp"
#include "mesh/mesh.hpp"
#include "support/box_mesh.hpp"
#include "support/log_capture.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"
#include "support/vmsh_box.hpp"
#include "tools/tarvek_run.hpp"

using namespace vork;
using test::run_command;
namespace fs = std::filesystem;

namespace {

const std::string tarvek = std::string(VORK_BINARY_DIR) + "/tarvek";
const std::string usage =
    " Usage: ./tarvek input.vmsh output.vmsh \"(1,2),(3,4)\" [--tol=value]\n"
    " The pair specification accepts any delimiter mix, e.g. \"(1,2),(3,4)\" or \"1:2 3:4\".\n";

// An nx x ny x nz box of hexahedra of size h, six sides labeled 1..6, written as vmsh.
void write_box(const std::string& path, int nx, int ny, int nz, double h) {
  test::vmsh_types_ensure();
  mesh_t m;
  test::vmsh_box_mesh(m, nx, ny, nz, /*finalize=*/false);
  for (auto& p : m.points)
    for (auto& c : p.x) c *= h;
  m.finalize();
  test::log_capture quiet;
  file_t f;
  f.init(path);
  f.write(m);
}

void read_mesh(const std::string& path, mesh_t& m) {
  test::vmsh_types_ensure();
  test::log_capture quiet;
  file_t f;
  f.init(path);
  f.read(m);
}

// Over every element vertex: does each id name exactly one position?
bool ids_name_one_position(const mesh_t& m) {
  std::map<int32_t, std::array<double, 3>> pos;
  for (int32_t e = 0; e < m.nelv; ++e)
    for (int v = 0; v < 8; ++v) {
      const point_t* p = m.elements[static_cast<size_t>(e)].e->point(v);
      auto [it, fresh] = pos.emplace(p->id(), p->x);
      if (!fresh && it->second != p->x) return false;
    }
  return true;
}

// Every element still a cube of side h: a reader that merged two positions under one id would
// give some element a vertex on the far side of the box.
bool elements_are_cubes(const mesh_t& m, double h) {
  for (int32_t e = 0; e < m.nelv; ++e)
    for (int k = 0; k < 3; ++k) {
      double lo = 1e300, hi = -1e300;
      for (int v = 0; v < 8; ++v) {
        const double c = m.elements[static_cast<size_t>(e)].e->point(v)->x[static_cast<size_t>(k)];
        lo = std::min(lo, c);
        hi = std::max(hi, c);
      }
      if (hi - lo != h) return false;
    }
  return true;
}

// Number of distinct ids over the eight corners of the box [0, L]^3.
size_t distinct_corner_ids(const mesh_t& m, double L) {
  std::set<int32_t> ids;
  for (int32_t e = 0; e < m.nelv; ++e)
    for (int v = 0; v < 8; ++v) {
      const point_t* p = m.elements[static_cast<size_t>(e)].e->point(v);
      bool corner = true;
      for (double c : p->x) corner = corner && (c == 0.0 || c == L);
      if (corner) ids.insert(p->id());
    }
  return ids.size();
}

}  // namespace

TEST(Tarvek, UsageAndArgumentErrors) {
  test::scratch_dir d("tarvek_args");
  write_box(d / "box.vmsh", 2, 1, 1, 1.0);
  const std::string in = d / "box.vmsh", out = d / "out.vmsh";
  auto r = run_command(tarvek + " a b");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, usage);
  EXPECT_FALSE(fs::exists("b"));

  struct row {
    std::string args, err;
    bool usage_first;
    std::string files = "";  // the input and output named, in place of box.vmsh and out.vmsh
  };
  const std::vector<row> rows = {
      {"--tol= 1:2", "Invalid value passed to --tol=", false},
      {"1:2 --tol", "Missing value after --tol", false},
      {"1:2 --tol abc", "Invalid value passed after --tol", false},
      {"1:2 --tolerance=1", "Unknown option: --tolerance=1", false},
      {"--tol=1e-6", "Missing periodic zone pair specification", true},
      {"'(1,2),(3)'", "Could not parse periodic zone pairs", false},
      {"abc", "Could not parse periodic zone pairs", false},
      {"'(0,1)'", "Zone indices must be in [1,20]", false},
      {"'(1,21)'", "Zone indices must be in [1,20]", false},
      {"'(3,3)'", "Periodic zone pair labels must be distinct", false},
      {"'(1,3)'",
       "Periodic zone pair has a different number of facets: zone 1 of " + in +
           " holds 1 facet, zone 3 holds 2 facets",
       false},
      {"'(1,9)'",
       "Periodic zone pair has a different number of facets: zone 1 of " + in +
           " holds 1 facet, zone 9 holds no facet",
       false},
      // A zone of two pairs would be periodic twice over: each record written twice.
      {"'(1,2),(1,2)'",
       "Periodic zone pairs (1,2) and (1,2) both name zone 1: give each zone in one pair only",
       false},
      {"'(1,2),(2,1)'",
       "Periodic zone pairs (1,2) and (2,1) both name zone 2: give each zone in one pair only",
       false},
      {"'(3,4),(5,6),(6,3)'",
       "Periodic zone pairs (3,4) and (6,3) both name zone 3: give each zone in one pair only",
       false},
      // Names no mesh format takes, the one given named: nothing is read or written.
      {"1:2",
       "Unknown file format: \"msh\" (the output file \"" + (d / "chan.msh") +
           "\"): a mesh is written to a .vmsh, .re2 or .vtk file",
       false, in + " " + (d / "chan.msh")},
      {"1:2",
       "Unknown file format: \"\" (the output file \"\"): a mesh is written to a .vmsh, .re2 "
       "or .vtk file",
       false, in + " ''"},
      {"1:2",
       "No mesh is written to a \"rea\" file (the output file \"" + (d / "out.rea") +
           "\"): a mesh is written to a .vmsh, .re2 or .vtk file",
       false, in + " " + (d / "out.rea")},
      {"1:2",
       "Unknown file format: \"msh\" (the input file \"" + (d / "box.msh") +
           "\"): a mesh is read from a .vmsh, .re2 or .rea file",
       false, (d / "box.msh") + " " + out},
  };
  for (const auto& rw : rows) {
    const std::string files = rw.files.empty() ? in + " " + out : rw.files;
    r = run_command(tarvek + " " + files + " " + rw.args);
    EXPECT_EQ(r.status, 1) << rw.args;
    EXPECT_EQ(r.err, " *** ERROR: " + rw.err + " ***\n") << rw.args;
    if (rw.usage_first) EXPECT_EQ(r.out, usage);
    EXPECT_FALSE(fs::exists(out)) << rw.args;
    // Nothing beside the input: no output, no temporary of the writer.
    EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 1)
        << rw.args;
  }
  // Argument errors stop before the framework starts: no banner.
  r = run_command(tarvek + " " + in + " " + out + " abc");
  EXPECT_EQ(r.out.find("version"), std::string::npos);
}

TEST(Tarvek, PairsABoxAndReadsBack) {
  test::scratch_dir d("tarvek_box");
  write_box(d / "box.vmsh", 2, 2, 2, 0.25);
  auto r = run_command(tarvek + " " + (d / "box.vmsh") + " " + (d / "out.vmsh") + " '(1,2)'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Periodic zones 1 <-> 2, offset:   5.0000E-01   0.0000E+00   0.0000E+00\n"
                       "Matching tolerance:   1.0000E-08\n"),
            std::string::npos)
      << r.out;
  // The log names the output, once it is in place; a vmsh file keeps everything: no warning
  // of an re2 file (its two layers in x: Tarvek.SaysWhatVorkStopsOnOfTheMeshItWrites).
  EXPECT_NE(r.out.find("Wrote the mesh to " + (d / "out.vmsh") + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("An re2 file"), std::string::npos) << r.out;
  mesh_t m;
  read_mesh(d / "out.vmsh", m);
  EXPECT_EQ(m.periodic.size, 2 * 4);
  EXPECT_EQ(m.labeled_zones[0].size, 0);
  EXPECT_EQ(m.labeled_zones[1].size, 0);
  for (int z = 2; z < 6; ++z) EXPECT_EQ(m.labeled_zones[static_cast<size_t>(z)].size, 4);
  // The file records the two zones made periodic, and no other.
  for (int z = 0; z < NUM_LABELED_ZONES; ++z)
    EXPECT_EQ(m.periodic_labels[static_cast<size_t>(z)], z < 2) << z + 1;
  // The two x sides are one: the box's eight corners carry four ids.
  EXPECT_EQ(distinct_corner_ids(m, 0.5), 4u);

  // The tolerance follows the box: 1e-8 times its diagonal.
  write_box(d / "long.vmsh", 2, 1, 1, 1.0);
  r = run_command(tarvek + " " + (d / "long.vmsh") + " " + (d / "out2.vmsh") + " 1 2");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Matching tolerance:   2.4495E-08\n"), std::string::npos) << r.out;
}

TEST(Tarvek, SeveralPairsKeepUnjoinedIdsInTheVertexRecords) {
  test::scratch_dir d("tarvek_pairs");
  write_box(d / "box.vmsh", 2, 2, 2, 1.0);
  for (const auto& [spec, corner_ids] : {std::pair<std::string, size_t>{"'(1,2),(3,4)'", 2},
                                         std::pair<std::string, size_t>{"1:2 3:4 5:6", 1}}) {
    auto r = run_command(tarvek + " " + (d / "box.vmsh") + " " + (d / "out.vmsh") + " " + spec);
    ASSERT_EQ(r.status, 0) << r.err;
    mesh_t m;
    read_mesh(d / "out.vmsh", m);
    // Joined as read: all periodic partners of a corner share one id.
    EXPECT_TRUE(elements_are_cubes(m, 1.0)) << spec;
    EXPECT_EQ(distinct_corner_ids(m, 2.0), corner_ids) << spec;
    // The vertex records (the ids restored by a reset) give each position one id.
    m.reset_periodic_ids();
    EXPECT_TRUE(ids_name_one_position(m)) << spec;
  }
  // A file periodic in x, paired again in y.
  auto r = run_command(tarvek + " " + (d / "box.vmsh") + " " + (d / "x.vmsh") + " 1,2");
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_command(tarvek + " " + (d / "x.vmsh") + " " + (d / "xy.vmsh") + " 3,4");
  ASSERT_EQ(r.status, 0) << r.err;
  mesh_t m;
  read_mesh(d / "xy.vmsh", m);
  EXPECT_EQ(m.periodic.size, 2 * 4 + 2 * 4);
  // The zones made periodic by the first run stay recorded.
  for (int z = 0; z < NUM_LABELED_ZONES; ++z)
    EXPECT_EQ(m.periodic_labels[static_cast<size_t>(z)], z < 4) << z + 1;
  EXPECT_TRUE(elements_are_cubes(m, 1.0));
  EXPECT_EQ(distinct_corner_ids(m, 2.0), 2u);
  m.reset_periodic_ids();
  EXPECT_TRUE(ids_name_one_position(m));
}

TEST(Tarvek, RunFailuresLeaveNoOutput) {
  test::scratch_dir d("tarvek_fail");
  write_box(d / "box.vmsh", 1, 1, 1, 1.0);
  auto r = run_command(std::string(VORK_MPIEXEC) + " -n 2 " + tarvek + " " + (d / "box.vmsh") +
                       " " + (d / "out.vmsh") + " 1,2");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("tarvek currently supports serial execution only"), std::string::npos);
  EXPECT_FALSE(fs::exists(d / "out.vmsh"));

  r = run_command(tarvek + " " + (d / "box.vmsh") + " " + (d / "no/such/dir/out.vmsh") + " 1,2");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(d / "no/such/dir/out.vmsh"), std::string::npos) << r.err;

  r = run_command(tarvek + " " + (d / "missing.vmsh") + " " + (d / "out.vmsh") + " 1,2");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(d / "out.vmsh"));
  // Nothing of a temporary output stays behind either.
  for (const auto& e : fs::directory_iterator(d.path()))
    EXPECT_EQ(e.path().filename().string().find(".tarvek-"), std::string::npos);
}

// The command line in-process: pairs from any mix of delimiters and arguments, the tolerance
// options (each consumes its value, the last one wins), arguments taken whole.
TEST(Tarvek, ArgumentsGiveThePairsAndTolerance) {
  struct row {
    std::vector<std::string> args;  // after input and output
    std::vector<int32_t> a, b;
    bool tol_given;
    double tol;
  };
  const std::vector<row> rows = {
      {{"(1,2),(3,4)"}, {1, 3}, {2, 4}, false, 0.0},
      {{"1:2 3:4"}, {1, 3}, {2, 4}, false, 0.0},
      {{"1:2", "3:4"}, {1, 3}, {2, 4}, false, 0.0},
      {{"-1", "2"}, {1}, {2}, false, 0.0},
      {{"1", "--tol", "1e-6", "2"}, {1}, {2}, true, 1e-6},
      {{"--tol=1e-3", "5;6", "--tol", "2e-4"}, {5}, {6}, true, 2e-4},
      {{"--tol", "3e-5", "[7 8]", "--tol=4e-7"}, {7}, {8}, true, 4e-7},
  };
  for (const auto& r : rows) {
    std::vector<std::string> argv = {"tarvek", "in.vmsh", "out.vmsh"};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    tarvek_args_t args;
    tarvek_parse_args(argv, args);
    std::vector<int32_t> a, b;
    parse_pair_spec(args.pair_spec, a, b);
    const std::string what = ::testing::PrintToString(r.args);
    EXPECT_EQ(a, r.a) << what;
    EXPECT_EQ(b, r.b) << what;
    EXPECT_EQ(args.tol_given, r.tol_given) << what;
    if (r.tol_given) EXPECT_EQ(args.tol, r.tol) << what;
  }

  // Pair text longer than the old fixed field stays whole.
  std::string spec;
  for (int k = 0; k < 1000; ++k) spec += "(1,2),";
  spec += "(19,20)";
  tarvek_args_t args;
  tarvek_parse_args({"tarvek", "in.vmsh", "out.vmsh", spec}, args);
  std::vector<int32_t> a, b;
  parse_pair_spec(args.pair_spec, a, b);
  ASSERT_EQ(a.size(), 1001u) << "no pair dropped";
  EXPECT_EQ(a.back(), 19);
  EXPECT_EQ(b.back(), 20);
}

// A name longer than the file layer keeps (1024 characters) would be cut to another path: it
// stops naming the file and nothing is written anywhere. An old, longer output is replaced whole.
TEST(Tarvek, LongNamesStopAndALongerOldOutputIsReplaced) {
  test::scratch_dir d("tarvek_long");
  write_box(d / "box.vmsh", 2, 1, 1, 1.0);
  fs::path deep = d.path();
  for (int k = 0; k < 6; ++k) deep /= std::string(200, static_cast<char>('a' + k));
  fs::create_directories(deep);
  const std::string long_in = (deep / "box.vmsh").string(), long_out = (deep / "out.vmsh").string();
  ASSERT_GT(long_out.size(), 1024u);
  for (const auto& [in, out, named] : {std::tuple{long_in, d / "out.vmsh", long_in},
                                       std::tuple{d / "box.vmsh", long_out, long_out}}) {
    auto r = run_command(tarvek + " " + in + " " + out + " 1:2");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, " *** ERROR: File name longer than 1024 characters: " + named + " ***\n");
  }
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(d.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "only the input box";

  const std::string out = d / "out.vmsh";
  auto r = run_command(tarvek + " " + (d / "box.vmsh") + " " + out + " 1:2");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto fresh = fs::file_size(out);
  fs::resize_file(out, fresh + 100000);
  r = run_command(tarvek + " " + (d / "box.vmsh") + " " + out + " 1:2");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::file_size(out), fresh);
  mesh_t m;
  read_mesh(out, m);
  EXPECT_EQ(m.periodic.size, 2);
}

// A 2-D vmsh file arrives as a slab one element thick (periodic in z): pairing its x sides
// gives a mesh periodic in x and z, with the y sides kept.
TEST(Tarvek, TwoDimensionalFileBecomesAPeriodicSlab) {
  test::scratch_dir d("tarvek_flat");
  const int32_t nx = 3, ny = 2;
  {
    test::vmsh_types_ensure();
    mesh_t m;
    test::box_mesh_2d(m, nx, ny, {.finalize = false});
    for (int32_t e = 0; e < m.nelv; ++e) {
      if (e % nx == 0) m.mark_labeled_facet(0, e, 1);
      if (e % nx == nx - 1) m.mark_labeled_facet(1, e, 2);
      if (e / nx == 0) m.mark_labeled_facet(2, e, 3);
      if (e / nx == ny - 1) m.mark_labeled_facet(3, e, 4);
    }
    m.finalize();
    test::log_capture quiet;
    file_t f;
    f.init(d / "flat.vmsh");
    f.write(m);
  }
  auto r = run_command(tarvek + " " + (d / "flat.vmsh") + " " + (d / "out.vmsh") + " 1:2");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Periodic zones 1 <-> 2, offset:   3.0000E+00   0.0000E+00   0.0000E+00\n"),
            std::string::npos)
      << r.out;
  mesh_t m;
  read_mesh(d / "out.vmsh", m);
  EXPECT_EQ(m.gdim, 3);
  EXPECT_EQ(m.nelv, nx * ny);
  // The slab's z sides, then the x pair: 2 x nelv + 2 x ny entries.
  EXPECT_EQ(m.periodic.size, 2 * nx * ny + 2 * ny);
  EXPECT_EQ(m.labeled_zones[0].size, 0);
  EXPECT_EQ(m.labeled_zones[1].size, 0);
  EXPECT_EQ(m.labeled_zones[2].size, nx);
  EXPECT_EQ(m.labeled_zones[3].size, nx);
  EXPECT_TRUE(elements_are_cubes(m, 1.0));
  // Periodic in x and z: the points of one y level share ids across x and z.
  std::set<int32_t> ids;
  for (int32_t e = 0; e < m.nelv; ++e)
    for (int v = 0; v < 8; ++v) ids.insert(m.elements[static_cast<size_t>(e)].e->point(v)->id());
  EXPECT_EQ(ids.size(), static_cast<size_t>(nx * (ny + 1)));
  m.reset_periodic_ids();
  EXPECT_TRUE(ids_name_one_position(m));
}

// An re2 file keeps the elements alone: the run says so, and the file read back holds no
// zone and no periodic pair.
// A pair two element layers apart joins a vertex to two images of the next, which vork stops
// on beyond the vertices: a vmsh output, which keeps the pair, is written with a warning naming
// the pair; one layer, three layers, a pair of a direction of one layer beside one of two (the
// second named), and an re2 or vtk output, which keep no pair, are written without it.
TEST(Tarvek, SaysWhatVorkStopsOnOfTheMeshItWrites) {
  test::scratch_dir d("tarvek_layers");
  const struct {
    int nx;
    const char* pairs;
    const char* out;
    const char* warned;  // the pair named, or none
  } rows[] = {
      {2, "'(1,2)'", "out.vmsh", "1 <-> 2"},     {1, "'(1,2)'", "out.vmsh", nullptr},
      {3, "'(1,2)'", "out.vmsh", nullptr},       {2, "'(3,4),(1,2)'", "out.vmsh", "1 <-> 2"},
      {2, "'(3,4)'", "out.vmsh", nullptr},       {2, "'(1,2)'", "out.re2", nullptr},
      {2, "'(1,2)'", "out.vtk", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.nx) + " layers in x, " + row.pairs + " into " + row.out);
    write_box(d / "box.vmsh", row.nx, 1, 2, 1.0);
    const std::string out = d / row.out;
    const auto r = run_command(tarvek + " " + (d / "box.vmsh") + " " + out + " " + row.pairs);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Wrote the mesh to " + out + "\n"), std::string::npos) << r.out;
    const std::string warning =
        std::string("*** WARNING: Periodic zones ") + (row.warned ? row.warned : "") +
        " are two element layers apart: " + out + " holds a mesh that vork stops on at a "
        "polynomial order above 1 (\"a periodic direction needs one, or at least three, element "
        "layers\"); mesh that direction with one layer, or with three or more";
    EXPECT_EQ(r.out.find("two element layers apart") != std::string::npos, row.warned != nullptr)
        << r.out;
    if (row.warned) EXPECT_NE(r.out.find(warning), std::string::npos) << r.out;
    fs::remove(out);
  }
}

TEST(Tarvek, AnRe2OutputWarnsOfWhatItDrops) {
  test::scratch_dir d("tarvek_re2");
  write_box(d / "box.vmsh", 2, 2, 2, 0.25);
  const std::string out = d / "out.re2";
  auto r = run_command(tarvek + " " + (d / "box.vmsh") + " " + out + " '(1,2),(5,6)'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("*** WARNING: An re2 file keeps no labeled zones and no periodic pairs: " +
                       out + " holds the elements only, without the pairs made here; name the "
                             "output .vmsh to keep them  ***\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Wrote the mesh to " + out + "\n"), std::string::npos) << r.out;
  mesh_t m;
  read_mesh(out, m);
  EXPECT_EQ(m.nelv, 8);
  EXPECT_EQ(m.periodic.size, 0);
  for (int z = 0; z < NUM_LABELED_ZONES; ++z)
    EXPECT_EQ(m.labeled_zones[static_cast<size_t>(z)].size, 0) << z + 1;
}

// An interrupt ends tarvek with 128 + its number whenever it comes: while it reads and matches
// (at the check before the write), inside its write (at the check after it, or by the 2 s
// grace or a second signal, from the handler), and leaves neither the output nor its temporary
// file; the last line says that nothing was written.
TEST(Tarvek, AnInterruptLeavesNoTemporaryAndSaysNothingWasWritten) {
  using test::signal_target;
  using test::signal_when;
  test::scratch_dir d("tarvek_interrupt");
  write_box(d / "box.vmsh", 30, 30, 30, 1.0 / 30);
  const std::string out = d / "out.vmsh";
  const signal_target self = signal_target::command;
  const struct {
    const char* what;
    std::vector<signal_when> when;
    int status;
  } rows[] = {
      {"SIGINT as it matches", {{"Reading", 1, SIGINT, self}}, 130},
      {"SIGINT as it writes", {{"Writing data", 1, SIGINT, self}}, 130},
      {"SIGINT twice as it writes",
       {{"Writing data", 1, SIGINT, self}, {"", 0, SIGINT, self}},
       130},
      {"SIGTERM as it writes", {{"Writing data", 1, SIGTERM, self}}, 143},
      {"SIGHUP as it writes", {{"Writing data", 1, SIGHUP, self}}, 129},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto r = test::run_signalled(
        "exec " + tarvek + " " + (d / "box.vmsh") + " " + out + " 1:2 3:4", d.path(), row.when);
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    EXPECT_FALSE(fs::exists(out));
    for (const auto& e : fs::directory_iterator(d.path()))
      EXPECT_EQ(e.path().filename().string().find(".tarvek-"), std::string::npos) << e.path();
    EXPECT_EQ(r.out.find("Wrote the mesh to"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Nothing was written to " + out + "\n"), std::string::npos) << r.err;
  }
  // Without a signal the same run writes the output.
  const auto r = run_command(tarvek + " " + (d / "box.vmsh") + " " + out + " 1:2 3:4");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(r.err.find("Nothing was written"), std::string::npos) << r.err;
}
