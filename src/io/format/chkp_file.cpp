#include "io/format/chkp_file.hpp"

#include <mpi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "comm/comm.hpp"
#include "common/checkpoint.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "field/field_series.hpp"
#include "io/chkp_state.hpp"
#include "io/file_checksum.hpp"
#include "io/mpi_io_check.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

int64_t chkp_file_transfer_calls = 0;

namespace {

constexpr MPI_Offset header_bytes = 24;
constexpr int32_t n_time_lags = 10;

// One section of the file in the order of the layout.
struct section_t {
  double* x = nullptr;  // the registered array (may be null for an empty local block)
  int64_t n = 0;        // its local values (distributed) or all its values (global)
  bool global = false;  // stored once, the same on every rank
  bool held = false;    // the record has it; a section the record lacks is skipped on read
  // Terms computed element by element, which differ between the copies of a shared point.
  bool per_element = false;
};

// The sections of the groups set in `flags`, with the record's arrays where it has them.
// False when the file holds a group whose size only the record could give and the record
// lacks it, or the record has a group that `flags` does not hold; reading cannot go on then.
class plan_t {
 public:
  plan_t(const chkp_t& c, int32_t flags) : c_(c) {
    const auto lag_count = [](const field_series_t* s) { return s != nullptr ? s->size() : 0; };
    list.reserve(static_cast<std::size_t>(
        32 + lag_count(c.ulag) + lag_count(c.vlag) + lag_count(c.wlag) + lag_count(c.slag) +
        lag_count(c.ale_wx_lag) + lag_count(c.ale_wy_lag) + lag_count(c.ale_wz_lag)));
    for (field_t* f : {c.u, c.v, c.w, c.p}) field(f);
    // Groups the record has must be in the file where the case cannot go on without them; a
    // group in the file that the record lacks is skipped where the header gives its size and
    // refused where only the record's lag counts or arrays would.
    group(flags, CHKP_VELOCITY_LAGS, c.ulag != nullptr, true, true, [&] {
      for (field_series_t* s : {c.ulag, c.vlag, c.wlag}) lags(s);
    });
    group(flags, CHKP_SCALAR, c.s != nullptr, true, false, [&] { field(c.s); });
    group(flags, CHKP_TIME_LAGS, c.tlag != nullptr, false, false, [&] {
      if (c.tlag != nullptr && c.dtlag != nullptr) time_lags = static_cast<int32_t>(list.size());
      global(c.tlag, n_time_lags, c.tlag != nullptr);
      global(c.dtlag, n_time_lags, c.dtlag != nullptr);
    });
    group(flags, CHKP_VELOCITY_TERMS, c.abx1 != nullptr, false, false, [&] {
      for (field_t* f : {c.abx1, c.abx2, c.aby1, c.aby2, c.abz1, c.abz2}) field(f, true);
    });
    group(flags, CHKP_SCALAR_LAGS, c.abs1 != nullptr, false, true, [&] {
      lags(c.slag);
      field(c.abs1, true);
      field(c.abs2, true);
    });
    group(flags, CHKP_ALE, c.ale_wx != nullptr, true, true, [&] {
      for (std::span<double> a : {c.ale_x, c.ale_y, c.ale_z}) array(a);
      for (field_t* f : {c.ale_wx, c.ale_wy, c.ale_wz}) field(f);
      for (field_series_t* s : {c.ale_wx_lag, c.ale_wy_lag, c.ale_wz_lag}) lags(s);
      array(c.ale_blag);
      array(c.ale_blaglag);
      for (std::span<double> a :
           {c.ale_pivot_pos, c.ale_pivot_basis, c.ale_body_pos, c.ale_body_basis})
        global(a.data(), static_cast<int64_t>(a.size()), true);
    });
  }

