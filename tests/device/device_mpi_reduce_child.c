/* Child program in C: declares the reductions and the communicator global as C code sees
 * them, sets the communicator and reduces. With argument "bad" it passes an element size of
 * 2, which must end the program with status 1. */
#include <mpi.h>
#include <stdio.h>
#include <string.h>

void device_mpi_allreduce(void* send, void* recv, int count, int nbytes, int op);
void device_mpi_allreduce_inplace(void* buf, int count, int nbytes, int op);
void vork_comm_wrapper_init(MPI_Comm comm);
extern MPI_Comm VORK_COMM;

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  vork_comm_wrapper_init(MPI_COMM_WORLD);
  if (VORK_COMM != MPI_COMM_WORLD) return 2;
  int rank = 0;
  MPI_Comm_rank(VORK_COMM, &rank);
  if (argc > 1 && strcmp(argv[1], "bad") == 0) {
    double a = 1.0;
    device_mpi_allreduce_inplace(&a, 1, 2, 7);
    return 3; /* not reached */
  }
  double v = rank + 1.0;
  double s = 0.0, mx = 0.0, mn = v;
  device_mpi_allreduce(&v, &s, 1, 8, 0);
  float f = (float)v, fmx = 0.0f;
  device_mpi_allreduce(&f, &fmx, 1, 4, 1);
  mx = fmx;
  device_mpi_allreduce_inplace(&mn, 1, 8, 2);
  /* Rank 0 prints first, then rank 1, in turn. */
  int size = 1;
  MPI_Comm_size(VORK_COMM, &size);
  for (int r = 0; r < size; ++r) {
    if (r == rank) {
      printf("sum %g max %g min %g\n", s, mx, mn);
      fflush(stdout);
    }
    MPI_Barrier(VORK_COMM);
  }
  MPI_Finalize();
  return 0;
}
