/*
 * Checks the particle snapshot writer by the text it leaves on disk: file names, header and digits
 * of a CSV snapshot, the split over numbered files, and the names refused at set-up. A test hands
 * a writer row-major tables from table(), reads the file back with slurp(), then compares the
 * whole text or counts pieces of it. Where files are written under relative names the process's
 * current folder matters, so in_scratch is declared ahead of the writers and outlives them.
 */
#include "lpt/lpt_output.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/scratch_dir.hpp"

using namespace vork;

namespace {

// A file that cannot be opened reads as an empty string, so a missing snapshot shows up as a text
// mismatch.
std::string slurp(const std::string& name) {
  std::ifstream in(name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Works inside a fresh folder, so relative names land there.
struct in_scratch {
  test::scratch_dir dir{"lpt_output"};
  // Set before the constructor body changes folder, so it holds the folder to return to.
  std::filesystem::path home = std::filesystem::current_path();
  in_scratch() { std::filesystem::current_path(dir.path()); }
  // The body runs before dir is destroyed, so the process has already left the folder by then.
  ~in_scratch() { std::filesystem::current_path(home); }
};

// One snapshot table of n particles: column j = (step, time, id, x, y, z, u, v, w[, d, rho]).
std::vector<double> table(int32_t ncols, int32_t n, double step, double t) {
  std::vector<double> a;
  for (int32_t j = 0; j < n; ++j) {
    const double id = j + 1;
    std::vector<double> col{step, t, id, 0.5 * id, -id, 0.25, 1.0, 0.0, -1.5, 1e-3, 1000.0};
    // Of the 11 values, ncols = 9 leaves out d and rho; more than 11 would run past the end of
    // col.
    a.insert(a.end(), col.begin(), col.begin() + ncols);
  }
  return a;
}

int32_t count(const std::string& text, const std::string& what) {
  int32_t c = 0;
  // The search resumes one character after a hit, so overlapping hits count too.
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++c;
  return c;
}

}  // namespace

TEST(ParticleOutput, CsvSnapshotsInOneFile) {
  in_scratch cwd;
  test::stdio_capture quiet;  // the writer's "Writing to" lines
  {
    lpt_output_t out;
    out.init("particles.csv", false, 0);
    EXPECT_EQ(out.ncols, 9);
    EXPECT_EQ(out.current_path(), "./particles_0.csv");
    EXPECT_FALSE(std::filesystem::exists("particles_0.csv"));  // nothing before a snapshot
    // The temporary table lives until the end of the full statement, so its pointer stays valid
    // throughout the call.
    out.write(table(9, 2, 3.0, 0.5).data(), 2);
    out.write(table(9, 1, 4.0, 0.75).data(), 1);
    EXPECT_EQ(out.snapshots_in_file, 2);
    EXPECT_EQ(out.file_index, 0);
  }
  EXPECT_EQ(slurp("particles_0.csv"),
            "tstep,time,particle_id,x,y,z,u,v,w\n"
            "3.0000000000000000,0.50000000000000000,1.0000000000000000,0.50000000000000000,"
            "-1.0000000000000000,0.25000000000000000,1.0000000000000000,0.0000000000000000,"
            "-1.5000000000000000\n"
            "3.0000000000000000,0.50000000000000000,2.0000000000000000,1.0000000000000000,"
            "-2.0000000000000000,0.25000000000000000,1.0000000000000000,0.0000000000000000,"
            "-1.5000000000000000\n"
            "4.0000000000000000,0.75000000000000000,1.0000000000000000,0.50000000000000000,"
            "-1.0000000000000000,0.25000000000000000,1.0000000000000000,0.0000000000000000,"
            "-1.5000000000000000\n");

  lpt_output_t out;
  out.init("out/inertial.csv", true, 0);
  EXPECT_EQ(out.ncols, 11);
  EXPECT_EQ(out.current_path(), "out/inertial_0.csv");
  // init and current_path have to work while the folder is still absent; it must exist by the
  // first write.
  std::filesystem::create_directory("out");
  out.write(table(11, 1, 1.0, 0.1).data(), 1);
  // Numbers carry 17 significant digits, so 0.1 shows the rounding of its double, while 1e-3 takes
  // the exponent form 0.1E-002.
  EXPECT_EQ(slurp("out/inertial_0.csv"),
            "tstep,time,particle_id,x,y,z,u,v,w,d,rho\n"
            "1.0000000000000000,0.10000000000000001,1.0000000000000000,0.50000000000000000,"
            "-1.0000000000000000,0.25000000000000000,1.0000000000000000,0.0000000000000000,"
            "-1.5000000000000000,0.10000000000000000E-002,1000.0000000000000\n");
}

TEST(ParticleOutput, FileNames) {
  struct row_t {
    const char* fname;
    int32_t index;
    const char* path;
  };
  // Trailing blanks are dropped, and the index goes before the last suffix: neither the dot in a.b
  // nor the one in run.v2 ends the name.
  const row_t rows[] = {
      {"particles.csv", 0, "./particles_0.csv"},
      {"out/particles.csv", 0, "out/particles_0.csv"},
      {"out/particles.csv", 12, "out/particles_12.csv"},
      {"a.b/p.csv   ", 3, "a.b/p_3.csv"},
      {"/abs/run.v2.csv", 1, "/abs/run.v2_1.csv"},
  };
  for (const row_t& r : rows) {
    lpt_output_t out;
    out.init(r.fname, false, 0);
    // The path follows file_index at the time of the call, so later files can be named without
    // writing any.
    out.file_index = r.index;
    EXPECT_EQ(out.current_path(), r.path) << r.fname;
  }
}

// Two snapshots per file over five: files 0, 1, 2 with 2, 2, 1 snapshots, each with its
// header; a file left from an earlier run is replaced, not appended to.
TEST(ParticleOutput, SnapshotsPerFile) {
  test::scratch_dir dir("lpt_output");
  test::stdio_capture quiet;
  {
    std::ofstream old(dir / "p_0.csv");
    old << "left from an earlier run\n";
  }
  lpt_output_t out;
  out.init(dir / "p.csv", false, 2);
  for (int s = 1; s <= 5; ++s) out.write(table(9, 3, s, 0.1 * s).data(), 3);
  EXPECT_EQ(out.file_index, 2);
  const int32_t blocks[] = {2, 2, 1};
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    const std::string text = slurp(dir / ("p_" + std::to_string(f) + ".csv"));
    // Searching backwards from position 0 can match nowhere but at the very start of the text.
    EXPECT_EQ(text.rfind("tstep,time,particle_id,x,y,z,u,v,w\n", 0), 0u);
    EXPECT_EQ(count(text, "tstep"), 1);
    // One header line plus three rows per snapshot: 7 lines for two snapshots, 4 for one.
    EXPECT_EQ(count(text, "\n"), 1 + 3 * blocks[f]);
    EXPECT_EQ(count(text, "earlier"), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "p_3.csv"));

  // A snapshot without particles: the header, no rows.
  lpt_output_t empty;
  empty.init(dir / "e.csv", true, 0);
  empty.write(nullptr, 0);
  EXPECT_EQ(slurp(dir / "e_0.csv"), "tstep,time,particle_id,x,y,z,u,v,w,d,rho\n");
}

TEST(ParticleOutput, SuffixesRefused) {
  test::scratch_dir dir("lpt_output");
  // The match is case-sensitive and looks at the end of the name, so p.CSV and p.csv.txt are both
  // refused.
  for (const char* name : {"p.dat", "particles", "p.CSV", "p.csv.txt"}) {
    lpt_output_t out;
    EXPECT_FATAL(out.init(dir / name, false, 0),
                 "lpt output_filename must end in .csv, .h5, or .hdf5");
  }
  // No HDF5 here: the run stops at set-up, and an earlier file of the name survives.
  for (const char* suffix : {"h5", "hdf5"}) {
    SCOPED_TRACE(suffix);
    const std::string kept = dir / (std::string("p_0.") + suffix);
    {
      // The inner scope closes the stream, so the text is on disk before init meets the file.
      std::ofstream old(kept);
      old << "precious\n";
    }
    lpt_output_t out;
    EXPECT_FATAL(out.init(dir / (std::string("p.") + suffix), false, 0),
                 "Vork needs to be built with HDF5 support");
    EXPECT_EQ(slurp(kept), "precious\n");
    // The format is chosen from the suffix before the stop, so the flag is set although init
    // failed.
    EXPECT_TRUE(out.use_hdf5);
    lpt_output_t fresh;
    EXPECT_FATAL(fresh.init(dir / (std::string("q.") + suffix), true, 0),
                 "Vork needs to be built with HDF5 support");
    // With no earlier file of that name, the refused set-up must not leave a new one behind.
    EXPECT_FALSE(std::filesystem::exists(dir / (std::string("q_0.") + suffix)));
  }
  lpt_output_t out;
  out.free();  // never initialised
  // A writer can be initialised after free, and the second free has to reset the fields set here.
  out.init(dir / "p.csv", true, 4);
  out.free();
  EXPECT_EQ(out.fname, "");
  EXPECT_EQ(out.ncols, 0);
  EXPECT_EQ(out.snapshots_per_file, 0);
  EXPECT_EQ(out.file.file_type(), nullptr);
}
