/*
 * Reads the number, key and blank-separated fields of server replies, and counts replies with a
 * wrong session number. echoesSessionNumber() raises the counter its caller passes;
 * wrongEchoNotice() prints the ban and log counters kept in the shared state and resets them.
 */
#include "protocol/echoed_fields.h"

#include <ctype.h>
#include <limits.h>
#include <string.h>

#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"

namespace {

constexpr int32_t kNoticeEveryMs = 60000;

void noticeOf(stQvSv* game, int32_t& count, const char* kind) {
    if (count == 0) return;
    sv_print(game, 1, "%d %s Repl%s with a Wrong Session Number Ignored", (int)count, kind, count == 1 ? "y" : "ies");
    count = 0;
}

}  // namespace

uint32_t echoedNumber(const char* text, const char** end) {
    uint32_t v = 0;
    const char* p = text;
    for (; *p == '-' || (*p >= '0' && *p <= '9'); ++p)
        if (*p != '-') v = v * 10u + (uint32_t)(*p - '0');
    if (end) *end = p;
    return v;
}

unsigned char keyByte(const char* pair) {
    unsigned v = 0;
    for (int i = 0; i < 2; ++i) {
        char c = pair[i];
        // "7g" gives 7 and "g7" gives 0. A NUL also stops the loop, so the byte after it is not
        // read.
        if (!isxdigit((unsigned char)c)) break;
        v = v * 16u + (unsigned)(isdigit((unsigned char)c) ? c - '0' : (tolower((unsigned char)c) - 'a' + 10));
    }
    return (unsigned char)v;
}

const char* afterFirstBlank(const char* text) {
    const char* p = strchr(text, ' ');
    if (!p) return nullptr;
    while (*p == ' ') ++p;
    return p;
}

bool echoesSessionNumber(const char* text, int32_t* wrongCount) {
    if (echoedNumber(text, nullptr) == sv.sessionNumber) return true;
    // Stops at INT_MAX, so a flood of wrong replies cannot overflow the count.
    if (*wrongCount < INT_MAX) ++*wrongCount;
    return false;
}

void wrongEchoNotice(stQvSv* game, int32_t now) {
    if (elapsedMs(now, sv.wrongEchoNoticeMs) < kNoticeEveryMs) return;
    // The minute starts again even when both counts are zero and nothing is printed.
    sv.wrongEchoNoticeMs = now;
    noticeOf(game, sv.banWrongEchoes, "Ban Server");
    noticeOf(game, sv.logWrongEchoes, "Log Server");
}
