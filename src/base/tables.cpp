/*
 * Keeps the module's lists as growable arrays of fixed-size records, with append, update, look-up
 * and release. A table must pass through tableInit first, since the element size set there drives
 * the offset arithmetic. Growth moves the block, so a pointer from tableAt holds only until the
 * next append. tableAddOrUpdate recognises the two keyed kinds by tag and element size and turns a
 * repeated key into an update. tablesConstruct and tablesDestruct handle the whole set along with
 * two sockets.
 */
#include "base/tables.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "base/state.h"
#include "base/table_index.h"

stSvTable badNameList;
stSvTable cvarRangeList;
stSvTable fileServerList;
stSvTable transferList;
stSvTable integrityList;
stSvTable patternList;
stSvTable powerList;
stSvTable protNameList;
stSvTable taskList;
stSvTable rconList;
stSvTable outboundQueue;
stSvTable reservationList;
stSvTable ipGuardList;
stSvTable fileCheckList;
stSvTable md5ToolList;
stSvTable mapTable;
extern "C" {
__attribute__((visibility("default"))) stSvTable TrHostname;
}

int32_t outReadIndex;
int32_t outWriteIndex;

// A replacement must return memory that free() accepts, as the tables release their blocks with
// it.
void* (*tableAllocator)(size_t bytes) = malloc;

void tableInit(stSvTable& t, int elemSize, const char* tag) {
    memset(&t, 0, sizeof t);
    t.elemSize = elemSize;
    t.growMin = 4;
    // The memset above leaves the last byte zero, so a tag cut at 30 characters still ends
    // properly.
    strncpy(t.tag, tag, sizeof t.tag - 1);
}

int namedTableAppend(stSvTable& t, const void* element) {
    if (t.count >= t.capacity) {
        // With growMin 4 the capacity runs 0, 4, 8, 16. Doubling in 64 bits lets the next test see
        // a value beyond INT32_MAX instead of an overflow.
        int64_t want = t.capacity < t.growMin ? t.growMin : (int64_t)t.capacity * 2;
        if (want > INT32_MAX || t.elemSize <= 0) return 0;
        size_t bytes = (size_t)want * (size_t)t.elemSize;
        // Dividing back reveals a product that wrapped, which can happen where size_t has 32 bits.
        if (bytes / (size_t)t.elemSize != (size_t)want) return 0;
        void* grown = tableAllocator(bytes);
        if (!grown) return 0;
        // The old block is freed only after the copy, and a failed allocation has returned before
        // this, leaving the table as it was.
        if (t.base) memcpy(grown, t.base, (size_t)t.count * (size_t)t.elemSize);
        free(t.base);
        t.base = grown;
        t.capacity = (int32_t)want;
    }
    // The element must not lie in this same table: a growth just above has already freed the old
    // block.
    memcpy(static_cast<char*>(t.base) + (size_t)t.count * (size_t)t.elemSize, element, (size_t)t.elemSize);
    return ++t.count;
}

// The module's own lists are found through their indexes; any other table
// of the same kind is walked.
static int firstPower(const stSvTable& t, const char* guid) {
    if (&t == &powerList) return powerListFind(guid);
    for (int i = 0; i < t.count; ++i)
        if (strcasecmp(tableGet<stSvPowerEntry>(t, i)->guid, guid) == 0) return i;
    return -1;
}

static int firstRcon(const stSvTable& t, const char* command) {
    if (&t == &rconList) return rconListFind(command);
    for (int i = 0; i < t.count; ++i)
        if (strcmp(tableGet<stSvRconEntry>(t, i)->command, command) == 0) return i;
    return -1;
}

static int powerAddOrUpdate(stSvTable& t, const stSvPowerEntry& e) {
    // A miss yields -1, for which tableGet returns null, so one test separates update from append.
    if (stSvPowerEntry* p = tableGet<stSvPowerEntry>(t, firstPower(t, e.guid))) {
        p->points = e.points;
        return TABLE_CHANGED;
    }
    return namedTableAppend(t, &e) ? TABLE_APPENDED : TABLE_GROW_FAILED;
}

static int rconAddOrUpdate(stSvTable& t, const stSvRconEntry& e) {
    if (stSvRconEntry* r = tableGet<stSvRconEntry>(t, firstRcon(t, e.command))) {
        if (r->minPower == e.minPower) return TABLE_UNCHANGED;
        r->minPower = e.minPower;
        return TABLE_CHANGED;
    }
    return namedTableAppend(t, &e) ? TABLE_APPENDED : TABLE_GROW_FAILED;
}

