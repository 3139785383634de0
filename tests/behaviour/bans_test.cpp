#include <stdlib.h>

#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "command_test.h"

namespace {

using Lines = std::vector<std::string>;
using Texts = std::vector<std::pair<int, std::string>>;

const char kAlphaGuid[] = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
// In upper case on purpose: the list and the journal show GUIDs in lower case, and admission must
// match either.
const char kHeronGuid[] = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";

std::string lower(std::string s) {
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

class Bans : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        // The journal test expects this very time in its line.
        testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
        // The start-up's service hosts stay off the network.
        testctl::setResolver([](const std::string&) { return std::string(); });
    }
    // Slots count from 0 here and in the engine's calls, but from 1 in console commands and
    // messages, so Blue Heron in slot 1 is player 2.
    void twoPlayers() {
        join(0, {"Alpha", kAlphaGuid, "10.0.0.1:27960", ""});
        join(1, {"Blue Heron", kHeronGuid, "10.0.0.2:27960", ""});
    }
    void join(int slot, const qvhost::Client& c) {
        // Remembered so that lingerOnDrop can put the same client back.
        players[slot] = c;
        engine.connect(slot, c);
    }
    // The game keeps a dropped client listed for a moment while it tells
    // him, so the module's last texts to him still go out.
    void lingerOnDrop() {
        engine.onCall = [this](const qvhost::EngineCall& c) {
            // The argument starts with the slot, so atoi on "1 You have been kicked" gives 1.
            if (c.name == "DropClient") engine.connect(atoi(c.argument.c_str()), players[atoi(c.argument.c_str())]);
        };
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // What each slot was sent, as its client reads the plain framing.
    Texts texts() const {
        Texts out;
        for (const auto& d : engine.sent) {
            // Datagrams to no player's slot, such as those to outside servers, do not count.
            if (d.slot < 0) continue;
            EXPECT_EQ(d.bytes.compare(0, 4, "QV_P"), 0);
            EXPECT_EQ(d.bytes.back(), '\0');
            // The text begins behind eight bytes of framing, and c_str ends it at the first zero.
            out.emplace_back(d.slot, std::string(d.bytes.c_str() + 8));
        }
        return out;
    }
    Lines drops() const {
        Lines out;
        for (const auto& c : engine.calls)
            if (c.name == "DropClient") out.push_back(c.argument);
        return out;
    }
    // Nothing that left the module for players, the engine or the log
    // carries the text.
    void nowhereOutside(const std::string& text) {
        for (const auto& d : engine.sent) EXPECT_EQ(d.bytes.find(text), std::string::npos);
        for (const auto& c : engine.calls) EXPECT_EQ(c.argument.find(text), std::string::npos) << c.argument;
        std::string log = readFile(sessionLog());
        // Without this, a missing or empty log would pass the next check and prove nothing.
        EXPECT_NE(log.find("Command Issued"), std::string::npos) << "the removal is logged";
        EXPECT_EQ(log.find(text), std::string::npos);
    }
    std::string sessionLog() const { return qvHome() + "svlogs/00000001.log"; }
    // As these tests use it, the result for a GUID is 0 for welcome, -1 for a lasting ban, or the
    // minutes left of a kick. For a reservation, 0 is claimed and 1 is rejected.
    int admission(const std::string& text) { return engine.record()->admissionCallback(text.c_str()); }

    std::map<int, qvhost::Client> players;
};

TEST_F(Bans, AConsoleKickBySlotTellsEveryoneAndKeepsTheNoteToItself) {
    twoPlayers();
    start();
    lingerOnDrop();
    // What follows the "|" is the admin's private note, so it is absent from the reason that
    // players see.
    const std::string reason = "camping  [Admin Decision]";
    EXPECT_EQ(reply("qv_sv_Kick 2 5 camping | seen twice"),
              Lines{"Kick Command Issued (" + reason + ") for (2) Blue Heron"});
    frames(4);
    // Both players get the announcement first; the kicked one then gets the bare reason as well.
    EXPECT_EQ(texts(), (Texts{{0, "ARemoving \"Blue Heron\" (5 minutes) " + reason},
                              {1, "ARemoving \"Blue Heron\" (5 minutes) " + reason},
                              {1, "T" + reason}}));
    EXPECT_EQ(drops(), Lines{"1 You have been kicked via Quorvane (for 5 minutes) ... " + reason});
    nowhereOutside("seen twice");
    // The ban list is the one place where the note does appear.
    EXPECT_EQ(reply("qv_sv_BanList"),
              (Lines{"1   " + lower(kHeronGuid) + " {0/5} \"Blue Heron\" \"10.0.0.2:27960\" camping | seen twice",
                     "End of Ban List (1 of 1 displayed)"}));
    EXPECT_EQ(admission(kHeronGuid), 5);
    EXPECT_EQ(admission(lower(kHeronGuid)), 5);
    // Three of the five minutes pass, so two remain.
    testctl::advanceMs(3 * 60000);
    EXPECT_EQ(admission(kHeronGuid), 2);
    EXPECT_EQ(admission(kAlphaGuid), 0);
    EXPECT_FALSE(fileExists(qvHome() + "qvbans.dat")) << "kicks are not journalled";
}

TEST_F(Bans, AConsoleBanByNamePartIsJournalledAndOutlivesTheModule) {
    twoPlayers();
    start();
    lingerOnDrop();
    // Part of a name is enough, in any case. The blank before the "|" stays in the reason, hence
    // "wall hack " in all the texts below.
    EXPECT_EQ(reply("qv_sv_Ban heron wall hack | demo of map 4"),
              (Lines{"Matched: Blue Heron (slot #2)", "Kick/Ban Command Issued (wall hack ) for (2) Blue Heron"}));
    frames(6);
    EXPECT_EQ(texts(), (Texts{{0, "ABanning \"Blue Heron\" wall hack "},
                              {1, "ABanning \"Blue Heron\" wall hack "},
                              {0, "ARemoving \"Blue Heron\" (wall hack )"},
                              {1, "ARemoving \"Blue Heron\" (wall hack )"},
                              {1, "Twall hack "}}));
    EXPECT_EQ(drops(),
              Lines{"1 You have been permanently banned from this Game Server via Quorvane ... wall hack "});
    nowhereOutside("demo of map 4");
    // The journal keeps the note, and an empty line follows each record.
    const std::string journal = "[06.01.2026 12:00:00] " + lower(kHeronGuid) +
                                " \"Blue Heron\" \"10.0.0.2:27960\" wall hack | demo of map 4\r\n\r\n";
    EXPECT_EQ(readFile(qvHome() + "qvbans.dat"), journal);
    EXPECT_EQ(admission(kHeronGuid), -1);
    // A second record, so that the later load has two to count.
    EXPECT_EQ(reply("qv_sv_Ban 1 again"), Lines{"Kick/Ban Command Issued (again) for (1) Alpha"});

    unload();
    load();
    frame();
    // The start-up read the journal back.
    EXPECT_EQ(admission(kHeronGuid), -1);
    // Empties the list in memory only; the file still holds both bans, which BanLoad then brings
    // back.
    EXPECT_EQ(reply("qv_sv_BanEmpty").size(), 1u);
    EXPECT_EQ(admission(kHeronGuid), 0);
    EXPECT_EQ(reply("qv_sv_BanLoad"), Lines{"2 Bans loaded from " + qvHome() + "qvbans.dat"});
    EXPECT_EQ(admission(kHeronGuid), -1);
    EXPECT_EQ(admission(lower(kAlphaGuid)), -1);
    Lines listed = reply("qv_sv_BanList heron");
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front(),
              "1   " + lower(kHeronGuid) + " {0/-1} \"Blue Heron\" \"10.0.0.2:27960\" wall hack | demo of map 4");
    // Only the beginning is compared, because Alpha's record stands behind it.
    EXPECT_EQ(readFile(qvHome() + "qvbans.dat").compare(0, journal.size(), journal), 0) << "loading leaves the file";
}

