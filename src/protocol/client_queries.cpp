/*
 * Sends a player's query to the handler for its first letter, using a table that starts at 'B',
 * and builds the list texts sent back. A list gathers in one buffer: append() queues it when the
 * next line would not fit and starts another text. begin() must therefore run first, and end()
 * last to send what is left.
 */
#include "protocol/client_queries.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "admin/client_text.h"
#include "admin/cvar_ranges.h"
#include "protocol/query_letters.h"

namespace {

void clientQueryC(stQvSv* game, int slot, char* query) { listCvarRanges(game, slot, (int32_t)queryDigits(query + 1)); }

// Letters 'B' to 'V'.
const QueryHandler kLetters[21] = {
    clientQueryB, clientQueryC, clientQueryD, nullptr,      nullptr,      nullptr,      nullptr,
    nullptr,      clientQueryJ, clientQueryK, nullptr,      clientQueryM, clientQueryN, nullptr,
    nullptr,      nullptr,      clientQueryR, nullptr,      clientQueryT, clientQueryU, clientQueryV,
};

}  // namespace

int sv_processClientQuery(stQvSv* game, int slot, int, char* query) {
    if ((unsigned)slot >= 64u || !query) return 0;
    // 'A' gives -1, 'V' gives 20 and an empty query -66, so one signed range test keeps the table
    // index in bounds.
    signed char letter = (signed char)(unsigned char)((unsigned char)query[0] - 'B');
    if (letter >= 0 && letter <= 20 && kLetters[(int)letter]) kLetters[(int)letter](game, slot, query);
    return 1;
}

uint32_t queryDigits(const char* text) {
    uint32_t v = 0;
    for (const char* p = text; *p; ++p) {
        // "1-2" reads as 12, and a text without digits as 0.
        if (*p == '-') continue;
        if (*p < '0' || *p > '9') break;
        v = v * 10u + (uint32_t)(*p - '0');
    }
    return v;
}

void stSvListReply::begin(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text_, sizeof text_, fmt, ap);
    va_end(ap);
    // Measured from the stored text, because vsnprintf returns the uncut length when a header is
    // too long.
    used_ = (int)strlen(text_);
}

void stSvListReply::line(const char* fmt, ...) {
    char line[kLineMax + 1];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    append(line);
}

void stSvListReply::end(const char* fmt, ...) {
    char line[kLineMax + 1];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    append(line);
    send();
}

void stSvListReply::append(const char* line) {
    int n = (int)strlen(line);
    // With 1000 characters used, a line of 24 still fits and one of 25 starts a new text. A line
    // has at most 255, so it fits after the lone 'A'.
    if (used_ + n > kTextMax) {
        send();
        text_[0] = 'A';
        used_ = 1;
    }
    memcpy(text_ + used_, line, (size_t)n + 1);
    used_ += n;
}

void stSvListReply::send() {
    queueClientText(game_, slot_, text_, used_ + 1);
    ++sent_;
}
