// Child program: starts and stops the framework without a case.
#include "common/vork.hpp"

int main() {
  vork::vork_init();
  vork::vork_finalize();
  return 0;
}
