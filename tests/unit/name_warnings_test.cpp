#include "name_fixture.h"

namespace {

using Lines = std::vector<std::string>;

std::string badNameWarning(int seconds) {
    return "AThis server is disallowing all or part of your NAME. \r\nYou are required to change your NAME within " +
           std::to_string(seconds) + " seconds.";
}
std::string dupNameWarning(int seconds) {
    return "AThis server disallows duplicate player names. \r\nYou are required to change your NAME within " +
           std::to_string(seconds) + " seconds.";
}

class NameWarnings : public NameTest {
protected:
    // "<ms> <text>" of every text sent to `slot`.
    static Lines timeline(const std::vector<Sent>& sent, int slot) {
        Lines out;
        for (const auto& s : sent)
            if (s.slot == slot) out.push_back(std::to_string(s.ms) + " " + s.text);
        return out;
    }
};

TEST_F(NameWarnings, AConnectingDuplicateIsWarnedTwiceThenRaised) {
    sv.qv_sv_dupNameGrace = 60;
    join(0, "Tom");
    pass();
    join(2, "^2tom");
    std::vector<Sent> sent = passesFor(75000);
    Lines expected = {"10000 " + dupNameWarning(50), "40000 " + dupNameWarning(20)};
    Lines toSlot2 = timeline(sent, 2);
    ASSERT_GE(toSlot2.size(), 2u);
    EXPECT_EQ(Lines(toSlot2.begin(), toSlot2.begin() + 2), expected);
    EXPECT_EQ(violations(), Lines{"VIOLATION (DUPNAME) #115: ^2tom (slot #3) Name Stealing"});
    EXPECT_EQ(drops(2, "Name Stealing"), 1);
    // Only the removal notice reaches the first holder of the name.
    Lines toSlot0 = timeline(sent, 0);
    ASSERT_EQ(toSlot0.size(), 1u);
    EXPECT_EQ(toSlot0[0], "70000 ARemoving \"^2tom\" (2 minutes) Name Stealing");
}

TEST_F(NameWarnings, ABadNameIsWarnedEveryTenSecondsThenRaisedAfterItsGrace) {
    run("qv_sv_BadName 30 cheat");
    join(2, "xCHEATx");
    std::vector<Sent> sent = passesFor(35000);
    Lines expected = {"0 " + badNameWarning(30), "11000 " + badNameWarning(19), "22000 " + badNameWarning(8),
                      "30000 ARemoving \"xCHEATx\" (2 minutes) Bad (Disallowed) Name",
                      "30000 TBad (Disallowed) Name"};
    EXPECT_EQ(timeline(sent, 2), expected);
    EXPECT_EQ(violations(), Lines{"VIOLATION (BADNAME) #111: xCHEATx (slot #3) Bad (Disallowed) Name"});
}

TEST_F(NameWarnings, ARenameToACleanNameEndsTheGrace) {
    run("qv_sv_BadName 30 cheat");
    join(2, "Cheater");
    pass();
    takeTexts();
    testctl::advanceMs(5000);
    rename(2, "Clean");
    std::vector<Sent> sent = passesFor(40000);
    EXPECT_EQ(timeline(sent, 2), Lines{"0 BI"});
    EXPECT_EQ(sv.slots[2].badNameIndex, -1);
    EXPECT_EQ(violations(), Lines{});
}

TEST_F(NameWarnings, TheFourthBadNameHitRaises112) {
    run("qv_sv_BadName 90 cheat");
    join(2, "cheat1");
    pass();
    for (const char* name : {"ok1", "cheat2", "ok2", "cheat3", "ok3"}) {
        rename(2, name);
        pass();
    }
    EXPECT_EQ(violations(), Lines{});
    rename(2, "cheat4");
    pass();
    EXPECT_EQ(violations(), Lines{"VIOLATION (BADNAMES) #112: cheat4 (slot #3) Too Many Bad Name Warnings"});
}

TEST_F(NameWarnings, AGraceOfNothingRaisesAtOnceWithoutAWarning) {
    run("qv_sv_BadName 0 cheat");
    join(2, "cheat");
    pass();
    EXPECT_EQ(violations(), Lines{"VIOLATION (BADNAME) #111: cheat (slot #3) Bad (Disallowed) Name"});
    for (const auto& t : takeTexts()) EXPECT_EQ(t.second.find("within"), std::string::npos) << t.second;
}

TEST_F(NameWarnings, AHitOnAnEntryTheListNoLongerHoldsIsNoHit) {
    run("qv_sv_BadName 60 cheat");
    join(2, "cheat");
    passesFor(31000);
    takeTexts();
    // The list shrinks under the running grace, past the checks' window.
    tableClear(badNameList);
    std::vector<Sent> sent = passesFor(40000);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(violations(), Lines{});
}

TEST_F(NameWarnings, BadNameWarningsHoldBackTheDuplicateWarnings) {
    sv.qv_sv_dupNameGrace = 60;
    run("qv_sv_BadName 90 cheat");
    join(0, "cheat");
    pass();
    join(2, "cheat");
    std::vector<Sent> sent = passesFor(80000);
    for (const auto& t : timeline(sent, 2)) EXPECT_EQ(t.find("duplicate"), std::string::npos) << t;
    EXPECT_EQ(violations(), Lines{});
}

}  // namespace
