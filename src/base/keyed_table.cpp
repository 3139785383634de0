/*
 * Keeps several record tables whose records are found through one shared hash with linear probing.
 * An insert stores the record first and gives it a slot second; a find walks from the key's home
 * slot to the first empty one, so a run may have no holes and a delete places the rest of its run
 * again. A record keeps its position for life, and a zero key marks a position free for reuse.
 * Growing a table frees its old block, so record pointers must not be held across an insert.
 */
#include "base/keyed_table.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"

namespace {

const unsigned char kZeroKey[QV_KEY_LEN] = {0};

stSvKeyedTableDesc* descOf(int handle) {
    if (handle < 0 || handle >= sv.ktCount || !sv.ktDesc) return nullptr;
    return &sv.ktDesc[handle];
}

unsigned char* recordAt(const stSvKeyedTableDesc& d, int position) {
    if (position < 0 || position >= d.count || !d.records) return nullptr;
    return d.records + (size_t)position * (size_t)d.recSize;
}

bool keyIsZero(const unsigned char* key) { return memcmp(key, kZeroKey, QV_KEY_LEN) == 0; }

// The handle is stored plus one because 0 marks an empty slot: handle 2 at position 5 gives 5 *
// 256 + 3 = 1283. Handles end at 253, so the low byte holds them all.
uint32_t slotValue(int handle, int position) { return ((uint32_t)position << 8) | (uint32_t)(handle + 1); }
int slotHandle(uint32_t v) { return (int)(v & 0xFFu) - 1; }
int slotRecord(uint32_t v) { return (int)(v >> 8); }

// The record a hash slot names, or none when the slot is stale.
unsigned char* slotTarget(uint32_t v) {
    stSvKeyedTableDesc* d = descOf(slotHandle(v));
    return d ? recordAt(*d, slotRecord(v)) : nullptr;
}

uint32_t nextSlot(uint32_t s) { return s + 1 < sv.ktHashSize ? s + 1 : 0; }

// Stores a slot value at the first empty slot from the key's home slot.
void indexValue(uint32_t v, const unsigned char* key) {
    // The probe loop below ends only at an empty slot; in a full hash it would circle forever.
    if (sv.ktHashUsed >= sv.ktHashSize) return;
    uint32_t s = multiIndexHome(slotHandle(v), key);
    while (sv.ktHash[s] != 0) s = nextSlot(s);
    sv.ktHash[s] = v;
    ++sv.ktHashUsed;
}

// The insert's last step: allocates the first hash when there is none.
void indexRecord(int handle, int position, const unsigned char* key) {
    if (!sv.ktHash) {
        if (sv.ktHashNext <= 100 || (size_t)sv.ktHashNext > SIZE_MAX / sizeof(uint32_t)) return;
        size_t bytes = (size_t)sv.ktHashNext * sizeof(uint32_t);
        uint32_t* h = static_cast<uint32_t*>(tableAllocator(bytes));
        if (!h) return;
        memset(h, 0, bytes);
        sv.ktHash = h;
        sv.ktHashSize = sv.ktHashNext;
        sv.ktHashUsed = 0;
    }
    indexValue(slotValue(handle, position), key);
}

// The new hash is taken before the old one goes: an index that cannot grow
// keeps every record it already finds instead of losing them all.
void rebuildHash() {
    // Sizes go from n to 2n + 1, as from 1001 to 2003.
    uint64_t n = 2ull * sv.ktHashSize + 1;
    if (n > UINT32_MAX || n > SIZE_MAX / sizeof(uint32_t)) return;
    size_t bytes = (size_t)n * sizeof(uint32_t);
    uint32_t* h = static_cast<uint32_t*>(tableAllocator(bytes));
    if (!h) return;
    memset(h, 0, bytes);
    free(sv.ktHash);
    sv.ktHash = h;
    sv.ktHashSize = (uint32_t)n;
    sv.ktHashUsed = 0;
    sv.ktHashNext = (uint32_t)n;
    for (int t = 0; t < sv.ktCount; ++t) {
        const stSvKeyedTableDesc& d = sv.ktDesc[t];
        for (int r = 0; r < d.count; ++r) {
            const unsigned char* rec = recordAt(d, r);
            // The index is refilled from the records and not from the old slots, so a record that
            // was stored without a slot gets one now. Records of one key are then met in order of
            // position.
            if (!keyIsZero(rec)) indexValue(slotValue(t, r), rec);
        }
    }
}

bool growRecords(stSvKeyedTableDesc& d) {
    // With a minimum of 32 the capacity goes 0, 32, 64, 128 and so on up to the record limit; at
    // the limit nothing is gained and the growth fails.
    int64_t want = d.capacity < d.minCapacity ? d.minCapacity : (int64_t)d.capacity * 2;
    if (want > QV_KEYED_RECORDS_MAX) want = QV_KEYED_RECORDS_MAX;
    if (want <= d.capacity || (uint64_t)want > SIZE_MAX / (size_t)d.recSize) return false;
    size_t bytes = (size_t)want * (size_t)d.recSize;
    unsigned char* grown = static_cast<unsigned char*>(tableAllocator(bytes));
    if (!grown) return false;
    if (d.records) memcpy(grown, d.records, (size_t)d.count * (size_t)d.recSize);
    free(d.records);
    d.records = grown;
    d.capacity = (int32_t)want;
    return true;
}

int firstDeleted(const stSvKeyedTableDesc& d) {
    for (int r = 0; r < d.count; ++r)
        if (keyIsZero(recordAt(d, r))) return r;
    return -1;
}

}  // namespace

