/*
 * Packs pattern entries into one text per call and keeps the slot's place in patternIndex, so a
 * long list is spread over several calls. patternMs paces this: it is set to now for the long
 * wait, and put back to 0 when entries were left over, to bring the next text forward.
 */
#include "supervision/pattern_entries.h"

#include <ctype.h>
#include <string.h>

#include "admin/client_text.h"
#include "base/clock.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"

namespace {

constexpr int32_t kCycleMs = 720000;
constexpr size_t kTextMax = 1000;
constexpr int kSpecialSendS = 2;

// 'S' entries wait for company and for the slot's delay after connecting.
bool heldBack(const stSvPattern& p, const stSvSlot& s, int32_t now) {
    // 'B' entries are never sent, and types other than 'B' and 'S' are never held.
    const char type = (char)toupper((unsigned char)p.type);
    if (type == 'B') return true;
    if (type != 'S' || (sv.qv_sv_special & kSpecialSendS)) return false;
    // A delay of 0 counts as not set and keeps the entry back.
    return !(sv.playersConnected > 1 && s.sPatternDelayMs != 0 && elapsedMs(now, s.connectMs) >= s.sPatternDelayMs);
}

// Sized for the largest entry (57 words), so no entry is ever sent cut.
void entryText(const stSvPattern& p, char (&out)[400]) {
    trf(out, sizeof out, "<p> %c %d %x %x ", p.type, p.number, (unsigned)p.param, (unsigned)p.count);
    for (int i = 0; i < p.count && i < QV_PATTERN_ITEMS; ++i) traf(out, sizeof out, "%x ", (unsigned)p.items[i]);
}

}  // namespace

void patternEntries(stQvSv* game, int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    if (elapsedMs(now, s.patternMs) < kCycleMs) return;
    // Stamped before the list is looked at, so an empty list also waits out the cycle.
    s.patternMs = now;
    const int count = patternList.count;
    if (count < 1) return;
    // Starts over after a finished cycle, or when the list has shrunk below the saved place.
    if (s.patternIndex >= count || s.patternIndex < 0) s.patternIndex = 0;
    char text[kTextMax + 1] = "S";
    bool appended = false;
    while (s.patternIndex < count) {
        const stSvPattern& p = *tableGet<stSvPattern>(patternList, s.patternIndex);
        if (!heldBack(p, s, now)) {
            char entry[400];
            entryText(p, entry);
            // Leaves before the index moves, so this entry opens the next text. An entry has at
            // most 399 characters and fits after the lone 'S', so each text makes progress.
            if (strlen(text) + strlen(entry) > kTextMax) break;
            traf(text, sizeof text, "%s", entry);
            appended = true;
        }
        // Held entries are passed over too; they get their next chance in a later cycle.
        ++s.patternIndex;
    }
    if (!appended) return;
    queueClientText(game, slot, text);
    if (s.patternIndex < count) s.patternMs = 0;
}
