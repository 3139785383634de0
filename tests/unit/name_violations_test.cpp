/*
 * Joins fake clients to a test server, runs server passes, and checks whether a name ends in a
 * violation, a drop, a text to the player or just a mark on his slot. A test first sets its rules
 * in sv or through a console command, then joins or renames, then runs a pass, since the outcome
 * is read only after one. Waiting is simulated by moving the test clock. What the engine recorded
 * piles up until it is cleared, so tests with several phases clear it between them. Slots count
 * from 0 in the code but from 1 in the texts, so slot 2 is reported as "slot #3".
 */
#include <string.h>

#include <algorithm>

#include "admin/name_locks.h"
#include "base/keyed_table.h"
#include "name_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class NameViolations : public NameTest {
protected:
    // Builds the whole expected line with the slot text fixed at "(slot #3)", so it fits only an
    // offender in slot 2. The kind must bring its own trailing space: "Third", "Too Many Name
    // Changes", 113 and "(NAME SPAM) " give "VIOLATION (NAME SPAM) #113: Third (slot #3) Too Many
    // Name Changes".
    static std::string violation(const std::string& name, const std::string& text, int code = 111,
                                 const char* kind = "(BADNAME) ") {
        return std::string("VIOLATION ") + kind + "#" + std::to_string(code) + ": " + name + " (slot #3) " + text;
    }
};

// One row of settings and the outcome they must give. A 0 in minName or maxName means no limit,
// while a 0 in emptyName or extChar means the thing is refused.
struct ImmediateCase {
    const char* name;
    int emptyName, minName, maxName, extChar;
    const char* text;  // "": no violation
};

// The rows pin the edges of each rule. Both length limits are inclusive and skip colour codes:
// "^1ab^2c" counts as 3 and is too short for 4, "^1abcdefghij" counts as 10 and fits. A maximum
// below the minimum is ignored, so 11 characters pass with 4 and 3. The reserved name is compared
// without regard to case but with its colour codes, so "aLl" is refused and "^1ALL" is not.
TEST_F(NameViolations, ImmediateRulesAtAConnection) {
    const ImmediateCase cases[] = {
        {"", 0, 0, 0, 0, "Empty Player Name Disallowed"},
        {"", 1, 0, 0, 0, ""},
        {"aLl", 0, 0, 0, 0, "Player Name 'ALL' Disallowed"},
        {"^1ALL", 0, 0, 0, 0, ""},
        {"ALLy", 0, 0, 0, 0, ""},
        {"abc", 0, 4, 3, 0, "Name Too Short: Min=4"},
        {"abcdefghijk", 0, 4, 3, 0, ""},
        {"^1ab^2c", 0, 4, 0, 0, "Name Too Short: Min=4"},
        {"abcdefghij", 0, 0, 10, 0, ""},
        {"abcdefghijk", 0, 0, 10, 0, "Name Too Long: Max=10"},
        {"^1abcdefghij", 0, 0, 10, 0, ""},
        {"caf\xe9", 0, 0, 0, 0, "Bad Name (Extended ASCII Characters)"},
        {"tab\tbed", 0, 0, 0, 0, "Bad Name (Extended ASCII Characters)"},
        {"caf\xe9", 0, 0, 0, 1, ""},
        {"plain", 0, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("name \"") + c.name + "\"");
        sv.qv_sv_emptyname = c.emptyName;
        sv.qv_sv_minname = c.minName;
        sv.qv_sv_maxname = c.maxName;
        sv.qv_sv_extChar = c.extChar;
        // Each case expects exactly one line in the log file, so lines from the case before must
        // be gone.
        removeLogs();
        join(2, c.name);
        pass();
        if (!c.text[0]) {
            EXPECT_EQ(violations(), Lines{});
            EXPECT_EQ(drops(2), 0);
        } else {
            EXPECT_EQ(violations(), Lines{violation(c.name, c.text)});
            std::vector<std::string> log = logLines("sv_viol.log");
            ASSERT_EQ(log.size(), 1u);
            // The " [" after the text proves that the logged reason ends there and is not the
            // start of a longer one.
            EXPECT_NE(log[0].find(std::string(" (slot #3) ") + c.text + " ["), std::string::npos) << log[0];
            EXPECT_EQ(dropTexts(), Lines{"2 You have been kicked via Quorvane (for 2 minutes) ... " +
                                         std::string(c.text)});
        }
        // The slot is emptied and a pass run before the next row, so that each name arrives as a
        // new connection and not as a rename of the last one.
        engine.disconnect(2);
        pass();
        testctl::advanceMs(31000);
        engine.clearRecords();
    }
}

