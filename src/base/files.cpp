#include "base/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "base/system_calls.h"

namespace {

int openFlags(const char* mode) {
    bool plus = strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r': return plus ? O_RDWR : O_RDONLY;
        case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT;
        case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        default: return -1;
    }
}

// Follows symbolic links from `path` to the name that is not one, so that
// a replacement lands on the file the link names. False on a loop or a
// name too long to hold.
bool resolveLinks(const char* path, char* out, size_t size) {
    if (strlen(path) >= size) return false;
    strcpy(out, path);
    for (int hops = 0; hops < 16; ++hops) {
        struct stat st;
        if (statLink(out, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char link[512];
        ssize_t n = readlink(out, link, sizeof link - 1);
        if (n < 0) return false;
        link[n] = 0;
        char next[512];
        const char* slash = strrchr(out, '/');
        if (link[0] == '/' || !slash) {
            if (snprintf(next, sizeof next, "%s", link) >= (int)sizeof next) return false;
        } else {
            int dir = (int)(slash - out) + 1;
            if (snprintf(next, sizeof next, "%.*s%s", dir, out, link) >= (int)sizeof next) return false;
        }
        if (strlen(next) >= size) return false;
        strcpy(out, next);
    }
    return false;
}

// The size the file has up to and with its last line end.
off_t wholeLinesEnd(int fd, off_t size) {
    char block[4096];
    off_t end = size;
    while (end > 0) {
        off_t start = end > (off_t)sizeof block ? end - (off_t)sizeof block : 0;
        ssize_t got = pread(fd, block, (size_t)(end - start), start);
        if (got != (ssize_t)(end - start)) return size;
        for (ssize_t i = got; i > 0; --i)
            if (block[i - 1] == '\n') return start + i;
        end = start;
    }
    return 0;
}

// A descriptor of the regular file at `path`, opened with `flags`, and its
// status in `st`; -1 with errno set for anything else, found without a wait.
int openRegularDescriptor(const char* path, int flags, struct stat* st) {
    // Without O_NONBLOCK the open of a pipe waits for its other end.
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (statFd(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    clearNonBlocking(fd);
    return fd;
}

// A last line without its line end, which a crash in an append leaves, is
// cut off, so that the next record starts on a line of its own; `size` is
// then the size left. False when the file could not be cut; a file that
// cannot be read is taken as whole.
bool cutTornLastLine(int fd, off_t* size) {
    char last = '\n';
    if (*size <= 0 || pread(fd, &last, 1, *size - 1) != 1 || last == '\n') return true;
    off_t keep = wholeLinesEnd(fd, *size);
    if (keep >= *size) return true;
    if (ftruncate(fd, keep) != 0) return false;
    *size = keep;
    return true;
}

// A temporary name carries a mark of its own, so that what a killed
// process left can be told from an operator's "qvsv.cfg.backup".
const char kTempMark[] = ".qvtmp-";
const size_t kTempMarkLength = sizeof kTempMark - 1;
// mkstemp's replacement for the six X of the pattern.
const int kTempChars = 6;
bool isTempChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isCutReplacement(const char* entry) {
    size_t n = strlen(entry);
    const size_t suffix = kTempMarkLength + (size_t)kTempChars;
    if (n <= suffix || strncmp(entry + n - suffix, kTempMark, kTempMarkLength) != 0) return false;
    for (size_t i = n - kTempChars; i < n; ++i)
        if (!isTempChar(entry[i])) return false;
    return true;
}

// The rename is done by then: a folder that cannot be flushed costs only
// the new name's durability, and the old file is gone either way.
void flushFolderOf(const char* path) {
    char folder[520];
    const char* slash = strrchr(path, '/');
    if (!slash) {
        strcpy(folder, ".");
    } else {
        size_t n = slash == path ? 1 : (size_t)(slash - path);
        if (n >= sizeof folder) return;
        memcpy(folder, path, n);
        folder[n] = 0;
    }
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

void removeCutReplacements(const char* folder) {
    DIR* d = folder ? opendir(folder) : nullptr;
    if (!d) return;
    size_t length = strlen(folder);
    const char* slash = length && folder[length - 1] != '/' ? "/" : "";
    while (struct dirent* e = readdir(d)) {
        if (!isCutReplacement(e->d_name)) continue;
        char path[768];
        if (snprintf(path, sizeof path, "%s%s%s", folder, slash, e->d_name) >= (int)sizeof path) continue;
        struct stat st;
        if (statLink(path, &st) == 0 && S_ISREG(st.st_mode)) unlink(path);
    }
    closedir(d);
}

bool atEndOfFile(FILE* f) {
    int c = getc(f);
    if (c == EOF) return true;
    ungetc(c, f);
    return false;
}

FILE* openJournal(const char* path) {
    // Read as well: the last line is looked at before anything is added.
    FILE* f = openRegularFile(path, "a+b");
    if (!f) return nullptr;
    int fd = fileno(f);
    struct stat st;
    if (fd >= 0 && statFd(fd, &st) == 0 && !cutTornLastLine(fd, &st.st_size)) {
        fclose(f);
        return nullptr;
    }
    return f;
}

namespace {

// The journals appended to in a frame: the session log, the violation logs,
// the lists' journals and the screenshot index; and qvsv.dat, rewritten at
// every screenshot request. More are closed oldest first.
constexpr int kKeptJournals = 9;

struct KeptJournal {
    char path[600];
    int fd;
    bool append;  // a journal; otherwise a file rewritten in place
    dev_t device;
    ino_t inode;
    // Who may write it, as when it was opened: an operator who takes that
    // away stops the next append, as a fresh open would be stopped.
    mode_t mode;
    uid_t owner;
    gid_t group;
    // The size our last append left, ending in a line end; -1 when not
    // known. A file of that size still has it: another writer changes it.
    off_t wholeSize;
    uint32_t lastUse;
};

KeptJournal keptJournals[kKeptJournals];
uint32_t keptUses = 0;

void closeKept(KeptJournal& k) {
    if (k.path[0]) close(k.fd);
    k.path[0] = 0;
    k.fd = -1;
}

// The kept descriptor of `path` while the name still leads to its file,
// with that file's size in `size`; otherwise NULL, and nothing kept for it.
KeptJournal* keptFor(const char* path, bool append, off_t* size) {
    for (KeptJournal& k : keptJournals) {
        if (!k.path[0] || k.append != append || strcmp(k.path, path) != 0) continue;
        struct stat st;
        if (statPath(path, &st) == 0 && st.st_dev == k.device && st.st_ino == k.inode && st.st_mode == k.mode &&
            st.st_uid == k.owner && st.st_gid == k.group) {
            *size = st.st_size;
            return &k;
        }
        closeKept(k);
        return nullptr;
    }
    return nullptr;
}

// Opens `path` for appending, or for writing over, as openRegularFile
// does, and keeps it in the free place or the one used longest ago; NULL
// with errno on failure.
KeptJournal* keepOpen(const char* path, bool append, off_t* size) {
    size_t length = strlen(path);
    if (length >= sizeof keptJournals[0].path) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    struct stat st;
    int fd = openRegularDescriptor(path, append ? O_RDWR | O_CREAT | O_APPEND : O_WRONLY | O_CREAT, &st);
    if (fd < 0) return nullptr;
    KeptJournal* place = &keptJournals[0];
    for (KeptJournal& k : keptJournals) {
        if (!k.path[0]) {
            place = &k;
            break;
        }
        if (k.lastUse < place->lastUse) place = &k;
    }
    closeKept(*place);
    memcpy(place->path, path, length + 1);
    place->fd = fd;
    place->append = append;
    place->device = st.st_dev;
    place->inode = st.st_ino;
    place->mode = st.st_mode;
    place->owner = st.st_uid;
    place->group = st.st_gid;
    place->wholeSize = -1;
    *size = st.st_size;
    return place;
}

// Closes a descriptor whose write failed, errno kept: the next write
// opens the name afresh and looks at the disk anew. False.
bool dropKept(KeptJournal& k) {
    int error = errno;
    closeKept(k);
    errno = error;
    return false;
}

// The kept descriptor of `path` of its kind, opened when there is none;
// NULL with errno on failure.
KeptJournal* keptOrOpened(const char* path, bool append, off_t* size) {
    if (!path || !*path) {
        errno = ENOENT;
        return nullptr;
    }
    KeptJournal* k = keptFor(path, append, size);
    if (!k) k = keepOpen(path, append, size);
    if (k) k->lastUse = ++keptUses;
    return k;
}

}  // namespace

bool appendToJournal(const char* path, const void* bytes, size_t length) {
    off_t size = 0;
    KeptJournal* k = keptOrOpened(path, true, &size);
    if (!k) return false;
    // Reading the last byte would cost the file's access time an update.
    bool ok = size == k->wholeSize || cutTornLastLine(k->fd, &size);
    // As the stream did: a short count is tried on, an error ends the line.
    const char* p = static_cast<const char*>(bytes);
    size_t done = 0;
    while (ok && done < length) {
        ssize_t n = write(k->fd, p + done, length - done);
        if (n > 0) {
            done += (size_t)n;
        } else {
            if (n == 0) errno = EIO;
            ok = false;
        }
    }
    if (!ok) return dropKept(*k);
    k->wholeSize = length && p[length - 1] == '\n' ? size + (off_t)length : -1;
    return true;
}

void closeKeptJournals() {
    for (KeptJournal& k : keptJournals) closeKept(k);
}

FILE* openRegularFile(const char* path, const char* mode) {
    if (!path || !*path || !mode) {
        errno = ENOENT;
        return nullptr;
    }
    int flags = openFlags(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    struct stat st;
    int fd = openRegularDescriptor(path, flags, &st);
    if (fd < 0) return nullptr;
    if (mode[0] == 'w' && ftruncate(fd, 0) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}

AtomicFile::AtomicFile(const char* path, mode_t permissions) {
    if (!path || !path[0] || strlen(path) >= sizeof path_ - 8) return;
    strcpy(path_, path);
    if (!resolveLinks(path_, target_, sizeof target_ - 8)) return;
    // Only a file is replaced: renaming over a device or a pipe that a link
    // names would take it away from everyone else.
    struct stat st;
    if (statPath(target_, &st) == 0 && !S_ISREG(st.st_mode)) return;
    snprintf(temp_, sizeof temp_, "%s%sXXXXXX", target_, kTempMark);
    int fd = mkstemp(temp_);
    if (fd < 0) {
        temp_[0] = 0;
        return;
    }
    fchmod(fd, permissions);
    f_ = fdopen(fd, "wb");
    if (!f_) {
        close(fd);
        unlink(temp_);
        temp_[0] = 0;
    }
}

AtomicFile::~AtomicFile() {
    if (f_) fclose(f_);
    if (temp_[0]) unlink(temp_);
}

bool AtomicFile::commit(Durability durability) {
    if (!f_) return false;
    bool ok = !ferror(f_);
    if (durability == ON_DISK) ok = ok && fflush(f_) == 0 && fsync(fileno(f_)) == 0;
    ok = (fclose(f_) == 0) && ok;
    f_ = nullptr;
    if (ok) ok = rename(temp_, target_) == 0;
    if (ok) temp_[0] = 0;
    if (ok && durability == ON_DISK) flushFolderOf(target_);
    return ok;
}

bool copyWholeFile(const char* from, const char* to) {
    FILE* in = openRegularFile(from, "rb");
    if (!in) return false;
    // The copies are libraries a game loads: a failed one must leave the
    // file that was there, not a part of the new one.
    AtomicFile out(to, 0755);
    bool whole = false;
    if (out.stream() && fseek(in, 0, SEEK_END) == 0) {
        long size = ftell(in);
        if (size > 0) {
            if (unsigned char* buf = static_cast<unsigned char*>(malloc((size_t)size))) {
                rewind(in);
                size_t got = fread(buf, 1, (size_t)size, in);
                whole = got == (size_t)size && fwrite(buf, 1, got, out.stream()) == got;
                free(buf);
            }
        }
    }
    fclose(in);
    return whole && out.commit(AtomicFile::ON_DISK);
}

namespace {

enum class Rewrite { DONE, UNTOUCHED, CUT, LINK };

// Puts `length` bytes at the start of the file open on `fd`, whose size is
// `size`, and cuts off what lies beyond them.
bool overwrite(int fd, off_t size, const void* bytes, size_t length) {
    const char* p = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < length) {
        ssize_t n = pwrite(fd, p + done, length - done, (off_t)done);
        if (n > 0) done += (size_t)n;
        else if (n < 0 && errno == EINTR) continue;
        else return false;
    }
    return size <= (off_t)length || ftruncate(fd, (off_t)length) == 0;
}

// `follow` 0 leaves a link at the name unopened (LINK).
Rewrite rewriteInPlace(const char* path, const void* bytes, size_t length, mode_t permissions, int follow) {
    if (!path || !*path) return Rewrite::UNTOUCHED;
    int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW), permissions);
    if (fd < 0) return !follow && errno == ELOOP ? Rewrite::LINK : Rewrite::UNTOUCHED;
    struct stat st;
    if (statFd(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Rewrite::UNTOUCHED;
    }
    bool ok = overwrite(fd, st.st_size, bytes, length);
    ok = close(fd) == 0 && ok;
    return ok ? Rewrite::DONE : Rewrite::CUT;
}

}  // namespace

bool rewriteKeptFile(const char* path, const void* bytes, size_t length) {
    off_t size = 0;
    KeptJournal* k = keptOrOpened(path, false, &size);
    if (!k) return false;
    return overwrite(k->fd, size, bytes, length) || dropKept(*k);
}

bool rewriteFile(const char* path, const void* bytes, size_t length, mode_t permissions) {
    return rewriteInPlace(path, bytes, length, permissions, 1) == Rewrite::DONE;
}

bool rewriteOrRemoveFile(const char* path, const void* bytes, size_t length, mode_t permissions) {
    Rewrite r = rewriteInPlace(path, bytes, length, permissions, 0);
    if (r == Rewrite::LINK) {
        // Removing the link would leave its target cut, out of sight.
        AtomicFile f(path, permissions);
        return f.stream() && fwrite(bytes, 1, length, f.stream()) == length && f.commit();
    }
    if (r == Rewrite::CUT) unlink(path);
    return r == Rewrite::DONE;
}
