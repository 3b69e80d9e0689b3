#pragma once
// Boxes split over the ranks of vork_comm for the gather-scatter operator tests, with every
// rank's view rebuilt locally so that each rank knows all copies of every point.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "support/gs_maps_fixture.hpp"
#include "support/log_capture.hpp"

namespace vork::test {

struct gs_box_t {
  int32_t nx, ny, nz, lx;  // nz = 0: two-dimensional
  int32_t nbox() const { return nx * ny * (nz == 0 ? 1 : nz); }
};

/// Box element b on rank b % pe_size: corners of four elements in a plane lie on three
/// ranks when nx = 3 and four ranks run.
inline std::vector<int32_t> owner_round_robin(const gs_box_t& box) {
  std::vector<int32_t> owner(static_cast<size_t>(box.nbox()));
  for (int32_t b = 0; b < box.nbox(); ++b) owner[b] = b % pe_size;
  return owner;
}

/// As round robin over all ranks but the last, which holds no element (one rank: all on 0).
inline std::vector<int32_t> owner_last_rank_empty(const gs_box_t& box) {
  const int32_t holders = pe_size > 1 ? pe_size - 1 : 1;
  std::vector<int32_t> owner(static_cast<size_t>(box.nbox()));
  for (int32_t b = 0; b < box.nbox(); ++b) owner[b] = b % holders;
  return owner;
}

/// Every copy of every point: value_of(box element, global id) for each element holding it,
/// over all ranks, and the ranks holding it.
struct gs_copies_t {
  std::map<int64_t, std::vector<double>> values;
  std::map<int64_t, std::vector<int32_t>> ranks;  // distinct, ascending
};

template <class V>
gs_copies_t gs_all_copies(const gs_box_t& box, const std::vector<int32_t>& owner, V value_of) {
  gs_copies_t c;
  for (int32_t r = 0; r < pe_size; ++r) {
    const gs_maps_fixture_t f = gs_box_fixture(box.nx, box.ny, box.nz, box.lx, owner, r);
    const int32_t ppe = f.lx * f.ly * f.lz;
    for (int32_t i = 0; i < f.npts; ++i) {
      const int64_t g = f.global_id[i];
      c.values[g].push_back(value_of(f.box_element[i / ppe], g));
      auto& rk = c.ranks[g];
      if (rk.empty() || rk.back() != r) rk.push_back(r);
    }
  }
  return c;
}

/// This rank's view of a split box and every copy of every point, valued by value_of.
struct gs_split_t {
  gs_maps_fixture_t f;
  gs_copies_t all;
};

template <class V>
gs_split_t gs_split(const gs_box_t& box, const std::vector<int32_t>& owner, V value_of) {
  return {gs_box_fixture(box.nx, box.ny, box.nz, box.lx, owner, pe_rank),
          gs_all_copies(box, owner, value_of)};
}

/// The combination of all values with op, in their order (exact for small integers).
inline double gs_combine_all(const std::vector<double>& v, int32_t op) {
  double acc = v[0];
  for (size_t i = 1; i < v.size(); ++i) {
    gs_with_op(op, [&](auto o) { acc = gs_combine<o.value>(v[i], acc); });
  }
  return acc;
}

/// This rank's copies, valued by value_of, in field order.
template <class V>
std::vector<double> gs_local_values(const gs_maps_fixture_t& f, V value_of) {
  std::vector<double> u(static_cast<size_t>(f.npts));
  const int32_t ppe = f.lx * f.ly * f.lz;
  for (int32_t i = 0; i < f.npts; ++i) u[i] = value_of(f.box_element[i / ppe], f.global_id[i]);
  return u;
}

/// Builds gs on f with VORK_GS_COMM set to `comm` (unset when absent).
inline void gs_init_with(gs_t& gs, const gs_maps_fixture_t& f,
                         std::optional<std::string> comm) {
  scoped_env env;
  env.set("VORK_GS_COMM", comm);
  gs.init(f.view());
}

}  // namespace vork::test
