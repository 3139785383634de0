/*
 * Checks when the periodic chores ask clients for screenshots by themselves, and with which serial
 * numbers. A test scripts rand(), seats a player, runs chores passes on the test clock and
 * compares the 'I' texts caught on the way. Two kinds of request arrive in the same form: probes,
 * which leave no file and no log line, and real ones, which use a serial number and write a
 * placeholder. The scripted values must be in place before the player is seated, because seating
 * draws the first delay.
 */
#include <dirent.h>
#include <stdio.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "admin/screenshots.h"
#include "admin_command_fixture.h"
#include "supervision/chores.h"

namespace {

// A screenshot request the chores sent, with the seconds since the player
// connected.
struct Sent {
    // Milliseconds since connectedAt, measured at the pass that sent the request.
    long ms;
    int slot;
    uint32_t token;
    // Stays -1 if the text could not be read, which matches no expected serial.
    long serial;
};

class AutoScreenshots : public AdminCommandTest {
protected:
    // connectedAt gets a first value here; seat() sets it again, so times count from the player
    // seated last.
    void SetUp() override {
        AdminCommandTest::SetUp();
        sv.clientVersion = 1072;
        connectedAt = localClockMs();
    }

    // rand() gives these values in turn, then 0. The slot reset draws the
    // first delay from two of them, each later delay from four.
    static void randValues(std::vector<int> values) {
        // The queue is shared because the stored function outlives this call and may be copied;
        // all copies must draw from the same sequence.
        auto queue = std::make_shared<std::deque<int>>(values.begin(), values.end());
        testctl::setRandom([queue] {
            if (queue->empty()) return 0;
            int v = queue->front();
            queue->pop_front();
            return v;
        });
    }

    // A player whose client is settled in `state`, connected now.
    void seat(int slot, int state = SLOT_OK) {
        player(slot, "P" + std::to_string(slot + 1), state);
        // Both marks are set as on a client that has finished joining, so the chores passes have
        // no joining work left for it.
        sv.slots[slot].confirmed = sv.slots[slot].noticeSent = 1;
        connectedAt = localClockMs();
    }

    // Chores passes every `stepMs` for `ms`; the 'I' texts they sent.
    std::vector<Sent> passes(long ms, long stepMs = 1000) {
        std::vector<Sent> out;
        // The first pass runs at once and the last one at exactly `ms`, so 3000 with steps of 1000
        // makes four passes. A request due at the end of the span is therefore still seen.
        for (long t = 0; t <= ms; t += stepMs) {
            if (t) testctl::advanceMs(stepMs);
            sv_doClientRelatedChores(game, localClockMs());
            for (const auto& p : texts()) {
                if (p.second.rfind("I", 0) != 0) continue;
                Sent s = {elapsedMs(localClockMs(), connectedAt), p.first, 0, -1};
                unsigned long token = 0;
                EXPECT_EQ(sscanf(p.second.c_str(), "I%*d %lu %ld", &token, &s.serial), 2) << p.second;
                s.token = (uint32_t)token;
                out.push_back(s);
            }
        }
        return out;
    }
    // Probes and real requests tell themselves apart by the tens of the
    // word the token hides.
    bool isProbe(const Sent& s) const { return ((s.token ^ sv.slots[s.slot].initWords[2]) / 10u) % 2u == 1u; }
    std::vector<Sent> realOnly(const std::vector<Sent>& all) const {
        std::vector<Sent> out;
        for (const auto& s : all)
            if (!isProbe(s)) out.push_back(s);
        return out;
    }
    int lines(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : engine.console) n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    std::vector<std::string> filesIn(const std::string& folder) const {
        std::vector<std::string> out;
        // A folder that does not exist gives an empty list, so a check for no files also holds
        // when the folder was never made.
        if (DIR* d = opendir(folder.c_str())) {
            while (struct dirent* e = readdir(d))
                if (e->d_name[0] != '.') out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }

    int32_t connectedAt = 0;
};

// The serial in a probe is brought into the floor to ceiling range: 0 with a floor of 5 becomes 5,
// and 21 with a ceiling of 20 goes back to the floor, 10, not to the ceiling.
TEST_F(AutoScreenshots, AReadyClientIsProbedEveryMinuteWithoutFilesOrSerialSteps) {
    struct Case {
        int floor, ceiling, next;
        long serial;
    } cases[] = {{5, 100, 0, 5}, {100, 100, 100, 100}, {1, 100, 50, 50}, {10, 20, 21, 10}};
    // With rand() stuck at 0, words drawn from it could not differ from one another, so the check
    // for distinct words shows that they come from elsewhere.
    testctl::setRandom([] { return 0; });
    for (const Case& c : cases) {
        sv.qv_sv_SsFloor = c.floor;
        sv.qv_sv_SsCeiling = c.ceiling;
        sv.qv_sv_SsNext = c.next;
        seat(3);
        seat(7, SLOT_INIT);
        const int32_t requestTimes[3] = {sv.slots[3].ssRequestMs[0], sv.slots[3].ssRequestMs[1],
                                         sv.slots[3].ssRequestMs[2]};
        // At one pass a second, more than a minute means every 61st second: 0, 61, 122 and 183,
        // four probes within 185 s.
        std::vector<Sent> sent = passes(185000);
        ASSERT_EQ(sent.size(), 4u) << c.floor << " " << c.next;
        std::set<uint32_t> words;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].slot, 3) << "only ready clients are probed";
            EXPECT_EQ(sent[i].ms, (long)i * 61000) << "strictly more than a minute apart";
            EXPECT_TRUE(isProbe(sent[i])) << sent[i].token;
            EXPECT_EQ(sent[i].serial, c.serial);
            words.insert(sent[i].token ^ sv.slots[3].initWords[2]);
        }
        EXPECT_EQ(words.size(), sent.size()) << "a fresh word from the system's source each time, not rand()";
        EXPECT_EQ(sv.qv_sv_SsNext, c.serial) << "brought into range, never advanced";
        // Probes must leave the request times alone, since those belong to the rate limit on real
        // requests.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(sv.slots[3].ssRequestMs[i], requestTimes[i]);
        EXPECT_TRUE(filesIn(dir + "/svss").empty());
        EXPECT_FALSE(fileExists(dir + "/qvsv.dat"));
        for (const auto& l : engine.console) EXPECT_EQ(l.find("Screenshot"), std::string::npos) << l;
    }
}

