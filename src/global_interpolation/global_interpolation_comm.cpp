/*
 * Moves doubles between ranks along position lists: init_dofs makes them empty, the caller fills
 * send_dof and recv_dof, init sizes the buffers from them, and sendrecv can then run repeatedly.
 * Buffer i belongs to the rank at entry i of send_pe or recv_pe, and that rank selects the
 * position list. Values travel without their positions, so both sides must list matching entries
 * in the same order.
 */
#include "global_interpolation/global_interpolation_comm.hpp"

#include "comm/comm.hpp"

namespace vork {

int64_t glb_intrp_comm_mpi_calls = 0;

namespace {
std::vector<int32_t> items_of(const stack_i4_t& s) {
  return {s.data(), s.data() + s.size()};
}
}  // namespace

void glb_intrp_comm_t::init_dofs(std::optional<int32_t> size) {
  free_dofs();
  // The qualifier is needed because the member pe_size hides the namespace variable.
  pe_size = size.value_or(vork::pe_size);
  send_dof.resize(static_cast<std::size_t>(pe_size));
  recv_dof.resize(static_cast<std::size_t>(pe_size));
  for (auto& s : send_dof) s.init();
  for (auto& s : recv_dof) s.init();
}

void glb_intrp_comm_t::free_dofs() {
  send_dof.clear();
  recv_dof.clear();
}

void glb_intrp_comm_t::init_order(const stack_i4_t& send_ranks, const stack_i4_t& recv_ranks) {
  send_pe = items_of(send_ranks);
  recv_pe = items_of(recv_ranks);
}

void glb_intrp_comm_t::free_order() {
  send_pe.clear();
  recv_pe.clear();
}

void glb_intrp_comm_t::init(const stack_i4_t& send_ranks, const stack_i4_t& recv_ranks,
                            std::optional<MPI_Comm> c) {
  comm = c.value_or(vork_comm);
  init_order(send_ranks, recv_ranks);
  send_buf.assign(send_pe.size(), glb_intrp_comm_buf_t{});
  for (std::size_t i = 0; i < send_pe.size(); ++i) {
    // sendrecv packs by the list's length at that moment, so positions added after init would run
    // past this buffer. A listed rank with an empty list still gets a zero-length message.
    send_buf[i].data.resize(static_cast<std::size_t>(send_dof[send_pe[i]].size()));
  }
  recv_buf.assign(recv_pe.size(), glb_intrp_comm_buf_t{});
  for (std::size_t i = 0; i < recv_pe.size(); ++i) {
    recv_buf[i].data.resize(static_cast<std::size_t>(recv_dof[recv_pe[i]].size()));
  }
}

void glb_intrp_comm_t::sendrecv(const double* x, double* y, int32_t /*n*/, int32_t /*m*/) {
  for (std::size_t i = 0; i < recv_pe.size(); ++i) {
    glb_intrp_comm_buf_t& b = recv_buf[i];
    MPI_Irecv(b.data.data(), static_cast<int>(b.data.size()), MPI_DOUBLE, recv_pe[i], 0, comm,
              &b.request);
    ++glb_intrp_comm_mpi_calls;
    b.flag = false;
  }
  for (std::size_t i = 0; i < send_pe.size(); ++i) {
    glb_intrp_comm_buf_t& b = send_buf[i];
    const stack_i4_t& dof = send_dof[send_pe[i]];
    const int32_t* pos = dof.data();
    const int32_t cnt = dof.size();
    // With positions 4, 0 the message is x[4], x[0].
    for (int32_t j = 0; j < cnt; ++j) b.data[j] = x[pos[j]];
    MPI_Isend(b.data.data(), cnt, MPI_DOUBLE, send_pe[i], 0, comm, &b.request);
    ++glb_intrp_comm_mpi_calls;
    b.flag = false;
  }
  wait_all(true, y);
}

void glb_intrp_comm_t::nbwait_no_op() { wait_all(false, nullptr); }

void glb_intrp_comm_t::wait_all(bool unpack, double* y) {
  // Receives first, each unpacked as soon as a sweep finds it complete.
  auto remaining = static_cast<int64_t>(recv_buf.size());
  // Every record must enter with its flag false: one already true is skipped without lowering the
  // count, and the loop would never end.
  while (remaining > 0) {
    for (std::size_t i = 0; i < recv_buf.size(); ++i) {
      glb_intrp_comm_buf_t& b = recv_buf[i];
      if (b.flag) continue;
      int done = 0;
      MPI_Test(&b.request, &done, &b.status);
      ++glb_intrp_comm_mpi_calls;
      if (done == 0) continue;
      b.flag = true;
      --remaining;
      if (unpack) {
        const stack_i4_t& dof = recv_dof[recv_pe[i]];
        const int32_t* pos = dof.data();
        // Unpacking follows completion, so a position listed for two ranks keeps the value
        // unpacked last.
        for (int32_t j = 0; j < dof.size(); ++j) y[pos[j]] = b.data[j];
      }
    }
  }
  remaining = static_cast<int64_t>(send_buf.size());
  while (remaining > 0) {
    for (glb_intrp_comm_buf_t& b : send_buf) {
      if (b.flag) continue;
      int done = 0;
      MPI_Test(&b.request, &done, MPI_STATUS_IGNORE);
      ++glb_intrp_comm_mpi_calls;
      if (done == 0) continue;
      b.flag = true;
      --remaining;
    }
  }
}

void glb_intrp_comm_t::free() {
  // No exchange may be pending here, since MPI would still be using these buffers.
  send_buf.clear();
  recv_buf.clear();
  free_order();
  free_dofs();
}

}  // namespace vork
