#pragma once
// Points of a mesh: a global id and three coordinates. Equality and ordering compare
// coordinates with the absolute tolerance 2^-52 and ignore ids.
#include <array>
#include <cstdint>
#include <optional>

namespace vork {

/// Anything with a global id; -1 until set.
class entity_t {
public:
  int32_t id() const { return id_; }
  void set_id(int32_t id) { id_ = id; }

protected:
  int32_t id_ = -1;
};

/// A vertex: global id and coordinates x, y, z. Trivially copyable.
class point_t : public entity_t {
public:
  std::array<double, 3> x{0.0, 0.0, 0.0};

  point_t() = default;
  point_t(double x1, double x2, double x3, std::optional<int32_t> id = std::nullopt) {
    init_xyz(x1, x2, x3, id);
  }

  /// Sets the id (-1 when absent), then the coordinates.
  void init_xyz(double x1, double x2, double x3, std::optional<int32_t> id = std::nullopt);
  /// As init_xyz with the coordinates taken from xyz[0..2].
  void init_array(const double* xyz, std::optional<int32_t> id = std::nullopt);
  /// Copies xyz[0..2] into the coordinates; the id stays.
  void assign(const double* xyz);

  /// sqrt((dx*dx + dy*dy) + dz*dz).
  double dist(const point_t& q) const;
  /// Coordinate-wise sum, difference and scaling; the result has id -1.
  point_t add(const point_t& q) const;
  point_t sub(const point_t& q) const;
  point_t scalar_mult(double a) const;
  /// m * this with m 3x3 stored column by column (m(i,j) at m[i + 3*j]); id -1.
  point_t mat_mult(const double* m) const;

  /// Every coordinate pair within 2^-52 (strict, absolute); ids ignored.
  bool eq(const point_t& q) const;
  bool ne(const point_t& q) const { return !eq(q); }
  /// Lexicographic on (x, y, z), a coordinate counting as equal when within 2^-52.
  bool lt(const point_t& q) const;
  /// The negation of lt: true also for equal points (greater-or-equal).
  bool gt(const point_t& q) const { return !lt(q); }

  bool operator==(const point_t& q) const { return eq(q); }
  bool operator!=(const point_t& q) const { return ne(q); }
  point_t operator+(const point_t& q) const { return add(q); }
  point_t operator-(const point_t& q) const { return sub(q); }
  point_t operator*(double a) const { return scalar_mult(a); }
};

/// A non-owning reference to a point held by a container.
struct point_ptr {
  point_t* p = nullptr;
};

}  // namespace vork
