// Arbitrary ban-file contents through the loader and the in-place update,
// and the same bytes as a question to the admission query.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "admin/ban_list.h"
#include "base/state.h"
#include "frame/admission.h"

namespace {

// Each input passes through one scratch file: written, loaded into the global ban list, updated
// with half the entries lifted, and compared with its earlier bytes. The query runs while those
// bans are still loaded, and the list is emptied last so that nothing carries over. A broken
// expectation aborts, which the fuzzer records as a crash.
char path[512];

std::string fileBytes() {
    std::string bytes;
    FILE* f = fopen(path, "rb");
    if (!f) abort();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
    return bytes;
}

// The update may only turn the first byte of a line into '[' or ';'.
void checkOnlyFirstBytesChanged(const std::string& before, const std::string& after) {
    // Equal sizes come first, since the loop indexes both strings by the same position.
    if (before.size() != after.size()) abort();
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        // In "a\nb" only positions 0 and 2 may differ.
        bool lineStart = i == 0 || before[i - 1] == '\n';
        if (!lineStart || (after[i] != '[' && after[i] != ';')) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = getenv("QV_FUZZ_HOME");
    // An unset or empty variable falls back to /tmp. Parallel runs need separate folders, or they
    // overwrite each other's file.
    snprintf(path, sizeof path, "%s/qvbans.dat", dir && *dir ? dir : "/tmp");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fopen(path, "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);

    int n = loadBanFile(path);
    if (n != banList.count) abort();
    for (int i = 0; i < n; ++i) {
        const stSvBan& e = banList.bans[i];
        // strnlen stays within the field even if its NUL is missing.
        if (strnlen(e.key, sizeof e.key) > QV_BAN_KEY_MAX || e.minutes != -1 || e.unbanned) abort();
        if (e.text && strlen(e.text) > QV_BAN_LINE_MAX) abort();
        // Keys may repeat: with the same key at 0 and 3, looking up entry 3 may give 0, but never
        // a later index.
        int first = banFind(e.key);
        if (first < 0 || first > i) abort();
    }
    // Lifting entries 0, 2, 4 and so on makes the update meet both kinds.
    for (int i = 0; i < n; i += 2) banList.bans[i].unbanned = 1;
    std::string before = fileBytes();
    updateBanFile(nullptr, path);
    checkOnlyFirstBytesChanged(before, fileBytes());

    // The copy supplies the closing NUL that the raw input lacks.
    std::string question(reinterpret_cast<const char*>(data), size);
    int answer = sv_admissionQuery(question.c_str());
    if (answer < -1) abort();

    banListEmpty();
    return 0;
}
