/*
 * Checks the work done on players in each pass of sv_doClientRelatedChores(). A pass first moves
 * sv.pulseSlot on by one and gives that slot its pulse turn, in which prior kicks and parked
 * violations are handled; the state and name steps visit every player in a suitable state. Tests
 * seat players by hand, run passes with chores() and read drops, texts or violations from the
 * engine's records. To aim a turn at slot 1 they set sv.pulseSlot to 0 beforehand.
 */
#include <string.h>

#include "admin/ban_list.h"
#include "name_fixture.h"
#include "supervision/chores.h"

namespace {

using Lines = std::vector<std::string>;

class Chores : public NameTest {
protected:
    // A player set up by hand, as the poll would have left him.
    void seat(int slot, int state = SLOT_OK) {
        player(slot, ("P" + std::to_string(slot)).c_str(), guidOf(slot).c_str(), addressOf(slot).c_str(), state);
        // Both times start at the present clock, so a seated player does not look as if he had
        // been connected or in his state for long.
        sv.slots[slot].connectMs = sv.slots[slot].stateMs = localClockMs();
    }
    void chores() { sv_doClientRelatedChores(game, localClockMs()); }
    // The texts sent since the last call, without the restriction notice
    // that every ready client gets once.
    std::vector<std::pair<int, std::string>> textsButNotice() {
        std::vector<std::pair<int, std::string>> out;
        // Position 0 makes rfind a test for the prefix, so a text that has the phrase further on
        // is kept.
        for (auto& t : takeTexts())
            if (t.second.rfind("AWARNING: ^7QV Kicks for ", 0) != 0) out.push_back(std::move(t));
        return out;
    }
    // The pass numbers (counted from 1) at which each slot was dropped.
    std::vector<std::pair<int, int>> dropsOverPasses(int passes) {
        std::vector<std::pair<int, int>> out;
        for (int n = 1; n <= passes; ++n) {
            // Records are cleared before each pass, so a drop is counted for the pass that caused
            // it. atoi then reads the slot number that begins each drop text.
            engine.clearRecords();
            chores();
            for (const auto& d : dropTexts()) out.emplace_back(n, atoi(d.c_str()));
        }
        return out;
    }
};

TEST_F(Chores, ThePulseSlotMovesOnOneSlotAPassAndWraps) {
    EXPECT_EQ(sv.pulseSlot, 0);
    chores();
    EXPECT_EQ(sv.pulseSlot, 1) << "the first pass gives the turn to slot 1";
    // From 1, 62 more passes lead to 63, the last slot, and the next pass goes back to 0.
    for (int n = 0; n < 62; ++n) chores();
    EXPECT_EQ(sv.pulseSlot, 63);
    chores();
    EXPECT_EQ(sv.pulseSlot, 0);
}

TEST_F(Chores, BannedPlayersAreRemovedAgainOnTheirPulseTurnsInSlotOrder) {
    const int banned[] = {0, 1, 2, 30, 62, 63};
    for (int slot : banned) {
        seat(slot, slot == 30 ? SLOT_INIT : SLOT_OK);
        ASSERT_GE(addBanRecord(guidOf(slot).c_str(), "x", addressOf(slot).c_str(), "cheating", 5), 0);
    }
    seat(5);
    // Each pair is pass and slot. The pulse moves before it is used, so pass 1 serves slot 1 and
    // slot 0 comes last, in pass 64. Slot 5 has no ban entry and is missing here.
    std::vector<std::pair<int, int>> expected = {{1, 1}, {2, 2}, {30, 30}, {62, 62}, {63, 63}, {64, 0}};
    EXPECT_EQ(dropsOverPasses(64), expected);
    engine.clearRecords();
    // Pass 65 is slot 1's turn again. The clock has not moved, so the text still says 5 minutes.
    chores();
    EXPECT_EQ(dropTexts(), Lines{"1 You have been kicked via Quorvane (for 5 minutes) ... Prior Kick/Ban"})
        << "again on the next turn while the kick runs";
}

TEST_F(Chores, OnlyPlayersInInitUpdtAndOkAreVisited) {
    run("qv_sv_BadName 30 cheat");
    const int states[] = {SLOT_PRE, SLOT_INIT, SLOT_UPDT, SLOT_OK, SLOT_SPEC, SLOT_SBOT};
    for (int i = 0; i < 6; ++i) {
        // The six states fill slots 10 to 15 in order, each with the same pending name warning.
        // Only the state can then decide who is warned, which leaves 11, 12 and 13.
        seat(10 + i, states[i]);
        sv.slots[10 + i].badNameIndex = 0;
        sv.slots[10 + i].badNameWarnings = 1;
        sv.slots[10 + i].nameEventMs = localClockMs();
    }
    chores();
    std::vector<int> warned;
    for (const auto& t : textsButNotice()) warned.push_back(t.first);
    EXPECT_EQ(warned, (std::vector<int>{11, 12, 13}));
}

TEST_F(Chores, AnEndedTurnSkipsTheStateAndNameStepsForThatPass) {
    run("qv_sv_BadName 30 cheat");
    seat(1);
    sv.slots[1].badNameIndex = 0;
    sv.slots[1].badNameWarnings = 1;
    sv.slots[1].nameEventMs = localClockMs();
    ASSERT_GE(addBanRecord(guidOf(1).c_str(), "x", addressOf(1).c_str(), "", 5), 0);
    // The first pass is slot 1's pulse turn: the prior kick ends it, and no name warning may
    // follow. In the second pass the turn is slot 2's, so slot 1 gets its warning although its ban
    // entry still stands.
    chores();
    for (const auto& t : takeTexts()) EXPECT_EQ(t.second.find("NAME within"), std::string::npos) << t.second;
    chores();
    auto texts = textsButNotice();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].first, 1);
    EXPECT_NE(texts[0].second.find("NAME within 30 seconds"), std::string::npos);
}

