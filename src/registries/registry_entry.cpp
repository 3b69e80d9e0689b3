/*
 * Fills, hands over and releases the content of one registry slot. An initialiser runs begin(),
 * creates its object and ends with finish(), so the kind tag and the allocated flag are set only
 * once the object exists. The typed getters rely on that order: they check the tag alone and then
 * dereference the matching pointer. Releasing returns the slot to its empty state, from which it
 * can be filled again.
 */
#include "registries/registry_entry.hpp"

#include <utility>

#include "common/utils_error.hpp"

namespace vork {

namespace {
std::string entry_name(std::string_view s) {
  // The second trim is needed because the cut can end on a blank: 79 letters, a blank and more
  // text are cut to 80 characters and then trimmed to 79.
  return std::string(trim_trailing(trim_trailing(s).substr(0, REGISTRY_NAME_LEN)));
}
}  // namespace

// Steps 1 to 2 and 4 of every initialiser; the caller then creates the object and calls
// finish() with its tag.
void registry_entry_t::begin(const char* op, std::optional<std::string_view> name) {
  if (allocated_) vork_error(std::string(op) + ": Register entry is already allocated.");
  // The flag is still false after an initialiser that did not reach finish(), so anything it left
  // behind is dropped here before the new name is set.
  free_register();
  if (name.has_value()) name_ = entry_name(*name);
}

void registry_entry_t::finish(const char* type) {
  type_ = type;
  allocated_ = true;
}

void registry_entry_t::init_register_field(dofmap_t& dof, std::string_view name) {
  begin("init_register_field", name);
  field_ = std::make_unique<field_t>();
  // The field gets the trimmed name at full length; only the entry's own name is cut.
  field_->init_external_dof(dof, trim_trailing(name));
  finish("field");
}

void registry_entry_t::init_register_matrix(int32_t nrows, int32_t ncols,
                                            std::optional<std::string_view> name) {
  begin("init_register_matrix", name);
  matrix_ = std::make_unique<matrix_t>();
  matrix_->init(nrows, ncols);
  finish("matrix");
}

void registry_entry_t::init_register_vector(int32_t n, std::optional<std::string_view> name) {
  begin("init_register_vector", name);
  vector_ = std::make_unique<vector_t>();
  vector_->init(n);
  finish("vector");
}

void registry_entry_t::init_register_host_array(int32_t n, std::optional<std::string_view> name) {
  begin("init_register_host_array", name);
  host_array_ = std::make_unique<host_array_t>();
  host_array_->init(n);
  finish("host_array");
}

void registry_entry_t::init_register_device_array(int32_t n, std::optional<std::string_view> name) {
  begin("init_register_device_array", name);
  auto a = std::make_unique<device_array_t>();
  a->init(n);  // stops in a build without a device backend
  device_array_ = std::move(a);
  finish("device_array");
}

void registry_entry_t::init_register_integer_scalar(int32_t value,
                                                    std::optional<std::string_view> name) {
  begin("init_register_integer_scalar", name);
  integer_scalar_ = std::make_unique<int32_t>(value);
  finish("integer_scalar");
}

void registry_entry_t::init_register_real_scalar(double value,
                                                 std::optional<std::string_view> name) {
  begin("init_register_real_scalar", name);
  real_scalar_ = std::make_unique<double>(value);
  finish("real_scalar");
}

void registry_entry_t::free_register() {
  host_array_.reset();  // each object's destructor runs its free()
  device_array_.reset();
  vector_.reset();
  matrix_.reset();
  field_.reset();
  real_scalar_.reset();
  integer_scalar_.reset();
  name_.clear();
  type_.clear();
  allocated_ = false;
}

// Passes the owning pointers across, so the objects stay at their addresses. src must be another
// entry, because the release below would otherwise drop the content to be moved; the move
// assignment checks for that.
void registry_entry_t::move_from_registry_entry(registry_entry_t& src) {
  if (!src.allocated_) return;
  // Checked before anything is released, so a stop here leaves both entries as they were.
  if (src.type_ != "field" && src.type_ != "matrix" && src.type_ != "vector" &&
      src.type_ != "host_array" && src.type_ != "device_array" && src.type_ != "integer_scalar" &&
      src.type_ != "real_scalar") {
    vork_error("move_from_registry_entry: Unsupported registry entry type: " + src.type_);
  }
  free_register();
  name_ = std::move(src.name_);
  type_ = std::move(src.type_);
  allocated_ = true;
  real_scalar_ = std::move(src.real_scalar_);
  integer_scalar_ = std::move(src.integer_scalar_);
  host_array_ = std::move(src.host_array_);
  device_array_ = std::move(src.device_array_);
  vector_ = std::move(src.vector_);
  matrix_ = std::move(src.matrix_);
  field_ = std::move(src.field_);
  // Moved-from strings have unspecified content and the flag of src is still true, so src is
  // cleared explicitly.
  src.free_register();
}

void registry_entry_t::require(const char* op, const char* type) const {
  if (type_ != type) {
    vork_error(std::string("registry_entry::") + op + ": Registry entry is not of type '" + type +
               "'.");
  }
}

// const covers the owning pointer and not the object, so a const entry still gives a reference
// through which the field can be changed.
field_t& registry_entry_t::get_field() const {
  require("get_field", "field");
  return *field_;
}
matrix_t& registry_entry_t::get_matrix() const {
  require("get_matrix", "matrix");
  return *matrix_;
}
vector_t& registry_entry_t::get_vector() const {
  require("get_vector", "vector");
  return *vector_;
}
host_array_t& registry_entry_t::get_host_array() const {
  require("get_host_array", "host_array");
  return *host_array_;
}
device_array_t& registry_entry_t::get_device_array() const {
  require("get_device_array", "device_array");
  return *device_array_;
}
int32_t& registry_entry_t::get_integer_scalar() const {
  require("get_integer_scalar", "integer_scalar");
  return *integer_scalar_;
}
double& registry_entry_t::get_real_scalar() const {
  require("get_real_scalar", "real_scalar");
  return *real_scalar_;
}

}  // namespace vork
