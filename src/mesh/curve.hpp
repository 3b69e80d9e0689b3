#pragma once
// Curve data of curved elements: per element a curve type and five parameters for each of the
// 12 edges of a hexahedron (the first 4 of a quadrilateral). Records are collected on a stack
// while a mesh is read and copied into a plain array at finalize. Types and parameters are not
// interpreted here.
#include <cstdint>
#include <optional>
#include <vector>

#include "adt/stack.hpp"

namespace vork {

/// The curve record of one element. curve_data[k] holds the five parameters of edge k, one
/// edge's values together: the layout of the mesh file record, copied byte for byte.
struct struct_curve_t {
  double curve_data[12][5];
  int32_t curve_type[12];  // 0: straight edge
  int32_t el_idx;          // local element index, from 0
};

using stack_curve_t = stack_t<struct_curve_t>;

class curve_t {
public:
  /// After finalize: the records in the order added.
  std::vector<struct_curve_t> curve_el;
  /// Collects records until finalize.
  stack_curve_t scratch;
  /// Number of records after finalize; 0 before.
  int32_t size = 0;
  bool finalized = false;

  curve_t() = default;
  curve_t(const curve_t&) = delete;
  curve_t& operator=(const curve_t&) = delete;
  ~curve_t() { free(); }

  /// Adds the record of element el; stops with "Zone already finalized" after finalize.
  void add_element(int32_t el, const double (&curve_data)[12][5],
                   const int32_t (&curve_type)[12]);
  /// Releases everything: size 0, not finalized; safe when never initialised.
  void free();
  /// Frees, then sets up the stack with the capacity (the stack's default when absent).
  void init(std::optional<int32_t> capacity = std::nullopt);
  /// Copies the records into curve_el; nothing happens when already finalized.
  void finalize();
};

}  // namespace vork
