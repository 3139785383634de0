/*
 * Requests screenshots from players' clients and records each request before it is sent.
 * requestScreenshot picks a serial and a token, applies the rate limits, overwrites the oldest of
 * the slot's stored requests, writes the placeholder page and the index line, advances and saves
 * the serial counter, and queues the text last. cmdGetSs does this for the slots that its argument
 * selects and whose state allows it. rateLimit holds the arithmetic for both the refusal and the
 * waiting time, so the two agree.
 */
#include "admin/screenshots.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "admin/argument_text.h"
#include "admin/client_text.h"
#include "admin/command_table.h"
#include "admin/player_lookup.h"
#include "base/clock.h"
#include "base/files.h"
#include "base/print.h"
#include "base/random.h"
#include "base/state.h"
#include "base/text.h"
#include "base/server_dat.h"

namespace {

constexpr int32_t kMinGapMs = 30000;
constexpr int32_t kWindowMs = 600000;
// Also the number of places oldestRequest goes through, so ssRequestMs must have at least this
// many.
constexpr int kPerWindow = 3;

char ssDir[512];

// How long the rate limits hold the slot's next request, and which one.
struct RateLimit {
    // The longer of the two waits, or 0 when a request would pass now.
    int32_t waitMs;
    bool tooSoon;  // within 30 s of another request
    int recent;    // requests in the last ten minutes
};

RateLimit rateLimit(const stSvSlot& s, int32_t now) {
    RateLimit r = {0, false, 0};
    int32_t leavesWindowMs = 0;
    for (int32_t t : s.ssRequestMs) {
        const int32_t age = elapsedMs(now, t);
        if (age < kMinGapMs) {
            r.tooSoon = true;
            if (kMinGapMs - age > r.waitMs) r.waitMs = kMinGapMs - age;
        }
        if (age > kWindowMs) continue;
        ++r.recent;
        // An age of exactly kWindowMs still counts, hence the + 1: a request 599000 ms old leaves
        // after 1001 ms. The smallest value is kept, as the oldest request leaves first; 0 can
        // stand for none yet because a real wait is at least 1.
        if (leavesWindowMs == 0 || kWindowMs + 1 - age < leavesWindowMs) leavesWindowMs = kWindowMs + 1 - age;
    }
    // The window matters only when full. With ages of 10000, 200000 and 500000 ms the gap asks for
    // 20000 ms and the window for 100001, and the longer wait holds.
    if (r.recent >= kPerWindow && leavesWindowMs > r.waitMs) r.waitMs = leavesWindowMs;
    return r;
}

bool refusedByRateLimits(stQvSv* game, int slot, int32_t now) {
    const RateLimit r = rateLimit(sv.slots[slot], now);
    if (r.tooSoon) {
        sv_print(game, 1, "Screenshot Request Ignored ... Less than 30 seconds have passed since last request.");
        return true;
    }
    if (r.recent < kPerWindow) return false;
    sv_print(game, 1, "Screenshot Request Ignored (Slot #%d) ... There have been %d requests during the past 10 minutes.",
             slot + 1, r.recent);
    return true;
}

// The oldest stored time makes room; of equal ones the first. Taking the
// place numbered by the recent count could overwrite a time still inside
// the window and let a request through every 30 seconds.
int oldestRequest(const stSvSlot& s, int32_t now) {
    int oldest = 0;
    for (int i = 1; i < kPerWindow; ++i)
        if (elapsedMs(now, s.ssRequestMs[i]) > elapsedMs(now, s.ssRequestMs[oldest])) oldest = i;
    return oldest;
}

// Names and GUIDs come from the players; the index page is read in a
// browser, so they must not carry markup into it.
void htmlEscaped(const char* in, char* out, size_t size) {
    size_t n = 0;
    for (; *in; ++in) {
        const char* entity = nullptr;
        switch (*in) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        default: break;
        }
        size_t add = entity ? strlen(entity) : 1;
        // An entity goes in whole or not at all, with a byte kept for the terminator: with size 6,
        // "a&b" gives "a", because 1 + 5 is not below 6.
        if (n + add >= size) break;
        if (entity)
            memcpy(out + n, entity, add);
        else
            out[n] = *in;
        n += add;
    }
    out[n] = 0;
}

