#include "soak_hooks.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netdb.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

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

bool g_clockOn = false;
int64_t g_startUs = 0;
int64_t g_simUs = 0;
bool g_inModule = false;
uint64_t g_allocations = 0;
uint64_t g_frees = 0;
std::map<std::string, std::string>* g_names = nullptr;

int64_t realUs() {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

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
    g_startUs = g_simUs = realUs();
    g_clockOn = true;
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
#endif
}
void advanceClockMs(long ms) { g_simUs += (int64_t)ms * 1000; }
int64_t clockMs() { return (g_simUs - g_startUs) / 1000; }

void resolve(const std::string& name, const std::string& address) {
    if (!g_names) g_names = new std::map<std::string, std::string>;
    (*g_names)[name] = address;
}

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

// The module reads the calendar through these two; everything else in the
// process keeps the real clocks.
extern "C" time_t time(time_t* out) {
    time_t t = g_clockOn ? (time_t)(g_simUs / 1000000) : (time_t)(realUs() / 1000000);
    if (out) *out = t;
    return t;
}

extern "C" int gettimeofday(struct timeval* tv, void*) {
    int64_t us = g_clockOn ? g_simUs : realUs();
    tv->tv_sec = (time_t)(us / 1000000);
    tv->tv_usec = (suseconds_t)(us % 1000000);
    return 0;
}

// Only the names the soak gives resolve; nothing reaches a name service.
extern "C" struct hostent* gethostbyname(const char* name) {
    static struct hostent he;
    static struct in_addr address;
    static char* list[2];
    if (!name || !g_names) return nullptr;
    auto it = g_names->find(name);
    if (it == g_names->end() || inet_pton(AF_INET, it->second.c_str(), &address) != 1) return nullptr;
    list[0] = reinterpret_cast<char*>(&address);
    list[1] = nullptr;
    he.h_name = const_cast<char*>(name);
    he.h_aliases = list + 1;
    he.h_addrtype = AF_INET;
    he.h_length = 4;
    he.h_addr_list = list;
    return &he;
}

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
