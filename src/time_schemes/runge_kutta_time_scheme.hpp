#pragma once
// The Butcher tableau of an explicit Runge-Kutta method of order 1 to 4 (as many stages as
// the order): forward Euler, Heun, the three-stage strong-stability-preserving method and the
// classical fourth-order method. It only stores coefficients; the stage loop belongs to the
// solver that owns the tableau.
#include <cstdint>
#include <vector>

namespace vork {

class runge_kutta_time_scheme_t {
 public:
  runge_kutta_time_scheme_t() = default;
  runge_kutta_time_scheme_t(const runge_kutta_time_scheme_t&) = delete;
  runge_kutta_time_scheme_t& operator=(const runge_kutta_time_scheme_t&) = delete;
  ~runge_kutta_time_scheme_t() { free(); }

  /// free(), then the tableau of `order`; stops with "The time order must be 1 to 4." for
  /// any other order (after sizing the tables, empty for an order of 0 or less).
  void init(int32_t order);
  /// Releases the three tables; the order and the device handles stay.
  void free();

  /// Weight of stage derivative j in stage i (both from 0; i is the row).
  double a_matrix(int32_t i, int32_t j) const { return a_matrix_[i + order_ * j]; }
  /// Weight of stage derivative i in the final combination.
  double b_weights(int32_t i) const { return b_weights_[i]; }
  /// Time of stage i as a fraction of the step.
  double c_nodes(int32_t i) const { return c_nodes_[i]; }
  /// The tables as stored: the stage matrix column by column.
  const double* a_matrix_data() const { return a_matrix_.data(); }
  const double* b_weights_data() const { return b_weights_.data(); }
  const double* c_nodes_data() const { return c_nodes_.data(); }
  int32_t order() const { return order_; }
  /// Sizes of the allocated tables (a_matrix: rows times columns).
  int32_t a_matrix_size() const { return static_cast<int32_t>(a_matrix_.size()); }
  int32_t b_weights_size() const { return static_cast<int32_t>(b_weights_.size()); }
  int32_t c_nodes_size() const { return static_cast<int32_t>(c_nodes_.size()); }

  // Device copies of the tables; null in a build without a device backend.
  void* a_matrix_d = nullptr;
  void* b_weights_d = nullptr;
  void* c_nodes_d = nullptr;

 private:
  std::vector<double> a_matrix_;  // order x order, column-major
  std::vector<double> b_weights_;
  std::vector<double> c_nodes_;
  int32_t order_ = 0;

  double& a(int32_t i, int32_t j) { return a_matrix_[i + order_ * j]; }
};

}  // namespace vork
