/*
 * Builds box meshes from explicit element lists per rank and runs code on a subset of the ranks.
 * The subset run swaps the global communicator, rank and size for the duration of a call, so a
 * mesh built inside it sees only the smaller group. The edge and facet counts are closed formulas
 * that do not depend on the split, so a test can hold them against a distributed mesh.
 */
#include "box_mesh_split.hpp"

#include <mpi.h>

#include <exception>

#include "box_mesh.hpp"
#include "comm/comm.hpp"

namespace vork::test {

bool on_ranks(int32_t n, const std::function<void()>& fn) {
  // All ranks hold the same pe_size, so they all leave here together, before the first collective
  // call.
  if (pe_size < n) return false;
  const MPI_Comm saved = vork_comm;
  const int32_t saved_rank = pe_rank, saved_size = pe_size;
  const bool member = pe_rank < n;
  MPI_Comm sub = MPI_COMM_NULL;
  // Ranks left out pass MPI_UNDEFINED and get a null communicator; pe_rank as the key keeps the
  // members in their old order.
  MPI_Comm_split(saved, member ? 0 : MPI_UNDEFINED, pe_rank, &sub);
  // A job of the whole of vork_comm becomes a job of the n ranks: what the case set-up agrees
  // over the job (vork_global_comm) must not wait for the ranks left out.
  int same_job = MPI_UNEQUAL;
  if (vork_global_comm != MPI_COMM_NULL) MPI_Comm_compare(vork_global_comm, saved, &same_job);
  const bool whole_job = same_job == MPI_IDENT || same_job == MPI_CONGRUENT;
  const MPI_Comm saved_global = vork_global_comm;
  std::exception_ptr failure;
  if (member) {
    vork_comm = sub;
    if (whole_job) vork_global_comm = sub;
    MPI_Comm_rank(sub, &pe_rank);
    MPI_Comm_size(sub, &pe_size);
    try {
      fn();
    } catch (...) {
      // The exception is held back until the globals are restored and the barrier is passed;
      // leaving at once would keep the other ranks waiting there.
      failure = std::current_exception();
    }
    vork_comm = saved;
    vork_global_comm = saved_global;
    pe_rank = saved_rank;
    pe_size = saved_size;
    MPI_Comm_free(&sub);
  }
  MPI_Barrier(saved);
  if (failure) std::rethrow_exception(failure);
  return true;
}

std::vector<std::vector<int32_t>> split_counts(const std::vector<int32_t>& counts) {
  std::vector<std::vector<int32_t>> lists;
  int32_t next = 0;
  for (const int32_t c : counts) {
    lists.emplace_back();
    // Counts {2, 0, 3} give the lists {0, 1}, {} and {2, 3, 4}.
    for (int32_t i = 0; i < c; ++i) lists.back().push_back(next++);
  }
  return lists;
}

void box_mesh_split(mesh_t& msh, int32_t nx, int32_t ny, int32_t nz,
                    const std::vector<std::vector<int32_t>>& elements, box_split_options opt) {
  const bool two_d = nz == 0;
  static const std::vector<int32_t> none;
  const auto& mine = pe_rank < static_cast<int32_t>(elements.size()) ? elements[pe_rank] : none;
  msh.init_nelv(two_d ? 2 : 3, static_cast<int32_t>(mine.size()));
  auto vertex = [&](int32_t i, int32_t j, int32_t k) {
    point_t p = box_point(i, j, k, nx, ny, nz, false);
    // Only the id wraps around; the coordinates stay at x = nx, so the last element keeps its unit
    // size.
    const int32_t ii = opt.periodic_x && i == nx ? 0 : i;
    p.set_id(opt.id ? opt.id(ii, j, k) : box_point_id(ii, j, k, nx, ny));
    return p;
  };
  for (size_t l = 0; l < mine.size(); ++l) {
    const int32_t g = mine[l];
    const int32_t ex = g % nx, ey = (g / nx) % ny, ez = two_d ? 0 : g / (nx * ny);
    // The global id follows the order of ranks and lists, not g, and needs the offset that is read
    // after init_nelv.
    const int32_t el = static_cast<int32_t>(l), id = msh.offset_el + el + 1;
    point_t p[8];
    for (int v = 0; v < (two_d ? 4 : 8); ++v)
      p[v] = vertex(ex + (v & 1), ey + ((v >> 1) & 1), ez + ((v >> 2) & 1));
    if (opt.adjust) opt.adjust(g, p);
    if (two_d) msh.add_quad(el, id, p[0], p[1], p[2], p[3]);
    else msh.add_hex(el, id, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  }
  if (opt.finalize) msh.finalize();
}

int32_t box_edge_count(int32_t nx, int32_t ny, int32_t nz, bool periodic_x) {
  const int32_t px = periodic_x ? nx : nx + 1;  // distinct vertex planes across x
  if (nz == 0) return nx * (ny + 1) + px * ny;
  // The terms count edges along x, y and z. A single cube that is not periodic has 4 + 4 + 4 = 12.
  return nx * (ny + 1) * (nz + 1) + px * ny * (nz + 1) + px * (ny + 1) * nz;
}

int32_t box_facet_count(int32_t nx, int32_t ny, int32_t nz, bool periodic_x) {
  if (nz == 0) return box_edge_count(nx, ny, 0, periodic_x);
  const int32_t px = periodic_x ? nx : nx + 1;
  // The terms count facets normal to x, y and z; a single cube gives 2 + 2 + 2 = 6.
  return px * ny * nz + nx * (ny + 1) * nz + nx * ny * (nz + 1);
}

}  // namespace vork::test