  // Every distributed array the record registers for these groups holds `n_local` values, and
  // each registered group is complete.
  bool fits(int64_t n_local) const {
    const chkp_t& c = c_;
    bool ok = complete_;
    if (c.ulag != nullptr) ok = ok && c.vlag != nullptr && c.wlag != nullptr;
    if (c.abx1 != nullptr)
      for (const field_t* f : {c.abx2, c.aby1, c.aby2, c.abz1, c.abz2}) ok = ok && f != nullptr;
    if (c.abs1 != nullptr) ok = ok && c.slag != nullptr && c.abs2 != nullptr;
    if (c.ale_wx != nullptr)
      for (const void* q : {static_cast<const void*>(c.ale_wy), static_cast<const void*>(c.ale_wz),
                            static_cast<const void*>(c.ale_wx_lag),
                            static_cast<const void*>(c.ale_wy_lag),
                            static_cast<const void*>(c.ale_wz_lag)})
        ok = ok && q != nullptr;
    if (c.tlag != nullptr) ok = ok && c.dtlag != nullptr;
    for (const section_t& s : list)
      if (!s.global && s.held) ok = ok && s.n == n_local;
    return ok;
  }

  // File bytes of the sections: distributed ones of `n_dist` values each.
  long double bytes(long double n_dist) const {
    long double b = 0;
    for (const section_t& s : list) b += 8.0L * (s.global ? static_cast<long double>(s.n) : n_dist);
    return b;
  }

  std::vector<section_t> list;
  bool match = true;
  bool per_element = false;  // a held section is per element
  int32_t time_lags = -1;  // position of the held tlag section in `list` (dtlag follows)

 private:
  const chkp_t& c_;
  bool complete_ = true;  // no registered group member is missing

  // `required`: the record's group must be in the file; `sized_by_record`: only the record
  // gives the group's size.
  template <class F>
  void group(int32_t flags, int32_t bit, bool has, bool required, bool sized_by_record, F add) {
    const bool in_file = (flags & bit) != 0;
    if (has && required && !in_file) match = false;
    if (!in_file) return;
    if (!has && sized_by_record) {
      match = false;
      return;
    }
    add();
  }
  void field(field_t* f, bool per_element = false) {
    if (f == nullptr) {
      list.push_back({nullptr, 0, false, false, per_element});
      return;
    }
    list.push_back({f->x(), f->size(), false, true, per_element});
    this->per_element = this->per_element || per_element;
  }
  void lags(field_series_t* s) {
    if (s == nullptr) {
      complete_ = false;
      return;
    }
    for (int32_t i = 0; i < s->size(); ++i) field(&s->lf(i));
  }
  void array(std::span<double> a) {
    list.push_back({a.data(), static_cast<int64_t>(a.size()), false, true});
  }
  void global(double* x, int64_t n, bool held) { list.push_back({x, n, true, held}); }
};

int32_t content_word(const chkp_t& c) {
  int32_t w = 0;
  if (c.ulag != nullptr) w |= CHKP_VELOCITY_LAGS;
  if (c.s != nullptr) w |= CHKP_SCALAR;
  if (c.tlag != nullptr) w |= CHKP_TIME_LAGS;
  if (c.abx1 != nullptr) w |= CHKP_VELOCITY_TERMS;
  if (c.abs1 != nullptr) w |= CHKP_SCALAR_LAGS;
  if (c.ale_wx != nullptr) w |= CHKP_ALE;
  return w;
}

// The open file of one read or write. On a failure agreed over the ranks the file is closed
// by every rank together while the stop unwinds.
struct open_file_t {
  MPI_File fh = MPI_FILE_NULL;