// False when the name does not fit: no file is touched under a cut name.
bool screenshotFile(char (&path)[600], const char* name) {
    int n = trf(path, sizeof path, "%s%s", screenshotDir(), name);
    return n > 0 && n < (int)sizeof path;
}

// Written when the request is made, so the index link has a page to open even if the client does
// not answer.
void writePlaceholder(int serial) {
    char name[32], path[600];
    trf(name, sizeof name, "qv%06d.htm", serial);
    if (!screenshotFile(path, name)) return;
    static const char kLine[] = "<p> Screenshot was not returned by Client.\r\n";
    rewriteFile(path, kLine, sizeof kLine - 1, 0644);
}

void appendIndexLine(const stSvSlot& s, int serial) {
    char path[600];
    if (!screenshotFile(path, "qvsvss.htm")) return;
    // The longest entity has six characters, so even a name made of quotes fits after escaping.
    char name[6 * sizeof s.name], guid[6 * sizeof s.guid], status[6 * sizeof s.guidStatus];
    htmlEscaped(s.name, name, sizeof name);
    htmlEscaped(s.guid, guid, sizeof guid);
    htmlEscaped(s.guidStatus, status, sizeof status);
    char os = s.osLetter ? (char)toupper((unsigned char)s.osLetter) : ' ';
    struct tm lt;
    memset(&lt, 0, sizeof lt);
    localTime(time(nullptr), &lt);
    char line[sizeof name + sizeof guid + sizeof status + 160];
    int n = snprintf(line, sizeof line,
                     "<p> <a href=qv%06d.htm target=_blank>%06d</a> \"%s\" (%c) GUID=%-32s(%s) [%04u.%02u.%02u "
                     "%02u:%02u:%02u]\r\n",
                     serial, serial, name, os, guid, status, (unsigned)lt.tm_year + 1900, (unsigned)lt.tm_mon + 1,
                     (unsigned)lt.tm_mday, (unsigned)lt.tm_hour, (unsigned)lt.tm_min, (unsigned)lt.tm_sec);
    // A line that was cut is dropped rather than left incomplete in the index.
    if (n > 0 && (size_t)n < sizeof line) appendToJournal(path, line, (size_t)n);
}

// The argument of qv_sv_GetSs: none asks everyone, a quoted text a part of
// the colour-stripped name, anything else a slot number.
struct Selection {
    bool everyone;
    bool byName;
    const char* search;
    int number;
};

bool selected(const Selection& sel, int slot) {
    if (sel.everyone) return true;
    if (sel.byName) return containsNoCase(stripColourCodes(sv.slots[slot].name), sel.search);
    return sel.number == slot + 1;
}

Selection selectionOf(const stSvCmdArgs& args) {
    Selection sel = {args.tokens->count < 2, tokenWasQuoted(args, 1), "", 0};
    if (sel.everyone) return sel;
    sel.number = tokenDigits(args, 1);
    sel.search = args.tokens->token[1];
    return sel;
}

}  // namespace

const char* screenshotDir() {
    const char* path = sv.qv_sv_SsPath;
    size_t n = strnlen(path, sizeof sv.qv_sv_SsPath);
    // The empty case comes first, because path[n - 1] needs a character to look at.
    if (n == 0)
        trf(ssDir, sizeof ssDir, "%ssvss/", sv.homeDir);
    else
        trf(ssDir, sizeof ssDir, "%.*s%s", (int)n, path, path[n - 1] == '/' ? "" : "/");
    return ssDir;
}

