// The ban server's replies as the dispatch hands them on: registration and
// its queries, bans and parked kick-bans.
#include <string.h>

#include "base/clock.h"
#include "protocol/packet_dispatch.h"
#include "supervision/ban_server.h"
#include "supervision/housekeeping.h"
#include "violation_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Both halves are the same sixteen characters, which lets the kick-ban test rebuild this GUID from
// a lower-case half and an upper-case one. Its last eight, 89abcdef, are what the drop text shows.
const char kGuidA[] = "0123456789abcdef0123456789abcdef";
const char kGuidB[] = "fedcba9876543210fedcba9876543210";
// Thirty-two characters that mix upper and lower case, with two pairs, 9z and x1, that each hold
// one character that is not hex.
const char kNewToken[] = "a0Ff9zx1000000000000000000000000";

// Replies go in through fromOutside(), and their effects are read back from sv, from the drop
// texts or from the datagrams meant for the ban server. Slots are seated with player() before
// asked() names them.
class BanServerReplies : public ViolationTest {
protected:
    // One datagram from outside, as the game delivers it: a copy with a NUL after it.
    void fromOutside(const std::string& datagram) {
        buffer.assign(datagram);
        buffer.push_back('\0');
        // The size passed leaves out the added NUL. The result is 1 for ignored replies too, so a
        // test has to look at the state to learn what a reply did.
        EXPECT_EQ(sv_processPacket(game, -1, (int)datagram.size(), &buffer[0]), 1);
    }
    static std::string echo() { return "3141592653"; }
    // The query texts that went out, unscrambled, terminators dropped.
    Lines queries() {
        Lines out;
        for (const std::string& d : banDatagrams()) {
            std::string t = unscrambled(d);
            EXPECT_EQ(t.back(), '\0');
            out.push_back(t.substr(0, t.size() - 1));
        }
        // banDatagrams() alone leaves the records in place, so a test may look at the raw bytes
        // first and still get the same datagrams from here. Clearing them now limits the next call
        // to later ones.
        engine.sent.clear();
        return out;
    }
    static std::string query(const char* guid, const char* address, const char* name) {
        return std::string("KBanServ3141592653 357afe12 ") + guid + " " + address + " \"" + name + "\"";
    }
    // Asked about, as each session start does: the ban server answers that.
    void asked(std::initializer_list<int> slots) {
        // The queries themselves are thrown away. What stays behind is the module's record of
        // having asked, and later checks on sent datagrams start from none.
        for (int slot : slots) banServerQuery(game, slot);
        banDatagrams();
        engine.sent.clear();
    }
    std::string buffer;
};

