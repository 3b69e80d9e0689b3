#include "io/format/re2_file.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "comm/comm.hpp"
#include "comm/mpi_types.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "io/format/map.hpp"
#include "io/format/map_file.hpp"
#include "io/format/re2.hpp"
#include "io/format/re2_ids.hpp"
#include "io/mpi_io_check.hpp"
#include "io/start_files.hpp"
#include "mesh/element.hpp"
#include "mesh/linear_dist.hpp"
#include "mesh/mesh.hpp"

namespace vork {

// ---- Shared with the rea reader ------------------------------------------------------------

namespace {

// A file value as messages show it.
std::string num(double v) { return strf("%.17g", v); }

}  // namespace

bool nek_file_exists(const std::string& fname) {
  int exists = 0;
  if (pe_rank == 0) {
    std::error_code ec;
    exists = std::filesystem::exists(fname, ec) ? 1 : 0;
  }
  MPI_Bcast(&exists, 1, MPI_INT, 0, vork_comm);
  return exists != 0;
}

bool nek_map_file_exists(const std::string& fname, const std::string& map_name) {
  if (nek_file_exists(map_name)) return true;
  const std::string ma2 = filename_chsuffix(fname, "ma2");
  if (nek_file_exists(ma2))
    vork_log.warning("The binary map file " + ma2 +
                     " is not read: vork reads nek5000 map files in the text form (.map) only");
  return false;
}

void nek_note_solid_elements(const std::string& fname, int32_t nel, int32_t nelv) {
  if (nel <= nelv) return;
  const int32_t solid = nel - nelv;
  vork_log.message(fname + " holds " + std::to_string(nel) + " elements, " + std::to_string(nelv) +
                   " of them fluid: " +
                   (solid == 1 ? std::string("the solid element is not read")
                               : "the " + std::to_string(solid) + " solid elements are not read"));
}

std::optional<int32_t> nek_trunc_i32(double v) {
  if (!std::isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0) return std::nullopt;
  return static_cast<int32_t>(v);
}

int32_t nek_labels_t::offset(nek_kind_t kind) {
  int32_t& o = offset_[static_cast<int>(kind)];
  if (o < 0) o = counter_++;
  return o;
}

void nek_labels_t::mark(mesh_t& msh, bool apply, int32_t f, int32_t e, std::string_view code,
                        nek_kind_t kind, int32_t base) {
  const int32_t zone = base + offset(kind);
  if (zone < 1 || zone > NUM_LABELED_ZONES)
    vork_error(std::string("You have reached the maximum amount of allowed labeled zones (max "
                           "allowed: 20). This happened when converting re2 internal labels like "
                           "e.g. 'w', 'V' or 'o' to labeled zones. Please reduce the number of "
                           "labeled zones that you have defined or make sure that they are "
                           "labeled from ") +
               (rea_ ? "[1, ..., 20]." : "[1,...,20]."));
  if (!logged_[static_cast<size_t>(zone)]) {
    logged_[static_cast<size_t>(zone)] = true;
    std::string c(code.substr(0, 3));
    vork_log.message(std::string(3 - c.size(), ' ') + c + " => Labeled index " +
                     fmt_int(zone, 2));
  }
  if (apply) msh.mark_labeled_facet(f, e, zone);
}

void nek_unread_codes_t::note(const std::string& code, bool own, int32_t f, int32_t l) {
  size_t k = 0;
  while (k < codes_.size() && codes_[k] != code) ++k;
  if (k == codes_.size()) codes_.push_back(code);
  if (own) facets_.push_back({f, l, static_cast<int32_t>(k)});
}

void nek_unread_codes_t::report(mesh_t& msh, const std::string& fname) const {
  if (codes_.empty()) return;  // the same on every rank
  std::vector<int64_t> count(codes_.size(), 0);
  const int32_t nf = msh.nfcs();
  for (const auto& [f, l, k] : facets_)
    if (msh.facet_neigh[static_cast<size_t>(f + nf * l)] == 0) ++count[static_cast<size_t>(k)];
  MPI_Allreduce(MPI_IN_PLACE, count.data(), static_cast<int>(count.size()), MPI_INT64_T,
                MPI_SUM, vork_comm);
  msh.unread_codes.clear();
  msh.unread_codes_file = fname;
  for (size_t k = 0; k < codes_.size(); ++k)
    if (count[k] > 0) {
      vork_log.warning(std::to_string(count[k]) + " boundary facets of " + fname +
                       " carry the code '" + codes_[k] +
                       "', which vork does not read; they belong to no zone");
      msh.unread_codes.emplace_back(codes_[k], count[k]);
    }
}

std::string nek_dropped_curves_text(int64_t sides, int64_t circles) {
  return ". " + std::to_string(sides) + " curved sides dropped, " + std::to_string(circles) +
         " of them circles (C)";
}

// ---- Reader ----------------------------------------------------------------------------------

namespace {

// A boundary code: the type field without trailing blanks (or the NULs a C writer pads with).
std::string nek_code(const char* type, size_t n) {
  std::string s(type, n);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

nek_kind_t re2_kind(const std::string& c) {
  if (c == "W") return nek_kind_t::w;
  if (c == "V" || c == "v") return nek_kind_t::v;
  if (c == "O" || c == "o") return nek_kind_t::o;
  if (c == "SYM" || c == "sym") return nek_kind_t::sym;
  if (c == "ON" || c == "on") return nek_kind_t::on;
  if (c == "S" || c == "SH" || c == "SHL" || c == "SL" || c == "s" || c == "sh" || c == "shl" ||
      c == "sl")
    return nek_kind_t::shl;
  return nek_kind_t::none;
}

bool is_explicit_label(const std::string& c) {
  return c == "EXO" || c == "MSH" || c == "exo" || c == "msh";
}

// One integer field of the header, columns [b, b + w): blanks around it, an optional sign and
// digits; an all-blank field reads as 0.
bool header_int(const std::string& hdr, size_t b, size_t w, int32_t& v) {
  std::string_view s(hdr);
  s = s.substr(b, w);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) {
    v = 0;
    return true;
  }
  bool neg = false;
  if (s.front() == '+' || s.front() == '-') {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  int64_t r = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return false;
    r = r * 10 + (ch - '0');
    if (r > 2147483647) return false;
  }
  v = static_cast<int32_t>(neg ? -r : r);
  return true;
}

// The sections after the element records: a curve count and its records, then boundary
// sections (a count and its records; nek5000 writes one for each field it solves, the fluid's
// first, and vork reads that one) up to the end of the file. A file may also end right after
// the elements or right after the curve records (older writers left the counts out). Counts
// are int32 in single precision and float64 in double precision, where a count must be a
// whole number. Rank 0 reads what it needs with independent reads.
class re2_layout_t {
 public:
  re2_layout_t(MPI_File fh, MPI_Offset fsize, bool dp, int el_size, int rec_size)
      : fh_(fh), fsize_(fsize), dp_(dp), el_size_(el_size), rec_size_(rec_size) {}