// The first request comes 120 s after the connection plus the second scripted value: 0 gives 120
// s, 60 gives 180 s and 119 gives 239 s. A player in SLOT_SPEC gets none.
TEST_F(AutoScreenshots, TheFirstComesTwoToFourMinutesAfterTheConnectionInEveryVisitedState) {
    sv.qv_sv_AutoSs = 1;
    struct Case {
        std::vector<int> random;  // the slot reset's draw: 720 s plus r mod 120
        int state;
        long firstMs;  // -1: never
    } cases[] = {
        {{0, 0}, SLOT_OK, 120000},
        {{0, 119}, SLOT_OK, 239000},
        {{0, 60}, SLOT_INIT, 180000},
        {{0, 0}, SLOT_SPEC, -1},
    };
    for (const Case& c : cases) {
        engine.console.clear();
        sv.qv_sv_SsNext = 41;
        // Scripted before seat(), because the slot reset in there uses up these two values.
        randValues(c.random);
        seat(5, c.state);
        // Two seconds more than the latest first request, so the longest draw still falls inside.
        std::vector<Sent> sent = realOnly(passes(241000));
        if (c.firstMs < 0) {
            EXPECT_TRUE(sent.empty()) << c.state;
            continue;
        }
        ASSERT_FALSE(sent.empty()) << c.state << " " << c.random[1];
        EXPECT_EQ(sent[0].ms, c.firstMs) << c.state << " " << c.random[1];
        EXPECT_EQ(sent[0].serial, 41);
        EXPECT_EQ(lines("Auto Screenshot 000041 Requested from 6  P6"), 1);
        EXPECT_EQ(lines("Auto Screenshot "), (int)sent.size());
        EXPECT_TRUE(fileExists(dir + "/svss/qv000041.htm")) << "a real request, with its placeholder";
    }
}

// 1300 s is far beyond the latest first request at 239 s, so silence here is due to the setting
// and not to a delay still running.
TEST_F(AutoScreenshots, NothingIsRequestedWhileTheSettingIsOff) {
    seat(2);
    EXPECT_TRUE(realOnly(passes(1300000, 10000)).empty());
    EXPECT_FALSE(fileExists(dir + "/svss/qvsvss.htm"));
}

