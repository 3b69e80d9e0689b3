#pragma once
// One integer per local element of a mesh (for instance the rank owning each element), under
// a name of up to 80 characters. Callers write the entries directly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vork {

class mesh_t;

/// Width to which mesh field names are cut.
inline constexpr std::size_t MESH_FIELD_NAME_LEN = 80;

class mesh_fld_t {
 public:
  /// free(), then nelv zero entries for `msh`, named "MeshField" unless a name is given.
  void init(mesh_t& msh, std::optional<std::string_view> name = std::nullopt);
  /// Releases the entries and lets go of the mesh; the name stays.
  void free();

  bool allocated() const { return allocated_; }
  int32_t size() const { return static_cast<int32_t>(data_.size()); }
  int32_t* data() { return data_.data(); }
  const int32_t* data() const { return data_.data(); }
  int32_t& operator[](int32_t e) { return data_[e]; }
  int32_t operator[](int32_t e) const { return data_[e]; }
  mesh_t* msh() const { return msh_; }
  /// The name without trailing blanks.
  const std::string& name() const { return name_; }

 private:
  std::vector<int32_t> data_;
  bool allocated_ = false;
  mesh_t* msh_ = nullptr;
  std::string name_;
};

}  // namespace vork
