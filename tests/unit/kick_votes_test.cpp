// Kick votes: the rules a vote passes, its announcement to every player,
// the recount by GUID and the kick once the points reach qv_sv_PowerMin.
#include <functional>
#include <map>

#include "client_queries_fixture.h"
#include "interpose.h"

namespace {

const char kAlGuid[] = "aaaaaaaa000000000000000000000001";
const char kBoGuid[] = "bbbbbbbb000000000000000000000002";
const char kCyGuid[] = "cccccccc000000000000000000000003";
const char kNewGuid[] = "dddddddd000000000000000000000004";

class KickVoteTest : public ClientQueryTest {
protected:
    void SetUp() override {
        ClientQueryTest::SetUp();
        players();
    }
    // Al, Bo and Cy in slots 1 to 3 with 5 points each.
    void players() {
        for (auto p : {std::make_pair(0, "Al"), std::make_pair(1, "Bo"), std::make_pair(2, "Cy")}) {
            stSvSlot& s = named(p.first, p.second);
            s.power = 5;
            trf(s.guid, sizeof s.guid, "%s", p.first == 0 ? kAlGuid : p.first == 1 ? kBoGuid : kCyGuid);
        }
    }
    void vote(int slot, const std::string& text) { EXPECT_EQ(message(slot, "U" + text), 1); }
    // Every text queued since the last call, by slot.
    std::map<int, std::vector<std::string>> sent() {
        std::map<int, std::vector<std::string>> out;
        for (const auto& d : flushAll()) out[d.slot].push_back(qvhost::decodeModuleDatagram(d.bytes, "").text);
        engine.sent.clear();
        return out;
    }
    static std::string announcement(int power, int number, const char* target, const char* voter) {
        return withNul("AKick Vote (" + std::to_string(power) + (power == 1 ? " point" : " points") +
                       ") against slot #" + std::to_string(number) + " (" + target + ") from " + voter);
    }
};

TEST_F(KickVoteTest, TwoVotersOfFivePointsKickTheTargetAndEveryoneMayVoteAgain) {
    vote(0, "3");
    const std::string first = announcement(5, 3, "Cy", "Al");
    auto texts = sent();
    for (int slot : {0, 1, 2}) EXPECT_EQ(texts[slot], std::vector<std::string>{first}) << "slot " << slot;
    EXPECT_EQ(sv.slots[2].votePoints, 5);
    EXPECT_EQ(ask(0, "J"), 1);
    std::string list;
    for (const auto& t : textsTo(0)) list += t;
    EXPECT_NE(list.find("^53  5 5/10 "), std::string::npos) << list;

    testctl::advanceMs(1000);
    vote(0, "3");
    EXPECT_TRUE(sent().empty());

    vote(1, "3");
    texts = sent();
    const std::string second = announcement(5, 3, "Cy", "Bo");
    const std::string removal = withNul("ARemoving \"Cy\" (5 minutes) Player Vote [Admin Decision]");
    for (int slot : {0, 1}) EXPECT_EQ(texts[slot], (std::vector<std::string>{second, removal})) << "slot " << slot;
    EXPECT_EQ(texts[2], (std::vector<std::string>{second, removal, withNul("TPlayer Vote [Admin Decision]")}));
    EXPECT_EQ(calls("DropClient"),
              std::vector<std::string>{"2 You have been kicked via Quorvane (for 5 minutes) ... Player Vote [Admin Decision]"});
    int ban = banFind(kCyGuid);
    ASSERT_GE(ban, 0);
    EXPECT_EQ(banList.bans[ban].minutes, 5);
    // The entry carries the reason without the decision mark.
    EXPECT_STREQ(banList.bans[ban].text, "\"Cy\" \"10.0.0.7:27960\" Player Vote");
    for (const stSvSlot& s : sv.slots) EXPECT_EQ(s.voteMs, 0);
    // The votes stand, and the wait is over for everyone.
    EXPECT_EQ(sv.slots[0].voteTarget, 2);
    vote(0, "2");
    EXPECT_EQ(sent()[0], std::vector<std::string>{announcement(5, 2, "Bo", "Al")});
}

TEST_F(KickVoteTest, RefusalsAndCounts) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        int voter;
        const char* text;
        // 0 when the vote is refused; else the announcement's number, target, voter power.
        int number;
        const char* target;
        int power;
        int cyPoints;  // Cy's points after the vote
    };
    stSvSlot* s = sv.slots;
    const Case cases[] = {
        {"number 0", [] {}, 0, "0", 0, "", 0, 0},
        {"number 65", [] {}, 0, "65", 0, "", 0, 0},
        {"number -3", [] {}, 0, "-3", 0, "", 0, 0},
        {"no number", [] {}, 0, "", 0, "", 0, 0},
        {"no digits", [] {}, 0, "Cy", 0, "", 0, 0},
        // Slot 7 is free: it passes the rules, with an empty name.
        {"digits then letters", [] {}, 0, "7x", 7, "", 5, 0},
        {"blanks and a sign", [] {}, 0, " +3", 3, "Cy", 5, 5},
        {"one's own slot", [] {}, 0, "1", 0, "", 0, 0},
        {"power 0", [s] { s[0].power = 0; }, 0, "3", 0, "", 0, 0},
        {"a power player present", [s] { s[1].power = 100; }, 0, "3", 0, "", 0, 0},
        {"a power player votes", [s] { s[1].power = 100, s[0].power = 150, sv.qv_sv_PowerMin = 1000; }, 0, "3", 3, "Cy",
         150, 150},
        {"the power player in SPEC", [s] { s[1].power = 100, s[1].state = SLOT_SPEC; }, 0, "3", 3, "Cy", 5, 5},
        {"the power player a bot", [s] { s[1].power = 120, s[1].state = SLOT_SBOT; }, 0, "3", 3, "Cy", 5, 5},
        {"a target of 100", [s] { s[2].power = 100; }, 0, "3", 0, "", 0, 0},
        {"votes switched off", [] { sv.qv_sv_PowerKickLen = 0; }, 0, "3", 0, "", 0, 0},
        {"a voter in SPEC", [s] { s[0].state = SLOT_SPEC; }, 0, "3", 3, "Cy", 5, 0},
        {"1 point", [s] { s[0].power = 1; }, 0, "3", 3, "Cy", 1, 1},
        {"2 points", [s] { s[0].power = 2; }, 0, "3", 3, "Cy", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        players();
        c.setup();
        vote(c.voter, c.text);
        auto texts = sent();
        const stSvSlot& v = sv.slots[c.voter];
        if (c.number == 0) {
            EXPECT_TRUE(texts.empty());
            EXPECT_EQ(v.voteTarget, -1);
            EXPECT_EQ(v.voteMs, 0);
            EXPECT_STREQ(v.voteGuid, "");
        } else {
            EXPECT_EQ(texts[1], std::vector<std::string>{announcement(c.power, c.number, c.target, "Al")});
            EXPECT_EQ(v.voteTarget, c.number - 1);
            if (!guidIsShared(sv.slots[c.number - 1].guid)) {
                EXPECT_STREQ(v.voteGuid, sv.slots[c.number - 1].guid);
            }
            EXPECT_NE(v.voteMs, 0);
        }
        EXPECT_EQ(sv.slots[2].votePoints, c.cyPoints);
        EXPECT_TRUE(calls("DropClient").empty());
        // A refused vote starts no wait.
        if (c.number == 0 && sv.qv_sv_PowerKickLen > 0 && sv.slots[2].power < 100) {
            s[0].power = 5;
            s[1].power = 5;
            vote(0, "3");
            EXPECT_EQ(sv.slots[2].votePoints, 5);
        }
    }
}