  open_file_t() = default;
  open_file_t(const open_file_t&) = delete;
  open_file_t& operator=(const open_file_t&) = delete;
  ~open_file_t() {
    if (fh != MPI_FILE_NULL) MPI_File_close(&fh);
  }
  // `staged`: the file being written, whose temporary file a failure removes.
  void open(const std::string& name, int mode, const std::string& msg,
            staged_file_t* staged = nullptr) {
    MPI_File opened = MPI_FILE_NULL;
    if ((mode & MPI_MODE_RDONLY) != 0) mpi_io_agree_not_directory(name, msg);
    const int rc = MPI_File_open(vork_comm, name.c_str(), mode, MPI_INFO_NULL, &opened);
    // Not closed when the open failed somewhere: a file opened on some ranks only cannot be
    // closed collectively, and the run stops anyway.
    if (staged != nullptr)
      staged->check(rc, msg);
    else
      mpi_io_check(rc, msg);
    fh = opened;
  }
  void close(const std::string& msg, staged_file_t* staged = nullptr) {
    const int rc = MPI_File_close(&fh);
    fh = MPI_FILE_NULL;
    if (staged != nullptr)
      staged->check(rc, msg);
    else
      mpi_io_check(rc, msg);
  }
};

// Whether a checkpoint's time fits its time lags (when read). The writer stores the time after
// a step as tlag[0] + dtlag[0] (the summed time of that step), and before any step the start
// time, which then fills every time lag. Every step-size lag is a step taken or the configured
// step the run began with: finite, non-zero and all of the direction of time.
bool time_is_valid(double t, const double* tlag, const double* dtlag) {
  if (!std::isfinite(t)) return false;
  if (tlag == nullptr) return true;
  for (int32_t i = 0; i < n_time_lags; ++i) {
    if (!std::isfinite(tlag[i]) || !std::isfinite(dtlag[i])) return false;
    if (dtlag[i] == 0.0 || (dtlag[i] > 0.0) != (dtlag[0] > 0.0)) return false;
  }
  constexpr double rel = 1e-12;
  const double stepped = tlag[0] + dtlag[0];
  const double scale = std::max({std::abs(t), std::abs(tlag[0]), std::abs(dtlag[0])});
  return std::abs(t - stepped) <= rel * scale || std::abs(t - tlag[0]) <= rel * scale;
}

// The points of `dof` moved a tenth of the way toward the centre (the mean point) of their
// element: inside it, clear of its faces by more than a point search's padding.
void element_centre_moved(const dofmap_t& dof, std::vector<double> (&moved)[3]) {
  constexpr double toward_centre = 0.1;
  const int32_t lxyz = dof.Xh->lxyz;
  const std::vector<double>* xyz[3] = {&dof.x, &dof.y, &dof.z};
  for (int d = 0; d < 3; ++d) {
    const std::vector<double>& c = *xyz[d];
    moved[d].resize(c.size());
    for (int32_t e = 0; e < dof.msh->nelv; ++e) {
      const auto first = static_cast<std::size_t>(e) * static_cast<std::size_t>(lxyz);
      double centre = 0.0;
      for (int32_t i = 0; i < lxyz; ++i) centre += c[first + static_cast<std::size_t>(i)];
      centre /= lxyz;
      for (int32_t i = 0; i < lxyz; ++i) {
        const std::size_t k = first + static_cast<std::size_t>(i);
        moved[d][k] = c[k] + toward_centre * (centre - c[k]);
      }
    }
  }
}

void transfer_check(int rc, const MPI_Status& st, int64_t n, const std::string& msg) {
  ++chkp_file_transfer_calls;
  mpi_io_check(rc, st, MPI_DOUBLE, static_cast<int>(n), msg);
}

}  // namespace

chkp_file_t::chkp_file_t(const chkp_file_t& other)
    : generic_file_t(other),
      chkp_Xh(other.chkp_Xh),
      sim_Xh(other.sim_Xh),
      mesh2mesh(other.mesh2mesh) {}

std::string chkp_file_t::get_next_output_fname() const {
  if (overwrite_) return get_fname();
  chkp_file_t next;
  next.init(fname_);
  next.set_counter(counter_ == -1 ? start_counter_ : counter_ + 1);
  return next.get_fname();
}

std::vector<std::string> chkp_file_t::get_next_output_fnames() const {
  const std::string chkp(trim_trailing(get_next_output_fname()));
  const std::string state = chkp_state_name(chkp);
  return {chkp, staged_name(chkp), state, staged_name(state)};
}

