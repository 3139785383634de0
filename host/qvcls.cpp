// Stand-in of the client-support plug-in that the module loads from its
// home directory. It answers the version query (operation 17 with the game
// record and three zeros) with the version it was built with, and the key
// request with the text of qvcls.key beside the library (no file: no key;
// an empty file: an empty key), and the check values (0x13, 0x14, 0x15)
// with op * 100 + 7. It appends every other call it gets to
// qvcls.req beside it, one line each:
// "game=<0|1> op=<hex> len=<n> arg=<n> <text>".
// Built without QVCLS_ENTRY it has no "cb" at all.
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#ifdef QVCLS_ENTRY
namespace {

// The directory the library was loaded from, with its "/".
void besideLibrary(const char* name, char* out, size_t size) {
    Dl_info info;
    const char* self = dladdr(reinterpret_cast<void*>(&besideLibrary), &info) && info.dli_fname ? info.dli_fname : "";
    const char* slash = strrchr(self, '/');
    size_t dir = slash ? (size_t)(slash - self) + 1 : 0;
    snprintf(out, size, "%.*s%s", (int)dir, self, name);
}

void record(const void* game, int op, int len, const char* data, int arg) {
    char path[4096];
    besideLibrary("qvcls.req", path, sizeof path);
    if (FILE* f = fopen(path, "ab")) {
        fprintf(f, "game=%d op=%x len=%d arg=%d %s\n", game ? 1 : 0, op, len, arg, data ? data : "");
        fclose(f);
    }
}

// The answer stays readable until the next call.
char answer[256];

const char* keyAnswer() {
    char path[4096];
    besideLibrary("qvcls.key", path, sizeof path);
    FILE* f = fopen(path, "rb");
    if (!f) return nullptr;
    size_t n = fread(answer, 1, sizeof answer - 1, f);
    fclose(f);
    answer[n] = 0;
    answer[strcspn(answer, "\r\n")] = 0;
    return answer;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) intptr_t cb(void* game, int op, int len, const char* data, int arg) {
    // Only the query as the module makes it gets the version.
    if (op == 17) return game && len == 0 && !data && arg == 0 ? QVCLS_VERSION : 0;
    record(game, op, len, data, arg);
    if (op == 0x12) return reinterpret_cast<intptr_t>(keyAnswer());
    if (op >= 0x13 && op <= 0x15) return op * 100 + 7;
    return 0;
}
#else
// Something to export, as a library without the entry still has.
extern "C" {
__attribute__((visibility("default"))) int qvcls_without_entry = 1;
}
#endif
