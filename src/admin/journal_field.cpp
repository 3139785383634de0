/*
 * Quotes a value for a journal line where needed, and reads the last field back by its position in
 * the original line.
 */
#include "admin/journal_field.h"

#include <string.h>

void journalField(const char* value, char* out, int size) {
    bool quote = !value[0] || strpbrk(value, " \t\"") != nullptr;
    trf(out, size, quote ? "\"%s\"" : "%s", value);
}

void journalLastField(const stSvTokens& tokens, int i, const char* line, char* out, int size) {
    const char* start = tokenAt(&tokens, i);
    size_t lineLen = strlen(line);
    bool quoted = i < tokens.count && start > line && start[-1] == '"';
    const char* close = line + lineLen - 1;
    // The length test rejects an opening quote that is itself the line's last character: close is
    // then start - 1.
    if (quoted && lineLen > 0 && *close == '"' && close >= start + tokenLength(&tokens, i)) {
        int n = (int)(close - start);
        if (n > size - 1) n = size - 1;
        memcpy(out, start, (size_t)n);
        out[n] = 0;
        return;
    }
    tokenCopy(&tokens, i, out, size);
}
