#include "updates/security_merge.h"

#include <string.h>
#include <strings.h>

#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"
#include "updates/file_checks.h"
#include "updates/security_db.h"
#include "updates/security_info.h"
#include "updates/update_manager.h"

namespace {

const char kKinds[] = "ACS";
const char kPlatforms[] = "WLM";
// A record takes mirrors from received information only while it holds
// fewer than this, although it can hold three.
constexpr int kMirrorsTaken = 2;
constexpr uint32_t kUpdateDueMs = 3660000;

// The stored set while a merge decides: kept only when nothing in the
// received text contradicts it, so a refused text leaves no trace.
stSvSecurity working[QV_SECURITY_MAX];
int32_t workingCount;

int clampCount(int32_t n, int max) { return n < 0 ? 0 : n > max ? max : n; }

// The received table's entries offered in order until one is not already
// held as it is: that one's result, or 0.
int offerTable(const stSvFileCheckTable& from, stSvFileCheckTable& into, int insert) {
    for (int i = 0; i < clampCount(from.count, QV_FILE_CHECKS_MAX); ++i)
        if (int r = addFileCheckEntry(from.entries[i], into, insert)) return r;
    return 0;
}

// Every table of p against the same table of g, as offerTable; a
// contradiction anywhere wins.
int offerTables(const stSvSecurity& p, stSvSecurity& g, int insert) {
    int result = 0;
    for (const char* k = kKinds; *k; ++k)
        for (const char* f = kPlatforms; *f; ++f) {
            int r = offerTable(*fileCheckTable(p, *k, *f), *fileCheckTable(g, *k, *f), insert);
            if (r < 0) return r;
            if (r > 0) result = 1;
        }
    return result;
}

// Told apart by name and port, not by address: nothing is looked up before
// the merge has decided to keep it.
bool sameMirror(const stSvMirror& a, const stSvMirror& b) {
    return a.port == b.port && strcasecmp(a.host, b.host) == 0;
}

// p's first mirror that g lacks, while g takes mirrors; -1 for none.
int newMirror(const stSvSecurity& p, const stSvSecurity& g) {
    int held = clampCount(g.mirrorCount, QV_MIRRORS_MAX);
    if (held >= kMirrorsTaken) return -1;
    for (int m = 0; m < clampCount(p.mirrorCount, QV_MIRRORS_MAX); ++m) {
        bool known = false;
        for (int i = 0; i < held && !known; ++i) known = sameMirror(g.mirrors[i], p.mirrors[m]);
        if (!known) return m;
    }
    return -1;
}

// Anything a stored record could come of: a server line with an identifier.
bool usable(const stSvSecuritySet& set) {
    for (int i = 0; i < clampCount(set.count, QV_SECURITY_MAX); ++i)
        if (set.records[i].id != 0) return true;
    return false;
}

enum Comparison { kRefused, kNothing, kSomething };

// What p brings against every stored record. What a record placed before
// the one with p's id shows does not count; a zeroed query counter does.
Comparison compare(const stSvSecurity& p) {
    bool found = false;
    bool news = false;
    for (int i = 0; i < workingCount; ++i) {
        stSvSecurity& g = working[i];
        if (g.id == p.id) found = true;
        if (g.queryCount > 0) {
            g.queryCount = 0;
            news = true;
        }
        int tables = offerTables(p, g, 0);
        if (tables < 0) return kRefused;
        if (tables > 0 || newMirror(p, g) >= 0) news = true;
        if (news && g.id != p.id && !found) news = false;
    }
    if (!found && workingCount < QV_SECURITY_MAX) news = true;
    return news ? kSomething : kNothing;
}

// One entry per table and one mirror per merge into the record with p's
// id; a new server is appended whole while there is room.
void merge(const stSvSecurity& p) {
    for (int i = 0; i < workingCount; ++i) {
        stSvSecurity& g = working[i];
        if (g.id != p.id) continue;
        g.queryCount = 0;
        offerTables(p, g, 1);
        int m = newMirror(p, g);
        if (m >= 0) {
            stSvMirror& to = g.mirrors[clampCount(g.mirrorCount, QV_MIRRORS_MAX)];
            to = p.mirrors[m];
            to.listedBy = 0;
            to.tries = 0;
            g.mirrorCount = clampCount(g.mirrorCount, QV_MIRRORS_MAX) + 1;
        }
        return;
    }
    if (workingCount < QV_SECURITY_MAX) working[workingCount++] = p;
}

// Once the whole text is taken: a later record could still refuse it all.
void resolveKept() {
    refreshSecurityAddresses(working, workingCount);
    for (int i = 0; i < workingCount; ++i)
        for (int m = 0; m < clampCount(working[i].mirrorCount, QV_MIRRORS_MAX); ++m)
            resolveMirrorAddress(working[i].mirrors[m]);
}

}  // namespace

bool parseSecuritySet(char* text, int32_t length, stSvSecuritySet& set) {
    memset(&set, 0, sizeof set);
    return parseSecurityInfo(text, length, &set.count, set.records) == nullptr;
}

MergeOutcome mergeSecurityInfo(stQvSv* game, const stSvSecuritySet& set) {
    // Anyone can send a text under the master key: one that names no server
    // is noise, and noise must not count as information received.
    if (!usable(set)) return kMergeNothingUsable;
    // Started in LAN mode, the module never read qvsv.db; merging into
    // nothing would rewrite the file with only what just came in.
    if (!sv.securityDbLoaded) loadSecurityDb(game);
    int32_t now = localClockMs();
    workingCount = clampCount(sv.secCount, QV_SECURITY_MAX);
    memcpy(working, sv.secRecords, sizeof working);
    bool anythingNew = false;
    for (int i = 0; i < clampCount(set.count, QV_SECURITY_MAX); ++i) {
        const stSvSecurity& p = set.records[i];
        Comparison c = compare(p);
        if (c == kRefused) {
            sv_print(game, 1, "%s", QV_SECURITY_DISCREPANCY);
            return kMergeDiscrepancy;
        }
        if (c == kSomething) {
            merge(p);
            anythingNew = true;
        }
    }
    // Decided: only now are the names of what is kept looked up.
    if (anythingNew) resolveKept();
    memcpy(sv.secRecords, working, sizeof working);
    sv.secCount = workingCount;
    sv_print(game, 1, "%s", QV_SECURITY_RECEIVED);
    sv.logScramble = 0;
    sv.securityInfoMs = now;
    sv.updateCheckMs = (int32_t)((uint32_t)now - kUpdateDueMs);
    if (!anythingNew) return kMergeNothingNew;
    writeSecurityDb();
    sv_updateModules(game);
    return kMergeNews;
}
