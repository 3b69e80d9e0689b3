#include "io/format/vmsh_file.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "comm/comm.hpp"
#include "comm/crystal_router.hpp"
#include "comm/mpi_types.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "io/format/vmsh.hpp"
#include "io/mpi_io_check.hpp"
#include "io/start_files.hpp"
#include "mesh/hex.hpp"
#include "mesh/linear_dist.hpp"
#include "mesh/mesh.hpp"
#include "mesh/quad.hpp"

namespace vork {

namespace {

int32_t hex_chunk = 8000000;

// Record vertex j is element vertex vcyc_to_sym[j]; the permutation is its own inverse.
constexpr int vcyc_to_sym[8] = {0, 1, 3, 2, 4, 5, 7, 6};

// Thickness of the slab made from a 2-D file.
constexpr double depth = 1.0;

constexpr int64_t int32_max = std::numeric_limits<int32_t>::max();

int32_t type_size(MPI_Datatype t) {
  int s = 0;
  MPI_Type_size(t, &s);
  return s;
}

// The file of one read or write and whether every MPI-IO call of this rank succeeded so far.
struct vmsh_io_t {
  MPI_File fh = MPI_FILE_NULL;
  bool ok = true;

  void note(int rc) { ok = ok && rc == MPI_SUCCESS; }
  void note(int rc, const MPI_Status& st, MPI_Datatype type, int64_t n) {
    ok = ok && mpi_io_ok(rc, &st, type, static_cast<int>(n));
  }
  void close() {
    if (fh != MPI_FILE_NULL) note(MPI_File_close(&fh));
    fh = MPI_FILE_NULL;
  }
};

// Moves n records between buf and the file from byte `at` on (record size r), in `calls`
// collective calls of at most `chunk` records each; calls past this rank's records move none.
template <class T, class Op>
void chunked(vmsh_io_t& io, Op op, MPI_Offset at, T* buf, int64_t n, int32_t r, int64_t chunk,
             int64_t calls, MPI_Datatype type) {
  for (int64_t k = 0; k < calls; ++k) {
    const int64_t first = std::min(k * chunk, n);
    const int64_t cnt = std::min(n - first, chunk);
    MPI_Status st;
    io.note(op(io.fh, at + static_cast<MPI_Offset>(first) * r, buf + first, static_cast<int>(cnt),
               type, &st),
            st, type, cnt);
  }
}

int write_at(MPI_File fh, MPI_Offset at, const void* buf, int n, MPI_Datatype t, MPI_Status* st) {
  return MPI_File_write_at_all(fh, at, buf, n, t, st);
}
int read_at(MPI_File fh, MPI_Offset at, void* buf, int n, MPI_Datatype t, MPI_Status* st) {
  return MPI_File_read_at_all(fh, at, buf, n, t, st);
}

// Exclusive prefix sum of n over the ranks (0 on rank 0).
int64_t exscan(int64_t n) {
  int64_t s = 0;
  MPI_Exscan(&n, &s, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  return pe_rank == 0 ? 0 : s;
}

// ---- Writer ----------------------------------------------------------------------------

class writer_t {
 public:
  writer_t(mesh_t& msh, std::string name)
      : msh_(msh), name_(std::move(name)), msg_("Could not write the mesh file " + name_) {}

  void run() {
    const int32_t r = msh_.gdim == 2 ? type_size(mpi_vmsh_quad) : type_size(mpi_vmsh_hex);
    const int32_t r_zone = type_size(mpi_vmsh_zone);
    const int32_t r_curve = type_size(mpi_vmsh_curve);

    vork_start_files.note_replaced(name_);
    int rc = MPI_File_open(vork_comm, name_.c_str(), MPI_MODE_WRONLY | MPI_MODE_CREATE,
                           MPI_INFO_NULL, &io_.fh);
    if (rc != MPI_SUCCESS) io_.fh = MPI_FILE_NULL;
    // A file opened on some ranks only cannot be closed collectively; the run stops anyway.
    mpi_io_agree(rc == MPI_SUCCESS, "Could not open the mesh file " + name_ + " for writing!");
    opened_ = true;

    // A longer old file would keep its tail behind the new content.
    io_.note(MPI_File_set_size(io_.fh, 0));

    MPI_Status st;
    const int32_t hdr[2] = {msh_.glb_nelv, msh_.gdim};
    io_.note(MPI_File_write_all(io_.fh, &hdr[0], 1, MPI_INT, &st), st, MPI_INT, 1);
    io_.note(MPI_File_write_all(io_.fh, &hdr[1], 1, MPI_INT, &st), st, MPI_INT, 1);

    msh_.reset_periodic_ids();
    reset_ = true;

    write_elements(r);
    const MPI_Offset e_off = 8 + static_cast<MPI_Offset>(msh_.glb_nelv) * r;

    write_zones(e_off, r_zone);
    write_curves(e_off + 4 + static_cast<MPI_Offset>(r_zone) * n_zones_, r_curve);

    io_.note(MPI_File_sync(io_.fh));
    io_.close();
    agree();

    vork_log.message("Done");
    rejoin();
  }

 private:
  // Global id of local element e.
  int32_t element_id(int32_t e) const { return msh_.elements[e].e->id(); }

  void write_elements(int32_t r) {
    const int32_t nelv = msh_.nelv;
    const MPI_Offset at = 8 + static_cast<MPI_Offset>(msh_.offset_el) * r;
    if (msh_.gdim == 2) {
      std::vector<vmsh_quad_t> recs(static_cast<size_t>(nelv));
      for (int32_t e = 0; e < nelv; ++e) fill(recs[e], e);
      chunked(io_, write_at, at, recs.data(), nelv, r, nelv, 1, mpi_vmsh_quad);
      return;
    }
    std::vector<vmsh_hex_t> recs(static_cast<size_t>(nelv));
    for (int32_t e = 0; e < nelv; ++e) fill(recs[e], e);
    // Every rank makes as many calls as the rank with the most chunks.
    int32_t chunks = nelv / hex_chunk;
    MPI_Allreduce(MPI_IN_PLACE, &chunks, 1, MPI_INT, MPI_MAX, vork_comm);
    chunked(io_, write_at, at, recs.data(), nelv, r, hex_chunk, int64_t{chunks} + 1, mpi_vmsh_hex);
  }

  // Zone records in groups, each over all ranks: the periodic facets, then labeled zones 1
  // to 20, then (from rank 0, the same on every rank) the labels made periodic. Within a
  // group by element position, then facet number, so that the bytes do not depend on the
  // number of ranks or on the order in which a reader marked the facets.
  void write_zones(MPI_Offset e_off, int32_t r_zone) {
    constexpr int ngroups = NUM_LABELED_ZONES + 2;
    std::vector<std::vector<vmsh_zone_t>> groups(ngroups);
    auto by_position = [&](std::vector<vmsh_zone_t>& g, const std::vector<int32_t>& local) {
      std::vector<size_t> order(g.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return local[a] != local[b] ? local[a] < local[b] : g[a].f < g[b].f;
      });
      std::vector<vmsh_zone_t> sorted;
      sorted.reserve(g.size());
      for (size_t i : order) sorted.push_back(g[i]);
      g = std::move(sorted);
    };
    const facet_zone_periodic_t& per = msh_.periodic;
    std::vector<int32_t> local;
    for (int32_t i = 0; i < per.size; ++i) {
      vmsh_zone_t z;
      z.e = element_id(per.facet_el[i].x[1]);
      z.f = per.facet_el[i].x[0] + 1;
      z.p_e = per.p_facet_el[i].x[1];
      z.p_f = per.p_facet_el[i].x[0] + 1;
      for (int c = 0; c < 4; ++c) z.glb_pt_ids[c] = per.p_ids[i].x[c];
      z.type = 5;
      groups[0].push_back(z);
      local.push_back(per.facet_el[i].x[1]);
    }
    by_position(groups[0], local);
    for (int32_t l = 1; l <= NUM_LABELED_ZONES; ++l) {
      const facet_zone_t& lz = msh_.labeled_zones[l - 1];
      local.clear();
      for (int32_t i = 0; i < lz.size; ++i) {
        vmsh_zone_t z;  // p_e and glb_pt_ids stay 0
        z.e = element_id(lz.facet_el[i].x[1]);
        z.f = lz.facet_el[i].x[0] + 1;
        z.p_f = l;
        z.type = 7;
        groups[l].push_back(z);
        local.push_back(lz.facet_el[i].x[1]);
      }
      by_position(groups[l], local);
    }
    for (int32_t l = 1; l <= NUM_LABELED_ZONES && pe_rank == 0; ++l) {
      if (!msh_.periodic_labels[static_cast<size_t>(l - 1)]) continue;
      vmsh_zone_t z;
      z.p_f = l;
      z.type = 6;
      groups[NUM_LABELED_ZONES + 1].push_back(z);
    }

    // Totals (with the failures so far) and this rank's offset in each group.
    std::vector<int64_t> v(ngroups + 1), off(ngroups);
    for (int g = 0; g < ngroups; ++g) v[g] = static_cast<int64_t>(groups[g].size());
    MPI_Exscan(v.data(), off.data(), ngroups, MPI_INT64_T, MPI_SUM, vork_comm);
    if (pe_rank == 0) std::fill(off.begin(), off.end(), 0);
    v[ngroups] = io_.ok ? 0 : 1;
    MPI_Allreduce(MPI_IN_PLACE, v.data(), ngroups + 1, MPI_INT64_T, MPI_SUM, vork_comm);
    int64_t total = 0;
    for (int g = 0; g < ngroups; ++g) total += v[g];
    if (v[ngroups] != 0 || total > int32_max) fail();
    n_zones_ = total;

    MPI_Status st;
    const int32_t z32 = static_cast<int32_t>(total);
    io_.note(MPI_File_write_at_all(io_.fh, e_off, &z32, 1, MPI_INT, &st), st, MPI_INT, 1);
    MPI_Offset at = e_off + 4;
    for (int g = 0; g < ngroups; ++g) {
      if (v[g] == 0) continue;  // the same groups on every rank
      const int64_t n = static_cast<int64_t>(groups[g].size());
      io_.note(MPI_File_write_at_all(io_.fh, at + static_cast<MPI_Offset>(r_zone) * off[g],
                                     groups[g].data(), static_cast<int>(n), mpi_vmsh_zone, &st),
               st, mpi_vmsh_zone, n);
      at += static_cast<MPI_Offset>(r_zone) * v[g];
    }
  }

  // Curve records in element order.
  void write_curves(MPI_Offset c_at, int32_t r_curve) {
    const int64_t nc = msh_.curve.size;
    std::vector<const struct_curve_t*> order(static_cast<size_t>(nc));
    for (int64_t i = 0; i < nc; ++i) order[i] = &msh_.curve.curve_el[i];
    std::stable_sort(order.begin(), order.end(),
                     [](const struct_curve_t* a, const struct_curve_t* b) {
                       return a->el_idx < b->el_idx;
                     });
    const int64_t n_curves = total(nc);
    const int64_t c_off = exscan(nc);
    MPI_Status st;
    const int32_t c32 = static_cast<int32_t>(n_curves);
    io_.note(MPI_File_write_at_all(io_.fh, c_at, &c32, 1, MPI_INT, &st), st, MPI_INT, 1);
    if (n_curves == 0) return;
    std::vector<vmsh_curve_el_t> recs(static_cast<size_t>(nc));
    for (int64_t i = 0; i < nc; ++i) {
      const struct_curve_t& c = *order[i];
      vmsh_curve_el_t& rec = recs[i];
      rec.el_idx = element_id(c.el_idx);
      for (int s = 0; s < 12; ++s) {
        for (int v = 0; v < 5; ++v) rec.curve_data[s][v] = c.curve_data[s][v];
        rec.curve_type[s] = c.curve_type[s];
      }
    }
    io_.note(MPI_File_write_at_all(io_.fh, c_at + 4 + static_cast<MPI_Offset>(r_curve) * c_off,
                                   recs.data(), static_cast<int>(nc), mpi_vmsh_curve, &st),
             st, mpi_vmsh_curve, nc);
  }

  template <class Rec>
  void fill(Rec& rec, int32_t e) const {
    const element_t& el = *msh_.elements[e].e;
    rec.el_idx = el.id();
    for (size_t j = 0; j < rec.v.size(); ++j) {
      const point_t& p = *el.point(vcyc_to_sym[j]);
      rec.v[j].v_idx = p.id();
      rec.v[j].v_xyz = p.x;
    }
  }

  // Sum of n over the ranks; the failures so far are agreed in the same reduction.
  int64_t total(int64_t n) {
    int64_t v[2] = {n, io_.ok ? 0 : 1};
    MPI_Allreduce(MPI_IN_PLACE, v, 2, MPI_INT64_T, MPI_SUM, vork_comm);
    if (v[1] != 0 || v[0] > int32_max) fail();
    return v[0];
  }

  void agree() {
    int failed = io_.ok ? 0 : 1;
    MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_LOR, vork_comm);
    if (failed != 0) fail();
  }

