#pragma once
// The paired device-buffer send and receive of the NCCL exchange of gather-scatter. Counts,
// byte offsets and ranks are 4-byte integers.
#include <cstdint>

extern "C" {

/// Sends `send_count` elements of `elem_size` bytes from sbuf + soffset to `send_rank` and
/// receives `recv_count` into rbuf + roffset from `recv_rank` on the stream. This build has
/// no NCCL: it writes "gs/bcknd/device/device_nccl: Vork was not built with NCCL support"
/// to standard error and ends the process with status 1, without any clean-up.
[[noreturn]] void device_nccl_sendrecv(void* sbuf, int32_t soffset, int32_t send_count,
                                       int32_t send_rank, void* rbuf, int32_t roffset,
                                       int32_t recv_count, int32_t recv_rank, int32_t elem_size,
                                       void* stream);
}