void chkp_file_t::write(data_ref_t data, std::optional<double> t) {
  const double time = t.value_or(0.0);
  const auto* c = data.get<const chkp_t>();
  if (c == nullptr) vork_error("Invalid data");
  if (c->u == nullptr || c->v == nullptr || c->w == nullptr || c->p == nullptr)
    vork_error("Checkpoint not initialized");

  const mesh_t& msh = *c->u->msh();
  const space_t& Xh = *c->u->Xh();
  const int32_t word = content_word(*c);
  const plan_t plan(*c, word);
  const int64_t lxyz = Xh.lxyz;
  const MPI_Offset n_dist = static_cast<MPI_Offset>(lxyz) * msh.glb_nelv;
  const MPI_Offset point_offset = static_cast<MPI_Offset>(lxyz) * msh.offset_el;
  mpi_io_agree(plan.fits(lxyz * msh.nelv), "Checkpoint arrays do not match the velocity field");

  if (!overwrite_) increment_counter();
  const std::string name(trim_trailing(get_fname()));
  const std::string msg = "Error writing checkpoint file " + name;
  const int32_t header[4] = {msh.glb_nelv, msh.gdim, Xh.lx, word};

  // The file's checksum and size, from what is written where, for its companion: a restart
  // knows a damaged checkpoint by them.
  file_checksum_t sum;
  MPI_Offset end = header_bytes;
  {
    char head[header_bytes];
    std::memcpy(head, header, sizeof header);
    std::memcpy(head + sizeof header, &time, sizeof time);
    if (pe_rank == 0) sum.add(head, header_bytes, 0);
    for (const section_t& s : plan.list) {
      if (s.global) {
        if (pe_rank == 0) sum.add(s.x, 8 * s.n, end);
        end += 8 * static_cast<MPI_Offset>(s.n);
      } else {
        sum.add(s.x, 8 * s.n, end + 8 * point_offset);
        end += 8 * n_dist;
      }
    }
  }
  // The companion first: a checkpoint under its name always has its companion complete.
  chkp_state_write(*c, name, time, sum.total(vork_comm), end);

  // Written under a temporary name and renamed when complete: a run stopped during the write
  // leaves no partial checkpoint under this name, and an earlier one stays as it was.
  staged_file_t staged(name);
  auto check = [&](int rc, const MPI_Status& st, MPI_Datatype type, int64_t n) {
    ++chkp_file_transfer_calls;
    staged.check(rc, st, type, static_cast<int>(n), msg);
  };
  open_file_t f;
  f.open(staged.tmp_name(), MPI_MODE_WRONLY | MPI_MODE_CREATE, msg, &staged);
  // A temporary file left by a killed run must not keep its tail behind the new content.
  staged.check(MPI_File_set_size(f.fh, 0), msg);

  MPI_Status st;
  for (const int32_t& h : header) check(MPI_File_write_all(f.fh, &h, 1, MPI_INT, &st), st, MPI_INT, 1);
  check(MPI_File_write_all(f.fh, &time, 1, MPI_DOUBLE, &st), st, MPI_DOUBLE, 1);

  MPI_Offset S = header_bytes;
  for (const section_t& s : plan.list) {
    if (s.global) {
      check(MPI_File_write_at_all(f.fh, S, s.x, static_cast<int>(s.n), MPI_DOUBLE, &st), st,
            MPI_DOUBLE, s.n);
      S += 8 * static_cast<MPI_Offset>(s.n);
    } else {
      check(MPI_File_write_at_all(f.fh, S + 8 * point_offset, s.x, static_cast<int>(s.n),
                                  MPI_DOUBLE, &st),
            st, MPI_DOUBLE, s.n);
      S += 8 * n_dist;
    }
  }
  // On disk before it takes its name, so the name never points at data still in flight.
  staged.check(MPI_File_sync(f.fh), msg);
  f.close(msg, &staged);
  staged.commit(msg);
}

namespace {
std::string read_message(const std::string& name) {
  return "Error reading checkpoint file " + name;
}

// A checkpoint's header and what the judging of it read.
struct header_t {
  int32_t glb_nelv = 0, gdim = 0, lx = 0;
  int32_t flags = 0;  // the content word's six groups
  double t = 0.0;
  MPI_Offset size = 0;
  std::array<std::array<double, n_time_lags>, 2> lags{};  // tlag, dtlag when the file has them
};

bool all_ok(bool ok) {
  int failed = ok ? 0 : 1;
  MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_LOR, vork_comm);
  return failed == 0;
}

