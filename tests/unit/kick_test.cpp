/*
 * Runs admin kick and ban commands against one player in a chosen slot state and checks what
 * follows: console lines, the drop, texts to players, the list entry and, for bans, the journal.
 * Two tables of cases hold the outcomes. Each row starts from an empty list and cleared engine
 * records, so rows don't depend on one another. Further tests call the removal step directly and
 * check address masks against a newly arrived player. Command lines and console output count slots
 * from 1, while the fixture calls, drops and texts use the index from 0.
 */
#include "admin/kick.h"
#include "ban_fixture.h"
#include "base/clock.h"
#include "supervision/ban_masks.h"

namespace {

using Texts = std::vector<std::pair<int, std::string>>;
using Lines = std::vector<std::string>;

const char kGuid[] = "0123456789abcdef0123456789abcdef";

class Kick : public BanTest {
protected:
    // The base set-up has to run first. The second player is a bystander: texts that reach both
    // index 0 and index 2 are broadcasts, and texts that reach only index 2 are private to the
    // target.
    void SetUp() override {
        BanTest::SetUp();
        player(0, "Other", "ffffffffffffffffffffffffffffffff", "10.0.0.1:27960", SLOT_OK);
    }
    // The player in slot #3, the one every case aims at.
    void target(const char* address, int state, const char* guidText = kGuid, const char* name = "Target") {
        // Index 2 is the slot that the command lines call 3. The call runs again for each row, so
        // a player dropped by the row before is put back with the address, state and GUID of the
        // new row.
        player(2, name, guidText, address, state);
    }
};

// One row of a table: the player as he stands before the command, the command itself, and
// everything it must leave behind. Both big tests use it, so a new field has to be filled in for
// kicks and bans alike.
struct KickCase {
    const char* what;
    const char* address;
    int state;
    const char* guid;
    int priorMinutes;  // an entry for the GUID before the line: -2 none, 0 a ban, above 0 a kick
    std::string line;
    Lines console;
    // Slot index, a space, then the message shown to the player; slot #3 therefore starts with 2.
    std::string drop;  // "" = not dropped
    // Slot index and text, compared in order. The first letter is part of the text: in these
    // tables the A texts go to both players and the T text to the target alone.
    Texts texts;
    // A new ban reads back as -1 and a ban laid over a running kick as 0, so the marker for no
    // entry must lie below both. The -2 is supplied by the check itself when banFind gives a
    // negative index.
    int entryMinutes;  // of the GUID's entry afterwards: -2 none
};

// The target's name with its quotes, as the notices print it. It must match the default name in
// target().
const std::string kRemoved = "\"Target\"";

TEST_F(Kick, EveryKickFormOutcome) {
    // The mark starts with its own space. A reason cut at the bar keeps its trailing space too, so
    // "camping | seen twice" shows two spaces before the bracket, and a kick without a reason
    // shows only the mark.
    const std::string adm = " [Admin Decision]";
    // Some rows fix the order of the checks: a host who is also a spectator gets the host refusal,
    // and a free slot fails early with minutes but reaches the address check with 0. A word in
    // place of the minutes counts as 0 and leaves no entry. The huge number comes down to 35791,
    // since 35791 * 60000 ms = 2147460000 still fits a signed 32-bit int and one minute more does
    // not.
    KickCase cases[] = {
        {"a kick by slot", "10.0.0.3:27960", SLOT_OK, kGuid, -2, "qv_sv_Kick 3 5 camping | seen twice",
         {"Kick Command Issued (camping " + adm + ") for (3) Target"},
         "2 You have been kicked via Quorvane (for 5 minutes) ... camping " + adm,
         {{0, "ARemoving " + kRemoved + " (5 minutes) camping " + adm},
          {2, "ARemoving " + kRemoved + " (5 minutes) camping " + adm},
          {2, "Tcamping " + adm}},
         5},
        {"a kick by name part for the default minutes", "10.0.0.3:27960", SLOT_INIT, kGuid, -2, "qv_sv_Kick TARG",
         {"Matched: Target (slot #3)", "Kick Command Issued (" + adm + ") for (3) Target"},
         "2 You have been kicked via Quorvane (for 2 minutes) ... " + adm,
         {{0, "ARemoving " + kRemoved + " (2 minutes) " + adm},
          {2, "ARemoving " + kRemoved + " (2 minutes) " + adm},
          {2, "T" + adm}},
         2},
        {"one minute", "10.0.0.3:1", SLOT_UPDT, kGuid, -2, "qv_sv_Kick 3 1 x",
         {"Kick Command Issued (x" + adm + ") for (3) Target"},
         "2 You have been kicked via Quorvane (for 1 minute) ... x" + adm,
         {{0, "ARemoving " + kRemoved + " (1 minute) x" + adm},
          {2, "ARemoving " + kRemoved + " (1 minute) x" + adm},
          {2, "Tx" + adm}},
         1},
        {"a word for minutes", "10.0.0.3:1", SLOT_OK, kGuid, -2, "qv_sv_Kick 3 camping spotted",
         {"Kick Command Issued (spotted" + adm + ") for (3) Target"},
         "2 You have been kicked via Quorvane (for 0 minutes) ... spotted" + adm,
         {{0, "ARemoving " + kRemoved + " (0 minutes) spotted" + adm},
          {2, "ARemoving " + kRemoved + " (0 minutes) spotted" + adm},
          {2, "Tspotted" + adm}},
         -2},
        {"minutes past what the clock times", "10.0.0.3:1", SLOT_OK, kGuid, -2, "qv_sv_Kick 3 99999999999 r",
         {"Kick Command Issued (r" + adm + ") for (3) Target"},
         "2 You have been kicked via Quorvane (for 35791 minutes) ... r" + adm,
         {{0, "ARemoving " + kRemoved + " (35791 minutes) r" + adm},
          {2, "ARemoving " + kRemoved + " (35791 minutes) r" + adm},
          {2, "Tr" + adm}},
         35791},
        {"a GUID not yet known", "10.0.0.3:1", SLOT_INIT, "?", -2, "qv_sv_Kick 3 5 r",
         {"Kick Command Issued (r" + adm + ") for (3) Target"},
         "2 You have been kicked via Quorvane (for 5 minutes) ... r" + adm,
         {{0, "ARemoving " + kRemoved + " (5 minutes) r" + adm},
          {2, "ARemoving " + kRemoved + " (5 minutes) r" + adm},
          {2, "Tr" + adm}},
         -2},
        {"no GUID of his own", "10.0.0.3:1", SLOT_OK, "NO_GUID", -2, "qv_sv_Kick 3 5 r",
         {"Kick Command Issued (r" + adm + ") for (3) Target"},
         "2 You have been kicked via Quorvane (for 5 minutes) ... r" + adm,
         {{0, "ARemoving " + kRemoved + " (5 minutes) r" + adm},
          {2, "ARemoving " + kRemoved + " (5 minutes) r" + adm},
          {2, "Tr" + adm}},
         -2},
        {"a banned GUID", "10.0.0.3:1", SLOT_OK, kGuid, 0, "qv_sv_Kick 3 5 r", {"Kick Failed for (slot #3) Target"}, "",
         {}, -1},
        {"a spectator for minutes", "10.0.0.3:1", SLOT_SPEC, kGuid, -2, "qv_sv_Kick 3 5 r",
         {"Kick Failed for (slot #3) Target"}, "", {}, -2},
        {"a spectator for 0 minutes", "10.0.0.3:1", SLOT_SPEC, kGuid, -2, "qv_sv_Kick 3 0 r",
         {"Kick Command Issued (r" + adm + ") for (3) Target"},
         "2 You have been kicked via Quorvane (for 0 minutes) ... r" + adm,
         {{0, "ARemoving " + kRemoved + " (0 minutes) r" + adm},
          {2, "ARemoving " + kRemoved + " (0 minutes) r" + adm},
          {2, "Tr" + adm}},
         -2},
        {"a bot for 0 minutes", "bot", SLOT_SBOT, "", -2, "qv_sv_Kick 3 0", {}, "", {}, -2},
        {"a bot for minutes", "Bot3", SLOT_SBOT, "", -2, "qv_sv_Kick 3 5", {"Kick Failed for (slot #3) Target"}, "",
         {}, -2},
        {"the server host", "loopback", SLOT_OK, kGuid, -2, "qv_sv_Kick 3 10 r",
         {"Kick Command Ignored (Server Host) for 3 Target"}, "",
         {{0, "AKicking Disabled for Server Host Players " + kRemoved + " (10 minutes)"},
          {2, "AKicking Disabled for Server Host Players " + kRemoved + " (10 minutes)"}},
         -2},
        {"the server host by address", "127.0.0.1:27960", SLOT_OK, kGuid, -2, "qv_sv_Kick 3 1 r",
         {"Kick Command Ignored (Server Host) for 3 Target"}, "",
         {{0, "AKicking Disabled for Server Host Players " + kRemoved + " (1 minute)"},
          {2, "AKicking Disabled for Server Host Players " + kRemoved + " (1 minute)"}},
         -2},
        {"the server host as a spectator", "127.0.0.1:27960", SLOT_SPEC, kGuid, -2, "qv_sv_Kick 3 5 r",
         {"Kick Command Ignored (Server Host) for 3 Target"}, "",
         {{0, "AKicking Disabled for Server Host Players " + kRemoved + " (5 minutes)"},
          {2, "AKicking Disabled for Server Host Players " + kRemoved + " (5 minutes)"}},
         -2},
        {"a free slot for 0 minutes", "", SLOT_PRE, "", -2, "qv_sv_Kick 3 0 r",
         {"Ignored Command to kick player in slot# 3 (r" + adm + ") ... Missing IP Address"}, "", {}, -2},
        {"a free slot for minutes", "", SLOT_PRE, "", -2, "qv_sv_Kick 3 5 r", {"Kick Failed for (slot #3) Target"}, "",
         {}, -2},
        {"a host name", "server.example:1", SLOT_OK, kGuid, -2, "qv_sv_Kick 3 0 r",
         {"Ignored Command to kick player in slot# 3 (r" + adm + ") ... Missing IP Address"}, "", {}, -2},
        {"nobody", "10.0.0.3:1", SLOT_OK, kGuid, -2, "qv_sv_Kick nobody 5", {"Invalid Player Specified: nobody"}, "", {},
         -2},
    };
    // SetUp runs once for the whole test, not per row, so the loop must clear the list and the
    // engine's records itself. Otherwise an entry from one row would decide the outcome of the
    // next.
    for (const KickCase& c : cases) {
        SCOPED_TRACE(c.what);
        banListEmpty();
        engine.clearRecords();
        target(c.address, c.state, c.guid);
        // The earlier entry is made under kGuid, not c.guid, so a row that asks for one must also
        // give its player kGuid.
        if (c.priorMinutes > -2) addBanRecord(kGuid, "Old", "1.1.1.1", "old", c.priorMinutes);
        EXPECT_EQ(run(c.line), c.console);
        EXPECT_EQ(dropTexts(), c.drop.empty() ? Lines{} : Lines{c.drop});
        EXPECT_EQ(sentTexts(), c.texts);
        int e = banFind(c.guid);
        EXPECT_EQ(e >= 0 ? ban(e).minutes : -2, c.entryMinutes);
        // A search by the player's own GUID would miss an entry filed under some other key. When
        // the row starts without an entry and expects none, the whole list must therefore be
        // empty.
        if (c.priorMinutes == -2 && c.entryMinutes == -2) {
            EXPECT_EQ(banList.count, 0) << "an entry of another kind";
        }
    }
}

// The players see the reason only up to the bar, but the entry keeps the private note after it,
// along with the quoted name and address and without the decision mark.
TEST_F(Kick, TheKickEntryKeepsTheWholeReasonAndTheTime) {
    target("10.0.0.3:27960", SLOT_OK);
    run("qv_sv_Kick 3 5 camping | seen twice");
    // Stops the test here if there is no entry, because the lines below read entry 0.
    ASSERT_EQ(banList.count, 1);
    EXPECT_STREQ(ban(0).key, kGuid);
    EXPECT_EQ(banText(0), "\"Target\" \"10.0.0.3:27960\" camping | seen twice");
    EXPECT_EQ(ban(0).time, localClockMs());
    EXPECT_EQ(banFile(), "") << "kicks are not journalled";
}

TEST_F(Kick, EveryBanFormOutcome) {
    // Longer than the 255 characters that the messages keep, so the cut shows.
    const std::string longReason(300, 'r');
    // A player whose GUID text others share is removed without a record.
    auto unrecorded = [](const char* what, const char* guid) {
        // The player is still dropped and the same five texts go out as for a recorded ban. Only
        // the entry is absent, and an extra console line ahead of the usual one says why.
        return KickCase{what, "10.0.0.3:27960", SLOT_OK, guid, -2, "qv_sv_Ban 3 r",
                        {"No Ban Record for (slot #3) Target: no GUID of his own",
                         "Kick/Ban Command Issued (r) for (3) Target"},
                        "2 You have been permanently banned from this Game Server via Quorvane ... r",
                        {{0, "ABanning " + kRemoved + " r"},
                         {2, "ABanning " + kRemoved + " r"},
                         {0, "ARemoving " + kRemoved + " (r)"},
                         {2, "ARemoving " + kRemoved + " (r)"},
                         {2, "Tr"}},
                        -2};
    };
    // Bans carry no decision mark. For the long reason, the drop and removal texts keep 255
    // characters of it, but the ban notice is limited to 255 as a whole: the letter A, "Banning",
    // the quoted name and two spaces take 1 + 7 + 8 + 2 = 18, which leaves 237 for the reason.
    KickCase cases[] = {
        {"a ban", "10.0.0.3:27960", SLOT_OK, kGuid, -2, "qv_sv_Ban 3 aimbot | logs of 12 May",
         {"Kick/Ban Command Issued (aimbot ) for (3) Target"},
         "2 You have been permanently banned from this Game Server via Quorvane ... aimbot ",
         {{0, "ABanning " + kRemoved + " aimbot "},
          {2, "ABanning " + kRemoved + " aimbot "},
          {0, "ARemoving " + kRemoved + " (aimbot )"},
          {2, "ARemoving " + kRemoved + " (aimbot )"},
          {2, "Taimbot "}},
         -1},
        {"a ban of a running kick", "10.0.0.3:27960", SLOT_INIT, kGuid, 10, "qv_sv_Ban targ",
         {"Matched: Target (slot #3)", "Kick/Ban Command Issued () for (3) Target"},
         "2 You have been permanently banned from this Game Server via Quorvane ... ",
         {{0, "ABanning " + kRemoved + " "},
          {2, "ABanning " + kRemoved + " "},
          {0, "ARemoving " + kRemoved + " ()"},
          {2, "ARemoving " + kRemoved + " ()"},
          {2, "T"}},
         0},
        {"a long reason", "10.0.0.3:27960", SLOT_OK, kGuid, -2, "qv_sv_Ban 3 " + longReason,
         {"Kick/Ban Command Issued (" + longReason.substr(0, 255) + ") for (3) Target"},
         "2 You have been permanently banned from this Game Server via Quorvane ... " + longReason.substr(0, 255),
         {{0, "ABanning " + kRemoved + " " + longReason.substr(0, 255 - 18)},
          {2, "ABanning " + kRemoved + " " + longReason.substr(0, 255 - 18)},
          {0, "ARemoving " + kRemoved + " (" + longReason.substr(0, 255) + ")"},
          {2, "ARemoving " + kRemoved + " (" + longReason.substr(0, 255) + ")"},
          {2, "T" + longReason.substr(0, 255)}},
         -1},
        unrecorded("a GUID not yet known", ""),
        unrecorded("a declared NO_GUID", "no_guid"),
        {"a banned player", "10.0.0.3:27960", SLOT_OK, kGuid, 0, "qv_sv_Ban 3 again",
         {"Ban Failed for (slot #3) Target"}, "", {}, -1},
        {"a spectator", "10.0.0.3:27960", SLOT_SPEC, kGuid, -2, "qv_sv_Ban 3 r", {"Ban Failed for (slot #3) Target"},
         "", {}, -2},
        {"a bot", "bot", SLOT_SBOT, "", -2, "qv_sv_Ban 3 r", {"Ban Failed for (slot #3) Target"}, "", {}, -2},
        {"the server host", "localhost", SLOT_OK, kGuid, -2, "qv_sv_Ban 3 r",
         {"Ban Command Ignored (Server Host) for 3 Target"}, "",
         {{0, "ABanning Disabled for Server Host Players " + kRemoved},
          {2, "ABanning Disabled for Server Host Players " + kRemoved}},
         -2},
    };
    for (const KickCase& c : cases) {
        SCOPED_TRACE(c.what);
        banListEmpty();
        engine.clearRecords();
        // Each row starts without a journal, so lines from earlier rows can't pile up.
        unlink(banFilePath().c_str());
        target(c.address, c.state, c.guid);
        if (c.priorMinutes > -2) addBanRecord(kGuid, "Old", "1.1.1.1", "old", c.priorMinutes);
        // Read after the earlier entry is added, so that only growth caused by the command itself
        // counts.
        std::string before = banFile();
        EXPECT_EQ(run(c.line), c.console);
        EXPECT_EQ(dropTexts(), c.drop.empty() ? Lines{} : Lines{c.drop});
        EXPECT_EQ(sentTexts(), c.texts);
        int e = banFind(c.guid);
        EXPECT_EQ(e >= 0 ? ban(e).minutes : -2, c.entryMinutes);
        // Checked in both directions: a refused ban must not write a line, nor may the removal of
        // a player whose GUID text is shared, although he is dropped.
        bool journalled = !c.drop.empty() && !guidIsShared(c.guid);
        EXPECT_EQ(banFile().size() > before.size(), journalled);
    }
}

TEST_F(Kick, TheBanLineKeepsThePrivateNoteAndTheWholeReason) {
    target("10.0.0.3:27960", SLOT_OK);
    // 9 + 300 = 309 characters, past the 255 that messages keep. The journal line below must still
    // hold them all, including the part after the bar.
    const std::string reason = "aimbot | " + std::string(300, 'n');
    run("qv_sv_Ban 3 " + reason);
    EXPECT_EQ(banFile(), "[06.01.2026 12:00:00] " + std::string(kGuid) + " \"Target\" \"10.0.0.3:27960\" " + reason +
                             "\r\n\r\n");
    // The bar and the note behind it are for the admins only, so neither the texts nor the drop
    // message may contain a bar.
    for (const auto& t : sentTexts()) EXPECT_EQ(t.second.find('|'), std::string::npos) << t.second;
    for (const auto& d : dropTexts()) EXPECT_EQ(d.find('|'), std::string::npos) << d;
}

TEST_F(Kick, RemovingWithoutANumericAddressOnlySaysWhy) {
    // The special names match whatever their case and are echoed as written, so LoopBack stays
    // LoopBack. They must match in full: bot7 is not bot and is reported as a missing address, as
    // is an address whose first number is 0.
    struct Case {
        const char* address;
        std::string line;
    } cases[] = {
        {"bot", "Ignored Command to kick player in slot# 3 (Prior Kick/Ban) ... (bot)"},
        {"LoopBack", "Ignored Command to kick player in slot# 3 (Prior Kick/Ban) ... (LoopBack)"},
        {"localhost", "Ignored Command to kick player in slot# 3 (Prior Kick/Ban) ... (localhost)"},
        {"bot7", "Ignored Command to kick player in slot# 3 (Prior Kick/Ban) ... Missing IP Address"},
        {"0.1.2.3:4", "Ignored Command to kick player in slot# 3 (Prior Kick/Ban) ... Missing IP Address"},
    };
    for (const auto& c : cases) {
        engine.clearRecords();
        target(c.address, SLOT_OK);
        removePlayer(game, 2, -1, "Prior Kick/Ban");
        EXPECT_EQ(engine.console, Lines{c.line});
        EXPECT_TRUE(dropTexts().empty());
        EXPECT_TRUE(sentTexts().empty());
    }
    // Indexes just outside the slots on either side must be turned away without dropping anyone.
    removePlayer(game, 64, 1, "x");
    removePlayer(game, -1, 1, "x");
    EXPECT_TRUE(dropTexts().empty());
}

using BanMask = BanTest;

TEST_F(BanMask, AMaskedAddressIsDroppedWithABareNotice) {
    // The GUID ban takes number 1, so the masks become 2 and 3. The console line below names #2,
    // which shows that the first matching mask in list order wins even though the wider 10. also
    // fits 10.0.7.7.
    run("qv_sv_BanGuid " + std::string(kGuid) + " Someone 1.1.1.1 r");
    run("QV_SV_BANMASK 10.0. \"Ten Net\" abuse");
    run("QV_SV_BANMASK 10. Wider r");
    player(3, "Newcomer", "?", "10.0.7.7:27960");
    engine.clearRecords();
    EXPECT_TRUE(banMaskKick(game, 3, "Newcomer"));
    EXPECT_EQ(engine.console, Lines{"Ban Mask Kicked 4 (#2:10.0.) 10.0.7.7:27960 Newcomer"});
    EXPECT_EQ(dropTexts(), Lines{"3 Your IP Address or Subnet has been banned from this server by Quorvane Admin"});
    // The bare notice is queued to the player, whose record is then reset.
    const stSvOutPacket* queued = tableGet<stSvOutPacket>(outboundQueue, outReadIndex);
    // 8 bytes ahead of the text, then the letter T and its closing zero: 8 + 2 = 10. The notice
    // has no wording of its own.
    ASSERT_EQ(queued->payloadLength, 10);
    EXPECT_EQ(queued->toSlotOrPort, 3);
    EXPECT_EQ(std::string((const char*)queued->payload, 4), "QV_P");
    // The explicit length 2 keeps the zero byte in the comparison; built from the literal alone,
    // the string would end before it.
    EXPECT_EQ(std::string((const char*)queued->payload + 8, 2), std::string("T\0", 2));
    EXPECT_EQ(sv.slots[3].address[0], 0);
    EXPECT_STREQ(sv.slots[3].guid, "?");
    EXPECT_EQ(banList.count, 3) << "no record is made or changed";

    struct Case {
        const char* address;
        bool kicked;
    } cases[] = {{"10.9.9.9:1", true}, {"10.200.0.1:1", true}, {"100.0.0.1:1", false}, {"11.0.0.1:1", false}, {"192.168.0.1:5", false}};
    for (const Case& c : cases) {
        // A kick resets the slot, so the player has to be set up again before each check.
        player(3, "Newcomer", "?", c.address);
        EXPECT_EQ(banMaskKick(game, 3, "Newcomer"), c.kicked) << c.address;
    }
    run("qv_sv_UnBan 3");
    player(3, "Newcomer", "?", "10.9.9.9:1");
    EXPECT_FALSE(banMaskKick(game, 3, "Newcomer")) << "a lifted mask keeps out nobody";
    banListEmpty();
    EXPECT_FALSE(banMaskKick(game, 3, "Newcomer"));
}

}  // namespace