  // Every rank: close, rank 0 removes the partial file, the mesh gets its joined ids back.
  [[noreturn]] void fail() {
    io_.close();
    if (opened_) {
      if (pe_rank == 0) {
        std::error_code ec;
        std::filesystem::remove(name_, ec);
      }
      MPI_Barrier(vork_comm);
    }
    if (reset_) rejoin();
    vork_error(msg_);
  }

  // Gives the corners of every periodic facet their joined ids again. Quadrilaterals are
  // handled here: the mesh joins hexahedra only.
  void rejoin() {
    facet_zone_periodic_t& per = msh_.periodic;
    for (int32_t i = 0; i < per.size; ++i) {
      const int32_t f = per.facet_el[i].x[0];
      int32_t e = -1;
      if (msh_.htel.get(element_id(per.facet_el[i].x[1]), e) != 0) continue;
      element_t& el = *msh_.elements[e].e;
      if (dynamic_cast<quad_t*>(&el) != nullptr) {
        for (int k = 0; k < 2; ++k) {
          point_t* p = el.point(quad_t::face_nodes[f][k]);
          p->set_id(per.p_ids[i].x[k]);
          msh_.add_point(*p);
        }
      } else {
        msh_.apply_periodic_facet(f, e, per.p_facet_el[i].x[0], per.p_facet_el[i].x[1],
                                  per.p_ids[i]);
      }
    }
  }

