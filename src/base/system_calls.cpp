/*
 * Wraps the stat family, descriptor flags, the dynamic loader and the kernel's random source in
 * plain functions. On i386 with glibc the stat, fcntl and loader calls bind to named old symbol
 * versions; elsewhere they use the ordinary entries. The stat and loader wrappers pass the
 * underlying result straight through, so the caller reads errno or libraryError() itself.
 */
#include "base/system_calls.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__i386__) && defined(__GLIBC__)
// Before 2.33 the stat family existed only as these versioned entries, and
// before 2.34 the loader lived in libdl; the build links a libdl of its own
// that names these versions, so the module loads on either side.
extern "C" int __xstat(int ver, const char* path, struct stat* st);
extern "C" int __lxstat(int ver, const char* path, struct stat* st);
extern "C" int __fxstat(int ver, int fd, struct stat* st);
__asm__(".symver __xstat,__xstat@GLIBC_2.0");
__asm__(".symver __lxstat,__lxstat@GLIBC_2.0");
__asm__(".symver __fxstat,__fxstat@GLIBC_2.0");
__asm__(".symver fcntl,fcntl@GLIBC_2.0");
__asm__(".symver dlopen,dlopen@GLIBC_2.1");
__asm__(".symver dlsym,dlsym@GLIBC_2.0");
__asm__(".symver dlclose,dlclose@GLIBC_2.0");
__asm__(".symver dlerror,dlerror@GLIBC_2.0");
namespace {
constexpr int kStatVersion = 3;
}
int statPath(const char* path, struct stat* st) { return __xstat(kStatVersion, path, st); }
int statLink(const char* path, struct stat* st) { return __lxstat(kStatVersion, path, st); }
int statFd(int fd, struct stat* st) { return __fxstat(kStatVersion, fd, st); }
#else
int statPath(const char* path, struct stat* st) { return stat(path, st); }
int statLink(const char* path, struct stat* st) { return lstat(path, st); }
int statFd(int fd, struct stat* st) { return fstat(fd, st); }
#endif

int clearNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    // A failed read of the flags returns at once: -1 has every bit set, and writing it back would
    // ask for flags nobody chose.
    return flags < 0 ? flags : fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

int setNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    // F_SETFL replaces the status flags as a set, so the old ones are carried over. If they cannot
    // be read, O_NONBLOCK is set alone and the second call decides the result.
    return fcntl(fd, F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);
}

bool descriptorOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

void* loadLibrary(const char* path, int flags) { return dlopen(path, flags); }
void* librarySymbol(void* handle, const char* name) { return dlsym(handle, name); }
int closeLibrary(void* handle) { return dlclose(handle); }
const char* libraryError() { return dlerror(); }

namespace {

bool urandomBytes(unsigned char* p, size_t n) {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (n > 0) {
        ssize_t got = read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        p += got;
        n -= (size_t)got;
    }
    close(fd);
    // Bytes still wanted mean the source failed or ended early, so a partly filled buffer reports
    // false.
    return n == 0;
}

}  // namespace

bool systemRandomBytes(void* out, size_t n) {
    unsigned char* p = static_cast<unsigned char*>(out);
    while (n > 0) {
        // The call may deliver fewer bytes than asked, so p and n keep describing the part still
        // to fill; the fallback continues from there.
        long got = syscall(SYS_getrandom, p, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Kernels before 3.17 have no such call.
            return urandomBytes(p, n);
        }
        p += got;
        n -= (size_t)got;
    }
    return true;
}
