// A file replaced whole or not at all: written to a temporary file beside
// it and renamed over it only when every write and the close succeeded.
#ifndef QV_BASE_REPLACE_FILE_H
#define QV_BASE_REPLACE_FILE_H

#include <stdio.h>
#include <sys/types.h>

class ReplacedFile {
public:
    // permissions: the mode the new file gets (0600 for files that hold secrets).
    ReplacedFile(const char* path, mode_t permissions);
    // Without a commit the temporary file goes and the old file stays.
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    FILE* stream() const { return f_; }
    const char* path() const { return path_; }
    // True when every byte reached the disk under the final name.
    bool commit();

private:
    char path_[512] = {0};
    char temp_[520] = {0};
    FILE* f_ = nullptr;
};

#endif
