#include "gs/gs_maps.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

#include "adt/stack.hpp"
#include "gs/gather_scatter.hpp"

namespace vork {

int32_t gs_point_number(htable_i8_t<int32_t>& table, int64_t global_id, int32_t& counter) {
  int32_t number = 0;
  if (table.get(global_id, number) == 0) return number;
  number = counter++;
  table.set(global_id, number);
  return number;
}

namespace {

// Hoare partition of keys[lo..hi] around keys[(lo + hi) / 2]; returns (i, j) with the
// left part lo..j and the right part i..hi.
std::pair<int32_t, int32_t> partition(int32_t* keys, int32_t* companions, int32_t lo, int32_t hi) {
  const int32_t pivot = keys[(lo + hi) / 2];
  int32_t i = lo - 1;
  int32_t j = hi + 1;
  for (;;) {
    do ++i;
    while (keys[i] < pivot);
    do --j;
    while (keys[j] > pivot);
    if (i >= j) break;
    std::swap(keys[i], keys[j]);
    std::swap(companions[i], companions[j]);
  }
  if (i == j) ++i;
  return {i, j};
}

}  // namespace

void gs_sort_entries(int32_t* keys, int32_t* companions, int32_t lo, int32_t hi) {
  // The two parts are disjoint, so the order in which they are sorted does not change the
  // result; recursing into the smaller one bounds the depth by log2 of the length.
  while (lo < hi) {
    const auto [i, j] = partition(keys, companions, lo, hi);
    if (j - lo < hi - i) {
      gs_sort_entries(keys, companions, lo, j);
      lo = i;
    } else {
      gs_sort_entries(keys, companions, i, hi);
      hi = j;
    }
  }
}

void gs_find_runs(const int32_t* keys, std::vector<int32_t>& blk_len, std::vector<int32_t>& blk_off,
                  int32_t& run_count, int32_t n, int32_t m) {
  // Counted first, then filled, so that each array is allocated once at its size.
  auto walk = [&](auto&& record) {
    int32_t pos = 0;
    while (pos < m) {
      const int32_t key = keys[pos];
      int32_t q = pos;
      while (q + 1 < n && keys[q + 1] == key) ++q;
      record(q - pos + 1);
      pos = q + 1;
    }
  };
  int32_t count = 0;
  walk([&](int32_t) { ++count; });
  blk_len.assign(static_cast<size_t>(count), 0);
  blk_off.assign(static_cast<size_t>(count), 0);
  int32_t r = 0;
  walk([&](int32_t len) {
    blk_len[r] = len;
    blk_off[r] = r == 0 ? 0 : blk_off[r - 1] + blk_len[r - 1];
    ++r;
  });
  run_count = count;
}

bool gs_list_well_formed(const int32_t* points, int32_t count, int32_t tail_start, bool tail_pairs,
                         const int32_t* run_len, const int32_t* run_off, int32_t run_count) {
  if (tail_start < 0 || tail_start > count) return false;
  for (int32_t i = 1; i < count; ++i) {
    if (points[i] < points[i - 1]) return false;
  }
  int32_t next = 0;
  for (int32_t r = 0; r < run_count; ++r) {
    if (run_off[r] != next || run_len[r] < 1) return false;
    const int32_t end = next + run_len[r];
    if (end > tail_start) return false;
    for (int32_t i = next + 1; i < end; ++i) {
      if (points[i] != points[next]) return false;
    }
    if (end < count && points[end] == points[next]) return false;  // the run is the point
    next = end;
  }
  if (next != tail_start) return false;
  if (tail_pairs) {
    if ((count - tail_start) % 2 != 0) return false;
    for (int32_t i = tail_start; i < count; i += 2) {
      if (points[i + 1] != points[i]) return false;
      if (i + 2 < count && points[i + 2] == points[i]) return false;
    }
  } else {
    for (int32_t i = tail_start + 1; i < count; ++i) {
      if (points[i] == points[i - 1]) return false;
    }
  }
  return true;
}

namespace {

// The entries of one list while the passes record them: head (corners and edges) and
// facet group, each a point number and a field index per entry, in push order.
struct entry_stacks_t {
  stack_i4_t points[2];
  stack_i4_t indices[2];
  entry_stacks_t() {
    for (auto& s : points) s.init();
    for (auto& s : indices) s.init();
  }
};

constexpr int HEAD = 0;
constexpr int FACET = 1;

// Head entries then facet entries into points/indices; returns the head entry count.
int32_t assemble(entry_stacks_t& st, std::vector<int32_t>& points, std::vector<int32_t>& indices,
                 int32_t& count) {
  const int32_t head = st.points[HEAD].size();
  count = head + st.points[FACET].size();
  points.resize(static_cast<size_t>(count));
  indices.resize(static_cast<size_t>(count));
  for (int g = HEAD; g <= FACET; ++g) {
    const int32_t off = g == HEAD ? 0 : head;
    const int32_t* p = st.points[g].data();
    const int32_t* x = st.indices[g].data();
    for (int32_t i = 0; i < st.points[g].size(); ++i) {
      points[off + i] = p[i];
      indices[off + i] = x[i];
    }
    st.points[g].free();
    st.indices[g].free();
  }
  return head;
}

class maps_builder_t {
 public:
  maps_builder_t(gs_t& gs, const gs_maps_input_t& in) : gs_(gs), in_(in) {
    cnt_[0] = in.lx;
    cnt_[1] = in.ly;
    cnt_[2] = in.lz;
  }

