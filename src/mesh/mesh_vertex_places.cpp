// One vertex id names one point: the places that a mesh file gives each vertex id in the
// elements holding it are compared at a home rank of the id (id modulo the ranks), reached in
// one all-to-all exchange, so that the outcome and its message do not depend on how many
// ranks read the file or which elements each holds.
#include <mpi.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/utils_error.hpp"
#include "mesh/hex.hpp"
#include "mesh/mesh.hpp"
#include "mesh/quad.hpp"

namespace vork {

namespace {

// Mesh vertex j of an element is vertex cyclic_order[j] of the files' cyclic order.
constexpr int cyclic_order[8] = {0, 1, 3, 2, 4, 5, 7, 6};

double dist2(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return (d[0] * d[0] + d[1] * d[1]) + d[2] * d[2];
}

// Orders places by id, then coordinates, then element: exact repeats of one place lie together,
// the one of the smallest element first.
bool by_id_place_element(const vertex_place_t& a, const vertex_place_t& b) {
  if (a.id != b.id) return a.id < b.id;
  if (a.x != b.x) return a.x < b.x;
  return a.element < b.element;
}

std::string point_text(const std::array<double, 3>& x) {
  return strf("(%.6g, %.6g, %.6g)", x[0], x[1], x[2]);
}

}  // namespace

double cyclic_shortest_edge(const double* v, int nv) {
  double h = std::numeric_limits<double>::infinity();
  const int ne = nv == 8 ? 12 : 4;
  for (int e = 0; e < ne; ++e) {
    const int a = cyclic_order[nv == 8 ? hex_t::edge_nodes[e][0] : quad_t::face_nodes[e][0]];
    const int b = cyclic_order[nv == 8 ? hex_t::edge_nodes[e][1] : quad_t::face_nodes[e][1]];
    double d2 = 0.0;
    for (int c = 0; c < 3; ++c) d2 += (v[3 * a + c] - v[3 * b + c]) * (v[3 * a + c] - v[3 * b + c]);
    h = std::min(h, std::sqrt(d2));
  }
  return h;
}

std::string vertex_place_clash(std::vector<vertex_place_t> places, const std::string& mesh_file) {
  // Exact repeats of a place go once, with the smallest element and the shortest edge of the
  // run: the home rank then sees the same places, elements and tolerance on any rank count.
  std::sort(places.begin(), places.end(), by_id_place_element);
  size_t kept = 0;
  for (size_t i = 0; i < places.size(); ++i) {
    if (kept > 0 && places[kept - 1].id == places[i].id && places[kept - 1].x == places[i].x) {
      places[kept - 1].h = std::min(places[kept - 1].h, places[i].h);
      continue;
    }
    places[kept++] = places[i];
  }
  places.resize(kept);

  // One exchange to the home ranks, five words per place: (id << 32) + element, x, y, z, h.
  constexpr int words = 5;
  const auto np = static_cast<size_t>(pe_size);
  std::vector<int64_t> send_words(np, 0), recv_words(np, 0);
  for (const vertex_place_t& p : places) send_words[static_cast<size_t>(p.id % pe_size)] += words;
  MPI_Alltoall(send_words.data(), 1, MPI_INT64_T, recv_words.data(), 1, MPI_INT64_T, vork_comm);
  int64_t totals[2] = {0, 0};
  for (size_t r = 0; r < np; ++r) {
    totals[0] += send_words[r];
    totals[1] += recv_words[r];
  }
  int64_t largest = std::max(totals[0], totals[1]);
  MPI_Allreduce(MPI_IN_PLACE, &largest, 1, MPI_INT64_T, MPI_MAX, vork_comm);
  if (largest > std::numeric_limits<int>::max()) vork_error("Too many mesh records to exchange");
  std::vector<int> scount(np), sdispl(np), rcount(np), rdispl(np);
  for (size_t r = 0; r < np; ++r) {
    scount[r] = static_cast<int>(send_words[r]);
    rcount[r] = static_cast<int>(recv_words[r]);
    sdispl[r] = r == 0 ? 0 : sdispl[r - 1] + scount[r - 1];
    rdispl[r] = r == 0 ? 0 : rdispl[r - 1] + rcount[r - 1];
  }
  std::vector<int64_t> sbuf(static_cast<size_t>(totals[0])), rbuf(static_cast<size_t>(totals[1]));
  {
    std::vector<int> at(sdispl);
    for (const vertex_place_t& p : places) {
      int64_t* w = sbuf.data() + at[static_cast<size_t>(p.id % pe_size)];
      at[static_cast<size_t>(p.id % pe_size)] += words;
      w[0] = (int64_t{p.id} << 32) + p.element;
      for (int c = 0; c < 3; ++c) w[1 + c] = std::bit_cast<int64_t>(p.x[static_cast<size_t>(c)]);
      w[4] = std::bit_cast<int64_t>(p.h);
    }
  }
  places = {};
  MPI_Alltoallv(sbuf.data(), scount.data(), sdispl.data(), MPI_INT64_T, rbuf.data(),
                rcount.data(), rdispl.data(), MPI_INT64_T, vork_comm);
  sbuf = {};

  std::vector<vertex_place_t> here(rbuf.size() / words);
  for (size_t i = 0; i < here.size(); ++i) {
    const int64_t* w = rbuf.data() + words * i;
    here[i].id = static_cast<int32_t>(w[0] >> 32);
    here[i].element = static_cast<int32_t>(w[0] & 0xffffffff);
    for (int c = 0; c < 3; ++c) here[i].x[static_cast<size_t>(c)] = std::bit_cast<double>(w[1 + c]);
    here[i].h = std::bit_cast<double>(w[4]);
  }
  rbuf = {};
  std::sort(here.begin(), here.end(), [](const vertex_place_t& a, const vertex_place_t& b) {
    return a.id != b.id ? a.id < b.id : a.element < b.element;
  });

  // Per id: the place in its smallest element, and the smallest element placing it farther
  // off than the join fraction of the shortest edge of the elements holding the vertex.
  struct clash_t {
    vertex_place_t first, other;
  };
  clash_t mine;
  int64_t count = 0;
  int32_t smallest = std::numeric_limits<int32_t>::max();
  for (size_t g = 0; g < here.size();) {
    size_t end = g;
    double h = here[g].h;
    while (end < here.size() && here[end].id == here[g].id) h = std::min(h, here[end++].h);
    const double tol = mesh_vertex_join_fraction * h;
    for (size_t i = g + 1; i < end; ++i) {
      if (dist2(here[i].x, here[g].x) <= tol * tol) continue;
      ++count;
      if (here[g].id < smallest) {
        smallest = here[g].id;
        mine = {here[g], here[i]};
      }
      break;
    }
    g = end;
  }

  int32_t id = smallest;
  MPI_Allreduce(MPI_IN_PLACE, &id, 1, MPI_INT32_T, MPI_MIN, vork_comm);
  if (id == std::numeric_limits<int32_t>::max()) return "";
  MPI_Allreduce(MPI_IN_PLACE, &count, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  // The home rank of the id tells the others what it found.
  double shown[8] = {static_cast<double>(mine.first.element),
                     static_cast<double>(mine.other.element),
                     mine.first.x[0], mine.first.x[1], mine.first.x[2],
                     mine.other.x[0], mine.other.x[1], mine.other.x[2]};
  MPI_Bcast(shown, 8, MPI_DOUBLE, id % pe_size, vork_comm);
  const std::array<double, 3> a = {shown[2], shown[3], shown[4]};
  const std::array<double, 3> b = {shown[5], shown[6], shown[7]};
  const std::string others =
      count < 2 ? std::string()
                : "; " + std::to_string(count - 1) + " more vertex id" +
                      (count > 2 ? "s are" : " is") + " so too";
  return "Vertex id " + std::to_string(id) + " of the mesh file " + mesh_file +
         " names two points: " + point_text(a) + " in element " +
         std::to_string(static_cast<int32_t>(shown[0])) + " and " + point_text(b) +
         " in element " + std::to_string(static_cast<int32_t>(shown[1])) + ", " +
         strf("%.3g", std::sqrt(dist2(a, b))) + " apart (more than " +
         strf("%.3g", mesh_vertex_join_fraction) +
         " of the shortest edge of the elements holding it)" + others +
         ". Every element holding a vertex must give its id the same coordinates";
}

}  // namespace vork