uint32_t multiIndexHash(int handle, const unsigned char* key) {
    uint32_t t = (uint32_t)handle;
    uint32_t h = 905585553u;
    for (uint32_t i = 0; i < QV_KEY_LEN; ++i) {
        // Key bytes count as signed whatever the platform's plain char is: 0xE9 enters as -23, and
        // the sums wrap modulo 2^32.
        uint32_t k = (uint32_t)(int32_t)(signed char)key[i];
        h += 5781u * i + 10073u * t + t * i + (87623u + i) * k;
    }
    return h;
}

// The key hash is linear in the key bytes with nearly equal weights, so
// GUIDs of hex digits crowd into narrow runs of slots; a final mix spreads
// them before the modulo, or lookups slow down as the table grows.
uint32_t multiIndexHome(int handle, const unsigned char* key) {
    uint32_t h = multiIndexHash(handle, key);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h % sv.ktHashSize;
}

// In 64 bits: a hash of more than 42,949,672 used slots would wrap in 32.
bool keyedHashNeedsRebuild(uint32_t used, uint32_t size) {
    // The division rounds down: of 1001 slots, 900 in use give 89 and pass, 901 give 90 and call
    // for a rebuild.
    return size > 0 && (uint64_t)used * 100u / size >= 90;
}

void multiIndexKey(const char* text, unsigned char key[QV_KEY_LEN]) {
    memset(key, 0, QV_KEY_LEN);
    // A text of 32 bytes or more fills the key with no ending zero, and longer texts with the same
    // first 32 bytes share a key. A null or empty text gives the zero key, which multiIndexInsert
    // refuses.
    if (text) memcpy(key, text, strnlen(text, QV_KEY_LEN));
}

int multiIndexRegister(const char* name, int recSize) {
    if (!name || !*name || recSize < QV_KEY_LEN || sv.ktCount >= QV_KEYED_TABLES_MAX) return -1;
    // Names are compared as they are stored, cut to 15 characters, so two that differ only after
    // that count as the same.
    char cut[16];
    memset(cut, 0, sizeof cut);
    memcpy(cut, name, strnlen(name, sizeof cut - 1));
    for (int i = 0; i < sv.ktCount; ++i)
        if (strcasecmp(sv.ktDesc[i].name, cut) == 0) return -1;
    if (sv.ktCount >= sv.ktCapacity) {
        // Capacity starts at 8 and then grows by one; the limit of 254 tables keeps it within the
        // uint8_t field.
        int cap = sv.ktCapacity < 8 ? 8 : sv.ktCapacity + 1;
        auto* grown = static_cast<stSvKeyedTableDesc*>(tableAllocator((size_t)cap * sizeof(stSvKeyedTableDesc)));
        if (!grown) return -1;
        if (sv.ktDesc) memcpy(grown, sv.ktDesc, (size_t)sv.ktCount * sizeof(stSvKeyedTableDesc));
        free(sv.ktDesc);
        sv.ktDesc = grown;
        sv.ktCapacity = (uint8_t)cap;
    }
    stSvKeyedTableDesc& d = sv.ktDesc[sv.ktCount];
    memset(&d, 0, sizeof d);
    d.recSize = recSize;
    d.keyOffset = 0;
    d.keyLen = QV_KEY_LEN;
    d.minCapacity = 32;
    memcpy(d.name, cut, sizeof d.name);
    return sv.ktCount++;
}

