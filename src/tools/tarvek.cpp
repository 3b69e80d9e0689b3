// The mesh tool: tarvek input.vmsh output.vmsh "(1,2),(3,4)" [--tol=value]
#include <string>
#include <vector>

#include "tools/tarvek_run.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return vork::tarvek_main(args);
}
