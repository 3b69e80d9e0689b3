#include "io/chkp_state.hpp"

#include <mpi.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "comm/comm.hpp"
#include "common/checkpoint.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "io/file_checksum.hpp"
#include "io/mpi_io_check.hpp"
#include "mesh/mesh.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

constexpr char magic[8] = {'V', 'O', 'R', 'K', 'S', 'T', 'A', 'T'};
// Version 1 had no checksums; its files are still read, unchecked. Version 2 had no checksum
// of its record of the checkpoint apart from the whole file's.
constexpr int32_t version = 3;
constexpr int32_t n_lags = 10;
constexpr std::size_t first_bytes = 8 + 4 + 4 + 8;  // magic, version, part count, header size
// ... then from version 2 the file's own checksum, the checkpoint's checksum and size, and in
// version 3 the checksum of the file's record of its checkpoint.
constexpr std::size_t own_sum_at = first_bytes;
constexpr std::size_t record_sum_at = first_bytes + 8 + 8 + 8;
std::size_t fixed_bytes(int32_t v) {
  return v == 1 ? first_bytes : v == 2 ? record_sum_at : record_sum_at + 8;
}
// The record of the checkpoint: the fixed fields, the time, the lags and the step count. Its
// checksum is taken with both checksum words 0.
std::size_t record_bytes(int32_t v) { return fixed_bytes(v) + 8 * (1 + 2 * n_lags + 1); }
uint64_t record_sum(const std::vector<char>& bytes, int32_t v) {
  std::vector<char> record(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(record_bytes(v)));
  std::memset(record.data() + own_sum_at, 0, 8);
  std::memset(record.data() + record_sum_at, 0, 8);
  file_checksum_t sum;
  sum.add(record.data(), static_cast<int64_t>(record.size()), 0);
  return sum.sum;
}

// The header as bytes, the same on every rank.
class header_writer_t {
 public:
  template <class T>
  void put(const T& v) {
    const auto* b = reinterpret_cast<const char*>(&v);
    bytes.insert(bytes.end(), b, b + sizeof(T));
  }
  void put(const double* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) put(v[i]);
  }
  std::vector<char> bytes;
};

// Reads the header back; `ok` turns false on reading past its end.
class header_reader_t {
 public:
  explicit header_reader_t(const std::vector<char>& b) : bytes_(b) {}
  template <class T>
  T get() {
    T v{};
    if (at_ + sizeof(T) > bytes_.size()) {
      ok = false;
      return v;
    }
    std::memcpy(&v, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return v;
  }
  std::string get_text(int32_t n) {
    if (n < 0 || at_ + static_cast<std::size_t>(n) > bytes_.size()) {
      ok = false;
      return {};
    }
    std::string s(bytes_.data() + at_, static_cast<std::size_t>(n));
    at_ += static_cast<std::size_t>(n);
    return s;
  }
  bool ok = true;

 private:
  const std::vector<char>& bytes_;
  std::size_t at_ = 0;
};

// The shape of one field in the file: values per element and global elements.
struct field_shape_t {
  int32_t lxyz = 0;
  int32_t glb_nelv = 0;
};
field_shape_t shape_of(const field_t& f) { return {f.Xh()->lxyz, f.msh()->glb_nelv}; }

// One part as the file holds it.
struct stored_part_t {
  std::string key;
  std::vector<double> reals;
  std::vector<int64_t> ints;
  std::vector<field_shape_t> fields;
  std::vector<MPI_Offset> at;  // where each field's section begins
};

// Closes the open file on every path out, by every rank together (a stop agreed over the
// ranks unwinds them all alike).
struct file_closer_t {
  MPI_File& fh;
  ~file_closer_t() {
    if (fh != MPI_FILE_NULL) MPI_File_close(&fh);
  }
};

bool all_agree_on(MPI_Comm comm, bool ok) {
  int failed = ok ? 0 : 1;
  MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_LOR, comm);
  return failed == 0;
}
bool all_agree(bool ok) { return all_agree_on(vork_comm, ok); }

// What a companion is found to be before its parts are read.
enum class found_t { missing, unreadable, read };

