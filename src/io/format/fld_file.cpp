/*
 * Writes and reads binary fld field files through collective MPI I/O, with a small text file
 * beside them that lists a series. A write reduces its input to one fld_out_t of sizes and
 * borrowed pointers, agrees on content and faults across the ranks, then lets fld_writer_t append
 * header, ids, values and metadata at offsets computed from the global element count. A read goes
 * the other way: series file, header, length check, then section after section into
 * fld_file_data_t. The counter selects the file in both directions, and the section order on disk
 * has to match the letters of the field code. All ranks must make the same transfer calls in the
 * same order, those without elements included.
 */
#include "io/format/fld_file.hpp"

#include <mpi.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "comm/comm.hpp"
#include "comm/mpi_types.hpp"
#include "common/env.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "io/fld_file_data.hpp"
#include "io/mpi_io_check.hpp"
#include "math/math.hpp"
#include "mesh/linear_dist.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

// Counts this rank's collective data transfers in both directions; opening, sizing, syncing and
// closing are not counted. A three-dimensional write of mesh, velocity and pressure adds 9:
// header, pattern, ids, three value sections and three metadata sections.
int64_t fld_file_transfer_calls = 0;

namespace {

// Fixed length in characters. The reader finds the test pattern and everything after it from this
// number, so changing it changes the file format.
constexpr int HEADER_LEN = 132;
constexpr float TEST_PATTERN = 6.54321F;

// ---- Names --------------------------------------------------------------------------------

std::string series_stem(const fld_file_t& f) {
  // Data files and the series file both take their names from this stem, which keeps them side by
  // side in the same directory.
  const std::string base = f.get_base_fname();
  return filename_path(base) + filename_name(base);
}

// ---- Writing ------------------------------------------------------------------------------

// What one write takes from its input: sizes, the value arrays of every section and the
// element ids. A fault found on this rank is kept in `fault` and agreed on by all ranks
// before anything is written.
struct fld_out_t {
  int32_t nelv = 0;
  int32_t glb_nelv = 0;
  int32_t offset_el = 0;
  int32_t gdim = 0;
  int32_t lx = 0, ly = 0, lz = 0;
  int64_t n_local = 0;  // values in each input array (before masking)
  // Borrowed pointers into the caller's data: nothing is copied, so the input has to outlive the
  // write. Null means this rank has no such array.
  const double* x = nullptr;
  const double* y = nullptr;
  const double* z = nullptr;
  const double* u = nullptr;
  const double* v = nullptr;
  const double* w = nullptr;
  const double* p = nullptr;
  const double* t = nullptr;
  // One pointer per scalar section, in file order. An entry may be null on a rank that has no
  // values to send.
  std::vector<const double*> scalar_fields;
  std::vector<int32_t> idx;
  bool have_mesh = false;  // coordinates at hand
  bool write_velocity = false;
  bool write_pressure = false;
  bool write_temperature = false;
  std::string fault;

