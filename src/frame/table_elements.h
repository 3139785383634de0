// Element records of the growable tables. A list's own code owns the meaning
// of its fields; they stand together so that the table instances can be
// built with their sizes at load.
#ifndef QV_FRAME_TABLE_ELEMENTS_H
#define QV_FRAME_TABLE_ELEMENTS_H

#include <stdint.h>

struct stSvOutPacket {
    char toAddress[128];  // empty = slot form
    int32_t toSlotOrPort;
    int32_t payloadLength;  // 0 or less = entry free
    unsigned char payload[1200];
};

struct stSvHost {
    char name[256];
    char address[16];
    int32_t resolved;
};

struct stSvIntegrity {
    int32_t kind;
    int32_t valueA;
    int32_t valueB;
    char textA[32];
    char textB[32];
    char checkText[33];
};

struct stSvMapLine {
    char text[256];
};

struct stSvIpGuard {
    char address[16];
};

// The records below grow with the lists that fill them.
struct stSvBadName {
    char text[33];
};

struct stSvCvarRange {
    char name[64];
};

struct stSvMirror {
    char host[128];
    char address[16];
    int32_t port;
};

struct stSvTransfer {
    unsigned char* data;  // owned
    int32_t highestBlock;  // -1 = none
};

struct stSvPattern {
    int32_t number;
    int32_t value;
    char type;
    int8_t itemCount;
    uint16_t items[57];
};

// Keyed by the GUID, compared without case.
struct stSvPowerEntry {
    int32_t points;
    char guid[33];
    char name[35];
};

struct stSvProtName {
    char text[33];
    int32_t kind;
    int32_t identifier;
};

struct stSvTask {
    char command[256];
    int32_t deleted;
};

// Keyed by the command prefix, compared exactly.
struct stSvRconEntry {
    int32_t minPower;
    char command[33];
};

// addedMs 0 marks a free place: never used, or claimed.
struct stSvReservation {
    int32_t addedMs;
    char text[256];
};

struct stSvGameFileCheck {
    char path[256];
};

struct stSvMd5Tool {
    char path[256];
    int32_t deleted;
};

#endif
