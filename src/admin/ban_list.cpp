#include "admin/ban_list.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "admin/command_processor.h"
#include "base/clock.h"
#include "base/files.h"
#include "base/print.h"
#include "base/state.h"
#include "base/static_order.h"
#include "base/system_calls.h"
#include "base/tables.h"
#include "base/text.h"

namespace {

// "[MM.DD.YYYY HH:MM:SS] " that trLog puts before every line.
const int kStampLength = 22;
// The loader sizes the list ahead once it has read this much of a file.
const long kReserveAfter = 1 << 16;

// Keys compare in ASCII case alone, so that the hash and the comparison
// agree whatever locale the game has set.
inline unsigned char foldChar(unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c; }

// Eight key bytes at a time, 'A' to 'Z' turned to lower case.
inline uint64_t foldWord(uint64_t w) {
    const uint64_t ones = 0x0101010101010101ull;
    uint64_t low7 = w & (0x7F * ones);
    uint64_t atLeastA = low7 + (0x80 - 'A') * ones;
    uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * ones;
    uint64_t upper = atLeastA & ~pastZ & ~w & (0x80 * ones);
    return w | (upper >> 2);
}

inline uint64_t wordAt(const char* p, size_t n) {
    uint64_t w = 0;
    if (n >= 8)
        memcpy(&w, p, 8);
    else
        for (size_t k = 0; k < n; ++k) w |= (uint64_t)(unsigned char)p[k] << (8 * k);
    return w;
}

bool keysEqual(const char* a, size_t an, const char* b, size_t bn) {
    if (an != bn) return false;
    for (size_t i = 0; i < an; i += 8)
        if (foldWord(wordAt(a + i, an - i)) != foldWord(wordAt(b + i, bn - i))) return false;
    return true;
}

// Keys equal without case have the same bytes once each has its 0x20 bit
// set; the few others that meet so are told apart by the comparison. Each
// word has its own multiplier, so the products do not wait on each other
// and a loader can take the words as it finds them; one mix at the end
// brings the high bits down to the slot's.
inline uint64_t hashWord(uint64_t w, size_t at) {
    static const uint64_t kMul[4] = {0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 0xD6E8FEB86659FD93ull,
                                     0xA0761D6478BD642Full};
    return (w | 0x2020202020202020ull) * kMul[(at >> 3) & 3];
}

inline uint32_t hashFinish(uint64_t words, size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n ^ words;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return (uint32_t)(h ^ (h >> 32));
}

uint32_t keyHash(const char* key, size_t n) {
    uint64_t h = 0;
    for (size_t i = 0; i < n; i += 8) h ^= hashWord(wordAt(key + i, n - i), i);
    return hashFinish(h, n);
}

bool beginsNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (foldChar((unsigned char)*text) != foldChar((unsigned char)*prefix)) return false;
    return true;
}

// Without case, like every key: a ban may copy its key in another case.
bool isMaskKey(const char* key) { return beginsNoCase(key, "MASK"); }

// The same for a key's first word: only the letters' two cases meet
// theirs with the case bit cleared.
inline bool isMaskWord(uint64_t w) { return (w & 0xDFDFDFDFu) == ('M' | 'A' << 8 | 'S' << 16 | (uint32_t)'K' << 24); }

// A key whose length is only counted when its hash meets another's.
const size_t kLengthUnknown = (size_t)-1;

// The key's slot: the one that holds it, or the free one where it belongs.
// Half the slots at least are free, so the probe ends.
inline stSvBanKeySlot* keySlotFor(const char* key, size_t n, uint32_t h) {
    uint32_t mask = banIndex.keySlots - 1;
    for (uint32_t i = h & mask;; i = (i + 1) & mask) {
        stSvBanKeySlot& s = banIndex.keys[i];
        if (s.last < 0) return &s;
        if (s.hash == h) {
            const char* held = banList.bans[s.last].key;
            if (n == kLengthUnknown) n = strnlen(key, QV_BAN_KEY_MAX);
            if (keysEqual(held, strnlen(held, QV_BAN_KEY_MAX), key, n)) return &s;
        }
    }
}

// Entries are only ever appended, so a key's chain stays in list order.
inline void linkEntry(stSvBanKeySlot* s, int i, uint32_t h) {
    int32_t* next = banIndex.next;
    if (s->last < 0) {
        s->hash = h;
        next[i] = i;
    } else {
        next[i] = next[s->last];
        next[s->last] = i;
    }
    s->last = i;
}

void indexEntry(int i, size_t keyLength, uint32_t h) {
    const char* key = banList.bans[i].key;
    linkEntry(keySlotFor(key, keyLength, h), i, h);
    if (isMaskKey(key)) banIndex.masks[banIndex.maskCount++] = i;
}

void clearKeySlots(stSvBanKeySlot* keys, uint32_t n) { memset(keys, 0xFF, (size_t)n * sizeof *keys); }

// The stored hashes place the keys again without reading an entry.
void rehash(stSvBanKeySlot* keys, uint32_t n) {
    clearKeySlots(keys, n);
    for (uint32_t i = 0; i < banIndex.keySlots; ++i) {
        const stSvBanKeySlot& s = banIndex.keys[i];
        if (s.last < 0) continue;
        uint32_t k = s.hash & (n - 1);
        while (keys[k].last >= 0) k = (k + 1) & (n - 1);
        keys[k] = s;
    }
}

