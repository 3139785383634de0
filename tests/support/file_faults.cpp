#include "file_faults.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>


namespace {
faults::Step g_step = faults::NONE;
// Plain arrays: the module's unload save opens files after the static
// destructors of this file have run.
char g_fragment[256];
int g_fired = 0;
// The names of the flushes since arm(), the latest ones when there are more.
constexpr int kFlushes = 64;
char g_flushed[kFlushes][512];
int g_flushCount = 0;
// The name each descriptor was opened under, for the fdopen that follows.
constexpr int kFds = 1024;
char g_names[kFds][512];
// Whether a descriptor written to directly had its short write since arm().
bool g_shortDone[kFds];

template <class F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool armedFor(const char* path, faults::Step step) {
    return g_step == step && path && g_fragment[0] && strstr(path, g_fragment);
}

void remember(int fd, const char* path) {
    if (fd < 0 || fd >= kFds) return;
    snprintf(g_names[fd], sizeof g_names[fd], "%s", path ? path : "");
    g_shortDone[fd] = false;
}

const char* nameOf(int fd) { return fd >= 0 && fd < kFds ? g_names[fd] : ""; }

// Half the bytes reach the file, and the process ends as a kill ends it.
void putHalfAndDie(ssize_t (*put)(int, const void*, size_t, off_t), int fd, const void* buf, size_t n, off_t at) {
    put(fd, buf, n / 2, at);
    raise(SIGKILL);
}

using Write = ssize_t (*)(int, const void*, size_t);
ssize_t realWrite(int fd, const void* buf, size_t n) {
    static Write real = next<Write>("write");
    return real(fd, buf, n);
}
ssize_t appendAt(int fd, const void* buf, size_t n, off_t) { return realWrite(fd, buf, n); }

using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
ssize_t realPwrite(int fd, const void* buf, size_t n, off_t at) {
    static Pwrite real = next<Pwrite>("pwrite");
    return real(fd, buf, n, at);
}

struct FaultyStream {
    int fd;
    faults::Step step;
    bool shortDone;
};

ssize_t faultyRead(void* c, char* buf, size_t n) { return read(static_cast<FaultyStream*>(c)->fd, buf, n); }

// A cookie stream's write says a failure with 0, never with a negative
// count: the C library would take that as bytes written and read past the
// caller's buffer.
ssize_t faultyWrite(void* c, const char* buf, size_t n) {
    auto* s = static_cast<FaultyStream*>(c);
    if (s->step == faults::NO_SPACE || (s->step == faults::SHORT_WRITE && s->shortDone)) {
        ++g_fired;
        errno = ENOSPC;
        return 0;
    }
    if (s->step == faults::KILLED && n > 0) putHalfAndDie(appendAt, s->fd, buf, n, 0);
    if (s->step == faults::SHORT_WRITE && n > 0) {
        s->shortDone = true;
        ++g_fired;
        ssize_t put = realWrite(s->fd, buf, n / 2);
        // The C library takes a short count from a cookie as the failure,
        // so it says why here, as the disk's next write would.
        errno = ENOSPC;
        return put < 0 ? 0 : put;
    }
    size_t done = 0;
    while (done < n) {
        ssize_t put = realWrite(s->fd, buf + done, n - done);
        if (put <= 0) break;
        done += (size_t)put;
    }
    return (ssize_t)done;
}

int faultySeek(void* c, off64_t* at, int whence) {
    off64_t r = lseek64(static_cast<FaultyStream*>(c)->fd, *at, whence);
    if (r < 0) return -1;
    *at = r;
    return 0;
}

int faultyClose(void* c) {
    auto* s = static_cast<FaultyStream*>(c);
    int r = close(s->fd);
    bool fail = s->step == faults::CLOSE;
    delete s;
    if (fail) {
        ++g_fired;
        errno = EIO;
        return -1;
    }
    return r;
}

int openWith(const char* sym, const char* path, int flags, va_list ap) {
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
    if (armedFor(path, faults::OPEN) && (flags & O_ACCMODE) != O_RDONLY) {
        ++g_fired;
        errno = EACCES;
        return -1;
    }
    using Open = int (*)(const char*, int, ...);
    static Open real = next<Open>("open");
    static Open real64 = next<Open>("open64");
    int fd = (strcmp(sym, "open64") == 0 ? real64 : real)(path, flags, mode);
    remember(fd, path);
    return fd;
}

int mkstempWith(const char* sym, char* tmpl) {
    if (armedFor(tmpl, faults::OPEN)) {
        ++g_fired;
        errno = EACCES;
        return -1;
    }
    using Mk = int (*)(char*);
    Mk real = next<Mk>(sym);
    int fd = real(tmpl);
    remember(fd, tmpl);
    return fd;
}
}  // namespace

