#include "io/format/re2_ids.hpp"

#include <mpi.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cmath>
#include <initializer_list>
#include <numeric>
#include <utility>

#include "comm/comm.hpp"
#include "comm/crystal_router.hpp"
#include "common/env.hpp"
#include "common/utils_error.hpp"
#include "io/format/map.hpp"
#include "mesh/element.hpp"
#include "mesh/hex.hpp"
#include "mesh/linear_dist.hpp"
#include "mesh/mesh.hpp"
#include "mesh/quad.hpp"

namespace vork {

void nek_faults_t::note(int64_t pos, const std::string& msg) {
  if (pos < pos_) {
    pos_ = pos;
    msg_ = msg;
  }
}

void nek_faults_t::agree() {
  int64_t first = pos_;
  MPI_Allreduce(MPI_IN_PLACE, &first, 1, MPI_INT64_T, MPI_MIN, vork_comm);
  if (first == std::numeric_limits<int64_t>::max()) return;
  // The lowest rank holding the earliest fault tells the others its message.
  int from = pos_ == first ? pe_rank : pe_size;
  MPI_Allreduce(MPI_IN_PLACE, &from, 1, MPI_INT, MPI_MIN, vork_comm);
  std::string msg = pe_rank == from ? msg_ : std::string();
  int len = static_cast<int>(msg.size());
  MPI_Bcast(&len, 1, MPI_INT, from, vork_comm);
  msg.resize(static_cast<size_t>(len));
  MPI_Bcast(msg.data(), len, MPI_CHAR, from, vork_comm);
  vork_error(msg);
}

namespace {

constexpr double zero_tol = 2.220446049250313e-16;  // 2^-52, the point equality's tolerance

using key_t = std::array<uint64_t, 3>;

// The coordinate as the vertex table compares it: near zero (and -0.0) is 0.0.
uint64_t key_bits(double v) { return std::bit_cast<uint64_t>(std::fabs(v) < zero_tol ? 0.0 : v); }

uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

int32_t home_of(const key_t& k) {
  return static_cast<int32_t>(mix(k[0] ^ mix(k[1] ^ mix(k[2]))) % static_cast<uint64_t>(pe_size));
}

int32_t home_of(int64_t id) { return static_cast<int32_t>(id % pe_size); }

// The rank that a linear distribution of m items gives item g (from 0).
int32_t owner_of(int64_t g, int32_t m) {
  const int64_t l = m / pe_size, r = m % pe_size;
  if (g < r * (l + 1)) return static_cast<int32_t>(g / (l + 1));
  return static_cast<int32_t>(r + (g - r * (l + 1)) / l);
}

// Records for the crystal router: destination, length, payload words.
class messages_t {
 public:
  void add(int32_t dest, std::initializer_list<int64_t> w) { add(dest, std::span(w.begin(), w.size())); }
  void add(int32_t dest, std::span<const int64_t> w) {
    buf_.push_back(dest);
    buf_.push_back(static_cast<int64_t>(w.size()));
    buf_.insert(buf_.end(), w.begin(), w.end());
  }
  // Collective: delivers every record and hands each payload that reached this rank to `f`.
  template <class F>
  void deliver(F&& f) {
    if (buf_.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
      vork_error("Too many mesh records to exchange");
    int32_t n = static_cast<int32_t>(buf_.size());
    crystal_router_transfer(buf_, n);
    for (int32_t p = 0; p < n;) {
      const int32_t len = static_cast<int32_t>(buf_[static_cast<size_t>(p) + 1]);
      f(std::span<const int64_t>(buf_.data() + p + 2, static_cast<size_t>(len)));
      p += len + 2;
    }
    buf_.clear();
    buf_.shrink_to_fit();
  }

 private:
  std::vector<int64_t> buf_;
};

int64_t as_word(uint64_t v) { return std::bit_cast<int64_t>(v); }
uint64_t as_bits(int64_t v) { return std::bit_cast<uint64_t>(v); }

// Calls f(g, h) for every run [g, h) of consecutive entries of the sorted `v` that `same` finds
// equal to the run's first.
template <class T, class Same, class F>
void for_each_run(const std::vector<T>& v, Same same, F f) {
  for (size_t g = 0; g < v.size();) {
    size_t h = g;
    while (h < v.size() && same(v[h], v[g])) ++h;
    f(g, h);
    g = h;
  }
}

}  // namespace

namespace {

// Mesh vertex j of an element is file vertex nek_vertex_order[j] (and the other way round).
constexpr int nek_vertex_order[8] = {0, 1, 3, 2, 4, 5, 7, 6};

// The file vertex (from 0) of mesh vertex j, for nv vertices per element.
int file_vertex(int j) { return nek_vertex_order[j]; }

double distance(const double* a, const double* b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
}

std::string num_g(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3g", v);
  return b;
}

// "vertex K of element E" of file position pos (element by element, nv vertices each).
std::string vertex_name(int64_t pos, int nv) {
  return "vertex " + std::to_string(pos % nv + 1) + " of element " + std::to_string(pos / nv + 1);
}

// Per vertex of this rank: the file position (over all ranks) of the first appearance of its
// vertex, and that appearance's coordinates, where the vertices of one map id within
// nek_map_join_fraction of the shorter of their elements' shortest edges are one vertex.
// The map's ids also join periodic partners far apart: those stay apart here and are joined
// by the periodic facets.
std::vector<int64_t> first_by_map(std::span<double> xyz, int nv, int64_t base,
                                  std::span<const int32_t> map_ids) {
  const size_t nloc = map_ids.size();
  messages_t to_home;
  for (size_t i = 0; i < nloc; ++i) {
    const double h = cyclic_shortest_edge(&xyz[3 * (i - i % static_cast<size_t>(nv))], nv);
    to_home.add(home_of(int64_t{map_ids[i]}),
                {pe_rank, static_cast<int64_t>(i), map_ids[i], base + static_cast<int64_t>(i),
                 as_word(std::bit_cast<uint64_t>(xyz[3 * i])),
                 as_word(std::bit_cast<uint64_t>(xyz[3 * i + 1])),
                 as_word(std::bit_cast<uint64_t>(xyz[3 * i + 2])),
                 as_word(std::bit_cast<uint64_t>(h))});
  }
  struct seen_t {
    int64_t id, pos, src, i;
    double x[3], h;
  };
  std::vector<seen_t> seen;
  to_home.deliver([&](std::span<const int64_t> w) {
    seen_t v{w[2], w[3], w[0], w[1], {}, std::bit_cast<double>(as_bits(w[7]))};
    for (int c = 0; c < 3; ++c) v.x[c] = std::bit_cast<double>(as_bits(w[4 + c]));
    seen.push_back(v);
  });
  std::sort(seen.begin(), seen.end(), [](const seen_t& a, const seen_t& b) {
    return a.id != b.id ? a.id < b.id : a.pos < b.pos;
  });
  messages_t back;
  std::vector<const seen_t*> reps;
  for_each_run(seen, [](const seen_t& a, const seen_t& b) { return a.id == b.id; },
               [&](size_t g, size_t h) {
    reps.clear();
    for (size_t i = g; i < h; ++i) {
      const seen_t& v = seen[i];
      const seen_t* at = nullptr;
      for (const seen_t* r : reps)
        if (distance(v.x, r->x) <= nek_map_join_fraction * std::min(v.h, r->h)) {
          at = r;
          break;
        }
      if (at == nullptr) {
        reps.push_back(&v);
        at = &v;
      }
      back.add(static_cast<int32_t>(v.src),
               {v.i, at->pos, as_word(std::bit_cast<uint64_t>(at->x[0])),
                as_word(std::bit_cast<uint64_t>(at->x[1])),
                as_word(std::bit_cast<uint64_t>(at->x[2]))});
    }
  });
  seen = {};
  std::vector<int64_t> gfirst(nloc);
  back.deliver([&](std::span<const int64_t> w) {
    const auto i = static_cast<size_t>(w[0]);
    gfirst[i] = w[1];
    for (int c = 0; c < 3; ++c) xyz[3 * i + static_cast<size_t>(c)] = std::bit_cast<double>(as_bits(w[2 + c]));
  });
  return gfirst;
}

// Per vertex of this rank: the file position of the first appearance of its coordinates (as
// the vertex table compares them), whose coordinates it takes.
std::vector<int64_t> first_by_coordinates(std::span<double> xyz, int64_t base, size_t nloc) {
  // This rank's distinct coordinates and the first of their vertices.
  std::vector<key_t> keys(nloc);
  for (size_t i = 0; i < nloc; ++i)
    keys[i] = {key_bits(xyz[3 * i]), key_bits(xyz[3 * i + 1]), key_bits(xyz[3 * i + 2])};
  std::vector<size_t> order(nloc);
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return keys[a] != keys[b] ? keys[a] < keys[b] : a < b;
  });
  std::vector<size_t> first;       // per distinct coordinate: its first vertex here
  std::vector<int64_t> which(nloc);  // per vertex: its distinct coordinate
  for (size_t i : order) {
    if (first.empty() || keys[first.back()] != keys[i]) first.push_back(i);
    which[i] = static_cast<int64_t>(first.size() - 1);
  }
  const size_t nd = first.size();