  // What is wrong with the sections after `nel` element records: empty when they fit.
  // `early` tells a file that ends before what it announces from one that fits no count;
  // `cut`, one that ends inside the elements.
  struct fault_t {
    std::string what;
    bool early = false, cut = false;
  };
  fault_t fault(int64_t nel) const {
    const MPI_Offset w = width(), c = start(nel);
    if (c > fsize_) return {"ends inside the elements", true, true};
    if (c == fsize_) return {};
    if (fsize_ - c < w)
      return {std::to_string(fsize_ - c) + " bytes follow the elements, too few for a curve count"};
    const double nc = value(c);
    if (!whole(nc)) return {"the curve count after them reads " + num(nc) + ", not a whole number"};
    const MPI_Offset p = c + w + static_cast<MPI_Offset>(nc) * rec_size_;
    if (p > fsize_) return {records_past_end(nc, "curve", c + w), true};
    if (p == fsize_) return {};
    if (fsize_ - p < w) return {left_over(p, "curve records")};
    const double nb = value(p);
    if (!whole(nb))
      return {"the boundary condition count after the curve records reads " + num(nb) +
              ", not a whole number"};
    const MPI_Offset q = p + w + static_cast<MPI_Offset>(nb) * rec_size_;
    if (q > fsize_) return {records_past_end(nb, "boundary condition", p + w), true};
    if (sections_end(q, 0) != fsize_) return {left_over(q, "boundary condition records")};
    return {};
  }

  // The element count nearest to `nel` whose sections fit the file with both counts present
  // and whose first and last records of every section name an element of that count and an
  // edge or face that exists; -1 when there is none.
  int64_t fitting_count(int64_t nel, int32_t gdim) const {
    const int64_t most = whole_elements();
    for (int64_t d = nel > most ? nel - most : 1;; ++d) {
      const int64_t lo = nel - d, hi = nel + d;
      if (lo < 0 && hi > most) return -1;
      if (lo >= 0 && fits_whole(lo, gdim)) return lo;
      if (hi <= most && fits_whole(hi, gdim)) return hi;
    }
  }

  // The element records a file of this size holds whole, after the test value.
  int64_t whole_elements() const { return fsize_ < 84 ? 0 : (fsize_ - 84) / el_size_; }

 private:
  MPI_File fh_;
  MPI_Offset fsize_;
  bool dp_;
  int el_size_, rec_size_;