  // Keeps the first message, since later faults are often just consequences of it. Recording
  // instead of stopping lets this rank still reach the reduction the other ranks are waiting in.
  void fail(std::string msg) {
    if (fault.empty()) fault = std::move(msg);
  }
  // The cast comes first so that the whole product is computed in 64 bits.
  int64_t lxyz() const { return static_cast<int64_t>(lx) * ly * lz; }
};

// A vector of the data holds n values, or it is not taken.
const double* take(const vector_t& vec, int64_t n, const char* name, fld_out_t& out) {
  // An empty vector means "section absent" and is no fault. One that is too short records a fault
  // but still returns its pointer, which is never read because the fault stops the write first. A
  // longer one is accepted, and its first n values are used.
  if (vec.size() == 0) return nullptr;
  if (vec.size() < n)
    out.fail(strf("fld_file_data_t %s holds %d values, fewer than its elements need", name,
                  vec.size()));
  return vec.x();
}

// Trusts none of the container's sizes: each inconsistency is recorded through fail and the
// function carries on, with negative counts clamped to zero so that the later size arithmetic and
// copies stay valid.
void from_data(const fld_file_data_t& d, fld_out_t& out) {
  out.nelv = d.nelv;
  out.glb_nelv = d.glb_nelv;
  out.offset_el = d.offset_el;
  out.gdim = d.gdim;
  out.lx = d.lx;
  out.ly = d.ly;
  out.lz = d.lz;
  if (d.gdim != 2 && d.gdim != 3) out.fail(strf("fld_file_data_t has gdim %d", d.gdim));
  // The block must lie inside the global range: offset_el 4 with nelv 3 needs glb_nelv of at least
  // 7. The clamp keeps a negative nelv from lowering the bound.
  if (d.nelv < 0 || d.offset_el < 0 || d.glb_nelv < d.offset_el + std::max(d.nelv, 0))
    out.fail(strf("fld_file_data_t holds elements %d to %d of %d", d.offset_el + 1,
                  d.offset_el + d.nelv, d.glb_nelv));
  out.n_local = static_cast<int64_t>(std::max(d.nelv, 0)) * out.lxyz();
  const int64_t n = out.n_local;
  if (static_cast<int64_t>(d.idx.size()) < d.nelv)
    out.fail(strf("fld_file_data_t holds %d element ids for %d elements",
                  static_cast<int32_t>(d.idx.size()), d.nelv));
  else
    out.idx.assign(d.idx.begin(), d.idx.begin() + std::max(d.nelv, 0));

  out.x = take(d.x, n, "x", out);
  out.y = take(d.y, n, "y", out);
  out.z = d.gdim == 2 ? out.y : take(d.z, n, "z", out);
  out.have_mesh = out.x != nullptr && out.y != nullptr && out.z != nullptr;
  out.u = take(d.u, n, "u", out);
  if (out.u != nullptr) {
    out.write_velocity = true;
    // An empty v or w repeats u, which keeps all three component pointers set once u exists. With
    // gdim 2 the w slot is not written as part of the vector section.
    out.v = d.v.size() > 0 ? take(d.v, n, "v", out) : out.u;
    out.w = d.w.size() > 0 ? take(d.w, n, "w", out) : out.u;
  }
  out.p = take(d.p, n, "p", out);
  out.write_pressure = out.p != nullptr;
  out.t = take(d.t, n, "t", out);
  out.write_temperature = out.t != nullptr;
  if (static_cast<int32_t>(d.s.size()) < d.n_scalars)
    out.fail(strf("fld_file_data_t holds %d scalars, not %d", static_cast<int32_t>(d.s.size()),
                  d.n_scalars));
  // Both bounds are needed: the container may hold fewer scalars than n_scalars announces, and
  // that fault was only recorded above, not acted on yet.
  for (int32_t i = 0; i < d.n_scalars && i < static_cast<int32_t>(d.s.size()); ++i) {
    const double* si = take(d.s[i], n, "s", out);
    // A null scalar is legitimate on a rank without elements, hence the test on n; with elements
    // it would be dereferenced by the writer.
    if (si == nullptr && n > 0) out.fail(strf("fld_file_data_t scalar %d is empty", i + 1));
    out.scalar_fields.push_back(si);
  }
  // A third velocity component of two-dimensional data survives as the last scalar.
  if (d.gdim == 2 && d.w.size() > 0) out.scalar_fields.push_back(take(d.w, n, "w", out));
}

// Assigns meaning to the fields by position alone. Mesh, space and coordinates come from the first
// field, and all the others must hold the same number of values as that mesh and space imply.
void from_list(const field_list_t& list, const fld_file_t& f, fld_out_t& out) {
  const int32_t m = list.size();
  if (m == 0) {
    out.fail("Empty field_list_t cannot be written to an fld file");
    return;
  }
  // Checked for the entire list before anything is dereferenced. Returning early leaves the sizes
  // at zero, which the caller tolerates because the fault is already set.
  for (int32_t i = 0; i < m; ++i) {
    const field_t* fi = list.get_by_index(i);
    if (fi == nullptr || !fi->allocated() || fi->dof() == nullptr) {
      out.fail(strf("Item %d of the field list written to an fld file holds no field", i + 1));
      return;
    }
  }
  const field_t& first = *list.get_by_index(0);
  const dofmap_t& dof = *first.dof();
  // The field's own mesh and space take precedence; those of its dofmap are the fallback.
  const mesh_t* msh = first.msh() != nullptr ? first.msh() : dof.msh;
  const space_t* Xh = first.Xh() != nullptr ? first.Xh() : dof.Xh;
  if (msh == nullptr || Xh == nullptr) {
    out.fail("The first field written to an fld file has no mesh or function space");
    return;
  }
  out.nelv = msh->nelv;
  out.glb_nelv = msh->glb_nelv;
  out.offset_el = msh->offset_el;
  out.gdim = msh->gdim;
  out.lx = Xh->lx;
  out.ly = Xh->ly;
  out.lz = Xh->lz;
  out.n_local = static_cast<int64_t>(out.nelv) * out.lxyz();
  for (int32_t i = 0; i < m; ++i)
    if (list.item_size(i) != out.n_local)
      out.fail(strf("Field %d of the list written to an fld file holds %d values, not %lld",
                    i + 1, list.item_size(i), static_cast<long long>(out.n_local)));
  // Coordinates count as present only if all three arrays are long enough. Otherwise the pointers
  // stay null, and the file is written without a mesh section instead of being refused.
  if (static_cast<int64_t>(dof.x.size()) >= out.n_local &&
      static_cast<int64_t>(dof.y.size()) >= out.n_local &&
      static_cast<int64_t>(dof.z.size()) >= out.n_local) {
    out.x = dof.x.data();
    out.y = dof.y.data();
    out.z = dof.z.data();
    out.have_mesh = true;
  }
  out.idx.resize(static_cast<std::size_t>(out.nelv));
  for (int32_t e = 0; e < out.nelv; ++e) out.idx[e] = msh->elements[e].e->id();

  // The cursor i hands out fields in the order pressure, velocity, temperature, scalars. Five
  // fields give pressure 0, velocity 1 to 3 and temperature 4. Three fields give pressure 0, no
  // velocity because 1 + 2 < 3 is false, temperature 1 and one scalar, field 2. A skip flag does
  // not drop a field; it passes it on to the next role.
  int32_t i = 0;
  if (!f.skip_pressure && i < m) {
    out.p = list.x(i++);
    out.write_pressure = true;
  }
  if (!f.skip_velocity && i + 2 < m) {
    out.u = list.x(i);
    out.v = list.x(i + 1);
    out.w = list.x(i + 2);
    out.write_velocity = true;
    i += 3;
  }
  if (!f.skip_temperature && i < m) {
    out.t = list.x(i++);
    out.write_temperature = true;
  }
  for (; i < m; ++i) out.scalar_fields.push_back(list.x(i));
}

// The 132 header characters: word size, points per direction, element counts, time,
// counter, file 1 of 1 and the field code, each in its fixed columns.
std::string fld_header(int32_t word, int32_t lx, int32_t ly, int32_t lz, int32_t glb_nelv,
                       double time, int32_t counter, const std::string& code) {
  // Widths and separating blanks fix the columns that parse_header reads: word size in column 6,
  // time from 39, counter from 60, field code from 84. The text fills 93 characters and the resize
  // pads it to 132. A changed width here needs the same change there.
  std::string h = "#std " + fmt_int(word, 1) + " " + fmt_int(lx, 2) + " " + fmt_int(ly, 2) +
                  " " + fmt_int(lz, 2) + " " + fmt_int(glb_nelv, 10) + " " +
                  fmt_int(glb_nelv, 10) + " " + fmt_exp(time, 20, 13) + " " +
                  fmt_int(counter, 9) + " " + fmt_int(1, 6) + " " + fmt_int(1, 6) + " " + code;
  h.resize(HEADER_LEN, ' ');
  return h;
}

// Letters must appear in the order in which the sections are written, as parse_code accepts no
// other. Mesh, velocity, pressure and 3 scalars give "XUPS03", padded with blanks to ten
// characters. The two digits hold at most 99, which write_impl enforces beforehand.
std::string field_code(bool mesh, bool vel, bool pres, bool temp, int32_t ns) {
  std::string code;
  if (mesh) code += 'X';
  if (vel) code += 'U';
  if (pres) code += 'P';
  if (temp) code += 'T';
  if (ns > 0) code += strf("S%c%c", '0' + ns / 10, '0' + ns % 10);
  code.resize(10, ' ');
  return code;
}

// One value section as the writer sees it: 1 component (scalar) or gdim (vector).
struct section_t {
  int32_t ncomp;
  std::array<const double*, 3> c;
};

class fld_writer_t {
 public:
  fld_writer_t(MPI_File fh, staged_file_t& file, const fld_out_t& out, bool dp,
               const std::vector<int32_t>& els, const int32_t* mask)
      : fh_(fh), file_(file), out_(out), dp_(dp), els_(els), mask_(mask) {
    word_ = dp ? mpi_double_precision_size : mpi_real_size;
    lxyz_ = out.lxyz();
    // Elements this rank really writes, times points: under a mask this is smaller than n_local of
    // the input.
    n_ = static_cast<int64_t>(els.size()) * lxyz_;
    // Room for the largest section, a three-component vector, so one staging buffer serves them
    // all. At least one entry is allocated, so a rank without elements also has a buffer to pass.
    const auto cap = static_cast<std::size_t>(std::max<int64_t>(3 * n_, 1));
    if (dp)
      dp_buf_.resize(cap);
    else
      sp_buf_.resize(cap);
    // Six floats per element: minimum and maximum of up to three components.
    meta_.resize(static_cast<std::size_t>(std::max<std::size_t>(6 * els.size(), 1)));
  }