  // The home rank of each coordinate finds its first position over all ranks, and the
  // coordinates written there: vertices that compare equal may differ in their bits (0.0 and
  // -0.0, or values within 2^-52 of zero), and the vertex of an id must not depend on which of
  // its elements a rank happens to hold first.
  const auto coord_word = [&](size_t i, int c) {
    return as_word(std::bit_cast<uint64_t>(xyz[3 * i + static_cast<size_t>(c)]));
  };
  messages_t to_home;
  for (size_t d = 0; d < nd; ++d) {
    const key_t& k = keys[first[d]];
    to_home.add(home_of(k),
                {pe_rank, static_cast<int64_t>(d), as_word(k[0]), as_word(k[1]), as_word(k[2]),
                 base + static_cast<int64_t>(first[d]), coord_word(first[d], 0),
                 coord_word(first[d], 1), coord_word(first[d], 2)});
  }
  keys = {};
  struct seen_t {
    key_t k;
    int64_t pos, src, d;
    std::array<int64_t, 3> x;
  };
  std::vector<seen_t> seen;
  to_home.deliver([&](std::span<const int64_t> w) {
    seen.push_back(
        {{as_bits(w[2]), as_bits(w[3]), as_bits(w[4])}, w[5], w[0], w[1], {w[6], w[7], w[8]}});
  });
  std::sort(seen.begin(), seen.end(), [](const seen_t& a, const seen_t& b) {
    return a.k != b.k ? a.k < b.k : a.pos < b.pos;
  });
  messages_t back;
  for_each_run(seen, [](const seen_t& a, const seen_t& b) { return a.k == b.k; },
               [&](size_t g, size_t h) {
                 for (size_t i = g; i < h; ++i)
                   back.add(static_cast<int32_t>(seen[i].src),
                            {seen[i].d, seen[g].pos, seen[g].x[0], seen[g].x[1], seen[g].x[2]});
               });
  seen = {};
  std::vector<int64_t> gfirst(nd);
  std::vector<std::array<double, 3>> gxyz(nd);
  back.deliver([&](std::span<const int64_t> w) {
    const auto d = static_cast<size_t>(w[0]);
    gfirst[d] = w[1];
    for (int c = 0; c < 3; ++c)
      gxyz[d][static_cast<size_t>(c)] = std::bit_cast<double>(as_bits(w[2 + c]));
  });
  std::vector<int64_t> out(nloc);
  for (size_t i = 0; i < nloc; ++i) {
    const auto d = static_cast<size_t>(which[i]);
    out[i] = gfirst[d];
    for (int c = 0; c < 3; ++c) xyz[3 * i + static_cast<size_t>(c)] = gxyz[d][static_cast<size_t>(c)];
  }
  return out;
}

}  // namespace

