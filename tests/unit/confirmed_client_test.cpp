/*
 * Drives the per-client chores one pass at a time on a simulated clock and checks which texts each
 * ready player is sent, in what order and when. A test seats players in `sv`, then runs a single
 * pass, or lets a helper repeat passes and keep one kind of text with its time. The range and
 * pattern lists are globals that have to be emptied after a test. The last test closes the loop by
 * feeding a client's replies back into the message handling.
 */
#include <string.h>

#include <algorithm>

#include "admin/cvar_ranges.h"
#include "client_answers.h"
#include "protocol/client_messages.h"
#include "name_fixture.h"

namespace {

using Texts = std::vector<std::pair<int, std::string>>;

class ReadyClient : public NameTest {
protected:
    void SetUp() override {
        NameTest::SetUp();
        sv.clientVersion = 1072;
    }
    // An entry left behind would turn up in the next test; one that needs an empty range list
    // would then see a size text it does not expect.
    void TearDown() override {
        tableFree(cvarRangeList);
        tableFree(patternList);
        NameTest::TearDown();
    }
    // A player whose client just became ready; `settled` skips the
    // confirmation and the notice.
    void seat(int slot, bool settled = true) {
        player(slot, ("P" + std::to_string(slot)).c_str(), guidOf(slot).c_str(), addressOf(slot).c_str(), SLOT_OK);
        stSvSlot& s = sv.slots[slot];
        s.connectMs = s.stateMs = localClockMs();
        s.sPatternDelayMs = 1;
        if (settled) s.confirmed = s.noticeSent = 1;
    }
    // The texts of one pass; the screenshot probes, due every minute, are
    // kept aside in `probes`.
    Texts chores() {
        sv_doClientRelatedChores(game, localClockMs());
        Texts out;
        // The probes pile up over calls, so a test that counts them clears the list first.
        for (auto& t : takeTexts()) (t.second.rfind("I", 0) == 0 ? probes : out).push_back(std::move(t));
        return out;
    }
    Texts probes;
    // Texts of one kind ("BB", "BA", "S" ...) over passes `stepMs` apart,
    // with the milliseconds since the first pass.
    struct At {
        int ms;
        int slot;
        std::string text;
    };
    // Passes run at 0, stepMs, 2 * stepMs and so on up to and including ms, so 110000 by 1000
    // makes 111 passes. The hook runs right after a matching text, before the next pass, and can
    // change the slot as a reply would. A second call carries on from the clock the first one
    // left.
    template <class Hook>
    std::vector<At> over(int ms, int stepMs, const std::string& kind, Hook onText) {
        std::vector<At> out;
        for (int t = 0; t <= ms; t += stepMs) {
            if (t) testctl::advanceMs(stepMs);
            for (auto& p : chores()) {
                if (p.second.compare(0, kind.size(), kind) != 0) continue;
                out.push_back({t, p.first, p.second});
                onText(p.first);
            }
        }
        return out;
    }
    std::vector<At> over(int ms, int stepMs, const std::string& kind) {
        return over(ms, stepMs, kind, [](int) {});
    }
    // What the client-message handling does with a matching cvar reply.
    void answerRangeQuery(int slot) {
        stSvSlot& s = sv.slots[slot];
        // Past the last entry the walk starts over: with 4 entries, index 3 goes to 0. Taking the
        // time below makes the next period count from the reply.
        s.cvarIndex = s.cvarIndex + 1 >= cvarRangeList.count ? 0 : s.cvarIndex + 1;
        s.cvarUnanswered = 0;
        s.cvarQueryMs = localClockMs();
    }
    // The number of items has to fit an int8_t and the record's array. A failed ASSERT_GT leaves
    // only this helper, not the calling test.
    static void addPattern(char type, int number, int param, std::vector<uint16_t> items) {
        stSvPattern p{};
        p.number = number;
        p.param = param;
        p.type = type;
        p.count = (int8_t)items.size();
        for (size_t i = 0; i < items.size(); ++i) p.items[i] = items[i];
        ASSERT_GT(tableAddOrUpdate(patternList, &p), 0);
    }
    static bool isNotice(const std::string& t) { return t.rfind("AWARNING: ^7QV Kicks for ", 0) == 0; }
};

// Entry 2 is deleted, yet the size sent is K3, because deleted records keep their place in the
// list. The size takes up the first pass, and the notice and the pattern text wait for the second.
// The two counters start above zero to show that dlRequests is reset on confirming and initTries
// one pass later.
TEST_F(ReadyClient, TheCvarListSizeComesAloneThenTheNoticeOncePerConnection) {
    run("qv_sv_Cvar a in 1 2");
    run("qv_sv_Cvar b in 1 2");
    run("qv_sv_Cvar c in 1 2");
    run("qv_sv_CvarDel 2");
    addPattern('x', 1, 0, {1});
    seat(1, false);
    sv.slots[1].dlRequests = 3;
    sv.slots[1].initTries = 2;
    EXPECT_EQ(chores(), (Texts{{1, "K3"}})) << "no other step in the pass that confirms";
    EXPECT_EQ(sv.slots[1].confirmed, 1);
    EXPECT_EQ(sv.slots[1].dlRequests, 0);
    EXPECT_EQ(sv.slots[1].initTries, 2);
    Texts second = chores();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_TRUE(isNotice(second[0].second)) << second[0].second;
    EXPECT_EQ(second[1].second, "S<p> x 1 0 1 1 ");
    EXPECT_EQ(sv.slots[1].initTries, 0);
    testctl::advanceMs(1000);
    for (const auto& t : chores()) EXPECT_FALSE(isNotice(t.second)) << "the notice goes once";
}

// With no entries there is no size text to send, so confirming does not cost a pass.
TEST_F(ReadyClient, WithAnEmptyCvarListTheNoticeAndLaterStepsRunInTheFirstPass) {
    addPattern('x', 1, 0, {1});
    seat(2, false);
    Texts first = chores();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(isNotice(first[0].second));
    EXPECT_EQ(first[1].second, "S<p> x 1 0 1 1 ");
}

TEST_F(ReadyClient, ANoticeSentBeforeReadinessIsNotSentAgain) {
    seat(3, false);
    sv.slots[3].noticeSent = 1;
    EXPECT_EQ(chores(), Texts{});
}

TEST_F(ReadyClient, ClientsBelowVersion900GetOnlyTheEarlySteps) {
    addPattern('x', 1, 0, {1});
    for (int version : {899, 900}) {
        sv.clientVersion = version;
        seat(4);
        probes.clear();
        EXPECT_EQ(chores().size(), version < 900 ? 0u : 1u) << version;
        EXPECT_EQ(probes.size(), version < 900 ? 0u : 1u) << version;
    }
}

TEST_F(ReadyClient, TheRangeWalkAsksOneLiveEntryPerPeriodFromAMinuteAfterReady) {
    for (int freq = 2; freq <= 10; ++freq) {
        tableFree(cvarRangeList);
        run("qv_sv_Cvar a in 1 2");
        run("qv_sv_Cvar b in 1 2");
        run("qv_sv_Cvar c in 1 2");
        run("qv_sv_Cvar d in 1 2");
        run("qv_sv_CvarDel 2");
        run("qv_sv_CvarFreq " + std::to_string(freq));
        seat(5);
        // The division is whole: frequency 7 gives 8 s, so queries come 8500 ms apart, as the pass
        // at exactly 8000 ms is not yet late enough. The run ends on the pass of the fourth query,
        // which is back at the first entry.
        const int spacing = 60 / freq * 1000 + 500;  // strictly more than the period, at 500 ms passes
        auto asked = over(60000 + 3 * spacing, 500, "BB", [&](int slot) { answerRangeQuery(slot); });
        ASSERT_EQ(asked.size(), 4u) << freq;
        EXPECT_EQ(asked[0].ms, 60000) << freq;
        std::vector<std::string> names;
        for (const auto& a : asked) names.push_back(a.text);
        EXPECT_EQ(names, (std::vector<std::string>{"BBa", "BBc", "BBd", "BBa"})) << "the deleted entry is skipped";
        for (int i = 1; i < 4; ++i) EXPECT_EQ(asked[i].ms - asked[i - 1].ms, spacing) << freq;
    }
}

TEST_F(ReadyClient, AnUnansweredEntryIsSentFourTimesThenGivenUp) {
    run("qv_sv_Cvar a in 1 2");
    run("qv_sv_Cvar b in 1 2");
    seat(6);
    auto asked = over(110000, 1000, "BB");
    std::vector<int> times;
    for (const auto& a : asked) times.push_back(a.ms / 1000);
    // Nobody answers, so a goes out at 60, 71, 82 and 93 s. The step on to b takes 12 s, one pass
    // more than the 11 s between repeats.
    EXPECT_EQ(times, (std::vector<int>{60, 71, 82, 93, 105}));
    EXPECT_EQ(asked.back().text, "BBb");
    int lines = 0;
    for (const auto& l : engine.console) lines += l.find("Malfunctioning QV Client (slot 7) - Ignoring Cvar Queries") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

TEST_F(ReadyClient, ReportedNamesAreAskedAFewPerPassForOneSlotPerPass) {
    run("qv_sv_CvarWalk 2");
    seat(1);
    seat(2);
    const std::string longName(60, 'n');
    trf(sv.slots[1].cvarNameList, sizeof sv.slots[1].cvarNameList, "[grp x y] \"r_a b\" cl_c %s", longName.c_str());
    trf(sv.slots[2].cvarNameList, sizeof sv.slots[2].cvarNameList, "other");
    // The walk takes two list items per pass: first the bracketed group, which is dropped, and the
    // quoted name, then cl_c and the long name cut to 47 characters. Slot 2 has its turn once the
    // list of slot 1 is empty.
    EXPECT_EQ(chores(), (Texts{{1, "BAr_a b"}})) << "a dropped group counts toward the walk";
    EXPECT_EQ(chores(), (Texts{{1, "BAcl_c"}, {1, "BA" + longName.substr(0, 47)}}));
    EXPECT_STREQ(sv.slots[1].cvarNameList, "");
    EXPECT_EQ(chores(), (Texts{{2, "BAother"}}));
}

TEST_F(ReadyClient, UserPulsesComeAfterARandomLeadThenEveryPeriod) {
    struct Case {
        int randomValue;
        int firstSecond;
    };
    // r = (v << 16) | v; the lead is 10 s plus r mod 10 minutes, drawn at the
    // pass one second after ready.
    for (Case c : {Case{0, 12}, Case{5, 339}, Case{9155, 603}}) {
        // For 5, r is 327685 and the lead 337.685 s; drawn at 1 s it ends at 338.685 s, so the
        // pass at 339 s sends. For 9155, r mod 600000 is 591235, which ends at 602.235 s, hence
        // 603. For 0 it ends at exactly 11 s, and the pulse goes one pass later, at 12.
        testctl::setRandom([v = c.randomValue] { return v; });
        run("qv_sv_CvarUserPulse 10");
        seat(7);
        auto pulses = over(c.firstSecond * 1000 + 600000, 1000, "BG");
        ASSERT_EQ(pulses.size(), 2u) << c.randomValue;
        EXPECT_EQ(pulses[0].ms / 1000, c.firstSecond) << c.randomValue;
        EXPECT_EQ(pulses[1].ms - pulses[0].ms, 600000);
    }
}

TEST_F(ReadyClient, PulsesOfTwoPlayersDueTogetherArePushedApart) {
    // The same random value gives both slots the same lead, so both would be due at 339 s; the
    // second is moved on by 20 s.
    testctl::setRandom([] { return 5; });
    run("qv_sv_CvarUserPulse 10");
    seat(1);
    seat(2);
    auto pulses = over(400000, 1000, "BG");
    ASSERT_EQ(pulses.size(), 2u);
    EXPECT_EQ(pulses[0].slot, 1);
    EXPECT_EQ(pulses[1].slot, 2);
    EXPECT_EQ(pulses[1].ms - pulses[0].ms, 20000);
}

TEST_F(ReadyClient, NoPulsesWhenOffOrWhileAnyNameWalkIsPending) {
    seat(1);
    EXPECT_TRUE(over(1300000, 10000, "B").empty()) << "both pulses at 99";
    run("qv_sv_CvarChangedPulse 10");
    // With the walk at 0 the names of slot 9 are not asked, so its list stays pending for the
    // whole run and holds back the pulse of slot 1.
    run("qv_sv_CvarWalk 0");
    seat(1);
    seat(9);
    trf(sv.slots[9].cvarNameList, sizeof sv.slots[9].cvarNameList, "held");
    EXPECT_TRUE(over(1300000, 10000, "BH").empty()) << "another ready player's names are still to be asked";
    // The names of a player who has since become a spectator hold nobody back.
    sv.slots[9].state = SLOT_SPEC;
    EXPECT_FALSE(over(1300000, 10000, "BH").empty());
    sv.slots[9].state = SLOT_OK;
    sv.slots[9].cvarNameList[0] = 0;
    EXPECT_FALSE(over(1300000, 10000, "BH").empty());
}

TEST_F(ReadyClient, PatternEntriesSkipTypeBAndHoldTypeSForALonePlayer) {
    addPattern('B', 1, 0, {1});
    // The text gives the number in decimal but the parameter, count and items in hex: 255, 171 and
    // 4096 become ff, ab and 1000.
    addPattern('x', 10, 255, {1, 171, 4096});
    addPattern('s', 2, 0, {7});
    addPattern('b', 3, 0, {1});
    // The s entry follows this counter, not the seats: it is held at 1 and sent at 2, though one
    // player is seated in both cases. With qv_sv_special at 2 it goes to a lone player too.
    sv.playersConnected = 1;
    seat(1);
    EXPECT_EQ(chores(), (Texts{{1, "S<p> x 10 ff 3 1 ab 1000 "}}));
    testctl::advanceMs(719999);
    EXPECT_EQ(chores(), Texts{}) << "due only once 720 s have passed";
    testctl::advanceMs(1);
    sv.playersConnected = 2;
    EXPECT_EQ(chores(), (Texts{{1, "S<p> x 10 ff 3 1 ab 1000 <p> s 2 0 1 7 "}}));
    sv.playersConnected = 1;
    run("qv_sv_special 2");
    testctl::advanceMs(720001);
    EXPECT_EQ(chores(), (Texts{{1, "S<p> x 10 ff 3 1 ab 1000 <p> s 2 0 1 7 "}}));
}

TEST_F(ReadyClient, ALongPatternListGoesInFullTextsOnConsecutivePassesThenRests) {
    // Entries of 57 words: each entry text is near 300 characters, so three fit a text.
    for (int n = 1; n <= 9; ++n) addPattern('x', n, 0, std::vector<uint16_t>(57, 0xffff));
    seat(1);
    auto texts = over(720000 + 2500, 1000, "S");
    // An entry takes 13 characters of head and 57 * 5 of words, 298 in all. Three make 895 with
    // the S and a fourth would pass 1000, so nine entries need three texts; the fourth text starts
    // the next round.
    ASSERT_EQ(texts.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[i].ms, i * 1000);
        EXPECT_LE(texts[i].text.size(), 1000u);
        EXPECT_EQ(texts[i].text.find("<p> x " + std::to_string(3 * i + 1) + " 0 39 "), 1u);
        EXPECT_EQ(texts[i].text.substr(texts[i].text.size() - 15), "ffff ffff ffff ") << "entries are not cut";
    }
    EXPECT_EQ(texts[3].ms, 2000 + 720000) << "720 s of rest after the last part";
}

// The stand-in client's answers, handed to the module's client-message
// handling as the channel would, drive the walk and fill the name list.
TEST_F(ReadyClient, TheStandInsAnswersMoveTheWalksOn) {
    run("qv_sv_Cvar rate in 1000 90000");
    run("qv_sv_Cvar snaps in 20 40");
    run("qv_sv_CvarUserPulse 10");
    seat(1);
    qvhost::ClientAnswers client;
    client.cvars = {{"rate", "25000"}, {"snaps", "30"}, {"cl_x", "1"}};
    client.userNames = "cl_x";
    std::vector<std::string> sent;
    std::vector<std::string> replies;
    // The user pulse comes by 612 s whatever the random lead, so 700 s are enough for the chain
    // BG, Qcl_x, BAcl_x, Mcl_x = 1. Range queries from 60 s on, 11 s apart, come to 59, which
    // leaves room above the 50 asked for.
    for (int t = 0; t <= 700; ++t) {
        if (t) testctl::advanceMs(1000);
        for (const auto& p : chores()) {
            sent.push_back(p.second);
            std::string reply = client.answer(p.second);
            if (reply.empty()) continue;
            replies.push_back(reply);
            std::vector<char> buffer(reply.begin(), reply.end());
            buffer.push_back(0);
            sv_processMessagePacket(game, 1, (int)reply.size(), buffer.data());
        }
    }
    int rangeQueries = 0;
    for (const auto& t : sent) rangeQueries += t.rfind("BB", 0) == 0;
    EXPECT_GE(rangeQueries, 50) << "one entry every 11 s from the first minute";
    EXPECT_NE(std::find(replies.begin(), replies.end(), "Qcl_x"), replies.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "BAcl_x"), sent.end()) << "the reported name is asked";
    EXPECT_NE(std::find(replies.begin(), replies.end(), "Mcl_x = 1"), replies.end());
    for (const auto& l : engine.console) EXPECT_EQ(l.find("Malfunctioning"), std::string::npos) << l;
}

}  // namespace