// Judges the open checkpoint `fh` of `name` for the record `c` before any value of the case is
// replaced, and reads its header into `h`: its size against its header and against what the
// header and the record lay out, the header against the source mesh `src` (not compared when
// null) and the record, and the time against its time lags. The fault when the read cannot go
// on. Collective over vork_comm.
std::optional<chkp_fault_t> examine(MPI_File fh, const std::string& name, const chkp_t& c,
                                    const mesh_t* src, header_t& h) {
  const std::string msg = read_message(name);
  const chkp_fault_t unreadable{"", msg};
  // A file too short for its header is refused before the header is read: a collective read
  // past the end need not report the shortfall in its status on every rank count.
  if (!all_ok(mpi_io_ok(MPI_File_get_size(fh, &h.size)))) return unreadable;
  if (h.size < header_bytes)
    return chkp_fault_t{"", msg + ": it holds " + std::to_string(h.size) +
                                " bytes, shorter than the " + std::to_string(header_bytes) +
                                " of its header"};
  MPI_Status st;
  int32_t header[4] = {0, 0, 0, 0};
  bool ok = true;
  for (int32_t& x : header) {
    ++chkp_file_transfer_calls;
    ok = mpi_io_ok(MPI_File_read_all(fh, &x, 1, MPI_INT, &st), &st, MPI_INT, 1) && ok;
  }
  ++chkp_file_transfer_calls;
  ok = mpi_io_ok(MPI_File_read_all(fh, &h.t, 1, MPI_DOUBLE, &st), &st, MPI_DOUBLE, 1) && ok;
  if (!all_ok(ok)) return unreadable;
  h.glb_nelv = header[0];
  h.gdim = header[1];
  h.lx = header[2];
  // Bits above the six groups carry nothing.
  h.flags = header[3] & 63;

  const plan_t plan(c, h.flags);
  const bool other_elements = src != nullptr && h.glb_nelv != src->glb_nelv;
  const int32_t gdim = src != nullptr ? src->gdim : c.u->msh()->gdim;
  if (other_elements || h.gdim != gdim || !plan.match) {
    // What differs, so the right checkpoint (or restart_mesh_file) can be found.
    std::string differs;
    const auto add = [&](const std::string& what) { differs += (differs.empty() ? "" : "; ") + what; };
    if (other_elements)
      add("it holds " + std::to_string(h.glb_nelv) + " elements, the case's mesh " +
          std::to_string(src->glb_nelv));
    if (h.gdim != gdim)
      add("its dimension is " + std::to_string(h.gdim) + ", the case's " + std::to_string(gdim));
    if (!plan.match)
      add("the fields it holds (scalars, lag terms, moving mesh) are not those of the case");
    return chkp_fault_t{"the checkpoint " + name + ": " + differs, "Checkpoint does not match case"};
  }

  // The whole file must be there before anything is overwritten: a short one would leave
  // parts of the case unread, a long one holds something this case does not expect.
  const long double lxyz_file = h.gdim == 3 ? static_cast<long double>(h.lx) * h.lx * h.lx
                                            : static_cast<long double>(h.lx) * h.lx;
  const long double expected = header_bytes + plan.bytes(lxyz_file * h.glb_nelv);
  if (static_cast<long double>(h.size) < expected)
    return chkp_fault_t{"", msg + ": it holds " + std::to_string(h.size) +
                                " bytes, shorter than the " +
                                std::to_string(static_cast<int64_t>(expected)) +
                                " its header says"};
  if (static_cast<long double>(h.size) > expected)
    return chkp_fault_t{"the checkpoint " + name + ", longer than its header says",
                        "Checkpoint does not match case"};

  // The time and its lags are judged before any value of the case is replaced.
  const int32_t tl = plan.time_lags;
  if (tl >= 0) {
    MPI_Offset at = header_bytes;
    for (int32_t i = 0; i < tl; ++i) {
      const section_t& s = plan.list[static_cast<std::size_t>(i)];
      at += 8 * (s.global ? static_cast<MPI_Offset>(s.n)
                          : static_cast<MPI_Offset>(lxyz_file) * h.glb_nelv);
    }
    for (int k = 0; k < 2; ++k) {
      ++chkp_file_transfer_calls;
      ok = mpi_io_ok(MPI_File_read_at_all(fh, at + 8 * n_time_lags * k, h.lags[k].data(),
                                          n_time_lags, MPI_DOUBLE, &st),
                     &st, MPI_DOUBLE, n_time_lags) &&
           ok;
    }
    if (!all_ok(ok)) return unreadable;
  }
  if (!all_ok(time_is_valid(h.t, tl >= 0 ? h.lags[0].data() : nullptr, h.lags[1].data())))
    return chkp_fault_t{"", "Checkpoint " + name + " holds an invalid time"};
  return std::nullopt;
}

