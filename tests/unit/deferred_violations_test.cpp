// What the pulse turn does because of something earlier: a player whose
// kick still runs is removed again, and a parked violation is raised once.
#include "name_fixture.h"
#include "frame/admission.h"
#include "supervision/deferred_violations.h"

namespace {

using Lines = std::vector<std::string>;

class PriorKicks : public NameTest {
protected:
    // Gives the slot its pulse turn in the next pass. The pass steps pulseSlot on first, so it is
    // set to the slot before; adding QV_SLOTS - 1 keeps the sum from going negative, and slot 0
    // gets QV_SLOTS - 1.
    void pulse(int slot) {
        sv.pulseSlot = (slot + QV_SLOTS - 1) % QV_SLOTS;
        pass();
    }
    // Connects with the slot's usual guid but a chosen address. It runs no pass, so the caller
    // does that next.
    void joinFrom(int slot, const std::string& name, const std::string& address) {
        engine.connect(slot, qvhost::Client{name, guidOf(slot), address, ""});
    }
    // Lines that report a kick or refuse one.
    Lines kickLines() const {
        Lines out;
        // The four-character prefix also catches "Kick/Ban Command Issued", so bans are listed
        // along with timed kicks.
        for (const auto& l : engine.console)
            if (l.compare(0, 4, "Kick") == 0 || l.compare(0, 8, "Ignored ") == 0) out.push_back(l);
        return out;
    }
};

// The kick lasts 120 s. After 70 s Ann comes back with 50 s left, which the texts round up to 1
// minute; another 50 s later the kick has run out and she may stay.
TEST_F(PriorKicks, AKickedPlayerWhoComesBackIsRemovedForTheTimeLeftUntilItRunsOut) {
    join(0, "Ann");
    pass();
    // The command counts slots from 1, so this is slot 0, for 2 minutes.
    run("qv_sv_kick 1 2 spamming");
    ASSERT_EQ(dropTexts(), Lines{"0 You have been kicked via Quorvane (for 2 minutes) ... spamming [Admin Decision]"});
    pass();
    // Drains the texts of the first kick, so the later comparison holds only those of the second
    // removal.
    takeTexts();
    testctl::advanceMs(70000);
    join(0, "Ann");
    engine.clearRecords();
    pulse(0);
    EXPECT_EQ(dropTexts(), Lines{"0 You have been kicked via Quorvane (for 1 minute) ... Prior Kick/Ban"});
    EXPECT_EQ(kickLines(), Lines{"Kick Command Issued (Prior Kick/Ban) for (1) Ann"});
    EXPECT_EQ(violations(), Lines{});
    EXPECT_EQ(takeTexts(), (std::vector<std::pair<int, std::string>>{{0, "ARemoving \"Ann\" (1 minute) Prior Kick/Ban"},
                                                                       {0, "TPrior Kick/Ban"}}));
    // The removal adds no entry of its own, so coming back early does not lengthen the kick.
    EXPECT_EQ(banList.count, 1);
    EXPECT_EQ(ban(0).minutes, 2) << "the entry that answered is left as it was";

    pass();
    testctl::advanceMs(50000);
    join(0, "Ann");
    engine.clearRecords();
    pulse(0);
    EXPECT_EQ(dropTexts(), Lines{}) << "the kick has run out";
}

TEST_F(PriorKicks, ABanGivesThePermanentFormsAndAHostNameIsLeftOnTheServer) {
    join(0, "Ann");
    pass();
    // Zero minutes makes the record permanent, which selects the wording without a time. The
    // result is negative when a record is refused.
    ASSERT_GE(addBanRecord(guidOf(0).c_str(), "Ann", addressOf(0).c_str(), "cheating", 0), 0);
    engine.clearRecords();
    pulse(0);
    EXPECT_EQ(dropTexts(),
              Lines{"0 You have been permanently banned from this Game Server via Quorvane ... Prior Kick/Ban"});
    EXPECT_EQ(kickLines(), Lines{"Kick/Ban Command Issued (Prior Kick/Ban) for (1) Ann"});
    EXPECT_EQ(takeTexts(), (std::vector<std::pair<int, std::string>>{{0, "ARemoving \"Ann\" (Prior Kick/Ban)"},
                                                                       {0, "TPrior Kick/Ban"}}));

    joinFrom(1, "Far", "gamer.example.net:27960");
    pass();
    // The record has no address, so it is the guid alone that keeps the player out.
    ASSERT_GE(addBanRecord(guidOf(1).c_str(), "Far", "", "cheating", 5), 0);
    const int tries = sv.slots[1].initTries;
    for (int turn = 0; turn < 2; ++turn) {
        engine.clearRecords();
        // Enough time passes for an init message to fall due; an unchanged initTries then shows
        // that the refused kick used up the turn.
        testctl::advanceMs(10001);
        pulse(1);
        EXPECT_EQ(kickLines(), Lines{"Ignored Command to kick player in slot# 2 (Prior Kick/Ban) ... Missing IP Address"});
        EXPECT_EQ(dropTexts(), Lines{});
        EXPECT_EQ(sv.slots[1].initTries, tries) << "the refusal ends the turn too: no init message";
    }
    // The pulse turn now goes to another slot, so the ban is not looked up for slot 1 and the init
    // message that was waiting goes out.
    pass();
    EXPECT_EQ(sv.slots[1].initTries, tries + 1);
}

// Every player without a GUID shares "NO_GUID": one such player's kick is
// no prior kick of the next, whatever the ban list holds under that text.
TEST_F(PriorKicks, OnePlayerWithoutAGuidIsNeverKeptOutForAnothersKick) {
    engine.connect(0, qvhost::Client{"Hostile", "NO_GUID", addressOf(0), ""});
    pass();
    run("qv_sv_kick 1 2 self-reported");
    EXPECT_EQ(drops(0), 1);
    EXPECT_EQ(banList.count, 0) << "the kick removes him alone";
    // The placeholder text is refused as a guid in any case, for a timed kick as well as a
    // permanent ban.
    EXPECT_LT(addBanRecord("NO_GUID", "Hostile", addressOf(0).c_str(), "r", 5), 0);
    EXPECT_LT(addBanRecord("no_guid", "Hostile", addressOf(0).c_str(), "r", 0), 0);
    // A record under the text from an older ban file is loaded but keeps no one out.
    writeFile(std::string(sv.homeDir) + "old.dat", "[01.01.2025 10:00:00] NO_GUID \"Hostile\" \"10.0.0.1\" r\r\n");
    EXPECT_EQ(loadBanFile((std::string(sv.homeDir) + "old.dat").c_str()), 1);
    // The loader took the record, so it is the lookup that must pass over this text.
    EXPECT_EQ(sv_admissionQuery("NO_GUID"), 0);
    EXPECT_EQ(sv_admissionQuery("No_Guid"), 0);
    engine.disconnect(0);
    pass();
    engine.connect(1, qvhost::Client{"Honest", "NO_GUID", addressOf(1), ""});
    pass();
    for (PriorKickCaller caller : {PRIOR_KICK_PULSE, PRIOR_KICK_QUERY}) {
        engine.clearRecords();
        EXPECT_FALSE(enforcePriorKick(game, 1, caller)) << caller;
        EXPECT_EQ(dropTexts(), Lines{}) << caller;
    }
}

TEST_F(PriorKicks, ThePlayerQuerysFormDoesNotSpareTheLoopbackAddress) {
    struct Case {
        const char* guid;
        const char* address;
        bool pulseRemoves, queryRemoves;
    } cases[] = {
        {nullptr, "10.0.0.2:27960", true, true},
        {nullptr, "127.0.0.1:27960", false, true},
        {nullptr, "loopback", false, false},
        {nullptr, "LocalHost", false, false},
        {"?", "10.0.0.2:27960", false, false},
        {"", "10.0.0.2:27960", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        banListEmpty();
        ASSERT_GE(addBanRecord(guidOf(1).c_str(), "P1", "", "", 5), 0);
        // A null guid in the table stands for the one just banned. The copy is held in a string so
        // that its pointer stays valid for both callers.
        std::string g = c.guid ? c.guid : guidOf(1);
        for (PriorKickCaller caller : {PRIOR_KICK_PULSE, PRIOR_KICK_QUERY}) {
            // The slot is filled anew for each caller, so a removal by the first cannot influence
            // the second.
            player(1, "P1", g.c_str(), c.address, SLOT_OK);
            engine.clearRecords();
            bool removes = caller == PRIOR_KICK_PULSE ? c.pulseRemoves : c.queryRemoves;
            EXPECT_EQ(enforcePriorKick(game, 1, caller), removes) << caller;
            EXPECT_EQ(dropTexts().size(), removes ? 1u : 0u) << caller;
        }
    }
}

TEST_F(PriorKicks, AParkedViolationIsRaisedOnceAndEndsTheTurn) {
    join(0, "Ann");
    pass();
    stSvSlot& s = sv.slots[0];
    s.deferredCode = 9002;
    s.deferredMs = localClockMs() - 40001;
    const int tries = s.initTries;
    // This makes an init message due in the same turn, so the unchanged initTries below proves
    // that raising the violation ended the turn.
    testctl::advanceMs(10000);
    pulse(0);
    // No text was parked, so the kind and number are repeated where it would stand.
    EXPECT_EQ(violations(), Lines{"VIOLATION (MD5TOOL) #9002: Ann (slot #1) Violation (MD5TOOL) #9002"});
    EXPECT_EQ(s.initTries, tries) << "no init message in the pass that raised it";
    EXPECT_EQ(s.deferredCode, 0);
    EXPECT_STREQ(s.deferredText, "");
    engine.clearRecords();
    // Longer than the 40 s wait, so a violation that was still parked would be raised again here.
    testctl::advanceMs(60000);
    pulse(0);
    EXPECT_EQ(violations(), Lines{}) << "raised once";
}

}  // namespace
