#include "soak_hooks.h"

#include <malloc.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include "module_clock.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator reports through these; its header is not
// always installed beside the compiler.
extern "C" {
size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
}
#endif

namespace {

int64_t g_simMs = 0;
bool g_inModule = false;
uint64_t g_allocations = 0;
uint64_t g_frees = 0;

#if defined(__SANITIZE_ADDRESS__)
void onMalloc(const volatile void*, size_t) {
    if (g_inModule) ++g_allocations;
}
void onFree(const volatile void*) {
    if (g_inModule) ++g_frees;
}
#endif

}  // namespace

namespace soak {

void startClock() {
    g_simMs = 0;
    qvhost::holdClock();
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
#endif
}
void advanceClockMs(long ms) {
    g_simMs += ms;
    qvhost::stepClockMs(ms);
}
int64_t clockMs() { return g_simMs; }

void enterModule() { g_inModule = true; }
void leaveModule() { g_inModule = false; }

HeapFigures heap() {
#if defined(__SANITIZE_ADDRESS__)
    size_t inUse = __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 m = mallinfo2();
    size_t inUse = m.uordblks + m.hblkhd;
#endif
    return {g_allocations, g_frees, inUse};
}

size_t residentBytes() {
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long pages = 0, resident = 0;
    if (fscanf(f, "%lu %lu", &pages, &resident) != 2) resident = 0;
    fclose(f);
    return (size_t)resident * (size_t)sysconf(_SC_PAGESIZE);
}

int64_t realNs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

}  // namespace soak

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    if (g_inModule) ++g_allocations;
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
    if (g_inModule) ++g_allocations;
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
    if (g_inModule) ++g_allocations;
    return __libc_realloc(p, n);
}
void free(void* p) {
    if (g_inModule && p) ++g_frees;
    __libc_free(p);
}
}
#endif
