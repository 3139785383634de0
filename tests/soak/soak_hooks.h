// What the soak reads from below the module: a simulated clock that the
// module's calendar readings follow, and the heap allocations made while
// the module runs.
#ifndef QV_SOAK_HOOKS_H
#define QV_SOAK_HOOKS_H

#include <stddef.h>
#include <stdint.h>


namespace soak {

// Holds the module's clock (qvhost's, see module_clock.h) at the real time
// now; from then on it moves only by advanceClockMs.
void startClock();
void advanceClockMs(long ms);
int64_t clockMs();  // simulated milliseconds since startClock()

// Counting is on only between enter() and leave(), around module calls.
void enterModule();
void leaveModule();
struct HeapFigures {
    uint64_t allocations;  // made inside the module since the start
    uint64_t frees;        // ... and given back there
    size_t inUse;          // bytes the process holds on its heap now
};
HeapFigures heap();
size_t residentBytes();

// The real monotonic clock in nanoseconds, for frame costs.
int64_t realNs();
// The calling thread's CPU time in nanoseconds: the module's own cost,
// whatever else the machine runs meanwhile.
int64_t threadCpuNs();

// The files the module opened for writing, appended to on a descriptor
// opened before, replaced by a rename, removed or made since the last call,
// as " wrote NAME", " appended NAME", " replaced NAME" and the like
// (the last part of each path); at most the first 24 of them in a frame.
const char* fileOpsSince(char* out, size_t size);

}  // namespace soak

#endif
