/*
 * Fills the Runge-Kutta tables for one to four stages: stage matrix, weights and nodes. init
 * rebuilds the host arrays from zeros and then refreshes whichever device copies exist; a null
 * device pointer skips that copy.
 */
#include "time_schemes/runge_kutta_time_scheme.hpp"

#include <cstddef>

#include "common/utils_error.hpp"
#include "device/device.hpp"

namespace vork {

void runge_kutta_time_scheme_t::init(int32_t order) {
  free();
  order_ = order;
  // A negative order cast directly would become a huge size; clamping to 0 lets it reach the error
  // in the default case.
  const std::size_t n = order > 0 ? static_cast<std::size_t>(order) : 0;
  a_matrix_.assign(n * n, 0.0);
  b_weights_.assign(n, 0.0);
  c_nodes_.assign(n, 0.0);
  switch (order) {
    case 1:  // forward Euler
      b_weights_ = {1.0};
      c_nodes_ = {0.0};
      break;
    case 2:  // Heun
      a(1, 0) = 1.0;
      b_weights_ = {0.5, 0.5};
      c_nodes_ = {0.0, 1.0};
      break;
    case 3:  // three-stage strong-stability-preserving
      a(1, 0) = 1.0;
      a(2, 0) = 0.25;
      a(2, 1) = 0.25;
      // The weights 1/6, 1/6 and 2/3 sum to 1, and each node is its matrix row's sum: 0.25 + 0.25
      // = 0.5 for the last stage.
      b_weights_ = {0.16666666666666666, 0.16666666666666666, 0.6666666666666666};
      c_nodes_ = {0.0, 1.0, 0.5};
      break;
    case 4:  // classical fourth order
      a(1, 0) = 0.5;
      a(2, 1) = 0.5;
      a(3, 2) = 1.0;
      b_weights_ = {0.16666666666666666, 0.3333333333333333, 0.3333333333333333,
                    0.16666666666666666};
      c_nodes_ = {0.0, 0.5, 0.5, 1.0};
      break;
    default:
      vork_error("The time order must be 1 to 4.");
  }
  if (a_matrix_d != nullptr)
    device_memcpy(a_matrix_.data(), a_matrix_d, order * order, HOST_TO_DEVICE, false);
  if (b_weights_d != nullptr)
    device_memcpy(b_weights_.data(), b_weights_d, order, HOST_TO_DEVICE, false);
  if (c_nodes_d != nullptr) device_memcpy(c_nodes_.data(), c_nodes_d, order, HOST_TO_DEVICE, false);
}

// Releases the host tables only; order_ and the device pointers are untouched.
void runge_kutta_time_scheme_t::free() {
  a_matrix_.clear();
  a_matrix_.shrink_to_fit();
  b_weights_.clear();
  b_weights_.shrink_to_fit();
  c_nodes_.clear();
  c_nodes_.shrink_to_fit();
}

}  // namespace vork