  void write_header(const std::string& header) {
    // Rank 0 alone supplies the header and test pattern; every rank takes part.
    const int nc = pe_rank == 0 ? HEADER_LEN : 0;
    write_at(0, header.data(), nc, MPI_CHAR);
    const float pattern = TEST_PATTERN;
    // The pattern follows the text directly, so the first section starts at byte 132 + 4 = 136.
    write_at(static_cast<MPI_Offset>(HEADER_LEN) * mpi_character_size, &pattern,
             pe_rank == 0 ? 1 : 0, MPI_FLOAT);
    offset_ = static_cast<MPI_Offset>(HEADER_LEN) * mpi_character_size + mpi_real_size;
  }

  void write_ids() {
    // Each rank writes its ids at its own element offset, while offset_ advances by the global
    // count. It therefore stays equal on all ranks, which every later section depends on.
    write_at(offset_ + static_cast<MPI_Offset>(out_.offset_el) * mpi_integer_size,
             out_.idx.data(), static_cast<int>(out_.idx.size()), MPI_INT);
    offset_ += static_cast<MPI_Offset>(out_.glb_nelv) * mpi_integer_size;
  }

  // Values are stored element by element, and within an element component by component: all x,
  // then all y, then all z. With 8 points, 3 components and 4-byte words an element takes 96
  // bytes, so a rank with offset_el 3 starts 288 bytes into the section, and 5 global elements
  // move offset_ on by 480.
  void write_values(const section_t& s) {
    const int64_t rec = static_cast<int64_t>(s.ncomp) * lxyz_ * word_;
    int64_t k = 0;
    if (s.ncomp == 1 && mask_ != nullptr) {
      // Scalars of a masked write: the values at the mask's positions, in mask order.
      for (int64_t i = 0; i < n_; ++i) put(k++, s.c[0][mask_[i]]);
    } else {
      // Vectors go out as whole elements even under a mask; els_ then names the masked elements.
      for (int32_t e : els_) {
        const int64_t base = static_cast<int64_t>(e) * lxyz_;
        for (int32_t c = 0; c < s.ncomp; ++c)
          for (int64_t i = 0; i < lxyz_; ++i) put(k++, s.c[c][base + i]);
      }
    }
    write_at(offset_ + static_cast<MPI_Offset>(out_.offset_el) * rec, staged(),
             static_cast<int>(k), dp_ ? MPI_DOUBLE : MPI_FLOAT);
    offset_ += static_cast<MPI_Offset>(out_.glb_nelv) * rec;
  }

  // Extremes are stored as 4-byte reals whatever the word size of the values: 24 bytes per element
  // for a vector, 8 for a scalar. The third component is read unconditionally, so this is called
  // for three-dimensional data only.
  void write_metadata(const section_t& s) {
    // Vector sections always carry three components' extremes.
    const int32_t ncomp = s.ncomp == 1 ? 1 : 3;
    std::size_t k = 0;
    for (int32_t e : els_) {
      for (int32_t c = 0; c < ncomp; ++c) {
        const double* a = s.c[c] + static_cast<int64_t>(e) * lxyz_;
        meta_[k++] = static_cast<float>(vlmin(a, static_cast<int32_t>(lxyz_)));
        meta_[k++] = static_cast<float>(vlmax(a, static_cast<int32_t>(lxyz_)));
      }
    }
    const int64_t rec = static_cast<int64_t>(2) * ncomp * mpi_real_size;
    write_at(offset_ + static_cast<MPI_Offset>(out_.offset_el) * rec, meta_.data(),
             static_cast<int>(k), MPI_FLOAT);
    offset_ += static_cast<MPI_Offset>(out_.glb_nelv) * rec;
  }

 private:
  void put(int64_t k, double v) {
    if (dp_)
      dp_buf_[k] = v;
    else
      sp_buf_[k] = static_cast<float>(v);  // nearest 4-byte real
  }
  const void* staged() const {
    return dp_ ? static_cast<const void*>(dp_buf_.data()) : sp_buf_.data();
  }
  // Collective: a rank with nothing to write must still call it with count 0, or the others would
  // wait. The received status lets the check compare the transfer with the requested count as well
  // as the return code.
  void write_at(MPI_Offset off, const void* buf, int count, MPI_Datatype type) {
    MPI_Status st;
    ++fld_file_transfer_calls;
    const int rc = MPI_File_write_at_all(fh_, off, buf, count, type, &st);
    file_.check(rc, st, type, count, "Could not write fld file " + file_.name());
  }