TEST_F(KickVoteTest, SecondVoteWaitsAMinuteAndMovesThePointsAtTheirCurrentPower) {
    vote(0, "3");
    testctl::advanceMs(59999);
    vote(0, "2");
    EXPECT_EQ(sv.slots[0].voteTarget, 2);
    testctl::advanceMs(1);
    sv.slots[0].power = 7;
    vote(0, "2");
    EXPECT_EQ(sv.slots[0].voteTarget, 1);
    EXPECT_EQ(sv.slots[1].votePoints, 7);
    EXPECT_EQ(sv.slots[2].votePoints, 0);
    // Bo's vote counts Al's points as they stand now.
    sv.slots[0].power = 3;
    vote(2, "2");
    EXPECT_EQ(sv.slots[1].votePoints, 8);
}

TEST_F(KickVoteTest, TargetSlotTakenByAnotherGuidDropsTheOldVotes) {
    vote(1, "3");
    EXPECT_EQ(sv.slots[2].votePoints, 5);
    // Cy leaves; Dee takes the slot.
    stSvSlot& dee = named(2, "Dee");
    dee.power = 5;
    trf(dee.guid, sizeof dee.guid, "%s", kNewGuid);
    vote(0, "3");
    EXPECT_EQ(sv.slots[2].votePoints, 5);
    EXPECT_EQ(sv.slots[1].voteTarget, -1);
    EXPECT_STREQ(sv.slots[1].voteGuid, "");
    EXPECT_TRUE(calls("DropClient").empty());
    // A vote whose voter is away is kept, not counted.
    sv.slots[0].state = SLOT_SPEC;
    testctl::advanceMs(60000);
    vote(1, "3");
    EXPECT_EQ(sv.slots[2].votePoints, 5);
    EXPECT_EQ(sv.slots[0].voteTarget, 2);
}

// Every player without a GUID shares the text NO_GUID (and every player
// still connecting the "?"): votes against one stay with him and never pass
// to the next such player in his slot.
TEST_F(KickVoteTest, VotesAgainstAPlayerWithoutAGuidEndWithHisConnection) {
    for (const char* shared : {"NO_GUID", "?"}) {
        SCOPED_TRACE(shared);
        restart();
        players();
        auto arrives = [&](const char* name) {
            stSvSlot& s = named(2, name);
            s.power = 5;
            trf(s.guid, sizeof s.guid, "%s", shared);
        };
        arrives("Hostile");
        vote(0, "3");
        EXPECT_EQ(sv.slots[2].votePoints, 5);
        arrives("Honest");
        vote(1, "3");
        EXPECT_EQ(sv.slots[2].votePoints, 5) << "Al's vote was against the player who left";
        EXPECT_EQ(sv.slots[0].voteTarget, -1);
        EXPECT_TRUE(calls("DropClient").empty());
        // Within his connection the votes add up as for anyone.
        testctl::advanceMs(60000);
        vote(0, "3");
        EXPECT_EQ(sv.slots[2].votePoints, 10);
        EXPECT_EQ(calls("DropClient").size(), 1u);
    }
}

TEST_F(KickVoteTest, KickOfAFreeSlotFailsAndStillEndsEveryWait) {
    sv.qv_sv_PowerMin = 5;
    vote(0, "10");
    EXPECT_EQ(sent()[1], std::vector<std::string>{announcement(5, 10, "", "Al")});
    EXPECT_EQ(countLines("Kick Failed for (slot #10) "), 1);
    EXPECT_TRUE(calls("DropClient").empty());
    EXPECT_EQ(sv.slots[0].voteMs, 0);
}

}  // namespace