// The head of an opened companion: its fixed fields, the whole header's bytes, and whether its
// contents match its own checksum (always for version 1, which has none).
struct head_t {
  int32_t version = 0;
  int32_t n_parts = 0;
  int64_t header_size = 0;
  uint64_t chkp_sum = 0;
  int64_t chkp_bytes = -1;  // -1: not recorded (version 1)
  double t = 0.0;
  MPI_Offset size = 0;
  bool sound = false;   // the whole file matches its checksum
  bool record = false;  // its record of the checkpoint (size, checksum, time) can be trusted
  std::vector<char> bytes;
};

// Opens the companion `name` into `fh` and reads its head, the same on every rank of `comm`.
// Collective over `comm`.
found_t open_companion(const std::string& name, MPI_File& fh, head_t& h,
                       MPI_Comm comm = vork_comm) {
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  int exists = 0;
  if (rank == 0) {
    std::error_code ec;
    exists = std::filesystem::is_regular_file(name, ec) ? 1 : 0;
  }
  MPI_Bcast(&exists, 1, MPI_INT, 0, comm);
  if (exists == 0) return found_t::missing;
  const int rc = MPI_File_open(comm, name.c_str(), MPI_MODE_RDONLY, MPI_INFO_NULL, &fh);
  if (!all_agree_on(comm, mpi_io_ok(rc))) {
    fh = MPI_FILE_NULL;
    return found_t::unreadable;
  }
  const bool sized = mpi_io_ok(MPI_File_get_size(fh, &h.size));
  if (!all_agree_on(comm, sized && h.size >= static_cast<MPI_Offset>(first_bytes)))
    return found_t::unreadable;
  MPI_Status st;
  std::vector<char>& bytes = h.bytes;
  bytes.resize(first_bytes);
  bool ok = mpi_io_ok(MPI_File_read_at_all(fh, 0, bytes.data(), static_cast<int>(first_bytes),
                                           MPI_CHAR, &st),
                      &st, MPI_CHAR, static_cast<int>(first_bytes));
  if (!all_agree_on(comm, ok)) return found_t::unreadable;
  std::memcpy(&h.version, bytes.data() + 8, sizeof h.version);
  std::memcpy(&h.n_parts, bytes.data() + 12, sizeof h.n_parts);
  std::memcpy(&h.header_size, bytes.data() + 16, sizeof h.header_size);
  // The same bytes on every rank: every rank decides alike from here on.
  if (std::memcmp(bytes.data(), magic, sizeof magic) != 0 || h.version < 1 ||
      h.version > version ||
      h.header_size < static_cast<int64_t>(record_bytes(h.version)) ||
      h.header_size > h.size)
    return found_t::unreadable;
  bytes.resize(static_cast<std::size_t>(h.header_size));
  ok = mpi_io_ok(MPI_File_read_at_all(fh, 0, bytes.data(), static_cast<int>(h.header_size),
                                      MPI_CHAR, &st),
                 &st, MPI_CHAR, static_cast<int>(h.header_size));
  if (!all_agree_on(comm, ok)) return found_t::unreadable;
  const std::size_t fixed = fixed_bytes(h.version);
  std::memcpy(&h.t, bytes.data() + fixed, sizeof h.t);
  h.sound = true;
  if (h.version >= 2) {
    uint64_t own = 0;
    std::memcpy(&own, bytes.data() + own_sum_at, sizeof own);
    std::memcpy(&h.chkp_sum, bytes.data() + own_sum_at + 8, sizeof h.chkp_sum);
    std::memcpy(&h.chkp_bytes, bytes.data() + own_sum_at + 16, sizeof h.chkp_bytes);
    // The sum was taken with its own word 0.
    const std::optional<uint64_t> sum = file_checksum_of(fh, h.size, comm);
    const int64_t word = static_cast<int64_t>(own_sum_at / 8);
    h.sound = sum.has_value() && *sum - file_checksum_t::word_mix(own, word) +
                                         file_checksum_t::word_mix(0, word) ==
                                     own;
    // Damage elsewhere (in the statistics) leaves a version-3 record of the checkpoint usable.
    h.record = h.sound;
    if (h.version >= 3) {
      uint64_t rec = 0;
      std::memcpy(&rec, bytes.data() + record_sum_at, sizeof rec);
      h.record = record_sum(bytes, h.version) == rec;
    }
  }
  return found_t::read;
}

}  // namespace

