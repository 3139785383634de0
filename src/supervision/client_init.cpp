#include "supervision/client_init.h"

#include <stdlib.h>
#include <string.h>

#include "admin/client_text.h"
#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"
#include "supervision/violation_codes.h"
#include "supervision/violations.h"
#include "updates/local_versions.h"

namespace {

constexpr int32_t kInitIntervalMs = 9999;      // due when more has passed
constexpr int32_t kInitSeriesLength = 16;
constexpr int32_t kUpdateSettleMs = 5000;      // in the current INIT state, before 118
constexpr int32_t kBlockIntervalMs = 500;      // due when at least this has passed
constexpr int32_t kDownloadEndMs = 9999;       // after the last block, when more has passed
constexpr int64_t kBlockBytes = 1024;

// A slot whose client stays silent gets the init message again and again;
// each one starts from no packet key, since the client may have lost it.
void sendInitMessage(stQvSv* game, int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    s.packetKey[0] = 0;
    char text[256];
    trf(text, sizeof text, "%c%c %ld %ld %ld %lu %lu %lu %lu %s", 'C', 'l', (long)sv.ownVersion,
        (long)sv.clientVersion, (long)sv.agentVersion, (unsigned long)s.initWords[0], (unsigned long)s.initWords[1],
        (unsigned long)s.initWords[2], (unsigned long)s.initWords[3], s.guid);
    queueClientText(game, slot, text);
    s.initMs = now;
    ++s.initTries;
}

void initMessageStep(stQvSv* game, int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    if (elapsedMs(now, s.initMs) <= kInitIntervalMs) return;
    sv_checkLocalVersions(game);
    if (s.initTries >= kInitSeriesLength) {
        // initMs stays: the next pass starts a new series at once.
        sv_handleViolation(game, slot, VIOL_NOT_RESPONDING, "QV Client Not Responding");
        s.initTries = 0;
        return;
    }
    sendInitMessage(game, slot, now);
}

// The blocks of the file, counted in 64 bits so that no size or block number
// that a client's restart request left can wrap into a block that is not there.
bool blockRemains(const stSvSlot& s) {
    const int64_t size = s.dlSize > 0 ? s.dlSize : 0;
    const int64_t blocks = (size + kBlockBytes - 1) / kBlockBytes;
    return s.dlOffset >= 0 && (int64_t)s.dlOffset < blocks;
}

void sendBlock(stQvSv* game, int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    const int64_t from = (int64_t)s.dlOffset * kBlockBytes;
    int64_t n = (int64_t)s.dlSize - from;
    if (n > kBlockBytes) n = kBlockBytes;
    unsigned char block[3 + kBlockBytes];
    block[0] = 'H';
    block[1] = (unsigned char)(s.dlOffset >> 8);
    block[2] = (unsigned char)s.dlOffset;
    memcpy(block + 3, s.dlBuffer + from, (size_t)n);
    s.packetKey[0] = 0;
    queueClientText(game, slot, block, (int)(3 + n));
    s.dlBlockMs = now;
    ++s.dlOffset;
}

void backToInit(stSvSlot& s, int32_t now) {
    s.state = SLOT_INIT;
    s.stateMs = now;
    s.authCount = 0;
}

void endDownload(stQvSv* game, int slot) {
    stSvSlot& s = sv.slots[slot];
    sv_print(game, 0, "File %s sent to (slot# %d [%d,%lu]) %s %s", s.dlFile, slot + 1, s.confirmed,
             (unsigned long)(uint32_t)s.dlRequests, s.address, s.name);
    releaseDownload(s);
    backToInit(s, localClockMs());
}

}  // namespace

void initStep(stQvSv* game, int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    if (s.confirmed == 0 && elapsedMs(now, s.stateMs) > kUpdateSettleMs &&
        elapsedMs(now, s.connectMs) > sv.qv_sv_updategrace * 1000) {
        sv_handleViolation(game, slot, VIOL_UPDATE_TIMEOUT, "Time Out trying to Update QV Client");
        return;
    }
    initMessageStep(game, slot, now);
    // Until the client is up its name may carry characters the game lets in.
    if (sv.qv_sv_extChar <= 0) sv.nameRecheck = 1;
}

void updateStep(stQvSv* game, int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    if (!s.dlFile[0] || !s.dlBuffer) {
        releaseDownload(s);
        backToInit(s, now);
        return;
    }
    if (blockRemains(s)) {
        if (elapsedMs(now, s.dlBlockMs) >= kBlockIntervalMs) sendBlock(game, slot, now);
    } else if (elapsedMs(now, s.dlBlockMs) > kDownloadEndMs) {
        endDownload(game, slot);
    }
}
