// The module's one state object, the player record and the static
// companions that live beside it for the life of the library.
#ifndef QV_BASE_STATE_H
#define QV_BASE_STATE_H

#include <netinet/in.h>
#include <stdint.h>

#include "qv/qvsv.h"
#include "base/security_record.h"
#include "base/tables.h"

#define QV_SLOTS 64
#define QV_EVENT_MAX 2048
#define QV_SCREENSHOT_MAX 100
#define QV_CHILDREN_MAX 32

enum { SLOT_PRE = 0, SLOT_INIT = 1, SLOT_UPDT = 2, SLOT_OK = 3, SLOT_SPEC = 4, SLOT_SBOT = 5 };

struct stSvEvent {
    int32_t code;
    int32_t argument;
    int32_t length;
    int32_t retries;
    char* data;  // owned; NUL-terminated copy, or none
};

struct stSvNameReg {
    char name[33];
    char token[33];
    char status[81];  // empty = record free
    int32_t number;
};

struct stSvSlot {
    char name[33];
    char guid[33];
    char address[33];
    char osLetter;
    char voteGuid[33];
    char scoreText[256];
    char prevScoreText[256];
    char guidStatus[33];
    char packetKey[33];
    char authChallenge[33];
    int32_t state;
    int32_t clVersionSeen;
    int32_t agVersionSeen;
    int32_t power;
    int32_t voteTarget;
    int32_t votePoints;
    int32_t patternMark;
    uint32_t initWords[4];
    uint32_t sessionId;
    int32_t sessionRestarts;
    unsigned char* dlBuffer;  // owned
    char dlFile[256];
    int32_t dlRestarts;
    int32_t dlSize;
    int32_t dlOffset;
    int32_t dlBlockMs;
    int32_t dlRequestMs;
    char cvarNameList[1024];
    stSvNameReg nameReg[3];
    int32_t connectMs;
    int32_t stateMs;
    int32_t lastPacketMs;
    int32_t packetsIn;
    int32_t packetsOut;
    int32_t initTries;
    int32_t initMs;
    int32_t authSeq;
    int32_t checkIndex;
    int32_t authTries;
    int32_t authCount;
    int32_t authMs;
    int32_t probeMs;
    int32_t ssRequestMs[3];
    int32_t ssSerials[3];  // serial of each request above; 0 once a transfer answered it
    // The image the first announce for each request named: only that one
    // may be announced again for it.
    char ssImage[3][13];
    uint32_t ssImageSize[3];
    int32_t autoSsSec;
    int32_t badNameWarnings;
    int32_t badNameIndex;
    int32_t nameEventMs;
    int32_t nameWarnMs;
    int32_t cvarIndex;
    int32_t cvarUnanswered;
    int32_t cvarQueryMs;
    int32_t violationMs;
    int32_t cvarUserDue;
    int32_t cvarChangedDue;
    int32_t patternIndex;
    int32_t patternMs;
    int32_t voteMs;
    int32_t noticeSent;
    int32_t nameChanges;
    int32_t namePeriodMs;
    int32_t protNameMs;
    int32_t dupName;
    int32_t clientViolMs;
    int32_t confirmed;
    int32_t deferredCode;
    int32_t deferredMs;
    char deferredText[81];
    int32_t qPatternMs;
    int32_t qPatternIndex;
    int32_t banReported;
    // The GUID last sent to the ban server, asked about or reported, and
    // when: its 'B' and 'K' replies are acted on only for that GUID.
    char banAskedGuid[33];
    int32_t banAskedMs;
    int32_t dlRequests;
    int32_t sPatternDelayMs;
    int32_t statMs;
    int32_t fileCheckIndex;
    int32_t fileCheckUnanswered;
    int32_t fileCheckMs;
    int32_t md5CheckIndex;
    int32_t md5CheckUnanswered;
    int32_t md5CheckMs;
};

// A file request as it was queued: a transfer header must answer one.
struct stSvFileRequest {
    char name[256];
    char address[32];
    int32_t port;
    int32_t sentMs;  // 0 = entry free
};

