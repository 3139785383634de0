// Any text as a pattern file and as an integrity file: each rebuild must
// read within it and leave it as it was.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "base/state.h"
#include "updates/integrity_table.h"
#include "updates/pattern_table.h"

namespace {

stQvSv game;

void unchanged(const char* text, const uint8_t* data, size_t size) {
    if (memcmp(text, data, size) != 0 || text[size] != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* text = static_cast<char*>(malloc(size + 1));
    if (!text) return 0;
    memcpy(text, data, size);
    text[size] = 0;
    rebuildPatternTable(&game, text, 0);
    unchanged(text, data, size);
    rebuildIntegrityTable(text);
    unchanged(text, data, size);
    free(text);
    return 0;
}
