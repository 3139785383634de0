/*
 * Exercises the growable table, first with plain integers and then with power and rcon entries,
 * whose keys are compared by different rules. Each test owns a LocalTable that sets up the table
 * and frees it at the end. Replacing the global tableAllocator makes growth fail on demand.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/tables.h"

namespace {

// Put in place of tableAllocator, it behaves like malloc with no memory left.
void* failingAllocator(size_t) { return nullptr; }

struct LocalTable {
    LocalTable(int elemSize, const char* tag) { tableInit(t, elemSize, tag); }
    // The allocator is global, so it is restored here even when an ASSERT ends the test early;
    // later tests would otherwise fail to grow their tables.
    ~LocalTable() {
        tableAllocator = malloc;
        tableFree(t);
    }
    stSvTable t;
};

TEST(Table, GrowsFromItsMinimumThenDoubles) {
    LocalTable l(sizeof(int32_t), "TEST");
    EXPECT_EQ(l.t.growMin, 4);
    EXPECT_EQ(l.t.base, nullptr);
    // Nothing is allocated before the first append. The fifth element doubles the capacity from 4
    // to 8 and the ninth from 8 to 16. Append returns the new count, which leaves 0 free to report
    // failure.
    int expectCapacity[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        int32_t v = 100 + i;
        ASSERT_EQ(namedTableAppend(l.t, &v), i + 1);
        EXPECT_EQ(l.t.capacity, expectCapacity[i]) << "append " << i + 1;
    }
    for (int i = 0; i < 9; ++i) EXPECT_EQ(*tableGet<int32_t>(l.t, i), 100 + i);
}

TEST(Table, FailedGrowthChangesNothing) {
    LocalTable l(sizeof(int32_t), "TEST");
    // Four elements fill the first capacity exactly, so the next append has to allocate.
    for (int32_t v = 0; v < 4; ++v) ASSERT_EQ(namedTableAppend(l.t, &v), v + 1);
    void* base = l.t.base;
    tableAllocator = failingAllocator;
    int32_t v = 9;
    EXPECT_EQ(namedTableAppend(l.t, &v), 0);
    EXPECT_EQ(l.t.count, 4);
    EXPECT_EQ(l.t.capacity, 4);
    EXPECT_EQ(l.t.base, base);
    tableAllocator = malloc;
    EXPECT_EQ(namedTableAppend(l.t, &v), 5);
    EXPECT_EQ(*tableGet<int32_t>(l.t, 4), 9);
}

TEST(Table, AccessOutsideTheCountYieldsNone) {
    LocalTable l(sizeof(int32_t), "TEST");
    EXPECT_EQ(tableAt(l.t, 0), nullptr);
    for (int32_t v = 0; v < 3; ++v) namedTableAppend(l.t, &v);
    EXPECT_EQ(tableAt(l.t, -1), nullptr);
    EXPECT_EQ(tableAt(l.t, 3), nullptr);
    EXPECT_NE(tableAt(l.t, 2), nullptr);
    // A cleared table keeps its storage but holds nothing.
    tableClear(l.t);
    EXPECT_EQ(l.t.count, 0);
    EXPECT_EQ(l.t.capacity, 4);
    // The limit is count, not capacity: place 0 still has storage behind it and yields null all
    // the same.
    EXPECT_EQ(tableAt(l.t, 0), nullptr);
}

// Zeroing first gives the bytes after each text a known value, and snprintf cuts and terminates
// whatever is too long.
stSvPowerEntry power(int points, const char* guid, const char* name) {
    stSvPowerEntry e;
    memset(&e, 0, sizeof e);
    e.points = points;
    snprintf(e.guid, sizeof e.guid, "%s", guid);
    snprintf(e.name, sizeof e.name, "%s", name);
    return e;
}

stSvRconEntry rcon(int minPower, const char* command) {
    stSvRconEntry e;
    memset(&e, 0, sizeof e);
    e.minPower = minPower;
    snprintf(e.command, sizeof e.command, "%s", command);
    return e;
}

TEST(TableAddOrUpdate, PowerKeyIgnoresCaseAndKeepsTheName) {
    LocalTable l(sizeof(stSvPowerEntry), "POWR");
    stSvPowerEntry a = power(10, "abcdef0123456789abcdef0123456789", "First");
    EXPECT_EQ(tableAddOrUpdate(l.t, &a), TABLE_APPENDED);
    // The same key in capitals finds the first entry. The update takes over the points and leaves
    // the stored name as it was.
    stSvPowerEntry b = power(50, "ABCDEF0123456789ABCDEF0123456789", "Renamed");
    EXPECT_EQ(tableAddOrUpdate(l.t, &b), TABLE_CHANGED);
    // The same points still count as a change for the power list.
    EXPECT_EQ(tableAddOrUpdate(l.t, &b), TABLE_CHANGED);
    ASSERT_EQ(l.t.count, 1);
    stSvPowerEntry* e = tableGet<stSvPowerEntry>(l.t, 0);
    EXPECT_EQ(e->points, 50);
    EXPECT_STREQ(e->name, "First");
    stSvPowerEntry c = power(5, "00000000000000000000000000000000", "Other");
    EXPECT_EQ(tableAddOrUpdate(l.t, &c), TABLE_APPENDED);
    EXPECT_EQ(l.t.count, 2);
}

TEST(TableAddOrUpdate, RconKeyIsExact) {
    LocalTable l(sizeof(stSvRconEntry), "RCON");
    stSvRconEntry a = rcon(10, "map");
    EXPECT_EQ(tableAddOrUpdate(l.t, &a), TABLE_APPENDED);
    // Unlike the power list, an rcon entry that brings nothing new is reported as unchanged.
    EXPECT_EQ(tableAddOrUpdate(l.t, &a), TABLE_UNCHANGED);
    stSvRconEntry b = rcon(20, "map");
    EXPECT_EQ(tableAddOrUpdate(l.t, &b), TABLE_CHANGED);
    EXPECT_EQ(tableGet<stSvRconEntry>(l.t, 0)->minPower, 20);
    // Capitals or a trailing blank make a different key, so both of these are appended.
    stSvRconEntry c = rcon(20, "MAP");
    EXPECT_EQ(tableAddOrUpdate(l.t, &c), TABLE_APPENDED);
    stSvRconEntry d = rcon(20, "map ");
    EXPECT_EQ(tableAddOrUpdate(l.t, &d), TABLE_APPENDED);
    EXPECT_EQ(l.t.count, 3);
}

TEST(TableAddOrUpdate, FailedGrowthReportsZero) {
    LocalTable l(sizeof(stSvRconEntry), "RCON");
    // The table has no storage yet, so even the first entry needs the allocator.
    tableAllocator = failingAllocator;
    stSvRconEntry a = rcon(10, "kick");
    EXPECT_EQ(tableAddOrUpdate(l.t, &a), TABLE_GROW_FAILED);
    EXPECT_EQ(l.t.count, 0);
}

}  // namespace
