// Counts heap allocations made while counting is on, so a benchmark can
// report what a code path allocates.
#ifndef QV_BENCH_ALLOC_COUNTER_H
#define QV_BENCH_ALLOC_COUNTER_H

#include <stddef.h>

namespace alloccount {
void start();
size_t stop();  // allocations since start()
}  // namespace alloccount

#endif
