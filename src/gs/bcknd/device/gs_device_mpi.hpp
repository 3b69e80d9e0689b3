#pragma once
// The device-buffer MPI exchange of gather-scatter (VORK_GS_COMM "MPIGPU"). For every peer
// the values of its points are packed by a device kernel into one contiguous piece of a
// device buffer, and MPI is handed the device addresses directly (through device_mpi_*).
// sync_strategy orders packing, sending, receiving and unpacking against the streams: bit
// value 1 packs and sends on per-peer streams, bit value 2 unpacks each message on its
// peer's stream as soon as it has arrived.
//
// This build has no packing or unpacking kernels: where one would run, the run stops with
// "gs_device_mpi: no backend". Set-up completes, obtaining no device memory; receives are
// posted only into a buffer that exists, so the first send stops before any message moves.
#include <mpi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "adt/stack.hpp"
#include "gs/gs_comm.hpp"

namespace vork {

class gs_t;

/// The record of one direction (send or receive).
class gs_device_mpi_buf_t {
public:
  gs_device_mpi_buf_t() = default;
  gs_device_mpi_buf_t(const gs_device_mpi_buf_t&) = delete;
  gs_device_mpi_buf_t& operator=(const gs_device_mpi_buf_t&) = delete;
  ~gs_device_mpi_buf_t() { free(); }

  /// Releases the requests, the peer layout and the device buffers; point_total is kept.
  void free();
  /// One request per rank, the peer layout, zeroed value buffers (one and three
  /// components), and the point numbers on the device; mark_repeats (the receive record)
  /// marks every position of a point listed more than once.
  void init(const std::vector<int32_t>& ranks, const std::vector<stack_i4_t>& point_stacks,
            bool mark_repeats);

  /// Points in the message of each peer position.
  std::vector<int32_t> peer_counts;
  /// Position (from 0) of each peer's first point in the buffers.
  std::vector<int32_t> peer_starts;
  int32_t point_total = 0;
  /// One request per peer position; null until init.
  MPI_Request* requests = nullptr;
  /// point_total doubles: peer i's values at peer_starts[i] ..
  void* values_d = nullptr;
  /// 3 point_total doubles: peer i's block of ncomp peer_counts[i] values after the first
  /// ncomp peer_starts[i].
  void* values3_d = nullptr;
  /// point_total shared point numbers, by buffer position.
  void* points_d = nullptr;
  /// point_total flags: 1 where a receive record's point occurs more than once.
  void* repeated_d = nullptr;
};

class gs_device_mpi_t final : public gs_comm_t {
public:
  ~gs_device_mpi_t() override { free(); }

  /// Releases both records, the rank lists, the per-rank lists and the per-peer handles.
  void free() override;
  /// Rank lists, send record, receive record (repeats marked), one null stream and event
  /// handle per peer position of the longer rank list; strategy 0; vector-capable.
  void init(stack_i4_t& send_ranks_in, stack_i4_t& recv_ranks_in) override;
  void nbsend(double* u, int32_t n, int32_t tag, void* dep_event, void* stream) override;
  /// One receive per receive peer into its piece of the receive buffer; none while that
  /// buffer does not exist.
  void nbrecv(int32_t tag) override;
  void nbwait(double* u, int32_t n, int32_t op, void* stream) override;
  void nbsend_vec(double* u, int32_t n, int32_t ncomp, int32_t tag, void* dep_event,
                  void* stream) override;
  void nbrecv_vec(int32_t tag, int32_t ncomp) override;
  void nbwait_vec(double* u, int32_t n, int32_t ncomp, int32_t op, void* stream) override;

  gs_device_mpi_buf_t send_record;
  gs_device_mpi_buf_t recv_record;
  std::vector<void*> peer_streams;
  std::vector<void*> peer_events;
  /// 0 .. 3: bit value 1 per-peer streams in nbsend, bit value 2 per-peer unpacking in nbwait.
  int32_t sync_strategy = 0;

private:
  // The device kernels of one message set; this build stops in them.
  void pack(void* u_d, void* values_d, void* stream);
  void unpack(void* u_d, void* values_d, int32_t op, void* stream);
  void post_receives(void* buf, int32_t ncomp, int32_t tag);
  void send_all(void* buf, int32_t ncomp, int32_t tag);
};

namespace gs_device_mpi_strtgy {

/// Number of strategies that gather-scatter chooses from (VORK_GS_STRTGY 1 .. 4).
inline constexpr int32_t count = 4;
/// Position (from 0) of the smallest time, the first of equal ones.
int32_t fastest(const double (&times)[count]);
/// The strategy value in binary, at least two digits ("00" .. "11").
std::string bits(int32_t value);

}  // namespace gs_device_mpi_strtgy

/// Chooses comm's synchronisation strategy for the operator gs over npts field points: the
/// value of VORK_GS_STRTGY ("Env. strtgy" line), else the fastest of the four by timing 100
/// operations each on every rank ("Avg. strtgy" line with the mean choice). Collective.
void gs_device_mpi_choose_strategy(gs_t& gs, gs_device_mpi_t& comm, int32_t npts);

}  // namespace vork
