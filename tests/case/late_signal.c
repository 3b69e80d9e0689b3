/* A shared library the signal-moments child loads as MPI shuts down: its destructor raises the
   signal the child armed it with, among the last destructors of the exit (loaded last and
   needing nothing but the C library, it is finalized after MPI's and UCX's). */
#include <signal.h>

static int armed = 0;

void late_signal_arm(int sig) { armed = sig; }

__attribute__((destructor)) static void raise_at_library_fini(void) {
  if (armed != 0) raise(armed);
}
