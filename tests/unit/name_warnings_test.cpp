#include "admin/name_locks.h"
#include "base/keyed_table.h"
#include "name_fixture.h"
#include <string.h>
#include "protocol/packet_kinds.h"
#include "protocol/message_letters.h"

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

// A squatter who takes the name first and leaves before the grace ends
// must not get its holder kicked for stealing it.
TEST_F(NameWarnings, ADuplicateWhoseOtherHolderLeftIsNotRaised) {
    sv.qv_sv_dupNameGrace = 60;
    join(0, "Ace");
    pass();
    testctl::advanceMs(3000);
    join(2, "Ace");
    pass();
    ASSERT_EQ(sv.slots[2].dupName, 1);
    engine.disconnect(0);
    std::vector<Sent> sent = passesFor(75000);
    EXPECT_EQ(timeline(sent, 2), Lines{});
    EXPECT_EQ(violations(), Lines{});
    EXPECT_EQ(drops(2), 0);
    EXPECT_EQ(banList.count, 0);
}

// The name's owner is never the duplicate, whoever took it first: neither
// at a connection (once his GUID is computed) nor at a rename to it.
TEST_F(NameWarnings, TheOwnerOfANameIsNeverItsDuplicate) {
    sv.ktHashNext = 1001;
    sv.ktNameLocks = multiIndexRegister("NameLocks", (int)sizeof(stSvNameLock));
    const std::string owner = "ffffffffffffffffffffffffffff1234";
    run("QV_SV_NAMELOCK " + owner + " Ace");
    struct Case {
        const char* what;
        bool locked;  // else his confirmed registration
        bool rename;  // else a connection
    } cases[] = {
        {"locked, connecting", true, false},
        {"locked, renaming", true, true},
        {"registered, connecting", false, false},
        {"registered, renaming", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sv.qv_sv_dupNameGrace = 60;
        engine.clearRecords();
        engine.disconnect(0);
        engine.disconnect(2);
        pass();
        // A locked name, or one only registered.
        const char* name = c.locked ? "Ace" : "Bee";
        join(0, name);
        pass();
        engine.connect(2, qvhost::Client{c.rename ? "Owner" : name, "", addressOf(2), ""});
        pass();
        stSvSlot& s = sv.slots[2];
        // As his session start finds it.
        if (c.locked) trf(s.guid, sizeof s.guid, "%s", owner.c_str());
        else s.nameReg[0] = stSvNameReg{"bee", "tok", "Clan", 12};
        s.state = SLOT_OK;
        if (c.rename) rename(2, name);
        std::vector<Sent> sent = passesFor(75000);
        for (const auto& t : timeline(sent, 2)) EXPECT_EQ(t.find("duplicate"), std::string::npos) << t;
        EXPECT_EQ(drops(2), 0);
        for (const auto& v : violations()) EXPECT_EQ(v.find("slot #3"), std::string::npos) << v;
    }
}

// A player whose name is confirmed to him by the registration service goes
// back to it while a squatter uses it. The module can only confirm a claim
// for the name in play, so at the rename there is no confirmed record yet;
// the owner must still not be raised as the duplicate.
TEST_F(NameWarnings, ARegisteredOwnerRenamingBackToHisNameIsNotItsDuplicate) {
    sv.qv_sv_dupNameGrace = 60;
    join(2, "Bee");
    pass();
    sv.slots[2].state = SLOT_OK;
    // His claim confirmed while he plays as "Bee".
    char claim[] = "R Bee tok 1";
    clientMessageR(game, 2, (int)strlen(claim), claim);
    char confirm[] = "QV_R\"2 0\" 12 Clan tok";
    nameRegReply(game, -1, (int)strlen(confirm), confirm);
    ASSERT_EQ(sv.slots[2].nameReg[0].number, 12);
    // He renames away; his client answers the module's new question with
    // the claims that hold for the name in play, none.
    rename(2, "Other");
    pass();
    char none[] = "R";
    clientMessageR(game, 2, (int)strlen(none), none);
    join(0, "Bee");
    pass();
    testctl::advanceMs(1000);
    rename(2, "Bee");
    pass();
    // The client would claim again now, and be confirmed again.
    clientMessageR(game, 2, (int)strlen(claim), claim);
    char confirm2[] = "QV_R\"2 0\" 12 Clan tok";
    nameRegReply(game, -1, (int)strlen(confirm2), confirm2);
    passesFor(75000);
    for (const auto& v : violations()) EXPECT_EQ(v.find("slot #3"), std::string::npos) << v;
    EXPECT_EQ(drops(2), 0);
}

}  // namespace
