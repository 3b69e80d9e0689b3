#pragma once
// rea files written line by line for the reader tests: the sections a mesh read goes through,
// elements from box_elements, curve lines and boundary lines.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "../support/re2_file_bytes.hpp"
#include "common/format.hpp"
#include "io/format/re2_file.hpp"
#include "mesh/hex.hpp"
#include "mesh/quad.hpp"

namespace vork::test {

// One boundary line: code, element, face, then up to four more numbers.
struct rea_bc_t {
  std::string code;  // empty: the default of an absent face (below)
  std::vector<double> data;  // after element and face
};

struct rea_spec_t {
  int32_t gdim = 3;
  std::vector<re2_el_t> els;
  std::vector<std::string> curves;  // whole curve lines
  // Per element, per file face; absent faces get "E" where another element shares the face,
  // as in a real file, and the ignored code "w" elsewhere.
  std::vector<std::vector<rea_bc_t>> bcs;
  bool mesh_in_re2 = false;
  std::vector<std::string> raw_bc_lines;  // replaces the generated boundary lines when set
};

inline std::string rea_num(double v) { return strf("%14.6E", v); }

// The dimension of the elements written: 2 or 3. A header of another dimension (a bad file)
// still comes with hexahedra, so that every face index stays in range.
inline int rea_element_dim(const rea_spec_t& s) { return s.gdim == 2 ? 2 : 3; }

// The sorted vertex coordinates of file face k (from 0) of element e.
inline std::vector<std::array<double, 3>> rea_face(const rea_spec_t& s, int32_t e, int k) {
  static constexpr int file_vertex[8] = {0, 1, 3, 2, 4, 5, 7, 6};
  const int32_t f = nek_facet_map[static_cast<size_t>(k)];
  const bool hex = rea_element_dim(s) == 3;
  std::vector<std::array<double, 3>> v;
  for (int j = 0; j < (hex ? 4 : 2); ++j) {
    const int n = file_vertex[hex ? hex_t::face_nodes[f][j] : quad_t::face_nodes[f][j]];
    v.push_back({s.els[e].x[n], s.els[e].y[n], hex ? s.els[e].z[n] : 0.0});
  }
  std::sort(v.begin(), v.end());
  return v;
}

// "E" where another element has face k of element e, "w" where none has.
inline std::string rea_default_code(const rea_spec_t& s, int32_t e, int k) {
  const auto mine = rea_face(s, e, k);
  for (int32_t o = 0; o < static_cast<int32_t>(s.els.size()); ++o)
    for (int j = 0; o != e && j < 2 * rea_element_dim(s); ++j)
      if (rea_face(s, o, j) == mine) return "E";
  return "w";
}

inline std::string rea_text(const rea_spec_t& s) {
  const int32_t nel = static_cast<int32_t>(s.els.size());
  std::string t;
  t += " ****** PARAMETERS *****\n    2.610000     NEKTON VERSION\n";
  t += "            " + std::to_string(s.gdim) + " DIMENSIONAL RUN\n";
  t += "            3 PARAMETERS FOLLOW\n   1.000000     p01 DENSITY\n   2.500000     p02\n";
  t += "  -3.000000     p03 something\n";
  t += "      1  Lines of passive scalar data follows2 CONDUCT; 2RHOCP\n   1.00000  1.00000\n";
  t += "            2  LOGICAL SWITCHES FOLLOW\n  T     IFFLOW\n  F     IFHEAT\n";
  t += "   1.00000  1.00000  0.0  0.0   XFAC,YFAC,XZERO,YZERO\n";
  t += " **MESH DATA** 1st line is X of corner 1,2,3,4. 2nd line is Y.\n";
  t += strf("%10d%10d%10d NEL,NDIM,NELV\n", s.mesh_in_re2 ? -nel : nel, s.gdim, nel);
  if (s.mesh_in_re2) return t + "this line and the rest are not read\n";
  const int dim = rea_element_dim(s);
  const int nv = dim == 3 ? 8 : 4;
  for (int32_t e = 0; e < nel; ++e) {
    t += strf("      ELEMENT %10d [    1 ]    GROUP     0\n", e + 1);
    for (int half = 0; half < nv / 4; ++half) {
      const auto row = [&](const std::array<double, 8>& c) {
        for (int k = 0; k < 4; ++k) t += rea_num(c[4 * half + k]);
        t += "\n";
      };
      row(s.els[e].x);
      row(s.els[e].y);
      if (dim == 3) row(s.els[e].z);
    }
  }
  t += "  ***** CURVED SIDE DATA *****\n";
  t += strf("%10zu Curved sides follow IEDGE,IEL,CURVE(I),I=1,5, CCURVE\n", s.curves.size());
  for (const std::string& c : s.curves) t += c + "\n";
  t += "  ***** BOUNDARY CONDITIONS *****\n  ***** FLUID   BOUNDARY CONDITIONS *****\n";
  if (!s.raw_bc_lines.empty()) {
    for (const std::string& l : s.raw_bc_lines) t += l + "\n";
  } else {
    for (int32_t e = 0; e < nel; ++e)
      for (int k = 0; k < 2 * dim; ++k) {
        rea_bc_t b;
        if (e < static_cast<int32_t>(s.bcs.size()) && k < static_cast<int32_t>(s.bcs[e].size()))
          b = s.bcs[e][k];
        std::string code = b.code.empty() ? rea_default_code(s, e, k) : b.code;
        code.resize(3, ' ');
        t += " " + code + strf("%5d%3d", e + 1, k + 1);
        std::vector<double> d = b.data;
        d.resize(5, 0.0);
        for (double v : d) t += rea_num(v);
        t += "\n";
      }
  }
  return t + "  ***** NO THERMAL BOUNDARY CONDITIONS *****\n";
}

// A strip of n squares along x whose x-min and x-max ends are periodic, written as nek5000
// does it for the element count: partner in the third and fourth numbers up to 999 elements,
// in the second and third beyond.
inline rea_spec_t periodic_strip(int n) {
  rea_spec_t s;
  s.gdim = 2;
  s.els = box_elements(n, 1, 0);
  const auto line = [&](int e, int face, int partner, int pface) {
    if (n <= 999) return strf(" P  %5d%3d%14.6E%14.6E  0.0  0.0  0.0", e, face, double(partner),
                              double(pface));
    return strf(" P  %6d%14.6E%14.6E  0.0  0.0  0.0", e * 10 + face, double(partner),
                double(pface));
  };
  for (int e = 1; e <= n; ++e)
    for (int k = 1; k <= 4; ++k) {
      if (e == 1 && k == 4) s.raw_bc_lines.push_back(line(1, 4, n, 2));
      else if (e == n && k == 2) s.raw_bc_lines.push_back(line(n, 2, 1, 4));
      else
        s.raw_bc_lines.push_back(std::string(k % 2 == 0 ? " E  " : " w  ") + strf("%5d%3d", e, k) +
                                 "  0.0  0.0  0.0  0.0  0.0");
    }
  return s;
}

}  // namespace vork::test
