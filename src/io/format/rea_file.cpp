#include "io/format/rea_file.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "comm/comm.hpp"
#include "common/env.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "io/format/free_format.hpp"
#include "io/format/map.hpp"
#include "io/format/map_file.hpp"
#include "io/format/re2_file.hpp"
#include "io/format/re2_ids.hpp"
#include "io/format/rea.hpp"
#include "mesh/linear_dist.hpp"
#include "mesh/mesh.hpp"

namespace vork {

namespace {

nek_kind_t rea_kind(const std::string& c) {
  if (c == "W") return nek_kind_t::w;
  if (c == "V" || c == "v") return nek_kind_t::v;
  if (c == "O" || c == "o") return nek_kind_t::o;
  if (c == "SYM") return nek_kind_t::sym;
  if (c == "ON" || c == "on") return nek_kind_t::on;
  if (c == "S" || c == "SH" || c == "SHL" || c == "SL" || c == "s" || c == "sh" || c == "shl" ||
      c == "sl")
    return nek_kind_t::shl;
  return nek_kind_t::none;
}

// A code cut to 3 characters, trailing blanks removed.
std::string rea_code(const std::string& word) {
  std::string c = word.substr(0, 3);
  while (!c.empty() && c.back() == ' ') c.pop_back();
  return c;
}

// A reader that names the line of every fault: "Error while reading F at line N" for a value
// that does not read (or where the file ends), "... in F at line N" for one that reads but is
// refused.
class rea_reader_t {
 public:
  rea_reader_t(std::istream& in, const std::string& fname) : rd_(in), fname_(fname) {}

  template <class... Items>
  void read(Items&&... items) {
    if (!rd_.read(std::forward<Items>(items)...)) fail();
  }
  // As read, but a value that does not read (not where the file ends) stops with `what`.
  template <class... Items>
  void read_or(const std::string& what, Items&&... items) {
    if (rd_.read(std::forward<Items>(items)...)) return;
    if (rd_.at_end()) fail();
    fail(what);
  }
  void skip(int lines) {
    for (int i = 0; i < lines; ++i)
      if (!rd_.skip_line()) fail();
  }
  void line(std::string& s) {
    if (!rd_.read_line(s)) fail();
  }
  // The line taken last is read again, free-format, from `rest` on.
  void unread(std::string rest) { rd_.unread_line(std::move(rest)); }
  int64_t line_number() const { return rd_.line_number(); }

  [[noreturn]] void fail() const { vork_error("Error while reading " + fname_ + rd_.where()); }
  [[noreturn]] void fail(const std::string& what) const { fail(what, rd_.line_number()); }
  [[noreturn]] void fail(const std::string& what, int64_t line) const {
    vork_error(what + " in " + fname_ + " at line " + std::to_string(line));
  }