// Stops every rank with `f`, under its context line when it has one.
[[noreturn]] void stop_with(const chkp_fault_t& f) {
  std::optional<fatal_context_t> where;
  if (!f.context.empty()) where.emplace(f.context);
  vork_error(f.message);
}
}  // namespace

void chkp_file_t::check_readable() const {
  check_exists();
  const std::string name(trim_trailing(get_fname()));
  mpi_io_agree_not_directory(name, read_message(name));
}

std::optional<chkp_fault_t> chkp_file_t::fault(const chkp_t& c, bool compare_mesh) const {
  // A record without the fluid's fields is the read's to refuse.
  if (c.u == nullptr || c.v == nullptr || c.w == nullptr || c.p == nullptr) return std::nullopt;
  const std::string name(trim_trailing(get_fname()));
  MPI_File fh = MPI_FILE_NULL;
  const int rc = MPI_File_open(vork_comm, name.c_str(), MPI_MODE_RDONLY, MPI_INFO_NULL, &fh);
  // Not closed when the open failed somewhere: a file opened on some ranks only cannot be
  // closed collectively.
  if (!all_ok(mpi_io_ok(rc))) return chkp_fault_t{"", read_message(name)};
  header_t h;
  std::optional<chkp_fault_t> f =
      examine(fh, name, c, compare_mesh ? c.u->msh() : nullptr, h);
  MPI_File_close(&fh);
  return f;
}

void chkp_file_t::read(data_ref_t data) {
  check_exists();
  auto* c = data.get<chkp_t>();
  if (c == nullptr) vork_error("Invalid data");
  if (c->u == nullptr || c->v == nullptr || c->w == nullptr || c->p == nullptr)
    vork_error("Checkpoint not initialized");

  chkp_Xh = &c->previous_space;
  mesh2mesh = c->previous_mesh_loaded();
  const mesh_t& src = mesh2mesh ? c->previous_mesh : *c->u->msh();

  const std::string name(trim_trailing(get_fname()));
  vork_log.message("Reading checkpoint from file: " + name, LOG_LEVEL_VERBOSE);
  read_msg_ = read_message(name);
  const std::string& msg = read_msg_;

  open_file_t f;
  f.open(name, MPI_MODE_RDONLY, msg);
  header_t h;
  if (const std::optional<chkp_fault_t> fault = examine(f.fh, name, *c, &src, h)) stop_with(*fault);
  const int32_t glb_nelv = h.glb_nelv, gdim = h.gdim, lx = h.lx;
  const double t = h.t;
  const plan_t plan(*c, h.flags);
  if (mesh2mesh && c->ale_wx != nullptr)
    vork_error("ALE does not yet support mesh2mesh interpolation for restart!");

  const int32_t nel = src.nelv;
  sim_Xh = c->u->Xh();
  mpi_io_agree(plan.fits(static_cast<int64_t>(sim_Xh->lxyz) * c->u->msh()->nelv),
               "Checkpoint arrays do not match the velocity field");

  const long double lxyz_file = gdim == 3 ? static_cast<long double>(lx) * lx * lx
                                          : static_cast<long double>(lx) * lx;

  // Section offsets, in file order.
  const MPI_Offset lxyz_f = static_cast<MPI_Offset>(lxyz_file);
  const MPI_Offset n_dist = lxyz_f * glb_nelv;
  std::vector<MPI_Offset> at;
  at.reserve(plan.list.size());
  MPI_Offset S = header_bytes;
  for (const section_t& s : plan.list) {
    at.push_back(S);
    S += 8 * (s.global ? static_cast<MPI_Offset>(s.n) : n_dist);
  }

  const std::array<std::array<double, n_time_lags>, 2>& lags = h.lags;
  const int32_t tl = plan.time_lags;
  c->t = t;
  MPI_Status st;

  if (gdim == 3)
    chkp_Xh->init(GLL, lx, lx, lx);
  else
    chkp_Xh->init(GLL, lx, lx);
  dofmap_t src_dof;
  if (mesh2mesh) {
    // The file's points on the previous mesh are the source; the case's points the targets.
    src_dof.init(c->previous_mesh, *chkp_Xh);
    const dofmap_t& dof = *c->u->dof();
    global_interp.init_dof(src_dof, vork_comm, c->mesh2mesh_tol);
    global_interp.find_coords(dof.x.data(), dof.y.data(), dof.z.data(), dof.size());
    int64_t n_missed = static_cast<int64_t>(global_interp.points_missed.size());
    MPI_Allreduce(MPI_IN_PLACE, &n_missed, 1, MPI_INT64_T, MPI_SUM, vork_comm);
    if (n_missed > 0)
      vork_error(std::to_string(n_missed) +
                 " points of the case's mesh not found in the mesh of checkpoint " + name +
                 " within case.mesh2mesh_tolerance");
    from_element_.clear();
    if (plan.per_element) {
      // A term computed element by element differs between the old elements that share a
      // point. The one to take is an old element that holds the point and overlaps the new
      // element's interior: the owners are found for the points moved toward their element's
      // centre, and the terms evaluated back at the points themselves wherever that owner
      // holds the point; elsewhere (an owner beside the point) the plain search answers.
      std::vector<double> moved[3];
      element_centre_moved(dof, moved);
      element_interp_.init_dof(src_dof, vork_comm, c->mesh2mesh_tol);
      element_interp_.find_coords(moved[0].data(), moved[1].data(), moved[2].data(), dof.size());
      element_interp_.relocate_points(dof.x.data(), dof.y.data(), dof.z.data());
      constexpr double on_element = 1e-9;  // reference coordinates of a held point: 1 + this
      from_element_.assign(static_cast<std::size_t>(dof.size()), 0);
      const std::vector<int32_t>& bad = element_interp_.points_missed;
      for (int32_t i = 0; i < dof.size(); ++i) {
        const double* r = &element_interp_.rst[3 * static_cast<std::size_t>(i)];
        from_element_[static_cast<std::size_t>(i)] =
            rst_inside_element(r, on_element) && !std::binary_search(bad.begin(), bad.end(), i);
      }
    }
  } else if (*chkp_Xh != *sim_Xh) {
    if (gdim == 2)
      vork_error("Reading a two-dimensional checkpoint of another order is not supported");
    space_interp.init(*sim_Xh, *chkp_Xh);
  }

  for (std::size_t i = 0; i < plan.list.size(); ++i) {
    const section_t& s = plan.list[i];
    const auto lag = static_cast<int64_t>(i) - tl;  // 0: tlag, 1: dtlag, already read
    if (!s.held) continue;
    if (tl >= 0 && (lag == 0 || lag == 1))
      std::copy(lags[lag].begin(), lags[lag].end(), s.x);
    else if (s.global)
      transfer_check(MPI_File_read_at_all(f.fh, at[i], s.x, static_cast<int>(s.n), MPI_DOUBLE, &st),
                     st, s.n, msg);
    else
      read_field(f.fh, at[i] + 8 * lxyz_f * src.offset_el, s.x, nel, s.per_element);
  }
  f.close(msg);
  space_interp.free();
  global_interp.free();
  element_interp_.free();
  from_element_ = std::vector<char>();
  element_values_ = std::vector<double>();
  read_array_ = std::vector<double>();
}

