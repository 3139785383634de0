// Growable tables: one block of fixed-size elements with a four-letter tag,
// and the seventeen static instances that hold the module's lists.
#ifndef QV_BASE_TABLES_H
#define QV_BASE_TABLES_H

#include <stddef.h>
#include <stdint.h>

#include "base/table_elements.h"

extern "C" {
// Field order is also the layout of the exported host-name cache.
struct stSvTable {
    void* base;
    int32_t count;
    int32_t elemSize;
    int32_t capacity;
    int32_t growMin;
    char tag[31];
};
}

// Every table's storage, keyed ones included, is taken through this, so that
// tests can make a growth fail.
extern void* (*tableAllocator)(size_t bytes);

void tableInit(stSvTable& t, int elemSize, const char* tag);
// Returns the new count, or 0 when the storage could not grow.
int namedTableAppend(stSvTable& t, const void* element);
void* tableAt(const stSvTable& t, int i);
void tableClear(stSvTable& t);
void tableFree(stSvTable& t);

// Results of tableAddOrUpdate.
enum { TABLE_GROW_FAILED = 0, TABLE_APPENDED = 1, TABLE_CHANGED = 2, TABLE_UNCHANGED = 3 };
// The power list (key: GUID, without case; an update takes the points and
// keeps the name) and the rcon list (key: command, exact; an update takes
// the minimum power). A table without a key only appends.
int tableAddOrUpdate(stSvTable& t, const void* element);

// Frees a transfer's buffer and marks the entry free, in place.
void transferClear(stSvTransfer& x);

template <class T>
T* tableGet(const stSvTable& t, int i) {
    return static_cast<T*>(tableAt(t, i));
}

// The instances, in the order of their construction.
extern stSvTable badNameList;     // BADN
extern stSvTable cvarRangeList;   // CVAR
extern stSvTable fileServerList;  // FSRV
extern stSvTable transferList;    // NFC1
extern stSvTable integrityList;   // INTG
extern stSvTable patternList;     // PALI
extern stSvTable powerList;       // POWR
extern stSvTable protNameList;    // PROT
extern stSvTable taskList;        // TASK
extern stSvTable rconList;        // RCON
extern stSvTable outboundQueue;   // UDPP
extern stSvTable reservationList; // RSRV
extern stSvTable ipGuardList;     // IPGD
extern stSvTable fileCheckList;   // FILE
extern stSvTable md5ToolList;     // MTOO
extern stSvTable mapTable;        // MAPL
extern "C" stSvTable TrHostname;  // FLHN

extern int32_t outReadIndex;
extern int32_t outWriteIndex;

// Run by static construction and destruction, in their fixed orders.
void tablesConstruct();
void tablesDestruct();

#endif
