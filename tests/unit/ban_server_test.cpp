/*
 * Checks when the module says hello to the ban server and when it reports a player. A test sets
 * the clock, the address and the registration, then calls step(), which runs the hello once and
 * returns what was sent. Before registration the hello is a 'G' each minute, afterwards a 'P' each
 * hour, and reports go out only once registered. Hellos and reports draw on the same counter,
 * sv.banSeq, which moves on only when a message is really sent.
 */
#include <string.h>

#include "base/clock.h"
#include "supervision/housekeeping.h"
#include "supervision/violations.h"
#include "violation_fixture.h"

namespace {

using Lines = std::vector<std::string>;

const char kGuid[] = "0123456789abcdef0123456789abcdef";

class BanServer : public ViolationTest {
protected:
    // 201 passes is the first value at which an unregistered hello may go out, so tests start
    // ready to send. The versions 1234 and 56 come back in the text hello() builds.
    void SetUp() override {
        ViolationTest::SetUp();
        sv.playersConnected = 1;
        sv.clientVersion = 1234;
        sv.agentVersion = 56;
        sv.housekeepingPasses = 201;
    }
    static std::string hello(char kind, unsigned seq) {
        // The NUL is added as a counted string because it belongs to the datagram, and a plain
        // literal would end before it.
        return std::string(1, kind) + "3141592653 357afe12 " + std::to_string(seq) + " l 1072 1234 56 1 \"e\" \"h\"" +
               std::string(1, '\0');
    }
    // The hello step at the clock's time; what it sent.
    Lines step() {
        engine.clearRecords();
        banServerHello(game, localClockMs());
        return banDatagrams();
    }
};

TEST_F(BanServer, UnregisteredHellosStartAfterPass200AndFollowEveryMinute) {
    sv.housekeepingPasses = 200;
    EXPECT_EQ(step(), Lines{});
    sv.housekeepingPasses = 201;
    EXPECT_EQ(step(), Lines{hello('G', 0)}) << "the first message carries 0";
    EXPECT_EQ(sv.banSeq, 1u);
    EXPECT_EQ(sv.banHelloMs, localClockMs());
    EXPECT_EQ(sv.banHelloSentMs, localClockMs());
    // The minute must be exceeded: 60000 ms is still too early, 60001 ms is due.
    testctl::advanceMs(60000);
    EXPECT_EQ(step(), Lines{});
    testctl::advanceMs(1);
    EXPECT_EQ(step(), Lines{hello('G', 1)});
}

TEST_F(BanServer, AnUnusableAddressIsTriedAgainTenSecondsLater) {
    for (const char* address : {"127.0.0.1", ""}) {
        SCOPED_TRACE(address);
        banServerAt(address);
        testctl::advanceMs(60001);
        int32_t tried = localClockMs();
        uint32_t seq = sv.banSeq;
        EXPECT_EQ(step(), Lines{});
        // Setting the time back to 50000 ms before now leaves 10000 ms of the usual minute to run.
        // The unsigned subtraction keeps a wrap of the clock well defined.
        EXPECT_EQ(sv.banHelloMs, (int32_t)((uint32_t)tried - 50000u));
        EXPECT_EQ(sv.banSeq, seq);
        // Now 50000 + 10000 = 60000 ms seem to have passed, which is not yet more than a minute.
        // The extra millisecond below makes the hello due, with the sequence number the failed
        // tries did not use.
        testctl::advanceMs(10000);
        EXPECT_EQ(step(), Lines{});
        banServerAt(kBanAddr);
        EXPECT_EQ(step(), Lines{}) << "not yet due";
        testctl::advanceMs(1);
        EXPECT_EQ(step(), Lines{hello('G', seq)});
    }
}

TEST_F(BanServer, RegistrationTurnsTheHelloIntoAnHourlyKeepAliveAndOpensReports) {
    EXPECT_EQ(step(), Lines{hello('G', 0)});
    registerLink();
    sv.housekeepingPasses = 0;  // the keep-alive does not wait for passes
    testctl::advanceMs(60001);
    EXPECT_EQ(step(), Lines{}) << "no more 'G' once registered";
    // Exactly an hour since the first hello, which is still too early for the keep-alive.
    testctl::advanceMs(3600000 - 60001);
    EXPECT_EQ(step(), Lines{});
    testctl::advanceMs(1);
    EXPECT_EQ(step(), Lines{hello('P', 1)});
    testctl::advanceMs(1000);
    EXPECT_EQ(step(), Lines{});

    // A cheat-class violation carries the next sequence number.
    player(4, "Cheater^1X", kGuid, "10.0.0.5:27961", SLOT_OK);
    engine.clearRecords();
    EXPECT_EQ(sv_handleViolation(game, 4, 60033, NULL), 1);
    Lines sent = banDatagrams();
    ASSERT_EQ(sent.size(), 1u);
    // The two hellos used numbers 0 and 1, so the report carries 2.
    const std::string text = std::string("VBanServ357afe12 2 60033 ") + kGuid + " 10.0.0.5:27961 \"Cheater^1X\"";
    const size_t len = text.size();
    ASSERT_EQ(sent[0].size(), len + 1) << "the terminator goes too";
    EXPECT_EQ(sent[0][0], 'V') << "the kind stays plain";
    // The text has 85 characters, so the terminator at index 85 meets key byte 84 % 16 = 4.
    EXPECT_EQ((unsigned char)sent[0][len], sv.banKey[(len - 1) % 16]) << "the terminator travels as a key byte";
    EXPECT_NE(sent[0].substr(1, len - 1), text.substr(1)) << "scrambled";
    EXPECT_EQ(unscrambled(sent[0]), text + std::string(1, '\0'));
    EXPECT_EQ(sv.banSeq, 3u);
}

TEST_F(BanServer, ARegisteredHelloWithoutAnAddressIsTriedInTheNextPass) {
    registerLink();
    banServerAt("127.0.0.1");
    EXPECT_EQ(step(), Lines{});
    // A failed try leaves the sent time at 0, so the next call tries at once, without the
    // ten-second wait of the unregistered hello.
    EXPECT_EQ(sv.banHelloSentMs, 0);
    banServerAt(kBanAddr);
    EXPECT_EQ(step(), Lines{hello('P', 0)});
}

TEST_F(BanServer, NoReportWithoutRegistrationAGuidOrAnAddress) {
    player(4, "Cheater", kGuid, "10.0.0.5:27961", SLOT_OK);
    EXPECT_EQ(banServerReport(game, 4, 50033), 0) << "not registered";
    registerLink();
    for (const char* guidText : {"?", ""}) {
        player(4, "Cheater", guidText, "10.0.0.5:27961", SLOT_OK);
        EXPECT_EQ(banServerReport(game, 4, 50033), 0) << "GUID " << guidText;
    }
    player(4, "Cheater", kGuid, "10.0.0.5:27961", SLOT_OK);
    banServerAt("127.0.0.1");
    EXPECT_EQ(banServerReport(game, 4, 50033), 0) << "no usable address";
    // Refused reports use up no sequence number, so the first one sent carries 0.
    EXPECT_EQ(sv.banSeq, 0u);
    EXPECT_EQ(banDatagrams(), Lines{});
    banServerAt(kBanAddr);
    EXPECT_EQ(banServerReport(game, 4, 50033), 1);
    EXPECT_EQ(sv.banSeq, 1u);
}

TEST_F(BanServer, HousekeepingSaysHelloOnlyWithSomeoneConnected) {
    sv.housekeepingPasses = 0;
    sv.playersConnected = 0;
    // These passes go beyond 200, so the empty server is the only thing holding the hello back.
    // The first pass after a player connects sends it.
    for (int i = 0; i < 205; ++i) sv_generalHousekeeping(game);
    EXPECT_EQ(banDatagrams(), Lines{}) << "nobody connected";
    EXPECT_EQ(sv.banSeq, 0u);

    engine.connect(3, qvhost::Client{"Player", "", "10.0.0.4:27960", ""});
    sv_generalHousekeeping(game);
    Lines sent = banDatagrams();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].substr(0, 11), "G3141592653");
    EXPECT_EQ(sent[0].substr(sent[0].size() - 11), " 1 \"e\" \"h\"" + std::string(1, '\0'));
}

}  // namespace