std::string chkp_state_name(const std::string& chkp_name) {
  const std::size_t slash = filename_tslash_pos(chkp_name);
  const std::size_t dot = chkp_name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return chkp_name + ".state";
  return chkp_name.substr(0, dot) + ".state";
}

void chkp_state_write(const chkp_t& c, const std::string& chkp_name, double t,
                      uint64_t chkp_sum, int64_t chkp_bytes) {
  if (c.tstep == nullptr || c.tlag == nullptr || c.dtlag == nullptr) return;
  header_writer_t h;
  for (char m : magic) h.put(m);
  h.put(version);
  h.put(static_cast<int32_t>(c.carried.size()));
  h.put(int64_t{0});   // the header's size, set below
  h.put(uint64_t{0});  // the file's own checksum, set below
  h.put(chkp_sum);
  h.put(chkp_bytes);
  h.put(uint64_t{0});  // the checksum of the record of the checkpoint, set below
  h.put(t);
  h.put(c.tlag, n_lags);
  h.put(c.dtlag, n_lags);
  h.put(static_cast<int64_t>(*c.tstep));
  for (const chkp_carried_t* part : c.carried) {
    h.put(static_cast<int32_t>(part->key.size()));
    for (char ch : part->key) h.put(ch);
    h.put(static_cast<int32_t>(part->reals.size()));
    h.put(static_cast<int32_t>(part->ints.size()));
    h.put(static_cast<int32_t>(part->fields.size()));
    for (const field_t* f : part->fields) {
      const field_shape_t s = shape_of(*f);
      h.put(s.lxyz);
      h.put(s.glb_nelv);
    }
    for (const double* r : part->reals) h.put(*r);
    for (const int32_t* i : part->ints) h.put(static_cast<int64_t>(*i));
  }
  while (h.bytes.size() % 8 != 0) h.put(char{0});  // the fields begin at whole words
  const auto header_size = static_cast<int64_t>(h.bytes.size());
  std::memcpy(h.bytes.data() + 16, &header_size, sizeof header_size);
  const uint64_t rec = record_sum(h.bytes, version);
  std::memcpy(h.bytes.data() + record_sum_at, &rec, sizeof rec);
  {
    file_checksum_t sum;
    if (pe_rank == 0) sum.add(h.bytes.data(), header_size, 0);
    MPI_Offset at = header_size;
    for (const chkp_carried_t* part : c.carried)
      for (const field_t* f : part->fields) {
        const field_shape_t s = shape_of(*f);
        const MPI_Offset first = static_cast<MPI_Offset>(s.lxyz) * f->msh()->offset_el;
        sum.add(f->x(), 8 * static_cast<int64_t>(f->size()), at + 8 * first);
        at += 8 * static_cast<MPI_Offset>(s.lxyz) * s.glb_nelv;
      }
    const uint64_t own = sum.total(vork_comm);
    std::memcpy(h.bytes.data() + own_sum_at, &own, sizeof own);
  }

  const std::string name = chkp_state_name(chkp_name);
  const std::string msg = "Error writing checkpoint companion file " + name;
  staged_file_t staged(name);
  MPI_File fh = MPI_FILE_NULL;
  staged.check(MPI_File_open(vork_comm, staged.tmp_name().c_str(),
                             MPI_MODE_WRONLY | MPI_MODE_CREATE, MPI_INFO_NULL, &fh),
               msg);
  file_closer_t closer{fh};
  staged.check(MPI_File_set_size(fh, 0), msg);
  MPI_Status st;
  const int n_header = pe_rank == 0 ? static_cast<int>(header_size) : 0;
  staged.check(MPI_File_write_at_all(fh, 0, h.bytes.data(), n_header, MPI_CHAR, &st), st,
               MPI_CHAR, n_header, msg);
  MPI_Offset S = header_size;
  for (const chkp_carried_t* part : c.carried)
    for (const field_t* f : part->fields) {
      const field_shape_t s = shape_of(*f);
      const MPI_Offset first = static_cast<MPI_Offset>(s.lxyz) * f->msh()->offset_el;
      const int n = f->size();
      staged.check(MPI_File_write_at_all(fh, S + 8 * first, f->x(), n, MPI_DOUBLE, &st), st,
                   MPI_DOUBLE, n, msg);
      S += 8 * static_cast<MPI_Offset>(s.lxyz) * s.glb_nelv;
    }
  staged.check(MPI_File_sync(fh), msg);
  const int rc = MPI_File_close(&fh);
  fh = MPI_FILE_NULL;
  staged.check(rc, msg);
  staged.commit(msg);
}