  MPI_Offset width() const { return dp_ ? 8 : 4; }
  MPI_Offset start(int64_t nel) const { return 84 + static_cast<MPI_Offset>(nel) * el_size_; }
  static bool whole(double v) {
    return std::isfinite(v) && v >= 0.0 && v <= 2147483647.0 && v == std::trunc(v);
  }
  // The count (or first field of a record) at `off`, inside the file; NaN when unreadable.
  double value(MPI_Offset off) const {
    MPI_Status st;
    if (dp_) {
      double v = 0.0;
      const int rc = MPI_File_read_at(fh_, off, &v, 1, MPI_DOUBLE, &st);
      return mpi_io_ok(rc, &st, MPI_DOUBLE, 1) ? v : std::nan("");
    }
    int32_t v = 0;
    const int rc = MPI_File_read_at(fh_, off, &v, 1, MPI_INT, &st);
    return mpi_io_ok(rc, &st, MPI_INT, 1) ? v : std::nan("");
  }
  std::string records_past_end(double n, const char* what, MPI_Offset from) const {
    return "its " + num(n) + " " + what + " records take " +
           std::to_string(static_cast<MPI_Offset>(n) * rec_size_) + " bytes, but " +
           std::to_string(fsize_ - from) + " follow their count";
  }
  std::string left_over(MPI_Offset from, const char* what) const {
    return std::to_string(fsize_ - from) + " bytes are left after the " + what;
  }
  // Where whole boundary sections from `at` end (the file's size when they reach it); with
  // `limit` > 0 every section's first and last records are checked too.
  MPI_Offset sections_end(MPI_Offset at, int64_t limit, int32_t faces = 0) const {
    const MPI_Offset w = width();
    while (at < fsize_ && fsize_ - at >= w) {
      const double nb = value(at);
      const MPI_Offset next = at + w + static_cast<MPI_Offset>(whole(nb) ? nb : 0) * rec_size_;
      if (!whole(nb) || next > fsize_) break;
      if (limit > 0 && !records_ok(at + w, static_cast<int64_t>(nb), limit, faces)) break;
      at = next;
    }
    return at;
  }
  bool records_ok(MPI_Offset at, int64_t n, int64_t limit, int32_t sides) const {
    for (const int64_t k : {int64_t{0}, n - 1}) {
      if (n == 0) break;
      const MPI_Offset r = at + k * rec_size_;
      const double e = value(r), side = value(r + width());
      if (!whole(e) || e < 1 || e > static_cast<double>(limit) || !whole(side) || side < 1 ||
          side > sides)
        return false;
    }
    return true;
  }
  bool fits_whole(int64_t n, int32_t gdim) const {
    const MPI_Offset w = width(), c = start(n);
    if (n == 0 || fsize_ - c < 2 * w) return false;
    const double nc = value(c);
    if (!whole(nc)) return false;
    const MPI_Offset p = c + w + static_cast<MPI_Offset>(nc) * rec_size_;
    if (p + w > fsize_ || !records_ok(c + w, static_cast<int64_t>(nc), n, gdim == 3 ? 12 : 8))
      return false;
    return sections_end(p, n, 2 * gdim) == fsize_;
  }
};

// The stop of a file whose sections do not fit the element count of its header, or that ends
// early; empty when the file fits. Decided by rank 0 and broadcast (collective).
std::string re2_layout_message(const re2_layout_t& layout, const std::string& fname,
                               int32_t nel, int32_t gdim) {
  std::string msg;
  if (pe_rank == 0) {
    const re2_layout_t::fault_t f = layout.fault(nel);
    if (!f.what.empty()) {
      const std::string counts = "The header of " + fname + " counts " + std::to_string(nel) +
                                 " elements, but ";
      const int64_t held = layout.fitting_count(nel, gdim);
      if (held >= 0)
        msg = counts + "the file holds " + std::to_string(held) +
              ": its curve and boundary sections follow element " + std::to_string(held);
      else if (f.cut)
        msg = fname + " ends early: it holds " + std::to_string(layout.whole_elements()) +
              " of the " + std::to_string(nel) + " elements its header counts";
      else if (f.early)
        msg = fname + " ends early: " + f.what;
      else
        msg = counts + f.what;
    }
  }
  int len = static_cast<int>(msg.size());
  MPI_Bcast(&len, 1, MPI_INT, 0, vork_comm);
  msg.resize(static_cast<size_t>(len));
  MPI_Bcast(msg.data(), len, MPI_CHAR, 0, vork_comm);
  return msg;
}

// What one read works with. A file still open when the read stops (an error agreed by all
// ranks and caught, as in tests) is closed collectively on the way out.
struct re2_reader_t {
  mesh_t& msh;
  const std::string& fname;
  MPI_File fh = MPI_FILE_NULL;
  MPI_Offset fsize = 0;
  bool dp = false;  // double-precision records
  int32_t gdim = 0, nelgt = 0, nelgv = 0;
  int32_t n = 0, s = 0;  // this rank's element count and first global index (from 0)
  const linear_dist_t* dist = nullptr;
  std::vector<int32_t> map_ids;          // the map file's ids of this rank's vertices, if any
  std::string map_name;
  std::vector<nek_internal_t> internal;  // this rank's facets marked internal
  nek_unread_codes_t unread;             // codes that make no zone