  void run() {
    const int32_t n = in_.lx * in_.ly * in_.lz * in_.nelv;
    local_table_.init(n / in_.lx);
    gs_.shared_id_table.init(n);
    corner_pass();
    local_table_.clear();
    if (in_.lz > 1) edge_pass();
    local_table_.clear();
    facet_pass();
    local_table_.free();
    finish_lists();
  }

 private:
  int32_t index(const int32_t c[3], int32_t e) const {
    return c[0] + in_.lx * (c[1] + in_.ly * (c[2] + in_.lz * e));
  }

  void record(const int32_t c[3], int32_t e, bool is_shared, int group) {
    const int32_t idx = index(c, e);
    const int64_t gid = in_.global_id[idx];
    if (is_shared) {
      shared_.points[group].push(gs_point_number(gs_.shared_id_table, gid, shared_counter_));
      shared_.indices[group].push(idx);
    } else {
      local_.points[group].push(gs_point_number(local_table_, gid, local_counter_));
      local_.indices[group].push(idx);
    }
  }

  bool shared_at(const int32_t c[3], int32_t e) const { return in_.shared[index(c, e)]; }

  void corner_pass() {
    const int32_t nk = in_.lz > 1 ? 2 : 1;
    for (int32_t e = 0; e < in_.nelv; ++e) {
      for (int32_t kk = 0; kk < nk; ++kk) {
        for (int32_t jj = 0; jj < 2; ++jj) {
          for (int32_t ii = 0; ii < 2; ++ii) {
            const int32_t c[3] = {ii * (in_.lx - 1), jj * (in_.ly - 1), kk * (in_.lz - 1)};
            record(c, e, shared_at(c, e), HEAD);
          }
        }
      }
    }
  }

  // The interior points of the edge running in direction `dir`, the other two directions
  // (in increasing order) at their first (0) or last (1) point; classed by the first
  // interior point.
  void edge(int32_t e, int dir, int end_a, int end_b) {
    if (cnt_[dir] <= 2) return;
    int32_t c[3];
    const int a = dir == 0 ? 1 : 0;
    const int b = dir == 2 ? 1 : 2;
    c[a] = end_a * (cnt_[a] - 1);
    c[b] = end_b * (cnt_[b] - 1);
    c[dir] = 1;
    const bool is_shared = shared_at(c, e);
    for (c[dir] = 1; c[dir] < cnt_[dir] - 1; ++c[dir]) record(c, e, is_shared, HEAD);
  }

  void edge_pass() {
    // (direction, end of the lower other direction, end of the higher one), edges 0 to 11.
    static constexpr int table[12][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1},
                                         {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1},
                                         {2, 0, 0}, {2, 1, 0}, {2, 0, 1}, {2, 1, 1}};
    for (int32_t e = 0; e < in_.nelv; ++e) {
      for (const auto& t : table) edge(e, t[0], t[1], t[2]);
    }
  }

  // The interior points of the facet at the first (end 0) or last (end 1) point of
  // direction `dir`: the lower other in-plane direction inner, the higher one outer (none
  // in two dimensions); classed by the first interior point.
  void facet(int32_t e, int dir, int end, bool two_d) {
    int inner;
    int outer;
    if (two_d) {
      inner = dir == 0 ? 1 : 0;
      outer = 2;  // k stays 0
    } else {
      inner = dir == 0 ? 1 : 0;
      outer = dir == 2 ? 1 : 2;
    }
    if (cnt_[inner] <= 2 || (!two_d && cnt_[outer] <= 2)) return;
    const int32_t o_lo = two_d ? 0 : 1;
    const int32_t o_hi = two_d ? 1 : cnt_[outer] - 1;
    int32_t c[3];
    c[dir] = end * (cnt_[dir] - 1);
    c[inner] = 1;
    c[outer] = o_lo;
    const bool is_shared = shared_at(c, e);
    for (c[outer] = o_lo; c[outer] < o_hi; ++c[outer]) {
      for (c[inner] = 1; c[inner] < cnt_[inner] - 1; ++c[inner]) record(c, e, is_shared, FACET);
    }
  }

