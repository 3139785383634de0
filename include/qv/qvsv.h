// The game interface of the server module: the record the game fills and
// passes to both entry points, the codes, and the entry points themselves.
// This is the only header a game needs.
#ifndef QV_QVSV_H
#define QV_QVSV_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QV_MAGIC 0x357afe12u
// A build may number itself on (the tests' update brings a later module).
#ifndef QV_VERSION
#define QV_VERSION 1072
#endif

// Event codes (sb code <= 16).
#define QV_EV_PACKET 13
#define QV_EV_COMMAND 14
#define QV_EV_STAT 15
#define QV_EV_NOOP 16

// Control codes (sb code > 16), answered at once.
#define QV_CTL_VERSION 0x11
#define QV_CTL_COMPLETE 0x33
#define QV_CTL_ISENABLED 0x71
#define QV_CTL_ENABLE 0x75
#define QV_CTL_DISABLE 0x76

// Engine queries (queryEngine op).
#define QV_Q_SLOTCOUNT 0x65
#define QV_Q_CLIENT 0x66
#define QV_Q_CVAR 0x67
#define QV_Q_SCORE 0x72

// Client record answered by QV_Q_CLIENT.
#define QV_CLIENT_NAME 0
#define QV_CLIENT_GUID 33
#define QV_CLIENT_ADDR 66
#define QV_CLIENT_FIELD 33
#define QV_CLIENT_RECORD 99

typedef void (*qvCallEngineFn)(const char* name, const char* argument);
typedef int (*qvQueryEngineFn)(int op, char* buffer);
typedef void (*qvPrintConsoleFn)(const char* text, int kind);
typedef void (*qvSendToSlotFn)(int length, const void* data, int slot);
typedef void (*qvSendToAddressFn)(const char* address, int port, int length, const void* data);
typedef const char* (*qvHashCallbackFn)(const char* data, int length, int seed);
typedef int (*qvAdmissionCallbackFn)(const char* text);

// Bytes not named here belong to the game; the i386 offsets are bound by
// static_assert below, the other builds only keep the order.
typedef struct stQvSv {
    uint32_t magic;                          // 0x000
    qvHashCallbackFn hashCallback;           // 0x004
    void* gameReserved08;                    // 0x008
    void* clientSupportHandle;               // 0x00C
    void* agentHandle;                       // 0x010
    unsigned char masterKey[16];             // 0x014
    unsigned char gameReserved24;            // 0x024
    char msgPrefix[32];                      // 0x025
    char homePath[259];                      // 0x045
    int32_t restartPending;                  // 0x148
    qvCallEngineFn callEngine;               // 0x14C
    qvQueryEngineFn queryEngine;             // 0x150
    qvPrintConsoleFn printConsole;           // 0x154
    qvSendToSlotFn sendToSlot;               // 0x158
    void* gameReserved15C[2];                // 0x15C
    qvSendToAddressFn sendToAddress;         // 0x164
    qvAdmissionCallbackFn admissionCallback; // 0x168
    void* agentEntry;                        // 0x16C
} stQvSv;

#if defined(__i386__)
#define QV_AT(f, o) static_assert(offsetof(stQvSv, f) == (o), "stQvSv layout: " #f)
#ifdef __cplusplus
QV_AT(magic, 0x000);
QV_AT(hashCallback, 0x004);
QV_AT(clientSupportHandle, 0x00C);
QV_AT(agentHandle, 0x010);
QV_AT(masterKey, 0x014);
QV_AT(msgPrefix, 0x025);
QV_AT(homePath, 0x045);
QV_AT(restartPending, 0x148);
QV_AT(callEngine, 0x14C);
QV_AT(queryEngine, 0x150);
QV_AT(printConsole, 0x154);
QV_AT(sendToSlot, 0x158);
QV_AT(sendToAddress, 0x164);
QV_AT(admissionCallback, 0x168);
QV_AT(agentEntry, 0x16C);
static_assert(sizeof(stQvSv) == 0x170, "stQvSv size");
#endif
#undef QV_AT
#endif

// Entry points, exported with plain names.
const char* sb(stQvSv* game, int code, int argument, int length, char* data, int retries);
const char* sa(stQvSv* game, int budgetMs);

typedef const char* (*qvSbFn)(stQvSv*, int, int, int, char*, int);
typedef const char* (*qvSaFn)(stQvSv*, int);

#ifdef __cplusplus
}
#endif

#endif
