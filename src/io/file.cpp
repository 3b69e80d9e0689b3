/*
 * Maps a file name's suffix to a format object through one table and passes reads, writes, options
 * and counters on to it. The object is created in init, so calls that need it go through obj(),
 * which stops with an error when there is none. Options that only some formats know are matched
 * against the object's type, and a mismatch ends in a warning instead of a stop. The second half
 * checks input files on rank 0 and broadcasts the verdict, so that the ranks agree on whether to
 * go on.
 */
#include "io/file.hpp"

#include <mpi.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <typeinfo>
#include <utility>
#include <vector>

#include "comm/comm.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "io/format/bp_file.hpp"
#include "io/format/chkp_file.hpp"
#include "io/format/csv_file.hpp"
#include "io/format/fld_file.hpp"
#include "io/format/hdf5_file.hpp"
#include "io/format/map_file.hpp"
#include "io/format/re2_file.hpp"
#include "io/format/rea_file.hpp"
#include "io/format/stl_file.hpp"
#include "io/format/vmsh_file.hpp"
#include "io/format/vtk_file.hpp"
#include "io/format/vtkhdf_file.hpp"

namespace vork {

namespace {

using maker_t = std::unique_ptr<generic_file_t> (*)();

// Gives the formats creators of one plain function-pointer type, which lets the table below be a
// constexpr array.
template <class T>
std::unique_ptr<generic_file_t> make() {
  return std::make_unique<T>();
}

// The suffix table: exact, case-sensitive names.
constexpr std::pair<std::string_view, maker_t> formats[] = {
    {"rea", make<rea_file_t>},       {"re2", make<re2_file_t>},   {"map", make<map_file_t>},
    {"vtk", make<vtk_file_t>},       {"vmsh", make<vmsh_file_t>}, {"bp", make<bp_file_t>},
    {"fld", make<fld_file_t>},       {"chkp", make<chkp_file_t>}, {"stl", make<stl_file_t>},
    {"csv", make<csv_file_t>},       {"hdf5", make<hdf5_file_t>}, {"h5", make<hdf5_file_t>},
    {"vtkhdf", make<vtkhdf_file_t>},
};

// The object when its type is exactly T.
template <class T>
T* exactly(generic_file_t& f) {
  // Unlike dynamic_cast, this gives null for a class derived from T, so an option reaches only the
  // exact format it was written for.
  return typeid(f) == typeid(T) ? static_cast<T*>(&f) : nullptr;
}

}  // namespace

file_t::file_t(const file_t& other)
    : file_type_(other.file_type_ ? other.file_type_->clone() : nullptr) {}

// The clone is complete before the old object is released, and an empty source leaves this file
// empty as well.
file_t& file_t::operator=(const file_t& other) {
  if (this != &other) file_type_ = other.file_type_ ? other.file_type_->clone() : nullptr;
  return *this;
}

// Const but returns a mutable reference, since the constness of the unique_ptr does not extend to
// the object it owns; getters and setters can therefore share this one check.
generic_file_t& file_t::obj() const {
  if (!file_type_) vork_error("File used before file_init");
  return *file_type_;
}

std::string file_format_suffix(std::string_view fname) {
  std::string suffix = filename_suffix(fname);
  if (suffix.size() > 80) suffix.resize(80);
  // Trimming follows the cut, so blanks that end up last after cutting to 80 characters are
  // dropped too.
  return std::string(trim_trailing(suffix));
}

bool file_format_known(std::string_view suffix) {
  for (const auto& f : formats)
    if (f.first == suffix) return true;
  return false;
}

void file_t::init(std::string_view fname, std::optional<std::string_view> header,
                  std::optional<int32_t> precision, std::optional<int32_t> layout,
                  std::optional<bool> overwrite) {
  const std::string suffix = file_format_suffix(fname);
  // The old object goes before the look-up, so the null test after the loop can only mean that no
  // table entry matched.
  file_type_.reset();
  for (const auto& [name, maker] : formats)
    if (name == suffix) file_type_ = maker();
  if (!file_type_) vork_error("Unknown file format: \"" + suffix + "\"");

  if (suffix == "csv") file_type_->set_serial(true);
  file_type_->init(fname);
  if (header) set_header(*header);
  if (precision) set_precision(*precision);
  // A layout given for another suffix is skipped silently here, while a direct call of set_layout
  // would warn. Header and precision have no such filter: a precision given for "csv" ends in the
  // warning.
  if (layout && suffix == "bp") set_layout(*layout);
  if (overwrite) set_overwrite(*overwrite);
}

void file_t::read(data_ref_t data) { obj().read(data); }

void file_t::write(data_ref_t data, std::optional<double> t) { obj().write(data, t); }

void file_t::set_header(std::string_view header) {
  if (auto* csv = dynamic_cast<csv_file_t*>(&obj()))
    csv->set_header(header);
  else
    vork_warning("No set_header defined for " + obj().message_suffix() + " yet");
}

void file_t::set_precision(int32_t precision) {
  if (auto* fld = exactly<fld_file_t>(obj()))
    fld->set_precision(precision);
  else if (auto* bp = exactly<bp_file_t>(obj()))
    bp->set_precision(precision);
  else if (auto* vh = exactly<vtkhdf_file_t>(obj()))
    vh->set_precision(precision);
  else
    vork_warning("No precision strategy defined for " + obj().message_suffix() + " files");
}

void file_t::set_layout(int32_t layout) {
  if (auto* bp = exactly<bp_file_t>(obj()))
    bp->set_layout(layout);
  else
    vork_warning("No set_layout defined for " + obj().message_suffix() + " yet");
}

void file_t::set_overwrite(bool overwrite) { obj().set_overwrite(overwrite); }

void file_t::set_subdivide(bool subdivide) {
  // Passing false to a format without subdivision asks for nothing, so only true warns.
  if (auto* vh = exactly<vtkhdf_file_t>(obj()))
    vh->set_subdivide(subdivide);
  else if (subdivide)
    vork_warning("Subdivide output not supported for " + obj().message_suffix() + " files");
}

void file_t::set_counter(int32_t n) { obj().set_counter(n); }
void file_t::set_start_counter(int32_t n) { obj().set_start_counter(n); }
int32_t file_t::get_counter() const { return obj().get_counter(); }
std::string file_t::get_fname() const { return obj().get_fname(); }
std::string file_t::get_base_fname() const { return obj().get_base_fname(); }

void stop_unless_readable_on_rank0(const std::string& name) {
  int32_t state = 0;  // 0 readable, 1 missing, 2 not readable, 3 a directory
  if (pe_rank == 0) {
    std::error_code ec;
    // A directory opens as a stream on Linux; only its first read fails.
    state = !std::filesystem::exists(name, ec)           ? 1
            : std::filesystem::is_directory(name, ec)     ? 3
            : std::ifstream(name).good()                  ? 0
                                                          : 2;
  }
  // The errors are raised after the broadcast, not inside the rank 0 branch; stopping there first
  // would leave the other ranks waiting in MPI_Bcast.
  MPI_Bcast(&state, 1, MPI_INT32_T, 0, vork_comm);
  if (state == 1) vork_error("File does not exist: " + name);
  if (state == 2) vork_error("Error while opening " + name);
  if (state == 3) vork_error("Error while opening " + name + ": it is a directory");
}

namespace {

// What is wrong with one line of a CSV of numbers; empty when it holds `per_line` of them.
// Values are separated by a comma or by blanks, as the list-directed reader takes them.
std::string csv_numbers_fault(std::string line, int32_t per_line) {
  // std::getline removes only the newline, so a line with a CRLF ending still carries '\r', which
  // would otherwise stick to the last number.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
  std::vector<std::string> cells;
  std::size_t i = 0;
  while (i < line.size() && blank(line[i])) ++i;
  if (i == line.size()) return "is empty";
  // A cell ends at a comma or blank, and blanks around one comma count with it as a single
  // separator. "1, 2 3" gives three cells, "1,,2" gives an empty middle cell that is reported
  // below, and "1,2," gives two, because the loop ends once nothing follows the separator.
  while (i <= line.size()) {
    std::size_t e = i;
    while (e < line.size() && line[e] != ',' && !blank(line[e])) ++e;
    cells.push_back(line.substr(i, e - i));
    while (e < line.size() && blank(line[e])) ++e;
    if (e < line.size() && line[e] == ',') ++e;
    while (e < line.size() && blank(line[e])) ++e;
    if (e >= line.size()) break;
    i = e;
  }
  for (const std::string& c : cells) {
    const char* s = c.c_str();
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    // The empty test is needed because strtod on "" stops at the terminator, just as it does after
    // a full number. For "1.5x" it stops at 'x', so the cell is refused.
    if (c.empty() || *end != '\0') return "'" + c + "' is not a number";
    // strtod accepts "nan" and "inf" and turns an overflowing "1e999" into infinity, so these pass
    // the test above and are caught here.
    if (!std::isfinite(v)) return "'" + c + "' is not a finite number";
  }
  // The count comes last, so a line with both a bad cell and a wrong number of cells is reported
  // for the cell.
  if (static_cast<int32_t>(cells.size()) != per_line)
    return "holds " + std::to_string(cells.size()) + " values";
  return {};
}

}  // namespace

csv_numbers_problem check_csv_numbers_on_rank0(const std::string& name, int32_t per_line) {
  stop_unless_readable_on_rank0(name);
  csv_numbers_problem p;
  if (pe_rank == 0) {
    std::ifstream in(name);
    std::string line;
    // The loop ends at the first faulty line, since p.line then leaves 0; a file without any lines
    // also keeps 0.
    for (int32_t n = 1; p.line == 0 && std::getline(in, line); ++n) {
      if (std::string what = csv_numbers_fault(line, per_line); !what.empty()) {
        p.line = n;
        p.what = std::move(what);
      }
    }
  }
  // The verdict travels as the line number and the text's length and bytes.
  int32_t head[2] = {p.line, static_cast<int32_t>(p.what.size())};
  MPI_Bcast(head, 2, MPI_INT32_T, 0, vork_comm);
  p.line = head[0];
  // Makes room on the receiving ranks before the bytes arrive; on rank 0 the size is already
  // right.
  p.what.resize(static_cast<std::size_t>(head[1]));
  if (head[1] > 0) MPI_Bcast(p.what.data(), head[1], MPI_CHAR, 0, vork_comm);
  return p;
}

}  // namespace vork