  mesh_t& msh_;
  std::string name_;
  std::string msg_;
  vmsh_io_t io_;
  bool opened_ = false;
  bool reset_ = false;
  int64_t n_zones_ = 0;
};

// ---- Reader ----------------------------------------------------------------------------

// Faults of a file, in the order of precedence when several are found.
enum fault_code : int64_t {
  FAULT_READ = 1,
  FAULT_DIM,
  FAULT_ELEMENTS,
  FAULT_ZONES,
  FAULT_CURVES,
  FAULT_ELEMENT_ID,
  FAULT_POINT,
  FAULT_FACET,
  FAULT_ELEMENT_INDEX,
  FAULT_LABEL,
  FAULT_COORD,
  FAULT_ZONE_ELEMENT,
};
constexpr int64_t fault_kinds = 16;
constexpr int64_t no_fault = std::numeric_limits<int64_t>::max();

class reader_t {
 public:
  reader_t(mesh_t& msh, std::string name) : msh_(msh), name_(std::move(name)) {}

  void run() {
    r_hex_ = type_size(mpi_vmsh_hex);
    r_quad_ = type_size(mpi_vmsh_quad);
    r_zone_ = type_size(mpi_vmsh_zone);
    r_curve_ = type_size(mpi_vmsh_curve);

    mpi_io_agree_not_directory(name_, "Could not open the mesh file " + name_ + " for reading");
    const int rc =
        MPI_File_open(vork_comm, name_.c_str(), MPI_MODE_RDONLY, MPI_INFO_NULL, &io_.fh);
    if (rc != MPI_SUCCESS) io_.fh = MPI_FILE_NULL;
    int failed = rc == MPI_SUCCESS ? 0 : 1;
    MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_LOR, vork_comm);
    if (failed != 0) {
      std::string padded = name_;
      padded.resize(FILE_NAME_LEN, ' ');
      vork_log.end_section();
      vork_error("Could not open the mesh file " + padded + "for reading!");
    }