TEST_F(BanServerReplies, ConfigurationRepliesRegisterOnlyWithTheEchoAndAWholeToken) {
    // Forty characters, eight more than a token holds: the first 32 are kept and the rest is
    // dropped.
    const std::string t40 = std::string(kToken) + "01234567";
    // Dashes inside the number and extra spaces after it are accepted; a missing space or a token
    // of 31 characters is not. 7436559949 less 4294967296 is 3141592653, which is why that reply
    // matches.
    struct Case {
        std::string reply;
        const char* token;  // nullptr: ignored
    } cases[] = {
        {"QV_BC" + echo() + " " + kToken, kToken},
        {"QV_BC" + echo() + " " + t40, kToken},
        {"QV_BC" + echo() + "   " + kToken, kToken},
        {"QV_BC3141-5926-53 " + std::string(kToken), kToken},
        {"QV_BC7436559949 " + std::string(kToken), kToken},  // wraps to the same 32-bit number
        {"QV_BC" + echo() + " " + std::string(kToken).substr(0, 31), nullptr},
        {"QV_BC" + echo() + kToken, nullptr},
        {"QV_BC3141592654 " + std::string(kToken), nullptr},
        {"QV_BX" + echo() + " " + kToken, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        memset(sv.banToken, 0, sizeof sv.banToken);
        // Accepting kToken would make byte 0 zero, so a 0x55 still found there afterwards shows
        // that the key was not written.
        memset(sv.banKey, 0x55, sizeof sv.banKey);
        fromOutside(c.reply);
        EXPECT_STREQ(sv.banToken, c.token ? c.token : "");
        if (c.token) {
            for (int k = 0; k < 16; ++k) EXPECT_EQ(sv.banKey[k], k * 0x11) << k;
        } else {
            EXPECT_EQ(sv.banKey[0], 0x55);
        }
    }
}

TEST_F(BanServerReplies, KeyPairsStopAtTheirFirstNonHexCharacter) {
    fromOutside("QV_BC" + echo() + " " + kNewToken);
    // The pair a0 gives 0xA0 and Ff gives 0xFF, so case does not matter. 9z ends after the 9 and
    // gives 0x09; x1 ends at once and gives 0, although a digit follows.
    const unsigned char start[4] = {0xA0, 0xFF, 0x09, 0x00};
    EXPECT_EQ(memcmp(sv.banKey, start, 4), 0);
}

// Slots 0 and 2 qualify, in SLOT_OK and SLOT_INIT with real GUIDs. The others drop out: slot 3 for
// its state SLOT_PRE, slots 4 and 5 because "?" and NO_GUID identify nobody.
TEST_F(BanServerReplies, EachRegistrationQueriesEveryIdentifiedPlayerScrambled) {
    player(0, "Ann", kGuidA, "10.0.0.1:27960", SLOT_OK);
    player(2, "Bo \"the\" Bold", kGuidB, "10.0.0.2:27960", SLOT_INIT);
    player(3, "Cy", kGuidB, "10.0.0.3:27960", SLOT_PRE);
    player(4, "Di", "?", "10.0.0.4:27960", SLOT_INIT);
    player(5, "Ed", "NO_GUID", "10.0.0.5:27960", SLOT_OK);
    fromOutside("QV_BC" + echo() + " " + kToken);
    Lines sent = banDatagrams();
    ASSERT_EQ(sent.size(), 2u);
    const std::string& d = sent[0];
    const size_t len = d.size() - 1;
    EXPECT_EQ(d[0], 'K') << "the kind stays plain";
    // Byte 0 is not scrambled, so the key starts at byte 1, and a zero byte comes out as the key
    // byte for its place. Ann's query is 81 characters long, so its NUL at index 81 meets key byte
    // 80 % 16 = 0.
    EXPECT_EQ((unsigned char)d[len], sv.banKey[(len - 1) % 16]) << "the NUL travels scrambled";
    EXPECT_EQ(queries(), (Lines{query(kGuidA, "10.0.0.1:27960", "Ann"),
                                query(kGuidB, "10.0.0.2:27960", "Bo 'the' Bold")}))
        << "a quote inside the name would end it for the server";

    // A new token replaces the old and asks again, scrambled with its key.
    fromOutside("QV_BC" + echo() + " " + kNewToken);
    EXPECT_STREQ(sv.banToken, kNewToken);
    EXPECT_EQ(queries().size(), 2u);
}

TEST_F(BanServerReplies, BansRemoveEveryPlayerWithTheGuidPermanently) {
    fromOutside("QV_BB" + echo() + " BANNED " + kGuidA);
    registerLink();
    player(1, "Ann", kGuidA, "10.0.0.1:27960", SLOT_OK);
    player(6, "Ann2", kGuidA, "10.0.0.6:27960", SLOT_INIT);
    player(7, "Gone", kGuidA, "10.0.0.7:27960", SLOT_PRE);
    player(8, "Bo", kGuidB, "10.0.0.8:27960", SLOT_OK);
    player(9, "Di", "?", "10.0.0.9:27960", SLOT_INIT);
    player(10, "Ed", "NO_GUID", "10.0.0.10:27960", SLOT_OK);
    EXPECT_EQ(dropTexts(), Lines{}) << "not registered then";
    // A ban counts only for a GUID that was sent for that very slot, so without this step none of
    // the replies below would drop anyone.
    asked({1, 6, 7, 8, 9, 10});

    // The first five replies fail on the number, a trailing space, the GUID "?", a short GUID and
    // a missing space. The last two match without regard to case and drop slots 1 and 6, then slot
    // 10. Slot 7 has the same GUID but stays, being in SLOT_PRE.
    struct Case {
        std::string reply;
        Lines dropped;
    } cases[] = {
        {"QV_BB3141592654 BANNED " + std::string(kGuidA), {}},
        {"QV_BB" + echo() + " BANNED " + kGuidA + " ", {}},
        {"QV_BB" + echo() + " BANNED ?", {}},
        {"QV_BB" + echo() + " BANNED 0123456789abcdef", {}},
        {"QV_BB" + echo() + " BANNED" + kGuidA, {}},
        {"QV_BB" + echo() + " BANNED 0123456789ABCDEF0123456789ABCDEF",
         {"1 You have been permanently banned from this Game Server via Quorvane ... GLOBAL Quorvane GUID BAN 89abcdef",
          "6 You have been permanently banned from this Game Server via Quorvane ... GLOBAL Quorvane GUID BAN "
          "89abcdef"}},
        {"QV_BB" + echo() + " BANNED no_guid",
         {"10 You have been permanently banned from this Game Server via Quorvane ... GLOBAL Quorvane GUID BAN "
          "=NO_GUID"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        engine.clearRecords();
        fromOutside(c.reply);
        EXPECT_EQ(dropTexts(), c.dropped);
    }
    EXPECT_EQ(readFile(dir + "/qvbans.dat"), "") << "no ban-list line";
}

TEST_F(BanServerReplies, KickBansParkTheirCodeOnSlotsWithoutOneAlready) {
    // A fixed random number makes the parked time exact: it lies 4321 ms before the clock, not the
    // full 64321.
    testctl::setRandom([] { return 64321; });  // back-dated by 4321 ms
    player(1, "Ann", kGuidA, "10.0.0.1:27960", SLOT_OK);
    player(2, "Ann2", kGuidA, "10.0.0.2:27960", SLOT_INIT);
    player(3, "Gone", kGuidA, "10.0.0.3:27960", SLOT_PRE);
    player(4, "Held", kGuidA, "10.0.0.4:27960", SLOT_OK);
    player(5, "Di", "?", "10.0.0.5:27960", SLOT_INIT);
    // Slot 4 matches the GUID as well, but already holds a code. Both values must come through
    // unchanged, the time included, or a second reply could shift a wait already running.
    sv.slots[4].deferredCode = 777;
    sv.slots[4].deferredMs = 5;
    const std::string kb = "QV_BK" + echo() + " KBANNED ";
    fromOutside(kb + "50001 " + kGuidA);
    EXPECT_EQ(sv.slots[1].deferredCode, 0) << "not registered";
    registerLink();
    asked({1, 2, 3, 4, 5});
    // These fail on the number, the missing space after the code, the GUID "?" and a code of 0, in
    // that order.
    for (const std::string& ignored : {"QV_BK3141592654 KBANNED 50001 " + std::string(kGuidA),
                                       kb + "50001" + kGuidA, kb + "50001 ?", kb + "0 " + kGuidA})
        fromOutside(ignored);
    for (int slot : {1, 2, 3, 5}) EXPECT_EQ(sv.slots[slot].deferredCode, 0) << slot;

    // The dash is skipped, so 50-001 reads as 50001. Several spaces may follow the code, and the
    // GUID's upper-case second half still matches.
    fromOutside(kb + "50-001   " + std::string(kGuidA).substr(0, 16) + "0123456789ABCDEF");
    EXPECT_EQ(sv.slots[1].deferredCode, 50001);
    EXPECT_EQ(sv.slots[1].deferredMs, localClockMs() - 4321);
    EXPECT_EQ(sv.slots[2].deferredCode, 50001);
    EXPECT_EQ(sv.slots[3].deferredCode, 0) << "a free slot";
    EXPECT_EQ(sv.slots[4].deferredCode, 777);
    EXPECT_EQ(sv.slots[4].deferredMs, 5);
    EXPECT_EQ(banDatagrams(), Lines{});
    EXPECT_TRUE(engine.console.empty());
}

// The real ban server answers what the module sent it, within the hour; a
// guessed session number alone must not remove a player it was never asked
// about, or one asked about more than an hour ago.
TEST_F(BanServerReplies, BansAndKickBansNameOnlyAGuidSentWithinTheHour) {
    registerLink();
    player(1, "Asked", kGuidA, "10.0.0.1:27960", SLOT_OK);
    player(2, "Reported", kGuidA, "10.0.0.2:27960", SLOT_OK);
    player(3, "Never", kGuidA, "10.0.0.3:27960", SLOT_OK);
    player(4, "Changed", kGuidB, "10.0.0.4:27960", SLOT_OK);
    asked({1, 4});
    // A report carries the GUID to the ban server just as a query does, so slot 2 may be named in
    // a reply without having been asked about.
    EXPECT_EQ(banServerReport(game, 2, 50001), 1);
    // What was sent for slot 4 was kGuidB. The comparison is with the GUID sent, not just the one
    // the slot holds now, so this slot has to be spared.
    trf(sv.slots[4].guid, sizeof sv.slots[4].guid, "%s", kGuidA);  // a GUID computed since, not yet sent
    banDatagrams();
    engine.sent.clear();
    fromOutside("QV_BK" + echo() + " KBANNED 50001 " + kGuidA);
    EXPECT_EQ(sv.slots[1].deferredCode, 50001);
    EXPECT_EQ(sv.slots[2].deferredCode, 50001);
    EXPECT_EQ(sv.slots[3].deferredCode, 0);
    EXPECT_EQ(sv.slots[4].deferredCode, 0);
    // Slots 1 and 2 were sent at the same clock time, so both are exactly 3600000 ms old here and
    // both are dropped. One more millisecond ends it for both.
    testctl::advanceMs(3600000);
    fromOutside("QV_BB" + echo() + " BANNED " + kGuidA);
    EXPECT_EQ(dropTexts().size(), 2u) << "an hour on the dot still counts";
    engine.clearRecords();
    testctl::advanceMs(1);
    fromOutside("QV_BB" + echo() + " BANNED " + kGuidA);
    EXPECT_EQ(dropTexts(), Lines{});
    // A new connection in the slot is asked about afresh.
    player(1, "Next", kGuidA, "10.0.0.1:27960", SLOT_OK);
    fromOutside("QV_BB" + echo() + " BANNED " + kGuidA);
    EXPECT_EQ(dropTexts(), Lines{});
}

// Replies that echo a wrong session number are counted; the count is
// printed once a minute, for each kind, while it is not zero.
TEST_F(BanServerReplies, WrongSessionNumbersAreCountedAndShownOnceAMinute) {
    registerLink();
    player(1, "Ann", kGuidA, "10.0.0.1:27960", SLOT_OK);
    asked({1});
    // Three wrong numbers, 1000 to 1002. With the QV_BK and QV_BC replies below they make five for
    // the ban server, while QV_LC is counted apart for the log server.
    for (int i = 0; i < 3; ++i) fromOutside("QV_BB" + std::to_string(1000 + i) + " BANNED " + kGuidA);
    fromOutside("QV_BK1 KBANNED 50001 " + std::string(kGuidA));
    fromOutside("QV_BC2 " + std::string(kToken));
    fromOutside("QV_LC77 " + std::string(kToken));
    fromOutside("QV_BB" + echo() + " BANNED " + kGuidB);  // the right number counts nothing
    EXPECT_EQ(dropTexts(), Lines{});
    // Housekeeping may print other lines too, so only the notices about session numbers are
    // compared.
    auto notices = [&] {
        Lines out;
        for (const auto& l : engine.console)
            if (l.find("Wrong Session Number") != std::string::npos) out.push_back(l);
        return out;
    };
    engine.clearRecords();
    sv.enabled = 1;
    sv_generalHousekeeping(game);
    EXPECT_EQ(notices(), (Lines{"5 Ban Server Replies with a Wrong Session Number Ignored",
                                "1 Log Server Reply with a Wrong Session Number Ignored"}));
    engine.clearRecords();
    fromOutside("QV_BB9 BANNED " + std::string(kGuidA));
    // This is measured from the last notice: at 59999 ms the new reply is counted but not shown,
    // at 60000 ms it is.
    testctl::advanceMs(59999);
    sv_generalHousekeeping(game);
    EXPECT_EQ(notices(), Lines{}) << "within the minute";
    testctl::advanceMs(1);
    sv_generalHousekeeping(game);
    EXPECT_EQ(notices(), Lines{"1 Ban Server Reply with a Wrong Session Number Ignored"});
    engine.clearRecords();
    // Printing set the count back to zero, so a further full minute brings no notice.
    testctl::advanceMs(60000);
    sv_generalHousekeeping(game);
    EXPECT_EQ(notices(), Lines{}) << "nothing to count";
}

}  // namespace