std::string chkp_state_read(chkp_t& c, const std::string& chkp_name, bool fields_readable) {
  c.restored_tstep.reset();
  for (chkp_carried_t* part : c.carried) part->restored = false;
  const std::string name = chkp_state_name(chkp_name);
  const std::string unreadable = "its companion file " + name + " cannot be read";
  const std::string foreign = "its companion file " + name + " belongs to another checkpoint";

  MPI_File fh = MPI_FILE_NULL;
  file_closer_t closer{fh};
  head_t head;
  const found_t found = open_companion(name, fh, head);
  if (found == found_t::missing) return "its companion file " + name + " is missing";
  if (found == found_t::unreadable) return unreadable;
  const std::vector<char>& bytes = head.bytes;
  const int64_t header_size = head.header_size;
  const MPI_Offset size = head.size;
  const int32_t n_parts = head.n_parts;
  MPI_Status st;

  header_reader_t r(bytes);
  r.get_text(static_cast<int32_t>(fixed_bytes(head.version)));  // read above
  const double t = r.get<double>();
  double tlag[n_lags], dtlag[n_lags];
  for (double& x : tlag) x = r.get<double>();
  for (double& x : dtlag) x = r.get<double>();
  const int64_t tstep = r.get<int64_t>();
  std::vector<stored_part_t> parts;
  MPI_Offset S = header_size;
  for (int32_t k = 0; k < n_parts && r.ok; ++k) {
    stored_part_t p;
    p.key = r.get_text(r.get<int32_t>());
    const int32_t nr = r.get<int32_t>(), ni = r.get<int32_t>(), nf = r.get<int32_t>();
    if (!r.ok || nr < 0 || ni < 0 || nf < 0 ||
        static_cast<int64_t>(nr) + ni + nf > header_size) {
      r.ok = false;
      break;
    }
    for (int32_t i = 0; i < nf; ++i) {
      field_shape_t s;
      s.lxyz = r.get<int32_t>();
      s.glb_nelv = r.get<int32_t>();
      p.fields.push_back(s);
      p.at.push_back(S);
      S += 8 * static_cast<MPI_Offset>(s.lxyz) * s.glb_nelv;
    }
    for (int32_t i = 0; i < nr; ++i) p.reals.push_back(r.get<double>());
    for (int32_t i = 0; i < ni; ++i) p.ints.push_back(r.get<int64_t>());
    parts.push_back(std::move(p));
  }
  if (!r.ok || S != size) return unreadable;
  if (!head.sound) return "its companion file " + name + " is damaged";
  // Bit for bit the checkpoint's time and lags, or the file is another checkpoint's.
  const bool same_time = std::memcmp(&t, &c.t, sizeof t) == 0 && c.tlag != nullptr &&
                         c.dtlag != nullptr &&
                         std::memcmp(tlag, c.tlag, sizeof tlag) == 0 &&
                         std::memcmp(dtlag, c.dtlag, sizeof dtlag) == 0;
  if (!same_time || tstep < 0 || tstep > INT32_MAX) return foreign;

  for (chkp_carried_t* part : c.carried) {
    const stored_part_t* p = nullptr;
    for (const stored_part_t& q : parts)
      if (q.key == part->key) p = &q;
    if (p == nullptr || p->reals.size() != part->reals.size() ||
        p->ints.size() != part->ints.size() || p->fields.size() != part->fields.size())
      continue;
    bool fits = fields_readable || part->fields.empty();
    for (std::size_t i = 0; i < part->fields.size() && fits; ++i) {
      const field_shape_t s = shape_of(*part->fields[i]);
      fits = s.lxyz == p->fields[i].lxyz && s.glb_nelv == p->fields[i].glb_nelv;
    }
    if (!fits) continue;
    bool read = true;
    for (std::size_t i = 0; i < part->fields.size(); ++i) {
      field_t& f = *part->fields[i];
      const MPI_Offset first = static_cast<MPI_Offset>(p->fields[i].lxyz) * f.msh()->offset_el;
      const int n = f.size();
      const int rc_f = MPI_File_read_at_all(fh, p->at[i] + 8 * first, f.x(), n, MPI_DOUBLE, &st);
      read = mpi_io_ok(rc_f, &st, MPI_DOUBLE, n) && read;
    }
    if (!all_agree(read)) {
      // A part read halfway is no state: its fields start from nothing again.
      for (field_t* f : part->fields) *f = 0.0;
      continue;
    }
    for (std::size_t i = 0; i < part->reals.size(); ++i) *part->reals[i] = p->reals[i];
    for (std::size_t i = 0; i < part->ints.size(); ++i)
      *part->ints[i] = static_cast<int32_t>(p->ints[i]);
    part->restored = true;
  }
  c.restored_tstep = static_cast<int32_t>(tstep);
  return "";
}