TEST_F(Bans, LiftingABanTurnsItsLineAndLetsThePlayerIn) {
    start();
    // With this on, lifting a ban also changes its record in the file.
    reply("qv_sv_autoUpdBan 1");
    EXPECT_EQ(reply(std::string("qv_sv_BanGuid ") + kAlphaGuid + " Alpha 10.0.0.1 aim"),
              Lines{"Ban Added to Ban List"});
    std::string before = readFile(qvHome() + "qvbans.dat");
    // The ban was given in upper case and is lifted in lower case.
    EXPECT_EQ(reply(std::string("qv_sv_UnbanGuid ") + lower(kAlphaGuid)),
              (Lines{"Guid " + lower(kAlphaGuid) + " has been Unbanned",
                     "1 Ban Record Updated in " + qvHome() + "qvbans.dat"}));
    std::string after = readFile(qvHome() + "qvbans.dat");
    // The record is not removed: its first character becomes ";" and the rest stays, so the file
    // keeps its length.
    EXPECT_EQ(after, ";" + before.substr(1));
    EXPECT_EQ(admission(kAlphaGuid), 0);
}

TEST_F(Bans, ReservationsAreClaimedOnceAndExpire) {
    start();
    EXPECT_EQ(reply("QV_SV_RESERVE key1"), Lines{"Reservation added for [key1]"});
    // Drops the answer to the reserve command, so that the console can be compared as a whole
    // below.
    engine.console.clear();
    // Reserved as key1 and claimed as KEY1: case does not matter, but the second claim finds
    // nothing left.
    EXPECT_EQ(admission("WTQ: alpha beta KEY1"), 0);
    EXPECT_EQ(admission("WTQ: alpha beta KEY1"), 1);
    EXPECT_EQ(engine.console, (Lines{"WTQ Reservation Claimed: [alpha] [KEY1]", "WTQ Reservation Rejected: [alpha] [KEY1]"}));
    reply("QV_SV_RESERVE key2");
    // Nobody claimed key2, and after 121 seconds it is no longer honoured.
    testctl::advanceMs(121000);
    EXPECT_EQ(admission("WTQ: alpha beta key2"), 1);
}