#define QV_FILE_REQUESTS 16

struct stSvKeyedTableDesc;

struct stSvPluginLoad {
    int32_t failMs;      // when the last sequence failed
    uint8_t held;        // 1 = the next try waits for failMs to age
    uint8_t reported;    // 1 = this failure streak's message is out
};

struct stSvPrivData {
    stSvPrivData();
    ~stSvPrivData();
    stSvPrivData(const stSvPrivData&) = delete;
    stSvPrivData& operator=(const stSvPrivData&) = delete;

    // 1. module state
    int32_t enabled;
    stQvSv* game;
    char sessionLogPath[256];

    // 2. event queue
    int32_t eventCount;
    stSvEvent events[QV_EVENT_MAX];

    // 3. security records, and the pattern requests that go to them
    int32_t secCount;
    stSvSecurity secRecords[QV_SECURITY_MAX];
    uint8_t patternRequestPending;
    int32_t patternPollMs;
    // What the last player report named: the pattern file and who asked.
    char reportContext[33];
    char reportAddress[33];
    char reportGuid[33];
    // The security seed file: looked for once per load of the module.
    int32_t seedFileTried;
    // qvsv.db was read (it is not while qv_sv_lan is 1 at start-up).
    int32_t securityDbLoaded;

    // Client queries: B queries taken while the query was open (held at the
    // largest int), and when each security server was last asked for the
    // pattern file a player's report named.
    int32_t cvarQueryCount;
    int32_t reportRequestMs[QV_SECURITY_MAX];
    uint8_t reportRequestSent[QV_SECURITY_MAX];

    // 4. housekeeping
    int32_t housekeepingPasses;
    char nameRegAddr[16];
    char gameVersion[256];  // the engine's query buffer size; "" until the second pass
    int32_t playerSeen;
    int32_t bPatternsAvailable;
    // Processes the module started itself; only these are ever reaped.
    int32_t childPids[QV_CHILDREN_MAX];
    int32_t childCount;
    int32_t strayAnswerMs;  // screenshot receipt: the last "-1" answer
    int32_t ssPagesDue;     // entries of ssTransfers with pageDue set

    // 5. players
    stSvSlot slots[QV_SLOTS];

    // 6. confirmed addresses
    char confirmedAddr[QV_SLOTS][33];

    // 7. identity
    char homeDir[256];
    char transferKey[16];
    unsigned char instanceHeader[16];
    int32_t ownVersion;
    int32_t clientVersion;
    int32_t agentVersion;
    // Loading of the plug-ins whose version is unknown: a failed sequence
    // waits before it is tried again, and is reported once per failure streak.
    stSvPluginLoad clientLoad;
    stSvPluginLoad agentLoad;

    // 8. working state of the other subsystems
    int32_t startMs;
    int32_t frameMs;
    int32_t frameParity;
    int32_t newLogMs;
    int32_t updateCheckMs;
    int32_t masterQueryMs;
    int32_t taskRunMs;
    int32_t httpLastPollMs;
    int32_t securityInfoMs;
    int32_t kickHoldMs;
    int32_t banHelloMs;
    int32_t banHelloSentMs;
    // Agent exchange: when the agent plug-in's load last failed, so a flood
    // of agent datagrams retries it at most once in a while.
    int32_t agentRetryMs;
    uint8_t agentRetryHeld;
    int32_t masterIndex;
    int32_t pulseSlot;
    // cvar walk: 1 once a slot was sent reported-name queries in this chores pass
    int32_t nameWalkSentThisPass;
    int32_t playersConnected;
    int32_t nameRecheck;
    int32_t configLoading;  // 1 while a configuration load of depth 0 runs
    int32_t kicksSuspended;
    uint32_t banSeq;
    uint32_t sessionNumber;
    char banToken[33];  // the ban server's token, 32 hex digits; "" = not registered
    unsigned char banKey[16];
    char banAddr[16];
    char qvLogMd5Name[256];
    char gameLogMd5Name[511];

