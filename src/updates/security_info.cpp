/*
 * Turns tagged security text into server records. parseSecurityInfo checks the length, upper-cases
 * the text and hands the piece after each tag to Parse, which picks a handler by its first letter.
 * A server line selects or adds a record, and the mirror and file check lines after it go into
 * that record, so the order of lines matters. Results are written straight into the caller's
 * array.
 */
#include "updates/security_info.h"

#include <limits.h>
#include <string.h>

#include "base/text.h"

namespace {

const char kTag[] = "<P>";
constexpr int kTagLength = 3;

// Sign and digits up to the first other character, held at the int32 limits.
int32_t decimalValue(const char* text) {
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // The value is kept in 64 bits and takes no more digits once past 2147483648, so it cannot
    // overflow: 99999999999 stops at 9999999999 and comes out as 2147483647.
    int64_t v = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (v <= (int64_t)INT_MAX + 1) v = v * 10 + (*text - '0');
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int32_t)v;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text is upper case by now, so only 'A' to 'F' count.
uint32_t hexValue(const char* text) {
    // 1A gives 1 * 16 + 10 = 26; of more than eight digits only the last eight count, as the value
    // wraps.
    uint32_t v = 0;
    for (int d; (d = hexDigit(*text)) >= 0; ++text) v = v * 16u + (uint32_t)d;
    return v;
}

// A host without a dot is a local name: the loopback stands for it. Other
// names are left for whoever keeps the record to look up: the text may be
// anybody's, and a look-up holds the game's frame.
void hostAddress(const char* host, char* address) {
    address[0] = 0;
    if (!strchr(host, '.')) trf(address, 128, "%s", "127.0.0.1");
}

struct Parse {
    int32_t* count;
    stSvSecurity* records;
    // Points into records; null until a server line is taken, and again when one finds the set
    // full, so that the lines after it are dropped rather than added to the server before.
    stSvSecurity* current = nullptr;

    void serverLine(const stSvTokens& w) {
        int32_t id = decimalValue(tokenAt(&w, 1));
        current = nullptr;
        // A repeated identifier goes back to its first record: the host, port and counter there
        // stay, and later lines add to it.
        for (int i = 0; i < *count; ++i)
            if (records[i].id == id) {
                current = &records[i];
                return;
            }
        if (*count >= QV_SECURITY_MAX) return;
        stSvSecurity& r = records[(*count)++];
        memset(&r, 0, sizeof r);
        r.id = id;
        current = &r;
        if (id == 0) return;
        tokenCopy(&w, 2, r.host, sizeof r.host);
        hostAddress(r.host, r.address);
        r.port = decimalValue(tokenAt(&w, 3));
        r.queryCount = decimalValue(tokenAt(&w, 4));
    }

    void fileServerLine(const stSvTokens& w) {
        if (!current || current->mirrorCount >= QV_MIRRORS_MAX) return;
        stSvMirror& m = current->mirrors[current->mirrorCount++];
        tokenCopy(&w, 1, m.host, sizeof m.host);
        hostAddress(m.host, m.address);
        m.port = (uint32_t)decimalValue(tokenAt(&w, 2));
    }

    void fileCheckLine(const stSvTokens& w) {
        if (!current) return;
        stSvFileCheckTable* t = fileCheckTable(*current, tokenAt(&w, 1)[0], tokenAt(&w, 2)[0]);
        if (!t) return;
        // The first entry of a version stands; a later one is ignored even if its size or digests
        // differ.
        int32_t version = decimalValue(tokenAt(&w, 3));
        for (int i = 0; i < t->count; ++i)
            if (t->entries[i].version == version) return;
        if (t->count >= QV_FILE_CHECKS_MAX) return;
        // Filled in the slot past the end and counted only when both digests are well-formed;
        // otherwise the next entry overwrites it.
        stSvVersionEntry& e = t->entries[t->count];
        e.version = version;
        e.size = hexValue(tokenAt(&w, 4));
        tokenCopy(&w, 5, e.digestA, sizeof e.digestA);
        tokenCopy(&w, 6, e.digestB, sizeof e.digestB);
        if (digestWellFormed(e.digestA) && digestWellFormed(e.digestB)) ++t->count;
    }

    void line(char* text) {
        while (*text == ' ' || *text == '\t') ++text;
        size_t n = strlen(text);
        while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) text[--n] = 0;
        stSvTokens w;
        tokenizeArgs(&w, text, 1);
        switch (text[0]) {
            case 'S': serverLine(w); break;
            case 'M': fileServerLine(w); break;
            case 'F': fileCheckLine(w); break;
            default: break;
        }
    }
};

}  // namespace

bool digestWellFormed(const char* digest) {
    int n = 0;
    for (; digest[n]; ++n) {
        char c = digest[n];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex || n >= 32) return false;
    }
    return n == 32;
}

stSvFileCheckTable* fileCheckTable(stSvSecurity& r, char kind, char platform) {
    int p = platform == 'W' ? 0 : platform == 'L' ? 1 : platform == 'M' ? 2 : -1;
    if (p < 0) return nullptr;
    // Rows are kinds, columns platforms: 'C' and 'L' give byKind[1][1], clientL.
    stSvFileCheckTable* byKind[3][3] = {{&r.agentW, &r.agentL, &r.agentM},
                                        {&r.clientW, &r.clientL, &r.clientM},
                                        {&r.serverW, &r.serverL, &r.serverM}};
    int k = kind == 'A' ? 0 : kind == 'C' ? 1 : kind == 'S' ? 2 : -1;
    return k < 0 ? nullptr : byKind[k][p];
}

const stSvFileCheckTable* fileCheckTable(const stSvSecurity& r, char kind, char platform) {
    return fileCheckTable(const_cast<stSvSecurity&>(r), kind, platform);
}

const char* parseSecurityInfo(char* text, int32_t length, int32_t* count, stSvSecurity* records) {
    // Looking one byte past length catches both an early NUL and a missing terminator, before
    // anything is changed.
    if (length < 0 || strnlen(text, (size_t)length + 1) != (size_t)length) return QV_CORRUPT_BUFFER;
    for (char* p = text; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
    *count = 0;
    // Slots past count keep their other old fields, so count alone tells which records are valid.
    for (int i = 0; i < QV_SECURITY_MAX; ++i) records[i].mirrorCount = 0;
    Parse parse{count, records};
    // Each line is cut at the next tag; the tag's first byte becomes its end.
    for (char* line = strstr(text, kTag); line;) {
        line += kTagLength;
        char* next = strstr(line, kTag);
        if (next) *next = 0;
        parse.line(line);
        line = next;
    }
    return nullptr;
}