std::string chkp_state_damage(const std::string& chkp_name) {
  const std::string name = chkp_state_name(chkp_name);
  head_t head;
  {
    MPI_File fh = MPI_FILE_NULL;
    file_closer_t closer{fh};
    if (open_companion(name, fh, head) != found_t::read || !head.record || head.chkp_bytes < 0)
      return "";
  }
  int regular = 0;
  if (pe_rank == 0) {
    std::error_code ec;
    regular = std::filesystem::is_regular_file(chkp_name, ec) ? 1 : 0;
  }
  MPI_Bcast(&regular, 1, MPI_INT, 0, vork_comm);
  if (regular == 0) return "";
  MPI_File fh = MPI_FILE_NULL;
  const int rc = MPI_File_open(vork_comm, chkp_name.c_str(), MPI_MODE_RDONLY, MPI_INFO_NULL, &fh);
  if (!all_agree(mpi_io_ok(rc))) return "";
  file_closer_t closer{fh};
  MPI_Offset size = 0;
  if (!all_agree(mpi_io_ok(MPI_File_get_size(fh, &size)))) return "";
  const std::string damaged = "Checkpoint " + chkp_name + " is damaged: ";
  const std::string cut = damaged + "it holds " + std::to_string(size) +
                          " bytes, its companion file " + name + " recorded " +
                          std::to_string(head.chkp_bytes) + " when it was written";
  // The checkpoint's time (bytes 16 to 24 of its header, word 2). One too short to hold it
  // (emptied, or cut within its header) is no checkpoint of any time: its size tells.
  constexpr MPI_Offset time_at = 16;
  if (size < time_at + 8) return size != head.chkp_bytes ? cut : "";
  double t = 0.0;
  MPI_Status st;
  const bool timed =
      mpi_io_ok(MPI_File_read_at_all(fh, time_at, &t, 1, MPI_DOUBLE, &st), &st, MPI_DOUBLE, 1);
  if (!all_agree(timed)) return "";
  const bool same_time = std::memcmp(&t, &head.t, sizeof t) == 0;
  if (size != head.chkp_bytes) {
    if (!same_time) return "";  // another checkpoint's companion, which the read after says
    return cut;
  }
  std::optional<uint64_t> sum = file_checksum_of(fh, size, vork_comm);
  if (!sum.has_value()) return "";
  if (!same_time) {
    // A checkpoint of another time is this one with its time bytes changed when its other
    // bytes are those recorded; else the companion is another checkpoint's.
    uint64_t file_word = 0, recorded_word = 0;
    std::memcpy(&file_word, &t, 8);
    std::memcpy(&recorded_word, &head.t, 8);
    const int64_t word = time_at / 8;
    if (*sum - file_checksum_t::word_mix(file_word, word) +
            file_checksum_t::word_mix(recorded_word, word) !=
        head.chkp_sum)
      return "";
  }
  if (!same_time || *sum != head.chkp_sum)
    return damaged + "its bytes are not those its companion file " + name +
           " recorded when it was written";
  return "";
}

std::optional<double> chkp_state_recorded_time(const std::string& chkp_name) {
  head_t head;
  MPI_File fh = MPI_FILE_NULL;
  file_closer_t closer{fh};
  if (open_companion(chkp_state_name(chkp_name), fh, head, MPI_COMM_SELF) != found_t::read ||
      !head.record)
    return std::nullopt;
  return head.t;
}

}  // namespace vork
