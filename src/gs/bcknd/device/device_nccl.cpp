#include "gs/bcknd/device/device_nccl.hpp"

#include <cstdio>
#include <cstdlib>

extern "C" {

void device_nccl_sendrecv(void* /*sbuf*/, int32_t /*soffset*/, int32_t /*send_count*/,
                          int32_t /*send_rank*/, void* /*rbuf*/, int32_t /*roffset*/,
                          int32_t /*recv_count*/, int32_t /*recv_rank*/, int32_t /*elem_size*/,
                          void* /*stream*/) {
  std::fputs("gs/bcknd/device/device_nccl: Vork was not built with NCCL support\n", stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

}
