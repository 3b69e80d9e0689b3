#pragma once
// re2 files written byte by byte for the reader tests: the header of any version, the element
// records in single or double precision, and optional curve and boundary sections. Also a box
// of unit cubes (squares in 2-D) in file vertex order, and the record datatypes built once
// (support/mpi_types_once).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../support/log_capture.hpp"
#include "../support/mpi_types_once.hpp"
#include "../support/test_data.hpp"
#include "comm/mpi_types.hpp"
#include "common/format.hpp"
#include "io/file.hpp"
#include "mesh/mesh.hpp"

namespace vork::test {

/// One element in file vertex order (4 vertices in 2-D, 8 in 3-D).
struct re2_el_t {
  std::array<double, 8> x{}, y{}, z{};
};

/// A curve or boundary record: element, edge or face, five values, the type text.
struct re2_rec_t {
  double elem = 0, zone = 0;
  std::array<double, 5> data{};
  std::string type;
};

struct re2_spec_t {
  std::string tag = "#v002";
  int32_t gdim = 3;
  std::vector<re2_el_t> els;
  std::optional<std::vector<re2_rec_t>> curves = std::vector<re2_rec_t>{};
  std::optional<std::vector<re2_rec_t>> bcs = std::vector<re2_rec_t>{};
  float test = 6.54321f;
  std::optional<int32_t> nelgv;  // header count when not the number of elements
  // The header's first count (all elements, solid ones after the fluid ones) when not nelgv.
  std::optional<int32_t> nelgt;
};

class byte_sink_t {
 public:
  template <class T>
  void put(T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    s.append(b, sizeof(T));
  }
  void text(const std::string& t, size_t n) {
    std::string f = t;
    f.resize(n, ' ');
    s += f;
  }
  std::string s;
};

/// The bytes of the file `spec` describes.
inline std::string re2_bytes(const re2_spec_t& spec) {
  const bool dp = spec.tag != "#v001";
  const int32_t nel = spec.nelgv.value_or(static_cast<int32_t>(spec.els.size()));
  const int32_t nelt = spec.nelgt.value_or(nel);
  std::string hdr = spec.tag;
  if (spec.tag == "#v004")
    hdr += fmt_int(nelt, 16) + fmt_int(spec.gdim, 3) + fmt_int(nel, 16) + fmt_int(0, 4);
  else
    hdr += fmt_int(nelt, 9) + fmt_int(spec.gdim, 3) + fmt_int(nel, 9);
  hdr += " written by a test";
  byte_sink_t b;
  b.text(hdr, 80);
  b.put(spec.test);
  const int nv = spec.gdim == 3 ? 8 : 4;
  const auto real = [&](double v) {
    if (dp) b.put(v);
    else b.put(static_cast<float>(v));
  };
  for (const re2_el_t& e : spec.els) {
    real(1.0);
    for (int k = 0; k < nv; ++k) real(e.x[k]);
    for (int k = 0; k < nv; ++k) real(e.y[k]);
    if (spec.gdim == 3)
      for (int k = 0; k < nv; ++k) real(e.z[k]);
  }
  const auto section = [&](const std::optional<std::vector<re2_rec_t>>& recs) {
    if (!recs) return;
    if (dp) b.put(static_cast<double>(recs->size()));
    else b.put(static_cast<int32_t>(recs->size()));
    for (const re2_rec_t& r : *recs) {
      if (dp) {
        b.put(r.elem);
        b.put(r.zone);
      } else {
        b.put(static_cast<int32_t>(r.elem));
        b.put(static_cast<int32_t>(r.zone));
      }
      for (double v : r.data) real(v);
      b.text(r.type, dp ? 8 : 4);
    }
  };
  section(spec.curves);
  if (spec.curves) section(spec.bcs);
  return b.s;
}

inline void write_file_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// A box of nx x ny (x nz) unit elements, x fastest, file vertex order (counter-clockwise
/// in each layer).
inline std::vector<re2_el_t> box_elements(int nx, int ny, int nz) {
  std::vector<re2_el_t> els;
  const double cx[4] = {0, 1, 1, 0}, cy[4] = {0, 0, 1, 1};
  for (int k = 0; k < (nz > 0 ? nz : 1); ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        re2_el_t e;
        for (int v = 0; v < 8; ++v) {
          e.x[v] = i + cx[v % 4];
          e.y[v] = j + cy[v % 4];
          e.z[v] = nz > 0 ? k + (v < 4 ? 0 : 1) : 0.0;
        }
        els.push_back(e);
      }
  return els;
}

/// "P" records pairing the opposite sides of an nx x ny x nz box of box_elements in x, y and z
/// (file faces 4 and 2 in x, 1 and 3 in y, 5 and 6 in z), both directions of every pair; only
/// in the directions `dirs` selects.
inline std::vector<re2_rec_t> periodic_box_bcs(int nx, int ny, int nz,
                                               std::array<bool, 3> dirs = {true, true, true}) {
  std::vector<re2_rec_t> b;
  const auto el = [&](int i, int j, int k) { return double(1 + i + nx * (j + ny * k)); };
  const auto pair = [&](double e, double f, double pe, double pf) {
    b.push_back({e, f, {pe, pf, 0, 0, 0}, "P"});
    b.push_back({pe, pf, {e, f, 0, 0, 0}, "P"});
  };
  for (int k = 0; k < nz && dirs[0]; ++k)
    for (int j = 0; j < ny; ++j) pair(el(0, j, k), 4, el(nx - 1, j, k), 2);
  for (int k = 0; k < nz && dirs[1]; ++k)
    for (int i = 0; i < nx; ++i) pair(el(i, 0, k), 1, el(i, ny - 1, k), 3);
  for (int j = 0; j < ny && dirs[2]; ++j)
    for (int i = 0; i < nx; ++i) pair(el(i, j, 0), 5, el(i, j, nz - 1), 6);
  return b;
}

/// A 3 x 2 x 2 box with curve records of two kinds and boundary records of every sort: an
/// explicit label, kinds W, V and O, and "P" pairs joining x-min and x-max.
inline re2_spec_t decorated_box() {
  re2_spec_t s;
  s.els = box_elements(3, 2, 2);
  s.curves = std::vector<re2_rec_t>{{2, 1, {0.5, 0, 0, 0, 0}, "C"},
                                    {7, 5, {0.1, 0.2, 0.3, 0, 0}, "m"},
                                    {12, 9, {1.5, 2.5, 0.25, 0, 0}, "m"},
                                    {5, 3, {-0.75, 0, 0, 0, 0}, "C"}};
  std::vector<re2_rec_t> b = {{1, 5, {0, 0, 0, 0, 2}, "EXO"},
                              {10, 6, {}, "V"},
                              {12, 3, {}, "O"}};
  for (double e : {1.0, 2.0, 3.0}) b.push_back({e, 1, {}, "W"});
  for (double e : {1.0, 4.0, 7.0, 10.0}) {
    b.push_back({e, 4, {e + 2, 2, 0, 0, 0}, "P"});
    b.push_back({e + 2, 2, {e, 4, 0, 0, 0}, "P"});
  }
  s.bcs = b;
  return s;
}

/// Every element's vertices as (id, x, y, z), element by element, in mesh order.
inline std::vector<std::array<double, 4>> vertices(const mesh_t& m) {
  std::vector<std::array<double, 4>> v;
  for (int32_t e = 0; e < m.nelv; ++e)
    for (int k = 0; k < m.npts; ++k) {
      const point_t& p = *m.elements[static_cast<size_t>(e)].e->point(k);
      v.push_back({static_cast<double>(p.id()), p.x[0], p.x[1], p.x[2]});
    }
  return v;
}

/// Number of distinct point ids the elements use.
inline int32_t distinct_ids(const mesh_t& m) {
  std::set<int32_t> ids;
  for (const auto& v : vertices(m)) ids.insert(static_cast<int32_t>(v[0]));
  return static_cast<int32_t>(ids.size());
}

/// The facets of labeled zone `label` (finalized mesh).
inline std::vector<tuple_i4_t> zone(const mesh_t& m, int label) {
  return m.labeled_zones[static_cast<size_t>(label - 1)].facet_el;
}

/// What one read through the file front end printed and logged.
struct read_output_t {
  std::string out;  // standard output
  std::string log;
};
template <class T>
read_output_t read_captured(const std::string& path, T& data) {
  log_capture log;
  stdio_capture out;
  file_t f;
  f.init(path);
  f.read(data);
  read_output_t r;
  r.out = out.finish().out;
  r.log = log.finish();
  return r;
}

}  // namespace vork::test
