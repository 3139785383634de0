/*
 * Writes new contents to a mkstemp file beside the target; callers check stream() for null, write,
 * then call commit.
 */
#include "base/replace_file.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/text.h"

ReplacedFile::ReplacedFile(const char* path, mode_t permissions) {
    trf(path_, sizeof path_, "%s", path);
    // Leaves room for the seven-character suffix: a path of 504 characters or more is refused and
    // f_ stays null.
    if (!path_[0] || strlen(path) >= sizeof path_ - 8) return;
    trf(temp_, sizeof temp_, "%s.XXXXXX", path_);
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

ReplacedFile::~ReplacedFile() {
    if (f_) fclose(f_);
    if (temp_[0]) unlink(temp_);
}

bool ReplacedFile::commit() {
    if (!f_) return false;
    bool ok = !ferror(f_);
    ok = (fclose(f_) == 0) && ok;
    f_ = nullptr;
    if (ok) ok = rename(temp_, path_) == 0;
    // Emptied so that the destructor doesn't unlink; after a failed rename it still does.
    if (ok) temp_[0] = 0;
    return ok;
}