  re2_reader_t(mesh_t& m, const std::string& f) : msh(m), fname(f) {}
  re2_reader_t(const re2_reader_t&) = delete;
  re2_reader_t& operator=(const re2_reader_t&) = delete;
  ~re2_reader_t() {
    if (fh != MPI_FILE_NULL) MPI_File_close(&fh);
  }

  [[noreturn]] void fail(const std::string& what) const { vork_error(what + " in " + fname); }
  std::string read_error() const { return "Error while reading " + fname; }

  // A global element number of a record (from 1) checked against the mesh; the local index of
  // the element, or -1 when another rank holds it.
  // Curve records may also name solid elements (up to `limit`), which no rank holds.
  int32_t element(double v, int32_t& glb, int32_t limit = 0) const {
    const auto e = nek_trunc_i32(v);
    if (!e || *e < 1 || *e > std::max(nelgv, limit)) fail("Invalid element number " + num(v));
    glb = *e;
    const int32_t l = *e - 1 - s;
    return (l >= 0 && l < n) ? l : -1;
  }

  // A count of the curve or boundary section at `off`: an int32, or a float64 whose integer
  // part is the count. A count missing at the end of the file (as the writer leaves it) is 0.
  // The records it announces must lie within the file.
  int32_t read_count(MPI_Offset off, int32_t rec_size, const char* what) const {
    // Decided from the file size, the same on every rank: a collective read past the end
    // can hand back stale bytes on several ranks.
    const MPI_Offset width = dp ? 8 : 4;
    if (off == fsize) return 0;
    if (off > fsize || fsize - off < width) fail(std::string("Invalid ") + what + " count");
    MPI_Status st;
    double dv = 0.0;
    int32_t iv = 0;
    const MPI_Datatype t = dp ? MPI_DOUBLE : MPI_INT;
    mpi_io_check(MPI_File_read_at_all(fh, off, dp ? static_cast<void*>(&dv) : &iv, 1, t, &st), st,
                 t, 1, read_error());
    std::optional<int32_t> c = dp ? nek_trunc_i32(dv) : std::optional<int32_t>(iv);
    if (!c || *c < 0 || static_cast<MPI_Offset>(*c) * rec_size > fsize - off - width)
      fail(std::string("Invalid ") + what + " count");
    return *c;
  }

  template <class Rec>
  std::vector<Rec> read_records(MPI_Offset off, int32_t count, MPI_Datatype type) const {
    std::vector<Rec> buf(static_cast<size_t>(count));
    MPI_Status st;
    const int rc = MPI_File_read_at_all(fh, off, buf.data(), count, type, &st);
    mpi_io_check(rc, st, type, count, read_error());
    return buf;
  }

  void progress(int32_t i, int32_t every) const {
    if (every > 0 && i % every == 0) {
      std::printf("%12d elements read\n", i);
      std::fflush(stdout);
    }
  }

  // The rank's element records: NV = 4 vertices (quadrilaterals) or 8 (hexahedra), built
  // in mesh vertex order with the ids a one-rank read gives.
  template <class Rec, int NV>
  void elements(MPI_Offset off, MPI_Datatype type, int32_t rec_size) {
    std::vector<double> xyz(static_cast<size_t>(n) * NV * 3);
    {
      const auto buf = read_records<Rec>(off + static_cast<MPI_Offset>(s) * rec_size, n, type);
      nek_faults_t faults;
      for (int32_t i = 0; i < n; ++i)
        for (int j = 0; j < NV; ++j) {
          double* v = &xyz[(static_cast<size_t>(i) * NV + j) * 3];
          v[0] = buf[i].x[j];
          v[1] = buf[i].y[j];
          if constexpr (NV == 8) v[2] = buf[i].z[j];
          if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
            faults.note(s + i, "Invalid coordinates of element " + std::to_string(s + i + 1) +
                                   " in " + fname);
        }
      faults.agree();
    }
    int32_t max_id = 0;
    const std::vector<int32_t> ids = nek_vertex_ids(xyz, NV, *dist, max_id, map_ids);
    const int32_t parts = NV == 4 ? 10 : 100;  // progress lines per rank
    for (int32_t i = 0; i < n; ++i) {
      point_t v[NV];
      for (int j = 0; j < NV; ++j) {
        const size_t at = static_cast<size_t>(i) * NV + j;
        v[j].init_xyz(xyz[3 * at], xyz[3 * at + 1], xyz[3 * at + 2], ids[at]);
      }
      if (n > parts) progress(i + 1, n / parts);
      if constexpr (NV == 4) msh.add_quad(i, s + i + 1, v[0], v[1], v[3], v[2]);
      else msh.add_hex(i, s + i + 1, v[0], v[1], v[3], v[2], v[4], v[5], v[7], v[6]);
    }
  }

