// Writes a small valid input of every fuzz target into DIR/<target>/, with our own writers
// where there is one and byte by byte otherwise: ./fuzz_seeds DIR (scripts/fuzz adds the
// shipped nek5000 files and example cases).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "box_mesh.hpp"
#include "common/vork.hpp"
#include "io/file.hpp"
#include "mesh/mesh.hpp"

namespace {

// Output root, set from the command line before the first put.
std::string dir;

// Creates the target's folder on demand; a seed of the same name is overwritten.
void put(const std::string& target, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(dir + "/" + target);
  std::ofstream(dir + "/" + target + "/" + name, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Binary mode keeps the bytes exact; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Appends the bytes of v as they lie in memory, in the host's byte order. The argument's type
// alone sets the width, which is why callers spell out uint32_t{2} or cast to float.
template <class T>
void raw(std::string& s, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  s.append(b, sizeof(T));
}

// A two-dimensional fld file of 2 elements, lx = ly = 2, with coordinates and pressure.
std::string fld_bytes() {
  // Room for a 132-character header and the terminating NUL.
  char hdr[133];
  // The 4 after the tag is the bytes per value, matching the floats written below; then come 2 x 2
  // x 1 points and 2 elements. XP announces coordinates followed by pressure, so the data loops
  // must keep that order.
  std::snprintf(hdr, sizeof(hdr), "%-4s %1d %2d %2d %2d %10d %10d %20s %9d %6d %6d %-10s", "#std",
                4, 2, 2, 1, 2, 2, "0.1500000000000E+01", 0, 1, 1, "XP");
  std::string s(hdr);
  // The fields fill 93 characters; blanks bring the header to its fixed 132, where the binary part
  // begins.
  s.resize(132, ' ');
  // The fld format's byte-order mark: a reader compares it to tell whether to swap bytes.
  raw(s, 6.54321f);
  // The global element numbers, from 1, as 4-byte integers.
  for (int32_t id : {1, 2}) raw(s, id);
  // Per element, all x and then all y. Element 0 gets x = 0 1 0 1 and y = 0 0 1 1; element 1 gets
  // x = 1 2 1 2 and the same y, so two unit squares lie side by side.
  for (int e = 0; e < 2; ++e)
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 4; ++i) raw(s, static_cast<float>(c == 0 ? e + i % 2 : i / 2));
  // Pressure, four values per element: 0 to 3, then 4 to 7. The file comes to 132 + 4 + 8 + 64 +
  // 32 = 240 bytes.
  for (int i = 0; i < 8; ++i) raw(s, static_cast<float>(i));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  dir = argv[1];
  std::filesystem::create_directories(dir);
  vork::vork_init();
  {
    // The block destroys the mesh before vork_finalize runs.
    vork::mesh_t m;
    vork::fuzz::box_mesh(m);
    for (const char* suffix : {"vmsh", "re2"}) {
      // The suffix picks the writer. The box is written to the root of dir, copied into the
      // target's folder as bytes and then removed, so that only the seeds remain.
      const std::string p = dir + "/box." + suffix;
      vork::file_t f;
      f.init(p);
      f.write(m);
      put(std::string("fuzz_") + suffix, std::string("box.") + suffix, slurp(p));
      std::filesystem::remove(p);
    }
  }
  const std::string fld = fld_bytes();
  // This input begins with "#std", so fuzz_fld finds no series part and reads in.f00000 directly.
  put("fuzz_fld", "plain", fld);
  // Here the text before "#std" becomes in.nek5000. Its template with file 0 and step 0 gives
  // in0.f00000, a name that fuzz_fld writes.
  put("fuzz_fld", "series",
      "filetemplate:         in%01d.f%05d\nfirsttimestep:     0\nnumtimesteps:     1\n" + fld);
  // Binary STL: an 80-byte header, a 4-byte triangle count, then 50 bytes per triangle (12 floats
  // and a 2-byte attribute), here 184 bytes in all.
  std::string stl(80, ' ');
  raw(stl, uint32_t{2});
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < 12; ++k) raw(stl, static_cast<float>(k % 3 == t ? 1 : 0));
    raw(stl, uint16_t{0});
  }
  put("fuzz_stl", "two", stl);
  // The leading byte is the one fuzz_csv decodes: 7 is odd, so a vector, of size 1 + (7 >> 1) % 16
  // = 4, matching the four values.
  put("fuzz_csv", "vector", "\x07" "x,y,z,w\n1.0, 2.0, 3.0, 4.0\n");
  // 2 | 16 = 18 is even, so a matrix: 1 + 9 % 8 = 2 rows and 1 + 1 % 8 = 2 columns, as in the
  // text.
  put("fuzz_csv", "matrix", std::string(1, static_cast<char>(2 | (1 << 4))) + "a,b\n1,2\n3,4\n");
  // The leading byte 2 asks fuzz_map for 2 elements and, with bit 64 clear, 4 vertices each. The
  // two rows share vertices 2 and 3, which leaves six distinct ones.
  put("fuzz_map", "two", std::string(1, 2) + "2 6 1 2 1 1 1\n0 1 2 4 3\n1 2 5 3 6\n");
  // Cases on the target's own box.vmsh (faces: zones 1 to 6), one per component type, so that
  // mutations start from settings every component reads.
  const std::string base =
      R"({"case": {"mesh_file": "box.vmsh", "output_checkpoints": false,
      "output_directory": "out", "time": {"end_time": 0.02, "timestep": 0.01},
      "numerics": {"time_order": 2, "polynomial_order": 2, "dealias": false},
      "point_zones": [{"name": "corner", "geometry": "box", "x_bounds": [0.0, 1.0],
                       "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0], "full_elements": true}],
      "fluid": {"scheme": "pnpn", "Re": 10.0, "output_control": "never",
        "initial_condition": {"type": "uniform", "value": [1.0, 0.0, 0.0]},
        "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                            "absolute_tolerance": 1e-9},
        "pressure_solver": {"type": "gmres", "preconditioner": {"type": "jacobi"},
                            "absolute_tolerance": 1e-8},
        "boundary_conditions": [{"type": "velocity_value", "zone_indices": [1],
                                 "value": [1.0, 0.0, 0.0]},
                                {"type": "normal_outflow", "zone_indices": [2]},
                                {"type": "no_slip", "zone_indices": [3, 4, 5, 6]}]},
      "simulation_components": [)";
  // Pairs of seed name and JSON object. An entry may lean on the base case: field_subsampler names
  // the point zone "corner" declared there, so rename both together.
  const char* components[][2] = {
      {"probes", R"({"type": "probes", "fields": ["u", "p"], "output_file": "probes.csv",
          "compute_control": "tsteps", "compute_value": 1, "points": [{"type": "line",
          "start": [0.5, 0.5, 0.5], "end": [1.5, 1.5, 1.5], "amount": 3}, {"type": "circle",
          "center": [1.0, 1.0, 1.0], "normal": [0.0, 0.0, 1.0], "radius": 0.5, "amount": 4,
          "axis": "x"}, {"type": "points", "coordinates": [1.0, 1.0, 1.0]}]})"},
      {"boundary_operation", R"({"type": "boundary_operation", "field_name": "u",
          "zone_indices": [1, 2], "operations": ["integral", "average", "min", "max"],
          "output_filename": "bop.csv"})"},
      {"boundary_flux", R"({"type": "boundary_flux", "field_names": ["u", "v", "w"],
          "zone_indices": [2]})"},
      {"force_torque", R"({"type": "force_torque", "zone_id": 3, "center": [1.0, 1.0, 1.0],
          "scale": 2.0, "long_print": true})"},
      {"fluid_stats", R"({"type": "fluid_stats", "avg_direction": "xy", "set_of_stats": "basic",
          "start_time": 0.0, "output_control": "simulationtime", "output_value": 0.01})"},
      {"fluid_sgs_stats", R"({"type": "fluid_sgs_stats", "nut_field": "nut"})"},
      {"scalar_stats", R"({"type": "scalar_stats", "field": "s", "avg_direction": "z"})"},
      {"scalar_sgs_stats", R"({"type": "scalar_sgs_stats", "field": "s",
          "alphat": {"nut_dependency": true, "Pr_t": 0.7, "nut_field": "nut"}})"},
      {"user_stats", R"({"type": "user_stats", "fields": ["u", "p"], "avg_direction": "none"})"},
      {"spatial_average", R"({"type": "spatial_average", "fields": ["u"],
          "avg_direction": "yz"})"},
      {"field_writer", R"({"type": "field_writer", "fields": ["u", "p"],
          "output_filename": "fw", "output_precision": "double"})"},
      {"gradient", R"({"type": "gradient", "field": "p"})"},
      {"weak_gradient", R"({"type": "weak_gradient", "field": "u"})"},
      {"derivative", R"({"type": "derivative", "field": "u", "direction": "y"})"},
      {"curl", R"({"type": "curl", "fields": ["u", "v", "w"]})"},
      {"divergence", R"({"type": "divergence", "fields": ["u", "v", "w"]})"},
      {"lambda2", R"({"type": "lambda2"})"},
      {"spectral_error", R"({"type": "spectral_error"})"},
      {"field_subsampler", R"({"type": "field_subsampler", "source_fields": ["u"],
          "polynomial_order": 1, "point_zone": "corner"})"},
      {"les_model", R"({"type": "les_model", "model": "smagorinsky", "c_s": 0.17})"},
      {"lagrangian_particles", R"({"type": "lagrangian_particles", "inertia": false,
          "coordinates": [0.5, 0.5, 0.5, 1.5, 1.5, 1.5], "snapshots_per_file": 2})"},
      {"data_streamer", R"({"type": "data_streamer", "fields": ["u"]})"},
  };
  // base stops inside the open simulation_components array; "]}}" closes the array, the case and
  // the outer object.
  for (const auto& [name, entry] : components)
    put("fuzz_case", std::string("component_") + name, base + entry + "]}}");
  // A bare case with a clock and one named constant, without mesh or fluid.
  put("fuzz_case", "clock",
      "{\"case\": {\"time\": {\"end_time\": 1.0, \"timestep\": 0.1},"
      " \"constants\": [{\"name\": \"a\", \"value\": 2}]}}");
  vork::vork_finalize();
  return 0;
}
