/*
 * Stands between the module and the C library: the file and heap functions defined here do their
 * bookkeeping and then pass the call on to the real ones. Heap counts and file notes are taken
 * only while the flag set by enterModule is up, but the names of open descriptors are kept at all
 * times, so a later write can be traced to its file. Notes gather in a fixed table until
 * fileOpsSince prints and empties it. The simulated clock is separate from this and moves together
 * with qvhost's.
 */
#include "soak_hooks.h"

#include <dlfcn.h>
#include <malloc.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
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

// The module's file operations of the current frame.
struct FileOp {
    const char* verb;
    char name[48];
};
FileOp g_ops[24];
// The names of the descriptors opened to append to, and of those opened
// to write over, which may be kept open for later frames' writes.
constexpr int kAppendFds = 256;
// Indexed by descriptor number; an empty name means that writes to the descriptor are not noted.
char g_appendNames[kAppendFds][48];
char g_writeNames[kAppendFds][48];
int g_opCount = 0;
int g_opsDropped = 0;

const char* lastPart(const char* path) {
    const char* slash = path ? strrchr(path, '/') : nullptr;
    return slash ? slash + 1 : path ? path : "";
}

bool notedInFrame(const char* verb, const char* name) {
    for (int i = 0; i < g_opCount; ++i)
        if (strcmp(g_ops[i].verb, verb) == 0 && strcmp(g_ops[i].name, name) == 0) return true;
    return false;
}

void noteFileOp(const char* verb, const char* path) {
    if (!g_inModule) return;
    if (g_opCount == (int)(sizeof g_ops / sizeof g_ops[0])) {
        ++g_opsDropped;
        return;
    }
    FileOp& op = g_ops[g_opCount++];
    // Only the pointer is kept, so a verb must be a string that outlives the table, as the
    // literals passed here do. The name is copied, because the caller's path may not last.
    op.verb = verb;
    snprintf(op.name, sizeof op.name, "%s", lastPart(path));
}

template <typename F>
F nextSymbol(const char* name) {
    // RTLD_NEXT looks past this program's own definition; a plain lookup could find the wrapper
    // again and recurse.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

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

// A plain flag, not a depth: one leaveModule ends the counting however many enters came before.
void enterModule() { g_inModule = true; }
void leaveModule() { g_inModule = false; }

HeapFigures heap() {
#if defined(__SANITIZE_ADDRESS__)
    size_t inUse = __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 m = mallinfo2();
    // Large blocks that malloc maps on their own appear only in hblkhd, so both figures are
    // needed.
    size_t inUse = m.uordblks + m.hblkhd;
#endif
    return {g_allocations, g_frees, inUse};
}

size_t residentBytes() {
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long pages = 0, resident = 0;
    // The second field is the resident size in pages; the first is read only to reach it.
    if (fscanf(f, "%lu %lu", &pages, &resident) != 2) resident = 0;
    fclose(f);
    return (size_t)resident * (size_t)sysconf(_SC_PAGESIZE);
}

int64_t realNs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

int64_t threadCpuNs() {
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

const char* fileOpsSince(char* out, size_t size) {
    size_t at = 0;
    // Written before any size check, so the buffer must hold at least one byte.
    out[0] = 0;
    for (int i = 0; i < g_opCount && at < size; ++i) {
        const FileOp& op = g_ops[i];
        int n = snprintf(out + at, size - at, " %s %s", op.verb, op.name);
        // snprintf returns the length it wanted, so a cut entry pushes the position past the end
        // and stops the loop. With size 16, " wrote a.txt" takes 12, then " replaced b.txt" wants
        // 15: the position becomes 27 and the text ends after 15 characters.
        if (n > 0) at += (size_t)n;
    }
    if (g_opsDropped && at < size) snprintf(out + at, size - at, " and %d more", g_opsDropped);
    g_opCount = 0;
    g_opsDropped = 0;
    return out;
}

}  // namespace soak

// The module reaches its files through these; the soak notes what a frame
// did to them. O_WRONLY, O_RDWR, O_CREAT: fcntl.h's values on Linux.
extern "C" {
int open(const char* path, int flags, ...) {
    static auto real = nextSymbol<int (*)(const char*, int, ...)>("open");
    va_list ap;
    va_start(ap, flags);
    // The mode argument is read only with O_CREAT, since callers may leave it out otherwise.
    unsigned mode = (flags & 0100) ? va_arg(ap, unsigned) : 0;
    va_end(ap);
    if (flags & (01 | 02 | 0100)) noteFileOp("wrote", path);
    int fd = real(path, flags, mode);
    // O_APPEND: a journal, which stays open and is written to directly.
    if (fd >= 0 && fd < kAppendFds) {
        const bool writes = (flags & (01 | 02)) != 0;
        // Both slots are rewritten at each successful open, which clears a name left from the
        // number's earlier use. Flags 02001 fill the append slot, 0102 the write slot.
        snprintf(g_appendNames[fd], sizeof g_appendNames[fd], "%s", (flags & 02000) ? lastPart(path) : "");
        snprintf(g_writeNames[fd], sizeof g_writeNames[fd], "%s", writes && !(flags & 02000) ? lastPart(path) : "");
    }
    return fd;
}
// A file written over on a descriptor opened in an earlier frame is noted
// as one opened in this frame is.
ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    static auto real = nextSymbol<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (fd >= 0 && fd < kAppendFds && g_writeNames[fd][0] && !notedInFrame("wrote", g_writeNames[fd]))
        noteFileOp("wrote", g_writeNames[fd]);
    return real(fd, buf, n, at);
}
ssize_t write(int fd, const void* buf, size_t n) {
    static auto real = nextSymbol<ssize_t (*)(int, const void*, size_t)>("write");
    // Each write adds an entry, unlike pwrite, which notes a name once.
    if (fd >= 0 && fd < kAppendFds && g_appendNames[fd][0]) noteFileOp("appended", g_appendNames[fd]);
    return real(fd, buf, n);
}
int close(int fd) {
    static auto real = nextSymbol<int (*)(int)>("close");
    // Cleared before the real close, after which another thread may be given the same number.
    if (fd >= 0 && fd < kAppendFds) g_appendNames[fd][0] = g_writeNames[fd][0] = 0;
    return real(fd);
}
int rename(const char* from, const char* to) {
    static auto real = nextSymbol<int (*)(const char*, const char*)>("rename");
    // The module renames only its temporary files over their targets.
    (void)from;
    noteFileOp("replaced", to);
    return real(from, to);
}
int unlink(const char* path) {
    static auto real = nextSymbol<int (*)(const char*)>("unlink");
    noteFileOp("removed", path);
    return real(path);
}
int mkdir(const char* path, unsigned mode) {
    static auto real = nextSymbol<int (*)(const char*, unsigned)>("mkdir");
    noteFileOp("made", path);
    return real(path, mode);
}
}

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
// glibc's own entry points, used because dlsym may itself allocate and would come back into these
// wrappers.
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
    // Counts as one allocation and no free, even if the block moves: malloc, realloc and free give
    // two allocations and one free.
    if (g_inModule) ++g_allocations;
    return __libc_realloc(p, n);
}
void free(void* p) {
    if (g_inModule && p) ++g_frees;
    __libc_free(p);
}
}
#endif