    header();
    if (fault_ % fault_kinds != FAULT_READ)
      vork_log.message("gdim = " + fmt_int(gdim_, 1) + ", nelements = " + fmt_int(glb_, 9));
    if (fault_ != no_fault) fail();

    if (gdim_ == 2) {
      read_2d();
      return;
    }

    const linear_dist_t dist(glb_, pe_rank, pe_size, vork_comm);
    msh_.init_nelv(3, dist.ip());
    vork_log.message("Reading elements");
    const int32_t nelv = msh_.nelv;
    std::vector<vmsh_hex_t> recs(static_cast<size_t>(nelv));
    // The largest block decides the number of calls, the same on every rank.
    const int64_t largest = (int64_t{glb_} + pe_size - 1) / pe_size;
    chunked(io_, read_at, 8 + static_cast<MPI_Offset>(dist.start()) * r_hex_, recs.data(), nelv,
            r_hex_, hex_chunk, largest / hex_chunk + 1, mpi_vmsh_hex);
    check_vertices(recs, dist.start(), 0, 3);
    check_element_ids(recs, dist.start());
    agree_fault();
    check_vertex_places(recs, 3);
    for (int32_t i = 0; i < nelv; ++i) {
      point_t p[8];
      for (int k = 0; k < 8; ++k) p[k].init_array(recs[i].v[k].v_xyz.data(), recs[i].v[k].v_idx);
      msh_.add_hex(i, recs[i].el_idx, p[0], p[1], p[3], p[2], p[4], p[5], p[7], p[6]);
    }
    recs = {};

    const MPI_Offset e_off = 8 + static_cast<MPI_Offset>(glb_) * r_hex_;
    vork_log.message("Reading BC/zone data");
    if (nzones_ > 0) read_zones(e_off + 4, false);
    vork_log.message("Reading deformation data");
    if (ncurves_ > 0) read_curves(e_off + 8 + static_cast<MPI_Offset>(r_zone_) * nzones_);
    close();

    vork_log.message("Mesh read, setting up connectivity");
    const double t0 = MPI_Wtime();
    msh_.finalize();
    msh_.note_midpoint_sides();
    MPI_Barrier(vork_comm);
    const double t1 = MPI_Wtime();
    vork_log.message("Done setting up mesh and connectivity");
    vork_log.message("Mesh and connectivity setup (excluding read) time (s): " +
                     fmt_fixed(t1 - t0, 9, 6));
    vork_log.end_section();
  }

 private:
  // G and gdim from bytes 0..7, then the zone and curve counts, each validated against the
  // file's length. Every rank reads the same bytes; read failures are agreed before any
  // rank acts on what it read.
  void header() {
    MPI_Status st;
    int32_t hdr[2] = {0, 0};
    io_.note(MPI_File_read_all(io_.fh, &hdr[0], 1, MPI_INT, &st), st, MPI_INT, 1);
    io_.note(MPI_File_read_all(io_.fh, &hdr[1], 1, MPI_INT, &st), st, MPI_INT, 1);
    MPI_Offset size = 0;
    io_.note(MPI_File_get_size(io_.fh, &size));
    glb_ = hdr[0];
    gdim_ = hdr[1];
    // Collective reads do not always report a short read in their status.
    if (size < 8) note(-1, FAULT_READ);

    const bool dim_ok = gdim_ == 2 || gdim_ == 3;
    const int64_t r = gdim_ == 2 ? r_quad_ : r_hex_;
    const int64_t e_off = 8 + r * glb_;
    const bool el_ok = dim_ok && glb_ >= 0 && e_off + 4 <= size;
    if (!dim_ok)
      note(-1, FAULT_DIM);
    else if (!el_ok)
      note(-1, FAULT_ELEMENTS);

    // Counts at offsets that make no sense are not read; the collective call still is.
    io_.note(MPI_File_read_at_all(io_.fh, el_ok ? e_off : 0, &nzones_, 1, MPI_INT, &st), st,
             MPI_INT, 1);
    const int64_t c_at = e_off + 4 + int64_t{r_zone_} * nzones_;
    const bool z_ok = el_ok && nzones_ >= 0 && c_at + 4 <= size;
    if (el_ok && !z_ok) note(-1, FAULT_ZONES);
    io_.note(MPI_File_read_at_all(io_.fh, z_ok ? c_at : 0, &ncurves_, 1, MPI_INT, &st), st,
             MPI_INT, 1);
    const bool c_ok = z_ok && ncurves_ >= 0 && c_at + 4 + int64_t{r_curve_} * ncurves_ <= size;
    if (z_ok && !c_ok) note(-1, FAULT_CURVES);
    agree_fault(false);
  }

