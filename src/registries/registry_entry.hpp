#pragma once
// One slot of the named registry and of the scratch pool: a tagged holder that owns at most
// one object or value of seven kinds, with the name it was registered under. Objects and
// scalar values live in storage of their own, so references handed out stay valid when the
// entry is moved (growth of the table that holds it) until the entry is released.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data_types/device_array.hpp"
#include "data_types/host_array.hpp"
#include "field/field.hpp"
#include "math/matrix.hpp"
#include "math/vector.hpp"

namespace vork {

/// Width to which entry names are cut.
inline constexpr std::size_t REGISTRY_NAME_LEN = 80;

class registry_entry_t {
 public:
  registry_entry_t() = default;
  registry_entry_t(const registry_entry_t&) = delete;
  registry_entry_t& operator=(const registry_entry_t&) = delete;
  /// Moves the content of `o` here (move_from_registry_entry); `o` ends empty.
  registry_entry_t(registry_entry_t&& o) noexcept { move_from_registry_entry(o); }
  registry_entry_t& operator=(registry_entry_t&& o) noexcept {
    if (this != &o) move_from_registry_entry(o);
    return *this;
  }
  ~registry_entry_t() { free_register(); }

  // Initialisers: each stops with "<operation>: Register entry is already allocated." on an
  // entry that holds something. Vectors, matrices and arrays carry no name of their own.
  void init_register_field(dofmap_t& dof, std::string_view name);
  void init_register_matrix(int32_t nrows, int32_t ncols,
                            std::optional<std::string_view> name = std::nullopt);
  void init_register_vector(int32_t n, std::optional<std::string_view> name = std::nullopt);
  void init_register_host_array(int32_t n, std::optional<std::string_view> name = std::nullopt);
  void init_register_device_array(int32_t n, std::optional<std::string_view> name = std::nullopt);
  void init_register_integer_scalar(int32_t value,
                                    std::optional<std::string_view> name = std::nullopt);
  void init_register_real_scalar(double value, std::optional<std::string_view> name = std::nullopt);

  /// Releases what the entry holds; blank name and type. Harmless on an empty entry.
  void free_register();
  /// Takes over the content of `src`, which ends empty; nothing when `src` is empty.
  void move_from_registry_entry(registry_entry_t& src);

  /// The name cut to 80 characters without trailing blanks.
  const std::string& get_name() const { return name_; }
  /// The kind tag ("field", "vector", ...); empty for an empty entry.
  const std::string& get_type() const { return type_; }
  bool is_allocated() const { return allocated_; }

  // Typed getters: each stops with "registry_entry::get_<kind>: Registry entry is not of
  // type '<kind>'." when the entry holds another kind or nothing.
  field_t& get_field() const;
  matrix_t& get_matrix() const;
  vector_t& get_vector() const;
  host_array_t& get_host_array() const;
  device_array_t& get_device_array() const;
  int32_t& get_integer_scalar() const;
  double& get_real_scalar() const;

 private:
  std::string name_;
  std::string type_;
  bool allocated_ = false;
  std::unique_ptr<double> real_scalar_;
  std::unique_ptr<int32_t> integer_scalar_;
  std::unique_ptr<host_array_t> host_array_;
  std::unique_ptr<device_array_t> device_array_;
  std::unique_ptr<vector_t> vector_;
  std::unique_ptr<matrix_t> matrix_;
  std::unique_ptr<field_t> field_;

  void begin(const char* op, std::optional<std::string_view> name);
  void finish(const char* type);
  void require(const char* op, const char* type) const;
};

}  // namespace vork
