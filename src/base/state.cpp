#include "base/state.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "base/clock.h"
#include "base/keyed_table.h"
#include "base/random.h"
#include "base/static_order.h"

stSvPrivData sv QV_STATIC_ORDER(QV_ORDER_STATE);
stSvBanList banList;
stSvBanIndex banIndex;
stSvScreenshot ssTransfers[QV_SCREENSHOT_MAX];
int32_t initialised;
int32_t shuttingDown;
int httpListenSock = -1;
int httpClientSock = -1;
char pathBuf[512];
char strippedName[64];
char hashText[33];

static char defaultMapList[] =
    "vrdm0 vrdm1 vrdm2 vrdm3 vrdm4 vrdm5 vrdm6 vrdm7 vrdm8 vrdm9 vrdm10 vrdm11 vrdm12 vrdm13 vrdm14 vrdm15 "
    "vrdm16 vrdm17 vrdm18 vrdm19";
extern "C" {
__attribute__((visibility("default"))) char* maplist;
__attribute__((visibility("default"))) char* defmaplist = defaultMapList;
}

static void copyText(char* dst, size_t size, const char* src) {
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = 0;
}

stSvPrivData::stSvPrivData() {
    memset(static_cast<void*>(this), 0, sizeof *this);
    qv_sv_MaxDlRate = 4;
    qv_sv_MaxConDls = 1;
    qv_sv_maxConUpdates = 12;
    qv_sv_KickLen = 2;
    qv_sv_CvarFreq = 6;
    qv_sv_CvarLogging = 1;
    qv_sv_CvarWalk = 1;
    qv_sv_CvarUserPulse = 99;
    qv_sv_CvarChangedPulse = 99;
    qv_sv_CQC = 1;
    qv_sv_LogCeiling = 1000;
    qv_sv_SsFloor = 1;
    qv_sv_SsCeiling = 100;
    qv_sv_SsWidth = 320;
    qv_sv_SsHeight = 240;
    qv_sv_SsXpct = 50;
    qv_sv_SsYpct = 50;
    qv_sv_SsSrate = 1;
    qv_sv_AutoSsFrom = 60;
    qv_sv_AutoSsTo = 1200;
    qv_sv_Sleep = 60;
    qv_sv_PowerMin = 10;
    qv_sv_PowerDef = 1;
    qv_sv_PowerKickLen = 5;
    qv_sv_httpRefresh = 30;
    copyText(qv_sv_httpColText1, sizeof qv_sv_httpColText1, "FFFFFF");
    copyText(qv_sv_httpColText2, sizeof qv_sv_httpColText2, "0000FF");
    copyText(qv_sv_httpColBack1, sizeof qv_sv_httpColBack1, "000000");
    copyText(qv_sv_httpColBack2, sizeof qv_sv_httpColBack2, "808080");
    copyText(qv_sv_httpColLine1, sizeof qv_sv_httpColLine1, "FF0000");
    copyText(qv_sv_httpColLine2, sizeof qv_sv_httpColLine2, "0000FF");
    copyText(qv_sv_httpColMsg, sizeof qv_sv_httpColMsg, "FF0000");
    qv_sv_changePeriod = 999;
    qv_sv_changeMax = 1;
    qv_sv_restrictions = 1;
    qv_sv_logfloor = 1;
    qv_sv_updategrace = 600;
    qv_sv_md5toolfreq = 60;
    qv_sv_resExpiry = 120;
    qv_sv_LogPort = 24389;
    ownVersion = QV_VERSION;
    sessionLogLevel = 3;
    frameParity = -1;
    ktNameLocks = ktAlias = ktPersStat = ktNewStat = -1;
}

// The unload save, built after this object and so destroyed just before it,
// has already silenced printing and flushed the journals.
stSvPrivData::~stSvPrivData() {
    shuttingDown = 1;
    keyedTablesRelease();
    // Events still queued at unload own their data copies.
    for (int i = 0; i < eventCount; ++i) free(events[i].data);
    eventCount = 0;
    for (int i = QV_SLOTS - 1; i >= 0; --i) releaseDownload(slots[i]);
}

namespace {
// What static construction builds after the state object and static
// destruction frees first: the lists, the descriptors and the buffers of
// the base layer. The ban list goes with its owner.
struct Companions {
    Companions() {
        memset(&banList, 0, sizeof banList);
        memset(&banIndex, 0, sizeof banIndex);
        for (auto& s : ssTransfers) {
            s.image = nullptr;
            s.lastChunk = -1;
        }
        tablesConstruct();
        maplist = defmaplist;
    }
    ~Companions() {
        tablesDestruct();
        for (int i = QV_SCREENSHOT_MAX - 1; i >= 0; --i) {
            free(ssTransfers[i].image);
            ssTransfers[i].image = nullptr;
        }
    }
};
Companions companions QV_STATIC_ORDER(QV_ORDER_COMPANIONS);
}  // namespace

void releaseDownload(stSvSlot& slot) {
    free(slot.dlBuffer);
    slot.dlBuffer = nullptr;
    memset(slot.dlFile, 0, sizeof slot.dlFile);
    slot.dlRestarts = slot.dlSize = slot.dlOffset = slot.dlBlockMs = slot.dlRequestMs = 0;
}

bool guidIsShared(const char* guid) { return !guid[0] || guid[0] == '?' || strcasecmp(guid, "NO_GUID") == 0; }

void resetSlot(stSvSlot& slot) {
    free(slot.dlBuffer);
    memset(&slot, 0, sizeof slot);
    copyText(slot.guid, sizeof slot.guid, "?");
    copyText(slot.guidStatus, sizeof slot.guidStatus, "-");
    slot.connectMs = slot.statMs = localClockMs();
    // The client echoes these words back; they must not be guessable.
    for (auto& w : slot.initWords) w = secureRandomWord();
    // Just outside the ten-minute window, so a new player can be asked at once.
    for (auto& t : slot.ssRequestMs) t = (int32_t)((uint32_t)slot.connectMs - 600001u);
    slot.badNameIndex = -1;
    slot.voteTarget = -1;
    slot.sPatternDelayMs = 1;
    uint32_t r = ((uint32_t)rand() << 16) | (uint32_t)rand();
    slot.autoSsSec = 720 + (int32_t)(r % 120);
}
