#include "updates/module_allow_list.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "base/digest.h"
#include "base/files.h"
#include "base/state.h"
#include "base/text.h"

namespace {

constexpr int kDigits = 64;

bool wellFormed(const char* text, int length) {
    if (length != kDigits) return false;
    for (int i = 0; i < length; ++i)
        if (!isxdigit((unsigned char)text[i])) return false;
    return true;
}

// The rest of a line longer than the buffer is not a line of its own: a
// digest quoted late in a long comment must not count.
void skipRestOfLine(FILE* f) {
    int c;
    while ((c = getc(f)) != EOF && c != '\n') {
    }
}

bool listedIn(FILE* f, const char* sha256) {
    char line[160];
    while (fgets(line, sizeof line, f)) {
        int len = 0;
        while (line[len] && line[len] != '\n') ++len;
        if (!line[len] && !feof(f)) skipRestOfLine(f);
        if (line[0] == ';') continue;
        int digest = 0;
        while (digest < len && line[digest] != ' ' && line[digest] != '\t' && line[digest] != '\r') ++digest;
        if (wellFormed(line, digest) && strncasecmp(line, sha256, kDigits) == 0) return true;
    }
    return false;
}

}  // namespace

bool moduleDigestAllowed(const char* sha256) {
    if (!sha256 || !wellFormed(sha256, (int)strnlen(sha256, kDigits + 1))) return false;
    // A path of its own: callers may still hold theirs in the shared buffer.
    char path[512];
    if (!sv.homeDir[0]) return false;
    int n = trf(path, sizeof path, "%s%s", sv.homeDir, QV_ALLOW_LIST_NAME);
    if (n < 0 || n >= (int)sizeof path) return false;
    FILE* f = openRegularFile(path, "rb");
    if (!f) return false;
    bool listed = listedIn(f, sha256);
    fclose(f);
    return listed;
}

bool moduleBytesAllowed(const void* data, size_t length) {
    if (!data) return false;
    char hex[kDigits + 1];
    sha256Hex(data, length, hex);
    return moduleDigestAllowed(hex);
}

bool moduleFileAllowed(const char* path) {
    char hex[kDigits + 1];
    return sha256File(path, hex) && moduleDigestAllowed(hex);
}
