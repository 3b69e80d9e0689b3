#pragma once
// An ordered, growable list of boundary conditions applied as one unit. The list refers to
// its conditions and never owns them: they must stay in place while listed, and freeing the
// list leaves them untouched. Every apply visits the conditions in list order and passes the
// time state and the strong flag on unchanged (absent stays absent; a condition takes absent
// as true). Where two conditions mask one point, the later one decides a strong pass. A
// condition appended twice is applied twice. Positions count from 0.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "bc/bc.hpp"

namespace vork {

class bc_list_t {
 public:
  bc_list_t() = default;
  bc_list_t(const bc_list_t&) = delete;
  bc_list_t& operator=(const bc_list_t&) = delete;
  ~bc_list_t() { free(); }

  /// Adds a reference to bc at the end; a full list doubles its capacity first (a capacity
  /// of 0 or below becomes 1).
  void append(bc_t& bc);
  /// Each condition's apply_scalar.
  void apply_scalar_array(double* x, int32_t n, const time_state_t* time = nullptr,
                          std::optional<bool> strong = std::nullopt);
  /// Each condition's apply_vector.
  void apply_vector_array(double* x, double* y, double* z, int32_t n,
                          const time_state_t* time = nullptr,
                          std::optional<bool> strong = std::nullopt);
  /// Each condition's apply_scalar_generic.
  void apply_scalar_field(field_t& x, const time_state_t* time = nullptr,
                          std::optional<bool> strong = std::nullopt,
                          void* strm = glb_cmd_queue);
  /// Each condition's apply_vector_dev.
  void apply_vector_device(void* x_d, void* y_d, void* z_d, const time_state_t* time = nullptr,
                           std::optional<bool> strong = std::nullopt,
                           void* strm = glb_cmd_queue);
  /// Each condition's apply_scalar_dev.
  void apply_scalar_device(void* x_d, const time_state_t* time = nullptr,
                           std::optional<bool> strong = std::nullopt,
                           void* strm = glb_cmd_queue);
  /// Drops every reference; count = capacity = 0. Safe on a list never initialised.
  void free();
  /// The condition at position i; stops with "Index out of bounds in bc_list_get" outside
  /// 0..size()-1.
  bc_t& get(int32_t i) const;
  /// Each condition's apply_vector_generic; fields of two sizes stop the run.
  void apply_vector_field(field_t& x, field_t& y, field_t& z, const time_state_t* time = nullptr,
                          std::optional<bool> strong = std::nullopt,
                          void* strm = glb_cmd_queue);
  /// free(), then room for `capacity` conditions (default 1); count 0.
  void init(std::optional<int32_t> capacity = std::nullopt);
  /// True when no condition has a masked point on this rank. Rank-local: a caller that
  /// branches into a collective on it must reduce over the ranks first. A condition not yet
  /// finalized stops with "bc not finalized, error in bc_list%is_empty".
  bool is_empty() const;
  /// The first condition, in list order, whose zone indices hold zone_index (conditions
  /// without zone indices are skipped); none stops with "Zone index not found in bc_list".
  bc_t& get_by_zone_index(int32_t zone_index) const;
  /// The number of conditions.
  int32_t size() const { return count_; }
  /// The strong flag of the condition at position i (0..size()-1).
  bool strong(int32_t i) const { return get(i).strong; }
  /// The first condition whose name equals `name`, trailing blanks ignored and case kept;
  /// none stops with "Name not found in bc_list".
  bc_t& get_by_name(std::string_view name) const;

  /// The number of entries the list holds before it grows.
  int32_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<bc_ptr_t[]> items_;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

}  // namespace vork
