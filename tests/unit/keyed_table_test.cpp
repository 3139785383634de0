/*
 * Tests tables of fixed-size records that share one hash, sv.ktHash. Registering gives a table
 * number, inserting gives a position inside that table, and look-ups walk the hash from the key's
 * home slot past records of other keys and tables. Duplicate keys are legal, so a search takes a
 * count of matches to skip, or stSvKeyRun hands them out one by one. This state lives in the
 * global sv, which the fixture clears around each test; it sets ktHashNext to 1001, the size the
 * first insert gives the hash.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "base/keyed_table.h"
#include "base/state.h"
#include "base/tables.h"
#include "engine.h"

namespace {

// The key has to come first: a table is told only the record size, so it finds the key at the
// start of the record.
struct Rec {
    unsigned char key[QV_KEY_LEN];
    int32_t value;
};

Rec rec(const std::string& key, int value) {
    Rec r;
    memset(&r, 0, sizeof r);
    multiIndexKey(key.c_str(), r.key);
    r.value = value;
    return r;
}

std::string keyText(int i) {
    char b[33];
    // Multiplying by an odd number modulo 2^32 maps different i to different values, so the keys
    // do not repeat; i = 1 gives 9e3779b1 behind 24 zeros. The buffer holds 32 digits and the
    // terminator.
    snprintf(b, sizeof b, "%032x", (unsigned)i * 2654435761u);
    return b;
}

void* failingAllocator(size_t) { return nullptr; }

class KeyedTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        sv.game = engine.record();
        sv.ktHashNext = 1001;
    }
    void TearDown() override {
        reset();
        sv.game = nullptr;
    }
    static void reset() {
        tableAllocator = malloc;
        keyedTablesRelease();
        sv.ktHashNext = 0;
    }
    const Rec* find(int t, const std::string& key, int skip = 0) {
        unsigned char k[QV_KEY_LEN];
        multiIndexKey(key.c_str(), k);
        return static_cast<const Rec*>(multiIndexFind(t, k, skip));
    }
    int homeSlot(int t, const std::string& key) {
        unsigned char k[QV_KEY_LEN];
        multiIndexKey(key.c_str(), k);
        return (int)multiIndexHome(t, k);
    }
    // Keys of table t whose home slot is `slot`, found by trying.
    std::vector<std::string> keysAtSlot(int t, int slot, int n, int from = 0) {
        std::vector<std::string> out;
        // The search has no upper limit, so slot must be below the hash size, and the hash must
        // exist already, since the home slot depends on its size.
        for (int i = from; (int)out.size() < n; ++i)
            if (homeSlot(t, keyText(i)) == slot) out.push_back(keyText(i));
        return out;
    }
    qvhost::Engine engine;
};

TEST_F(KeyedTableTest, HashFormula) {
    // Written out, 0 + 1 + ... + 31 is 496, 5781 * 496 is 2867376 and 87623 * 65 is 5695495, which
    // adds up to 914148424.
    unsigned char k[QV_KEY_LEN] = {'A'};
    // 905585553 + 5781 * (0 + 1 + ... + 31) + 87623 * 65
    EXPECT_EQ(multiIndexHash(0, k), 914148424u);
    // Table 1 adds 10073 and i for each of the 32 bytes.
    EXPECT_EQ(multiIndexHash(1, k), 914148424u + 32u * 10073u + 496u);
    // Key bytes count as signed.
    unsigned char neg[QV_KEY_LEN] = {0xFF};
    // As a signed byte 0xFF is -1, so the factor is subtracted once.
    EXPECT_EQ(multiIndexHash(0, neg), 905585553u + 2867376u - 87623u);
    unsigned char last[QV_KEY_LEN] = {0};
    // A byte's factor is 87623 plus its index, here 87623 + 31 = 87654, so the place of a byte in
    // the key matters.
    last[31] = 1;
    EXPECT_EQ(multiIndexHash(0, last), 905585553u + 2867376u + 87654u);
}

TEST_F(KeyedTableTest, RegistrationRules) {
    EXPECT_EQ(multiIndexRegister("", sizeof(Rec)), -1);
    EXPECT_EQ(multiIndexRegister("NameLocks", sizeof(Rec)), 0);
    EXPECT_EQ(multiIndexRegister("Alias", sizeof(Rec)), 1);
    EXPECT_EQ(multiIndexRegister("ALIAS", sizeof(Rec)), -1);
    EXPECT_EQ(multiIndexRegister("averyveryverylongname", sizeof(Rec)), 2);
    EXPECT_STREQ(sv.ktDesc[2].name, "averyveryverylo");
    EXPECT_EQ(sv.ktDesc[1].keyLen, 32);
    EXPECT_EQ(sv.ktDesc[1].minCapacity, 32);
    EXPECT_EQ(sv.ktCapacity, 8);
    // Room for 8 tables is made at first; the ninth raises it by one, to 9.
    for (int i = 3; i < 9; ++i) ASSERT_EQ(multiIndexRegister(("t" + std::to_string(i)).c_str(), sizeof(Rec)), i);
    EXPECT_EQ(sv.ktCapacity, 9);
    for (int i = 9; i < QV_KEYED_TABLES_MAX; ++i)
        ASSERT_EQ(multiIndexRegister(("t" + std::to_string(i)).c_str(), sizeof(Rec)), i);
    EXPECT_EQ(multiIndexRegister("oneTooMany", sizeof(Rec)), -1);
    EXPECT_EQ(sv.ktCount, QV_KEYED_TABLES_MAX);
}

TEST_F(KeyedTableTest, FailedRegistrationGrowthReturnsMinusOne) {
    tableAllocator = failingAllocator;
    EXPECT_EQ(multiIndexRegister("Alias", sizeof(Rec)), -1);
    EXPECT_EQ(sv.ktCount, 0);
}

TEST_F(KeyedTableTest, DuplicateKeysComeBackInProbeOrderAcrossTables) {
    int a = multiIndexRegister("Alias", sizeof(Rec));
    int b = multiIndexRegister("NewStat", sizeof(Rec));
    Rec r1 = rec("guid-1", 1), r2 = rec("guid-1", 2), r3 = rec("guid-1", 3);
    EXPECT_EQ(multiIndexInsert(a, &r1), 0);
    EXPECT_EQ(multiIndexInsert(b, &r3), 0);
    // Positions count per table: this is record 1 of a although b's record was inserted in
    // between, while ktHashUsed counts both tables.
    EXPECT_EQ(multiIndexInsert(a, &r2), 1);
    EXPECT_EQ(sv.ktHashSize, 1001u);
    EXPECT_EQ(sv.ktHashUsed, 3u);
    ASSERT_NE(find(a, "guid-1", 0), nullptr);
    EXPECT_EQ(find(a, "guid-1", 0)->value, 1);
    ASSERT_NE(find(a, "guid-1", 1), nullptr);
    EXPECT_EQ(find(a, "guid-1", 1)->value, 2);
    EXPECT_EQ(find(a, "guid-1", 2), nullptr);
    ASSERT_NE(find(b, "guid-1"), nullptr);
    EXPECT_EQ(find(b, "guid-1")->value, 3);
    EXPECT_EQ(find(b, "guid-1", 1), nullptr);
    EXPECT_EQ(find(a, "guid-2"), nullptr);
    // The slot names the record in its upper 24 bits, the table + 1 below.
    EXPECT_EQ(sv.ktHash[homeSlot(a, "guid-1")], (0u << 8) | 1u);
    EXPECT_EQ(find(2, "guid-1"), nullptr);
    EXPECT_EQ(find(-1, "guid-1"), nullptr);
}

// The values a key's run yields, and those multiIndexFind gives for skips
// 0, 1, 2 ...: the two must be the same records in the same order.
std::vector<int> runValues(int t, const std::string& key) {
    unsigned char k[QV_KEY_LEN];
    multiIndexKey(key.c_str(), k);
    std::vector<int> out;
    stSvKeyRun run(t, k);
    memset(k, 0, sizeof k);  // the run keeps its own copy of the key
    while (const Rec* r = static_cast<const Rec*>(run.next())) out.push_back(r->value);
    EXPECT_EQ(run.next(), nullptr) << "a finished run stays finished";
    return out;
}

TEST_F(KeyedTableTest, AKeyRunMeetsTheRecordsFindCountsInTheSameOrder) {
    int a = multiIndexRegister("Alias", sizeof(Rec));
    int b = multiIndexRegister("NewStat", sizeof(Rec));
    Rec seed = rec("seed", 0);
    multiIndexInsert(a, &seed);  // creates the 1001-slot hash
    // Two keys at home in the last slot, so their run wraps round to slot 0,
    // mixed with the other table's records of the same key.
    auto keys = keysAtSlot(a, 1000, 2);
    auto other = keysAtSlot(b, 1000, 1);
    // Value 50 has another key with the same home slot, and 90 has the same key in the other
    // table, so a run must compare both key and table to yield 1, 2, 3, 4.
    const struct {
        int table;
        const std::string& key;
        int value;
    } inserts[] = {{a, keys[0], 1}, {b, keys[0], 90}, {a, keys[1], 50}, {a, keys[0], 2},
                   {b, other[0], 91}, {a, keys[0], 3}, {a, keys[0], 4}};
    int positionOf3 = -1;
    for (const auto& i : inserts) {
        Rec r = rec(i.key, i.value);
        int at = multiIndexInsert(i.table, &r);
        if (i.value == 3) positionOf3 = at;
    }
    auto byFind = [&](int t, const std::string& key) {
        std::vector<int> out;
        for (int skip = 0; const Rec* r = find(t, key, skip); ++skip) out.push_back(r->value);
        return out;
    };
    EXPECT_EQ(runValues(a, keys[0]), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(runValues(a, keys[0]), byFind(a, keys[0]));
    EXPECT_EQ(runValues(b, keys[0]), std::vector<int>{90});
    EXPECT_EQ(runValues(a, keys[1]), std::vector<int>{50});
    EXPECT_EQ(runValues(a, other[0]), std::vector<int>{});
    // After a deletion the order of the rest is not fixed here; both ways of reading must still
    // agree and give three records.
    multiIndexDelete(a, positionOf3);
    EXPECT_EQ(runValues(a, keys[0]), byFind(a, keys[0]));
    EXPECT_EQ(runValues(a, keys[0]).size(), 3u);
    EXPECT_EQ(runValues(-1, keys[0]), std::vector<int>{});
    EXPECT_EQ(runValues(7, keys[0]), std::vector<int>{});
    stSvKeyRun none(a, nullptr);
    EXPECT_EQ(none.next(), nullptr);
}

TEST_F(KeyedTableTest, AKeyRunEndsWhenTheHashIsRebuiltUnderIt) {
    int a = multiIndexRegister("Alias", sizeof(Rec));
    for (int i = 0; i < 3; ++i) {
        Rec r = rec("same", i);
        multiIndexInsert(a, &r);
    }
    unsigned char k[QV_KEY_LEN];
    multiIndexKey("same", k);
    stSvKeyRun run(a, k);
    ASSERT_NE(run.next(), nullptr);
    // Three slots are in use already, so i = 0 to 897 bring the count to 901 and i = 898 triggers
    // the rebuild that ends the loop.
    for (int i = 0; sv.ktHashSize == 1001u; ++i) {
        Rec r = rec(keyText(i), i);
        ASSERT_GE(multiIndexInsert(a, &r), 0);
    }
    // Two more records match, but the slot the run had reached means nothing in the new hash, so
    // it ends early.
    EXPECT_EQ(run.next(), nullptr);
    EXPECT_EQ(runValues(a, "same").size(), 3u) << "a new run walks the new hash";
}

TEST_F(KeyedTableTest, AllZeroKeyIsNotStored) {
    int a = multiIndexRegister("Alias", sizeof(Rec));
    Rec z = rec("", 7);
    EXPECT_EQ(multiIndexInsert(a, &z), -1);
    EXPECT_EQ(sv.ktDesc[a].count, 0);
    EXPECT_EQ(sv.ktDesc[a].live, 0);
}

TEST_F(KeyedTableTest, DeleteInsideARunKeepsTheRestReachable) {
    int a = multiIndexRegister("Alias", sizeof(Rec));
    int b = multiIndexRegister("NewStat", sizeof(Rec));
    Rec first = rec("seed", 0);
    multiIndexInsert(a, &first);  // creates the 1001-slot hash
    int slot = 500;
    auto ka = keysAtSlot(a, slot, 3);
    auto kb = keysAtSlot(b, slot, 1);
    // One run: a0, b0, a1, a2, and a key whose own home slot is the next one.
    auto next = keysAtSlot(a, slot + 1, 1, 100000);
    // The last key's home is slot 501, but the run that starts at 500 already covers it, so its
    // record lies behind a2.
    Rec ra0 = rec(ka[0], 10), rb0 = rec(kb[0], 20), ra1 = rec(ka[1], 11), ra2 = rec(ka[2], 12), rn = rec(next[0], 13);
    int pa0 = multiIndexInsert(a, &ra0);
    multiIndexInsert(b, &rb0);
    int pa1 = multiIndexInsert(a, &ra1);
    multiIndexInsert(a, &ra2);
    multiIndexInsert(a, &rn);
    uint32_t used = sv.ktHashUsed;
    int liveBefore = sv.ktDesc[a].live;

    // Just emptying the slot would stop later searches there and hide a2 and the last key. The
    // used count falls by one as well, so no slot is kept as a marker.
    multiIndexDelete(a, pa1);
    EXPECT_EQ(sv.ktHashUsed, used - 1);
    EXPECT_EQ(sv.ktDesc[a].live, liveBefore - 1);
    EXPECT_EQ(find(a, ka[1]), nullptr);
    // The position stays readable after the deletion, with a zero first key byte.
    const Rec* deleted = static_cast<const Rec*>(multiIndexAt(a, pa1));
    ASSERT_NE(deleted, nullptr);
    EXPECT_EQ(deleted->key[0], 0);
    ASSERT_NE(find(a, ka[0]), nullptr);
    ASSERT_NE(find(b, kb[0]), nullptr);
    ASSERT_NE(find(a, ka[2]), nullptr);
    EXPECT_EQ(find(a, ka[2])->value, 12);
    ASSERT_NE(find(a, next[0]), nullptr);

    // The first record of the run goes too; the rest still answer.
    multiIndexDelete(a, pa0);
    EXPECT_EQ(find(a, ka[0]), nullptr);
    EXPECT_NE(find(b, kb[0]), nullptr);
    EXPECT_NE(find(a, ka[2]), nullptr);
    EXPECT_NE(find(a, next[0]), nullptr);

    // A second delete of the same record changes nothing.
    int live = sv.ktDesc[a].live;
    multiIndexDelete(a, pa0);
    EXPECT_EQ(sv.ktDesc[a].live, live);
    multiIndexDelete(a, 999);
    EXPECT_EQ(sv.ktDesc[a].live, live);
}

TEST_F(KeyedTableTest, InsertAfterDeleteTakesTheLowestFreePosition) {
    int a = multiIndexRegister("Alias", sizeof(Rec));
    for (int i = 0; i < 5; ++i) {
        Rec r = rec(keyText(i), i);
        ASSERT_EQ(multiIndexInsert(a, &r), i);
    }
    // Position 3 is freed before 1, so the inserts below show that the lowest free position is
    // taken, not the one freed first.
    multiIndexDelete(a, 3);
    multiIndexDelete(a, 1);
    Rec r = rec("new one", 99);
    EXPECT_EQ(multiIndexInsert(a, &r), 1);
    // count still includes the freed position 3, live does not.
    EXPECT_EQ(sv.ktDesc[a].count, 5);
    EXPECT_EQ(sv.ktDesc[a].live, 4);
    ASSERT_NE(find(a, "new one"), nullptr);
    EXPECT_EQ(find(a, "new one")->value, 99);
    Rec s = rec("another", 98);
    EXPECT_EQ(multiIndexInsert(a, &s), 3);
    Rec t = rec("appended", 97);
    EXPECT_EQ(multiIndexInsert(a, &t), 5);
}

TEST_F(KeyedTableTest, RebuildWhenAnInsertFinds901SlotsInUse) {
    int a = multiIndexRegister("Alias", sizeof(Rec));
    int b = multiIndexRegister("PersStat", sizeof(Rec));
    for (int i = 0; i < 901; ++i) {
        Rec r = rec(keyText(i), i);
        ASSERT_GE(multiIndexInsert(i % 2 ? a : b, &r), 0);
    }
    // The insert that found 900 in use did not rebuild.
    EXPECT_EQ(sv.ktHashSize, 1001u);
    EXPECT_EQ(sv.ktHashUsed, 901u);
    // This insert finds 901 of 1001 slots in use, 90.01 %, and so the hash grows to 2 * 1001 + 1 =
    // 2003 slots; 900 would be 89.91 %.
    Rec r = rec(keyText(901), 901);
    multiIndexInsert(a, &r);
    EXPECT_EQ(sv.ktHashSize, 2003u);
    EXPECT_EQ(sv.ktHashNext, 2003u);
    EXPECT_EQ(sv.ktHashUsed, 902u);
    for (int i = 0; i <= 901; ++i) {
        int t = (i % 2 || i == 901) ? a : b;
        const Rec* f = find(t, keyText(i));
        ASSERT_NE(f, nullptr) << i;
        EXPECT_EQ(f->value, i);
        // The same key asked of the other table must find nothing, as the table number is part of
        // the match.
        EXPECT_EQ(find(t == a ? b : a, keyText(i)), nullptr) << i;
    }
}

TEST_F(KeyedTableTest, GrowthAndRebuildsKeepEveryLiveRecord) {
    int t[3] = {multiIndexRegister("NameLocks", sizeof(Rec)), multiIndexRegister("Alias", sizeof(Rec)),
                multiIndexRegister("NewStat", sizeof(Rec))};
    std::set<int> deleted;
    // Of 6000 records 857 are deleted right after their insert, which leaves 5143 live. That is
    // more than 90 % of 4007 (3606) and less than 90 % of 8015 (7213), so the third growth is the
    // last.
    const int n = 6000;
    for (int i = 0; i < n; ++i) {
        Rec r = rec(keyText(i), i);
        int pos = multiIndexInsert(t[i % 3], &r);
        ASSERT_GE(pos, 0);
        if (i % 7 == 3) {
            multiIndexDelete(t[i % 3], pos);
            deleted.insert(i);
        }
    }
    EXPECT_EQ(sv.ktHashSize, 8015u);  // 1001, 2003, 4007, 8015
    // Table 0 keeps 2000 - 286 = 1714 records; doubling from the minimum of 32 first reaches
    // enough room at 2048.
    EXPECT_EQ(sv.ktDesc[t[0]].capacity, 2048);
    uint32_t live = 0;
    for (int h : t) live += (uint32_t)sv.ktDesc[h].live;
    // Deleted records must hold no hash slots, so slots in use and live records agree.
    EXPECT_EQ(live, sv.ktHashUsed);
    for (int i = 0; i < n; ++i) {
        const Rec* f = find(t[i % 3], keyText(i));
        if (deleted.count(i)) {
            EXPECT_EQ(f, nullptr) << i;
        } else {
            ASSERT_NE(f, nullptr) << i;
            EXPECT_EQ(f->value, i);
        }
    }
}

TEST_F(KeyedTableTest, NoHashUntilItsSizeIsSet) {
    // Undoes the fixture's setting: records are stored and can be read by position, but no key is
    // indexed.
    sv.ktHashNext = 0;
    int a = multiIndexRegister("Alias", sizeof(Rec));
    Rec r = rec("early", 1);
    EXPECT_EQ(multiIndexInsert(a, &r), 0);
    EXPECT_EQ(sv.ktHash, nullptr);
    EXPECT_EQ(find(a, "early"), nullptr);
    ASSERT_NE(multiIndexAt(a, 0), nullptr);
    EXPECT_EQ(static_cast<const Rec*>(multiIndexAt(a, 0))->value, 1);
    EXPECT_EQ(multiIndexAt(a, 1), nullptr);
    EXPECT_EQ(multiIndexAt(a, -1), nullptr);
}

// A rebuild that cannot get its memory keeps the old index; once the hash
// is full, new records stay unindexed and look-ups still end.
TEST_F(KeyedTableTest, HashThatCannotGrowStillAnswers) {
    int a = multiIndexRegister("Alias", sizeof(Rec));
    for (int i = 0; i < 901; ++i) {
        Rec r = rec(keyText(i), i);
        ASSERT_GE(multiIndexInsert(a, &r), 0);
    }
    ASSERT_EQ(sv.ktHashSize, 1001u);
    // The record storage already holds 1024; only the new hash would need memory.
    ASSERT_EQ(sv.ktDesc[a].capacity, 1024);
    tableAllocator = failingAllocator;
    // Each of these inserts wants a rebuild, fails to get it and uses the old hash, until all 1001
    // slots are taken.
    for (int i = 901; i < 1001; ++i) {
        Rec r = rec(keyText(i), i);
        ASSERT_GE(multiIndexInsert(a, &r), 0) << i;
    }
    EXPECT_EQ(sv.ktHashSize, 1001u);
    EXPECT_EQ(sv.ktHashUsed, 1001u);
    // Position 1001 still fits the storage of 1024, so the insert succeeds without a slot.
    Rec extra = rec(keyText(5000), 5000);
    EXPECT_GE(multiIndexInsert(a, &extra), 0);
    EXPECT_EQ(find(a, keyText(5000)), nullptr);
    for (int i = 0; i < 1001; ++i) ASSERT_NE(find(a, keyText(i)), nullptr) << i;
    // No empty slot is left to stop this search, so it has to end after one round of the hash.
    EXPECT_EQ(find(a, "not there"), nullptr);
}

TEST_F(KeyedTableTest, LoadTestDoesNotWrapIn32Bits) {
    EXPECT_FALSE(keyedHashNeedsRebuild(900, 1001));
    EXPECT_TRUE(keyedHashNeedsRebuild(901, 1001));
    // 45,000,000 x 100 wraps a 32-bit product to a load of 4 %.
    EXPECT_TRUE(keyedHashNeedsRebuild(45000000u, 50000000u));
    // 44 of 50 million is 88 %, under the limit of 90, though this product exceeds 32 bits as
    // well.
    EXPECT_FALSE(keyedHashNeedsRebuild(44000000u, 50000000u));
    EXPECT_TRUE(keyedHashNeedsRebuild(4000000000u, 4000000001u));
}

TEST_F(KeyedTableTest, FullTableRefusesWithOneMessage) {
    int a = multiIndexRegister("Alias", sizeof(Rec));
    Rec r = rec("present", 1);
    ASSERT_EQ(multiIndexInsert(a, &r), 0);
    // Stands in for 16,777,215 stored records; the refusal must come before
    // any record or hash slot is touched.
    stSvKeyedTableDesc saved = sv.ktDesc[a];
    // Both counters are raised by hand while the storage behind them still holds one record, so
    // saved has to be put back before the table is used again.
    sv.ktDesc[a].count = sv.ktDesc[a].live = QV_KEYED_RECORDS_MAX;
    uint32_t used = sv.ktHashUsed;
    Rec more = rec("one more", 2);
    EXPECT_EQ(multiIndexInsert(a, &more), -1);
    EXPECT_EQ(sv.ktDesc[a].count, QV_KEYED_RECORDS_MAX);
    EXPECT_EQ(sv.ktHashUsed, used);
    EXPECT_EQ(engine.console, std::vector<std::string>{"ERROR Alias Table Full (16777215 Records) - Record Not Added"});
    sv.ktDesc[a] = saved;
    EXPECT_NE(find(a, "present"), nullptr);
}

}  // namespace