TEST_F(Bans, APlayerFromABannedMaskIsDroppedAtConnect) {
    start();
    EXPECT_EQ(reply("QV_SV_BANMASK 10.0. \"Ten Net\" \"abuse\""), Lines{"Ban Added to Ban List"});
    join(2, {"Intruder", kAlphaGuid, "10.0.3.4:27960", ""});
    join(3, {"Guest", kHeronGuid, "10.1.0.1:27960", ""});
    // Clears the records before the frames in which the module notices the new players.
    engine.clearRecords();
    frames(4);
    EXPECT_TRUE(engine.consoleHas("Ban Mask Kicked 3 (#1:10.0.) 10.0.3.4:27960 Intruder"));
    EXPECT_TRUE(engine.consoleHas("New Connection (slot #4) 10.1.0.1:27960 Guest"));
    EXPECT_EQ(drops(), Lines{"2 Your IP Address or Subnet has been banned from this server by Quorvane Admin"});
    for (const auto& t : texts()) EXPECT_EQ(t.second.find("Intruder"), std::string::npos) << "no notice to anyone";

    // The 1 is the entry's number, shown as #1 in the kick message.
    reply("qv_sv_UnBan 1");
    join(2, {"Intruder", kAlphaGuid, "10.0.3.4:27961", ""});
    engine.clearRecords();
    frames(4);
    EXPECT_TRUE(drops().empty()) << "a lifted mask keeps out nobody";
    EXPECT_TRUE(engine.consoleHas("New Connection (slot #3) 10.0.3.4:27961 Intruder"));
}

TEST_F(Bans, AnyGuidAnOldClientReportsIsStillBannedAfterARestart) {
    // Each would trip a simple reader of the journal: blanks inside or at the end, a tab, a quote,
    // or a byte that does not print.
    const char* const guids[] = {"DEADBEEF CAFE", "tab\there", "\"quoted", "bell\x07byte", "tail\x7f", "ends blank "};
    for (const char* guid : guids) {
        SCOPED_TRACE(guid);
        join(0, {"Odd", guid, "10.0.0.9:27960", ""});
        start();
        lingerOnDrop();
        reply("qv_sv_Ban 1 odd guid");
        // Shows that the ban holds in memory, so a failure after the restart points to the
        // journal.
        EXPECT_EQ(admission(guid), -1);
        unload();
        load();
        frame();
        EXPECT_EQ(admission(guid), -1) << readFile(qvHome() + "qvbans.dat");
        // A reader that stopped at the first blank would have made this the key of the first GUID.
        EXPECT_EQ(admission("deadbeef"), 0) << "no shorter key stands for it";
        unload();
        // The next GUID must start without a journal, or older bans would be loaded with it.
        removeTree(qvHome());
    }
}

}  // namespace
