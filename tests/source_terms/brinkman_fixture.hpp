#pragma once
// A box for the Brinkman tests: registries, a velocity, a folder of the test's own, an fld
// sample of twelve scalars and binary STL cubes (written by rank 0; every helper collective).
#include <mpi.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "io/stl_file_fixture.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "source_terms/source_term_fixture.hpp"
#include "support/mpi_types_once.hpp"

namespace vork::test {


struct brinkman_box {
  source_box b;
  std::string dir;
  explicit brinkman_box(const char* name) {
    ensure_mpi_types();
    dir = std::string("brinkman_io_") + name;
    if (pe_rank == 0) {
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
    }
    MPI_Barrier(vork_comm);
    b.velocity([](double x, double, double) { return 1.0 + x; },
               [](double, double y, double) { return y; },
               [](double, double, double) { return 0.0; });
  }
  ~brinkman_box() { vork_point_zone_registry.free(); }
  std::unique_ptr<source_term_t> make(json_file entry) {
    std::unique_ptr<source_term_t> slot;
    entry["type"] = "brinkman";
    source_term_factory(slot, entry, b.rhs3, b.coef, "fluid");
    return slot;
  }
  const field_t& chi() const { return vork_registry.get_field_by_name("brinkman_indicator"); }
  const field_t& K() const { return vork_registry.get_field_by_name("brinkman_permeability"); }
  // An fld sample of scalars s1..s12, scalar k = k x, on this mesh.
  std::string scalar_file() {
    const int32_t n = b.n;
    fld_file_data_t d;
    fld_mesh_of(b, d);
    d.n_scalars = 12;
    d.s.resize(12);
    for (int k = 0; k < 12; ++k) {
      d.s[k].init(n);
      for (int32_t i = 0; i < n; ++i) d.s[k].x()[i] = (k + 1) * 0.01 * b.ch.dof.x[i];
    }
    file_t f;
    f.init(dir + "/ind.fld", std::nullopt, 8);
    f.write(d, 0.0);
    return dir + "/ind0.fld";  // the series; "file_index" picks the sample
  }
  // The cube [lo, hi]^3 as 12 triangles, normals outward.
  std::string cube_stl(const char* name, float lo, float hi, int ntri = 12) {
    const auto v = [&](int i, int j, int k) {
      return stl_vertex_t{i ? hi : lo, j ? hi : lo, k ? hi : lo};
    };
    std::vector<stl_tri_bytes_t> t;
    const auto quad = [&](stl_vertex_t a, stl_vertex_t b2, stl_vertex_t c,
                          stl_vertex_t d) {  // counter-clockwise seen from outside
      t.push_back({a, b2, c});
      t.push_back({a, c, d});
    };
    quad(v(0, 0, 0), v(0, 1, 0), v(1, 1, 0), v(1, 0, 0));  // z = lo
    quad(v(0, 0, 1), v(1, 0, 1), v(1, 1, 1), v(0, 1, 1));  // z = hi
    quad(v(0, 0, 0), v(1, 0, 0), v(1, 0, 1), v(0, 0, 1));  // y = lo
    quad(v(0, 1, 0), v(0, 1, 1), v(1, 1, 1), v(1, 1, 0));  // y = hi
    quad(v(0, 0, 0), v(0, 0, 1), v(0, 1, 1), v(0, 1, 0));  // x = lo
    quad(v(1, 0, 0), v(1, 1, 0), v(1, 1, 1), v(1, 0, 1));  // x = hi
    t.resize(static_cast<size_t>(ntri));
    const std::string path = dir + "/" + name;
    if (pe_rank == 0) write_bytes(path, stl_bytes("cube", t));
    MPI_Barrier(vork_comm);
    return path;
  }
};

// The distance of p outside the cube [lo, hi]^3 (0 inside).
inline double cube_distance(double x, double y, double z, double lo, double hi) {
  double s = 0.0;
  for (const double c : {x, y, z}) {
    const double d = c < lo ? lo - c : (c > hi ? c - hi : 0.0);
    s += d * d;
  }
  return std::sqrt(s);
}


}  // namespace vork::test