TEST_F(Chores, PriorKicksSpareUnknownGuidsTheServerHostAndRunOutKicks) {
    // A null guid stands for guidOf(1), the one the ban entry is made with. Minutes of -1 mean a
    // permanent ban, which is handed to addBanRecord() as 0 because 0 in this table already means
    // no entry.
    struct Case {
        const char* guid;
        const char* address;
        int minutes;  // 0: no ban-list entry
        const char* drop;
    } cases[] = {
        {"?", "10.0.0.2:27960", 0, nullptr},
        {"", "10.0.0.2:27960", 0, nullptr},
        {nullptr, "127.0.0.1:27960", 5, nullptr},
        {nullptr, "LOOPBACK", 5, nullptr},
        {nullptr, "10.0.0.2:27960", 0, nullptr},
        {nullptr, "10.0.0.2:27960", 1, "1 You have been kicked via Quorvane (for 1 minute) ... Prior Kick/Ban"},
        {nullptr, "10.0.0.2:27960", -1,
         "1 You have been permanently banned from this Game Server via Quorvane ... Prior Kick/Ban"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + std::to_string(c.minutes));
        // Without this an entry from an earlier case would still match guidOf(1) and drop the
        // player in a case that expects none.
        banListEmpty();
        std::string g = c.guid ? c.guid : guidOf(1);
        player(1, "P1", g.c_str(), c.address, SLOT_OK);
        if (c.minutes) {
            ASSERT_GE(addBanRecord(guidOf(1).c_str(), "x", c.address, "", c.minutes > 0 ? c.minutes : 0), 0);
        }
        sv.pulseSlot = 0;
        engine.clearRecords();
        chores();
        EXPECT_EQ(dropTexts(), c.drop ? Lines{c.drop} : Lines{});
    }
}

TEST_F(Chores, AParkedViolationIsRaisedOnThePulseTurnAfterFortySeconds) {
    seat(1);
    sv.slots[1].deferredCode = 9002;
    sv.slots[1].deferredMs = localClockMs();
    sv.pulseSlot = 0;
    chores();
    EXPECT_EQ(violations(), Lines{});
    // The wait counts from deferredMs and must exceed 40000 ms. The turn alone is not enough, as
    // the pass before showed.
    testctl::advanceMs(40001);
    sv.pulseSlot = 0;
    chores();
    // The slot is shown counted from one, so index 1 appears as #2.
    EXPECT_EQ(violations(), Lines{"VIOLATION (MD5TOOL) #9002: P1 (slot #2) Violation (MD5TOOL) #9002"});
    EXPECT_EQ(sv.slots[1].deferredCode, 0);
    // A stored text is shown as it is.
    testctl::advanceMs(30000);
    sv.slots[1].deferredCode = 9002;
    // The text holds format directives on purpose. It is copied through "%s" here and must come
    // out letter for letter; if it were used as a format on the way, %s and %n would be acted on.
    trf(sv.slots[1].deferredText, sizeof sv.slots[1].deferredText, "%s", "MD5Tool Mismatch: %s%n.pk3");
    sv.pulseSlot = 0;
    engine.clearRecords();
    chores();
    EXPECT_EQ(violations(), Lines{"VIOLATION (MD5TOOL) #9002: P1 (slot #2) MD5Tool Mismatch: %s%n.pk3"});
}

TEST_F(Chores, ScoresAreReadAfterTheirKeysWithoutCase) {
    // The number ends at the first character that does not fit, so 7x gives 7. A missing key, or a
    // key without digits after it, gives 0.
    struct Case {
        const char* text;
        int score, deaths;
    } cases[] = {
        {"", 0, 0},
        {"\\score=12\\deaths=-3", 12, -3},
        {"SCORE=-5 Deaths=7x", -5, 7},
        {"ping=50", 0, 0},
        {"score=abc deaths=", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scoreTextValue(c.text, "score="), c.score) << c.text;
        EXPECT_EQ(scoreTextValue(c.text, "deaths="), c.deaths) << c.text;
    }
}

}  // namespace
