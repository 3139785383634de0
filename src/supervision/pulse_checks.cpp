/*
 * Asks a client for a file digest or a pattern, and the engine for a player's score text. The
 * digest step sends at most one query a call and counts those not yet answered. The pattern steps
 * share one gate, behind which the probe runs first and the list message second. Positions, stamps
 * and counters live in the slot, so each player moves through the shared tables at its own pace.
 */
#include "supervision/pulse_checks.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include "admin/client_text.h"
#include "base/clock.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"

namespace {

constexpr int32_t kMd5ToolVersion = 1065;
constexpr int32_t kMd5RepeatMs = 5000;
constexpr int kMd5Sendings = 3;  // more than this unanswered: one period off
constexpr int32_t kSecurityFreshMs = 1799999;
constexpr int32_t kProbeMs = 60000;

// A deleted entry is passed over like one for another platform: its check
// was withdrawn, so a wrong answer must not cost the player anything.
bool md5EntryApplies(const stSvMd5Tool& e, const stSvSlot& s) {
    if (e.deleted) return false;
    // Platform 'a' fits every client. Otherwise the slot's letter is lowered first, so an osLetter
    // of 'W' matches an entry for 'w'.
    if (e.platform != 'a' && e.platform != (char)tolower((unsigned char)s.osLetter)) return false;
    return !e.versionMatch[0] || strcasestr(sv.gameVersion, e.versionMatch);
}

// The age limit is inclusive: security information 1799999 ms old still passes, at 1800000 ms it
// does not.
bool patternGate(const stSvSlot& s, int32_t now) {
    return sv.playersConnected > 1 && strcasecmp(s.address, "localhost") != 0 && s.state <= SLOT_OK &&
           elapsedMs(now, sv.securityInfoMs) <= kSecurityFreshMs && strcmp(s.guid, "?") != 0;
}

char upper(char c) { return (char)toupper((unsigned char)c); }

void patternProbe(stQvSv* game, int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    if (s.qPatternMs != 0 && elapsedMs(now, s.qPatternMs) <= kProbeMs) return;
    // Stamped before the search, so a round that finds no fitting pattern also waits out the
    // minute.
    s.qPatternMs = now;
    const int count = patternList.count;
    for (int n = 0; n < count; ++n, ++s.qPatternIndex) {
        // The index outlives the call while the list may shrink, so it is brought back into range
        // before each use. Counting n separately limits the search to one full round.
        if (s.qPatternIndex < 0 || s.qPatternIndex >= count) s.qPatternIndex = 0;
        const stSvPattern& p = *tableGet<stSvPattern>(patternList, s.qPatternIndex);
        if (upper(p.type) != 'Q' || p.number % 10000 != sv.clientVersion) continue;
        if (s.banReported) return;
        char text[256];
        // The second byte is raw and may be 0, which would end a string early. The rest is
        // therefore formatted from offset 2 and the length given outright: " 5 2" makes 2 + 4 + 1
        // = 7 bytes with the terminator.
        text[0] = 'B';
        text[1] = (char)(p.count > 0 ? p.items[0] & 0xff : 0);
        trf(text + 2, sizeof text - 2, " %ld %d", (long)p.param, p.count - 1);
        queueClientText(game, slot, text, 2 + (int)strlen(text + 2) + 1);
        return;
    }
}

// True when the message went out.
bool patternListMessage(stQvSv* game, int slot) {
    stSvSlot& s = sv.slots[slot];
    if (!sv.bPatternsAvailable || s.patternMark != slot + 1 || s.state != SLOT_OK) return false;
    // Slot 4 is due at mark 5 and drops to 4 here, before the search, so one mark gives one
    // attempt even if the list has no 'B' entry.
    s.patternMark = slot;
    for (int i = 0; i < patternList.count; ++i) {
        const stSvPattern& p = *tableGet<stSvPattern>(patternList, i);
        if (upper(p.type) != 'B') continue;
        char text[256];
        trf(text, sizeof text, "%c%c%u %lu ", 'B', 'L', (unsigned)p.number, (unsigned long)(uint32_t)p.param);
        for (int k = 0; k < p.count && k < QV_PATTERN_ITEMS; ++k) traf(text, sizeof text, "%02x", p.items[k] & 0xff);
        queueClientText(game, slot, text);
        return true;
    }
    return false;
}

}  // namespace

bool md5ToolStep(stQvSv* game, int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    if (sv.clientVersion <= kMd5ToolVersion || !s.confirmed || md5ToolList.count < 1) return false;
    const int32_t period = sv.qv_sv_md5toolfreq * 1000;
    // Back-dates the stamp so that an unanswered query is due again after 5 s instead of a full
    // period. With a frequency of 60 the elapsed time becomes 60060 ms, just over the period of
    // 60000. The subtraction is unsigned because a signed one could overflow.
    if (s.md5CheckUnanswered > 0 && elapsedMs(now, s.md5CheckMs) > kMd5RepeatMs)
        s.md5CheckMs = (int32_t)((uint32_t)now - (uint32_t)(sv.qv_sv_md5toolfreq * 1001));
    if (elapsedMs(now, s.md5CheckMs) <= period) return false;
    s.md5CheckMs = now;
    // The count is tested before sending: four queries go out at counts 0 to 3, and the next due
    // turn finds 4 and gives up.
    if (s.md5CheckUnanswered > kMd5Sendings) {
        s.md5CheckUnanswered = 0;
        return true;
    }
    if (s.md5CheckIndex < 0 || s.md5CheckIndex >= md5ToolList.count) s.md5CheckIndex = 0;
    const stSvMd5Tool& e = *tableGet<stSvMd5Tool>(md5ToolList, s.md5CheckIndex);
    if (!md5EntryApplies(e, s)) {
        // The stamp is already set, so a passed-over entry uses up this period and the next one
        // waits for another.
        ++s.md5CheckIndex;
        return false;
    }
    char text[256];
    trf(text, sizeof text, "%c%c\"%s\" %ld %ld", 'B', 'N', e.path, (long)e.offset, (long)e.length);
    queueClientText(game, slot, text);
    ++s.md5CheckUnanswered;
    return false;
}

// The rules of this turn read the new text; its score counts at the next.
void scoreTextRefresh(stQvSv* game, int slot) {
    char* text = sv.slots[slot].scoreText;
    trf(text, sizeof sv.slots[slot].scoreText, "%d", slot);
    if (game->queryEngine) game->queryEngine(QV_Q_SCORE, text);
    text[sizeof sv.slots[slot].scoreText - 1] = 0;
}

bool patternSteps(stQvSv* game, int slot, int32_t now) {
    if (!patternGate(sv.slots[slot], now)) return false;
    patternProbe(game, slot, now);
    return patternListMessage(game, slot);
}
