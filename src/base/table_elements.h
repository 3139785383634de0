// Element records of the growable tables. A list's own code owns the meaning
// of its fields; they stand together so that the table instances can be
// built with their sizes at load.
#ifndef QV_BASE_TABLE_ELEMENTS_H
#define QV_BASE_TABLE_ELEMENTS_H

#include <stdint.h>

#include "base/security_record.h"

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

// The start of a player address, up to its port.
struct stSvIpGuard {
    char prefix[16];
};

// The records below grow with the lists that fill them.
// An empty text marks a deleted entry, which keeps its place and number.
struct stSvBadName {
    int32_t grace;  // seconds
    char text[33];  // upper case
};

// A rule on one cvar's value; records keep their place, type 0 marks a
// deleted one.
struct stSvCvarRange {
    char name[64];
    int8_t type;     // 1 IN, 2 OUT, 21 INCLUDE, 22 EXCLUDE; up to 20 numeric
    char text[64];   // text types: upper case
    double lo;       // numeric types: lo <= hi
    double hi;
};

// A file arriving from a security server or a file server in numbered
// blocks of 1024 bytes; fileId 0 marks a free entry, which keeps its place.
struct stSvTransfer {
    uint32_t fileId;
    uint32_t fullSize;  // once inflated
    uint32_t size;      // as the blocks carry it
    int32_t blocks;
    int32_t received;
    int32_t lastMs;
    int32_t restartMs;  // 0 = no restart asked yet
    uint8_t digest[16];
    int32_t port;
    int32_t highest;  // -1 = no block yet
    int32_t restarts;
    char name[256];
    unsigned char* data;  // owned, size + 1 bytes
    char host[32];
};

#define QV_PATTERN_ITEMS 57

struct stSvPattern {
    int32_t number;
    int32_t param;
    char type;
    int8_t count;  // items in use; the others are 0
    uint16_t items[QV_PATTERN_ITEMS];
};

// Keyed by the GUID, compared without case.
struct stSvPowerEntry {
    int32_t points;
    char guid[33];
    char name[35];
};

// kind 0: the whole name; kind 1: a tag anywhere in a name.
struct stSvProtName {
    char match[33];  // colour codes stripped, at most 31 characters
    uint8_t kind;
    int32_t id;  // the number a registration of the same name must carry
};

struct stSvTask {
    int32_t deleted;  // 1: the place may be reused
    int32_t first;    // seconds from addedMs to the first run
    int32_t every;    // seconds between runs; 0 or less: once
    int32_t addedMs;
    int32_t lastRunMs;  // 0: not run yet
    char command[256];
};

// Keyed by the command prefix, compared exactly.
struct stSvRconEntry {
    int32_t minPower;
    char command[36];  // at most 32 characters
};

// addedMs 0 marks a free place: never used, or claimed.
struct stSvReservation {
    int32_t addedMs;
    char text[256];
};

struct stSvGameFileCheck {
    char path[256];      // the file's name, as the client looks it up
    char accepted[256];  // blank-separated values, quotes group one with blanks
    int32_t size;        // 0: not compared
};

struct stSvMd5Tool {
    uint8_t deleted;        // still listed, no longer asked
    char platform;          // 'a': every player; else w, l or m
    char versionMatch[33];  // empty: every game version
    char action;            // 'a': log all, 'v': violation, else log failures
    char path[256];
    char expected[256];  // "NOT_FOUND", or the digests that may answer
    uint32_t size;       // 0: not compared
    uint32_t offset;     // a multiple of 16
    uint32_t length;     // 16 to 2048
};

#endif
