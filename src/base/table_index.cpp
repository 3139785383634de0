/*
 * Finds table elements by their text key through an open-addressing hash that is brought up to
 * date on look-up, not on append. A search runs catchUp, which drops a stale hash and places new
 * elements, and then probes from the key's hash; without memory for the hash it walks the table.
 * Slots hold positions, not pointers, so a table may move its block while growing.
 */
#include "base/table_index.h"

#include <ctype.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

constexpr uint32_t kFirstSize = 64;

const char* keyOf(const stSvTableIndex& x, int position) {
    const char* e = static_cast<const char*>(tableAt(*x.table, position));
    return e ? e + x.keyOffset : nullptr;
}

bool keysEqual(const stSvTableIndex& x, const char* stored, const char* key) {
    size_t n = (size_t)x.keySize;
    return x.noCase ? strncasecmp(stored, key, n) == 0 : strncmp(stored, key, n) == 0;
}

// FNV-1a over the text as it compares.
uint32_t keyHash(const stSvTableIndex& x, const char* key) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < x.keySize && key[i]; ++i) {
        unsigned char c = (unsigned char)key[i];
        // Case must be folded here whenever keysEqual ignores it: equal keys with different hashes
        // would miss each other.
        h ^= x.noCase ? (uint32_t)tolower(c) : c;
        h *= 16777619u;
    }
    return h;
}

void clearIndex(stSvTableIndex& x) {
    free(x.slots);
    x.slots = nullptr;
    x.size = 0;
    x.indexed = 0;
}

void place(stSvTableIndex& x, int position) {
    // The size is a power of two, so the mask also wraps the probe: with 64 slots, 63 is followed
    // by 0.
    uint32_t mask = x.size - 1;
    uint32_t s = keyHash(x, keyOf(x, position)) & mask;
    while (x.slots[s]) s = (s + 1) & mask;
    x.slots[s] = (uint32_t)position + 1;
}

// Half full at most, so probe runs stay short. Positions are placed in
// their order, so the first of equal keys is met first on every probe.
bool makeRoom(stSvTableIndex& x, int32_t want) {
    // 64 slots serve 32 elements; for 33 the doubled count is 66, and the hash grows to 128.
    if (x.size && (uint64_t)want * 2 <= x.size) return true;
    uint64_t size = x.size ? x.size : kFirstSize;
    while ((uint64_t)want * 2 > size) size *= 2;
    if (size > UINT32_MAX / 2 + 1 || size > SIZE_MAX / sizeof(uint32_t)) return false;
    uint32_t* slots = static_cast<uint32_t*>(calloc((size_t)size, sizeof(uint32_t)));
    if (!slots) return false;
    int32_t had = x.indexed;
    free(x.slots);
    x.slots = slots;
    x.size = (uint32_t)size;
    x.indexed = 0;
    // A slot depends on the mask, so a new size means placing all earlier positions again.
    for (; x.indexed < had; ++x.indexed) place(x, x.indexed);
    return true;
}

// False when there is no hash to search: the caller walks the table.
bool catchUp(stSvTableIndex& x) {
    const stSvTable& t = *x.table;
    // The count is tested first, because keyOf gives null beyond it and keyHash cannot take null.
    // Only the last indexed key is checked, so keys of indexed elements must not be edited in
    // place.
    if (x.indexed > t.count || (x.indexed > 0 && keyHash(x, keyOf(x, x.indexed - 1)) != x.lastKey)) clearIndex(x);
    if (x.indexed == t.count) return x.slots != nullptr || t.count == 0;
    if (!makeRoom(x, t.count)) {
        clearIndex(x);
        return false;
    }
    for (; x.indexed < t.count; ++x.indexed) place(x, x.indexed);
    x.lastKey = keyHash(x, keyOf(x, x.indexed - 1));
    return true;
}

int walk(const stSvTableIndex& x, const char* key) {
    for (int i = 0; i < x.table->count; ++i)
        if (keysEqual(x, keyOf(x, i), key)) return i;
    return -1;
}

stSvTableIndex powerIndex{&powerList, (int32_t)offsetof(stSvPowerEntry, guid),
                          (int32_t)sizeof(stSvPowerEntry::guid), true, nullptr, 0, 0, 0};
stSvTableIndex rconIndex{&rconList, (int32_t)offsetof(stSvRconEntry, command),
                         (int32_t)sizeof(stSvRconEntry::command), false, nullptr, 0, 0, 0};

// Frees the slot arrays only and never looks into the tables, so it does not matter whether those
// are already freed.
struct ReleaseAtUnload {
    ~ReleaseAtUnload() {
        tableIndexRelease(powerIndex);
        tableIndexRelease(rconIndex);
    }
} releaseAtUnload;

}  // namespace

int tableIndexFind(stSvTableIndex& x, const char* key) {
    if (!key) return -1;
    if (!catchUp(x)) return walk(x, key);
    if (!x.slots) return -1;
    uint32_t mask = x.size - 1;
    // The probe ends at an empty slot, which exists because at most half are taken. Different keys
    // can share a run, so each stored key is compared.
    for (uint32_t s = keyHash(x, key) & mask; x.slots[s]; s = (s + 1) & mask) {
        const char* stored = keyOf(x, (int)x.slots[s] - 1);
        if (stored && keysEqual(x, stored, key)) return (int)x.slots[s] - 1;
    }
    return -1;
}

void tableIndexRelease(stSvTableIndex& x) { clearIndex(x); }

int powerListFind(const char* guid) { return tableIndexFind(powerIndex, guid); }
int rconListFind(const char* command) { return tableIndexFind(rconIndex, command); }