    // File transfers: the requests we sent, the update manager's request
    // slot and the ageing of the file servers' try counters.
    stSvFileRequest fileRequests[QV_FILE_REQUESTS];
    int32_t fileRequestNext;
    int32_t fileRequestMs;
    int32_t mirrorTriesMs;

    // Update manager: the passes that reached a server block, the file-server
    // rotation, the server's own update file missing, the file server asked
    // last, and per kind the candidate qvallow.dat refused (reported once).
    int32_t serverUpdatePasses;
    int32_t mirrorCursor;
    int32_t serverFilePending;
    char lastMirrorAddress[32];
    uint32_t lastMirrorPort;
    char refusedCandidate[3][65];

    // A bit per journal (stSvJournal) whose last append failed and was told.
    uint32_t journalsFailing;

    // web tool exchange: the peer being served, the rcon password standing
    // in for an empty web key (never stored in the setting), and the secret
    // drawn once per load that every web-key token is made from
    struct sockaddr_in httpPeerAddr;
    char httpRconKey[128];
    unsigned char httpKeySecret[16];
    int32_t httpKeySecretDrawn;

    // 9. settings (qv_sv_MsgPrefix lives in the game record)
    int32_t qv_sv_MaxDlRate;
    int32_t qv_sv_MaxConDls;
    int32_t qv_sv_maxConUpdates;
    int32_t qv_sv_KickLen;
    int32_t qv_sv_CvarFreq;
    int32_t qv_sv_CvarLogging;
    int32_t qv_sv_CvarWalk;
    int32_t qv_sv_CvarUserPulse;
    int32_t qv_sv_CvarChangedPulse;
    int32_t qv_sv_CQC;
    int32_t qv_sv_LogSync;
    int32_t qv_sv_LogCeiling;
    int32_t qv_sv_LogNext;
    int32_t qv_sv_SsFloor;
    int32_t qv_sv_SsCeiling;
    int32_t qv_sv_SsNext;
    char qv_sv_SsCmd[256];
    int32_t qv_sv_SsWidth;
    int32_t qv_sv_SsHeight;
    int32_t qv_sv_SsXpct;
    int32_t qv_sv_SsYpct;
    int32_t qv_sv_SsSrate;
    int32_t qv_sv_SsDelay;
    char qv_sv_SsPath[242];
    int32_t qv_sv_AutoSsFrom;
    int32_t qv_sv_AutoSsTo;
    int32_t qv_sv_AutoSs;
    int32_t qv_sv_Sleep;
    int32_t qv_sv_PowerMin;
    int32_t qv_sv_PowerDef;
    int32_t qv_sv_PowerKickLen;
    int32_t qv_sv_httpPort;
    char qv_sv_httpAddr[128];
    int32_t qv_sv_httpRefresh;
    char qv_sv_httpKey[128];
    char qv_sv_httpMaps[1025];
    char qv_sv_httpColText1[7];
    char qv_sv_httpColText2[7];
    char qv_sv_httpColBack1[7];
    char qv_sv_httpColBack2[7];
    char qv_sv_httpColLine1[7];
    char qv_sv_httpColLine2[7];
    char qv_sv_httpColMsg[7];
    int32_t qv_sv_scoreKick;
    int32_t qv_sv_changePeriod;
    int32_t qv_sv_changeMax;
    int32_t qv_sv_dupNameGrace;
    int32_t qv_sv_restrictions;
    int32_t qv_sv_special;
    int32_t qv_sv_autoUpdBan;
    int32_t qv_sv_extChar;
    int32_t qv_sv_emptyname;
    int32_t qv_sv_logfloor;
    int32_t qv_sv_minname;
    int32_t qv_sv_maxname;
    int32_t qv_sv_updategrace;
    int32_t qv_sv_mod;
    char qv_sv_aliasfn[256];
    int32_t qv_sv_aliasautoload;
    int32_t qv_sv_aliasmax;
    int32_t qv_sv_aliasmaxenforce;
    int32_t qv_sv_md5toolfreq;
    int32_t qv_sv_debug;
    char qv_sv_specname[33];
    char qv_sv_lanmask[33];
    int32_t qv_sv_lan;
    char qv_sv_localkey[33];
    int32_t qv_sv_resExpiry;
    char qv_sv_LogUser[32];
    char qv_sv_LogPw[32];
    char qv_sv_LogAddr[128];
    int32_t qv_sv_LogPort;
    int32_t sessionLogLevel;

