/* All-reduces over the framework's communicator (VORK_COMM) for code with C linkage, in
 * particular device-side code: buffers are raw addresses, which a device-aware MPI may take
 * as device addresses. nbytes selects the element type (8 double, 4 float), op the
 * reduction (0 sum, 1 maximum, 2 minimum). Any other nbytes or op writes a line to standard
 * error and ends the process with status 1 (no MPI abort). Collective over VORK_COMM. */
#ifndef VORK_DEVICE_MPI_REDUCE_HPP
#define VORK_DEVICE_MPI_REDUCE_HPP

#ifdef __cplusplus
extern "C" {
#endif

/* recv = the reduction of count elements of send over all ranks. */
void device_mpi_allreduce(void* send, void* recv, int count, int nbytes, int op);
/* buf = the reduction of count elements of buf over all ranks. */
void device_mpi_allreduce_inplace(void* buf, int count, int nbytes, int op);

#ifdef __cplusplus
}
#endif

#endif
