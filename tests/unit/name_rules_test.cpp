#include <string.h>

#include <string>

#include "admin/command_processor.h"
#include "admin/name_locks.h"
#include "base/keyed_table.h"
#include "supervision/client_poll.h"
#include "supervision/name_rules.h"
#include "supervision_fixture.h"

namespace {

class NameRules : public SupervisionTest {
protected:
    void SetUp() override {
        SupervisionTest::SetUp();
        sv.ktHashNext = 1001;
        // The lock table is registered by hand, as the commands and the direct inserts both need
        // its index.
        sv.ktNameLocks = multiIndexRegister("NameLocks", (int)sizeof(stSvNameLock));
    }
    void TearDown() override {
        tableFree(badNameList);
        SupervisionTest::TearDown();
    }
    void poll() { sv_checkClientStatus(game, localClockMs()); }
    void admin(const std::string& text) {
        // The command processor takes a writable buffer, so it works on a copy of the text.
        std::string line = text;
        sv_processCmd(game, (int)line.size(), &line[0], 0);
    }
    // The DropClient calls of slot `slot` that carry `reason`.
    int drops(int slot, const std::string& reason) const {
        int n = 0;
        // The blank after the number belongs to the comparison: without it slot 1 would also count
        // the drops of slot 10.
        for (const auto& c : engine.calls)
            n += c.name == "DropClient" && c.argument.compare(0, std::to_string(slot).size() + 1,
                                                              std::to_string(slot) + " ") == 0 &&
                 c.argument.find(reason) != std::string::npos;
        return n;
    }
    // A connected player whose client has come up, with a known GUID.
    void upPlayer(int slot, const std::string& name, const char* guid) {
        // The poll comes first so that the slot has taken the client over. State and GUID are then
        // set by hand, which spares the test the whole session start.
        connect(slot, name, "", "10.0.0." + std::to_string(slot + 1) + ":27960");
        poll();
        sv.slots[slot].state = SLOT_OK;
        trf(sv.slots[slot].guid, sizeof sv.slots[slot].guid, "%s", guid);
    }
};

const char kGuidA[] = "0123456789abcdef0123456789abcdef";
const char kReason[] = "'Locked' locked by QV Admin on this Server";

TEST_F(NameRules, ALockedNameTakenWithAnotherGuidRemovesThePlayer) {
    // Both locks are on the same name, and one that fits is enough. The first does not fit the
    // owner, while 89ABCDEF is the end of his GUID.
    admin("QV_SV_NAMELOCK AAAAAAAA ^1Locked");
    admin("QV_SV_NAMELOCK 89ABCDEF Locked");
    upPlayer(0, "Owner", kGuidA);
    upPlayer(1, "Thief", "ffffffffffffffffffffffffffffffff");
    // Whatever connecting has caused is forgotten, so the drops counted below come from the change
    // of name.
    engine.clearRecords();
    engine.client(0).name = "^2Locked";
    engine.client(1).name = "Lo^3cked";
    poll();
    EXPECT_EQ(drops(0, kReason), 0) << "the second lock names a part of the owner's GUID, in other case";
    EXPECT_EQ(drops(1, kReason), 1);
    EXPECT_EQ(countLines("Locked Player Name Detected with Non-Matching GUID (slot# 2) "
                         "ffffffffffffffffffffffffffffffff Lo^3cked"),
              1);
    // The name has not changed since: nothing is tested again.
    poll();
    EXPECT_EQ(drops(1, kReason), 1);
}

TEST_F(NameRules, LocksAreTestedOnlyOnceTheGuidCanBeKnown) {
    admin("QV_SV_NAMELOCK AAAAAAAA Locked");
    // Connecting: the client's session start tests him, not the poll.
    connect(0, "Locked", "", "10.0.0.1:1");
    poll();
    // In INIT the changed name is still not tested by the poll, although the lock's GUID cannot
    // fit.
    sv.slots[0].state = SLOT_INIT;
    engine.client(0).name = "^1Locked";
    poll();
    EXPECT_EQ(drops(0, kReason), 0);
    // A game-controlled player is tested at once; the removal then spares bots.
    connect(5, "Locked", "", "bot");
    poll();
    // Printed slot numbers start at 1, so slot 5 appears as slot# 6.
    EXPECT_EQ(countLines("Locked Player Name Detected with Non-Matching GUID (slot# 6)"), 1);
    EXPECT_EQ(countLines("Ignored Command to kick player in slot# 6"), 1);
    EXPECT_EQ(drops(5, kReason), 0);
    // Without any lock on the name nothing happens.
    upPlayer(6, "Free", kGuidA);
    engine.client(6).name = "Freer";
    poll();
    // The one line is still the bot's; the change to "Freer" added none.
    EXPECT_EQ(countLines("Locked Player Name"), 1);
}

TEST_F(NameRules, AnEmptyLockGuidAllowsEveryone) {
    stSvNameLock lock{};
    strcpy(lock.name, "Open");
    // The first lock fits nobody here, so the player is spared only if the search goes on to the
    // second, whose GUID is empty.
    strcpy(lock.guid, "zzzz");
    ASSERT_GE(multiIndexInsert(sv.ktNameLocks, &lock), 0);
    lock.guid[0] = 0;
    ASSERT_GE(multiIndexInsert(sv.ktNameLocks, &lock), 0);
    upPlayer(0, "Open", kGuidA);
    // With the slot's copy of the name cleared, the poll sees a change and tests the name again.
    sv.slots[0].name[0] = 0;
    poll();
    EXPECT_EQ(countLines("Locked Player Name"), 0);
}

// A lock allows the whole GUID or its last digits only: a token whose GUID
// merely contains the owner's digits elsewhere is found offline in minutes.
TEST_F(NameRules, ALockMatchesTheWholeGuidOrItsLastDigitsOnly) {
    // "f" fits as the last digit, while "01234567" and "456789ab" stand at the start or in the
    // middle and do not. "?" and "NO_GUID" are refused although both sides are equal, since such a
    // text tells no player from another.
    struct Case {
        const char* lock;
        const char* guid;
        bool allowed;
    } cases[] = {
        {"89ABCDEF", kGuidA, true},
        {"0123456789ABCDEF0123456789ABCDEF", kGuidA, true},
        {"f", kGuidA, true},
        {"01234567", kGuidA, false},
        {"456789ab", kGuidA, false},
        {"89abcdef", "89abcdef00000000000000000000000e", false},
        {"?", "?", false},
        {"NO_GUID", "NO_GUID", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lock) + " " + c.guid);
        // A lock left from the case before could allow the player, so each case starts with an
        // empty table.
        admin("QV_SV_NAMELOCKEMPTY");
        stSvNameLock lock{};
        strcpy(lock.name, "Locked");
        trf(lock.guid, sizeof lock.guid, "%s", c.lock);
        ASSERT_GE(multiIndexInsert(sv.ktNameLocks, &lock), 0);
        upPlayer(0, "Locked", c.guid);
        // The poll in upPlayer may already have acted on the name; only the direct check below is
        // to be counted.
        engine.clearRecords();
        // The check returns true when the player is to be removed, the opposite of allowed.
        EXPECT_EQ(nameLockCheck(game, 0), !c.allowed);
        EXPECT_EQ(drops(0, kReason), c.allowed ? 0 : 1);
    }
}

