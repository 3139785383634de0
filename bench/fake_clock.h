// A clock of the benchmarks' own: the module's code linked into this program
// reads time and gettimeofday from here, so a benchmark can run simulated
// minutes in a moment. Off, both pass through to the C library.
#ifndef QV_BENCH_FAKE_CLOCK_H
#define QV_BENCH_FAKE_CLOCK_H

namespace benchclock {

void start(long long micros);
void advanceMicros(long long micros);
void stop();

}  // namespace benchclock

#endif