  template <class Rec>
  void curves(MPI_Offset off, int32_t ncurve, MPI_Datatype type) {
    struct local_curve_t {
      double data[12][5] = {};
      int32_t type[12] = {};
      bool curved = false;
    };
    std::vector<local_curve_t> cv(static_cast<size_t>(n));
    vork_log.message("Reading curved data");
    const auto buf = read_records<Rec>(off, ncurve, type);
    const int32_t max_edge = gdim == 3 ? 12 : 8;
    bool noncurved = false;  // a fresh decision for every read
    // Every record of a fluid element is dropped when the mesh is not curved; those of the
    // solid elements are not read.
    int64_t sides = 0, circles = 0;
    for (const Rec& r : buf) {
      const auto e = nek_trunc_i32(static_cast<double>(r.elem));  // checked below
      if (!e || *e < 1 || *e > nelgv) continue;
      ++sides;
      circles += r.type[0] == 'C' ? 1 : 0;
    }
    for (const Rec& r : buf) {
      int32_t glb = 0;
      const int32_t l = element(static_cast<double>(r.elem), glb, nelgt);
      if (glb > nelgv) continue;
      const auto edge = nek_trunc_i32(static_cast<double>(r.zone));
      if (!edge || *edge < 1 || *edge > max_edge)
        fail("Invalid edge number " + num(static_cast<double>(r.zone)));
      const int32_t k = *edge - 1;
      const char c = r.type[0];
      int32_t code = 0;
      bool stop = false;
      if (c == 'C') {
        code = 3;
      } else if (c == 'm') {
        code = 4;
      } else if (c == 'e' || c == 's') {
        code = c == 'e' ? 2 : 1;
        vork_log.warning(std::string("curve type ") + c +
                         " not supported, treating mesh as non-curved" +
                         nek_dropped_curves_text(sides, circles));
        noncurved = true;
        stop = true;
      } else {
        std::printf(" %ccurve type not supported yet, treating mesh as non-curved %d %d\n", c,
                    *edge, l + 1);
        std::fflush(stdout);
        noncurved = true;
      }
      if (l >= 0) {
        for (int p = 0; p < 5; ++p) cv[l].data[k][p] = r.point[p];
        cv[l].type[k] = code;
        cv[l].curved = true;
      }
      if (stop) break;
    }
    if (noncurved) return;
    for (int32_t l = 0; l < n; ++l)
      if (cv[l].curved) msh.mark_curve_element(l, cv[l].data, cv[l].type);
  }

