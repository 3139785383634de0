/*
 * Takes the place of malloc, calloc and realloc in the program, counts the calls made between
 * start() and stop(), and passes each one on to glibc's own __libc_ entry points.
 */
#include "alloc_counter.h"

#include <stdlib.h>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
}

namespace {
bool g_on = false;
size_t g_count = 0;
}  // namespace

namespace alloccount {
void start() {
    g_count = 0;
    g_on = true;
}
size_t stop() {
    g_on = false;
    return g_count;
}
}  // namespace alloccount

extern "C" {
void* malloc(size_t n) {
    if (g_on) ++g_count;
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
    if (g_on) ++g_count;
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
    // Counts as one allocation even when the block stays where it is.
    if (g_on) ++g_count;
    return __libc_realloc(p, n);
}
}
