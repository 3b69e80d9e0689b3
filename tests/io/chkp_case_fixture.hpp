#pragma once
// A checkpoint record over a small box of nx x 1 x 1 elements (nz = 0: nx x 1 quadrilaterals)
// split over the ranks at will, with every group of the checkpoint file registered on demand
// and values that tell every point of every array apart by its global position.
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/checkpoint.hpp"
#include "field/field.hpp"
#include "field/field_series.hpp"
#include "io/format/chkp_file.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "support/box_mesh_split.hpp"

namespace vork::test {

struct chkp_case_t {
  mesh_t msh;
  space_t Xh;
  dofmap_t dof;
  std::array<field_t, 4> fluid;  // u, v, w, p
  std::array<field_t, 6> ab;     // abx1, abx2, aby1, aby2, abz1, abz2
  field_t s, abs1, abs2;
  std::array<field_t, 3> wm;
  std::array<field_series_t, 3> ulags, wmlags;
  field_series_t slag;
  std::array<double, 10> tlag{}, dtlag{};
  std::array<std::vector<double>, 5> ale_arrays;  // x, y, z, blag, blaglag
  std::array<std::vector<double>, 4> bodies;      // pivot_pos, pivot_basis, body_pos, body_basis
  chkp_t chkp;
  int32_t lxyz = 0;
  int32_t nlags = 0;

  /// `counts[r]` elements on rank r of a box of their sum, lx points, the groups of `word`
  /// (bits of the content word), `lags` levels per lag series. Collective over vork_comm.
  void build(const std::vector<int32_t>& counts, int32_t lx, int32_t word, int32_t gdim = 3,
             int32_t lags = 2) {
    int32_t nx = 0;
    for (int32_t c : counts) nx += c;
    box_mesh_split(msh, nx, 1, gdim == 3 ? 1 : 0, split_counts(counts));
    if (gdim == 3)
      Xh.init(GLL, lx, lx, lx);
    else
      Xh.init(GLL, lx, lx);
    dof.init(msh, Xh);
    lxyz = Xh.lxyz;
    nlags = lags;
    for (field_t& f : fluid) f.init_external_dof(dof);
    chkp.add_fluid(fluid[0], fluid[1], fluid[2], fluid[3]);
    if (word & CHKP_VELOCITY_LAGS) {
      for (int i = 0; i < 3; ++i) ulags[i].init(fluid[i], lags);
      chkp.add_lag(ulags[0], ulags[1], ulags[2]);
    }
    if (word & (CHKP_SCALAR | CHKP_SCALAR_LAGS)) {
      s.init_external_dof(dof);
      slag.init(s, lags);
      abs1.init_external_dof(dof);
      abs2.init_external_dof(dof);
      if (word & CHKP_SCALAR_LAGS)
        chkp.add_scalar(s, slag, &abs1, &abs2);
      else
        chkp.add_scalar(s, slag);
    }
    if (word & CHKP_TIME_LAGS) {
      chkp.tlag = tlag.data();
      chkp.dtlag = dtlag.data();
    }
    if (word & CHKP_VELOCITY_TERMS) {
      for (field_t& f : ab) f.init_external_dof(dof);
      chkp.abx1 = &ab[0];
      chkp.abx2 = &ab[1];
      chkp.aby1 = &ab[2];
      chkp.aby2 = &ab[3];
      chkp.abz1 = &ab[4];
      chkp.abz2 = &ab[5];
    }
    if (word & CHKP_ALE) {
      for (auto& a : ale_arrays) a.assign(static_cast<std::size_t>(dof.size()), 0.0);
      for (int i = 0; i < 3; ++i) {
        wm[i].init_external_dof(dof);
        wmlags[i].init(wm[i], lags);
      }
      const std::size_t n_bodies = 2;
      const std::size_t per_body[4] = {3, 9, 6, 18};
      for (int i = 0; i < 4; ++i) bodies[i].assign(n_bodies * per_body[i], 0.0);
      chkp.add_ale(ale_arrays[0], ale_arrays[1], ale_arrays[2], nullptr, nullptr, nullptr,
                   ale_arrays[3], ale_arrays[4], nullptr, nullptr, wm[0], wm[1], wm[2], wmlags[0],
                   wmlags[1], wmlags[2], bodies[0], bodies[1], bodies[2], bodies[3]);
    }
  }

