#include "global_interpolation/cartesian_pe_finder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "common/format.hpp"
#include "common/utils_error.hpp"
#include "global_interpolation/element_cells.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {
std::vector<stack_i8_t> stacks(int32_t n) {
  std::vector<stack_i8_t> s(static_cast<std::size_t>(n));
  for (auto& v : s) v.init();
  return s;
}
// 1e20 in single precision, widened.
constexpr double far_extent = 1.0000000200408773e20;
}  // namespace

void cartesian_pe_finder_t::free() {
  for (auto& b : send_buf) b.free();
  send_buf.clear();
  for (auto& b : recv_buf) b.free();
  recv_buf.clear();
  box_pe_start = {};
  box_pe_items = {};
}

bool cartesian_pe_finder_t::valid(const std::array<int64_t, 3>& q) const {
  for (const int64_t v : q) {
    if (v < 0 || v >= n_boxes) return false;
  }
  return true;
}

int64_t cartesian_pe_finder_t::global_id(const std::array<int64_t, 3>& q) const {
  // Wrapping arithmetic: ids of invalid triples are only printed.
  const auto n = static_cast<uint64_t>(n_boxes);
  return static_cast<int64_t>(static_cast<uint64_t>(q[0]) + n * static_cast<uint64_t>(q[1]) +
                              n * n * static_cast<uint64_t>(q[2]));
}

std::array<int64_t, 3> cartesian_pe_finder_t::compute_xyz_idxs(double x, double y,
                                                               double z) const {
  const double c[3] = {x, y, z};
  std::array<int64_t, 3> q{};
  for (int d = 0; d < 3; ++d) {
    const double v = (c[d] - domain_min[d]) / box_size[d];
    // The cast is defined only for quotients an 8-byte integer holds (NaN fails the test).
    q[d] = std::abs(v) < 9.0e18 ? static_cast<int64_t>(v) : -1;
  }
  return q;
}

void cartesian_pe_finder_t::sendrecv(std::vector<stack_i8_t>& recv_ids,
                                     std::vector<int32_t>& n_recv,
                                     std::vector<stack_i8_t>& send_ids,
                                     const std::vector<int32_t>& n_send) {
  MPI_Alltoall(n_send.data(), 1, MPI_INT32_T, n_recv.data(), 1, MPI_INT32_T, comm);
  auto grow = [](i8_mpi_t& b, int32_t n) {
    if (b.size < n) {
      b.data.assign(static_cast<std::size_t>(n), 0);
      b.size = n;
    }
  };
  for (int32_t r = 0; r < pe_size; ++r) {
    if (n_recv[r] <= 0) continue;
    grow(recv_buf[r], n_recv[r]);
    MPI_Irecv(recv_buf[r].data.data(), n_recv[r], MPI_INT64_T, r, 0, comm, &recv_buf[r].request);
  }
  for (int32_t r = 0; r < pe_size; ++r) {
    if (n_send[r] <= 0) continue;
    grow(send_buf[r], n_send[r]);
    std::copy(send_ids[r].data(), send_ids[r].data() + n_send[r], send_buf[r].data.begin());
    MPI_Isend(send_buf[r].data.data(), n_send[r], MPI_INT64_T, r, 0, comm, &send_buf[r].request);
  }
  for (auto& s : recv_ids) s.clear();
  for (int32_t r = 0; r < pe_size; ++r) {
    if (n_recv[r] <= 0) continue;
    MPI_Wait(&recv_buf[r].request, &recv_buf[r].status);
    for (int32_t j = 0; j < n_recv[r]; ++j) recv_ids[r].push(recv_buf[r].data[j]);
  }
  for (int32_t r = 0; r < pe_size; ++r) {
    if (n_send[r] > 0) MPI_Wait(&send_buf[r].request, &send_buf[r].status);
  }
}