TEST_F(NameViolations, AnEmptyNameRaisesOnEveryPassUnlessAllowed) {
    join(2, "");
    pass();
    // The kick drops him in the stand-in; a game that keeps him is asked again.
    engine.connect(2, qvhost::Client{"", guidOf(2), addressOf(2), ""});
    testctl::advanceMs(31000);
    pass();
    // The records were not cleared after the first pass, so the list holds both violations, one
    // for each connection.
    EXPECT_EQ(violations(), (Lines{violation("", "Empty Player Name Disallowed"),
                                   violation("", "Empty Player Name Disallowed")}));
    // Allowed, an empty name that stays empty is no rename: no "BI" flood
    // and no rename limit.
    engine.disconnect(2);
    pass();
    engine.clearRecords();
    takeTexts();
    sv.qv_sv_emptyname = 1;
    sv.qv_sv_changePeriod = 60;
    join(2, "Someone");
    pass();
    rename(2, "");
    // Going from "Someone" to the empty name is one rename. If later passes took the empty name
    // for a fresh change, these 5 seconds would bring more than one "BI", and a second counted
    // rename within the period of 60 would raise #113.
    std::vector<Sent> sent = passesFor(5000);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "BI");
    EXPECT_EQ(sv.slots[2].nameChanges, 1);
    EXPECT_EQ(violations(), Lines{});
}

// The client's own name keeps its quotes while the slot stores underscores. A plain comparison of
// the two would see a rename on every pass, and with the period at 60 that would soon show as "BI"
// texts and a violation.
TEST_F(NameViolations, AQuoteIsStoredAsAnUnderscoreAndIsNoRename) {
    sv.qv_sv_changePeriod = 60;
    join(2, "say \"hi\"");
    std::vector<Sent> sent = passesFor(5000);
    EXPECT_STREQ(sv.slots[2].name, "say _hi_");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(sv.slots[2].nameChanges, 0);
    EXPECT_EQ(violations(), Lines{});
}

TEST_F(NameViolations, RenamesAreAnsweredWithBIAndCountedAgainstTheLimit) {
    sv.qv_sv_changePeriod = 60;
    join(2, "First");
    pass();
    EXPECT_TRUE(takeTexts().empty()) << "a connection is no rename";
    rename(2, "Second");
    pass();
    EXPECT_EQ(takeTexts(), (std::vector<std::pair<int, std::string>>{{2, "BI"}}));
    EXPECT_EQ(violations(), Lines{});
    // Only 10 seconds have gone by, so the second rename still falls inside the period of 60 and
    // is one too many.
    testctl::advanceMs(10000);
    rename(2, "Third");
    pass();
    EXPECT_EQ(violations(), Lines{violation("Third", "Too Many Name Changes", 113, "(NAME SPAM) ")});
    // With the limit off renames are only counted.
    engine.disconnect(2);
    pass();
    engine.clearRecords();
    // A period of 999 switches the limit off: three renames in a row pass here, where two within
    // 10 seconds did not under 60.
    sv.qv_sv_changePeriod = 999;
    join(2, "First");
    pass();
    for (const char* name : {"Second", "Third", "Fourth"}) {
        rename(2, name);
        pass();
    }
    // The count is 3 because it began again with the new connection; renames from before the
    // disconnect are not carried over.
    EXPECT_EQ(sv.slots[2].nameChanges, 3);
    EXPECT_EQ(violations(), Lines{});
}

// The first rename lies 21 seconds back when the second comes, just outside the period of 20. The
// count therefore ends at 1 and not 2, and nothing is raised.
TEST_F(NameViolations, ANewPeriodForgivesEarlierRenames) {
    sv.qv_sv_changePeriod = 20;
    join(2, "First");
    pass();
    rename(2, "Second");
    pass();
    testctl::advanceMs(21000);
    pass();
    rename(2, "Third");
    pass();
    EXPECT_EQ(sv.slots[2].nameChanges, 1);
    EXPECT_EQ(violations(), Lines{});
}