namespace faults {
const char* stepName(Step s) {
    switch (s) {
        case NONE: return "none";
        case OPEN: return "open";
        case SHORT_WRITE: return "short write";
        case NO_SPACE: return "ENOSPC";
        case CLOSE: return "close";
        case RENAME: return "rename";
        case FLUSH: return "flush";
        case KILLED: return "killed";
    }
    return "?";
}
void arm(Step step, const char* fragment) {
    g_step = step;
    snprintf(g_fragment, sizeof g_fragment, "%s", fragment ? fragment : "");
    g_fired = 0;
    g_flushCount = 0;
    memset(g_shortDone, 0, sizeof g_shortDone);
}
void disarm() {
    g_step = NONE;
    g_fragment[0] = 0;
}
int fired() { return g_fired; }
int flushesOf(const std::string& path) {
    int n = 0;
    for (int i = 0; i < g_flushCount && i < kFlushes; ++i) n += path == g_flushed[i];
    return n;
}
int temporariesLeft(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string start = path.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
    int n = 0;
    DIR* d = opendir(folder.c_str());
    while (struct dirent* e = d ? readdir(d) : nullptr)
        if (std::string(e->d_name).compare(0, start.size(), start) == 0) ++n;
    if (d) closedir(d);
    return n;
}
}  // namespace faults

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int fd = openWith("open", path, flags, ap);
    va_end(ap);
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int fd = openWith("open64", path, flags, ap);
    va_end(ap);
    return fd;
}

int mkstemp(char* tmpl) { return mkstempWith("mkstemp", tmpl); }
int mkstemp64(char* tmpl) { return mkstempWith("mkstemp64", tmpl); }

FILE* fdopen(int fd, const char* mode) {
    using Fdopen = FILE* (*)(int, const char*);
    static Fdopen real = next<Fdopen>("fdopen");
    const char* name = nameOf(fd);
    bool writing = mode && (mode[0] == 'w' || mode[0] == 'a');
    faults::Step step = g_step;
    if (!writing ||
        !(step == faults::SHORT_WRITE || step == faults::NO_SPACE || step == faults::CLOSE || step == faults::KILLED) ||
        !armedFor(name, step))
        return real(fd, mode);
    auto* s = new FaultyStream{fd, step, false};
    cookie_io_functions_t io = {faultyRead, faultyWrite, faultySeek, faultyClose};
    FILE* f = fopencookie(s, mode, io);
    if (!f) delete s;
    return f;
}

// A listing that fails as a missing folder does (no /proc, say).
DIR* opendir(const char* path) {
    if (armedFor(path, faults::OPEN)) {
        ++g_fired;
        errno = ENOENT;
        return nullptr;
    }
    using Opendir = DIR* (*)(const char*);
    static Opendir real = next<Opendir>("opendir");
    return real(path);
}

int rename(const char* from, const char* to) {
    if (armedFor(to, faults::RENAME)) {
        ++g_fired;
        errno = EIO;
        return -1;
    }
    using Rename = int (*)(const char*, const char*);
    static Rename real = next<Rename>("rename");
    return real(from, to);
}

static int flushWith(const char* sym, int fd) {
    if (armedFor(nameOf(fd), faults::FLUSH)) {
        ++g_fired;
        errno = EIO;
        return -1;
    }
    using Sync = int (*)(int);
    int r = next<Sync>(sym)(fd);
    if (r == 0) snprintf(g_flushed[g_flushCount++ % kFlushes], sizeof g_flushed[0], "%s", nameOf(fd));
    return r;
}

int fsync(int fd) { return flushWith("fsync", fd); }
int fdatasync(int fd) { return flushWith("fdatasync", fd); }

// A descriptor written to directly, as the journals kept open are: the
// faults of its stream's writes, and the close's failure comes with the
// write, the last call that carries the bytes.
ssize_t write(int fd, const void* buf, size_t n) {
    const char* name = nameOf(fd);
    if (armedFor(name, faults::NO_SPACE) || (armedFor(name, faults::SHORT_WRITE) && g_shortDone[fd])) {
        ++g_fired;
        errno = ENOSPC;
        return -1;
    }
    if (armedFor(name, faults::KILLED) && n > 0) putHalfAndDie(appendAt, fd, buf, n, 0);
    if (armedFor(name, faults::SHORT_WRITE) && n > 0) {
        g_shortDone[fd] = true;
        ++g_fired;
        return realWrite(fd, buf, n / 2);
    }
    ssize_t put = realWrite(fd, buf, n);
    if (put >= 0 && armedFor(name, faults::CLOSE)) {
        ++g_fired;
        errno = EIO;
        return -1;
    }
    return put;
}

// A number closed may come back for a socket or a pipe, which no fault
// touches.
int close(int fd) {
    if (fd >= 0 && fd < kFds) g_names[fd][0] = 0;
    using Close = int (*)(int);
    static Close real = next<Close>("close");
    return real(fd);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    if (armedFor(nameOf(fd), faults::NO_SPACE) || (armedFor(nameOf(fd), faults::SHORT_WRITE))) {
        ++g_fired;
        errno = ENOSPC;
        return -1;
    }
    if (armedFor(nameOf(fd), faults::KILLED) && n > 0) putHalfAndDie(realPwrite, fd, buf, n, at);
    return realPwrite(fd, buf, n, at);
}
}
