/*
 * Walks a slot along the check chain by its checkIndex: with n entries in integrityList, positions
 * 1 to n ask about those entries, n+1 about module 'a' and n+2 about module 'c'. chainRequest only
 * reads the position and writes the question; runChainStep builds the expected text for that same
 * position, has the agent plug-in's entry compare it with the answer, and then moves on. Both take
 * n from the list at each call, so a request and its answer match only while the list stays the
 * same.
 */
#include "supervision/integrity_chain.h"

#include <ctype.h>

#include "base/security_record.h"
#include "base/state.h"
#include "base/table_elements.h"
#include "base/tables.h"
#include "base/text.h"
#include "supervision/plugin_check_value.h"
#include "supervision/violations.h"
#include "updates/security_info.h"

namespace {

// Used twice, as the number after 'N' in a request and as the operation passed to the agent's
// entry for judging.
constexpr int kChainCode = 9999;
constexpr int kPastTheEnd = 10006;

char platformOf(const stSvSlot& s) { return s.authChallenge[0]; }

// W and L have their own tables; M serves every other platform.
char tablePlatform(char platform) {
    // The cast matters: toupper is undefined for a negative char other than EOF.
    char p = (char)toupper((unsigned char)platform);
    return p == 'W' || p == 'L' ? p : 'M';
}

// The first digest listed for `version` over the records in stored order;
// only the places a table holds are looked at, so version 0 matches no
// empty place.
const char* listedDigest(char kind, char platform, int32_t version) {
    for (int r = 0; r < sv.secCount && r < QV_SECURITY_MAX; ++r) {
        const stSvFileCheckTable* t = fileCheckTable(sv.secRecords[r], kind, tablePlatform(platform));
        if (!t) continue;
        for (int i = 0; i < t->count && i < QV_FILE_CHECKS_MAX; ++i)
            if (t->entries[i].version == version) return t->entries[i].digestA;
    }
    return nullptr;
}

// The entry's integer result is really a pointer to the violation text. Null means passed, and is
// also returned when there is no entry to call.
const char* judge(stQvSv* game, const char* data, const char* expected) {
    qvAgentCallFn entry = agentCall(game);
    return entry ? reinterpret_cast<const char*>(entry(game, kChainCode, data, expected)) : nullptr;
}

// The module check of position n+1 ('a') or n+2 ('c'); passes without a
// call when no record lists the version the server works with.
const char* moduleCheck(stQvSv* game, const stSvSlot& s, char module, const char* data) {
    const char* digest = module == 'a' ? listedDigest('A', platformOf(s), sv.agentVersion)
                                       : listedDigest('C', platformOf(s), sv.clientVersion);
    if (!digest) return nullptr;
    char expected[256];
    // Challenge, module letter and check value repeat what chainRequest sent; the digest is added
    // only here.
    trf(expected, sizeof expected, "%s %c %ld %s", s.authChallenge, module,
        (long)pluginCheckValue(game, module, platformOf(s)), digest);
    return judge(game, data, expected);
}

}  // namespace

void chainRequest(stQvSv* game, int slot, char* out, int size) {
    // Stays the result for position 0, for a position past n+2 and for a null entry.
    out[0] = 0;
    const stSvSlot& s = sv.slots[slot];
    int n = integrityList.count;
    int p = s.checkIndex;
    if (p >= 1 && p <= n) {
        // Positions count from 1 and the table from 0, so position 1 reads element 0.
        const stSvIntegrity* e = static_cast<const stSvIntegrity*>(tableAt(integrityList, p - 1));
        if (e)
            trf(out, size, "N%lu %s G %c %s %s %d %d", (unsigned long)kChainCode, s.authChallenge, (char)e->kind,
                e->textA, e->textB, e->valueA, e->valueB);
    } else if (p == n + 1 || p == n + 2) {
        char module = p == n + 1 ? 'a' : 'c';
        trf(out, size, "N%lu %s %c %ld", (unsigned long)kChainCode, s.authChallenge, module,
            (long)pluginCheckValue(game, module, platformOf(s)));
    }
}

// With two list entries, positions 1 and 2 are judged against elements 0 and 1, position 3 against
// module 'a' and 4 against 'c'; an answer at position 5 raises 10006 and ends the chain.
stSvChainOutcome runChainStep(stQvSv* game, int slot, const char* data) {
    stSvSlot& s = sv.slots[slot];
    int n = integrityList.count;
    int p = s.checkIndex;
    const char* result = nullptr;
    if (p <= n) {
        const stSvIntegrity* e = static_cast<const stSvIntegrity*>(tableAt(integrityList, p - 1));
        char expected[256];
        // A null entry still gives a text, with '?', empty strings and zeros, so the answer is
        // judged and not skipped.
        trf(expected, sizeof expected, "%s %c %s %s %d %d %s", s.authChallenge, e ? (char)e->kind : '?',
            e ? e->textA : "", e ? e->textB : "", e ? e->valueA : 0, e ? e->valueB : 0, e ? e->checkText : "");
        result = judge(game, data, expected);
    } else if (p == n + 1 || p == n + 2) {
        result = moduleCheck(game, s, p == n + 1 ? 'a' : 'c', data);
    } else {
        sv_handleViolation(game, slot, kPastTheEnd, "Technical Violation: Failed Quorvane Integrity Check");
        s.authSeq = s.authTries = s.checkIndex = 0;
        return {true, nullptr};
    }
    // Moves on whether or not the answer passed; a failure is reported only through the result.
    s.checkIndex = p + 1;
    return {false, result};
}