  template <class Rec>
  void bcs(MPI_Offset off, int32_t nbc, MPI_Datatype type) {
    vork_log.message("Reading boundary conditions");
    const auto buf = read_records<Rec>(off, nbc, type);
    const int32_t nfaces = 2 * gdim;

    // Every record is checked and decoded once.
    struct bc_t {
      std::string code;
      int32_t l = -1, glb = 0, f = 0, face = 0;
    };
    std::vector<bc_t> rec(buf.size());
    for (size_t i = 0; i < buf.size(); ++i) {
      const Rec& r = buf[i];
      // A record of a solid element (up to NEL) is checked and then passed over.
      rec[i].l = element(static_cast<double>(r.elem), rec[i].glb, nelgt);
      const auto face = nek_trunc_i32(static_cast<double>(r.face));
      if (!face || *face < 1 || *face > nfaces)
        fail("Invalid face number " + num(static_cast<double>(r.face)));
      rec[i].face = *face;
      rec[i].f = nek_facet_map[static_cast<size_t>(*face - 1)];
      rec[i].code = nek_code(r.type.data(), r.type.size());
    }

    // Explicit labels first: the kinds are numbered after the largest of them.
    int32_t max_label = 0;
    std::array<bool, 21> label_logged{};
    for (size_t i = 0; i < buf.size(); ++i) {
      if (!is_explicit_label(rec[i].code) || rec[i].glb > nelgv) continue;
      const auto label = nek_trunc_i32(static_cast<double>(buf[i].bc_data[4]));
      if (!label || *label < 1 || *label > NUM_LABELED_ZONES) {
        // The reader's own words, with the record and the file they came from above them.
        const fatal_context_t where("boundary condition record " + std::to_string(i + 1) +
                                    " of " + std::to_string(buf.size()) + " in " + fname);
        vork_error("Invalid label id (valid range [1,...,20])");
      }
      if (!label_logged[static_cast<size_t>(*label)]) {
        label_logged[static_cast<size_t>(*label)] = true;
        vork_log.message("Labeled zone " + fmt_int(*label, 2) + " found.");
      }
      if (rec[i].l >= 0) msh.mark_labeled_facet(rec[i].f, rec[i].l, *label);
      if (*label > max_label) max_label = *label;
    }

    nek_labels_t labels(false);
    std::vector<nek_periodic_t> periodic;
    for (size_t i = 0; i < buf.size(); ++i) {
      const bc_t& b = rec[i];
      const Rec& r = buf[i];
      if (is_explicit_label(b.code) || b.glb > nelgv) continue;
      const nek_kind_t kind = re2_kind(b.code);
      if (kind != nek_kind_t::none) {
        labels.mark(msh, b.l >= 0, b.f, b.l, b.code, kind, max_label);
      } else if (b.code == "P") {
        const auto pe = nek_trunc_i32(static_cast<double>(r.bc_data[0]));
        const auto pface = nek_trunc_i32(static_cast<double>(r.bc_data[1]));
        if (!pe || *pe < 1 || *pe > nelgv || !pface || *pface < 1 || *pface > nfaces)
          fail("Periodic partner of element " + std::to_string(b.glb) + " face " +
               std::to_string(b.face) + " outside the mesh");
        if (b.l < 0) continue;
        // The partner is kept as its global id; the joining finds the rank holding it.
        nek_periodic_t p;
        p.f = b.f;
        p.l = b.l;
        p.pf = nek_facet_map[static_cast<size_t>(*pface - 1)];
        p.pe = *pe;
        p.glb = b.glb;
        p.face = b.face;
        p.pos = static_cast<int64_t>(i);
        msh.mark_periodic_facet(p.f, p.l, p.pf, p.pe, msh.get_facet_ids(p.f, p.l));
        periodic.push_back(p);
      } else if (b.code == "E") {
        // An internal facet: checked for its neighbour after finalize.
        if (b.l >= 0) internal.push_back({b.f, b.l, b.glb, b.face, static_cast<int64_t>(i)});
      } else {
        // Said once per code, after finalize, with the count of its facets.
        unread.note(b.code, b.l >= 0, b.f, b.l);
      }
    }

    // Matched vertices of every periodic pair, on whichever ranks, take one id: the corners
    // and edges of a box periodic in several directions reach the smallest of their group.
    nek_join_periodic(msh, periodic, *dist, fname);
    nek_check_map(msh, map_ids, *dist, map_name);
  }
};

}  // namespace

void re2_file_read_mesh(mesh_t& msh, const std::string& fname) {
  // The text header, read by every rank.
  std::string hdr(80, ' ');
  {
    std::ifstream in(fname, std::ios::binary);
    vork_log.message("Reading binary NEKTON file " + fname);
    in.read(hdr.data(), 80);
    if (!in || in.gcount() != 80) vork_error("Invalid re2 header in " + fname);
  }
  re2_reader_t rd{msh, fname};
  const std::string tag = hdr.substr(0, 5);
  bool long_hdr = false;
  if (tag == "#v004") {
    long_hdr = rd.dp = true;
  } else if (tag == "#v002" || tag == "#v003") {
    rd.dp = true;
  } else if (tag != "#v001") {
    vork_error("Unknown re2 version tag in " + fname);
  }
  const bool hdr_ok = long_hdr ? header_int(hdr, 5, 16, rd.nelgt) && header_int(hdr, 21, 3, rd.gdim) &&
                                     header_int(hdr, 24, 16, rd.nelgv)
                               : header_int(hdr, 5, 9, rd.nelgt) && header_int(hdr, 14, 3, rd.gdim) &&
                                     header_int(hdr, 17, 9, rd.nelgv);
  if (!hdr_ok) vork_error("Invalid re2 header in " + fname);
  if (rd.gdim != 2 && rd.gdim != 3) vork_error("Invalid dimension in " + fname);
  if (rd.nelgv < 0) vork_error("Invalid element count in " + fname);
  // The file holds the records of all NEL elements, the NELV fluid ones first; a header
  // whose first count is smaller names no solid elements.
  const int32_t nel = std::max(rd.nelgt, rd.nelgv);
  vork_log.message("gdim = " + fmt_int(rd.gdim, 1) + ", nelements =" + fmt_int(rd.nelgv, 7));

  mpi_io_agree_not_directory(fname, "Can't open binary NEKTON file " + fname);
  const int rc = MPI_File_open(vork_comm, fname.c_str(), MPI_MODE_RDONLY, MPI_INFO_NULL, &rd.fh);
  if (rc != MPI_SUCCESS) rd.fh = MPI_FILE_NULL;
  mpi_io_check(rc, "Can't open binary NEKTON file " + fname);
  mpi_io_check(MPI_File_get_size(rd.fh, &rd.fsize), rd.read_error());

  // The element count must fit the file before it sizes anything (mesh, map).
  MPI_Offset off = 80 * static_cast<MPI_Offset>(mpi_character_size);
  const MPI_Datatype el_type = rd.gdim == 2 ? (rd.dp ? mpi_re2v2_data_xy : mpi_re2v1_data_xy)
                                            : (rd.dp ? mpi_re2v2_data_xyz : mpi_re2v1_data_xyz);
  const MPI_Datatype cv_type = rd.dp ? mpi_re2v2_data_cv : mpi_re2v1_data_cv;
  const MPI_Datatype bc_type = rd.dp ? mpi_re2v2_data_bc : mpi_re2v1_data_bc;
  int el_size = 0, cv_size = 0, bc_size = 0;
  MPI_Type_size(el_type, &el_size);
  MPI_Type_size(cv_type, &cv_size);
  MPI_Type_size(bc_type, &bc_size);
  // The sections after the header's elements must fit the file before it sizes anything.
  {
    const re2_layout_t layout(rd.fh, rd.fsize, rd.dp, el_size, cv_size);
    const std::string fault = re2_layout_message(layout, fname, nel, rd.gdim);
    if (!fault.empty()) vork_error(fault);
  }
  nek_note_solid_elements(fname, nel, rd.nelgv);

  const linear_dist_t dist(rd.nelgv, pe_rank, pe_size, vork_comm);
  // A map file, when present, gives the vertex ids (as for the rea reader).
  rd.map_name = filename_chsuffix(fname, "map");
  if (nek_map_file_exists(fname, rd.map_name)) {
    map_t map;
    map.init(rd.nelgv, 1 << rd.gdim);
    map_file_t mf;
    mf.init(rd.map_name);
    mf.read(map);
    rd.map_ids = nek_map_ids(map, rd.nelgv, nel, dist, rd.map_name);
  }

  rd.n = dist.ip();
  rd.s = dist.start();
  rd.dist = &dist;
  msh.init_dist(rd.gdim, dist);

  // Byte-order test value; a NaN fails it too.
  float test = 0.0f;
  MPI_Status st;
  mpi_io_check(MPI_File_read_at_all(rd.fh, off, &test, 1, MPI_FLOAT, &st), st, MPI_FLOAT, 1,
               rd.read_error());
  if (!(std::fabs(6.54321f - test) <= 1.0e-4f))
    vork_error("Invalid endian of re2 file, byte swap not implemented yet");
  off += mpi_real_size;

  if (rd.gdim == 2) {
    if (rd.dp) rd.elements<re2v2_xy_t, 4>(off, el_type, el_size);
    else rd.elements<re2v1_xy_t, 4>(off, el_type, el_size);
  } else {
    if (rd.dp) rd.elements<re2v2_xyz_t, 8>(off, el_type, el_size);
    else rd.elements<re2v1_xyz_t, 8>(off, el_type, el_size);
  }
  off += static_cast<MPI_Offset>(nel) * el_size;  // past the solid elements too

  const MPI_Offset count_size = rd.dp ? mpi_double_precision_size : mpi_integer_size;
  const int32_t ncurve = rd.read_count(off, cv_size, "curve");
  off += count_size;
  if (rd.dp) rd.curves<re2v2_curve_t>(off, ncurve, cv_type);
  else rd.curves<re2v1_curve_t>(off, ncurve, cv_type);
  off += static_cast<MPI_Offset>(ncurve) * cv_size;

  // With no curve count there is no boundary count either.
  const int32_t nbc = rd.read_count(off < rd.fsize ? off : rd.fsize, bc_size, "boundary condition");
  off += count_size;
  if (rd.dp) rd.bcs<re2v2_bc_t>(off, nbc, bc_type);
  else rd.bcs<re2v1_bc_t>(off, nbc, bc_type);

  mpi_io_check(MPI_File_close(&rd.fh), rd.read_error());
  msh.finalize();
  nek_check_internal(msh, rd.internal, fname);
  rd.unread.report(msh, fname);
  msh.note_midpoint_sides();
  vork_log.message("Done");
}

void re2_file_t::read(data_ref_t data) {
  check_exists();
  mesh_t* msh = data.get<mesh_t>();
  if (msh == nullptr) vork_error("Invalid output data");
  re2_file_read_mesh(*msh, get_fname());
}

// ---- Writer ----------------------------------------------------------------------------------

namespace {

template <class Rec, int NV>
void fill_records(std::vector<Rec>& buf, const mesh_t& msh) {
  buf.resize(static_cast<size_t>(msh.nelv));
  for (int32_t e = 0; e < msh.nelv; ++e) {
    const element_t& el = *msh.elements[static_cast<size_t>(e)].e;
    Rec& r = buf[static_cast<size_t>(e)];
    r.rgroup = 1.0f;
    for (int k = 0; k < NV; ++k) {
      const point_t& p = *el.point(nek_vertex_order[static_cast<size_t>(k)]);
      r.x[k] = static_cast<float>(p.x[0]);
      r.y[k] = static_cast<float>(p.x[1]);
      if constexpr (NV == 8) r.z[k] = static_cast<float>(p.x[2]);
    }
  }
}

}  // namespace

void re2_file_t::write(data_ref_t data, std::optional<double> /*t*/) {
  const mesh_t* msh = data.get<const mesh_t>();
  if (msh == nullptr) vork_error("Invalid output data");
  // Checked before anything is written, so no partial file is left behind.
  if (msh->gdim != 2 && msh->gdim != 3) vork_error("Invalid dimension of mesh");
  const std::string fname = get_fname();

  int32_t nelv = msh->nelv;
  int32_t nelgv = 0;
  int32_t offset = 0;
  MPI_Allreduce(&nelv, &nelgv, 1, MPI_INT, MPI_SUM, vork_comm);
  MPI_Exscan(&nelv, &offset, 1, MPI_INT, MPI_SUM, vork_comm);
  if (pe_rank == 0) offset = 0;

  vork_log.message("Writing data as a binary NEKTON file " + fname);
  const std::string write_error = "Error while writing " + fname;

  // The header, written by rank 0 over any earlier file of the name.
  vork_start_files.note_replaced(fname);
  bool ok = true;
  if (pe_rank == 0) {
    std::string text = "RE2 exported by VORK";
    text.resize(54, ' ');
    const std::string hdr = "#v001" + fmt_int(nelgv, 9) + fmt_int(msh->gdim, 3) +
                            fmt_int(nelgv, 9) + text;
    std::ofstream out(fname, std::ios::binary | std::ios::trunc);
    out.write(hdr.data(), static_cast<std::streamsize>(hdr.size()));
    out.close();
    ok = static_cast<bool>(out);
  }
  mpi_io_agree(ok, write_error);
  MPI_Barrier(vork_comm);

  // Closed collectively when a write stops with the file open (an error agreed by all ranks).
  struct open_file_t {
    MPI_File h = MPI_FILE_NULL;
    ~open_file_t() {
      if (h != MPI_FILE_NULL) MPI_File_close(&h);
    }
  } file;
  MPI_File& fh = file.h;
  const int rc = MPI_File_open(vork_comm, fname.c_str(), MPI_MODE_CREATE | MPI_MODE_WRONLY,
                               MPI_INFO_NULL, &fh);
  if (rc != MPI_SUCCESS) fh = MPI_FILE_NULL;
  mpi_io_check(rc, "Can't open binary NEKTON file " + fname);

  MPI_Status st;
  const float test = 6.54321f;
  const int ntest = pe_rank == 0 ? 1 : 0;
  const MPI_Offset off = 80 * static_cast<MPI_Offset>(mpi_character_size);
  mpi_io_check(MPI_File_write_at_all(fh, off, &test, ntest, MPI_FLOAT, &st), st, MPI_FLOAT, ntest,
               write_error);

  const MPI_Offset el_off = off + mpi_real_size;
  if (msh->gdim == 2) {
    std::vector<re2v1_xy_t> buf;
    fill_records<re2v1_xy_t, 4>(buf, *msh);
    mpi_io_check(MPI_File_write_at_all(fh, el_off + static_cast<MPI_Offset>(offset) * 36,
                                       buf.data(), nelv, mpi_re2v1_data_xy, &st),
                 st, mpi_re2v1_data_xy, nelv, write_error);
  } else {
    std::vector<re2v1_xyz_t> buf;
    fill_records<re2v1_xyz_t, 8>(buf, *msh);
    mpi_io_check(MPI_File_write_at_all(fh, el_off + static_cast<MPI_Offset>(offset) * 100,
                                       buf.data(), nelv, mpi_re2v1_data_xyz, &st),
                 st, mpi_re2v1_data_xyz, nelv, write_error);
  }
  // The curve and boundary counts, both zero, that nek5000-family readers expect at the end.
  const int32_t counts[2] = {0, 0};
  const int ncounts = pe_rank == 0 ? 2 : 0;
  const MPI_Offset end = el_off + static_cast<MPI_Offset>(nelgv) * (msh->gdim == 2 ? 36 : 100);
  mpi_io_check(MPI_File_write_at_all(fh, end, counts, ncounts, MPI_INT, &st), st, MPI_INT, ncounts,
               write_error);
  mpi_io_check(MPI_File_close(&fh), write_error);
  vork_log.message("Done");
}

}  // namespace vork
