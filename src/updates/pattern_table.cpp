/*
 * Turns the text of a pattern file into the shared patternList and resets the state that depends
 * on it. Each tagged record is parsed into a zeroed stSvPattern, checked, compared with those
 * already stored and appended, all through the takeRecord callback. Only when the whole text is
 * read are the stored records converted in place, since duplicates are recognised by their
 * unconverted bytes. The suspension and hold records then act on sv, and the slots are rewound.
 */
#include "updates/pattern_table.h"

#include <stdlib.h>
#include <string.h>

#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "updates/tagged_records.h"

namespace {

constexpr int32_t kPatternDueMs = 720001;

// Records already stored, found by a hash of the whole record so that a
// large file costs no more per record than a small one. Without room for
// the hash the table is walked.
struct Seen {
    int32_t* slots = nullptr;  // table index + 1; 0 = empty
    uint32_t mask = 0;

    explicit Seen(int records) {
        // A power of two at least twice the record count, so that the mask can wrap and probing
        // meets an empty slot: 100 records give 256.
        uint32_t size = 16;
        while (size < (uint32_t)records * 2u && size < (1u << 30)) size <<= 1;
        slots = static_cast<int32_t*>(calloc(size, sizeof *slots));
        if (slots) mask = size - 1;
    }
    ~Seen() { free(slots); }
    // A copy would free the same slots twice.
    Seen(const Seen&) = delete;
    Seen& operator=(const Seen&) = delete;

    // Every byte counts, padding included, so records must be zeroed before they are filled, as
    // patternFromTokens does.
    static uint32_t hash(const stSvPattern& p) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&p);
        uint32_t h = 2166136261u;
        for (size_t i = 0; i < sizeof p; ++i) h = (h ^ b[i]) * 16777619u;
        return h;
    }
    static bool same(const stSvPattern& a, int index) {
        return memcmp(&a, tableGet<stSvPattern>(patternList, index), sizeof a) == 0;
    }
    bool contains(const stSvPattern& p) const {
        if (!slots) {
            for (int i = 0; i < patternList.count; ++i)
                if (same(p, i)) return true;
            return false;
        }
        for (uint32_t i = hash(p) & mask; slots[i]; i = (i + 1) & mask)
            if (same(p, slots[i] - 1)) return true;
        return false;
    }
    void add(const stSvPattern& p, int index) {
        if (!slots) return;
        uint32_t i = hash(p) & mask;
        while (slots[i]) i = (i + 1) & mask;
        slots[i] = index + 1;
    }
};

char lowerLetter(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

bool patternFromTokens(const stSvTokens& t, stSvPattern& p) {
    memset(&p, 0, sizeof p);
    p.type = lowerLetter(tokenAt(&t, 1)[0]);
    p.number = decimalField(tokenAt(&t, 2));
    p.param = (int32_t)hexField(tokenAt(&t, 3));
    // The low byte is read as signed: 80 to FF turn negative and are refused below, while 7F is
    // cut to QV_PATTERN_ITEMS.
    int8_t count = (int8_t)(uint8_t)(hexField(tokenAt(&t, 4)) & 0xFF);
    p.count = count > QV_PATTERN_ITEMS ? (int8_t)QV_PATTERN_ITEMS : count;
    if (p.number <= 0 || p.param < 0 || p.count <= 0) return false;
    for (int i = 0; i < p.count; ++i) {
        const char* item = tokenAt(&t, 5 + i);
        // 0x220 lies outside the range convert() rewrites, so a '*' item stays as it is.
        p.items[i] = item[0] == '*' ? (uint16_t)0x220 : (uint16_t)(hexField(item) & 0xFFFF);
    }
    return true;
}

void takeRecord(const stSvTokens& t, void* context) {
    Seen& seen = *static_cast<Seen*>(context);
    stSvPattern p;
    if (!patternFromTokens(t, p) || seen.contains(p)) return;
    // Only a record that was really appended is remembered; its index is the new last one.
    if (namedTableAppend(patternList, &p)) seen.add(p, patternList.count - 1);
}

// An item of 0x100 to 0x1FF marks a record for the B L message.
void convert(stQvSv* game, stSvPattern& p) {
    if (p.type == '@' || p.type == 's') return;
    if (p.type == '!') {
        sv_print(game, 0,
                 "Kicking for new violations has been temporarily disabled per QV Master Servers - use the "
                 "qv_sv_enablekicks command to manually re-enable kicks.");
        sv.kicksSuspended = 1;
        return;
    }
    // Numbers 20000 to 29999; their items stay unconverted.
    if (p.number / 10000 == 2) {
        p.type = 'q';
        return;
    }
    bool marked = false;
    for (int i = 0; i < p.count; ++i) {
        if (p.items[i] < 0x100 || p.items[i] > 0x1FF) continue;
        // For example, item 0x141 becomes 0x41, and a record number of 1000 becomes 132.
        p.items[i] = (uint16_t)(p.items[i] - 0x100);
        if (!marked) {
            p.type = 'b';
            p.number %= 217;
            marked = true;
        }
    }
}

}  // namespace

void rebuildPatternTable(stQvSv* game, char* text, int32_t now) {
    tableClear(patternList);
    {
        Seen seen(countRecordTags(text));
        readTaggedRecords(text, takeRecord, &seen);
    }
    // Cleared before converting, so a suspension lasts only while the latest file carries a '!'
    // record.
    sv.kicksSuspended = 0;
    for (int i = 0; i < patternList.count; ++i) convert(game, *tableGet<stSvPattern>(patternList, i));
    for (int i = 0; i < patternList.count; ++i) {
        // Tested after conversion: a 't' record that became 'q' or 'b' no longer counts.
        if (tableGet<stSvPattern>(patternList, i)->type != 't') continue;
        sv.kickHoldMs = localClockMs();
        sv_print(game, 0, "Technical Violations Temporarily Ignored as directed by QV Master");
    }
    for (int i = 0; i < QV_SLOTS; ++i) {
        sv.slots[i].patternMark = i + 1;
        // Unsigned subtraction wraps where a signed one could overflow.
        sv.slots[i].patternMs = (int32_t)((uint32_t)now - (uint32_t)kPatternDueMs);
    }
}
