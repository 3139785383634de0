/*
 * Tests the answers of sv_admissionQuery, which takes either a player's key or a reservation claim
 * starting with "WTQ: ". For a key the answer is the minutes left of a kick, -1 for a standing ban
 * and 0 for no bar. For a claim it is 0 when a reservation was used up, 1 when none matched and -1
 * when the claim is incomplete. The tests move the fixed clock by hand, so ages and remaining
 * times are exact.
 */
#include "admin/reservations.h"
#include "ban_fixture.h"
#include "base/clock.h"
#include "frame/admission.h"

namespace {

class Admission : public BanTest {
protected:
    void SetUp() override {
        BanTest::SetUp();
        // The query prints its claim lines through this pointer, so it must be set for the console
        // checks to see them.
        sv.game = game;
    }
    void TearDown() override {
        sv.game = nullptr;
        BanTest::TearDown();
    }
    int ask(const std::string& text) {
        // Emptied first, so that the console afterwards holds the lines of this one question.
        engine.console.clear();
        return sv_admissionQuery(text.c_str());
    }
    // A failed ASSERT leaves just this helper, and the calling test runs on.
    void reserve(const std::string& text) { ASSERT_TRUE(addReservation(text.c_str(), localClockMs())); }
};

TEST_F(Admission, KeysAnswerTheMinutesTheirFirstEntryKeepsThemOut) {
    const std::string kicked = guid('a'), banned = guid('b'), twice = guid('c'), lifted = guid('d');
    addBanRecord(kicked.c_str(), "K", "1.1.1.1", "r", 10);
    addBanRecord(banned.c_str(), "B", "2.2.2.2", "r", 0);
    // First a lifted ban, then (a second entry of the key) a kick in force.
    addBanRecord(twice.c_str(), "T", "3.3.3.3", "r", 0);
    // Records are numbered in the order they were added: 0 kicked, 1 banned, 2 and 3 the two
    // entries of twice, 4 lifted. The first entry of a key decides, so twice is answered 0 despite
    // its second entry.
    banList.bans[2].unbanned = 1;
    writeFile(banFilePath() + ".more", "[s] " + twice + " again\r\n[s] " + lifted + " x\r\n");
    loadBanFile((banFilePath() + ".more").c_str());
    banList.bans[4].unbanned = 1;
    // Of the 10 minutes 3.5 are gone, and the remaining 6.5 are answered as 7, because a part of a
    // minute counts as a whole one.
    testctl::advanceMs(3 * 60000 + 30000);

    struct Case {
        std::string text;
        int answer;
    } cases[] = {
        {kicked, 7},
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", 7},
        {"aAaAaAaAaAaAaAaAaAaAaAaAaAaAaAaA", 7},
        {banned, -1},
        {"BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", -1},
        {twice, 0},
        {lifted, 0},
        {guid('e'), 0},
        {kicked + "0", 0},
        {kicked.substr(0, 31), 0},
        {"", 0},
        // Not a claim without its blank: an ordinary key.
        {"WTQ:alpha", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ask(c.text), c.answer) << c.text;
        EXPECT_TRUE(engine.console.empty()) << "key questions print nothing";
    }
    testctl::advanceMs(9 * 60000);
    EXPECT_EQ(ask(kicked), 0) << "a kick that has run out";
    EXPECT_EQ(ask(banned), -1);
    EXPECT_EQ(sv_admissionQuery(nullptr), 0);
}

TEST_F(Admission, ALastMinuteAndAHugeKickAreCountedWithoutOverflow) {
    addBanRecord(guid('a').c_str(), "K", "1.1.1.1", "r", 1);
    // In milliseconds this would be 120000000000000, far beyond 32 bits, so the record is expected
    // to hold the maximum instead. After 30 seconds the answer still rounds up to that maximum,
    // and after 90 it is one less.
    addBanRecord(guid('b').c_str(), "K", "1.1.1.1", "r", 2000000000);
    testctl::advanceMs(30000);
    EXPECT_EQ(ask(guid('a')), 1);
    EXPECT_EQ(banList.bans[1].minutes, QV_KICK_MINUTES_MAX) << "as long as the clock can time";
    EXPECT_EQ(ask(guid('b')), QV_KICK_MINUTES_MAX);
    testctl::advanceMs(60000);
    EXPECT_EQ(ask(guid('b')), QV_KICK_MINUTES_MAX - 1);
}

TEST_F(Admission, AReservationIsClaimedOnce) {
    reserve("key1");
    testctl::advanceMs(30000);
    // The key matches whatever its case, and the console shows it as the claim spelled it.
    EXPECT_EQ(ask("WTQ: alpha beta KEY1"), 0);
    EXPECT_EQ(engine.console, (std::vector<std::string>{"WTQ Reservation Claimed: [alpha] [KEY1]"}));
    EXPECT_EQ(ask("WTQ: alpha beta KEY1"), 1);
    EXPECT_EQ(engine.console, (std::vector<std::string>{"WTQ Reservation Rejected: [alpha] [KEY1]"}));
    // With a single word after the prefix the claim is incomplete, which gives -1 and not the 1 of
    // an unknown key.
    EXPECT_EQ(ask("wtq: alpha"), -1);
    EXPECT_EQ(engine.console, (std::vector<std::string>{"WTQ Reservation Rejected: [alpha] []"}));

    const char text[] = "WTQ: a b same";
    // This takes place 0, freed when key1 was claimed, and the next one goes to place 1. A claim
    // frees a place by setting its addedMs to 0, so two claims succeed and the third finds
    // nothing.
    reserve("same");
    reserve("SAME");
    EXPECT_EQ(ask(text), 0);
    EXPECT_EQ(tableGet<stSvReservation>(reservationList, 0)->addedMs, 0) << "the first in list order";
    EXPECT_NE(tableGet<stSvReservation>(reservationList, 1)->addedMs, 0);
    EXPECT_STREQ(text, "WTQ: a b same") << "the caller's text is not changed";
    EXPECT_EQ(ask(text), 0);
    EXPECT_EQ(ask(text), 1);
}

TEST_F(Admission, ReservationsExpireAndLeaveTheirPlaceToTheNext) {
    reserve("key1");
    testctl::advanceMs(121000);
    EXPECT_EQ(ask("WTQ: alpha beta key1"), 1);
    sv.qv_sv_resExpiry = 300;
    EXPECT_EQ(ask("WTQ: alpha beta key1"), 0) << "the expiry is read when asked";
    reserve("key2");
    reserve("key3");
    sv.qv_sv_resExpiry = 120;
    // key2 and key3 are now exactly 120 seconds old and still valid, so key4 has to be appended as
    // the third entry.
    testctl::advanceMs(120000);
    reserve("key4");
    EXPECT_EQ(reservationList.count, 3) << "a claimed place is reused first, then appending";
    // At 121 seconds both are expired. key5 overwrites key2 in place 0, and key3 stays in the list
    // but can no longer be claimed.
    testctl::advanceMs(1000);
    reserve("key5");
    EXPECT_EQ(reservationList.count, 3) << "the first expired place is taken";
    EXPECT_STREQ(tableGet<stSvReservation>(reservationList, 0)->text, "key5");
    EXPECT_EQ(ask("WTQ: x y key2"), 1);
    EXPECT_EQ(ask("WTQ: x y key3"), 1);
    EXPECT_EQ(ask("WTQ: x y key4"), 0);
    EXPECT_EQ(ask("WTQ: x y key5"), 0);
}

TEST_F(Admission, TheReserveCommandStoresTheRestOfItsLine) {
    // The quote that opens the text is dropped, while the one inside it is kept.
    EXPECT_EQ(runLine("QV_SV_RESERVE  \"Team Blue\" seat 3"), "Reservation added for [Team Blue\" seat 3]");
    EXPECT_EQ(runLine("QV_SV_RESERVE " + std::string(300, 'k')), "Reservation added for [" + std::string(300, 'k') + "]");
    // The reply repeats all 300 characters, but the stored text is cut to 255.
    EXPECT_EQ(strlen(tableGet<stSvReservation>(reservationList, 1)->text), 255u);
    EXPECT_EQ(runLine("QV_SV_RESERVE"), "Reservation added for []");
    // Two words make the claim complete even though its key is empty.
    EXPECT_EQ(ask("WTQ: a b"), 0) << "an empty reservation answers an empty key";
    sv.game = nullptr;
    EXPECT_EQ(ask("WTQ: a b nothing"), 1);
    EXPECT_TRUE(engine.console.empty()) << "nothing is printed before the start-up keeps the game";
}

}  // namespace
