// The alias journal qvalias.dat: an append-only file of use counts per GUID
// and name, folded into the keyed table Alias when it is read.
#include "data/aliases.h"

#include <ctype.h>
#include <errno.h>
#include <string.h>

#include "base/files.h"
#include "base/keyed_table.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"

namespace {

// Lines of up to 2047 characters; a longer one is read as several.
constexpr int kLineMax = 2048;

// qv_sv_aliasfn is a path of its own, taken as it is. A name longer than the
// buffered file keeps would be cut into some other file's name: none then.
const char* aliasFilePath() {
    const char* path = sv.qv_sv_aliasfn[0] ? sv.qv_sv_aliasfn : homeFilePath("qvalias.dat");
    return strlen(path) < sizeof(bfc::path) ? path : "";
}

const char* aliasPlural(int n) { return n == 1 ? "" : "es"; }

// Digits from the start of the field, '-' skipped; held at the largest
// 32-bit value rather than wrapping into a small count.
uint32_t fieldNumber(const char* text) {
    uint32_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '-') continue;
        if (*p < '0' || *p > '9') break;
        uint32_t d = (uint32_t)(*p - '0');
        v = v > (0xFFFFFFFFu - d) / 10u ? 0xFFFFFFFFu : v * 10u + d;
    }
    return v;
}

stSvAlias* aliasAt(int position) { return static_cast<stSvAlias*>(multiIndexAt(sv.ktAlias, position)); }

void chompLine(char* line) {
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
}

// GUIDs are compared without case: the keyed table compares bytes, so
// both the journal's and the slot's go in lower case.
void lowerGuid(char* guid) {
    for (char* p = guid; *p; ++p) *p = (char)tolower((unsigned char)*p);
}

// A journal line as a record; its GUID is empty when the line names none.
stSvAlias candidateFrom(char* line) {
    stSvAlias c;
    memset(&c, 0, sizeof c);
    stSvTokens t;
    tokenizeArgs(&t, line, 1);
    tokenCopy(&t, 0, c.guid, sizeof c.guid);
    lowerGuid(c.guid);
    c.useCount = fieldNumber(tokenAt(&t, 1));
    c.firstUsed = fieldNumber(tokenAt(&t, 2));
    c.lastUsed = fieldNumber(tokenAt(&t, 3));
    tokenCopy(&t, 4, c.alias, sizeof c.alias);
    restoreTokens(&t);
    return c;
}

// True when a record of the same GUID and exactly the same name took the
// line's uses; the later line's times win.
bool foldInto(const stSvAlias& c) {
    stSvKeyRun run(sv.ktAlias, c.guid);
    while (auto* r = static_cast<stSvAlias*>(run.next())) {
        if (strcmp(r->alias, c.alias) != 0) continue;
        r->useCount += c.useCount;
        r->firstUsed = c.firstUsed;
        r->lastUsed = c.lastUsed;
        return true;
    }
    return false;
}

// The slot's GUID as the table keys it.
void slotGuidKey(int slot, char guid[33]) {
    memset(guid, 0, 33);
    memcpy(guid, sv.slots[slot].guid, strnlen(sv.slots[slot].guid, QV_KEY_LEN));
    lowerGuid(guid);
}

}  // namespace

void flushAliases(stQvSv* game) {
    bfc file("ab", "%s", aliasFilePath());
    int written = 0;
    bool failed = false;
    for (int i = 0; stSvAlias* r = aliasAt(i); ++i) {
        if (!r->changed) continue;
        // Opened for the first line: nothing to write makes no file.
        if (!file.fp) file.fp = openJournal(file.path);
        // A line that did not reach the file keeps its uses for the next
        // flush; after a failed write the file takes no more.
        if (!file.fp ||
            file.wrtf("%s %lu %lu %lu %s\r\n", r->guid, (unsigned long)r->unsavedUses, (unsigned long)r->firstUsed,
                      (unsigned long)r->lastUsed, r->alias) <= 0 ||
            fflush(file.fp) != 0 || ferror(file.fp)) {
            failed = true;
            break;
        }
        r->unsavedUses = 0;
        r->changed = 0;
        ++written;
    }
    int error = failed ? errno : 0;
    if (file.fp) {
        if (fclose(file.fp) != 0 && !failed) {
            failed = true;
            error = errno;
        }
        file.fp = nullptr;
    }
    if (failed || written > 0) journalWritten(JOURNAL_ALIASES, file.path, !failed, error);
    sv_print(game, 1, "%d Alias%s Written to %s", written, aliasPlural(written), file.path);
}

void loadAliases(stQvSv* game) {
    for (int i = 0; stSvAlias* r = aliasAt(i); ++i) {
        r->useCount = 0;
        r->unsavedUses = 0;
        r->changed = 0;
    }
    bfc file("rb", "%s", aliasFilePath());
    int added = 0;
    char line[kLineMax];
    while (file.gets(line, sizeof line)) {
        // A last line without its line end is an append that a crash cut.
        if (!strchr(line, '\n') && atEndOfFile(file.fp)) break;
        chompLine(line);
        stSvAlias c = candidateFrom(line);
        if (!c.guid[0] || foldInto(c)) continue;
        if (multiIndexInsert(sv.ktAlias, &c) >= 0) ++added;
    }
    sv_print(game, 1, "%d Alias%s Loaded from %s", added, aliasPlural(added), file.path);
}

stSvKeyRun slotAliases(int slot) {
    if (slot < 0 || slot >= QV_SLOTS) return stSvKeyRun(-1, nullptr);
    char guid[33];
    slotGuidKey(slot, guid);
    return stSvKeyRun(sv.ktAlias, guid);
}

char* sv_seekAlias1(int slot) {
    static stSvAlias best;
    if (sv.qv_sv_aliasmax < 1 || slot < 0 || slot >= QV_SLOTS || sv.slots[slot].state == SLOT_PRE) return nullptr;
    memset(&best, 0, sizeof best);
    stSvKeyRun run = slotAliases(slot);
    while (auto* r = static_cast<const stSvAlias*>(run.next())) {
        if (r->useCount > best.useCount) {
            memcpy(best.alias, r->alias, sizeof best.alias);
            best.useCount = r->useCount;
        }
    }
    return best.alias[0] ? best.alias : nullptr;
}