void cartesian_pe_finder_t::init(const double* x, const double* y, const double* z, int32_t nel,
                                 const space_t& Xh, MPI_Comm c, int32_t n, double pad) {
  free();
  comm = c;
  padding = pad;
  MPI_Comm_rank(comm, &pe_rank);
  MPI_Comm_size(comm, &pe_size);
  n_boxes = n;
  n_glob_boxes = static_cast<int64_t>(n) * n * n;
  nelv = nel;
  n_boxes_per_pe = static_cast<int32_t>((n_glob_boxes + pe_size - 1) / pe_size);
  send_buf.assign(static_cast<std::size_t>(pe_size), i8_mpi_t{});
  recv_buf.assign(static_cast<std::size_t>(pe_size), i8_mpi_t{});

  const int32_t lx = Xh.lx, ly = Xh.ly, lz = Xh.lz;
  const int64_t lxyz = static_cast<int64_t>(lx) * ly * lz;
  const int64_t npts = nelv > 0 ? lxyz * nelv : 0;
  const double* src[3] = {x, y, z};
  for (int d = 0; d < 3; ++d) {
    domain_max[d] = npts > 0 ? *std::max_element(src[d], src[d] + npts) : -far_extent;
    domain_min[d] = npts > 0 ? *std::min_element(src[d], src[d] + npts) : far_extent;
  }
  for (int d = 0; d < 3; ++d) {
    MPI_Allreduce(MPI_IN_PLACE, &domain_max[d], 1, MPI_DOUBLE, MPI_MAX, comm);
  }
  for (int d = 0; d < 3; ++d) {
    MPI_Allreduce(MPI_IN_PLACE, &domain_min[d], 1, MPI_DOUBLE, MPI_MIN, comm);
  }
  for (int d = 0; d < 3; ++d) {
    const double m = (domain_min[d] + domain_max[d]) / 2.0;
    domain_max[d] = (domain_max[d] - m) * (1.0 + padding) + m;
    domain_min[d] = (domain_min[d] - m) * (1.0 + padding) + m;
    box_size[d] = (domain_max[d] - domain_min[d]) / static_cast<double>(n);
  }

  // The boxes this rank's padded element cells touch, announced once each to their owner.
  std::vector<int32_t> n_recv(pe_size, 0), n_send(pe_size, 0);
  std::vector<stack_i8_t> recv_ids = stacks(pe_size), glob_ids = stacks(pe_size);
  std::unordered_set<int64_t> seen;  // membership only: the announcements keep loop order
  std::vector<double> work;
  for (int32_t e = 0; e < nelv; ++e) {
    const int64_t o = e * lxyz;
    for_each_padded_cell(x + o, y + o, z + o, lx, ly, lz, padding, work,
                         [&](const std::array<double, 3>& lo, const std::array<double, 3>& hi) {
                           const auto a = compute_xyz_idxs(lo[0], lo[1], lo[2]);
                           const auto b = compute_xyz_idxs(hi[0], hi[1], hi[2]);
                           for (int64_t ix = std::max<int64_t>(a[0], 0); ix <= std::min(b[0], n_boxes - 1); ++ix)
                             for (int64_t iy = std::max<int64_t>(a[1], 0); iy <= std::min(b[1], n_boxes - 1); ++iy)
                               for (int64_t iz = std::max<int64_t>(a[2], 0); iz <= std::min(b[2], n_boxes - 1); ++iz) {
                                 if (!valid({ix, iy, iz})) continue;
                                 const int64_t g = global_id({ix, iy, iz});
                                 if (!seen.insert(g).second) continue;
                                 const int32_t owner = compute_pe_idx(g);
                                 glob_ids[owner].push(g);
                                 ++n_send[owner];
                               }
                         });
  }
  sendrecv(recv_ids, n_recv, glob_ids, n_send);
  for (auto& b : send_buf) b.free();
  for (auto& b : recv_buf) b.free();
  MPI_Barrier(comm);

  // Rank lists by counting sort over the local box ids; sources in ascending order.
  const int64_t base = static_cast<int64_t>(pe_rank) * n_boxes_per_pe;
  box_pe_start.assign(static_cast<std::size_t>(n_boxes_per_pe) + 1, 0);
  auto local_of = [&](int64_t g) { return g - base; };
  for (int32_t r = 0; r < pe_size; ++r) {
    for (int32_t j = 0; j < n_recv[r]; ++j) {
      const int64_t l = local_of(recv_ids[r].data()[j]);
      if (l < 0 || l >= n_boxes_per_pe) continue;
      ++box_pe_start[l + 1];
    }
  }
  for (int64_t l = 0; l < n_boxes_per_pe; ++l) box_pe_start[l + 1] += box_pe_start[l];
  box_pe_items.resize(static_cast<std::size_t>(box_pe_start[n_boxes_per_pe]));
  std::vector<int64_t> fill(box_pe_start.begin(), box_pe_start.end() - 1);
  for (int32_t r = 0; r < pe_size; ++r) {
    for (int32_t j = 0; j < n_recv[r]; ++j) {
      const int64_t l = local_of(recv_ids[r].data()[j]);
      if (l < 0 || l >= n_boxes_per_pe) {
        vork_warning("loc_id out of bounds");
        continue;
      }
      box_pe_items[fill[l]++] = r;
    }
  }
}

