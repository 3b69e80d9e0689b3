#include "gs/gather_scatter.hpp"

namespace vork {

namespace {
template <class T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}
}  // namespace

void gs_t::free() {
  dofmap = nullptr;
  release(local_values);
  release(local_points);
  release(local_indices);
  release(local_run_len);
  release(local_run_off);
  release(shared_values);
  release(shared_values3);
  release(shared_points);
  release(shared_indices);
  release(shared_run_len);
  release(shared_run_off);
  local_count = 0;
  shared_count = 0;
  local_run_count = 0;
  shared_run_count = 0;
  local_tail_start = 0;
  shared_tail_start = 0;
  shared_id_table.free();
  if (bcknd) {
    bcknd->free();
    bcknd.reset();
  }
  if (comm) {
    comm->free();
    comm.reset();
  }
}

}  // namespace vork