void chkp_file_t::read_field(MPI_File fh, MPI_Offset byte_offset, double* x, int32_t nel,
                             bool per_element) {
  const int64_t n = static_cast<int64_t>(chkp_Xh->lxyz) * nel;
  MPI_Status st;
  if (!mesh2mesh && *chkp_Xh == *sim_Xh) {
    transfer_check(MPI_File_read_at_all(fh, byte_offset, x, static_cast<int>(n), MPI_DOUBLE, &st),
                   st, n, read_msg_);
    return;
  }
  read_array_.assign(static_cast<std::size_t>(n), 0.0);
  transfer_check(MPI_File_read_at_all(fh, byte_offset, read_array_.data(), static_cast<int>(n),
                                      MPI_DOUBLE, &st),
                 st, n, read_msg_);
  if (mesh2mesh) {
    global_interp.evaluate(x, read_array_.data(), true);
    if (per_element && !from_element_.empty()) {
      element_values_.resize(from_element_.size());
      element_interp_.evaluate(element_values_.data(), read_array_.data(), true);
      for (std::size_t i = 0; i < from_element_.size(); ++i)
        if (from_element_[i] != 0) x[i] = element_values_[i];
    }
  } else {
    space_interp.map_host(x, read_array_.data(), nel, *sim_Xh);
  }
}

}  // namespace vork