std::vector<int32_t> nek_vertex_ids(std::span<double> xyz, int nv, const linear_dist_t& dist,
                                    int32_t& max_id, std::span<const int32_t> map_ids) {
  const size_t nloc = static_cast<size_t>(dist.ip()) * static_cast<size_t>(nv);
  const int64_t base = static_cast<int64_t>(dist.start()) * nv;  // position of the first vertex
  int any_map = map_ids.empty() ? 0 : 1;
  MPI_Allreduce(MPI_IN_PLACE, &any_map, 1, MPI_INT, MPI_MAX, vork_comm);
  const std::vector<int64_t> gfirst =
      any_map != 0 ? first_by_map(xyz, nv, base, map_ids.first(nloc))
                   : first_by_coordinates(xyz, base, nloc);

  // First appearances held here are counted in element order after those of lower ranks.
  std::vector<int64_t> marks;
  for (size_t i = 0; i < nloc; ++i)
    if (gfirst[i] == base + static_cast<int64_t>(i)) marks.push_back(gfirst[i]);
  int64_t count = static_cast<int64_t>(marks.size()), offset = 0, total = 0;
  MPI_Exscan(&count, &offset, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  if (pe_rank == 0) offset = 0;
  MPI_Allreduce(&count, &total, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  if (total > std::numeric_limits<int32_t>::max()) vork_error("Too many mesh vertices");
  max_id = static_cast<int32_t>(total);
  const auto id_of_mark = [&](int64_t pos) {
    const auto it = std::lower_bound(marks.begin(), marks.end(), pos);
    if (it == marks.end() || *it != pos) vork_error("Vertex numbering lost a vertex");
    return offset + 1 + (it - marks.begin());
  };

  // The other vertices ask the rank of their first appearance for its id, once per position.
  std::vector<int64_t> asked;
  for (size_t i = 0; i < nloc; ++i)
    if (gfirst[i] != base + static_cast<int64_t>(i)) asked.push_back(gfirst[i]);
  std::sort(asked.begin(), asked.end());
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  std::vector<int64_t> asked_id(asked.size(), 0);
  messages_t ask;
  for (size_t a = 0; a < asked.size(); ++a)
    ask.add(owner_of(asked[a] / nv, dist.m()), {pe_rank, static_cast<int64_t>(a), asked[a]});
  messages_t answer;
  ask.deliver([&](std::span<const int64_t> w) {
    answer.add(static_cast<int32_t>(w[0]), {w[1], id_of_mark(w[2])});
  });
  answer.deliver([&](std::span<const int64_t> w) { asked_id[static_cast<size_t>(w[0])] = w[1]; });

  std::vector<int32_t> ids(nloc);
  for (size_t i = 0; i < nloc; ++i) {
    if (gfirst[i] == base + static_cast<int64_t>(i)) {
      ids[i] = static_cast<int32_t>(id_of_mark(gfirst[i]));
    } else {
      const auto it = std::lower_bound(asked.begin(), asked.end(), gfirst[i]);
      ids[i] = static_cast<int32_t>(asked_id[static_cast<size_t>(it - asked.begin())]);
    }
  }
  return ids;
}

std::vector<int32_t> nek_map_ids(const map_t& map, int32_t nelgv, int32_t nel,
                                 const linear_dist_t& dist, const std::string& fname) {
  if (map.file_nel != nelgv && map.file_nel != nel)
    vork_error("Map file " + fname + " is for " + std::to_string(map.file_nel) +
               " elements, the mesh has " + std::to_string(nelgv));
  const int nv = map.nlv;
  for (int32_t e = 0; e < map.nel; ++e)
    for (int j = 0; j < nv; ++j) {
      const int32_t id = map.vertex[static_cast<size_t>(e) * nv + j];
      if (id < 1 || id > map.file_nids)
        vork_error("Map file " + fname + " gives vertex " + std::to_string(file_vertex(j) + 1) +
                   " of element " + std::to_string(e + 1) + " the id " + std::to_string(id) +
                   ", outside 1 to " + std::to_string(map.file_nids));
    }
  std::vector<int32_t> ids(static_cast<size_t>(dist.ip()) * static_cast<size_t>(nv));
  for (int32_t l = 0; l < dist.ip(); ++l)
    for (int j = 0; j < nv; ++j)
      ids[static_cast<size_t>(l) * nv + file_vertex(j)] =
          map.vertex[(static_cast<size_t>(dist.start()) + l) * nv + j];
  return ids;
}

void nek_check_map(const mesh_t& msh, std::span<const int32_t> map_ids, const linear_dist_t& dist,
                   const std::string& fname) {
  int any_map = map_ids.empty() ? 0 : 1;
  MPI_Allreduce(MPI_IN_PLACE, &any_map, 1, MPI_INT, MPI_MAX, vork_comm);
  if (any_map == 0) return;
  const int nv = msh.npts;
  const int64_t base = static_cast<int64_t>(dist.start()) * nv;
  messages_t to_home;
  for (int32_t l = 0; l < msh.nelv; ++l)
    for (int j = 0; j < nv; ++j) {
      const point_t& p = *msh.elements[static_cast<size_t>(l)].e->point(j);
      const size_t i = static_cast<size_t>(l) * nv + file_vertex(j);
      to_home.add(home_of(int64_t{map_ids[i]}),
                  {map_ids[i], base + static_cast<int64_t>(i), p.id(),
                   as_word(std::bit_cast<uint64_t>(p.x[0])),
                   as_word(std::bit_cast<uint64_t>(p.x[1])),
                   as_word(std::bit_cast<uint64_t>(p.x[2]))});
    }
  struct seen_t {
    int64_t mid, pos, id;
    double x[3];
  };
  std::vector<seen_t> seen;
  to_home.deliver([&](std::span<const int64_t> w) {
    seen_t v{w[0], w[1], w[2], {}};
    for (int c = 0; c < 3; ++c) v.x[c] = std::bit_cast<double>(as_bits(w[3 + c]));
    seen.push_back(v);
  });
  std::sort(seen.begin(), seen.end(), [](const seen_t& a, const seen_t& b) {
    return a.mid != b.mid ? a.mid < b.mid : a.pos < b.pos;
  });
  // Every vertex of one map id must have ended up as one vertex: near each other or joined
  // by the periodic facets.
  nek_faults_t faults;
  for_each_run(seen, [](const seen_t& a, const seen_t& b) { return a.mid == b.mid; },
               [&](size_t g, size_t h) {
    for (size_t i = g + 1; i < h; ++i)
      if (seen[i].id != seen[g].id) {
        faults.note(seen[i].pos,
                    "Map file " + fname + " joins " + vertex_name(seen[g].pos, nv) + " and " +
                        vertex_name(seen[i].pos, nv) + ", which lie " +
                        num_g(distance(seen[g].x, seen[i].x)) + " apart (more than " +
                        num_g(nek_map_join_fraction) +
                        " of the shortest edge of their elements) and are not periodic partners");
        break;
      }
  });
  faults.agree();
}

void nek_check_internal(const mesh_t& msh, std::span<const nek_internal_t> recs,
                        const std::string& fname) {
  const int nfcs = msh.gdim == 3 ? 6 : 4;
  int64_t count = 0, first = std::numeric_limits<int64_t>::max();
  const nek_internal_t* mine = nullptr;
  for (const nek_internal_t& r : recs)
    if (msh.facet_neigh[static_cast<size_t>(r.f + nfcs * r.l)] == 0) {
      ++count;
      if (r.pos < first) {
        first = r.pos;
        mine = &r;
      }
    }
  MPI_Allreduce(MPI_IN_PLACE, &count, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  if (count == 0) return;
  int64_t gfirst = first;
  MPI_Allreduce(MPI_IN_PLACE, &gfirst, 1, MPI_INT64_T, MPI_MIN, vork_comm);
  int from = first == gfirst ? pe_rank : pe_size;
  MPI_Allreduce(MPI_IN_PLACE, &from, 1, MPI_INT, MPI_MIN, vork_comm);

  // The facet's vertices (ids and coordinates), its element and face, to every rank.
  const int nf = msh.gdim == 3 ? 4 : 2;
  std::array<double, 12> fx{};
  std::array<int64_t, 7> fi{};  // global element, file face, then the vertex ids
  if (pe_rank == from) {
    const element_t& el = *msh.elements[static_cast<size_t>(mine->l)].e;
    fi[0] = mine->glb;
    fi[1] = mine->face;
    for (int k = 0; k < nf; ++k) {
      const point_t& p = *el.point(msh.gdim == 3 ? hex_t::face_nodes[mine->f][k]
                                                 : quad_t::face_nodes[mine->f][k]);
      fi[static_cast<size_t>(2 + k)] = p.id();
      for (int c = 0; c < 3; ++c) fx[static_cast<size_t>(3 * k + c)] = p.x[c];
    }
  }
  MPI_Bcast(fx.data(), 12, MPI_DOUBLE, from, vork_comm);
  MPI_Bcast(fi.data(), 7, MPI_INT64_T, from, vork_comm);

  // The nearest vertex of another element that is not one of the facet's own vertices.
  struct {
    double d;
    int rank;
  } best{std::numeric_limits<double>::infinity(), pe_rank};
  int64_t best_el = 0, best_v = 0;
  for (int32_t l = 0; l < msh.nelv; ++l) {
    const element_t& el = *msh.elements[static_cast<size_t>(l)].e;
    if (el.id() == fi[0]) continue;
    for (int j = 0; j < msh.npts; ++j) {
      const point_t& p = *el.point(j);
      for (int k = 0; k < nf; ++k) {
        if (p.id() == fi[static_cast<size_t>(2 + k)]) continue;
        const double d = distance(p.x.data(), &fx[static_cast<size_t>(3 * k)]);
        if (d < best.d) {
          best.d = d;
          best_el = el.id();
          best_v = file_vertex(j) + 1;
        }
      }
    }
  }
  MPI_Allreduce(MPI_IN_PLACE, &best, 1, MPI_DOUBLE_INT, MPI_MINLOC, vork_comm);
  int64_t where[2] = {best_el, best_v};
  MPI_Bcast(where, 2, MPI_INT64_T, best.rank, vork_comm);
  std::string msg = std::to_string(count) + " facets marked internal (E) in " + fname +
                    " have no neighbouring element; the first is face " + std::to_string(fi[1]) +
                    " of element " + std::to_string(fi[0]);
  if (std::isfinite(best.d))
    msg += ", whose nearest vertex of another element is vertex " + std::to_string(where[1]) +
           " of element " + std::to_string(where[0]) + ", " + num_g(best.d) + " away";
  vork_error(msg);
}

void nek_join_periodic(mesh_t& msh, std::span<const nek_periodic_t> recs, const linear_dist_t& dist,
                       const std::string& fname) {
  const int nf = msh.gdim == 3 ? 4 : 2;  // vertices per facet
  const auto node = [&](int32_t f, int k) {
    return msh.gdim == 3 ? hex_t::face_nodes[f][k] : quad_t::face_nodes[f][k];
  };

  // The partner facets' vertices (id and coordinates) from the ranks holding them.
  messages_t ask;
  for (size_t i = 0; i < recs.size(); ++i)
    ask.add(owner_of(recs[i].pe - 1, dist.m()),
            {pe_rank, static_cast<int64_t>(i), recs[i].pe - 1, recs[i].pf});
  messages_t answer;
  ask.deliver([&](std::span<const int64_t> w) {
    const element_t& el = *msh.elements[static_cast<size_t>(w[2] - dist.start())].e;
    std::vector<int64_t> out{w[1]};
    for (int k = 0; k < nf; ++k) {
      const point_t& p = *el.point(node(static_cast<int32_t>(w[3]), k));
      out.insert(out.end(), {p.id(), as_word(std::bit_cast<uint64_t>(p.x[0])),
                             as_word(std::bit_cast<uint64_t>(p.x[1])),
                             as_word(std::bit_cast<uint64_t>(p.x[2]))});
    }
    answer.add(static_cast<int32_t>(w[0]), out);
  });
  struct vertex_t {
    int64_t id = 0;
    double x[3] = {};
  };
  std::vector<vertex_t> partner(recs.size() * static_cast<size_t>(nf));
  answer.deliver([&](std::span<const int64_t> w) {
    for (int k = 0; k < nf; ++k) {
      vertex_t& v = partner[static_cast<size_t>(w[0]) * nf + k];
      v.id = w[1 + 4 * k];
      for (int c = 0; c < 3; ++c) v.x[c] = std::bit_cast<double>(as_bits(w[2 + 4 * k + c]));
    }
  });

  // Each vertex of a facet matches exactly one partner vertex once the mean offset between
  // the two facets is removed.
  const double tol = env_get_real("VORK_PERIODIC_TOL").value_or(1e-7);
  nek_faults_t faults;
  std::vector<std::pair<int64_t, int64_t>> edges;
  for (size_t i = 0; i < recs.size(); ++i) {
    const nek_periodic_t& r = recs[i];
    const element_t& el = *msh.elements[static_cast<size_t>(r.l)].e;
    const vertex_t* b = &partner[i * nf];
    const point_t* a[4];
    double off[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < nf; ++k) {
      a[k] = el.point(node(r.f, k));
      for (int c = 0; c < 3; ++c) off[c] += a[k]->x[c] - b[k].x[c];
    }
    for (double& o : off) o /= nf;
    for (int k = 0; k < nf; ++k) {
      int matches = 0, at = 0;
      for (int j = 0; j < nf; ++j) {
        double d[3];
        for (int c = 0; c < 3; ++c) d[c] = (a[k]->x[c] - b[j].x[c]) - off[c];
        if (std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]) < tol) {
          ++matches;
          at = j;
        }
      }
      if (matches != 1) {
        faults.note(r.pos, "Periodic partner of element " + std::to_string(r.glb) + " face " +
                               std::to_string(r.face) +
                               " does not match across one translation in " + fname +
                               (r.line > 0 ? " at line " + std::to_string(r.line) : ""));
        break;
      }
      if (a[k]->id() != b[at].id) edges.emplace_back(a[k]->id(), b[at].id);
    }
  }
  faults.agree();
  int64_t nedges = static_cast<int64_t>(edges.size());
  MPI_Allreduce(MPI_IN_PLACE, &nedges, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  if (nedges == 0) return;

  // Each id's home keeps its matched ids; the smallest id spreads along the matches until
  // no home learns a smaller one.
  messages_t to_home;
  for (const auto& [u, v] : edges) {
    to_home.add(home_of(u), {u, v});
    to_home.add(home_of(v), {v, u});
  }
  edges.clear();
  to_home.deliver([&](std::span<const int64_t> w) { edges.emplace_back(w[0], w[1]); });
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<int64_t> vid;
  for (const auto& e : edges)
    if (vid.empty() || vid.back() != e.first) vid.push_back(e.first);
  std::vector<int64_t> label = vid;
  const auto slot = [&](int64_t id) -> int64_t {
    const auto it = std::lower_bound(vid.begin(), vid.end(), id);
    return it != vid.end() && *it == id ? it - vid.begin() : -1;
  };
  std::vector<char> changed(vid.size(), 1);
  for (;;) {
    messages_t spread;
    for (const auto& [u, v] : edges) {
      const int64_t s = slot(u);
      if (changed[static_cast<size_t>(s)]) spread.add(home_of(v), {v, label[static_cast<size_t>(s)]});
    }
    std::fill(changed.begin(), changed.end(), 0);
    int any = 0;
    spread.deliver([&](std::span<const int64_t> w) {
      const auto s = static_cast<size_t>(slot(w[0]));
      if (w[1] < label[s]) {
        label[s] = w[1];
        changed[s] = 1;
        any = 1;
      }
    });
    MPI_Allreduce(MPI_IN_PLACE, &any, 1, MPI_INT, MPI_MAX, vork_comm);
    if (any == 0) break;
  }

  // Every rank holding a vertex of a group, periodic facet or not, takes the group's id.
  std::vector<int64_t> mine;
  for (int32_t e = 0; e < msh.nelv; ++e)
    for (int k = 0; k < msh.npts; ++k) mine.push_back(msh.elements[static_cast<size_t>(e)].e->point(k)->id());
  std::sort(mine.begin(), mine.end());
  mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
  messages_t query;
  for (int64_t id : mine) query.add(home_of(id), {pe_rank, id});
  messages_t reply;
  query.deliver([&](std::span<const int64_t> w) {
    const int64_t s = slot(w[1]);
    if (s >= 0 && label[static_cast<size_t>(s)] != w[1])
      reply.add(static_cast<int32_t>(w[0]), {w[1], label[static_cast<size_t>(s)]});
  });
  std::vector<std::pair<int64_t, int64_t>> joined;
  reply.deliver([&](std::span<const int64_t> w) { joined.emplace_back(w[0], w[1]); });
  std::sort(joined.begin(), joined.end());
  // A group's smallest id keeps itself, so a vertex shared by several elements changes once.
  for (int32_t e = 0; e < msh.nelv; ++e)
    for (int k = 0; k < msh.npts; ++k) {
      point_t* p = msh.elements[static_cast<size_t>(e)].e->point(k);
      const auto it = std::lower_bound(joined.begin(), joined.end(),
                                       std::pair<int64_t, int64_t>(p->id(), 0));
      if (it != joined.end() && it->first == p->id()) p->set_id(static_cast<int32_t>(it->second));
    }
}

}  // namespace vork
