// Write faults of the file system, interposed from the test executable as
// the clock is: open, mkstemp, fdopen, opendir, rename, write, pwrite, close
// and fsync are defined here and exported, so the module's code reaches the
// disk through them. Only names that hold the armed fragment are touched;
// everything else passes through to the C library. A descriptor kept open
// from before arm() meets no OPEN fault: a test that wants one closes it.
#ifndef QV_TEST_FILE_FAULTS_H
#define QV_TEST_FILE_FAULTS_H

#include <string>

namespace faults {

enum Step {
    NONE,
    OPEN,         // the open (or the temporary file's creation) fails: EACCES;
                  // a folder's listing fails: ENOENT
    SHORT_WRITE,  // the first write puts half its bytes, later ones ENOSPC
    NO_SPACE,     // every write puts nothing: ENOSPC
    CLOSE,        // the bytes reach the file, then the close fails: EIO; on a
                  // descriptor written to directly, the write that put them
    RENAME,       // the rename onto the name fails: EIO
    FLUSH,        // the flush of the file's data to the disk (fsync) fails: EIO
    KILLED,       // the first write puts half its bytes, then the process is
                  // killed (SIGKILL): for a child forked to be killed
};

const char* stepName(Step s);
// Arms `step` for every name that contains `fragment`.
void arm(Step step, const char* fragment);
void disarm();
// How many times the armed fault fired since arm().
int fired();
// How many flushes to the disk reached the file or folder named exactly
// `path` since arm(), failed ones not counted.
int flushesOf(const std::string& path);

// Names beside `path` that start with its own and a dot: the temporary
// files a replacement left.
int temporariesLeft(const std::string& path);

}  // namespace faults

#endif