  void read_2d() {
    vork_log.message("gdim = " + fmt_int(gdim_, 1) + ", no full 2d support, creating thin slab");
    const linear_dist_t dist(glb_, pe_rank, pe_size, vork_comm);
    msh_.init_nelv(3, dist.ip());
    const int32_t nelv = msh_.nelv;
    std::vector<vmsh_quad_t> recs(static_cast<size_t>(nelv));
    chunked(io_, read_at, 8 + static_cast<MPI_Offset>(dist.start()) * r_quad_, recs.data(), nelv,
            r_quad_, nelv, 1, mpi_vmsh_quad);
    check_vertices(recs, dist.start(), 8 * int64_t{glb_}, 2);
    check_element_ids(recs, dist.start());
    agree_fault();
    check_vertex_places(recs, 2);
    const int32_t up = 8 * glb_;
    for (int32_t i = 0; i < nelv; ++i) {
      point_t p[8];
      for (int k = 0; k < 4; ++k) {
        const vmsh_vertex_t& v = recs[i].v[k];
        p[k] = point_t(v.v_xyz[0], v.v_xyz[1], 0.0, v.v_idx);
        p[k + 4] = point_t(v.v_xyz[0], v.v_xyz[1], depth, v.v_idx + up);
      }
      msh_.add_hex(i, recs[i].el_idx, p[0], p[1], p[3], p[2], p[4], p[5], p[7], p[6]);
    }
    recs = {};

    const MPI_Offset e_off = 8 + static_cast<MPI_Offset>(glb_) * r_quad_;
    if (nzones_ > 0) {
      read_zones(e_off + 4, true);
      // Periodic through the thickness: each upper corner takes the id of the corner below.
      for (int32_t k = 0; k < nelv; ++k) {
        const int32_t g = msh_.elements[k].e->id();
        msh_.mark_periodic_facet(5, k, 4, g, msh_.get_facet_ids(4, k));
        msh_.mark_periodic_facet(4, k, 5, g, msh_.get_facet_ids(4, k));
      }
      for (int32_t k = 0; k < nelv; ++k) {
        const int32_t g = msh_.elements[k].e->id();
        msh_.apply_periodic_facet(5, k, 4, g, msh_.get_facet_ids(4, k));
        msh_.apply_periodic_facet(4, k, 5, g, msh_.get_facet_ids(4, k));
      }
    }
    if (ncurves_ > 0) read_curves(e_off + 8 + static_cast<MPI_Offset>(r_zone_) * nzones_);
    close();
    msh_.finalize();
    msh_.note_midpoint_sides();
    vork_log.end_section();
  }

  // Vertex ids must be positive and, with the upper ids of a slab (id + up), fit int32; the
  // `dims` coordinates that the file uses must be finite numbers.
  template <class Rec>
  void check_vertices(const std::vector<Rec>& recs, int64_t start, int64_t up, int dims) {
    for (size_t i = 0; i < recs.size(); ++i)
      for (const vmsh_vertex_t& v : recs[i].v) {
        const int64_t pos = start + static_cast<int64_t>(i);
        if (v.v_idx <= 0 || v.v_idx + up > int32_max) {
          note(pos, FAULT_POINT);
          bad_point_elements_.emplace_back(pos, recs[i].el_idx);
          bad_points_.emplace_back(pos, v.v_idx);
        }
        for (int d = 0; d < dims; ++d)
          if (!std::isfinite(v.v_xyz[static_cast<size_t>(d)])) {
            note(pos, FAULT_COORD);
            bad_coords_.emplace_back(pos, recs[i].el_idx);
          }
      }
  }

  // The id of the element of record `pos` in `found` (record, element id), from the rank that
  // holds it. Collective.
  static int32_t element_id_at(const std::vector<std::pair<int64_t, int32_t>>& found,
                               int64_t pos) {
    int32_t id = std::numeric_limits<int32_t>::min();
    for (const auto& [p, e] : found)
      if (p == pos) id = e;
    MPI_Allreduce(MPI_IN_PLACE, &id, 1, MPI_INT32_T, MPI_MAX, vork_comm);
    return id;
  }

  // Element ids must be positive and appear once in the whole file: each id is checked at a
  // home rank (id modulo the ranks), where a repeat is a fault of its later record.
  template <class Rec>
  void check_element_ids(const std::vector<Rec>& recs, int64_t start) {
    std::vector<int64_t> buf;
    for (size_t i = 0; i < recs.size(); ++i) {
      const int64_t pos = start + static_cast<int64_t>(i);
      if (recs[i].el_idx < 1) {
        note(pos, FAULT_ELEMENT_ID);
        bad_element_ids_.emplace_back(pos, recs[i].el_idx);
        continue;
      }
      buf.insert(buf.end(), {recs[i].el_idx % pe_size, 2, recs[i].el_idx, pos});
    }
    int32_t n = static_cast<int32_t>(buf.size());
    crystal_router_transfer(buf, n);
    std::vector<std::pair<int64_t, int64_t>> seen;  // (id, position)
    for (int32_t p = 0; p < n; p += 4) seen.emplace_back(buf[p + 2], buf[p + 3]);
    std::sort(seen.begin(), seen.end());
    for (size_t i = 1; i < seen.size(); ++i)
      if (seen[i].first == seen[i - 1].first) {
        note(seen[i].second, FAULT_ELEMENT_ID);
        bad_element_ids_.emplace_back(seen[i].second, static_cast<int32_t>(seen[i].first));
        repeated_element_ids_.emplace_back(seen[i].second, static_cast<int32_t>(seen[i - 1].second));
      }
  }

