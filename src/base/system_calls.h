// The C library entries whose current versions are newer than the oldest
// systems the module must load on; on i386 they bind to their old entries.
#ifndef QV_BASE_SYSTEM_CALLS_H
#define QV_BASE_SYSTEM_CALLS_H

#include <stddef.h>
#include <sys/stat.h>

int statPath(const char* path, struct stat* st);
int statLink(const char* path, struct stat* st);
int statFd(int fd, struct stat* st);

// Makes reads and writes on `fd` wait again, as a file's do.
int clearNonBlocking(int fd);
// Makes them return at once when they would wait.
int setNonBlocking(int fd);
// Whether `fd` names an open descriptor of this process.
bool descriptorOpen(int fd);

void* loadLibrary(const char* path, int flags);
void* librarySymbol(void* handle, const char* name);
int closeLibrary(void* handle);
const char* libraryError();

// Fills `out` from the kernel's random source; false when none answers.
bool systemRandomBytes(void* out, size_t n);

#endif
