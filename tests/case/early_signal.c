/* A shared library of the signal-moments child: its constructor raises the signal
   VORK_TEST_STOP_SIGNAL names when VORK_TEST_STOP_STEP is "library_init", as the libraries
   start at the program's load (after UCX's start-up code has put its handler in place, before
   the program's own start-up code). */
#include <signal.h>
#include <stdlib.h>
#include <string.h>

__attribute__((constructor)) static void raise_at_library_init(void) {
  const char* moment = getenv("VORK_TEST_STOP_STEP");
  const char* name = getenv("VORK_TEST_STOP_SIGNAL");
  if (moment == NULL || name == NULL || strcmp(moment, "library_init") != 0) return;
  const int sig = strcmp(name, "HUP") == 0    ? SIGHUP
                  : strcmp(name, "INT") == 0  ? SIGINT
                  : strcmp(name, "TERM") == 0 ? SIGTERM
                  : strcmp(name, "USR1") == 0 ? SIGUSR1
                                              : 0;
  if (sig != 0) raise(sig);
}

/* Called by the child, so that the linker keeps the library among its needs. */
void early_signal_linked(void) {}