  // A facet record must be for an element of the mesh: one no rank holds would be dropped
  // unseen. Each element id and each record's element meet at the id's home rank (id modulo
  // the ranks), where a record whose element is not announced is a fault of that record.
  void check_zone_elements(const std::vector<vmsh_zone_t>& recs, int64_t start) {
    std::vector<int64_t> buf;
    for (int32_t e = 0; e < msh_.nelv; ++e) {
      const int64_t id = msh_.elements[static_cast<size_t>(e)].e->id();
      buf.insert(buf.end(), {id % pe_size, 2, id, -1});
    }
    for (size_t i = 0; i < recs.size(); ++i) {
      const vmsh_zone_t& z = recs[i];
      if (z.type != 5 && z.type != 7) continue;
      const int64_t pos = start + static_cast<int64_t>(i);
      if (z.e < 1) {
        bad_zone_elements_.emplace_back(pos, z.e);
        note(pos, FAULT_ZONE_ELEMENT);
        continue;
      }
      buf.insert(buf.end(), {z.e % pe_size, 2, z.e, pos});
    }
    int32_t n = static_cast<int32_t>(buf.size());
    crystal_router_transfer(buf, n);
    std::vector<std::pair<int64_t, int64_t>> seen;  // (id, record; -1 for the element)
    for (int32_t p = 0; p < n; p += 4) seen.emplace_back(buf[p + 2], buf[p + 3]);
    std::sort(seen.begin(), seen.end());
    for (size_t i = 0; i < seen.size(); ++i) {
      if (seen[i].second < 0) continue;
      // The element's own entry (-1) sorts first among the entries of its id.
      size_t k = i;
      while (k > 0 && seen[k - 1].first == seen[i].first) --k;
      if (seen[k].first == seen[i].first && seen[k].second < 0) continue;
      bad_zone_elements_.emplace_back(seen[i].second, static_cast<int32_t>(seen[i].first));
      note(seen[i].second, FAULT_ZONE_ELEMENT);
    }
  }

