#pragma once
// Keeps BLAS on one thread in the tests that go through dgemm, so results do not depend on
// the thread count. OpenBLAS reads OPENBLAS_NUM_THREADS when it is loaded, before any test
// code runs, so the variable is set for child processes and the thread count set directly
// when the library offers the call.
#include <cstdlib>

extern "C" void openblas_set_num_threads(int) __attribute__((weak));

namespace vork::test {

inline bool blas_single_thread() {
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  if (openblas_set_num_threads != nullptr) openblas_set_num_threads(1);
  return true;
}

}  // namespace vork::test