// A large list is loaded into fresh memory, which the kernel hands out a
// page at a time, one fault each; whole huge pages fault some hundred
// times less. Only a hint: the memory serves all the same without it.
void preferHugePages(void* block, size_t n) {
    const uintptr_t huge = (uintptr_t)2 << 20;
    uintptr_t from = ((uintptr_t)block + huge - 1) & ~(huge - 1);
    uintptr_t to = ((uintptr_t)block + n) & ~(huge - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Moves the array and its look-up aids to a capacity of `cap` entries (a
// power of two, above the count); all or nothing.
bool resizeBanList(int64_t cap) {
    int64_t slots = cap * 2 < 8 ? 8 : cap * 2;
    if (slots > (int64_t)0x40000000 || (uint64_t)cap * sizeof(stSvBan) > (uint64_t)SIZE_MAX ||
        (uint64_t)slots * sizeof(stSvBanKeySlot) > (uint64_t)SIZE_MAX)
        return false;
    auto* bans = static_cast<stSvBan*>(tableAllocator((size_t)cap * sizeof(stSvBan)));
    auto* keys = static_cast<stSvBanKeySlot*>(tableAllocator((size_t)slots * sizeof(stSvBanKeySlot)));
    auto* next = static_cast<int32_t*>(tableAllocator((size_t)cap * sizeof(int32_t)));
    auto* masks = static_cast<int32_t*>(tableAllocator((size_t)cap * sizeof(int32_t)));
    if (!bans || !keys || !next || !masks) {
        free(bans);
        free(keys);
        free(next);
        free(masks);
        return false;
    }
    preferHugePages(bans, (size_t)cap * sizeof(stSvBan));
    preferHugePages(keys, (size_t)slots * sizeof(stSvBanKeySlot));
    size_t n = (size_t)banList.count;
    if (n) {
        memcpy(bans, banList.bans, n * sizeof(stSvBan));
        memcpy(next, banIndex.next, n * sizeof(int32_t));
    }
    if (banIndex.maskCount) memcpy(masks, banIndex.masks, (size_t)banIndex.maskCount * sizeof(int32_t));
    if (banIndex.keys)
        rehash(keys, (uint32_t)slots);
    else
        clearKeySlots(keys, (uint32_t)slots);
    free(banList.bans);
    free(banIndex.keys);
    free(banIndex.next);
    free(banIndex.masks);
    banList.bans = bans;
    banList.capacity = (int32_t)cap;
    uint64_t bytes = (uint64_t)cap * sizeof(stSvBan);
    banList.bytes = bytes > INT32_MAX ? INT32_MAX : (int32_t)bytes;
    banIndex.keys = keys;
    banIndex.keySlots = (uint32_t)slots;
    banIndex.next = next;
    banIndex.masks = masks;
    return true;
}

// Doubles the array when it is full.
inline bool growBanList() {
    return banList.count < banList.capacity ||
           resizeBanList(banList.capacity > 0 ? (int64_t)banList.capacity * 2 : 1);
}

// Doubles ahead, in one step, to hold `wanted` entries, within reason: an
// estimate is no promise, and past this the appends double as they go. A
// refusal only leaves the growth to the appends.
void reserveBans(int64_t wanted) {
    const int64_t most = 1 << 21;
    int64_t cap = banList.capacity > 0 ? banList.capacity : 1;
    while (cap < wanted && cap < most) cap *= 2;
    if (cap > banList.capacity) resizeBanList(cap);
}

// An entry with the initial values and no key yet, not in the look-up aids.
inline int appendEntry() {
    if (!growBanList()) return -1;
    int i = banList.count++;
    stSvBan& e = banList.bans[i];
    e.text = nullptr;
    e.minutes = -1;
    e.unbanned = 0;
    e.time = 0;
    return i;
}

// The same with a key of at most 32 characters.
int appendUnindexed(const char* key, size_t keyLength) {
    int i = appendEntry();
    if (i < 0) return -1;
    char* k = banList.bans[i].key;
    memcpy(k, key, keyLength);
    memset(k + keyLength, 0, sizeof banList.bans[i].key - keyLength);
    return i;
}

int appendBan(const char* key, size_t keyLength, uint32_t hash) {
    int i = appendUnindexed(key, keyLength);
    if (i >= 0) indexEntry(i, keyLength, hash);
    return i;
}

// An entry appended by a load, its key's hash parked in its `next` and its
// mask listed, goes into the key slots. Entries are indexed in list order.
inline void indexLoaded(int i) {
    const uint32_t h = (uint32_t)banIndex.next[i];
    stSvBanKeySlot* s = &banIndex.keys[h & (banIndex.keySlots - 1)];
    // Most keys are new and most slots free: the search only past a taken one.
    if (s->last >= 0) s = keySlotFor(banList.bans[i].key, kLengthUnknown, h);
    linkEntry(s, i, h);
}

// The slots lie anywhere in the table: each is fetched when its entry is
// appended, and the entry goes in this many records later.
const int kIndexBehind = 16;

inline void fetchSlot(uint32_t h) { __builtin_prefetch(&banIndex.keys[h & (banIndex.keySlots - 1)], 1); }

// The entries from `from` on that the load left unindexed.
void indexAppended(int from) {
    const int count = banList.count;
    for (int i = from; i < count; ++i) {
        if (i + kIndexBehind < count) fetchSlot((uint32_t)banIndex.next[i + kIndexBehind]);
        indexLoaded(i);
    }
}

int appendBan(const char* key) {
    size_t n = strnlen(key, QV_BAN_KEY_MAX);
    return appendBan(key, n, keyHash(key, n));
}

char* ownedCopy(const char* text, size_t n) {
    char* copy = static_cast<char*>(malloc(n + 1));
    if (!copy) return nullptr;
    memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

// A text block: the chain's link, its room and what of it is used, then
// the texts.
struct TextBlockHead {
    char* next;
    size_t size;
    size_t used;
};

bool inTextBlock(const char* text) {
    for (char* b = banList.textBlocks; b; b = reinterpret_cast<TextBlockHead*>(b)->next) {
        const char* room = b + sizeof(TextBlockHead);
        if (text >= room && text < room + reinterpret_cast<TextBlockHead*>(b)->size) return true;
    }
    return false;
}

// The loaded texts go with their blocks, the others one by one.
void releaseText(stSvBan& e) {
    if (e.text && !inTextBlock(e.text)) free(e.text);
    e.text = nullptr;
}

void setBanText(stSvBan& e, const char* name, const char* address, const char* reason) {
    char text[QV_BAN_LINE_MAX + 1];
    trf(text, sizeof text, "\"%s\" \"%s\" %s", name ? name : "", address ? address : "", reason ? reason : "");
    releaseText(e);
    e.text = ownedCopy(text, strlen(text));
}

// The text is cut so that the whole line, stamp and CR LF included, is
// read back as one line.
void journalBan(const stSvBan& e) {
    // The loader reads a key up to its first blank, or in quotes.
    const char* quote = strchr(e.key, ' ') ? "\"" : "";
    int room = QV_BAN_LINE_MAX - kStampLength - (int)strlen(e.key) - 2 * (int)strlen(quote) - 1 - 2;
    appendJournal(JOURNAL_BANS, homeFilePath("qvbans.dat"), "%s%s%s %.*s\r\n", quote, e.key, quote, room, e.text ? e.text : "");
}

// Compared by what is left of each, which holds across a wrap of the clock.
bool kickEndsNoLater(const stSvBan& old, int32_t now, int minutes) {
    int64_t left = (int64_t)old.minutes * 60000 - elapsedMs(now, old.time);
    return left <= (int64_t)minutes * 60000;
}

int enterKick(int i, const char* key, const char* name, const char* address, const char* reason, int minutes) {
    if (minutes > QV_KICK_MINUTES_MAX) minutes = QV_KICK_MINUTES_MAX;
    bool fresh = i < 0;
    if (fresh && (i = appendBan(key)) < 0) return -1;
    stSvBan& e = banList.bans[i];
    setBanText(e, name, address, reason);
    int32_t now = localClockMs();
    if (fresh || e.unbanned || kickEndsNoLater(e, now, minutes)) {
        e.time = now;
        e.minutes = minutes;
        e.unbanned = 0;
    }
    return i;
}

int enterBan(int i, const char* key, const char* name, const char* address, const char* reason) {
    if (i >= 0)
        banList.bans[i].minutes = 0;
    else if ((i = appendBan(key)) < 0)
        return -1;
    stSvBan& e = banList.bans[i];
    setBanText(e, name, address, reason);
    trf(e.key, QV_BAN_KEY_MAX + 1, "%s", key);
    e.unbanned = 0;
    journalBan(e);
    return i;
}

// Reads a file in large blocks and hands out its lines as the ban-file
// routines see them: at most QV_BAN_LINE_MAX bytes each, a longer line in
// pieces, and passes over lines with nothing but their end. Each piece
// stays in the block, NUL-terminated in place, and is cut at a NUL byte
// inside it; it is valid until the next call.
// A search may read this many bytes past the end of the reader's block.
const size_t kSearchSlack = 64;

#if defined(__SSE2__)
inline __m128i bytesAt(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Which of the 16 bytes are `c`, a bit each.
inline uint64_t bytesEqual(__m128i v, char c) {
    return (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
}

// Which of the 16 bytes are '\n' or NUL.
inline uint64_t lineEndsIn(__m128i v) {
    return (uint64_t)(unsigned)_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_setzero_si128())));
}

// The same for the 64 bytes at p.
inline uint64_t lineEndsIn64(const char* p) {
    return lineEndsIn(bytesAt(p)) | lineEndsIn(bytesAt(p + 16)) << 16 | lineEndsIn(bytesAt(p + 32)) << 32 |
           lineEndsIn(bytesAt(p + 48)) << 48;
}
#endif

// Where the first '\n' or NUL lies in p[0, n), or n. A record line is some
// hundred bytes: 64 at a time, and only the block that holds the end is
// looked at byte by byte.
inline size_t lineEndOrNul(const char* p, size_t n) {
#if defined(__SSE2__)
    for (size_t at = 0; at < n; at += 64) {
        const uint64_t hit = lineEndsIn64(p + at);
        if (hit) {
            size_t k = at + (size_t)__builtin_ctzll(hit);
            return k < n ? k : n;
        }
    }
#else
    // The C library's searches are vectored where this build is not.
    const char* nl = static_cast<const char*>(memchr(p, '\n', n));
    return strnlen(p, nl ? (size_t)(nl - p) : n);
#endif
    return n;
}

class BanFileReader {
public:
    // `size` bytes at `block`, one more than a read fills: room for the
    // terminator of a last piece. At least a whole line's worth besides.
    BanFileReader(FILE* f, char* block, size_t size) : f_(f), buf_(block), kBlock(size - 1) {}

    // False at the end of the file.
    bool next() {
        if (!atPiece()) return false;
        size_t avail = len_ - pos_;
        size_t span = avail < QV_BAN_LINE_MAX ? avail : QV_BAN_LINE_MAX;
        char* start = buf_ + pos_;
        size_t k = lineEndOrNul(start, span);
        line = start;
        offset = base_ + (long)pos_;
        continued = midLine_;
        // The usual piece: a whole line.
        if (k < span && start[k] == '\n') {
            start[k] = 0;
            length = (int)k;
            midLine_ = false;
            torn = false;
            pos_ += k + 1;
            return true;
        }
        const char* nul = k < span ? start + k : nullptr;
        char* nl = nul ? static_cast<char*>(memchr(start + k, '\n', span - k)) : nullptr;
        size_t n = nl ? (size_t)(nl - start) + 1 : span;
        // A newline is the piece's own end; without one, the byte after
        // the piece ends it until the next call.
        if (nl) {
            *nl = 0;
        } else {
            saved_ = start[span];
            start[span] = 0;
            savedAt_ = pos_ + n + 1;
        }
        size_t text = nl ? n - 1 : n;
        length = (int)(nul ? (size_t)(nul - start) : text);
        midLine_ = !nl;
        torn = !nl && eof_ && pos_ + n >= len_;
        pos_ += n;
        return true;
    }
    // The next piece when it is a line as the module writes it (see
    // usualLineFields), whole in the block: true, and the piece as next()
    // gives it. False leaves the piece to next().
    bool nextUsual() {
#if defined(__SSE2__)
        if (!atPiece() || midLine_ || len_ - pos_ < 64) return false;
        char* p = buf_ + pos_;
        // The stamp and the key lie in the first 64 bytes: four loads give
        // their line ends, blanks and ']' at once.
        const __m128i v0 = bytesAt(p), v1 = bytesAt(p + 16), v2 = bytesAt(p + 32), v3 = bytesAt(p + 48);
        const uint64_t ends = lineEndsIn(v0) | lineEndsIn(v1) << 16 | lineEndsIn(v2) << 32 | lineEndsIn(v3) << 48;
        const uint64_t blanks = bytesEqual(v1, ' ') << 16 | bytesEqual(v2, ' ') << 32 | bytesEqual(v3, ' ') << 48;
        const uint64_t closes = bytesEqual(v0, ']') | bytesEqual(v1, ']') << 16;
        const int key = kStampLength, blank = kStampLength + QV_BAN_KEY_MAX;
        const uint64_t blanksAround = (uint64_t)1 << (key - 1) | (uint64_t)1 << blank;
        const uint64_t fromBeforeKeyToBlank = (((uint64_t)1 << (blank - key + 2)) - 1) << (key - 1);
        const uint64_t stampEnd = (uint64_t)1 << (key - 2);
        if ((ends & (((uint64_t)1 << (blank + 1)) - 1)) || (closes & ((stampEnd << 1) - 1)) != stampEnd ||
            (blanks & fromBeforeKeyToBlank) != blanksAround || p[0] == ';' || p[key] == '"')
            return false;
        const size_t avail = len_ - pos_;
        const size_t span = avail < QV_BAN_LINE_MAX ? avail : QV_BAN_LINE_MAX;
        const size_t k = ends ? (size_t)__builtin_ctzll(ends) : 64 + lineEndOrNul(p + 64, span - 64);
        if (k >= span || p[k] != '\n') return false;
        p[k] = 0;
        line = p;
        length = (int)k;
        offset = base_ + (long)pos_;
        continued = false;
        torn = false;
        pos_ += k + 1;
        // The empty line after the record, passed over as atPiece() would.
        if (len_ - pos_ >= 2 && buf_[pos_] == '\r' && buf_[pos_ + 1] == '\n') pos_ += 2;
        return true;
#else
        return false;
#endif
    }

    char* line = nullptr;
    int length = 0;
    long offset = 0;
    // The second or a later piece of an over-long line.
    bool continued = false;
    // The file ends inside this piece: an append that a crash cut.
    bool torn = false;

private:
    // At the next piece, false at the end of the file. Lines of nothing but
    // their end, such as the one after every record, are no record and no
    // part of one: passed over here.
    __attribute__((always_inline)) bool atPiece() {
        if (savedAt_) buf_[savedAt_ - 1] = saved_;
        savedAt_ = 0;
        fill();
        for (;;) {
            if (pos_ >= len_) return false;
            size_t end = buf_[pos_] == '\n' ? 1 : buf_[pos_] == '\r' && pos_ + 1 < len_ && buf_[pos_ + 1] == '\n' ? 2 : 0;
            if (!end) return true;
            pos_ += end;
            midLine_ = false;
            fill();
        }
    }

    // Keeps a whole line's worth in the block while the file has more.
    void fill() {
        if (eof_ || len_ - pos_ >= QV_BAN_LINE_MAX) return;
        size_t keep = len_ - pos_;
        memmove(buf_, buf_ + pos_, keep);
        base_ += (long)pos_;
        pos_ = 0;
        len_ = keep;
        while (!eof_ && len_ < kBlock) {
            size_t got = fread(buf_ + len_, 1, kBlock - len_, f_);
            if (got == 0) eof_ = true;
            len_ += got;
        }
    }

    FILE* f_;
    char* buf_;
    const size_t kBlock;
    size_t len_ = 0;
    size_t pos_ = 0;
    long base_ = 0;
    size_t savedAt_ = 0;  // position + 1 of a byte that a terminator covers
    char saved_ = 0;
    bool eof_ = false;
    bool midLine_ = false;
};

// The reader's block: a large one from the heap, whose reads cost the
// kernel less per byte, or a smaller one on the stack when there is no room.
class BanReadBlock {
public:
    BanReadBlock() : heap_(static_cast<char*>(tableAllocator(kLarge + 1 + kSearchSlack))) {}
    ~BanReadBlock() { free(heap_); }
    BanReadBlock(const BanReadBlock&) = delete;
    BanReadBlock& operator=(const BanReadBlock&) = delete;
    char* data() { return heap_ ? heap_ : stack_; }
    // The slack after these bytes is there for the searches alone.
    size_t size() const { return heap_ ? kLarge + 1 : sizeof stack_ - kSearchSlack; }

private:
    static const size_t kLarge = 1 << 18;
    char* heap_;
    char stack_[(1 << 16) + 1 + kSearchSlack];
};

struct BanLineFields {
    const char* key;
    size_t keyLength;  // the whole key field
    const char* text;
    size_t textLength;
    // The key's first QV_BAN_KEY_MAX bytes, zeros after them, and their hash.
    uint64_t keyWords[QV_BAN_KEY_MAX / 8];
    uint32_t keyHash;
};

inline bool hasByte(uint64_t w, unsigned char c) {
    const uint64_t ones = 0x0101010101010101ull;
    uint64_t x = w ^ (ones * c);
    return ((x - ones) & ~x & (0x80 * ones)) != 0;
}

// The key's first QV_BAN_KEY_MAX bytes from `p`, kept and hashed.
inline void keepKeyWords(const char* p, BanLineFields& f) {
    uint64_t h = 0;
    for (size_t k = 0; k < QV_BAN_KEY_MAX / 8; ++k) {
        memcpy(&f.keyWords[k], p + 8 * k, 8);
        h ^= hashWord(f.keyWords[k], 8 * k);
    }
    f.keyHash = hashFinish(h, QV_BAN_KEY_MAX);
}

// The same when none of them is `stop`. The caller knows that they are there.
inline bool keptKeyWords(const char* p, unsigned char stop, BanLineFields& f) {
    const uint64_t ones = 0x0101010101010101ull;
    uint64_t w[QV_BAN_KEY_MAX / 8];
    uint64_t stops = 0;
    for (size_t k = 0; k < QV_BAN_KEY_MAX / 8; ++k) {
        memcpy(&w[k], p + 8 * k, 8);
        uint64_t x = w[k] ^ (ones * stop);
        stops |= (x - ones) & ~x;
    }
    if (stops & (0x80 * ones)) return false;
    keepKeyWords(p, f);
    return true;
}

// The key field from `p` up to the first `stop` or `end`, read a word at a
// time; its first bytes are kept and hashed on the way. Where it ends.
const char* scanKeyField(const char* p, const char* end, unsigned char stop, BanLineFields& f) {
    const uint64_t ones = 0x0101010101010101ull;
    const size_t kept = QV_BAN_KEY_MAX;
    // Most keys are GUIDs that fill the kept words.
    if ((size_t)(end - p) > kept && keptKeyWords(p, stop, f)) {
        const char* after = (unsigned char)p[kept] == stop ? p + kept
                            : static_cast<const char*>(memchr(p + kept, stop, (size_t)(end - p) - kept));
        f.keyLength = (size_t)((after ? after : end) - p);
        return p + f.keyLength;
    }
    // The rest: fields that end within the kept bytes.
    uint64_t h = 0;
    size_t n = 0;
    for (size_t k = 0; k < kept / 8; ++k) f.keyWords[k] = 0;
    for (;;) {
        size_t room = (size_t)(end - p) - n;
        uint64_t w = wordAt(p + n, room);
        uint64_t x = w ^ (ones * stop);
        uint64_t hit = (x - ones) & ~x & (0x80 * ones);
        size_t take = hit ? (size_t)__builtin_ctzll(hit) >> 3 : 8;
        if (take > room) take = room;
        if (take < 8) w &= ((uint64_t)1 << (8 * take)) - 1;
        if (n < kept && take) {
            f.keyWords[n >> 3] = w;
            h ^= hashWord(w, n);
        }
        n += take;
        if (take < 8) break;
    }
    f.keyLength = n;
    f.keyHash = hashFinish(h, n);
    return p + n;
}

// The stamp's ']' at its place in every line the module writes, with no
// earlier one; the line is longer than that.
inline bool stampInPlace(const char* line) {
    const int at = kStampLength - 2;
    return line[at] == ']' && !hasByte(wordAt(line, 8), ']') && !hasByte(wordAt(line + 8, 8), ']') &&
           !hasByte(wordAt(line + at - 8, 8), ']');
}

// The stamp's ']': at its place, or else wherever the first is.
char* stampEnd(char* line, int length) {
    const int at = kStampLength - 2;
    if (length > at && stampInPlace(line)) return line + at;
    // Such as the empty line after every record: too short for a call.
    if (length <= at) {
        for (int k = 0; k < length; ++k)
            if (line[k] == ']') return line + k;
        return nullptr;
    }
    return static_cast<char*>(memchr(line, ']', (size_t)length));
}

// Trailing CR and LF bytes, cleared, no further back than `from`.
inline char* trimLineEnd(char* from, char* end) {
    while (end > from && (end[-1] == '\r' || end[-1] == '\n')) *--end = 0;
    return end;
}

inline const char* skipBlanks(const char* p, const char* end) {
    while (p < end && *p == ' ') ++p;
    return p;
}

// The key and text fields of such a line, its key words kept.
inline void usualTextField(char* line, int length, BanLineFields& f) {
    char* blank = line + kStampLength + QV_BAN_KEY_MAX;
    // The blank after the key is no line end: the trim stops there.
    char* end = trimLineEnd(blank, line + length);
    f.key = line + kStampLength;
    f.keyLength = QV_BAN_KEY_MAX;
    f.text = skipBlanks(blank, end);
    f.textLength = (size_t)(end - f.text);
}

// A line as the module writes it: the stamp and a blank, a key that fills
// the kept bytes and a blank; the fields as the general reading finds
// them, or false for any other line.
inline bool usualLineFields(char* line, int length, BanLineFields& f) {
    char* key = line + kStampLength;
    char* blank = key + QV_BAN_KEY_MAX;
    if (length <= blank - line || key[-1] != ' ' || *key == '"' || *blank != ' ' || !stampInPlace(line) ||
        !keptKeyWords(key, ' ', f))
        return false;
    usualTextField(line, length, f);
    return true;
}

// The fields of a line known to be as the module writes it.
inline void usualFields(char* line, int length, BanLineFields& f) {
    keepKeyWords(line + kStampLength, f);
    usualTextField(line, length, f);
}

// The same for every other line, read field by field.
bool otherLineFields(char* line, int length, BanLineFields& f) {
    char* close = stampEnd(line, length);
    if (!close) return false;
    char* rest = const_cast<char*>(skipBlanks(close + 1, line + length));
    char* end = trimLineEnd(rest, line + length);
    const char* stop;
    if (rest < end && *rest == '"') {
        f.key = rest + 1;
        const char* quote = scanKeyField(f.key, end, '"', f);
        stop = quote < end ? quote + 1 : end;
    } else {
        f.key = rest;
        stop = scanKeyField(rest, end, ' ', f);
    }
    f.text = skipBlanks(stop, end);
    f.textLength = (size_t)(end - f.text);
    return true;
}

// The key field after the stamp's ']' and its blanks, quoted or up to the
// next blank, and the text after it; false for a line without ']'.
inline bool banLineFields(char* line, int length, BanLineFields& f) {
    return usualLineFields(line, length, f) || otherLineFields(line, length, f);
}

// Only a regular file: a device or a pipe named as a ban file would block
// or be read for ever.
FILE* openBanFile(const char* path, const char* mode, long* size = nullptr) {
    FILE* f = openRegularFile(path, mode);
    if (!f) return nullptr;
    struct stat st;
    if (size) *size = statFd(fileno(f), &st) == 0 ? (long)st.st_size : 0;
    // The reader reads in large blocks of its own; a stream buffer would
    // only add a copy.
    setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

// The line's new first byte, or 0 when its entries leave it as it is:
// the first entry with its key, in list order, that has the other state.
char updatedFirstByte(const BanLineFields& f, bool lifted) {
    char key[QV_BAN_KEY_MAX + 1];
    size_t n = f.keyLength < QV_BAN_KEY_MAX ? f.keyLength : QV_BAN_KEY_MAX;
    memcpy(key, f.key, n);
    key[n] = 0;
    for (int i = banFind(key); i >= 0; i = banFindNext(i)) {
        const stSvBan& e = banList.bans[i];
        if (lifted && !e.unbanned) return '[';
        if (!lifted && e.unbanned) return ';';
    }
    return 0;
}

int minutesServed(const stSvBan& e, int32_t now) {
    if (e.minutes <= 0) return 0;
    int32_t served = elapsedMs(now, e.time) / 60000;
    return served > e.minutes ? e.minutes : served;
}

bool containsNoCase(const char* text, const char* part) {
    for (const char* p = text; *p; ++p)
        if (beginsNoCase(p, part)) return true;
    return !*part;
}

const char* updateHint() {
    return sv.qv_sv_autoUpdBan == 0 ? " - qv_sv_UpdBanFile can be used to update the ban file(s)" : "";
}

void autoUpdateBanFile(stQvSv* game) {
    if (sv.qv_sv_autoUpdBan != 1) return;
    char path[sizeof pathBuf];
    trf(path, sizeof path, "%s", homeFilePath("qvbans.dat"));
    updateBanFile(game, path);
}

// A file named on the line, as given, or qvbans.dat in the home directory.
void banFileArgument(const stSvCmdArgs& args, char* path, int size) {
    const char* given = restOfLine(args, 1);
    while (*given == ' ' || *given == '\t') ++given;
    int n = (int)strlen(given);
    while (n > 0 && (given[n - 1] == ' ' || given[n - 1] == '\t')) --n;
    if (n > 0)
        trf(path, size, "%.*s", n, given);
    else
        trf(path, size, "%s", homeFilePath("qvbans.dat"));
}

int banSlotArgument(const stSvCmdArgs& args) {
    return digitsValueCapped(tokenAt(args.tokens, 1), tokenLength(args.tokens, 1), INT32_MAX);
}

void setLifted(const stSvCmdArgs& args, bool lift) {
    int n = banSlotArgument(args);
    if (n < 1 || n > banList.count) {
        sv_print(args.game, QV_LISTING, "Invalid Ban Slot Specified: %d", n);
        return;
    }
    stSvBan& e = banList.bans[n - 1];
    if (lift && e.unbanned) {
        sv_print(args.game, QV_LISTING, "Ban Slot #%d was already Unbanned", n);
        return;
    }
    if (!lift && !e.unbanned) {
        sv_print(args.game, QV_LISTING, "Ban Slot #%d was not Unbanned", n);
        return;
    }
    e.unbanned = lift ? 1 : 0;
    sv_print(args.game, QV_LISTING, lift ? "Ban Slot #%d has been Unbanned%s" : "Ban Slot #%d has been Rebanned%s", n,
             updateHint());
    autoUpdateBanFile(args.game);
}

// A new text block of at least `blockSize` bytes and `n` at the least,
// first in the chain; NULL when there is no room.
TextBlockHead* newTextBlock(size_t n, size_t blockSize) {
    const size_t size = blockSize > n ? blockSize : n;
    char* block = static_cast<char*>(malloc(sizeof(TextBlockHead) + size));
    if (!block) return nullptr;
    preferHugePages(block, sizeof(TextBlockHead) + size);
    auto* head = reinterpret_cast<TextBlockHead*>(block);
    head->next = banList.textBlocks;
    head->size = size;
    head->used = 0;
    banList.textBlocks = block;
    return head;
}

// Room for a loaded text in the newest text block, or in a new one;
// NULL when there is none.
inline char* textRoom(size_t n, size_t blockSize) {
    auto* head = reinterpret_cast<TextBlockHead*>(banList.textBlocks);
    if ((!head || head->size - head->used < n) && !(head = newTextBlock(n, blockSize))) return nullptr;
    char* room = reinterpret_cast<char*>(head + 1) + head->used;
    head->used += n;
    return room;
}

// The entry of a record line's fields, not yet indexed, its text copied
// into the text blocks. 1 when it was added.
__attribute__((always_inline)) inline int appendLoaded(const BanLineFields& fields, size_t blockSize) {
    int i = appendEntry();
    if (i < 0) return 0;
    stSvBan& e = banList.bans[i];
    // The words hold the key and its zeros: whole words copy without a call.
    memcpy(e.key, fields.keyWords, sizeof fields.keyWords);
    memset(e.key + sizeof fields.keyWords, 0, sizeof e.key - sizeof fields.keyWords);
    banIndex.next[i] = (int32_t)fields.keyHash;
    fetchSlot(fields.keyHash);
    if (isMaskWord(fields.keyWords[0])) banIndex.masks[banIndex.maskCount++] = i;
    if (char* text = textRoom(fields.textLength + 1, blockSize)) {
        memcpy(text, fields.text, fields.textLength);
        text[fields.textLength] = 0;
        e.text = text;
    }
    return 1;
}

// The same for any line: 0 for one that is no record.
int loadRecord(char* line, int length, size_t blockSize) {
    BanLineFields fields;
    if (line[0] == ';' || !banLineFields(line, length, fields)) return 0;
    return appendLoaded(fields, blockSize);
}

// What the first stretch of the file held tells what the whole will.
void reserveAhead(int added, long offset, long size) {
    reserveBans(banList.count + (int64_t)((double)added * (double)(size - offset) / (double)offset) + 1);
}

// Appends one ban per record line of the file, indexed.
int loadStreamed(FILE* f, long size) {
    // The texts are a part of the file: one block holds them all, for a
    // file of up to this size.
    const size_t blockSize = size < (1 << 16) ? (1 << 16) : size > (1 << 24) ? (1 << 24) : (size_t)size;
    BanReadBlock block;
    BanFileReader r(f, block.data(), block.size());
    int added = 0;
    int indexed = banList.count;
    bool reserved = false;
    for (;;) {
        const bool usual = r.nextUsual();
        if (!usual && !r.next()) break;
        // Only the first piece of an over-long line carries its stamp and key.
        if (r.continued || r.torn) continue;
        if (!reserved && r.offset >= kReserveAfter) {
            reserved = true;
            reserveAhead(added, r.offset, size);
        }
        if (usual) {
            BanLineFields fields;
            usualFields(r.line, r.length, fields);
            added += appendLoaded(fields, blockSize);
        } else {
            added += loadRecord(r.line, r.length, blockSize);
        }
        // A line adds one entry at the most.
        if (banList.count - indexed > kIndexBehind) indexLoaded(indexed++);
    }
    indexAppended(indexed);
    return added;
}

void reportBanAdded(stQvSv* game, int position) {
    sv_print(game, 1, "%s", position >= 0 ? "Ban Added to Ban List" : "Ban Failed");
}

}  // namespace

int banFind(const char* key) {
    if (!key || banList.count < 1 || !banIndex.keys) return -1;
    // No key is longer: a longer text cannot equal one.
    size_t n = strnlen(key, QV_BAN_KEY_MAX + 1);
    if (n > QV_BAN_KEY_MAX) return -1;
    int last = keySlotFor(key, n, keyHash(key, n))->last;
    return last < 0 ? -1 : banIndex.next[last];
}

int banFindNext(int position) {
    if (position < 0 || position >= banList.count) return -1;
    // The chain runs in list order and turns back to its first entry at the end.
    int next = banIndex.next[position];
    return next > position ? next : -1;
}

int banMaskFor(const char* address) {
    for (int k = 0; k < banIndex.maskCount; ++k) {
        const stSvBan& e = banList.bans[banIndex.masks[k]];
        // An empty mask would begin every address and keep everyone out.
        // Only a ban keeps a range out: a kick's minutes end.
        if (!e.unbanned && e.minutes <= 0 && e.key[4] && beginsNoCase(address, e.key + 4)) return banIndex.masks[k];
    }
    return -1;
}

bool banInForce(int position) {
    if (position < 0 || position >= banList.count) return false;
    const stSvBan& e = banList.bans[position];
    return !e.unbanned && e.minutes <= 0;
}

void banListEmpty() {
    for (int i = 0; i < banList.count; ++i) releaseText(banList.bans[i]);
    while (char* b = banList.textBlocks) {
        banList.textBlocks = reinterpret_cast<TextBlockHead*>(b)->next;
        free(b);
    }
    banList.count = 0;
    if (banIndex.keys) clearKeySlots(banIndex.keys, banIndex.keySlots);
    banIndex.maskCount = 0;
}

void banListRelease() {
    banListEmpty();
    free(banList.bans);
    free(banIndex.keys);
    free(banIndex.next);
    free(banIndex.masks);
    memset(&banList, 0, sizeof banList);
    memset(&banIndex, 0, sizeof banIndex);
}

namespace {
// The ban list goes at unload after the base layer's lists and before the
// unload save (base/static_order.h).
struct BanListAtUnload {
    ~BanListAtUnload() { banListRelease(); }
};
BanListAtUnload banListAtUnload QV_STATIC_ORDER(QV_ORDER_BAN_LIST);
}  // namespace

int digitsValueCapped(const char* text, int length, int cap) {
    int64_t v = 0;
    for (int i = 0; text && i < length && text[i]; ++i) {
        if (text[i] == '-') continue;
        if (text[i] < '0' || text[i] > '9') break;
        v = v * 10 + (text[i] - '0');
        if (v > cap) v = cap;
    }
    return (int)v;
}

int addBanRecord(const char* key, const char* name, const char* address, const char* reason, int minutes) {
    if (!key || guidIsShared(key)) return -1;
    char k[QV_BAN_KEY_MAX + 1];
    trf(k, sizeof k, "%s", key);
    journalSafeKey(k);
    int i = banFind(k);
    if (banInForce(i)) return -1;
    if (minutes > 0) return enterKick(i, k, name, address, reason, minutes);
    return enterBan(i, k, name, address, reason);
}

int loadBanFile(const char* path) {
    if (!path || !*path) return 0;
    long size = 0;
    FILE* f = openBanFile(path, "rb", &size);
    if (!f) return 0;
    int added = loadStreamed(f, size);
    fclose(f);
    return added;
}

int updateBanFile(stQvSv* game, const char* path) {
    if (banList.count < 1 || !path) return 0;
    // A name cut to fit would update another file.
    if (strlen(path) >= sizeof(bfc::path)) {
        sv_print(game, QV_LISTING, "%d Ban Record%s Updated in %s", 0, "s", path);
        return 0;
    }
    bfc file("r+b", "%s", path);
    int changed = 0;
    file.fp = openBanFile(file.path, file.mode);
    if (file.fp) {
        BanReadBlock block;
        BanFileReader r(file.fp, block.data(), block.size());
        BanLineFields fields;
        while (r.next()) {
            if (r.continued || r.torn) continue;
            bool lifted = r.line[0] == ';';
            if (!banLineFields(r.line, r.length, fields)) continue;
            char first = updatedFirstByte(fields, lifted);
            if (!first) continue;
            // Written where the line starts; the stream reads on where it was.
            if (pwrite(fileno(file.fp), &first, 1, (off_t)r.offset) != 1) {
                sv_print(game, QV_LISTING, "File Write Error encountered while Updating %s", path);
                break;
            }
            ++changed;
        }
        file.close();
    }
    sv_print(game, QV_LISTING, "%d Ban Record%s Updated in %s", changed, changed == 1 ? "" : "s", path);
    return changed;
}

void cmdBanList(const stSvCmdArgs& args) {
    char search[QV_BAN_LINE_MAX + 2];
    tokenCopy(args.tokens, 1, search, sizeof search);
    char line[QV_BAN_LINE_MAX + 2];
    int shown = 0;
    for (int i = 0; i < banList.count; ++i) {
        const stSvBan& e = banList.bans[i];
        trf(line, sizeof line, "%-3d%s %s {%d/%d} %s", i + 1, e.unbanned ? " (UnBanned)" : "", e.key,
            minutesServed(e, args.nowMs), (int)e.minutes, e.text ? e.text : "");
        if (search[0] && !containsNoCase(line, search)) continue;
        sv_print(args.game, QV_LISTING, "%s", line);
        ++shown;
    }
    sv_print(args.game, QV_LISTING, "End of Ban List (%d of %d displayed)", shown, (int)banList.count);
}

void cmdBanEmpty(const stSvCmdArgs& args) {
    banListEmpty();
    sv_print(args.game, QV_LISTING, "Ban List (in Memory) has been Emptied");
}

void cmdBanLoad(const stSvCmdArgs& args) {
    char path[sizeof pathBuf];
    banFileArgument(args, path, sizeof path);
    long n = loadBanFile(path);
    sv_print(args.game, QV_LISTING, "%ld Ban%s loaded from %s", n, n == 1 ? "" : "s", path);
}

void cmdUnBan(const stSvCmdArgs& args) { setLifted(args, true); }

void cmdReBan(const stSvCmdArgs& args) { setLifted(args, false); }

void cmdUpdBanFile(const stSvCmdArgs& args) {
    char path[sizeof pathBuf];
    banFileArgument(args, path, sizeof path);
    updateBanFile(args.game, path);
}

void cmdBanGuid(const stSvCmdArgs& args) {
    char key[QV_BAN_KEY_MAX + 1], name[QV_BAN_LINE_MAX + 1], address[QV_BAN_LINE_MAX + 1], reason[QV_BAN_LINE_MAX + 1];
    tokenCopy(args.tokens, 1, key, sizeof key);
    tokenCopy(args.tokens, 2, name, sizeof name);
    tokenCopy(args.tokens, 3, address, sizeof address);
    tokenCopy(args.tokens, 4, reason, sizeof reason);
    reportBanAdded(args.game, addBanRecord(key, name, address, reason, 0));
}

void cmdUnbanGuid(const stSvCmdArgs& args) {
    const char* guid = restOfLine(args, 1);
    int i = banFind(guid);
    if (i < 0) {
        sv_print(args.game, QV_LISTING, "Guid=%s Not Found in the Ban List", guid);
        return;
    }
    banList.bans[i].unbanned = 1;
    sv_print(args.game, QV_LISTING, "Guid %s has been Unbanned%s", guid, updateHint());
    autoUpdateBanFile(args.game);
}

void cmdBanMask(const stSvCmdArgs& args) {
    char mask[QV_BAN_LINE_MAX + 1], name[QV_BAN_LINE_MAX + 1], reason[QV_BAN_LINE_MAX + 1];
    tokenCopy(args.tokens, 1, mask, sizeof mask);
    tokenCopy(args.tokens, 2, name, sizeof name);
    tokenCopy(args.tokens, 3, reason, sizeof reason);
    if (!mask[0]) {
        sv_print(args.game, 1, "Empty BanMask Not Accepted");
        return;
    }
    char key[QV_BAN_KEY_MAX + 1];
    trf(key, sizeof key, "MASK%.28s", mask);
    reportBanAdded(args.game, addBanRecord(key, name, mask, reason, 0));
}

int banMinutesLeft(const char* key) {
    // A spectator's GUID is empty; a record under a shared GUID text, loaded
    // from an older ban file, would keep out everyone without a GUID.
    if (guidIsShared(key)) return 0;
    // Longer than any stored key is no key of the list, so it is not cut.
    char k[256];
    if (trf(k, sizeof k, "%s", key) >= (int)sizeof k) return 0;
    journalSafeKey(k);
    int i = banFind(k);
    if (i < 0) return 0;
    const stSvBan& e = banList.bans[i];
    if (e.unbanned) return 0;
    if (e.minutes <= 0) return -1;
    int64_t left = (int64_t)e.minutes - elapsedMs(localClockMs(), e.time) / 60000;
    return left > 0 ? (int)left : 0;
}