  // Elements share a vertex by its id alone, and the mesh keeps the first place a rank sees
  // of each id: places that differ would give each rank count a mesh of its own. Checked
  // before the periodic records join ids, as the file's `dims` coordinates give them.
  // Collective.
  template <class Rec>
  void check_vertex_places(const std::vector<Rec>& recs, int dims) {
    constexpr int nv = static_cast<int>(std::tuple_size_v<decltype(Rec::v)>);
    std::vector<vertex_place_t> places;
    places.reserve(recs.size() * nv);
    double xyz[3 * nv];
    for (const Rec& r : recs) {
      for (int k = 0; k < nv; ++k)
        for (int c = 0; c < 3; ++c)
          xyz[3 * k + c] = c < dims ? r.v[static_cast<size_t>(k)].v_xyz[static_cast<size_t>(c)] : 0.0;
      const double h = cyclic_shortest_edge(xyz, nv);
      for (int k = 0; k < nv; ++k)
        places.push_back({r.v[static_cast<size_t>(k)].v_idx, r.el_idx,
                          {xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2]}, h});
    }
    const std::string clash = vertex_place_clash(std::move(places), name_);
    if (clash.empty()) return;
    io_.close();
    vork_log.end_section();
    vork_error(clash);
  }

  void read_zones(MPI_Offset offset, bool two_d) {
    reading_zones_ = true;
    const linear_dist_t dist(nzones_, pe_rank, pe_size, vork_comm);
    const int32_t n = dist.ip();
    std::vector<vmsh_zone_t> send(static_cast<size_t>(n));
    MPI_Status st;
    io_.note(MPI_File_read_at_all(io_.fh, offset + static_cast<MPI_Offset>(r_zone_) * dist.start(),
                                  send.data(), n, mpi_vmsh_zone, &st),
             st, mpi_vmsh_zone, n);
    const int32_t nf = two_d ? 4 : 6;
    const int npids = two_d ? 2 : 4;
    const int64_t up = two_d ? 8 * int64_t{glb_} : 0;
    for (int32_t i = 0; i < n; ++i) {
      const vmsh_zone_t& z = send[i];
      const int64_t pos = dist.start() + i;
      if (z.type == 6) {
        if (z.p_f < 1 || z.p_f > NUM_LABELED_ZONES) note(pos, FAULT_LABEL);
        else msh_.periodic_labels[static_cast<size_t>(z.p_f - 1)] = true;
        continue;
      }
      if (z.type != 5 && z.type != 7) continue;
      if (z.f < 1 || z.f > nf) note(pos, FAULT_FACET);
      if (z.type == 7) {
        if (z.p_f < 1 || z.p_f > NUM_LABELED_ZONES) note(pos, FAULT_LABEL);
        continue;
      }
      if (z.p_f < 1 || z.p_f > nf) note(pos, FAULT_FACET);
      if (z.p_e < 0) note(pos, FAULT_ELEMENT_INDEX);
      for (int c = 0; c < npids; ++c)
        if (z.glb_pt_ids[c] <= 0 || z.glb_pt_ids[c] + up > int32_max) {
          note(pos, FAULT_POINT);
          bad_point_elements_.emplace_back(pos, z.e);
          bad_points_.emplace_back(pos, z.glb_pt_ids[c]);
        }
    }
    check_zone_elements(send, dist.start());
    std::vector<vmsh_zone_t> recv(static_cast<size_t>(agree_fault_max(n)));
    // The labels made periodic, from whichever rank read their records.
    std::array<int32_t, NUM_LABELED_ZONES> labels{};
    for (int32_t l = 0; l < NUM_LABELED_ZONES; ++l) labels[l] = msh_.periodic_labels[l] ? 1 : 0;
    MPI_Allreduce(MPI_IN_PLACE, labels.data(), NUM_LABELED_ZONES, MPI_INT32_T, MPI_MAX, vork_comm);
    for (int32_t l = 0; l < NUM_LABELED_ZONES; ++l) msh_.periodic_labels[l] = labels[l] != 0;

    auto ids_of = [&](const vmsh_zone_t& z) {
      if (two_d)
        return vmsh_file_extrude_periodic_ids(z.f - 1, z.glb_pt_ids[0], z.glb_pt_ids[1], glb_);
      return tuple4_i4_t(z.glb_pt_ids[0], z.glb_pt_ids[1], z.glb_pt_ids[2], z.glb_pt_ids[3]);
    };
    // Every facet is marked before any point id is joined.
    ring(send, recv, mpi_vmsh_zone, 0, [&](const vmsh_zone_t& z) {
      int32_t e = -1;
      if (msh_.htel.get(z.e, e) != 0) return;
      if (z.type == 5)
        msh_.mark_periodic_facet(z.f - 1, e, z.p_f - 1, z.p_e, ids_of(z));
      else if (z.type == 7)
        msh_.mark_labeled_facet(z.f - 1, e, z.p_f);
    });
    ring(send, recv, mpi_vmsh_zone, 1, [&](const vmsh_zone_t& z) {
      int32_t e = -1;
      if (z.type != 5 || msh_.htel.get(z.e, e) != 0) return;
      msh_.apply_periodic_facet(z.f - 1, e, z.p_f - 1, z.p_e, ids_of(z));
    });
  }

  void read_curves(MPI_Offset offset) {
    const linear_dist_t dist(ncurves_, pe_rank, pe_size, vork_comm);
    const int32_t n = dist.ip();
    std::vector<vmsh_curve_el_t> send(static_cast<size_t>(n));
    MPI_Status st;
    io_.note(
        MPI_File_read_at_all(io_.fh, offset + static_cast<MPI_Offset>(r_curve_) * dist.start(),
                             send.data(), n, mpi_vmsh_curve, &st),
        st, mpi_vmsh_curve, n);
    std::vector<vmsh_curve_el_t> recv(static_cast<size_t>(agree_fault_max(n)));
    ring(send, recv, mpi_vmsh_curve, 0, [&](const vmsh_curve_el_t& c) {
      int32_t e = -1;
      if (msh_.htel.get(c.el_idx, e) != 0) return;
      double data[12][5];
      int32_t kinds[12];
      for (int s = 0; s < 12; ++s) {
        for (int v = 0; v < 5; ++v) data[s][v] = c.curve_data[s][v];
        kinds[s] = c.curve_type[s];
      }
      msh_.mark_curve_element(e, data, kinds);
    });
  }

  // Visits this rank's records, then those of every other rank, passed round a ring: in step
  // j a rank sends its block j ranks on and receives the block of the rank j places back.
  template <class Rec, class Visit>
  void ring(const std::vector<Rec>& send, std::vector<Rec>& recv, MPI_Datatype type, int tag,
            Visit visit) {
    for (const Rec& r : send) visit(r);
    for (int32_t j = 1; j < pe_size; ++j) {
      MPI_Status st;
      MPI_Sendrecv(send.data(), static_cast<int>(send.size()), type, (pe_rank + j) % pe_size, tag,
                   recv.data(), static_cast<int>(recv.size()), type,
                   (pe_rank - j + pe_size) % pe_size, tag, vork_comm, &st);
      int cnt = 0;
      MPI_Get_count(&st, type, &cnt);
      for (int k = 0; k < cnt; ++k) visit(recv[k]);
    }
  }

  // Records a fault of record `pos` (-1: the header); the first one in file order wins.
  void note(int64_t pos, fault_code code) {
    fault_ = std::min(fault_, (pos + 1) * fault_kinds + code);
  }

  // Agrees on the first fault of all ranks (read failures first) and stops every rank on one.
  void agree_fault(bool stop = true) {
    if (!io_.ok) note(-1, FAULT_READ);
    MPI_Allreduce(MPI_IN_PLACE, &fault_, 1, MPI_INT64_T, MPI_MIN, vork_comm);
    if (stop && fault_ != no_fault) fail();
  }

  // The same, in the reduction that finds the largest block n of all ranks.
  int32_t agree_fault_max(int32_t n) {
    if (!io_.ok) note(-1, FAULT_READ);
    int64_t v[2] = {n, -fault_};
    MPI_Allreduce(MPI_IN_PLACE, v, 2, MPI_INT64_T, MPI_MAX, vork_comm);
    fault_ = -v[1];
    if (fault_ != no_fault) fail();
    return static_cast<int32_t>(v[0]);
  }

  void close() {
    io_.close();
    int failed = io_.ok ? 0 : 1;
    MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_LOR, vork_comm);
    if (failed != 0) {
      note(-1, FAULT_READ);
      fail();
    }
  }

  [[noreturn]] void fail() {
    io_.close();
    vork_log.end_section();
    // Agreed by every rank before it gets here: the collective below is reached by all.
    if (fault_ % fault_kinds == FAULT_COORD)
      vork_error("Invalid coordinates of element " +
                 std::to_string(element_id_at(bad_coords_, fault_ / fault_kinds - 1)) + " in mesh file " +
                 name_ + ": a coordinate is not a finite number");
    if (fault_ % fault_kinds == FAULT_ZONE_ELEMENT) {
      const int64_t pos = fault_ / fault_kinds - 1;
      vork_error("Zone record " + std::to_string(pos + 1) + " of " + std::to_string(nzones_) +
                 " in mesh file " + name_ + " is for element " +
                 std::to_string(element_id_at(bad_zone_elements_, pos)) +
                 ", which the mesh does not hold (" + std::to_string(glb_) + " elements)");
    }
    switch (fault_ % fault_kinds) {
      case FAULT_DIM: vork_error("Invalid dimension of mesh in mesh file " + name_);
      case FAULT_ELEMENTS: vork_error("Invalid element count in mesh file " + name_);
      case FAULT_ZONES: vork_error("Invalid zone count in mesh file " + name_);
      case FAULT_CURVES: vork_error("Invalid curve count in mesh file " + name_);
      case FAULT_ELEMENT_ID: {
        const int64_t pos = fault_ / fault_kinds - 1;
        const int32_t id = element_id_at(bad_element_ids_, pos);
        const int32_t first = element_id_at(repeated_element_ids_, pos);
        if (first == std::numeric_limits<int32_t>::min())
          vork_error("Invalid element id in mesh file " + name_ + ": element record " +
                     std::to_string(pos + 1) + " has the id " + std::to_string(id) +
                     ", which is not positive");
        vork_error("Invalid element id in mesh file " + name_ + ": element records " +
                   std::to_string(first + 1) + " and " + std::to_string(pos + 1) +
                   " both have the id " + std::to_string(id));
      }
      case FAULT_POINT: {
        const int64_t pos = fault_ / fault_kinds - 1;
        const std::string id = std::to_string(element_id_at(bad_points_, pos));
        const std::string el = std::to_string(element_id_at(bad_point_elements_, pos));
        if (reading_zones_)
          vork_error("Invalid point id " + id + " in zone record " + std::to_string(pos + 1) +
                     " of " + std::to_string(nzones_) + " in mesh file " + name_ +
                     " (a periodic facet of element " + el + ")");
        vork_error("Invalid point id " + id + " of element " + el + " in mesh file " + name_);
      }
      case FAULT_FACET:
      case FAULT_ELEMENT_INDEX: {
        // The mesh's own words, with the record and the file they came from above them.
        const fatal_context_t where("zone record " +
                                    std::to_string(fault_ / fault_kinds) + " of " +
                                    std::to_string(nzones_) + " in mesh file " + name_);
        vork_error(fault_ % fault_kinds == FAULT_FACET ? "Invalid facet index"
                                                        : "Invalid element index");
      }
      case FAULT_LABEL: vork_error("Invalid zone label in mesh file " + name_);
      default: vork_error("Could not read the mesh file " + name_);
    }
  }

  mesh_t& msh_;
  std::string name_;
  vmsh_io_t io_;
  int64_t fault_ = no_fault;
  std::vector<std::pair<int64_t, int32_t>> bad_coords_;  // (record, element id) read here
  std::vector<std::pair<int64_t, int32_t>> bad_zone_elements_;  // (zone record, element id)
  // Point ids that are not positive or do not fit: (record, the id) and (record, its element);
  // of element records, or of zone records once these are read.
  std::vector<std::pair<int64_t, int32_t>> bad_points_, bad_point_elements_;
  bool reading_zones_ = false;
  // Element ids that are not positive or repeat: (record, the id); (record, the earlier
  // record of the same id) for a repeat.
  std::vector<std::pair<int64_t, int32_t>> bad_element_ids_, repeated_element_ids_;
  int32_t r_hex_ = 0, r_quad_ = 0, r_zone_ = 0, r_curve_ = 0;
  int32_t glb_ = 0, gdim_ = 0, nzones_ = 0, ncurves_ = 0;
};

}  // namespace

