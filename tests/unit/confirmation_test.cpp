// The pulse-turn rules on a player's standing and score: the confirmed
// address, the forcing to spectator with violation 133, the spectator-name
// prefix and the low negative score.
#include <string.h>

#include "name_fixture.h"
#include "supervision/confirmation.h"

namespace {

using Lines = std::vector<std::string>;

// Puts printed lines and engine calls into one timeline, so a test can check the order between the
// two and not just that both happened.
class Confirmation : public NameTest {
protected:
    void SetUp() override {
        NameTest::SetUp();
        // Starts the module's first minute now. Tests that need it to be over move startMs back by
        // 60001 instead of waiting.
        sv.startMs = localClockMs();
        // Keeps the two kinds of line these rules print and cuts each at " [". A line without that
        // mark stays whole, since substr then gets npos as its length.
        engine.onPrint = [this](const std::string& l) {
            if (l.compare(0, 8, "Forcing ") == 0 || l.compare(0, 10, "VIOLATION ") == 0)
                timeline.push_back(l.substr(0, l.find(" [")));
        };
        engine.onCall = [this](const qvhost::EngineCall& c) { timeline.push_back(c.name + ": " + c.argument); };
    }
    // The hooks hold a pointer to this fixture, so they are taken off before the base teardown and
    // before the object goes away.
    void TearDown() override {
        engine.onPrint = nullptr;
        engine.onCall = nullptr;
        NameTest::TearDown();
    }
    // A pass that gives `slot` the pulse turn.
    void pulse(int slot) {
        // The pass moves on to the next slot before it gives the turn, so the one before is set.
        // For slot 0 the sum gives QV_SLOTS - 1, the last slot, and not -1.
        sv.pulseSlot = (slot + QV_SLOTS - 1) % QV_SLOTS;
        pass();
    }
    // Connects the client on the engine's side; the module learns of him at the next pass().
    void joinAt(int slot, const std::string& name, const std::string& address, const std::string& score = "") {
        engine.connect(slot, qvhost::Client{name, guidOf(slot), address, score});
    }
    Lines timeline;
};

TEST_F(Confirmation, AnUnconfirmedScorerIsForcedToSpectateAfterTheFirstMinuteThenRaises133) {
    joinAt(0, "Ann", "10.0.0.1:27960", "score=3 deaths=0");
    pass();
    testctl::advanceMs(20000);
    pulse(0);  // fetches the score text
    testctl::advanceMs(20000);
    pulse(0);  // reads the score, in the module's first minute
    EXPECT_EQ(timeline, Lines{});
    // 20000 + 20000 + 21000 makes 61000 ms since the start, just past the first minute.
    testctl::advanceMs(21000);
    pulse(0);
    EXPECT_EQ(timeline, (Lines{"Forcing Player to Spec Mode (slot# 1) 10.0.0.1:27960 Ann", "Cmd_Exec: forceteam 0 spectator",
                               "VIOLATION (COMFAIL) #133: Ann (slot #1) QV INIT FAILURE",
                               "DropClient: 0 You have been kicked via Quorvane (for 0 minutes) ... QV INIT FAILURE"}));
    auto texts = takeTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], (std::pair<int, std::string>{0, "ASpectator mode forced until your QV Version updates"}));
    // The text that led to the forcing is remembered; the next test relies on this, where the same
    // text does not force again.
    EXPECT_STREQ(sv.slots[0].prevScoreText, "score=3 deaths=0");
}

TEST_F(Confirmation, TheForcingWaitsForANewScoreTextAnd133SparesADownload) {
    sv.startMs -= 60001;
    joinAt(0, "Ann", "10.0.0.1:27960", "score=0 deaths=2");
    pass();
    testctl::advanceMs(36000);
    pulse(0);
    // Gives the slot the marks of a running download: the state, a file name and a buffer of one
    // byte.
    sv.slots[0].state = SLOT_UPDT;
    trf(sv.slots[0].dlFile, sizeof sv.slots[0].dlFile, "%s", "dll/x");
    sv.slots[0].dlBuffer = static_cast<unsigned char*>(malloc(1));
    sv.slots[0].dlSize = 1;
    pulse(0);
    EXPECT_EQ(timeline, (Lines{"Forcing Player to Spec Mode (slot# 1) 10.0.0.1:27960 Ann", "Cmd_Exec: forceteam 0 spectator"}))
        << "deaths count as a score; no 133 in UPDT";
    timeline.clear();
    // Back from the download.
    releaseDownload(sv.slots[0]);
    sv.slots[0].state = SLOT_INIT;
    // The time in the state starts again, so the wait before 133 runs from the return and not from
    // the join.
    sv.slots[0].stateMs = localClockMs();
    pulse(0);
    EXPECT_EQ(timeline, Lines{}) << "the same text again, and just back in INIT";
    engine.client(0).score = "score=1 deaths=2";
    // A new text needs two turns: the first fetches it, the second reads it and acts.
    pulse(0);
    pulse(0);
    EXPECT_EQ(timeline, (Lines{"Forcing Player to Spec Mode (slot# 1) 10.0.0.1:27960 Ann", "Cmd_Exec: forceteam 0 spectator"}));
}

