// The GUID query 'M': the GUID recomputed from the token the client sends
// again, under the session start's gates, and the check that removes a
// player whose GUID a kick or ban still keeps out.
#include "admin/name_locks.h"
#include "base/host_cache.h"
#include "base/keyed_table.h"
#include "base/service_hosts.h"
#include "ban_server.h"
#include "client_queries_fixture.h"
#include "interpose.h"
#include "supervision/ban_server.h"

namespace {

const char kGuidOfToken[] = "edd99a5bad8be120aa2df94a5a981f36";  // token "Token-42"
const char kGuidOfEmpty[] = "2762ee2b6be70b6fff2defbf5389c11c";  // no token at all
// Well formed with 32 digits but different from both computed values, so a kept GUID and a
// recomputed one can be told apart.
const char kOwnGuid[] = "0123456789abcdef0123456789abcdef";
const char kBanAddr[] = "192.0.2.7";

class GuidQueryTest : public ClientQueryTest {
protected:
    void SetUp() override {
        ClientQueryTest::SetUp();
        // The version lies above the gate at 996, so the GUID steps run unless a test lowers it.
        sv.clientVersion = 1072;
        sv.qv_sv_mod = 3;
    }
    void TearDown() override {
        keyedTablesRelease();
        tableFree(TrHostname);
        ClientQueryTest::TearDown();
    }
    // Slots count from 0 here but from 1 in the console lines, so the default slot 1 appears there
    // as "#2". The reference lets a test adjust the slot before it sends the query.
    stSvSlot& ann(int slot = 1) {
        stSvSlot& s = named(slot, "Ann");
        trf(s.guid, sizeof s.guid, "%s", kOwnGuid);
        return s;
    }
    int computedLines() const { return countLines("Player GUID Computed "); }
    // The ban server's stand-in registers the module, as its 'C' reply does.
    void registerWithBanServer(qvhost::BanServer& server) {
        // Only the ban server's host name resolves; other names get an empty answer.
        testctl::setResolver([](const std::string& host) { return host == QV_BAN_HOST ? kBanAddr : ""; });
        sv.sessionNumber = 4242;
        server.takeHello("G4242 357afe12");
        EXPECT_EQ(packet(-1, server.config()), 1);
        ASSERT_TRUE(sv.banToken[0]);
        // The traffic of the registration itself is flushed and forgotten, so that later checks
        // see only the queries a test provokes.
        flushAll();
        engine.sent.clear();
    }
    std::vector<std::string> banQueries(const qvhost::BanServer& server) {
        std::vector<std::string> guids;
        for (const auto& d : flushAll()) {
            qvhost::BanServer::Query q;
            if (d.slot < 0 && d.address == kBanAddr && d.port == QV_BAN_SERVER_PORT && server.readQuery(d.bytes, &q))
                guids.push_back(q.guid);
        }
        engine.sent.clear();
        return guids;
    }
};

TEST_F(GuidQueryTest, ChangedGuidIsLoggedOnceAndTheRestRunsEveryTime) {
    qvhost::BanServer server("00112233445566778899aabbccddeeff");
    registerWithBanServer(server);
    ann();
    // The three spellings must give one GUID: the token is taken without regard to case and ends
    // at the first blank, so the words after it play no part.
    for (const char* text : {"Token-42", "TOKEN-42", "token-42 and more words"}) {
        SCOPED_TRACE(text);
        engine.clearRecords();
        EXPECT_EQ(ask(1, std::string("M") + text), 1);
        EXPECT_STREQ(sv.slots[1].guid, kGuidOfToken);
        // The same slot is written under two numberings: slot 1 is 02 in the first cvar and 01 in
        // the second. Both are set on each query, even when the GUID did not change.
        EXPECT_EQ(calls("Cvar_Set"),
                  (std::vector<std::string>{std::string("guid_qv_02 ") + kGuidOfToken, std::string("guid_sv_01 ") + kGuidOfToken}));
        EXPECT_EQ(banQueries(server), std::vector<std::string>{kGuidOfToken});
        EXPECT_TRUE(textsTo(1).empty());
    }
    // Only the first changed the GUID.
    engine.clearRecords();
    ask(1, "MToken-42");
    EXPECT_EQ(computedLines(), 0);
    // Here the GUID does change, from the token's to NO_GUID, so a line is due again. Comparing
    // the whole console shows that it is the only one.
    ask(1, "Mnone");
    EXPECT_EQ(engine.console, std::vector<std::string>{"Player GUID Computed NO_GUID(-) (slot #2) 10.0.0.7:27960 Ann"});
}

// The GUID reported to the game may be anyone's, read from his guid cvar:
// the power it gave at the connection goes with a declared "none".
TEST_F(GuidQueryTest, DeclaringNoGuidDropsThePowerTheReportedGuidGave) {
    // The middle case matters most: the GUID is NO_GUID before and after, yet the power still
    // falls from 150 to the default of 2. The reset therefore cannot depend on a change of GUID.
    for (const char* before : {"?", "NO_GUID", kOwnGuid}) {
        SCOPED_TRACE(before);
        restart();
        sv.clientVersion = 1072;
        sv.qv_sv_PowerDef = 2;
        stSvSlot& s = ann();
        trf(s.guid, sizeof s.guid, "%s", before);
        s.power = 150;
        // The capital letter shows that the word "none" is recognised whatever its case.
        ask(1, "MNone");
        EXPECT_STREQ(s.guid, "NO_GUID");
        EXPECT_EQ(s.power, 2);
    }
}

TEST_F(GuidQueryTest, TheFirstChangeIsLoggedWithTheGuidStatus) {
    ann();
    // The brackets after the GUID hold the status, here a dash. Comparing the entire console also
    // proves that a single change writes a single line.
    ask(1, "MToken-42");
    EXPECT_EQ(engine.console, std::vector<std::string>{std::string("Player GUID Computed ") + kGuidOfToken +
                                                       "(-) (slot #2) 10.0.0.7:27960 Ann"});
}

// The version gate comes before the test for an empty query: client 995 with a bare "M" gets no
// "Empty GUID" line, while client 1072 does. Blanks after the letter are not empty in this sense;
// they count as an empty token, which has a GUID of its own.
TEST_F(GuidQueryTest, GatesOfTheGuidSteps) {
    // A LAN status, in either case, protects a GUID of 32 digits from being recomputed. NO_GUID,
    // or "?" in a slot still initialising, is replaced by the token's GUID all the same. Bots and
    // free slots are passed over, but spectators are treated like players.
    struct Case {
        const char* what;
        int32_t clientVersion;
        int32_t state;
        const char* status;
        const char* guid;
        const char* query;
        const char* guidAfter;
        const char* line;  // the one console line, or none
    } cases[] = {
        {"nothing after the letter", 1072, SLOT_OK, "-", kOwnGuid, "M", kOwnGuid, "Empty GUID (slot #2) OK   10.0.0.7:27960 Ann"},
        {"only blanks", 1072, SLOT_OK, "-", kOwnGuid, "M   ", kGuidOfEmpty, nullptr},
        {"client 995", 995, SLOT_OK, "-", kOwnGuid, "MToken-42", kOwnGuid, nullptr},
        {"client 995, empty", 995, SLOT_OK, "-", kOwnGuid, "M", kOwnGuid, nullptr},
        {"client 996", 996, SLOT_OK, "-", kOwnGuid, "MToken-42", kGuidOfToken, nullptr},
        {"LAN, 32 digits", 1072, SLOT_OK, "LAN", kOwnGuid, "MToken-42", kOwnGuid, nullptr},
        {"LAN, NO_GUID", 1072, SLOT_OK, "lan", "NO_GUID", "MToken-42", kGuidOfToken, nullptr},
        {"LAN, not yet known", 1072, SLOT_INIT, "LAN", "?", "MToken-42", kGuidOfToken, nullptr},
        {"a bot", 1072, SLOT_SBOT, "-", kOwnGuid, "MToken-42", kOwnGuid, nullptr},
        {"a free slot", 1072, SLOT_PRE, "-", kOwnGuid, "MToken-42", kOwnGuid, nullptr},
        {"a spectator", 1072, SLOT_SPEC, "-", kOwnGuid, "MToken-42", kGuidOfToken, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a restarted module, so the version and the settings have to be
        // given again before the slot is filled.
        restart();
        sv.clientVersion = c.clientVersion;
        sv.qv_sv_mod = 0;
        stSvSlot& s = ann();
        s.state = c.state;
        s.power = 7;
        trf(s.guidStatus, sizeof s.guidStatus, "%s", c.status);
        trf(s.guid, sizeof s.guid, "%s", c.guid);
        EXPECT_EQ(ask(1, c.query), 1);
        EXPECT_STREQ(s.guid, c.guidAfter);
        // Power belongs to the GUID it was granted to: the 7 survives only when the GUID stays the
        // same, and a recomputed GUID brings it back to the default.
        EXPECT_EQ(s.power, strcmp(c.guid, c.guidAfter) == 0 ? 7 : sv.qv_sv_PowerDef);
        std::vector<std::string> expected, others;
        if (c.line) expected.push_back(c.line);
        // The lines about computed GUIDs are set aside, 21 being the length of that prefix, and
        // are counted separately below. What remains must be the expected line or nothing at all.
        for (const auto& l : engine.console)
            if (l.compare(0, 21, "Player GUID Computed ") != 0) others.push_back(l);
        EXPECT_EQ(others, expected);
        EXPECT_EQ(computedLines(), strcmp(c.guid, c.guidAfter) == 0 ? 0 : 1);
        EXPECT_TRUE(textsTo(1).empty());
    }
}

TEST_F(GuidQueryTest, LockedNameWithAnotherGuidIsRemoved) {
    sv.ktHashNext = 1001;
    sv.ktNameLocks = multiIndexRegister("NameLocks", (int)sizeof(stSvNameLock));
    ASSERT_GE(sv.ktNameLocks, 0);
    stSvNameLock lock = {};
    trf(lock.name, sizeof lock.name, "%s", "Ann");
    // The lock holds a GUID that differs from the one the token gives, so the name matches while
    // the GUID does not.
    trf(lock.guid, sizeof lock.guid, "%s", "1234abcd");
    ASSERT_GE(multiIndexInsert(sv.ktNameLocks, &lock), 0);
    ann();
    ask(1, "MToken-42");
    // The message names the GUID of the token, not the one the slot began with, so the lock is
    // checked after the recomputation.
    EXPECT_TRUE(engine.consoleHas(std::string("Locked Player Name Detected with Non-Matching GUID (slot# 2) ") +
                                  kGuidOfToken + " Ann"));
    EXPECT_EQ(calls("DropClient").size(), 1u);
}

// What remains is the kick's length less the minutes passed: 5 - 2 gives "3 minutes", 5 - 4 gives
// the singular "1 minute", and 5 - 6 means it has run out. A length of 0 never runs out and gives
// the permanent text.
TEST_F(GuidQueryTest, KickOrBanStillRunningRemovesThePlayerForWhatIsLeft) {
    struct Case {
        const char* what;
        const char* address;
        int banMinutes;  // 0: a ban
        int minutesAgo;
        bool lifted;
        // The drop text begins with the slot counted from 0, while the console line shows the same
        // slot as (2).
        const char* drop;  // the engine's DropClient text, or none
        const char* line;
    } cases[] = {
        {"a ban of the GUID the token gives", "10.0.0.7:27960", 0, 0, false,
         "1 You have been permanently banned from this Game Server via Quorvane ... Prior Kick/Ban",
         "Kick/Ban Command Issued (Prior Kick/Ban) for (2) Ann"},
        {"3 minutes left, from 127.0.0.1", "127.0.0.1:27960", 5, 2, false,
         "1 You have been kicked via Quorvane (for 3 minutes) ... Prior Kick/Ban",
         "Kick Command Issued (Prior Kick/Ban) for (2) Ann"},
        {"1 minute left", "10.0.0.7:27960", 5, 4, false, "1 You have been kicked via Quorvane (for 1 minute) ... Prior Kick/Ban",
         "Kick Command Issued (Prior Kick/Ban) for (2) Ann"},
        {"loopback is spared", "loopback", 0, 0, false, nullptr, nullptr},
        {"localhost is spared", "LocalHost", 0, 0, false, nullptr, nullptr},
        {"a lifted ban", "10.0.0.7:27960", 0, 0, true, nullptr, nullptr},
        {"a kick that ran out", "10.0.0.7:27960", 5, 6, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        // The list is emptied for each case, so that a record from an earlier one cannot remove
        // the player.
        banListEmpty();
        sv.clientVersion = 1072;
        // The record carries another name and another address, so only the GUID can connect it
        // with the player in the slot.
        ASSERT_GE(addBanRecord(kGuidOfToken, "Bob", "10.1.1.1:27960", "cheating", c.banMinutes), 0);
        // A lifted ban stays in the list with its flag set, so finding the GUID alone must not be
        // enough to remove the player.
        if (c.lifted) banList.bans[banFind(kGuidOfToken)].unbanned = 1;
        // The clock moves after the record is added, which makes the record the given number of
        // minutes old when the query arrives.
        testctl::advanceMs(c.minutesAgo * 60000L);
        stSvSlot& s = ann();
        trf(s.address, sizeof s.address, "%s", c.address);
        ask(1, "MToken-42");
        auto drops = calls("DropClient");
        if (!c.drop) {
            EXPECT_TRUE(drops.empty());
            EXPECT_EQ(countLines("Kick"), 0);
            // A spared player leaves no trace: neither a kick line nor a note about an ignored
            // command, so the check has to stop before a command is issued.
            EXPECT_EQ(countLines("Ignored Command"), 0);
            continue;
        }
        EXPECT_EQ(drops, std::vector<std::string>{c.drop});
        EXPECT_TRUE(engine.consoleHas(c.line)) << ::testing::PrintToString(engine.console);
        // The ban list is left as it was.
        EXPECT_EQ(banList.count, 1);
    }
}

TEST_F(GuidQueryTest, CheckRunsWhenTheGatesSkipTheGuidSteps) {
    // The ban is on the GUID already in the slot, which client 995 keeps because the token is
    // ignored. A return at the version gate would skip the check and leave the player connected.
    ASSERT_GE(addBanRecord(kOwnGuid, "Ann", "10.0.0.7:27960", "cheating", 0), 0);
    sv.clientVersion = 995;
    ann();
    ask(1, "MToken-42");
    EXPECT_STREQ(sv.slots[1].guid, kOwnGuid);
    EXPECT_EQ(calls("DropClient").size(), 1u);
}

}  // namespace