// For 60 to 1200 the span is 1140 and both h and k are 570, so the longest delay is 60 + 569 + 569
// = 1198 s. With 300 and 300 both moduli are kept at 1, which adds nothing and avoids a division
// by zero.
TEST_F(AutoScreenshots, LaterOnesFollowAtDelaysDrawnBetweenFromAndTo) {
    sv.qv_sv_AutoSs = 1;
    struct Pair {
        int from, to;
        long shortest, longest;  // seconds
    } pairs[] = {{60, 1200, 60, 1198}, {300, 300, 300, 300}, {30, 300, 30, 298}, {31, 300, 31, 298},
                 {300, 1500, 300, 1498}};
    for (const Pair& p : pairs) {
        sv.qv_sv_AutoSsFrom = p.from;
        sv.qv_sv_AutoSsTo = p.to;
        const int span = p.to - p.from;
        const int h = span / 2 < 1 ? 1 : span / 2;
        const int k = span - h < 1 ? 1 : span - h;
        // The delay is from + (r1 mod h) + (r2 mod k), each r two rand() values.
        for (bool longest : {false, true}) {
            // The first two values feed the slot reset, the next four the later delay. The first
            // value of each pair is 0, so the second alone gives r: h - 1 and k - 1 are the
            // largest remainders.
            if (longest)
                randValues({0, 0, 0, h - 1, 0, k - 1});
            else
                randValues({0, 0});
            seat(9);
            const long delay = longest ? p.longest : p.shortest;
            // Ends one second after the second request is expected, too early for a third even at
            // the shortest delay of 30 s.
            std::vector<Sent> sent = realOnly(passes(120000 + (delay + 2) * 1000));
            ASSERT_EQ(sent.size(), 2u) << p.from << "-" << p.to << (longest ? " longest" : " shortest");
            EXPECT_EQ(sent[0].ms, 120000);
            // The first pass after the delay has passed, at one pass a second.
            EXPECT_EQ(sent[1].ms - sent[0].ms, (delay + 1) * 1000)
                << p.from << "-" << p.to << (longest ? " longest" : " shortest");
        }
    }
}

// The automatic request was due at 120 s. The administrator's at 100 s moves it to the first pass
// more than 720 s later, 821 s after the connection.
TEST_F(AutoScreenshots, AnAdministratorsRequestPostponesTheNextOne) {
    sv.qv_sv_AutoSs = 1;
    randValues({0, 0});
    seat(0);
    EXPECT_TRUE(realOnly(passes(100000)).empty());
    run("qv_sv_GetSs 1");
    // Reading the texts here also takes the administrator's request out, so the passes below do
    // not count it as an automatic one.
    ASSERT_EQ(texts().size(), 1u);
    // Twenty seconds before it fell due; now 720 s from the administrator's.
    std::vector<Sent> sent = realOnly(passes(721000));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].ms, 100000 + 721000);
}

// Requests go out at 120, 151 and 182 s, and the next is refused because three already lie within
// ten minutes. It must then wait for the first to drop out, just after 720 s, instead of trying
// again on each pass.
TEST_F(AutoScreenshots, ARefusedOneWaitsUntilTheRateLimitsCanPass) {
    sv.qv_sv_AutoSs = 1;
    sv.qv_sv_AutoSsFrom = 30;
    sv.qv_sv_AutoSsTo = 300;
    testctl::setRandom([] { return 0; });  // every delay 30 s
    seat(4);
    std::vector<Sent> sent = realOnly(passes(740000));
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].ms, 120000);
    EXPECT_EQ(sent[1].ms, 151000);
    EXPECT_EQ(sent[2].ms, 182000);
    EXPECT_EQ(lines("Screenshot Request Ignored (Slot #5) ... There have been 3 requests during the past 10 minutes."), 1)
        << "one refusal, not one each pass";
    // The first request leaves the ten minutes 600.001 s after it was made.
    EXPECT_GT(sent[3].ms, sent[0].ms + 600000);
    EXPECT_LE(sent[3].ms, sent[0].ms + 602000);
    // A refused request writes no such line, so the count equals the four that were sent.
    EXPECT_EQ(lines("Auto Screenshot "), 4);
}

}  // namespace