 private:
  free_format_reader_t rd_;
  const std::string& fname_;
};

// nek5000 writes curve and boundary lines in fixed columns (Fortran I and G fields) whose
// widths grow with the element count, so that numbers may touch: "  2237  0.8 ..." is edge 2
// of element 237. A line in those columns is read by them; any other line free-format, as
// before, which gives the same values wherever no two numbers touch. The other sections stay
// free-format: nek5000 reads them so, and writes the coordinates in fields wider than their
// numbers.
struct rea_columns_t {
  size_t curve_edge, curve_elem;  // the edge and element numbers of a curve line
  size_t bc_elem, bc_face;        // the element and face numbers after a boundary code (0: none)
  size_t bc_real;                 // each of the five numbers of a boundary line
};
constexpr size_t curve_real = 14;  // each of the five parameters of a curve line

rea_columns_t rea_columns(int32_t nelgv) {
  if (nelgv < 1000) return {3, 3, 3, 3, 14};
  if (nelgv < 100000) return {2, 6, 5, 1, 14};
  if (nelgv < 1000000) return {2, 6, 6, 0, 14};
  return {2, 12, 12, 0, 18};
}

bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// An integer field [at, at + w): blanks, then an optional sign and digits up to its end.
bool column_int(std::string_view s, size_t at, size_t w, int32_t& v) {
  if (w == 0) return true;
  if (at + w > s.size()) return false;
  std::string_view f = s.substr(at, w);
  while (!f.empty() && is_blank_char(f.front())) f.remove_prefix(1);
  if (f.empty() || is_blank_char(f.back())) return false;
  for (size_t i = 0; i < f.size(); ++i)
    if (!((f[i] >= '0' && f[i] <= '9') || (i == 0 && (f[i] == '+' || f[i] == '-')))) return false;
  return read_int_free(f, v);
}

// A real field [at, at + w), which the end of the line may cut short: one number within blanks.
bool column_real(std::string_view s, size_t at, size_t w, double& v) {
  if (at >= s.size()) return false;
  std::string_view f = s.substr(at, w);
  while (!f.empty() && is_blank_char(f.front())) f.remove_prefix(1);
  while (!f.empty() && is_blank_char(f.back())) f.remove_suffix(1);
  if (f.empty()) return false;
  for (char c : f)
    if (is_blank_char(c) || c == ',') return false;
  return read_real_free(f, v);
}

// The five reals of a line from column `at` on, `w` columns each.
bool column_reals(std::string_view s, size_t at, size_t w, std::span<double> v) {
  for (size_t k = 0; k < v.size(); ++k)
    if (!column_real(s, at + k * w, w, v[k])) return false;
  return true;
}

// One curve line: edge, element, five parameters, the curve character (blank when absent).
struct rea_curve_line_t {
  int32_t edge = 0, elem = 0;
  std::array<double, 5> p{};
  char type = ' ';
  int64_t line = 0;  // where the line starts
};

rea_curve_line_t read_curve_line(rea_reader_t& rd, const rea_columns_t& cols) {
  rea_curve_line_t c;
  std::string s, type;
  rd.line(s);
  c.line = rd.line_number();
  const size_t q = cols.curve_edge + cols.curve_elem;  // the first parameter's column
  if (column_int(s, 0, cols.curve_edge, c.edge) &&
      column_int(s, cols.curve_edge, cols.curve_elem, c.elem)) {
    const size_t t = q + 5 * curve_real;  // a blank, then the curve character
    if (column_reals(s, q, curve_real, c.p) && (t >= s.size() || is_blank_char(s[t]))) {
      if (t + 1 < s.size() && !is_blank_char(s[t + 1])) c.type = s[t + 1];
      return c;
    }
    rd.unread(s.substr(q));
    rd.read(std::span<double>(c.p), type);
  } else {
    rd.unread(s);
    rd.read(c.edge, c.elem, std::span<double>(c.p), type);
  }
  c.type = type.empty() ? ' ' : type[0];
  return c;
}

// One boundary line of a mesh read: the code and the partner element and face of a periodic
// code (the first two reals; free-format the third and fourth numbers up to 999 elements, the
// second and third beyond, where element and face run together).
struct rea_bc_line_t {
  std::string code;
  double partner = 0.0, partner_face = 0.0;
  int64_t line = 0;  // where the line starts
};

rea_bc_line_t read_bc_line(rea_reader_t& rd, const rea_columns_t& cols, int32_t nelgv) {
  rea_bc_line_t b;
  std::string s;
  rd.line(s);
  b.line = rd.line_number();
  // Column 1 blank, the code in columns 2-4, then the element and face numbers.
  int32_t elem = 0, face = 0;
  std::array<double, 5> r{};
  const size_t q = 4 + cols.bc_elem + cols.bc_face;
  // A blank code leaves columns 1 to 4 blank.
  const bool blank = s.size() > 4 && s.compare(0, 4, "    ") == 0;
  if (s.size() > 4 && s[0] == ' ' && (s[1] != ' ' || blank) &&
      column_int(s, 4, cols.bc_elem, elem) &&
      column_int(s, 4 + cols.bc_elem, cols.bc_face, face) && column_reals(s, q, cols.bc_real, r)) {
    b.code = rea_code(s.substr(1, 3));
    b.partner = r[0];
    b.partner_face = r[1];
    return b;
  }
  rd.unread(s);
  std::string word;
  std::array<double, 6> bc{};
  rd.read(word, std::span<double>(bc));
  // Free-format, a blank code leaves the element number first.
  const bool number = !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) != 0);
  b.code = blank && number ? std::string() : rea_code(word);
  b.partner = nelgv <= 999 ? bc[2] : bc[1];
  b.partner_face = nelgv <= 999 ? bc[3] : bc[2];
  return b;
}

// Whether a line is a section's or an element's header: it holds `title`, in any case.
bool is_rea_section(const std::string& line, std::string_view title) {
  std::string upper(line);
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return upper.find(title) != std::string::npos;
}

// The element count of the mesh line against the element blocks the file holds before its
// curve section (whose title is at `line`).
[[noreturn]] void fail_element_count(const std::string& fname, int32_t nel, int32_t held,
                                     int64_t line) {
  vork_error("The header of " + fname + " counts " + std::to_string(nel) +
             " elements, but the file holds " + std::to_string(held) +
             ": its curved side data follow element " + std::to_string(held) + " at line " +
             std::to_string(line));
}

