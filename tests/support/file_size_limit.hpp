#pragma once
// A real write failure without a full disk: the process's file size limit (RLIMIT_FSIZE) makes
// every write past `bytes` of any file fail with EFBIG ("File too large"), after a short write
// up to the limit, as a disk that fills up mid-write does. SIGXFSZ is ignored meanwhile.
#include <signal.h>
#include <sys/resource.h>

namespace vork::test {

class file_size_limit_t {
 public:
  explicit file_size_limit_t(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lim = saved_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  file_size_limit_t(const file_size_limit_t&) = delete;
  file_size_limit_t& operator=(const file_size_limit_t&) = delete;
  ~file_size_limit_t() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = SIG_DFL;
};

}  // namespace vork::test
