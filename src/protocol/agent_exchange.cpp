/*
 * Takes one agent datagram, unscrambles it in place, splits it into a code and data, and sends it
 * down one of three paths. Data starting with 'V' is raised as a violation without the plug-in.
 * Code 9999 runs a chain step once the slot's checkIndex is at least 1, and anything else must
 * match the slot's authSeq before the plug-in judges it. On the last two paths a null result
 * counts as a pass and a text is raised as a violation.
 */
#include "protocol/agent_exchange.h"

#include <stdlib.h>
#include <strings.h>

#include "base/clock.h"
#include "base/peer_constants.h"
#include "base/print.h"
#include "base/state.h"
#include "base/system_calls.h"
#include "base/tables.h"
#include "base/text.h"
#include "protocol/packet_kinds.h"
#include "protocol/packet_keys.h"
#include "supervision/integrity_chain.h"
#include "supervision/plugin_check_value.h"
#include "supervision/violations.h"

namespace {

constexpr int kHeader = 4;
constexpr int kChainCode = 9999;

// Digit by digit, '-' skipped, wrapping as the client's 32-bit reading does.
uint32_t digitsWord(const char* text) {
    // For example, "12-34x" gives 1234 and "4294967296" wraps to 0; null or a text without leading
    // digits gives 0.
    uint32_t v = 0;
    for (const char* p = text; p && *p; ++p) {
        if (*p == '-') continue;
        if (*p < '0' || *p > '9') break;
        v = v * 10u + (uint32_t)(*p - '0');
    }
    return v;
}

// The 4-byte key repeats over everything after the header. XOR undoes itself, so a second pass
// with the same key would scramble the text again.
void unscramble(const stSvSlot& s, int len, char* pkt) {
    unsigned char key[4];
    agentKeyBytes(challengeNumber(s.authChallenge), s.initWords, key);
    for (int i = 0; i < len - kHeader; ++i) pkt[kHeader + i] = (char)(pkt[kHeader + i] ^ key[i % 4]);
}

int leadingCode(const char* text) { return (int)strtol(text, nullptr, 10); }

// The text goes in as a format argument, never as the format, and its leading digits become the
// violation code, or 0 without digits.
void raise(stQvSv* game, int slot, const char* text) {
    sv_handleViolation(game, slot, leadingCode(text), "Positive Violation: %s", text);
}

// Loads the plug-in on first need; a failure is retried (and reported) at
// most once per QV_AGENT_RETRY_MS, so a flood costs no rotation per datagram.
bool agentLoaded(stQvSv* game) {
    if (game->agentHandle) return true;
    int32_t now = localClockMs();
    if (sv.agentRetryHeld && elapsedMs(now, sv.agentRetryMs) < QV_AGENT_RETRY_MS) return false;
    game->agentEntry = nullptr;
    game->agentHandle = rotateModuleFile(game, "qvagsnew.so", "qvags.so", "qvagsold.so");
    if (game->agentHandle) {
        game->agentEntry = librarySymbol(game->agentHandle, "a");
        // A library without the entry "a" counts as a failed load. Clearing the handle keeps the
        // early return above from reporting it as loaded.
        if (!game->agentEntry) {
            closeLibrary(game->agentHandle);
            game->agentHandle = nullptr;
        }
    }
    if (game->agentHandle) {
        sv.agentRetryHeld = 0;
        return true;
    }
    sv.agentRetryHeld = 1;
    sv.agentRetryMs = now;
    sv_print(game, 1, "Critical ERROR: Cannot Load qvags%s - Detection System Inoperative", ".so");
    return false;
}

// The exchange proper: the verdict of the plug-in on the awaited answer.
// Returns false when the answer is dropped unjudged.
bool judgeExchange(stQvSv* game, int slot, uint32_t code, const char* data, const char** result) {
    stSvSlot& s = sv.slots[slot];
    // Zero means that no answer is awaited.
    if (s.authSeq == 0) return false;
    if (code != (uint32_t)s.authSeq) {
        sv_print(game, 1, "NOTICE: QV Client (%lu/%lu) out of sequence - Slot #%d", (unsigned long)code,
                 (unsigned long)(uint32_t)s.authSeq, slot + 1);
        return false;
    }
    auto entry = reinterpret_cast<qvAgentCallFn>(game->agentEntry);
    *result = reinterpret_cast<const char*>(entry(game, (int)code, data, s.authChallenge));
    if (*result) {
        if (strcasecmp(*result, "FINISHED") == 0) {
            *result = nullptr;
            // Opens the chain path: 3 list entries give 4, and even an empty list gives 1, which
            // the test for code 9999 accepts.
            s.checkIndex = integrityList.count + 1;
        }
        // With the increment below, any verdict text restarts the sequence at 1, while a null
        // verdict moves it on, say from 5 to 6.
        s.authSeq = 0;
    }
    ++s.authSeq;
    return true;
}

}  // namespace

uint32_t challengeNumber(const char* challenge) { return agentChallengeNumber(challenge); }

int handleAgentPacket(stQvSv* game, int slot, int len, char* pkt) {
    if ((unsigned)slot >= QV_SLOTS || !pkt || len < kHeader) return 1;
    stSvSlot& s = sv.slots[slot];
    unscramble(s, len, pkt);
    // The event queue's NUL ends the text at the latest.
    stSvTokens t;
    tokenizeArgs(&t, pkt + kHeader, 1);
    uint32_t code = digitsWord(tokenAt(&t, 0));
    const char* data = t.count > 1 ? tokenAt(&t, 1) : "";
    if (!data) data = "";

    if (data[0] == 'V') {
        raise(game, slot, data + 1);
        // With authSeq at 0 judgeExchange drops further answers until a new sequence is set, and
        // checkIndex 0 closes the chain path.
        s.authSeq = s.authTries = s.checkIndex = 0;
        return 1;
    }
    if (!agentLoaded(game)) return 1;

    const char* result = nullptr;
    // While checkIndex is 0, code 9999 is treated as an ordinary sequence number.
    if (code == (uint32_t)kChainCode && s.checkIndex >= 1) {
        stSvChainOutcome o = runChainStep(game, slot, data);
        if (o.ended) return 1;
        result = o.result;
    } else if (!judgeExchange(game, slot, code, data, &result)) {
        return 1;
    }
    s.authTries = 0;
    if (!result)
        ++s.authCount;
    else
        raise(game, slot, result);
    return 1;
}

int agentPacket(stQvSv* game, int slot, int len, char* pkt) { return handleAgentPacket(game, slot, len, pkt); }