void read_rea(mesh_t& msh, rea_t* rea, const std::string& fname) {
  std::ifstream in(fname);
  std::error_code ec;
  const auto size = std::filesystem::file_size(fname, ec);
  if (!in || ec) vork_error("Error while reading " + fname);
  // Counts from the text size arrays only when the rest of the file can hold them: every
  // parameter and every element line takes at least one byte.
  const int64_t fsize = static_cast<int64_t>(size);
  vork_log.message("Reading NEKTON file " + fname);
  rea_reader_t rd(in, fname);

  int32_t ndim = 0, nparam = 0, nskip = 0, nlogic = 0;
  rd.skip(2);
  rd.read(ndim);
  rd.read(nparam);
  if (nparam < 0 || nparam > fsize) rd.fail("Invalid parameter count");
  if (rea != nullptr) rea->params.assign(static_cast<size_t>(nparam), 0.0);
  for (int32_t i = 0; i < nparam; ++i) {
    if (rea != nullptr) rd.read(rea->params[static_cast<size_t>(i)]);
    else rd.skip(1);
  }
  rd.read(nskip);
  if (nskip < 0) rd.fail("Invalid passive scalar line count");
  rd.skip(nskip);
  rd.read(nlogic);
  if (nlogic < 0) rd.fail("Invalid logical switch count");
  rd.skip(nlogic);
  rd.skip(2);
  int32_t nelgs = 0, gdim = 0, nelgv = 0;
  rd.read(nelgs, gdim, nelgv);

  if (nelgs < 0) {
    re2_file_read_mesh(msh, filename_chsuffix(fname, "re2"));
    return;
  }

  if (gdim != 2 && gdim != 3) rd.fail("Invalid dimension");
  // NEL elements, the NELV fluid ones first: the solid ones of a conjugate heat-transfer mesh
  // are read past, not kept.
  const int32_t nel = nelgs;
  if (nelgv < 0 || nelgv > nel || int64_t{nel} * (gdim == 3 ? 7 : 3) > fsize)
    rd.fail("Invalid element count");
  vork_log.message("gdim = " + fmt_int(gdim, 1) + ", nelements = " + fmt_int(nelgv, 7));

  const linear_dist_t dist(nelgv, pe_rank, pe_size, vork_comm);
  const std::string map_name = filename_chsuffix(fname, "map");
  std::vector<int32_t> map_ids;

  const int32_t first = dist.start();  // from 0
  const int32_t n = dist.ip();
  const auto own = [&](int32_t i) { return i >= first && i < first + n; };  // i from 0
  msh.init_dist(gdim, dist);
  const int nv = 1 << gdim;

  // Elements: every rank reads all of them and keeps the coordinates of its own.
  {
    std::vector<double> xyz(static_cast<size_t>(n) * static_cast<size_t>(nv) * 3);
    std::string header;
    for (int32_t i = 0; i < nel; ++i) {
      std::array<double, 8> x{}, y{}, z{};
      rd.line(header);
      if (is_rea_section(header, "CURVED SIDE DATA"))
        fail_element_count(fname, nel, i, rd.line_number());
      // A coordinate that is not a number ("nan", "1.0x") names its element.
      const std::string bad = "Invalid coordinates of element " + std::to_string(i + 1);
      if (gdim == 2) {
        rd.read_or(bad, std::span<double>(x.data(), 4));
        rd.read_or(bad, std::span<double>(y.data(), 4));
      } else {
        for (int half = 0; half < 2; ++half) {
          rd.read_or(bad, std::span<double>(x.data() + 4 * half, 4));
          rd.read_or(bad, std::span<double>(y.data() + 4 * half, 4));
          rd.read_or(bad, std::span<double>(z.data() + 4 * half, 4));
        }
      }
      if (i >= nelgv) continue;  // a solid element, read past
      for (int j = 0; j < nv; ++j)
        if (!std::isfinite(x[j]) || !std::isfinite(y[j]) || !std::isfinite(z[j]))
          rd.fail("Invalid coordinates of element " + std::to_string(i + 1));
      if (!own(i)) continue;
      double* v = &xyz[static_cast<size_t>(i - first) * static_cast<size_t>(nv) * 3];
      for (int j = 0; j < nv; ++j) {
        v[3 * j] = x[j];
        v[3 * j + 1] = y[j];
        v[3 * j + 2] = z[j];
      }
    }
    // More element blocks where the curve section belongs: the header counts too few.
    rd.line(header);
    if (is_rea_section(header, "ELEMENT") && !is_rea_section(header, "CURVED SIDE DATA")) {
      int32_t held = nel;
      const int block = gdim == 2 ? 2 : 6;
      for (;;) {
        ++held;
        for (int k = 0; k < block; ++k) rd.line(header);
        rd.line(header);
        if (is_rea_section(header, "CURVED SIDE DATA"))
          fail_element_count(fname, nel, held, rd.line_number());
        if (!is_rea_section(header, "ELEMENT")) rd.fail();
      }
    }
    rd.unread(header);
    nek_note_solid_elements(fname, nel, nelgv);

    // The element section is whole: now the map file, when present, gives the vertex ids.
    // nek5000's tools write it to join the vertices that lie within their mesh tolerance,
    // which equal coordinates alone do not.
    if (nek_map_file_exists(fname, map_name)) {
      map_t map;
      map.init(nelgv, 1 << gdim);
      map_file_t mf;
      mf.init(map_name);
      mf.read(map);
      map_ids = nek_map_ids(map, nelgv, nel, dist, map_name);
    } else {
      vork_log.warning("No NEKTON map file found");
    }
    int32_t max_id = 0;
    const std::vector<int32_t> ids = nek_vertex_ids(xyz, nv, dist, max_id, map_ids);
    for (int32_t el = 0; el < n; ++el) {
      point_t v[8];
      for (int j = 0; j < nv; ++j) {
        const size_t at = static_cast<size_t>(el) * static_cast<size_t>(nv) + j;
        v[j].init_xyz(xyz[3 * at], xyz[3 * at + 1], xyz[3 * at + 2], ids[at]);
      }
      if (gdim == 2) msh.add_quad(el, first + el + 1, v[0], v[1], v[3], v[2]);
      else msh.add_hex(el, first + el + 1, v[0], v[1], v[3], v[2], v[4], v[5], v[7], v[6]);
    }
  }

  const rea_columns_t cols = rea_columns(nelgv);

  // Curved sides: 8 edges per element.
  struct curve_rec_t {
    double data[12][5] = {};
    int32_t type[12] = {};
    bool curved = false;
  };
  {
    int32_t ncurve = 0;
    rd.skip(1);
    rd.read(ncurve);
    if (ncurve < 0) rd.fail("Invalid curve count");
    std::vector<curve_rec_t> cv(static_cast<size_t>(n));
    bool curve_skip = false;  // a fresh decision for every read
    int64_t sides = 0, circles = 0;  // of the fluid elements
    for (int32_t c = 0; c < ncurve; ++c) {
      const rea_curve_line_t cl = read_curve_line(rd, cols);
      const int32_t edge = cl.edge, elem = cl.elem;
      const auto& p = cl.p;
      if (edge < 1 || edge > 8) rd.fail("Invalid edge number " + std::to_string(edge), cl.line);
      if (elem < 1 || elem > nel)
        rd.fail("Invalid element number " + std::to_string(elem), cl.line);
      if (elem > nelgv) continue;  // a solid element's side
      int32_t code = 0;
      const char t = cl.type;
      if (t == 'C') code = 3;
      else if (t == 'm') code = 4;
      else if (t == 'e') code = 2;
      else if (t == 's') code = 1;
      if (t == 'e' || t == 's') curve_skip = true;
      ++sides;
      if (t == 'C') ++circles;
      if (!own(elem - 1)) continue;
      curve_rec_t& r = cv[static_cast<size_t>(elem - 1 - first)];
      for (int k = 0; k < 5; ++k) r.data[edge - 1][k] = p[static_cast<size_t>(k)];
      r.type[edge - 1] = code;
      r.curved = true;
    }
    if (curve_skip) {
      // Every curved side is dropped, the circles among them.
      vork_log.warning("Curve type: s, e are not supported, treating mesh as non-curved" +
                       nek_dropped_curves_text(sides, circles) + ".");
    } else {
      for (int32_t l = 0; l < n; ++l)
        if (cv[static_cast<size_t>(l)].curved)
          msh.mark_curve_element(l, cv[static_cast<size_t>(l)].data, cv[static_cast<size_t>(l)].type);
    }
  }

  // The boundary header, then the fluid one, which may say that there are none: the thermal
  // section that follows then is no fluid section.
  rd.skip(1);
  {
    std::string header;
    rd.line(header);
    std::string upper(header);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (upper.find("NO ") != std::string::npos && upper.find("FLUID") != std::string::npos)
      vork_error(fname + " has no fluid boundary conditions (line " +
                 std::to_string(rd.line_number()) + ": \"" +
                 std::string(trim_trailing(header.substr(header.find_first_not_of(' ')))) +
                 "\"): vork takes the zones of a nek5000 mesh from its fluid boundary conditions; "
                 "give its boundary faces codes there (W, v, O, ...: the codes of "
                 "docs/meshes.md), or write the mesh as a vmsh file whose zone records label "
                 "its sides");
  }
  const int32_t nfaces = 2 * gdim;
  if (rea != nullptr) {
    // Column 1 is ignored, columns 2-4 hold the code.
    rea->cbc.assign(6 * static_cast<size_t>(nelgv), "   ");
    std::string s;
    for (int32_t i = 0; i < nelgv; ++i)
      for (int32_t k = 0; k < nfaces; ++k) {
        rd.line(s);
        s.resize(4, ' ');
        rea->cbc[static_cast<size_t>(k + 6 * i)] = s.substr(1, 3);
      }
  } else {
    vork_log.message("Reading boundary conditions", LOG_LEVEL_DEBUG);
    nek_labels_t labels(true);
    std::vector<nek_periodic_t> periodic;
    std::vector<nek_internal_t> internal;
    nek_unread_codes_t unread;
    for (int32_t i = 0; i < nelgv; ++i)
      for (int32_t k = 0; k < nfaces; ++k) {
        const rea_bc_line_t bl = read_bc_line(rd, cols, nelgv);
        const std::string& code = bl.code;
        const nek_kind_t kind = rea_kind(code);
        // Every rank numbers and logs the kinds alike, and checks every partner, from every
        // line; it marks the facets of its own elements.
        const int32_t f = nek_facet_map[static_cast<size_t>(k)];
        if (kind != nek_kind_t::none) labels.mark(msh, own(i), f, i - first, code, kind, 0);
        nek_periodic_t p;
        if (code == "P") {
          const auto pe = nek_trunc_i32(bl.partner);
          const auto pface = nek_trunc_i32(bl.partner_face);
          if (!pe || *pe < 1 || *pe > nelgv || !pface || *pface < 1 || *pface > nfaces)
            rd.fail("Periodic partner of element " + std::to_string(i + 1) + " face " +
                    std::to_string(k + 1) + " outside the mesh", bl.line);
          p.pf = nek_facet_map[static_cast<size_t>(*pface - 1)];
          p.pe = *pe;
        }
        if (kind == nek_kind_t::none && code != "P" && code != "E")
          unread.note(code, own(i), f, i - first);
        if (!own(i)) continue;
        const int32_t l = i - first;
        if (code == "P") {
          // The partner is kept as its global id; the joining finds the rank holding it.
          p.f = f;
          p.l = l;
          p.glb = i + 1;
          p.face = k + 1;
          p.pos = static_cast<int64_t>(i) * nfaces + k;
          p.line = bl.line;
          msh.mark_periodic_facet(p.f, p.l, p.pf, p.pe, msh.get_facet_ids(p.f, p.l));
          periodic.push_back(p);
        } else if (code == "E") {
          internal.push_back({f, l, i + 1, k + 1, static_cast<int64_t>(i) * nfaces + k});
        }
      }
    // Matched vertices of every periodic pair, on whichever ranks, take one id: the corners
    // and edges of a box periodic in several directions reach the smallest of their group.
    nek_join_periodic(msh, periodic, dist, fname);
    nek_check_map(msh, map_ids, dist, map_name);
    msh.finalize();
    // Facets the file marks internal must have found their neighbour: vertices a hair apart
    // that nothing joined cut the mesh without a word otherwise.
    nek_check_internal(msh, internal, fname);
    unread.report(msh, fname);
    msh.note_midpoint_sides();
    vork_log.message("Done");
    return;
  }

  msh.finalize();
  msh.note_midpoint_sides();
  vork_log.message("Done");
}

}  // namespace

void rea_file_t::read(data_ref_t data) {
  rea_t* rea = data.get<rea_t>();
  mesh_t* msh = rea != nullptr ? &rea->msh : data.get<mesh_t>();
  if (msh == nullptr) vork_error("Invalid output data");
  if (rea != nullptr) {
    rea->free();
    if (pe_size > 1) vork_error("Reading NEKTON session data only implemented in serial");
  }
  const std::string fname = get_fname();
  check_exists();
  read_rea(*msh, rea, fname);
}

}  // namespace vork