TEST_F(NameRules, TheFirstBadNameHitHoldsUntilTheNameIsClean) {
    admin("qv_sv_BadName 30 cheat");
    admin("qv_sv_BadName 30 hack");
    // Stripped of its colour codes the name is "xCheater", which contains "cheat" in other case,
    // so entry 0 is hit.
    connect(0, "^1x^2Cheat^7er", "", "10.0.0.1:1");
    poll();
    const stSvSlot& s = sv.slots[0];
    EXPECT_EQ(s.badNameIndex, 0);
    EXPECT_EQ(s.badNameWarnings, 1);
    EXPECT_EQ(s.nameEventMs, localClockMs());
    // Within 30 s of the change a later entry does not replace the hit.
    testctl::advanceMs(10000);
    // "hacker" fits only entry 1, yet the slot stays at entry 0 and no second warning is counted.
    engine.client(0).name = "hacker";
    poll();
    engine.client(0).name = "cheat hacker";
    poll();
    EXPECT_EQ(s.badNameIndex, 0);
    EXPECT_EQ(s.badNameWarnings, 1);
    engine.client(0).name = "clean";
    poll();
    // A clean name sets the index to -1, and only then can another entry be hit. The count of
    // warnings is kept, so the next hit makes it 2.
    EXPECT_EQ(s.badNameIndex, -1);
    engine.client(0).name = "hacker";
    poll();
    EXPECT_EQ(s.badNameIndex, 1);
    EXPECT_EQ(s.badNameWarnings, 2);
}

TEST_F(NameRules, OutsideTheWindowOnlyARecheckTestsTheName) {
    connect(0, "Cheater", "", "10.0.0.1:1");
    poll();
    EXPECT_EQ(sv.slots[0].badNameIndex, -1);
    // The name is tested for 30 s after a change, and 31 s puts the new entry outside that time.
    testctl::advanceMs(31000);
    admin("qv_sv_BadName 30 cheat");
    poll();
    EXPECT_EQ(sv.slots[0].badNameIndex, -1) << "more than 30 s after the change";
    // The flag makes the next poll test names whatever their age, and that poll clears it again.
    sv.nameRecheck = 1;
    poll();
    EXPECT_EQ(sv.slots[0].badNameIndex, 0);
    EXPECT_EQ(sv.nameRecheck, 0);
}

}  // namespace