int screenshotSerialInRange() {
    // A window of 10 to 20 with the next serial at 21 starts again at 10.
    if (sv.qv_sv_SsFloor >= sv.qv_sv_SsCeiling || sv.qv_sv_SsNext < sv.qv_sv_SsFloor ||
        sv.qv_sv_SsNext > sv.qv_sv_SsCeiling)
        sv.qv_sv_SsNext = sv.qv_sv_SsFloor;
    // 0 is not handed out, since requestScreenshot returns it for a refusal.
    return sv.qv_sv_SsNext != 0 ? sv.qv_sv_SsNext : 1;
}

// Adding 10 normally flips the parity of the tens: 47 stays for a real request and becomes 57 for
// a probe. Near the top of 32 bits the sum wraps, and 4294967286 needs two steps for a probe (0,
// then 10), so a single test would not do. XOR with the same init word gives the word back.
uint32_t screenshotToken(uint32_t word, const stSvSlot& s, bool probe) {
    while ((word / 10u) % 2u != (probe ? 1u : 0u)) word += 10u;
    return word ^ s.initWords[2];
}

void queueScreenshotRequest(stQvSv* game, int slot, uint32_t token, int serial) {
    char text[256];
    trf(text, sizeof text, "%c%d %lu %ld %d %d %d %d %d", 'I', (int)sv.qv_sv_SsDelay, (unsigned long)token, (long)serial,
        (int)sv.qv_sv_SsWidth, (int)sv.qv_sv_SsHeight, (int)sv.qv_sv_SsXpct, (int)sv.qv_sv_SsYpct,
        (int)sv.qv_sv_SsSrate);
    queueClientText(game, slot, text);
}

int32_t screenshotRateLimitWaitMs(int slot, int32_t now) {
    if (slot < 0 || slot >= QV_SLOTS) return 0;
    return rateLimit(sv.slots[slot], now).waitMs;
}

int requestScreenshot(stQvSv* game, int slot) {
    if (slot < 0 || slot >= QV_SLOTS) return 0;
    uint32_t word = secureRandomWord();
    int32_t now = localClockMs();
    int serial = screenshotSerialInRange();
    stSvSlot& s = sv.slots[slot];
    uint32_t token = screenshotToken(word, s, false);
    // Checked before any place or page is written, so a refusal leaves the slot's request history
    // as it was.
    if (refusedByRateLimits(game, slot, now)) return 0;
    const int place = oldestRequest(s, now);
    s.ssRequestMs[place] = now;
    s.ssSerials[place] = serial;
    // The place may still describe the picture of an older request, which must not pass for the
    // new serial's.
    s.ssImage[place][0] = 0;
    s.ssImageSize[place] = 0;
    writePlaceholder(serial);
    appendIndexLine(s, serial);
    // A step past the ceiling is put right by the next call to screenshotSerialInRange.
    ++sv.qv_sv_SsNext;
    writeServerDat(game);
    queueScreenshotRequest(game, slot, token, serial);
    return serial;
}

bool requestScreenshotReported(stQvSv* game, int slot) {
    int serial = requestScreenshot(game, slot);
    if (serial == 0) return false;
    sv_print(game, 1, "Screenshot %06lu Requested from %-2d %s", (unsigned long)serial, slot + 1, sv.slots[slot].name);
    return true;
}

void reportScreenshotCount(stQvSv* game, int count) {
    sv_print(game, 1, "%d Screenshot%s Requested", count, count == 1 ? "" : "s");
}

void cmdGetSs(const stSvCmdArgs& args) {
    Selection sel = selectionOf(args);
    int count = 0;
    for (int i = 0; i < QV_SLOTS; ++i) {
        int state = sv.slots[i].state;
        // Slots outside these states are passed over without a message, and a refused request does
        // not add to the count.
        if (state < SLOT_INIT || state > SLOT_OK || !selected(sel, i)) continue;
        if (requestScreenshotReported(args.game, i)) ++count;
    }
    reportScreenshotCount(args.game, count);
}
