#pragma once
// Runs a function in a forked child with the default fatal handler and captures its
// standard output, standard error and exit status. The child touches no MPI.
#include <functional>
#include <string>

namespace vork::test {

struct child_result {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string out;
  std::string err;
};

child_result run_in_child(const std::function<void()>& body);

}  // namespace vork::test