  void facet_pass() {
    const bool two_d = in_.lz == 1;
    const int32_t nfacets = two_d ? 4 : 6;
    // Visiting order; a facet f lies at end f % 2 of direction f / 2.
    static constexpr int order3[6] = {0, 1, 2, 3, 4, 5};
    static constexpr int order2[4] = {2, 3, 0, 1};
    const int* order = two_d ? order2 : order3;
    for (int32_t e = 0; e < in_.nelv; ++e) {
      for (int32_t q = 0; q < nfacets; ++q) {
        const int f = order[q];
        if (in_.facet_neigh[f + nfacets * e] == 0) continue;
        facet(e, f / 2, f % 2, two_d);
      }
    }
  }

  void finish_lists() {
    gs_.local_tail_start = assemble(local_, gs_.local_points, gs_.local_indices, gs_.local_count);
    if (gs_.local_count > 0) {
      gs_sort_entries(gs_.local_points.data(), gs_.local_indices.data(), 0, gs_.local_count - 1);
    }
    gs_find_runs(gs_.local_points.data(), gs_.local_run_len, gs_.local_run_off, gs_.local_run_count,
                 gs_.local_count, gs_.local_tail_start);
    gs_.local_values.assign(static_cast<size_t>(gs_.local_count), 0.0);

    gs_.shared_tail_start =
        assemble(shared_, gs_.shared_points, gs_.shared_indices, gs_.shared_count);
    gs_.shared_values.assign(static_cast<size_t>(gs_.shared_count), 0.0);
    gs_.shared_values3.assign(static_cast<size_t>(gs_.shared_count > 0 ? 3 * gs_.shared_count : 1),
                              0.0);
    if (gs_.shared_count > 0) {
      gs_sort_entries(gs_.shared_points.data(), gs_.shared_indices.data(), 0, gs_.shared_count - 1);
      gs_find_runs(gs_.shared_points.data(), gs_.shared_run_len, gs_.shared_run_off,
                   gs_.shared_run_count, gs_.shared_count, gs_.shared_tail_start);
    }
    assert(gs_list_well_formed(gs_.local_points.data(), gs_.local_count, gs_.local_tail_start, true,
                               gs_.local_run_len.data(), gs_.local_run_off.data(),
                               gs_.local_run_count));
    assert(gs_list_well_formed(gs_.shared_points.data(), gs_.shared_count, gs_.shared_tail_start,
                               false, gs_.shared_run_len.data(), gs_.shared_run_off.data(),
                               gs_.shared_run_count));
  }

  gs_t& gs_;
  const gs_maps_input_t& in_;
  int32_t cnt_[3];
  htable_i8_t<int32_t> local_table_;
  int32_t local_counter_ = 0;
  int32_t shared_counter_ = 0;
  entry_stacks_t local_;
  entry_stacks_t shared_;
};

}  // namespace

void gs_build_point_maps(gs_t& gs, const gs_maps_input_t& in) { maps_builder_t(gs, in).run(); }

void gs_build_local_order(gs_local_order_t& order, const gs_t& gs, int32_t lxyz) {
  order = gs_local_order_t{};
  // Each group as (first entry in a scratch list, size); the list holds the field indices in
  // combination order.
  struct group_t {
    int64_t block;
    int32_t size;
    int32_t lowest;
    int32_t first;
  };
  // Groups are ordered by blocks of about 64 KiB of u (whole elements), so that the few
  // segments of a block stay in the core's cache while its groups of every size are done.
  const int64_t block =
      static_cast<int64_t>(std::max(lxyz, 1)) * std::max(1, 8192 / std::max(lxyz, 1));
  std::vector<int32_t> scratch;
  std::vector<group_t> groups;
  scratch.reserve(static_cast<size_t>(gs.local_count));
  auto add = [&](const int32_t* idx, int32_t size, bool reversed) {
    if (size < 2) return;
    const int32_t first = static_cast<int32_t>(scratch.size());
    int32_t lowest = idx[0];
    for (int32_t j = 0; j < size; ++j) {
      scratch.push_back(idx[reversed ? size - 1 - j : j]);
      lowest = std::min(lowest, idx[j]);
    }
    groups.push_back({lowest / block, size, lowest, first});
  };
  const int32_t* ind = gs.local_indices.data();
  for (int32_t r = 0; r < gs.local_run_count; ++r)
    add(ind + gs.local_run_off[r], gs.local_run_len[r], false);
  for (int32_t i = gs.local_tail_start; i + 1 < gs.local_count; i += 2) add(ind + i, 2, true);
  // The lowest index is unique to its group: the order is total.
  std::sort(groups.begin(), groups.end(), [](const group_t& a, const group_t& b) {
    if (a.block != b.block) return a.block < b.block;
    if (a.size != b.size) return a.size < b.size;
    return a.lowest < b.lowest;
  });
  order.entries.reserve(scratch.size());
  for (const group_t& g : groups) {
    order.entries.insert(order.entries.end(), scratch.begin() + g.first,
                         scratch.begin() + g.first + g.size);
    if (order.seg_size.empty() || order.seg_size.back() != g.size) {
      order.seg_size.push_back(g.size);
      order.seg_groups.push_back(0);
    }
    ++order.seg_groups.back();
  }
}

}  // namespace vork