    // 10. remote log
    char logPwHash[33];
    char logAddrIp[16];
    uint32_t logSeq;
    unsigned char logToken[16];
    int32_t logScramble;
    // The remote log server's poll: when it was last answered.
    int32_t logPollAnswerMs;
    // Replies of the ban server and the remote log server that echoed
    // another session number, since their count was last printed.
    int32_t banWrongEchoes;
    int32_t logWrongEchoes;
    int32_t wrongEchoNoticeMs;

    // 11. keyed-table registry
    uint8_t ktCount;
    uint8_t ktCapacity;
    stSvKeyedTableDesc* ktDesc;
    uint32_t ktHashSize;
    uint32_t ktHashUsed;
    uint32_t ktHashNext;
    uint32_t* ktHash;
    int32_t ktNameLocks;
    int32_t ktAlias;
    int32_t ktPersStat;
    int32_t ktNewStat;
};

// Only the image buffer and the last chunk concern the frame; the transfer
// fields belong to the screenshot receipt.
struct stSvScreenshot {
    unsigned char* image;  // owned
    int32_t lastChunk;     // -1 = none yet
    // Screenshot receipt: the transfer being assembled.
    char path[256];        // empty = entry holds no transfer
    char md5[33];
    char playerName[33];
    int32_t transferId;
    int32_t slotNumber;    // slot + 1; 0 once finished
    uint32_t size;
    int32_t activityMs;
    int32_t answerMs;
    int32_t serial;        // the request this transfer answers
    bool pageDue;          // the announce's page, left to the end of the frame's events
};

struct stSvBan {
    char key[36];  // GUID, or "MASK" and an address prefix
    char* text;    // owned, may be absent
    int32_t minutes;
    int32_t unbanned;
    int32_t time;
};

struct stSvBanList {
    stSvBan* bans;
    int32_t count;
    int32_t capacity;
    int32_t bytes;
    // The blocks that hold the texts of the entries loaded from files;
    // owned, chained through their first bytes.
    char* textBlocks;
};

// The ban list's look-up aids, sized with its array and rebuilt whenever the
// array grows: per key its newest entry (an open-addressing hash of the key
// without case), per entry the next one with the same key, and the mask
// entries in list order.
struct stSvBanKeySlot {
    uint32_t hash;
    int32_t last;  // -1 = slot free
};

struct stSvBanIndex {
    stSvBanKeySlot* keys;
    uint32_t keySlots;  // a power of two, at least twice the array's capacity
    // The next entry with that key in list order; the newest one's is the
    // first, so that a slot needs no room for it.
    int32_t* next;
    int32_t* masks;
    int32_t maskCount;
};

extern stSvPrivData sv;
extern stSvBanList banList;
extern stSvBanIndex banIndex;
extern stSvScreenshot ssTransfers[QV_SCREENSHOT_MAX];
extern int32_t initialised;
extern int32_t shuttingDown;
extern int httpListenSock;
extern int httpClientSock;  // the web client being served; -1 = none
extern char pathBuf[512];
extern char strippedName[64];
extern char hashText[33];

extern "C" {
extern char* maplist;
extern char* defmaplist;
}

void resetSlot(stSvSlot& slot);
// A GUID text that names no one player: empty, "?" (not computed yet) or
// "NO_GUID" (the client declared none). Every player without a GUID shares
// it, so no local record (ban, kick, power, vote) is keyed by it.
bool guidIsShared(const char* guid);
// Frees a slot's module download and clears its fields, buffer through
// request time; the count of requests stays.
void releaseDownload(stSvSlot& slot);

#endif
