#pragma once
// Base of every file format: the file name, the output counter of a numbered series with
// its start value, the serial and overwrite flags, the numbered name and the collective
// existence check. Formats derive from generic_file_t directly.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace vork {

/// Longest file name held; longer names are cut (and an output's claim refuses them).
inline constexpr std::size_t FILE_NAME_LEN = 1024;

/// A reference to the caller's data object of any type, handed to a format's read or write.
/// A format asks for the exact (dynamic) type it accepts with `get<T>()`.
class data_ref_t {
 public:
  template <class T>
  requires(!std::is_same_v<std::remove_cv_t<T>, data_ref_t>) data_ref_t(T& obj)
  noexcept  // NOLINT: implicit, so call sites pass the object itself
      : type_(&typeid(obj)), const_(std::is_const_v<T>) {
    if constexpr (std::is_polymorphic_v<T>)
      ptr_ = dynamic_cast<const void*>(std::addressof(obj));
    else
      ptr_ = static_cast<const void*>(std::addressof(obj));
  }

  /// The object when its dynamic type is exactly T (a const object only as `const T`);
  /// null otherwise.
  template <class T>
  T* get() const noexcept {
    if (*type_ != typeid(T) || (const_ && !std::is_const_v<T>)) return nullptr;
    return static_cast<T*>(const_cast<void*>(ptr_));
  }

 private:
  const void* ptr_ = nullptr;
  const std::type_info* type_;
  bool const_;
};

/// The five decimal digits of a file counter for the name of the series `fname`. A counter
/// outside 0..99999 does not fit and would give every later file the same name, so it stops
/// the run instead. Every numbered format names its files through this.
std::string file_counter_digits(int32_t counter, std::string_view fname);

/// The output precision option of a format: 8 (double) gives true, 4 (single) false; any
/// other value stops with "Invalid precision".
bool dp_precision_of(int32_t precision);

class generic_file_t {
 public:
  generic_file_t() = default;
  virtual ~generic_file_t() = default;

  /// A new object of the same concrete type with all fields copied.
  virtual std::unique_ptr<generic_file_t> clone() const = 0;

  /// Stops with "File does not exist: <name>" when the file of `get_fname` is missing.
  /// Not serial: rank 0 asks and broadcasts its answer (collective over vork_comm).
  void check_exists() const;
  int32_t get_counter() const { return counter_; }
  /// The name given to init, without counter.
  std::string get_base_fname() const { return fname_; }
  /// The name of the current file: the stored name, with the counter before its suffix
  /// when numbered (run.csv, counter 7: run00007.csv).
  virtual std::string get_fname() const;
  /// -1 becomes the start counter; any other counter grows by one.
  void increment_counter();
  int32_t get_start_counter() const { return start_counter_; }
  /// Stores the name (cut to 1024 characters) and makes the file unnumbered.
  void init(std::string_view fname);
  /// The name of the next output; the base gives `get_fname`.
  virtual std::string get_next_output_fname() const;
  /// Every file the next output makes, under its final name and under the temporary name it
  /// is written as first: the base gives `get_next_output_fname` alone.
  virtual std::vector<std::string> get_next_output_fnames() const {
    return {get_next_output_fname()};
  }
  /// Whether the name given to init was longer than FILE_NAME_LEN, and so cut.
  bool fname_cut() const { return fname_cut_; }
  /// `data` must be of a type the format accepts.
  virtual void read(data_ref_t data) = 0;
  /// Stores the first counter of a series; the current counter stays as it is.
  void set_start_counter(int32_t n) { start_counter_ = n; }
  virtual void write(data_ref_t data, std::optional<double> t = std::nullopt) = 0;
  /// The base warns "No set_overwrite defined for <suffix> yet" and changes nothing.
  virtual void set_overwrite(bool overwrite);
  void set_counter(int32_t n) { counter_ = n; }

  bool serial() const { return serial_; }
  void set_serial(bool serial) { serial_ = serial; }
  bool overwrite() const { return overwrite_; }
  /// The suffix of `get_fname` as warnings name it (at most 80 characters, trimmed).
  std::string message_suffix() const;

 protected:
  generic_file_t(const generic_file_t&) = default;
  generic_file_t& operator=(const generic_file_t&) = default;

  std::string fname_;  // trailing blanks removed
  bool fname_cut_ = false;
  int32_t counter_ = -1;
  int32_t start_counter_ = 0;
  bool serial_ = false;
  bool overwrite_ = false;
};

}  // namespace vork