int multiIndexInsert(int handle, const void* record) {
    stSvKeyedTableDesc* d = descOf(handle);
    const unsigned char* rec = static_cast<const unsigned char*>(record);
    if (!d || !rec || keyIsZero(rec)) return -1;
    // A table at the limit still takes a record while a deleted position is left to reuse.
    if (d->live >= d->count && d->count >= QV_KEYED_RECORDS_MAX) {
        sv_print(sv.game, 0, "ERROR %s Table Full (%d Records) - Record Not Added", d->name, d->count);
        return -1;
    }
    // This must come before the record is stored: a rebuild indexes every record it finds, and
    // indexRecord would then give the new one a second slot.
    if (sv.ktHash && keyedHashNeedsRebuild(sv.ktHashUsed, sv.ktHashSize)) rebuildHash();
    int position = d->live < d->count ? firstDeleted(*d) : -1;
    if (position < 0) {
        if (d->count >= d->capacity && !growRecords(*d)) return -1;
        position = d->count++;
    }
    memcpy(d->records + (size_t)position * (size_t)d->recSize, rec, (size_t)d->recSize);
    ++d->live;
    indexRecord(handle, position, rec);
    return position;
}

stSvKeyRun::stSvKeyRun(int handle, const void* key)
    : handle_(handle), hash_(nullptr), size_(0), slot_(0), steps_(0) {
    memset(key_, 0, sizeof key_);
    // On these returns hash_ stays null, so the first next() reports the end.
    if (!descOf(handle) || !key || !sv.ktHash || sv.ktHashSize == 0) return;
    memcpy(key_, key, QV_KEY_LEN);
    hash_ = sv.ktHash;
    size_ = sv.ktHashSize;
    slot_ = multiIndexHome(handle, key_);
}

void* stSvKeyRun::next() {
    stSvKeyedTableDesc* d = descOf(handle_);
    // The step count ends the walk after one full round, even in a hash without an empty slot.
    while (d && hash_ && hash_ == sv.ktHash && size_ == sv.ktHashSize && steps_ < size_) {
        uint32_t v = hash_[slot_];
        slot_ = nextSlot(slot_);
        ++steps_;
        if (v == 0) break;
        // Runs of different tables and keys overlap, so foreign slots are stepped over; only an
        // empty slot ends the run.
        if (slotHandle(v) != handle_) continue;
        unsigned char* rec = recordAt(*d, slotRecord(v));
        if (!rec) break;
        if (memcmp(rec, key_, QV_KEY_LEN) == 0) return rec;
    }
    hash_ = nullptr;
    return nullptr;
}

void* multiIndexFind(int handle, const void* key, int skip) {
    stSvKeyRun run(handle, key);
    // A skip of 0 returns the first match and 2 the third; a negative one acts as 0.
    for (void* rec; (rec = run.next()) != nullptr; --skip)
        if (skip <= 0) return rec;
    return nullptr;
}

void multiIndexDelete(int handle, int recordNumber) {
    stSvKeyedTableDesc* d = descOf(handle);
    if (!d || !sv.ktHash || sv.ktHashSize == 0) return;
    unsigned char* rec = recordAt(*d, recordNumber);
    if (!rec) return;
    // Records with equal keys share a run, so the slot is sought by its value, which names exactly
    // one record.
    const uint32_t target = slotValue(handle, recordNumber);
    uint32_t s = multiIndexHome(handle, rec);
    uint32_t step = 0;
    for (; step < sv.ktHashSize && sv.ktHash[s] != 0 && sv.ktHash[s] != target; ++step) s = nextSlot(s);
    // A record without a slot is left as it is. An already deleted one ends here too, so live is
    // not lowered twice.
    if (step >= sv.ktHashSize || sv.ktHash[s] != target) return;
    sv.ktHash[s] = 0;
    --sv.ktHashUsed;
    // The rest of the run is placed again, so that nothing behind the hole
    // becomes unreachable.
    for (s = nextSlot(s), ++step; step < sv.ktHashSize && sv.ktHash[s] != 0; s = nextSlot(s), ++step) {
        uint32_t v = sv.ktHash[s];
        // Emptied first, so that the entry can move into the hole or return here. With slots 5, 6
        // and 7 held by keys of home 5, 5 and 7, deleting the first moves the second to slot 5 and
        // leaves the third at 7.
        sv.ktHash[s] = 0;
        --sv.ktHashUsed;
        if (const unsigned char* other = slotTarget(v)) indexValue(v, other);
    }
    // Last, because the home slot was computed from this key; the bytes after the key stay until
    // the position is reused.
    memset(rec, 0, QV_KEY_LEN);
    --d->live;
}

void* multiIndexAt(int handle, int position) {
    stSvKeyedTableDesc* d = descOf(handle);
    return d ? recordAt(*d, position) : nullptr;
}

// All handles become invalid. ktHashNext is kept, so a later first insert can allocate a hash of
// that size, and a second call finds nothing to free.
void keyedTablesRelease() {
    for (int i = 0; i < sv.ktCount; ++i) free(sv.ktDesc[i].records);
    free(sv.ktDesc);
    free(sv.ktHash);
    sv.ktDesc = nullptr;
    sv.ktHash = nullptr;
    sv.ktCount = sv.ktCapacity = 0;
    sv.ktHashSize = sv.ktHashUsed = 0;
}