int32_t vmsh_file_hex_chunk() { return hex_chunk; }

void vmsh_file_set_hex_chunk(int32_t n) {
  if (n < 1) vork_error("Invalid hexahedron chunk size");
  hex_chunk = n;
}

tuple4_i4_t vmsh_file_extrude_periodic_ids(int32_t f, int32_t a, int32_t b, int32_t G) {
  const int32_t au = a + 8 * G;
  const int32_t bu = b + 8 * G;
  if (f == 0 || f == 1) return tuple4_i4_t(a, au, bu, b);
  return tuple4_i4_t(a, b, bu, au);
}

void vmsh_file_t::write(data_ref_t data, std::optional<double> /*t*/) {
  mesh_t* msh = data.get<mesh_t>();
  if (msh == nullptr) vork_error("Invalid output data");
  // Tested before the file is touched; agreed, so no rank goes on to open it alone.
  mpi_io_agree(msh->gdim == 2 || msh->gdim == 3, "Invalid dimension of mesh");
  const std::string name = get_fname();
  vork_log.message("Writing data as a binary Vork file " + name);
  writer_t(*msh, name).run();
}

void vmsh_file_t::read(data_ref_t data) {
  check_exists();
  mesh_t* msh = data.get<mesh_t>();
  if (msh == nullptr) vork_error("Invalid output data");
  const std::string name = get_fname();
  vork_log.section("Mesh");
  vork_log.message("Reading a binary Vork file " + name);
  reader_t(*msh, name).run();
}

}  // namespace vork