TEST_F(NameViolations, ARenameToAnOwnedNameIsNameStealingAtOnceAndToAnyOtherAfterTheGrace) {
    sv.ktHashNext = 1001;
    // The table is registered by hand before the lock command below, which stores its entry there.
    sv.ktNameLocks = multiIndexRegister("NameLocks", (int)sizeof(stSvNameLock));
    const std::string owner = "ffffffffffffffffffffffffffff1234";
    run("QV_SV_NAMELOCK " + owner + " Tom");
    sv.qv_sv_dupNameGrace = 60;
    join(0, "Tom");
    join(2, "Jerry");
    join(4, "Spike");
    pass();
    // Written after the pass that admits the players, this gives slot 0 the GUID named by the
    // lock. Slot 0 is then the owner of "Tom" and must not be dropped when slot 2 takes the name.
    trf(sv.slots[0].guid, sizeof sv.slots[0].guid, "%s", owner.c_str());
    takeTexts();
    // Colour codes and case do not hide the match: "^3tOM" still counts as "Tom".
    rename(2, "^3tOM");
    pass();
    EXPECT_EQ(violations(), Lines{violation("^3tOM", "Name Stealing", 115, "(DUPNAME) ")});
    EXPECT_EQ(drops(2, "Name Stealing"), 1);
    EXPECT_EQ(drops(0), 0);

    // Nobody owns "Spike": the renamer's claim to it may still be on its way.
    engine.clearRecords();
    join(2, "Jerry");
    pass();
    testctl::advanceMs(31000);
    rename(2, "spike");
    pass();
    EXPECT_EQ(violations(), Lines{});
    EXPECT_EQ(sv.slots[2].dupName, 1) << "marked for the grace";

    // Without the grace setting names may be shared.
    engine.clearRecords();
    sv.qv_sv_dupNameGrace = 0;
    join(2, "Jerry");
    pass();
    testctl::advanceMs(31000);
    rename(2, "Tom");
    // These 80 seconds are longer than the grace of 60 used above, so a duplicate mark would have
    // turned into a violation by now.
    passesFor(80000, 5000);
    EXPECT_EQ(violations(), Lines{});
    EXPECT_EQ(sv.slots[2].dupName, 0);
}

// The prefix is matched without colour codes and without regard to case, so "^1SPEC_joe" fits
// "spec_". Slot 3 joins beside him as the contrast: an ordinary player whose GUID is published.
// The cvars count slots from 1, so "guid_qv_03" belongs to slot 2.
TEST_F(NameViolations, AConnectingSpectatorPrefixMakesASpectatorWithoutAGuid) {
    trf(sv.qv_sv_specname, sizeof sv.qv_sv_specname, "%s", "spec_");
    sv.qv_sv_mod = 1;
    join(2, "^1SPEC_joe");
    join(3, "Joe");
    std::vector<Sent> sent = passesFor(20000);
    const stSvSlot& s = sv.slots[2];
    EXPECT_EQ(s.state, SLOT_SPEC);
    EXPECT_EQ(s.confirmed, 1);
    EXPECT_STREQ(s.guid, "");
    EXPECT_EQ(engine.cvar("guid_qv_03"), "");
    EXPECT_EQ(engine.cvar("guid_qv_04"), guidOf(3));
    for (const auto& t : sent) EXPECT_NE(t.slot, 2) << t.text;
    // A rename to such a name is left to the pulse turn.
    rename(3, "spec_Joe");
    pass();
    EXPECT_EQ(sv.slots[3].state, SLOT_INIT);
}

// A protected name must match as a whole and a protected tag anywhere, both ignoring case. So
// "^1aDMIN" and "x=qv=y" are hits while "Admin2" is none, and the player in slot 4 is let off
// because his registration carries the number 5 given in the command.
TEST_F(NameViolations, ProtectedNamesAndTagsWaitFifteenSecondsForARegistration) {
    run("QV_SV_PROTECTNAME 5 Admin");
    run("QV_SV_PROTECTTAG 6 =QV=");
    engine.clearRecords();
    join(1, "^1aDMIN");
    join(2, "x=qv=y");
    join(3, "Admin2");
    join(4, "Admin");
    std::vector<Sent> sent;
    for (int t = 0; t <= 20000; t += 500) {
        if (t) testctl::advanceMs(500);
        // Slot 5's registration arrives 10 s after the change.
        if (t == 10000) {
            // The second entry is filled and the first left alone, which shows that the search
            // does not stop at the first. The lower case name still matches "Admin".
            stSvNameReg& r = sv.slots[4].nameReg[1];
            trf(r.name, sizeof r.name, "%s", "admin");
            trf(r.status, sizeof r.status, "%s", "OK");
            r.number = 5;
        }
        pass();
        if (t == 15000) {
            EXPECT_EQ(violations(), Lines{}) << "not yet at 15 s";
        }
    }
    // The text quotes the protected name or tag as it was typed in the command, not as the player
    // wrote it.
    Lines expected = {"VIOLATION (PROTECTED NAME) #114: ^1aDMIN (slot #2) Protected Name: Admin",
                      "VIOLATION (PROTECTED NAME) #114: x=qv=y (slot #3) Protected Name: =QV="};
    EXPECT_EQ(violations(), expected);
    EXPECT_EQ(sv.slots[4].protNameMs, 0);
}

