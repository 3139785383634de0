// Queries 'N' and 'U': the answers to the MD5-tool and game-file checks
// that the pulse turn asks each player for, one entry at a time.
#include <string.h>
#include <strings.h>

#include "admin/argument_text.h"
#include "admin/client_text.h"
#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/table_elements.h"
#include "base/tables.h"
#include "base/text.h"
#include "protocol/client_messages.h"
#include "protocol/client_queries.h"
#include "protocol/query_letters.h"
#include "supervision/violation_codes.h"

namespace {

// Positions of the tokens in an 'N' answer.
enum { kPath, kSize, kOffset, kLength, kDigest };

// Parked this far back, a mismatch is raised on the player's next turn.
constexpr uint32_t kRaiseAtOnceMs = 40001;

// An optional prefix in any case, then the digits.
uint32_t prefixedNumber(const char* token, const char* prefix) {
    // With the prefix "SZ", the tokens "SZ1024", "sz1024" and "1024" all give 1024, and
    // "NOT_FOUND" gives 0.
    size_t n = strlen(prefix);
    return queryDigits(strncasecmp(token, prefix, n) == 0 ? token + n : token);
}

bool sameName(const ArgumentTokens& t, int i, const char* name) {
    // The lengths are compared first, so a token that is only the beginning of the name, or runs
    // past it, does not match.
    return (size_t)t.length(i) == strlen(name) && strncasecmp(t.at(i), name, strlen(name)) == 0;
}

struct Md5Answer {
    uint32_t size;
    uint32_t offset;
    uint32_t length;
};

Md5Answer readMd5Answer(const ArgumentTokens& t, const stSvMd5Tool& e) {
    Md5Answer a{prefixedNumber(t.at(kSize), "SZ"), prefixedNumber(t.at(kOffset), "AT"),
                prefixedNumber(t.at(kLength), "LEN")};
    // A missing or unreadable file has no range of its own to report.
    if (strcmp(t.at(kSize), "NOT_FOUND") == 0 || strcmp(t.at(kLength), "READ_FAIL") == 0) {
        // With the entry's own range the answer passes the range test in clientQueryN() and is
        // judged by md5Matches().
        a.offset = e.offset;
        a.length = e.length;
    }
    return a;
}

bool md5Matches(const ArgumentTokens& t, const stSvMd5Tool& e, const Md5Answer& a) {
    // An entry that expects NOT_FOUND passes only if the file is absent; size and digest are not
    // looked at.
    if (strcasecmp(e.expected, "NOT_FOUND") == 0) return strcasecmp(t.at(kSize), e.expected) == 0;
    // An entry size of 0 accepts any size. A missing file reads as size 0, so it fails against any
    // other.
    if (e.size != 0 && e.size != a.size) return false;
    return t.length(kDigest) == 0 || strcasestr(e.expected, t.at(kDigest)) != nullptr;
}

// A violation already waiting is not replaced.
void park(stSvSlot& s, int32_t code, int32_t ms, const char* text) {
    if (s.deferredCode != 0) return;
    s.deferredCode = code;
    s.deferredMs = ms;
    trf(s.deferredText, sizeof s.deferredText, "%s", text);
}

bool acceptedValue(const char* accepted, const char* value) {
    // The list is split in a copy, so the table entry stays whole for the next answer.
    char values[sizeof(stSvGameFileCheck::accepted)];
    trf(values, sizeof values, "%s", accepted);
    ArgumentTokens t(values);
    for (int i = 0; i < t.count() && t.length(i) > 0; ++i)
        if (strcasecmp(t.at(i), value) == 0) return true;
    return false;
}

}  // namespace

// Judges the answer against the entry at md5CheckIndex. Only an answer that names this entry and
// its range moves the index on.
void clientQueryN(stQvSv* game, int slot, char* query) {
    stSvSlot& s = sv.slots[slot];
    ArgumentTokens t(query + 1);
    const stSvMd5Tool* e = tableGet<stSvMd5Tool>(md5ToolList, s.md5CheckIndex);
    if (!e) {
        sv_print(game, 0, "MD5Tool Sequence Error (slot# %d) %s", slot + 1, s.name);
        // No entry stands at this index, so the checks start over from the first one.
        s.md5CheckIndex = 0;
        return;
    }
    const Md5Answer a = readMd5Answer(t, *e);
    char shown[QV_CLIENT_TEXT_MAX + 1];
    // An answer for another file or range leaves the index and the unanswered count alone, so the
    // question stays open.
    if (!sameName(t, kPath, e->path) || a.offset != e->offset || a.length != e->length) {
        sv_print(game, 0, "Mismatched MD5Tool File Check [%s AT%lu LEN%lu : %s AT%lu LEN%lu] (slot# %d) %s",
                 printableClientText(shown, sizeof shown, t.at(kPath), ' '), (unsigned long)a.offset,
                 (unsigned long)a.length, e->path, (unsigned long)e->offset, (unsigned long)e->length, slot + 1,
                 s.name);
        return;
    }
    bool matches = md5Matches(t, *e, a);
    // The print below shows the whole answer from query + 1, so the cuts between tokens are undone
    // first.
    t.restore();
    // Action 'v' parks a violation on a mismatch. Action 'a' prints matching answers too, while
    // mismatches are printed whatever the action.
    if (!matches && e->action == 'v') {
        char text[sizeof s.deferredText];
        trf(text, sizeof text, QV_VT_MD5TOOL, e->path);
        park(s, VIOL_MD5TOOL, (int32_t)((uint32_t)localClockMs() - kRaiseAtOnceMs), text);
    }
    if (!matches || e->action == 'a')
        sv_print(game, 0, "MD5Tool [%s] from (slot# %d) %s", printableClientText(shown, sizeof shown, query + 1, ' '),
                 slot + 1, s.name);
    // Reached on a match and on a mismatch alike: either way the entry has been answered.
    s.md5CheckUnanswered = 0;
    ++s.md5CheckIndex;
}

void clientQueryU(stQvSv* game, int slot, char* query) {
    stSvSlot& s = sv.slots[slot];
    // The entry is dereferenced below without a null test, so the index must be in range here.
    if (s.fileCheckIndex < 0 || s.fileCheckIndex >= fileCheckList.count) return;
    ArgumentTokens t(query + 1);
    uint32_t size = queryDigits(t.at(2));
    const stSvGameFileCheck& e = *tableGet<stSvGameFileCheck>(fileCheckList, s.fileCheckIndex);
    if (!sameName(t, 0, e.path)) {
        char shown[QV_CLIENT_TEXT_MAX + 1];
        sv_print(game, 0, "Mismatched Filename [%s : %s] (slot# %d) %s",
                 printableClientText(shown, sizeof shown, t.at(0), ' '), e.path, slot + 1, s.name);
        return;
    }
    // The tokens are name, value and size. An entry size of 0 accepts any size, but the value must
    // still be one of the accepted ones.
    bool matches = (e.size == 0 || (uint32_t)e.size == size) && acceptedValue(e.accepted, t.at(1));
    if (!matches) {
        char text[sizeof s.deferredText];
        trf(text, sizeof text, QV_VT_GAME_FILE, e.path);
        // Unlike clientQueryN(), this keeps the time already in the slot and sets only the code
        // and the text.
        park(s, VIOL_GAME_FILE, s.deferredMs, text);
    }
    s.fileCheckUnanswered = 0;
    ++s.fileCheckIndex;
}
