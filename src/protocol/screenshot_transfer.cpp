// Screenshots coming back from the players' client modules: the announce
// ('G'), the chunks ('H'), the answers ('O'), the image and its page, and
// the administrator's screenshot command.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "admin/client_text.h"
#include "admin/screenshots.h"
#include "base/clock.h"
#include "base/digest.h"
#include "base/files.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"
#include "protocol/message_letters.h"
#include "protocol/screenshot_command.h"

namespace {

constexpr int32_t kIdleMs = 120000;
constexpr int32_t kAnswerGapMs = 3000;
constexpr int32_t kRequestLifeMs = 600000;
constexpr int64_t kChunkBytes = 1024;
// 32768 chunk numbers of 1024 bytes: nothing larger can complete.
constexpr uint32_t kMaxImageBytes = 33554432u;
constexpr uint64_t kMaxHeldBytes = 64ull * 1024 * 1024;
constexpr size_t kBaseNameChars = 12;

bool receiving(const stSvScreenshot& e) { return e.path[0] && e.image; }
bool inUse(const stSvScreenshot& e) { return e.path[0] || e.image; }

void companionPath(const char* path, char (&page)[256]) {
    trf(page, sizeof page, "%s", path);
    size_t n = strlen(page);
    if (n >= 3) memcpy(page + n - 3, "htm", 3);
}

// The page of a transfer is written twice in its life, and the request's
// placeholder before: in place, as a file made anew and renamed over the
// old one costs the frame many times its write.
bool writePage(const char* page, const char* line) { return rewriteFile(page, line, strlen(line), 0644); }

// The announce's page is written once the frame's events are handled,
// unless the transfer has ended by then: a client on a good link sends the
// whole image in the frame of its announce, and the page would be written
// twice before the game runs on.
bool takeDuePage(stSvScreenshot& e) {
    if (!e.pageDue) return false;
    e.pageDue = false;
    if (sv.ssPagesDue > 0) --sv.ssPagesDue;
    return true;
}

void writeDuePage(stSvScreenshot& e) {
    if (!takeDuePage(e)) return;
    char page[256];
    companionPath(e.path, page);
    writePage(page, "<p> Screenshot transfer was incomplete.\r\n");
}

void clearTransfer(stSvScreenshot& e) {
    writeDuePage(e);
    free(e.image);
    e.image = nullptr;
    e.path[0] = 0;
    e.playerName[0] = 0;
    e.slotNumber = 0;
    e.transferId = 0;
    e.serial = 0;
}

stSvScreenshot* claimEntry(stQvSv* game, int32_t now) {
    for (auto& e : ssTransfers) {
        const bool idle = e.activityMs == 0 || elapsedMs(now, e.activityMs) > kIdleMs;
        if (!idle && inUse(e)) continue;
        if (inUse(e)) {
            sv_print(game, 1, "Screenshot %s TIMED OUT after %d seconds (slot=%d)", e.path,
                     (int)(elapsedMs(now, e.activityMs) / 1000), e.slotNumber);
            clearTransfer(e);
        }
        return &e;
    }
    return nullptr;
}

uint32_t sizeDigits(const char* p) {
    uint64_t v = 0;
    for (; *p; ++p) {
        if (*p == '-') continue;
        if (*p < '0' || *p > '9') break;
        v = v * 10u + (uint64_t)(*p - '0');
        if (v > kMaxImageBytes) return kMaxImageBytes + 1;
    }
    return (uint32_t)v;
}

bool endsInPng(const char* name, size_t n) { return n >= 3 && strncasecmp(name + n - 3, "png", 3) == 0; }

// A name the player chose lands in a folder a browser reads: it must stay a
// plain file name there, and never replace the index.
bool safeBaseName(const char* base) {
    if (!base[0] || base[0] == '.') return false;
    for (const char* p = base; *p; ++p)
        if (!isalnum((unsigned char)*p) && *p != '_' && *p != '-' && *p != '.') return false;
    return strncasecmp(base, "qvsvss.", 7) != 0;
}

// The serial a "qv" + six digits + "png" name answers; -1 for other names.
int namedSerial(const char* base) {
    if (strlen(base) != kBaseNameChars || strncasecmp(base, "qv", 2) != 0) return -1;
    for (int i = 2; i < 8; ++i)
        if (!isdigit((unsigned char)base[i])) return -1;
    if (base[8] != '.') return -1;
    return atoi(base + 2);
}

// Requests granted within ten minutes that no transfer has answered yet.
// The serial the transfer answers: the named one, else the newest open.
int openRequest(const stSvSlot& s, int named, int32_t now) {
    int best = 0;
    int32_t bestMs = 0;
    for (int i = 0; i < 3; ++i) {
        if (s.ssSerials[i] == 0 || elapsedMs(now, s.ssRequestMs[i]) > kRequestLifeMs) continue;
        if (named >= 0) {
            if (s.ssSerials[i] == named) return named;
            continue;
        }
        if (!best || elapsedMs(s.ssRequestMs[i], bestMs) > 0) {
            best = s.ssSerials[i];
            bestMs = s.ssRequestMs[i];
        }
    }
    return best;
}

// The first announce for a request fixes its image; a later one is taken
// only as a restart of that same image, so one request makes one image.
bool claimImage(stSvSlot& s, int serial, const char* base, uint32_t size) {
    for (int i = 0; i < 3; ++i) {
        if (s.ssSerials[i] != serial) continue;
        if (s.ssImage[i][0]) return strcmp(s.ssImage[i], base) == 0 && s.ssImageSize[i] == size;
        trf(s.ssImage[i], sizeof s.ssImage[i], "%s", base);
        s.ssImageSize[i] = size;
        return true;
    }
    return false;
}

void closeRequest(int slot, int serial) {
    if (slot < 0 || slot >= QV_SLOTS || !serial) return;
    for (auto& n : sv.slots[slot].ssSerials)
        if (n == serial) n = 0;
}

uint64_t heldBytes() {
    uint64_t n = 0;
    for (const auto& e : ssTransfers)
        if (e.image) n += e.size;
    return n;
}

const char* baseOf(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void answer(stQvSv* game, int slot, int id, int next) {
    char text[32];
    if (next < 0)
        trf(text, sizeof text, "%cPNG%c-1", 'O', (char)id);
    else
        trf(text, sizeof text, "%cPNG%c%d", 'O', (char)id, next);
    queueClientText(game, slot, text);
}

// Written over in place, as its page is: serials wrap, so the name mostly
// holds an older image, and a new file renamed over it costs the frame the
// release of the old one's blocks, many times the write. Nothing shows the
// older image any more: its page has said the transfer is incomplete since
// the announce. A write that fails leaves no part of either image.
bool saveImage(const stSvScreenshot& e) { return rewriteOrRemoveFile(e.path, e.image, e.size, 0644); }

void complete(stQvSv* game, stSvScreenshot& e) {
    char digest[33];
    md5Hex(e.image, e.size, digest);
    const bool intact = strcmp(digest, e.md5) == 0;
    // The image is half written until its write returns, and a page still
    // due may show an older image of the name: it says the transfer is
    // incomplete first. The request's own page shows none since the request.
    if (intact && e.pageDue && namedSerial(baseOf(e.path)) != e.serial) writeDuePage(e);
    const bool saved = intact && saveImage(e);
    free(e.image);
    e.image = nullptr;
    closeRequest(e.slotNumber - 1, e.serial);
    // An image that never reached the disk is not reported received, nor
    // handed to the command; its page still says the transfer was incomplete.
    if (intact && !saved) {
        sv_print(game, 0, "File Write/Creation Error (%s)", e.path);
        clearTransfer(e);
        return;
    }
    char page[256], line[300];
    companionPath(e.path, page);
    if (!intact) {
        if (writePage(page, "<p> Screenshot transfer was corrupted.\r\n")) {
            takeDuePage(e);
            sv_print(game, 1, "CORRUPT Screenshot %s received from %d %s", e.path, e.slotNumber, e.playerName);
        }
    } else {
        trf(line, sizeof line, "<p> <img src=%s>\r\n", baseOf(e.path));
        if (writePage(page, line)) {
            takeDuePage(e);
            sv_print(game, 1, "Screenshot %s successfully received from %d %s (MD5=%s)", e.path, e.slotNumber,
                     e.playerName, e.md5);
            startScreenshotCommand(e.path);
        }
    }
    clearTransfer(e);
}

void store(stQvSv* game, stSvScreenshot& e, int chunk, const unsigned char* data, int64_t n, int32_t now) {
    e.lastChunk = chunk;
    e.activityMs = now;
    const int64_t offset = (int64_t)chunk * kChunkBytes;
    const int64_t size = e.size;
    if (offset >= size) {
        complete(game, e);
        return;
    }
    if (offset + n > size) n = size - offset;
    if (n > 0) memcpy(e.image + offset, data, (size_t)n);
    if (offset + n >= size) complete(game, e);
}

}  // namespace

void clientMessageG(stQvSv* game, int slot, int, char* message) {
    const int32_t now = localClockMs();
    stSvSlot& s = sv.slots[slot];
    if (!openRequest(s, -1, now)) return;
    stSvScreenshot* claimed = claimEntry(game, now);
    if (!claimed) return;
    stSvScreenshot& e = *claimed;
    e.slotNumber = slot + 1;
    e.activityMs = now;
    trf(e.playerName, sizeof e.playerName, "%s", s.name);

    stSvTokens t;
    tokenizeArgs(&t, message + 1, 1);
    char name[256];
    const bool shaped = tokenLength(&t, 1) == 32 && tokenLength(&t, 2) >= 1;
    const uint32_t size = sizeDigits(tokenAt(&t, 0));
    char md5[33];
    trf(md5, sizeof md5, "%s", tokenAt(&t, 1));
    trf(name, sizeof name, "%s", tokenAt(&t, 2));
    restoreTokens(&t);
    if (!shaped || size == 0 || size > kMaxImageBytes) return;
    const size_t n = strlen(name);
    if (!endsInPng(name, n)) return;
    const char* base = baseOf(name);
    if (strlen(base) > kBaseNameChars) base += strlen(base) - kBaseNameChars;
    if (!safeBaseName(base)) return;
    const int serial = openRequest(s, namedSerial(base), now);
    if (!serial || !claimImage(s, serial, base, size)) return;

    // A new image from this slot ends the one it was sending: chunks with a
    // shared id would otherwise feed the old buffer.
    for (auto& other : ssTransfers)
        if (&other != &e && receiving(other) && other.slotNumber == slot + 1) clearTransfer(other);
    if (heldBytes() + size > kMaxHeldBytes) return;

    e.size = size;
    trf(e.md5, sizeof e.md5, "%s", md5);
    e.transferId = (signed char)name[0];
    e.serial = serial;
    trf(e.path, sizeof e.path, "%s%s", screenshotDir(), base);
    e.pageDue = true;
    ++sv.ssPagesDue;
    // Zeroed: bytes no chunk brought must never carry leftover memory into
    // the digest or the file.
    e.image = static_cast<unsigned char*>(calloc(size, 1));
    e.lastChunk = -1;
}

void writeDueScreenshotPages() {
    // A walk of the whole table costs the frame its cache misses: it stops
    // at the last due page, mostly in the first entries.
    for (auto& e : ssTransfers) {
        if (sv.ssPagesDue <= 0) break;
        writeDuePage(e);
    }
    sv.ssPagesDue = 0;
}

void clientMessageH(stQvSv* game, int slot, int length, char* message) {
    if (length < 4) return;
    const unsigned char* m = reinterpret_cast<const unsigned char*>(message);
    const int chunk = (int16_t)(uint16_t)((m[1] << 8) | m[2]);
    const int id = (signed char)m[3];
    const int32_t now = localClockMs();
    stSvScreenshot* found = nullptr;
    for (auto& e : ssTransfers) {
        if (receiving(e) && e.transferId == id && e.slotNumber == slot + 1) {
            found = &e;
            break;
        }
    }
    if (!found) {
        if (sv.strayAnswerMs != 0 && elapsedMs(now, sv.strayAnswerMs) <= kAnswerGapMs) return;
        answer(game, slot, id, -1);
        sv.strayAnswerMs = now;
        return;
    }
    stSvScreenshot& e = *found;
    const int next = e.lastChunk + 1;
    if (chunk == 0 || chunk == next) {
        store(game, e, chunk, m + 4, length - 4, now);
    } else if (chunk > next) {
        if (e.answerMs != 0 && elapsedMs(now, e.answerMs) <= kAnswerGapMs) return;
        answer(game, slot, id, next);
        e.answerMs = now;
    }
}