  MPI_File fh_;
  staged_file_t& file_;
  const fld_out_t& out_;
  bool dp_;
  const std::vector<int32_t>& els_;
  const int32_t* mask_;
  int32_t word_ = 0;
  int64_t lxyz_ = 0;
  int64_t n_ = 0;
  MPI_Offset offset_ = 0;
  std::vector<double> dp_buf_;
  std::vector<float> sp_buf_;
  std::vector<float> meta_;
};

// ---- Reading ------------------------------------------------------------------------------

// The sections a field code announces.
struct fld_fields_t {
  // scal is kept apart from ns because "S00" announces a scalar section with no scalars, which
  // makes read empty the container's scalar list, while a code without S leaves that list alone.
  bool mesh = false, vel = false, pres = false, temp = false, scal = false;
  int32_t ns = 0;
};

struct fld_header_t {
  int32_t word = 0;
  int32_t lx = 0, ly = 0, lz = 0;
  int32_t glb_nelv = 0;
  double time = 0.0;
  int32_t counter = 0;
  std::string code;
  fld_fields_t fields;
};

// The field code, letter by letter in its fixed order; anything else ends it.
fld_fields_t parse_code(const std::string& code, const std::string& name) {
  fld_fields_t f;
  std::size_t pos = 0;
  auto next_is = [&](char c) {
    if (pos < code.size() && code[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  };
  f.mesh = next_is('X');
  f.vel = next_is('U');
  f.pres = next_is('P');
  f.temp = next_is('T');
  f.scal = next_is('S');
  if (f.scal) {
    // A blank or missing digit counts as zero, so "S 3" means 3 scalars; any other non-digit stops
    // the read.
    auto digit = [&](std::size_t i) -> int32_t {
      const char c = i < code.size() ? code[i] : ' ';
      if (c == ' ') return 0;
      if (c < '0' || c > '9') vork_error("Invalid field code in fld file " + name);
      return c - '0';
    };
    f.ns = 10 * digit(pos) + digit(pos + 1);
  }
  return f;
}

// Bytes up to the end of the last value section the header announces (the metadata after it
// is never read): 64-bit arithmetic, so that no header can overflow it.
int64_t fld_file_length(const fld_header_t& hd) {
  // For 2 elements of 4 x 4 x 4 points, 4-byte words and code "XUP" this gives 132 + 4 + 8 + 2 *
  // 64 * 4 * (3 * 2 + 1) = 3728 bytes. The header's two-digit sizes keep lxyz at or below 970299,
  // so the largest product is about 1.8e18 and still fits.
  const int64_t lxyz = int64_t{hd.lx} * hd.ly * hd.lz;
  const int64_t gdim = hd.lz == 1 ? 2 : 3;
  const int64_t n = int64_t{hd.glb_nelv};
  const fld_fields_t& f = hd.fields;
  const int64_t vectors = (f.mesh ? 1 : 0) + (f.vel ? 1 : 0);
  const int64_t scalars = (f.pres ? 1 : 0) + (f.temp ? 1 : 0) + f.ns;
  return HEADER_LEN + 4 + 4 * n + n * lxyz * hd.word * (gdim * vectors + scalars);
}

// col counts from 1, as in a format description. The field must be one whole number: blank,
// trailing characters or a value beyond 32 bits return false. A leading plus is dropped by hand
// because from_chars does not accept one.
bool header_int(const std::string& h, int col, int len, int32_t& out) {
  std::string_view f = std::string_view(h).substr(static_cast<std::size_t>(col - 1),
                                                  static_cast<std::size_t>(len));
  while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
  while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
  if (!f.empty() && f.front() == '+') f.remove_prefix(1);
  if (f.empty()) return false;
  const auto r = std::from_chars(f.data(), f.data() + f.size(), out);
  return r.ec == std::errc() && r.ptr == f.data() + f.size();
}

// The time field: "0.dddE+xx", also with a D exponent or, for three-digit exponents, none.
bool header_real(const std::string& h, int col, int len, double& out) {
  std::string f = h.substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(len));
  f.erase(0, f.find_first_not_of(' '));
  f.erase(f.find_last_not_of(' ') + 1);
  if (f.empty()) return false;
  for (char& c : f)
    if (c == 'D' || c == 'd') c = 'E';
  // Without an exponent letter, the last sign starts the exponent: "0.1234-100" becomes
  // "0.1234E-100". A sign at position 0 belongs to the number itself, so "-0.5" is left as it is.
  if (f.find_first_of("Ee") == std::string::npos) {
    const std::size_t sign = f.find_last_of("+-");
    if (sign != std::string::npos && sign > 0) f.insert(sign, 1, 'E');
  }
  char* end = nullptr;
  out = std::strtod(f.c_str(), &end);
  // Success requires strtod to consume the entire field; leftover characters mean a damaged
  // header.
  return end == f.c_str() + f.size();
}

fld_header_t parse_header(const std::string& h, const std::string& name) {
  fld_header_t hd;
  int32_t n_first = 0, file_no = 0, n_files = 0;
  // Columns mirror fld_header. The first field that does not parse ends the chain, and hd is not
  // used after that.
  const bool ok = header_int(h, 6, 1, hd.word) && header_int(h, 8, 2, hd.lx) &&
                  header_int(h, 11, 2, hd.ly) && header_int(h, 14, 2, hd.lz) &&
                  header_int(h, 17, 10, n_first) && header_int(h, 28, 10, hd.glb_nelv) &&
                  header_real(h, 39, 20, hd.time) && header_int(h, 60, 9, hd.counter) &&
                  header_int(h, 70, 6, file_no) && header_int(h, 77, 6, n_files);
  if (!ok) vork_error("Invalid header in fld file " + name);
  if (hd.word != 4 && hd.word != 8)
    vork_error(strf("Unsupported word size %d in fld file %s", hd.word, name.c_str()));
  if (hd.lx < 1 || hd.ly < 1 || hd.lz < 1)
    vork_error(strf("Invalid points per element %d x %d x %d in fld file %s", hd.lx, hd.ly,
                    hd.lz, name.c_str()));
  if (hd.glb_nelv < 0 || n_first < 0) vork_error("Negative element count in fld file " + name);
  // Other nek5000 writers number the one file of a sample 0 of 1.
  if (n_files != 1 || (file_no != 1 && file_no != 0))
    vork_error("Samples spread over several files are not supported: " + name);
  // Zero-based position 83 is column 84, right after the blank that follows the file count.
  hd.code = h.substr(83, 10);
  hd.fields = parse_code(hd.code, name);
  return hd;
}


}  // namespace

// Relies on the order of the three lines, not on their keys. Returns false for fewer than three
// lines or an unreadable number, in which case the outputs may already have been changed.
bool fld_read_series_file(const std::string& fname, std::string& stem, int32_t& start,
                          int32_t& nsamples) {
  std::ifstream in(fname);
  std::string l1, l2, l3;
  if (!std::getline(in, l1) || !std::getline(in, l2) || !std::getline(in, l3)) return false;
  auto trim = [](std::string s) {
    s.erase(0, s.find_first_not_of(" \t\r"));
    s.erase(s.find_last_not_of(" \t\r") + 1);
    return s;
  };
  // The text after each key's colon, trimmed: other tools indent the keys or space them
  // otherwise.
  const std::size_t c1 = l1.find(':');
  std::string t = c1 == std::string::npos ? std::string() : trim(l1.substr(c1 + 1));
  const std::size_t pct = t.find('%');
  // The template is cut at its first percent sign: "field%01d.f%05d" gives "field".
  t = pct == std::string::npos ? std::string() : trim(t.substr(0, pct));
  // The zero replaces the template's %01d, matching the "0.f" that fld_file_counter_fname puts
  // into data file names.
  stem = t + "0";
  auto number = [](const std::string& line, int32_t& out) {
    const std::size_t colon = line.find(':');
    return colon != std::string::npos && read_int_free(line.substr(colon + 1), out);
  };
  return number(l2, start) && number(l3, nsamples);
}

std::string fld_series_text(std::string_view stem, int32_t start, int32_t nsteps) {
  // The percent signs are literal text for the tools that expand the template; this is plain
  // concatenation, not formatting. The step count widens to six digits above 99999, which a series
  // running from 0 to 99999 reaches with 100000 files.
  return "filetemplate:         " + std::string(stem) + "%01d.f%05d\n" +
         "firsttimestep: " + fmt_int(start, 5) + "\n" +
         "numtimesteps: " + fmt_int(nsteps, nsteps > 99999 ? 6 : 5) + "\n";
}

// ---- fld_file_t ---------------------------------------------------------------------------

fld_file_t::fld_file_t(const fld_file_t& other) : generic_file_t(other) { *this = other; }

// Settings are copied one by one, and the copy constructor comes through here too, so a new member
// has to be added to this list or copies lose it.
fld_file_t& fld_file_t::operator=(const fld_file_t& other) {
  if (this == &other) return *this;
  generic_file_t::operator=(other);
  dp_precision = other.dp_precision;
  skip_pressure = other.skip_pressure;
  skip_velocity = other.skip_velocity;
  skip_temperature = other.skip_temperature;
  write_mesh_always = other.write_mesh_always;
  mask.assign(other.mask);
  return *this;
}

std::string fld_file_counter_fname(const fld_file_t& f, int32_t c) {
  // Base name "field" and counter 12 give "field0.f00012".
  return series_stem(f) + "0.f" + file_counter_digits(c, f.get_base_fname());
}

std::string fld_file_t::get_fld_fname() const { return fld_file_counter_fname(*this, counter_); }

std::string fld_file_t::get_next_output_fname() const {
  // A counter of -1 means no file has been handled yet, so the first name uses the start counter.
  // write_impl makes the same choice, and the two must stay equal for the announced name to be the
  // one written.
  return fld_file_counter_fname(*this, counter_ == -1 ? start_counter_ : counter_ + 1);
}

std::vector<std::string> fld_file_t::get_next_output_fnames() const {
  // Lists the temporary names next to the final ones, as a write creates both.
  const std::string data = get_next_output_fname(), meta = get_meta_fname();
  return {data, staged_name(data), meta, staged_name(meta)};
}

std::string fld_file_t::get_meta_fname() const {
  // The start counter is part of the name, so series begun at different counters keep separate
  // series files.
  return series_stem(*this) + std::to_string(start_counter_) + ".nek5000";
}

// Null removes the mask, after which write goes back to whole fields.
void fld_file_t::set_mask(const mask_t* m) {
  if (m != nullptr)
    mask.assign(*m);
  else
    mask.free();
}

void fld_file_t::write(data_ref_t data, std::optional<double> t) {
  if (mask.is_set())
    write_fld_masked(data, mask, t);
  else
    write_fld(data, t);
}

void fld_file_t::write_fld(data_ref_t data, std::optional<double> t) {
  // Without a time the header records 0.0.
  write_impl(data, nullptr, t.value_or(0.0));
}

void fld_file_t::write_fld_masked(data_ref_t data, const mask_t& m, std::optional<double> t) {
  write_impl(data, &m, t.value_or(0.0));
}

void fld_file_t::write_impl(data_ref_t data, const mask_t* m, double time) {
  // The counter and the file names are the same on every rank: stop early on a counter that
  // has no five-digit name, before any collective.
  const int32_t next = counter_ == -1 ? start_counter_ : counter_ + 1;
  const std::string fname = fld_file_counter_fname(*this, next);

  // 1. Take the data apart by its exact type.
  fld_out_t out;
  field_list_t one;
  if (const auto* d = data.get<const fld_file_data_t>()) {
    from_data(*d, out);
  } else if (auto* f = data.get<const field_t>()) {
    // A single field is treated as a list of one, so it is written as pressure, or under
    // skip_pressure as temperature. The cast only satisfies the list's pointer type; from_list
    // reads through it and changes nothing.
    one.init(1);
    one.assign_to_ptr(0, const_cast<field_t*>(f));
    from_list(one, *this, out);
  } else if (const auto* l = data.get<const field_list_t>()) {
    from_list(*l, *this, out);
  } else {
    out.fail("Invalid data");
  }

  // 2. The elements written: all, or the blocks of the mask.
  std::vector<int32_t> els;
  const int32_t* mask_idx = nullptr;
  const int64_t lxyz = out.lxyz();
  if (m != nullptr) {
    const int32_t msize = m->size();
    int32_t nel = 0;
    // The test for zero points comes first because a rejected input can leave lxyz at 0, and the
    // remainder would then divide by zero.
    if (lxyz <= 0 || msize % lxyz != 0)
      out.fail("Mask size must be a multiple of the number of elements in the mesh.");
    else
      nel = static_cast<int32_t>(msize / lxyz);
    if (msize > 0) mask_idx = m->get();
    // All entries are checked before one is used as an index, here or in the writer.
    for (int32_t i = 0; i < msize; ++i)
      if (mask_idx[i] < 0 || mask_idx[i] >= out.n_local) {
        out.fail(strf("Mask entry %d (position %d) lies outside the %lld local points", i + 1,
                      mask_idx[i], static_cast<long long>(out.n_local)));
        nel = 0;
        break;
      }
    // After any fault the rank claims no elements but still takes part in the sum and scan below,
    // so no other rank is left waiting.
    if (!out.fault.empty()) nel = 0;
    els.resize(static_cast<std::size_t>(nel));
    // The mask is taken as consecutive blocks of lxyz entries, and the first entry of a block
    // names its element: with 512 points, entry 1024 selects element 2.
    for (int32_t b = 0; b < nel; ++b) els[b] = static_cast<int32_t>(mask_idx[b * lxyz] / lxyz);
    out.nelv = nel;
    MPI_Allreduce(&nel, &out.glb_nelv, 1, MPI_INT, MPI_SUM, vork_comm);
    // The scan includes this rank, so its own count is subtracted: counts 2, 3, 1 scan to 2, 5, 6
    // and give offsets 0, 2, 5.
    int32_t scan = 0;
    MPI_Scan(&nel, &scan, 1, MPI_INT, MPI_SUM, vork_comm);
    out.offset_el = scan - nel;
    out.idx.resize(static_cast<std::size_t>(nel));
    // Masked files number their elements afresh from 1 without gaps; the ids of the input are not
    // carried over.
    for (int32_t b = 0; b < nel; ++b) out.idx[b] = out.offset_el + b + 1;
  } else {
    els.resize(static_cast<std::size_t>(std::max(out.nelv, 0)));
    for (int32_t e = 0; e < out.nelv; ++e) els[e] = e;
  }
  // MPI counts are int, and the largest section has three values per point. With 512 points per
  // element the limit is 1398101 elements on a rank. Passing this test makes the later casts to
  // int exact.
  if (3 * static_cast<int64_t>(els.size()) * lxyz > INT_MAX)
    out.fail("Too many values on one rank for one fld section: " + fname);

  // 3. Agree on the file's content and on local faults, in one reduction. Presence flags
  // are OR-ed (MAX); "has elements but lacks a section" and the smallest scalar count of the
  // ranks with elements travel along, so that a rank short of a section some other rank
  // writes is found before it would have to send values it does not hold.
  const bool want_mesh = write_mesh_always || next == start_counter_;
  const bool holds = out.nelv > 0;
  const auto ns_local = static_cast<int32_t>(out.scalar_fields.size());
  enum { MESH, VEL, PRES, TEMP, NS, LX, LY, LZ, GDIM, FAULT, NO_MESH, NO_VEL, NO_PRES, NO_TEMP,
         NEG_NS, NSLOT };
  std::array<int32_t, NSLOT> agreed = {};
  agreed[MESH] = want_mesh && out.have_mesh ? 1 : 0;
  agreed[VEL] = out.write_velocity ? 1 : 0;
  agreed[PRES] = out.write_pressure ? 1 : 0;
  agreed[TEMP] = out.write_temperature ? 1 : 0;
  agreed[NS] = ns_local;
  // Ranks without elements contribute zeros, so the maximum takes the sizes from ranks that have
  // some. This is what lets an empty rank write the same header and advance by the same offsets.
  agreed[LX] = holds ? out.lx : 0;
  agreed[LY] = holds ? out.ly : 0;
  agreed[LZ] = holds ? out.lz : 0;
  agreed[GDIM] = holds ? out.gdim : 0;
  agreed[FAULT] = out.fault.empty() ? 0 : 1;
  agreed[NO_MESH] = holds && !out.have_mesh ? 1 : 0;
  agreed[NO_VEL] = holds && !out.write_velocity ? 1 : 0;
  agreed[NO_PRES] = holds && !out.write_pressure ? 1 : 0;
  agreed[NO_TEMP] = holds && !out.write_temperature ? 1 : 0;
  // The maximum of the negated counts is minus the smallest count. Counts 2 and 1 give NS 2 and
  // NEG_NS -1, and 1 differs from 2, so the write stops. INT_MIN takes ranks without elements out
  // of the comparison, and is tested for before negating because its negation overflows.
  agreed[NEG_NS] = holds ? -ns_local : INT_MIN;
  MPI_Allreduce(MPI_IN_PLACE, agreed.data(), NSLOT, MPI_INT, MPI_MAX, vork_comm);
  if (agreed[FAULT] != 0)
    vork_error(out.fault.empty() ? "Invalid data on another rank for fld file " + fname
                                 : out.fault);
  // Coordinates missing on a rank with elements: the file goes without the coordinate
  // section rather than with values that are not there.
  const bool write_mesh = agreed[MESH] != 0 && agreed[NO_MESH] == 0;
  const bool write_velocity = agreed[VEL] != 0;
  const bool write_pressure = agreed[PRES] != 0;
  const bool write_temperature = agreed[TEMP] != 0;
  const int32_t ns = agreed[NS];
  if ((write_velocity && agreed[NO_VEL] != 0) || (write_pressure && agreed[NO_PRES] != 0) ||
      (write_temperature && agreed[NO_TEMP] != 0) ||
      (agreed[NEG_NS] != INT_MIN && -agreed[NEG_NS] != ns))
    vork_error("The ranks hold different fields for fld file " + fname);
  out.lx = agreed[LX];
  out.ly = agreed[LY];
  out.lz = agreed[LZ];
  out.gdim = agreed[GDIM];
  if (ns > 99)
    vork_error(strf("Cannot write %d scalar fields to fld file %s: the field code holds at "
                    "most 99",
                    ns, fname.c_str()));
  // A rank holding no elements (or no such section) sends zero values of every section.
  const double* none = nullptr;
  if (out.scalar_fields.size() < static_cast<std::size_t>(ns))
    out.scalar_fields.resize(static_cast<std::size_t>(ns), none);

  // 4. From here on the write happens: the counter moves to the file being written.
  counter_ = next;
  const int32_t word = dp_precision ? mpi_double_precision_size : mpi_real_size;
  const std::string header =
      fld_header(word, out.lx, out.ly, out.lz, out.glb_nelv, time, counter_,
                 field_code(write_mesh, write_velocity, write_pressure, write_temperature, ns));

  // Written under a temporary name and renamed when complete: a stop during the write leaves
  // the previous file of this name as it was.
  staged_file_t staged(fname);
  const std::string write_err = "Could not write fld file " + fname;
  MPI_File fh = MPI_FILE_NULL;
  const int rc = MPI_File_open(vork_comm, staged.tmp_name().c_str(),
                               MPI_MODE_WRONLY | MPI_MODE_CREATE, MPI_INFO_NULL, &fh);
  staged.check(rc, "Could not open fld file " + fname + " for writing");
  // A temporary file left by a killed run must not leave its tail behind.
  staged.check(MPI_File_set_size(fh, 0), write_err);

  fld_writer_t wr(fh, staged, out, dp_precision, els, mask_idx);
  wr.write_header(header);
  wr.write_ids();

  // The order of these entries is the order on disk and must follow the letters of field_code,
  // since a reader has nothing else to locate a section by.
  std::vector<section_t> sections;
  const int32_t g = out.gdim;
  if (write_mesh) sections.push_back({g, {out.x, out.y, out.z}});
  if (write_velocity) sections.push_back({g, {out.u, out.v, out.w}});
  if (write_pressure) sections.push_back({1, {out.p, nullptr, nullptr}});
  if (write_temperature) sections.push_back({1, {out.t, nullptr, nullptr}});
  for (int32_t i = 0; i < ns; ++i) sections.push_back({1, {out.scalar_fields[i], nullptr, nullptr}});
  for (const section_t& s : sections) wr.write_values(s);
  // Metadata comes after all the values, in the same section order, so readers that want values
  // alone can ignore it.
  if (g == 3)
    for (const section_t& s : sections) wr.write_metadata(s);

  // Flushed before the close, so that the rename at the end publishes data already handed to
  // storage.
  staged.check(MPI_File_sync(fh), write_err);
  staged.check(MPI_File_close(&fh), write_err);

  // 5. The series file, by rank 0 after every rank has closed the data file, and renamed into
  // place before it: a run stopped between the two renames leaves no field file outside its
  // series file (the restart writes the one it names again).
  const std::string meta = get_meta_fname();
  staged_file_t staged_meta(meta);
  // Ranks other than 0 go into agree with this initial success; only rank 0 can report a failure.
  bool meta_ok = true;
  int meta_err = 0;
  if (pe_rank == 0) {
    std::ofstream os(staged_meta.tmp_name(), std::ios::out | std::ios::trunc | std::ios::binary);
    // The series file is rewritten whole at each write: start counter 5 and current counter 7 give
    // 3 steps.
    const int32_t nsteps = counter_ - start_counter_ + 1;
    os << fld_series_text(filename_name(get_base_fname()), start_counter_, nsteps);
    // Closed before the state is tested, because buffered text may fail to reach the disk only at
    // this point.
    os.close();
    meta_ok = !os.fail();
    if (!meta_ok) meta_err = errno;
  }
  staged_meta.agree(meta_ok, meta_err, "Could not write fld series file " + meta);
  staged_meta.commit("Could not write fld series file " + meta);
  staged.commit(write_err);
}

// ---- Reading ------------------------------------------------------------------------------

void fld_file_t::read(data_ref_t data) {
  auto* d = data.get<fld_file_data_t>();
  if (d == nullptr)
    vork_error(
        "Currently we only read into fld_file_data_t, please use that data structure instead.");

  // The series file next to the base name, tested by every rank on its own.
  const std::string base = get_base_fname();
  const std::string meta = filename_chsuffix(base, "nek5000");
  const bool series = std::ifstream(meta).good();
  // A nonzero sample count means the series was loaded by an earlier read or set by the caller; it
  // is then used as it stands.
  if (series && d->meta_nsamples == 0) {
    char stem[FILE_NAME_LEN] = {};
    // Rank 0 reads alone and broadcasts an outcome, 0 unreadable, 1 good or 2 bad counts, so that
    // all ranks stop or continue together. Start 99990 with 10 samples ends at 99999 and passes;
    // 11 samples do not.
    std::array<int32_t, 3> nums = {0, 0, 0};  // ok, start counter, samples
    if (pe_rank == 0) {
      std::string s;
      if (fld_read_series_file(meta, s, nums[1], nums[2]) && s.size() <= FILE_NAME_LEN) {
        nums[0] = 1;
        std::memcpy(stem, s.data(), s.size());
        // Counters have five digits: the files of the series must stay within them.
        if (nums[1] < 0 || nums[1] > 99999 || nums[2] < 0 ||
            int64_t{nums[1]} + nums[2] > 100000)
          nums[0] = 2;
      }
    }
    MPI_Bcast(stem, static_cast<int>(FILE_NAME_LEN), MPI_CHAR, 0, vork_comm);
    MPI_Bcast(nums.data(), 3, MPI_INT, 0, vork_comm);
    if (nums[0] == 0) vork_error("Could not read fld series file " + meta);
    if (nums[0] == 2) vork_error("Invalid counts in fld series file " + meta);
    // A stem of exactly FILE_NAME_LEN characters fills the buffer with no terminator, so its
    // length is measured with a bound.
    d->meta_fname.assign(stem, strnlen(stem, FILE_NAME_LEN));
    d->meta_start_counter = nums[1];
    d->meta_nsamples = nums[2];
    vork_log.message("Reading meta file for fld series");
    vork_log.message("Name: " + d->meta_fname);
    vork_log.message("Start counter: " + std::to_string(d->meta_start_counter));
    vork_log.message("Nsamples: " + std::to_string(d->meta_nsamples));
    // A counter that is already set wins over the series; otherwise reading begins at the first
    // listed file.
    if (counter_ == -1) {
      set_start_counter(d->meta_start_counter);
      set_counter(d->meta_start_counter);
    }
  }

  std::string fname;
  if (series) {
    // With start 0 and 3 samples, counters up to 2 are listed and 3 stops the run.
    if (counter_ >= d->meta_nsamples + d->meta_start_counter)
      vork_error("Trying to read more fld files than exist: " + filename_path(base) +
                 d->meta_fname + ".f" + strf("%05d", counter_) +
                 " is not among the " + std::to_string(d->meta_nsamples) +
                 " files from number " + std::to_string(d->meta_start_counter) +
                 " that the series file " + meta + " lists");
    fname = filename_path(base) + d->meta_fname + ".f" + file_counter_digits(counter_, base);
  } else {
    // Without a series file the counter goes into the suffix of the base name.
    fname = filename_chsuffix(base, "f" + file_counter_digits(counter_, base));
  }

  // Closed collectively on every way out once all ranks hold it, a stop included.
  struct open_file_t {
    MPI_File h = MPI_FILE_NULL;
    ~open_file_t() {
      if (h != MPI_FILE_NULL) MPI_File_close(&h);
    }
  } file;
  MPI_File fh = MPI_FILE_NULL;
  mpi_io_agree_readable(fname, "Could not read " + fname);
  const int rc = MPI_File_open(vork_comm, fname.c_str(), MPI_MODE_RDONLY, MPI_INFO_NULL, &fh);
  mpi_io_check(rc, "Could not read " + fname);
  file.h = fh;
  vork_log.message("Reading fld file " + fname);
  const std::string read_err = "Could not read fld file " + fname;
  auto read_at = [&](MPI_Offset off, void* buf, int count, MPI_Datatype type) {
    MPI_Status st;
    ++fld_file_transfer_calls;
    const int r = MPI_File_read_at_all(fh, off, buf, count, type, &st);
    mpi_io_check(r, st, type, count, read_err);
  };

  // The size first: a collective read past the end does not report itself alike on every
  // rank count, so a file too short for its header is told by its size.
  MPI_Offset fsize = 0;
  mpi_io_check(MPI_File_get_size(fh, &fsize), read_err);
  if (fsize < static_cast<MPI_Offset>(HEADER_LEN) * mpi_character_size + mpi_real_size)
    vork_error(strf("Invalid header in fld file %s: the file holds %lld bytes, fewer than the "
                    "%d of a header and its test pattern",
                    fname.c_str(), static_cast<long long>(fsize),
                    HEADER_LEN * mpi_character_size + mpi_real_size));
  std::string h(HEADER_LEN, ' ');
  read_at(0, h.data(), HEADER_LEN, MPI_CHAR);
  const fld_header_t hd = parse_header(h, fname);
  // Done before any storage is sized from the header, so a wrong element count ends here and not
  // in a huge allocation or a read past the end.
  if (fld_file_length(hd) > fsize) vork_error("fld file " + fname + " is shorter than its header says");

  // The block of elements of this rank: the caller's, or a linear distribution.
  if (d->nelv == 0) {
    const linear_dist_t dist(hd.glb_nelv, pe_rank, pe_size, vork_comm);
    d->nelv = dist.ip();
    d->offset_el = dist.start();
  }
  const int64_t lxyz = static_cast<int64_t>(hd.lx) * hd.ly * hd.lz;
  const int32_t gdim = hd.lz == 1 ? 2 : 3;
  // Besides the range, this bounds the largest section to an int count, which also makes the
  // 32-bit n below exact. The result is agreed on, so one rank with a bad range stops them all.
  bool fits = d->nelv >= 0 && d->offset_el >= 0 &&
              static_cast<int64_t>(d->offset_el) + d->nelv <= hd.glb_nelv &&
              gdim * lxyz * d->nelv <= INT_MAX;
  mpi_io_agree(fits, strf("The elements asked for (%d from %d) do not fit fld file %s",
                          d->nelv, d->offset_el + 1, fname.c_str()));

  d->glb_nelv = hd.glb_nelv;
  d->lx = hd.lx;
  d->ly = hd.ly;
  d->lz = hd.lz;
  d->time = hd.time;
  d->t_counter = hd.counter;
  d->gdim = gdim;
  const int32_t nelv = d->nelv;
  const auto n = static_cast<int32_t>(lxyz * nelv);
  // The object takes over the word size of the file, so a later write through it uses the same
  // precision.
  dp_precision = hd.word == mpi_double_precision_size;

  const bool read_mesh = hd.fields.mesh;
  const bool read_vel = hd.fields.vel;
  const bool read_pres = hd.fields.pres;
  const bool read_temp = hd.fields.temp;
  const int32_t ns = hd.fields.ns;
  const bool read_scal = hd.fields.scal;
  // Vectors of sections the file lacks are not touched and keep what they held. For a
  // two-dimensional file z gets storage too, although read_section then fills just two components.
  if (read_mesh)
    for (vector_t* v : {&d->x, &d->y, &d->z}) v->init(n);
  if (read_vel)
    for (vector_t* v : {&d->u, &d->v, &d->w}) v->init(n);
  if (read_pres) d->p.init(n);
  if (read_temp) d->t.init(n);
  if (read_scal) {
    if (static_cast<int32_t>(d->s.size()) != ns) {
      d->s.clear();
      d->s.resize(static_cast<std::size_t>(ns));
    }
    d->n_scalars = ns;
    for (vector_t& v : d->s) v.init(n);
  }

  float pattern = 0.0F;
  read_at(static_cast<MPI_Offset>(HEADER_LEN) * mpi_character_size, &pattern, 1, MPI_FLOAT);
  // Neighbouring floats near 6.5 lie about 4.8e-7 apart, so this tolerance accepts the exact value
  // alone; bytes stored in another order fail here. The negated form also rejects NaN.
  if (!(std::abs(pattern - TEST_PATTERN) < 1.1920929e-7F))
    vork_error("Incorrect format for fld file, test pattern does not match.");
  MPI_Offset offset = static_cast<MPI_Offset>(HEADER_LEN) * mpi_character_size + mpi_real_size;

  if (static_cast<int32_t>(d->idx.size()) != nelv) d->idx.assign(static_cast<std::size_t>(nelv), 0);
  read_at(offset + static_cast<MPI_Offset>(d->offset_el) * mpi_integer_size, d->idx.data(), nelv,
          MPI_INT);
  offset += static_cast<MPI_Offset>(hd.glb_nelv) * mpi_integer_size;

  const bool dp = hd.word == 8;
  const auto cap = static_cast<std::size_t>(std::max<int64_t>(gdim * static_cast<int64_t>(n), 1));
  // One of the two buffers stays empty: values arrive in the file's word size, and value() widens
  // 4-byte reals to double.
  std::vector<double> dbuf(dp ? cap : 0);
  std::vector<float> sbuf(dp ? 0 : cap);
  auto value = [&](int64_t k) { return dp ? dbuf[k] : static_cast<double>(sbuf[k]); };
  // Reads this rank's slice of the section at offset, then moves offset past the slices of all
  // ranks. The loops undo the layout of write_values: element, then component, then point.
  auto read_section = [&](int32_t ncomp, std::array<vector_t*, 3> c) {
    const int64_t rec = ncomp * lxyz * hd.word;
    const int count = static_cast<int>(ncomp * static_cast<int64_t>(n));
    void* buf = dp ? static_cast<void*>(dbuf.data()) : static_cast<void*>(sbuf.data());
    read_at(offset + static_cast<MPI_Offset>(d->offset_el) * rec, buf, count,
            dp ? MPI_DOUBLE : MPI_FLOAT);
    offset += static_cast<MPI_Offset>(hd.glb_nelv) * rec;
    int64_t k = 0;
    for (int32_t e = 0; e < nelv; ++e)
      for (int32_t q = 0; q < ncomp; ++q) {
        double* to = c[q]->x() + static_cast<int64_t>(e) * lxyz;
        for (int64_t i = 0; i < lxyz; ++i) to[i] = value(k++);
      }
    for (int32_t q = 0; q < ncomp; ++q) c[q]->copy_from(0, false);
  };
  // Calls must follow the order of the field code and leave out absent sections, as each one
  // starts where the previous one ended.
  if (read_mesh) read_section(gdim, {&d->x, &d->y, &d->z});
  if (read_vel) read_section(gdim, {&d->u, &d->v, &d->w});
  if (read_pres) read_section(1, {&d->p, nullptr, nullptr});
  if (read_temp) read_section(1, {&d->t, nullptr, nullptr});
  for (int32_t i = 0; i < ns; ++i) read_section(1, {&d->s[i], nullptr, nullptr});

  // The guard gives up its handle before the explicit close; otherwise a failed check would make
  // its destructor close the file a second time.
  file.h = MPI_FILE_NULL;
  mpi_io_check(MPI_File_close(&fh), read_err);
  // Repeated reads step through the series one file at a time.
  increment_counter();
}

}  // namespace vork