TEST_F(Confirmation, OnlyTheConfirmedHostConfirmsAPlayer) {
    struct Case {
        const char* stored;
        const char* address;
        bool confirms;
    } cases[] = {
        {"10.0.0.1", "10.0.0.1:27960", true},
        {"10.0.0.1", "10.0.0.1", true},
        {"10.0.0.1", "10.0.0.15:27960", false},
        {"10.0.0.1", "10.0.0.10", false},
        {"loopback", "loopback", true},
        {"", "10.0.0.1:27960", false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(confirmedAddressMatches(c.stored, c.address), c.confirms) << c.stored << " / " << c.address;

    sv.startMs -= 60001;
    for (const char* address : {"10.0.0.1:27961", "10.0.0.15:27960"}) {
        SCOPED_TRACE(address);
        engine.disconnect(0);
        pass();
        // Written between the pass and the join, because a pass that finds the slot free clears
        // the entry.
        strcpy(sv.confirmedAddr[0], "10.0.0.1");
        joinAt(0, "Ann", address, "score=5 deaths=1");
        pass();
        testctl::advanceMs(40000);
        pulse(0);
        timeline.clear();
        pulse(0);
        bool confirmed = address[8] == ':';
        EXPECT_EQ(sv.slots[0].confirmed, confirmed ? 1 : 0);
        // Four entries are the forcing line, the forceteam command, the violation and the drop, as
        // in the first test.
        EXPECT_EQ(timeline.size(), confirmed ? 0u : 4u);
    }
}

TEST_F(Confirmation, AReadyClientLeavesTheHostOfItsAddressAsTheSlotsConfirmedAddress) {
    joinAt(0, "Ann", "10.0.0.5:27960");
    joinAt(1, "Bob", "loopback");
    pass();
    // The state is set by hand to stand for a client that has become ready; the next pass then
    // stores the host without its port.
    sv.slots[0].state = sv.slots[1].state = SLOT_OK;
    pass();
    EXPECT_STREQ(sv.confirmedAddr[0], "10.0.0.5");
    EXPECT_STREQ(sv.confirmedAddr[1], "loopback");
    engine.disconnect(0);
    engine.disconnect(1);
    pass();
    EXPECT_STREQ(sv.confirmedAddr[0], "") << "the slot was found free";
    joinAt(0, "Cy", "10.0.0.9:27960");
    pass();
    sv.slots[0].state = SLOT_OK;
    pass();
    EXPECT_STREQ(sv.confirmedAddr[0], "10.0.0.9");
    // Another player in the slot without it being found free.
    trf(sv.slots[0].address, sizeof sv.slots[0].address, "%s", "10.0.0.8:27960");
    // The slot and the client get the same new address, so the pass sees no free slot in between.
    engine.client(0).address = "10.0.0.8:27960";
    pass();
    sv.slots[0].state = SLOT_OK;
    pass();
    // The first host stays until the slot is found free; a later ready client does not replace it.
    EXPECT_STREQ(sv.confirmedAddr[0], "10.0.0.9");
}

// As at the connection: the name without its colour codes, without case.
TEST_F(Confirmation, TheSpectatorPrefixMakesASpectatorOfTheColourStrippedName) {
    sv.qv_sv_mod = 1;
    struct Case {
        const char* specname;
        const char* name;
        bool spectator;
    } cases[] = {
        {"SPEC", "spec_joe", true}, {"SPEC", "Spectator", true}, {"SPEC", "^1spec_joe", true},
        {"SPEC", "^1S^2pec_joe", true}, {"", "spec_joe", false}, {"SPEC", "Joe", false}, {"SPEC", "^1Joe", false},
        {"SPEC", "Joe spec", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.disconnect(1);
        // The prefix is empty while Joe joins and is set just before the rename, so a change of
        // state must come from the pulse turn.
        sv.qv_sv_specname[0] = 0;
        pass();
        joinAt(1, "Joe", "10.0.0.2:27960");
        pass();
        trf(sv.qv_sv_specname, sizeof sv.qv_sv_specname, "%s", c.specname);
        rename(1, c.name);
        engine.clearRecords();
        pulse(1);
        EXPECT_EQ(sv.slots[1].state, c.spectator ? SLOT_SPEC : SLOT_INIT);
        EXPECT_EQ(sv.slots[1].confirmed, c.spectator ? 1 : 0);
        EXPECT_STREQ(sv.slots[1].guid, c.spectator ? "" : guidOf(1).c_str());
        bool published = false;
        // Slot 1 is published as 02, counted from one. Nothing follows the blank, so the
        // spectator's GUID was published as empty.
        for (const auto& call : engine.calls) published |= call.argument == "guid_qv_02 ";
        EXPECT_EQ(published, c.spectator);
        takeTexts();
        pass();
        // The texts sent so far were taken just before, so these come from the last pass alone.
        // For a player who is no spectator the comparison is with -1, a slot that does not exist,
        // and so holds for any text.
        for (const auto& t : takeTexts()) EXPECT_NE(t.first, c.spectator ? 1 : -1) << "no longer visited";
    }
}

// The score must be below the limit: with -5, a score of -6 raises the violation and -5 does not.
// A twin counts if the whole text is equal, deaths included, and his slot is in use; a bot's slot
// counts too.
TEST_F(Confirmation, ALowScoreRaises121UnlessAnotherPlayerShowsTheSameText) {
    sv.qv_sv_scoreKick = -5;
    struct Case {
        const char* score;
        const char* twin;  // another slot's score text
        int twinState;
        bool raised;
    } cases[] = {
        {"score=-6 deaths=9", "", SLOT_OK, true},
        {"score=-6 deaths=9", "score=-6 deaths=9", SLOT_OK, false},
        {"score=-6 deaths=9", "score=-6 deaths=9", SLOT_SBOT, false},
        {"score=-6 deaths=9", "score=-6 deaths=9", SLOT_PRE, true},
        {"score=-6 deaths=9", "score=-6 deaths=8", SLOT_OK, true},
        {"score=-5 deaths=9", "", SLOT_OK, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.score) + " / " + c.twin);
        banListEmpty();  // or the last case's kick would remove him first
        engine.disconnect(2);
        engine.disconnect(40);
        pass();
        joinAt(2, "Low", "10.0.0.3:27960", c.score);
        if (c.twinState != SLOT_PRE) joinAt(40, "Twin", c.twinState == SLOT_SBOT ? "bot" : "10.0.0.41:27960");
        pass();
        // Marked as confirmed so that the forcing of unconfirmed scorers stays out of the result.
        sv.slots[2].confirmed = 1;
        stSvSlot& other = sv.slots[40];
        ASSERT_EQ(other.state, c.twinState == SLOT_PRE ? SLOT_PRE : c.twinState == SLOT_SBOT ? SLOT_SBOT : SLOT_INIT);
        // A player who has just joined is in INIT; the cases that ask for OK are moved on by hand.
        if (c.twinState == SLOT_OK) other.state = SLOT_OK;
        // As its own last pulse turn left it; a free slot keeps an old text.
        trf(other.scoreText, sizeof other.scoreText, "%s", c.twin);
        engine.clearRecords();
        pulse(2);
        pulse(2);
        EXPECT_EQ(violations(), c.raised ? Lines{"VIOLATION (LOWSCORE) #121: Low (slot #3) Low Negative Score"} : Lines{});
        EXPECT_EQ(drops(2, "Low Negative Score"), c.raised ? 1 : 0);
    }
    // A score of -20 is below 0, so without a rule of its own for 0 this setting would remove him.
    sv.qv_sv_scoreKick = 0;
    engine.disconnect(2);
    pass();
    joinAt(2, "Low", "10.0.0.3:27960", "score=-20 deaths=0");
    pass();
    sv.slots[2].confirmed = 1;
    pulse(2);
    pulse(2);
    EXPECT_EQ(violations(), Lines{}) << "0 switches the rule off";
}

}  // namespace
