// The remote log server's packets: 'C' hands out the token that scrambles
// the later reports, 'R' asks whether the module is alive. The server is
// known by the session number it echoes, not by its address.
#include <string.h>

#include "base/clock.h"
#include "base/host_cache.h"
#include "base/outbound.h"
#include "base/state.h"
#include "base/text.h"
#include "protocol/echoed_fields.h"
#include "protocol/packet_kinds.h"

namespace {

constexpr int kLetterAt = 4;
constexpr int kNumberAt = 5;
constexpr int kTokenChars = 32;
constexpr int32_t kPollAnswerGapMs = 30000;
// Any value above 98 switches scrambling on; this one says who set it.
constexpr int32_t kScrambleOn = 99999999;

void logServerConfig(const char* pkt) {
    if (!echoesSessionNumber(pkt + kNumberAt, &sv.logWrongEchoes)) return;
    const char* token = afterFirstBlank(pkt + kLetterAt);
    if (!token || strnlen(token, kTokenChars) < (size_t)kTokenChars) return;
    for (int k = 0; k < 16; ++k) sv.logToken[k] = keyByte(token + 2 * k);
    sv.logScramble = kScrambleOn;
}

// The time is taken even when nothing can be sent, so that a poll flood
// costs one lookup per gap at most.
void logServerPoll(stQvSv* game, int32_t now) {
    if (elapsedMs(now, sv.logPollAnswerMs) <= kPollAnswerGapMs) return;
    sv.logPollAnswerMs = now;
    if (!sv.qv_sv_LogAddr[0]) return;
    resolveHostCached(sv.qv_sv_LogAddr, sv.logAddrIp);
    if (!sv.logAddrIp[0]) return;
    char answer[16];
    int n = trf(answer, sizeof answer, "R%lu", (unsigned long)sv.sessionNumber);
    queueOutboundPacket(game, sv.logAddrIp, sv.qv_sv_LogPort, answer, n);
}

}  // namespace

int logServerPacket(stQvSv* game, int, int, char* pkt) {
    int32_t now = localClockMs();
    switch (pkt[kLetterAt]) {
    case 'C': logServerConfig(pkt); break;
    case 'R': logServerPoll(game, now); break;
    default: break;
    }
    return 1;
}
