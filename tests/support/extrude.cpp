/*
 * Turns a flat mesh into one layer of hexahedra by combining three views of the same input: the
 * mesh reader's result for zones, periodic pairs and curves, the raw corner coordinates from the
 * rea text, and the vertex ids from its map. These are gathered into one re2 description and
 * written in one go, followed by a map unless the vertices are snapped. The views are matched by
 * element position alone, so they must list the elements in the same order.
 */
#include "support/extrude.hpp"

#include <mpi.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "comm/comm.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "io/file.hpp"
#include "mesh/mesh.hpp"
#include "support/box_mesh_split.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"
#include "support/re2_file_bytes.hpp"

namespace vork::test {

namespace {

// Mesh facet (from 0) -> file face (from 1).
constexpr int file_face[6] = {4, 2, 1, 3, 5, 6};
// Mesh vertex j is file vertex file_vertex[j] (both from 0).
constexpr int file_vertex[4] = {0, 1, 3, 2};

// Vertex ids of the flat mesh; nids is also the shift that gives the top layer its own ids.
struct map2d_t {
  int32_t nids = 0;
  std::vector<std::array<int32_t, 4>> ids;  // per element, mesh vertex order
};

map2d_t read_map(const std::string& name, int32_t nel) {
  std::ifstream in(name);
  if (!in) vork_error("extrusion: cannot read " + name);
  std::string line;
  std::getline(in, line);
  map2d_t m;
  std::istringstream(line) >> m.nids >> m.nids;  // element count, then id count
  m.ids.resize(static_cast<size_t>(nel));
  for (auto& e : m.ids) {
    int32_t part = 0;
    in >> part >> e[0] >> e[1] >> e[2] >> e[3];
  }
  // A failed read leaves the stream failed, so one test after the loop catches a shortage in any
  // row.
  if (!in) vork_error("extrusion: short map " + name);
  return m;
}

// The raw corner coordinates of the mesh section, file vertex order.
std::vector<re2_el_t> read_corners(const std::string& name) {
  std::ifstream in(name);
  std::string line;
  // Stops at the section title, so the next line holds the element count. If the title is absent,
  // the stream has failed and nel stays 0, which ends in the error below.
  while (std::getline(in, line) && line.find("MESH DATA") == std::string::npos) {
  }
  std::getline(in, line);
  int32_t nel = 0;
  std::istringstream(line) >> nel;
  std::vector<re2_el_t> els(static_cast<size_t>(nel));
  for (re2_el_t& e : els) {
    std::getline(in, line);  // the element's header
    // An element has one line of four x values, then one line of four y values.
    for (auto* c : {&e.x, &e.y}) {
      std::getline(in, line);
      std::istringstream row(line);
      for (int k = 0; k < 4; ++k) row >> (*c)[static_cast<size_t>(k)];
    }
  }
  if (!in) vork_error("extrusion: short mesh section in " + name);
  return els;
}

void write_one_rank(const std::string& rea, const std::string& re2, const extrude_options& opt) {
  mesh_t m2;
  {
    log_capture quiet;
    file_t f;
    f.init(rea);
    f.read(m2);
    quiet.finish();
  }
  if (m2.gdim != 2) vork_error("extrusion: " + rea + " is not two-dimensional");
  const int32_t nel = m2.nelv;
  const std::vector<re2_el_t> flat = read_corners(rea);
  const map2d_t map = read_map(filename_chsuffix(rea, "map"), nel);

  re2_spec_t s;
  s.tag = "#v002";
  s.gdim = 3;
  s.els.resize(static_cast<size_t>(nel));
  for (int32_t e = 0; e < nel; ++e) {
    re2_el_t& h = s.els[static_cast<size_t>(e)];
    for (int k = 0; k < 4; ++k) {
      double x = flat[static_cast<size_t>(e)].x[static_cast<size_t>(k)];
      double y = flat[static_cast<size_t>(e)].y[static_cast<size_t>(k)];
      if (opt.snap) {
        // The first appearance of the vertex: its map id, near it.
        const int32_t id = map.ids[static_cast<size_t>(e)][static_cast<size_t>(file_vertex[k])];
        bool found = false;
        // The search includes element e itself, so at the latest the corner finds itself at
        // distance 0 and keeps its coordinates.
        for (int32_t o = 0; o <= e && !found; ++o)
          for (int j = 0; j < 4 && !found; ++j) {
            // file_vertex swaps 2 and 3 and is its own inverse, so it also turns a file corner
            // into its place in the map's mesh order.
            if (map.ids[static_cast<size_t>(o)][static_cast<size_t>(file_vertex[j])] != id) continue;
            const double ox = flat[static_cast<size_t>(o)].x[static_cast<size_t>(j)];
            const double oy = flat[static_cast<size_t>(o)].y[static_cast<size_t>(j)];
            // One id may stand at places far apart; the distance test keeps those from collapsing
            // onto each other.
            if (std::hypot(ox - x, oy - y) < 1e-4) {
              x = ox;
              y = oy;
              found = true;
            }
          }
      }
      // Corner 2, for example, fills slots 2 and 6, with z = 0 and z = lz.
      for (int top = 0; top < 2; ++top) {
        h.x[static_cast<size_t>(k + 4 * top)] = x;
        h.y[static_cast<size_t>(k + 4 * top)] = y;
        h.z[static_cast<size_t>(k + 4 * top)] = top * opt.lz;
      }
    }
  }

  // Curved sides: edge k of the 2-D element is edge k at the bottom and k + 4 at the top.
  std::vector<re2_rec_t> curves;
  static const char* const type_name[5] = {"", "s", "e", "C", "m"};
  for (const struct_curve_t& c : m2.curve.curve_el)
    for (int k = 0; k < 4; ++k) {
      const int32_t t = c.curve_type[k];
      // Type 0 and types beyond the name table give no record.
      if (t <= 0 || t > 4) continue;
      for (int top = 0; top < 2; ++top) {
        // Elements and edges count from 1 in the file: k = 2 gives edge 3 at the bottom and 7 at
        // the top.
        re2_rec_t r{double(c.el_idx + 1), double(k + 1 + 4 * top), {}, type_name[t]};
        for (int q = 0; q < 5; ++q) r.data[static_cast<size_t>(q)] = c.curve_data[k][q];
        if (t == 4) r.data[2] = top * opt.lz;  // a midpoint lies in its layer
        curves.push_back(r);
      }
    }
  s.curves = curves;

  std::vector<re2_rec_t> bcs;
  for (int32_t e = 0; e < nel; ++e)
    for (int32_t f = 0; f < 4; ++f) {
      // Labeled zones are stored negated: a facet type of -3 gives label 3, while zero or positive
      // types write no record here.
      const int16_t label = static_cast<int16_t>(-m2.facet_type[static_cast<size_t>(f + 4 * e)]);
      if (label > 0) bcs.push_back({double(e + 1), double(file_face[f]), {0, 0, 0, 0, double(label)}, "MSH"});
    }
  for (int32_t i = 0; i < m2.periodic.size; ++i) {
    const tuple_i4_t& a = m2.periodic.facet_el[static_cast<size_t>(i)];
    const tuple_i4_t& b = m2.periodic.p_facet_el[static_cast<size_t>(i)];
    bcs.push_back({double(a.x[1] + 1), double(file_face[a.x[0]]),
                   {double(b.x[1]), double(file_face[b.x[0]]), 0, 0, 0}, "P"});
  }
  for (int32_t e = 0; e < nel; ++e) {
    bcs.push_back({double(e + 1), 5, {double(e + 1), 6, 0, 0, 0}, "P"});
    bcs.push_back({double(e + 1), 6, {double(e + 1), 5, 0, 0, 0}, "P"});
  }
  s.bcs = bcs;
  write_file_bytes(re2, re2_bytes(s));

  const std::string map_name = filename_chsuffix(re2, "map");
  if (opt.snap) {
    // Removes a map left beside re2 by an earlier run, which would not belong to the snapped mesh.
    std::remove(map_name.c_str());
    return;
  }
  std::ofstream out(map_name);
  out << nel << " " << 2 * map.nids << " 0 0 0 0 0\n";
  for (int32_t e = 0; e < nel; ++e) {
    const auto& v = map.ids[static_cast<size_t>(e)];
    out << 0;
    for (int top = 0; top < 2; ++top)
      for (int j = 0; j < 4; ++j) out << " " << v[static_cast<size_t>(j)] + top * map.nids;
    out << "\n";
  }
}

}  // namespace

void extrude_nek_z(const std::string& rea, const std::string& re2, extrude_options opt) {
  ensure_mpi_types();
  on_ranks(1, [&] { write_one_rank(rea, re2, opt); });
  // Holds all ranks until the files are written, so a caller may read them right after.
  MPI_Barrier(vork_comm);
}

}  // namespace vork::test