// The name becomes protected only after the player has used it for 40 seconds, longer than the 15
// second wait. The first pass after the command therefore raises #114 at once.
TEST_F(NameViolations, ARecheckStartsTheProtectedNameTimerAfresh) {
    join(2, "Admin");
    passesFor(40000, 5000);
    run("QV_SV_PROTECTNAME 5 Admin");
    engine.clearRecords();
    // The recheck finds the timer left over from the change, long run out.
    pass();
    EXPECT_EQ(violations(), Lines{violation("Admin", "Protected Name: Admin", 114, "(PROTECTED NAME) ")});
}

TEST_F(NameViolations, ALockedNameInStateOkIsRemovedForNoMinutes) {
    sv.ktHashNext = 1001;
    sv.ktNameLocks = multiIndexRegister("NameLocks", (int)sizeof(stSvNameLock));
    run("QV_SV_NAMELOCK ffffffff Locked");
    join(2, "Thief");
    pass();
    sv.slots[2].state = SLOT_OK;
    engine.clearRecords();
    rename(2, "Locked");
    sv.pulseSlot = 10;  // the rename's own test, not the pulse turn's
    pass();
    EXPECT_EQ(dropTexts(),
              Lines{"2 You have been kicked via Quorvane (for 0 minutes) ... 'Locked' locked by QV Admin on this Server"});
    // A removal for 0 minutes drops the player but leaves no ban behind, so he may come back under
    // another name.
    EXPECT_EQ(banList.count, 0);
}

// A client that reports ready and never starts a session keeps "?" for a
// GUID: his pulse turn tests the lock with it, and "?" never matches one,
// not even a lock that names no GUID at all.
TEST_F(NameViolations, APlayerInStateOkIsTestedAgainstTheLocksOnHisPulseTurn) {
    sv.ktHashNext = 1001;
    sv.ktNameLocks = multiIndexRegister("NameLocks", (int)sizeof(stSvNameLock));
    run("QV_SV_NAMELOCK ffffffff Locked");
    // This lock goes straight into the table with its GUID left empty by the zero initialisation,
    // which gives the case of a lock that names nobody.
    stSvNameLock open{};
    strcpy(open.name, "Open");
    ASSERT_GE(multiIndexInsert(sv.ktNameLocks, &open), 0);
    sv.clientVersion = 1072;
    join(1, "Locked");  // the owner, whose session start computes his GUID
    join(2, "Locked");
    join(3, "Open");
    pass();
    // The lock holds only 8 characters, "ffffffff", and they are compared with the end of the full
    // GUID, so slot 1 is the owner.
    trf(sv.slots[1].guid, sizeof sv.slots[1].guid, "%s", "0123456789abcdef01234567ffffffff");
    for (int slot : {1, 2, 3}) sv.slots[slot].state = SLOT_OK;  // as the ready message leaves them
    engine.clearRecords();
    for (int slot : {1, 2, 3}) {
        // A pass moves on to the slot after pulseSlot, so setting it one lower gives this player
        // the turn.
        sv.pulseSlot = slot - 1;
        pass();
    }
    EXPECT_EQ(drops(1), 0);
    EXPECT_EQ(drops(2, "'Locked' locked by QV Admin on this Server"), 1);
    EXPECT_EQ(drops(3, "'Open' locked by QV Admin on this Server"), 1);
    // The "?" before the name is the GUID that slot 2 still has. Slot 3 fails on a different lock,
    // so this exact line appears once.
    const std::string refused = "Locked Player Name Detected with Non-Matching GUID (slot# 3) ? Locked";
    EXPECT_EQ(std::count(engine.console.begin(), engine.console.end(), refused), 1);
}

}  // namespace
