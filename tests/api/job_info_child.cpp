// Child program: the C interface's job information asked for before anything started MPI.
#include <cstdio>

#include "api/vork.h"

int main() {
  vork_job_info();
  std::puts("returned");
  return 0;
}