void cartesian_pe_finder_t::find_candidates(const point_t&, stack_i4_t&) {
  vork_error("cartesian_pe_finder_find not implemented");
}

void cartesian_pe_finder_t::find_candidates_batch(const double* points, int32_t n_points,
                                                  stack_i4_t* pe_candidates,
                                                  int32_t* n_pe_candidates) {
  std::vector<stack_i8_t> work_pe_ids = stacks(pe_size), work_pt_ids = stacks(pe_size);
  std::vector<stack_i8_t> temp_pe_ids = stacks(pe_size), temp_pt_ids = stacks(pe_size);
  std::vector<int32_t> n_temp_ids(pe_size, 0), n_work_ids(pe_size, 0);
  for (int32_t q = 0; q < pe_size; ++q) {
    pe_candidates[q].clear();
    n_pe_candidates[q] = 0;
  }
  for (int32_t i = 0; i < n_points; ++i) {
    const double* p = points + 3 * static_cast<int64_t>(i);
    const auto q = compute_xyz_idxs(p[0], p[1], p[2]);
    const int64_t g = global_id(q);
    if (valid(q)) {
      const int32_t owner = compute_pe_idx(g);
      work_pe_ids[owner].push(g);
      work_pt_ids[owner].push(i);
      ++n_work_ids[owner];
    } else if (!quiet) {
      std::printf("Point found outside domain: %s %s %s Computed global id: %lld Global box id "
                  "(x,y,z): %lld %lld %lld\n",
                  fmt_general17(p[0]).c_str(), fmt_general17(p[1]).c_str(),
                  fmt_general17(p[2]).c_str(), static_cast<long long>(g),
                  static_cast<long long>(q[0]), static_cast<long long>(q[1]),
                  static_cast<long long>(q[2]));
    }
  }
  sendrecv(temp_pe_ids, n_temp_ids, work_pe_ids, n_work_ids);
  sendrecv(temp_pt_ids, n_temp_ids, work_pt_ids, n_work_ids);
  MPI_Barrier(comm);

  const int64_t base = static_cast<int64_t>(pe_rank) * n_boxes_per_pe;
  for (int32_t r = 0; r < pe_size; ++r) {
    n_work_ids[r] = 0;
    work_pe_ids[r].clear();
    work_pt_ids[r].clear();
  }
  for (int32_t r = 0; r < pe_size; ++r) {
    for (int32_t j = 0; j < n_temp_ids[r]; ++j) {
      const int64_t l = temp_pe_ids[r].data()[j] - base;
      const int64_t pt = temp_pt_ids[r].data()[j];
      const int64_t cnt = box_count(l);
      for (int64_t k = 0; k < cnt; ++k) {
        work_pe_ids[r].push(box_ranks(l)[k]);
        work_pt_ids[r].push(pt);
        ++n_work_ids[r];
      }
      if (cnt == 0 && !quiet) {
        std::printf("No PE candidates found for point: %lld of rank %d\n",
                    static_cast<long long>(pt), r);
      }
    }
  }
  sendrecv(temp_pe_ids, n_temp_ids, work_pe_ids, n_work_ids);
  sendrecv(temp_pt_ids, n_temp_ids, work_pt_ids, n_work_ids);

  for (int32_t s = 0; s < pe_size; ++s) {
    for (int32_t j = 0; j < n_temp_ids[s]; ++j) {
      const auto q = static_cast<int32_t>(temp_pe_ids[s].data()[j]);
      pe_candidates[q].push(static_cast<int32_t>(temp_pt_ids[s].data()[j]));
      ++n_pe_candidates[q];
    }
  }
  std::fflush(stdout);
}

}  // namespace vork