  /// The registered arrays in file order: distributed ones (local values) and global ones.
  struct section {
    std::span<double> x;
    bool global;
  };
  std::vector<section> sections() {
    std::vector<section> out;
    auto fld = [&](field_t* f) { out.push_back({{f->x(), static_cast<std::size_t>(f->size())}, false}); };
    auto lags = [&](field_series_t* sr) {
      for (int32_t i = 0; i < sr->size(); ++i) fld(&sr->lf(i));
    };
    for (field_t* f : {chkp.u, chkp.v, chkp.w, chkp.p}) fld(f);
    if (chkp.ulag)
      for (field_series_t* sr : {chkp.ulag, chkp.vlag, chkp.wlag}) lags(sr);
    if (chkp.s) fld(chkp.s);
    if (chkp.tlag) {
      out.push_back({{chkp.tlag, 10}, true});
      out.push_back({{chkp.dtlag, 10}, true});
    }
    if (chkp.abx1)
      for (field_t* f : {chkp.abx1, chkp.abx2, chkp.aby1, chkp.aby2, chkp.abz1, chkp.abz2}) fld(f);
    if (chkp.abs1) {
      lags(chkp.slag);
      fld(chkp.abs1);
      fld(chkp.abs2);
    }
    if (chkp.ale_wx) {
      for (auto a : {chkp.ale_x, chkp.ale_y, chkp.ale_z}) out.push_back({a, false});
      for (field_t* f : {chkp.ale_wx, chkp.ale_wy, chkp.ale_wz}) fld(f);
      for (field_series_t* sr : {chkp.ale_wx_lag, chkp.ale_wy_lag, chkp.ale_wz_lag}) lags(sr);
      out.push_back({chkp.ale_blag, false});
      out.push_back({chkp.ale_blaglag, false});
      for (auto a : {chkp.ale_pivot_pos, chkp.ale_pivot_basis, chkp.ale_body_pos,
                     chkp.ale_body_basis})
        out.push_back({a, true});
    }
    return out;
  }

  /// The time a run writes with these time lags: the newest time lag plus its step.
  double time() const { return tlag[0] + dtlag[0]; }

  /// Value of section k at its global position g (global point index, or entry index).
  static double value(double seed, int32_t k, int64_t g) {
    return seed + 1000.0 * k + 0.001 * static_cast<double>(g) + 1.0 / 3.0;
  }
  int64_t first_point() const { return static_cast<int64_t>(msh.offset_el) * lxyz; }

  /// Fills every registered array with value(seed, ...).
  void fill(double seed) {
    int32_t k = 0;
    for (section& sc : sections()) {
      const int64_t g0 = sc.global ? 0 : first_point();
      for (std::size_t i = 0; i < sc.x.size(); ++i)
        sc.x[i] = value(seed, k, g0 + static_cast<int64_t>(i));
      ++k;
    }
  }
  /// Number of registered values that differ from value(seed, ...).
  int64_t mismatches(double seed) {
    int64_t bad = 0;
    int32_t k = 0;
    for (section& sc : sections()) {
      const int64_t g0 = sc.global ? 0 : first_point();
      for (std::size_t i = 0; i < sc.x.size(); ++i)
        if (sc.x[i] != value(seed, k, g0 + static_cast<int64_t>(i))) ++bad;
      ++k;
    }
    return bad;
  }
};

/// The bytes of a file.
inline std::vector<char> chkp_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
template <class T>
T chkp_at(const std::vector<char>& b, std::size_t off) {
  T v{};
  std::memcpy(&v, b.data() + off, sizeof(T));
  return v;
}

}  // namespace vork::test