int tableAddOrUpdate(stSvTable& t, const void* element) {
    // The size is compared along with the tag, so the cast is made only for a table whose records
    // have the expected size.
    if (strcmp(t.tag, "POWR") == 0 && t.elemSize == (int)sizeof(stSvPowerEntry))
        return powerAddOrUpdate(t, *static_cast<const stSvPowerEntry*>(element));
    if (strcmp(t.tag, "RCON") == 0 && t.elemSize == (int)sizeof(stSvRconEntry))
        return rconAddOrUpdate(t, *static_cast<const stSvRconEntry*>(element));
    return namedTableAppend(t, element) ? TABLE_APPENDED : TABLE_GROW_FAILED;
}

void* tableAt(const stSvTable& t, int i) {
    if (i < 0 || i >= t.count || !t.base) return nullptr;
    return static_cast<char*>(t.base) + (size_t)i * (size_t)t.elemSize;
}

// The block and its capacity stay for reuse. Memory that elements own, such as a transfer's data,
// is not released here.
void tableClear(stSvTable& t) { t.count = 0; }

// Element size, growMin and tag survive, so the table can be filled again without another
// tableInit.
void tableFree(stSvTable& t) {
    free(t.base);
    t.base = nullptr;
    t.count = 0;
    t.capacity = 0;
}

void transferClear(stSvTransfer& x) {
    free(x.data);
    // Zeroing data makes a second call harmless, and zeroing fileId marks the place free. The
    // highest block is then set to -1, since 0 would not mean that none has come.
    memset(&x, 0, sizeof x);
    x.highest = -1;
}

void tablesConstruct() {
    tableInit(badNameList, sizeof(stSvBadName), "BADN");
    tableInit(cvarRangeList, sizeof(stSvCvarRange), "CVAR");
    tableInit(fileServerList, sizeof(stSvMirror), "FSRV");
    tableInit(transferList, sizeof(stSvTransfer), "NFC1");
    tableInit(integrityList, sizeof(stSvIntegrity), "INTG");
    tableInit(patternList, sizeof(stSvPattern), "PALI");
    tableInit(powerList, sizeof(stSvPowerEntry), "POWR");
    tableInit(protNameList, sizeof(stSvProtName), "PROT");
    tableInit(taskList, sizeof(stSvTask), "TASK");
    tableInit(rconList, sizeof(stSvRconEntry), "RCON");
    // 0 is a valid descriptor, so -1 stands for no socket; left at zero, tablesDestruct would
    // close descriptor 0.
    httpListenSock = -1;
    httpClientSock = -1;
    tableInit(outboundQueue, sizeof(stSvOutPacket), "UDPP");
    outReadIndex = outWriteIndex = 0;
    tableInit(reservationList, sizeof(stSvReservation), "RSRV");
    tableInit(ipGuardList, sizeof(stSvIpGuard), "IPGD");
    tableInit(fileCheckList, sizeof(stSvGameFileCheck), "FILE");
    tableInit(md5ToolList, sizeof(stSvMd5Tool), "MTOO");
    tableInit(mapTable, sizeof(stSvMapLine), "MAPL");
    tableInit(TrHostname, sizeof(stSvHost), "FLHN");
}

void tablesDestruct() {
    tableFree(TrHostname);
    tableFree(mapTable);
    tableFree(md5ToolList);
    tableFree(fileCheckList);
    tableFree(ipGuardList);
    tableFree(reservationList);
    tableFree(outboundQueue);
    if (httpListenSock != -1) {
        close(httpListenSock);
        httpListenSock = -1;
    }
    if (httpClientSock != -1) {
        close(httpClientSock);
        httpClientSock = -1;
    }
    tableFree(rconList);
    tableFree(taskList);
    tableFree(protNameList);
    tableFree(powerList);
    tableFree(patternList);
    tableFree(integrityList);
    // The buffers go before the table, whose block holds the only pointers used here to reach
    // them.
    for (int i = 0; i < transferList.count; ++i) transferClear(*tableGet<stSvTransfer>(transferList, i));
    tableFree(transferList);
    tableFree(fileServerList);
    tableFree(cvarRangeList);
    tableFree(badNameList);
}
