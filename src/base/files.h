// Opening the module's own files safely: only regular files, never a wait
// on a pipe or a device, and whole-file replacement that a crash cannot cut.
#ifndef QV_BASE_FILES_H
#define QV_BASE_FILES_H

#include <stdio.h>
#include <sys/types.h>

// fopen's modes ("r", "w", "a", with "b" and "+"); NULL, with errno set,
// when the name is not a regular file or a link to one. The open itself
// never blocks, and the stream it returns blocks as a file's does.
FILE* openRegularFile(const char* path, const char* mode);

// Opens a journal to append to it. A last line without its line end is
// what a crash in an append leaves, and the loaders skip it; it is cut off
// here, so that the next record starts on a line of its own.
FILE* openJournal(const char* path);

// Appends `length` bytes to the journal at `path`, cutting a torn last line
// first as openJournal does, in one write on a descriptor that stays open
// for the next append. Before each append the name is looked up again: a
// file moved or removed meanwhile is left alone and a new one is started
// under the name; one whose permissions or owner changed is opened afresh.
// True when every byte reached the file; errno otherwise.
bool appendToJournal(const char* path, const void* bytes, size_t length);

// Closes every file kept open by appendToJournal and rewriteKeptFile; the
// next write opens its file afresh. Called at unload and when the files' names change.
void closeKeptJournals();

// True when the stream has no byte left to read.
bool atEndOfFile(FILE* f);

// True only when every byte reached `to`, which is replaced whole and on
// the disk (see AtomicFile); on failure the file at `to` stays as it was.
bool copyWholeFile(const char* from, const char* to);

// Removes from `folder` what a replacement cut short by a crash left: the
// temporary files "<name>.qvtmp-XXXXXX" of AtomicFile, whatever the name
// (operators and clients choose some). Everything else in the folder stays,
// folders and links of such names too.
void removeCutReplacements(const char* folder);

// A file written to a temporary name beside its target and renamed over it
// on commit, so that readers see the old file or the new one, never a part.
// A symbolic link at the name is followed: its target is replaced and the
// link stays.
class AtomicFile {
public:
    AtomicFile(const char* path, mode_t permissions);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    FILE* stream() const { return f_; }
    // The name as given, for messages.
    const char* path() const { return path_; }
    // IN_CACHE leaves the bytes to the system's own pace: after a power cut
    // the name may hold the old file, the new one or an empty one. ON_DISK
    // flushes the data before the rename (a failed flush keeps the old
    // file) and the folder after it; it costs a wait for the disk, so the
    // frequent writes inside the frame do without.
    enum Durability { IN_CACHE, ON_DISK };
    // True when every byte reached the file under the final name.
    bool commit(Durability durability = IN_CACHE);

private:
    char path_[512] = {0};
    char target_[512] = {0};
    char temp_[528] = {0};  // the target and ".qvtmp-XXXXXX"
    FILE* f_ = nullptr;
};

// Overwrites a small regular file in place with `length` bytes and cuts
// off what the old content had beyond them; creates it when missing. The
// file is never empty or gone on the way, and no new file is made and
// renamed, which costs a file system many times the write itself. True
// when every byte was written.
bool rewriteFile(const char* path, const void* bytes, size_t length, mode_t permissions);

// As rewriteFile, on a descriptor kept open for the next rewrite as the
// journals of appendToJournal are, and closed with them: the name is looked
// up again before each rewrite, and a file moved, removed or changed in its
// permissions meanwhile is left alone and the name opened afresh. For a
// file rewritten often: the open and close cost more than the write. errno
// on failure.
bool rewriteKeptFile(const char* path, const void* bytes, size_t length);

// As rewriteFile, for a file whose old content is of no use once new bytes
// are due: when they cannot all be written, the name is removed rather than
// left holding parts of both. A file that was not opened stays as it was.
// A link at the name has its target replaced whole, as by AtomicFile, or
// not at all.
bool rewriteOrRemoveFile(const char* path, const void* bytes, size_t length, mode_t permissions);

#endif
