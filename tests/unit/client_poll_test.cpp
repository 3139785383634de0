#include <string.h>

#include "supervision/client_poll.h"
#include "supervision_fixture.h"

namespace {

class ClientPoll : public SupervisionTest {
protected:
    // Uses the test clock, which stands still between calls to testctl::advanceMs. Two polls in a
    // row therefore run at the same millisecond.
    void poll() { sv_checkClientStatus(game, localClockMs()); }
};

TEST_F(ClientPoll, ConnectAndDepartureAsThePollSeesThem) {
    connect(2, "^1Red^7Fox", "ABCDEF0123456789ABCDEF0123456789", "10.0.0.5:27960");
    // Set before the first poll to show that a new connection leaves it alone. It is still there
    // after the second poll and is emptied only by the departure.
    strcpy(sv.confirmedAddr[2], "10.0.0.5");
    poll();
    EXPECT_EQ(engine.console, std::vector<std::string>{"New Connection (slot #3) 10.0.0.5:27960 ^1Red^7Fox"});
    // A reference, so the expectations after the later polls read the updated record and not a
    // copy of this moment.
    const stSvSlot& s = sv.slots[2];
    EXPECT_EQ(s.state, SLOT_INIT);
    EXPECT_EQ(s.stateMs, localClockMs());
    EXPECT_EQ(s.patternMark, 3);
    EXPECT_STREQ(s.address, "10.0.0.5:27960");
    EXPECT_STREQ(s.name, "^1Red^7Fox");
    EXPECT_STREQ(s.guidStatus, "-");
    EXPECT_EQ(s.power, sv.qv_sv_PowerDef);
    EXPECT_EQ(sv.playersConnected, 1);

    testctl::advanceMs(1000);
    poll();
    EXPECT_EQ(countLines("New Connection"), 1) << "a player already seen is no new connection";
    EXPECT_STREQ(sv.confirmedAddr[2], "10.0.0.5");

    // Only the engine's side changes here. The slot record stays as it was until the next poll
    // notices that the player is gone.
    engine.disconnect(2);
    poll();
    EXPECT_EQ(engine.console.size(), 1u) << "a departure prints nothing";
    EXPECT_EQ(s.state, SLOT_PRE);
    EXPECT_STREQ(s.address, "");
    EXPECT_STREQ(s.guid, "?");
    EXPECT_STREQ(sv.confirmedAddr[2], "");
    EXPECT_EQ(sv.playersConnected, 0);
}

TEST_F(ClientPoll, SameAddressBetweenPollsIsTheSameConnection) {
    connect(0, "Alpha", "", "1.2.3.4:5000");
    poll();
    // A marker value: a new connection sets packetsIn back to 0, so a surviving 9 proves that the
    // record was kept.
    sv.slots[0].packetsIn = 9;
    engine.disconnect(0);
    connect(0, "Omega", "", "1.2.3.4:5000");
    poll();
    EXPECT_EQ(countLines("New Connection"), 1);
    EXPECT_EQ(sv.slots[0].packetsIn, 9) << "the record was not reset";

    engine.client(0).address = "1.2.3.4:5001";
    poll();
    EXPECT_EQ(engine.console.back(), "New Connection (slot #1) 1.2.3.4:5001 Omega");
    EXPECT_EQ(sv.slots[0].packetsIn, 0) << "another port is another player";
}

// Covers the first slot, one in the middle and the last. Lines come in slot order and count slots
// from 1, so index 63 is printed as #64.
TEST_F(ClientPoll, EveryPlayerPresentIsNewAtTheFirstPoll) {
    connect(0, "A", "", "1.1.1.1:1");
    connect(7, "B", "", "2.2.2.2:2");
    connect(63, "C", "", "3.3.3.3:3");
    poll();
    EXPECT_EQ(engine.console, (std::vector<std::string>{"New Connection (slot #1) 1.1.1.1:1 A",
                                                        "New Connection (slot #8) 2.2.2.2:2 B",
                                                        "New Connection (slot #64) 3.3.3.3:3 C"}));
    EXPECT_EQ(sv.playersConnected, 3);
}

TEST_F(ClientPoll, LanStatus) {
    struct Case {
        const char* mask;
        const char* address;
        const char* status;
    } cases[] = {
        {"", "loopback", "LAN"},         {"", "LocalHost", "LAN"},           {"", "192.168.1.5:27960", "-"},
        {"", "10.0.0.1:1", "-"},         {"192.168.", "192.168.1.5:1", "LAN"}, {"192.168.", "192.168.200.9:65000", "LAN"},
        {"192.168.", "192.169.0.1:1", "-"}, {"192.168.", "loopback", "LAN"}, {"LOOP", "loopback", "LAN"},
    };
    for (const Case& c : cases) {
        // The last two cases both come from loopback. Without a fresh state the second would count
        // as the same connection and would not test its own mask.
        freshState();
        sv.enabled = 1;
        strcpy(sv.qv_sv_lanmask, c.mask);
        connect(0, "P", "", c.address);
        poll();
        EXPECT_STREQ(sv.slots[0].guidStatus, c.status) << "mask '" << c.mask << "' address " << c.address;
    }
}

// An address beginning with bot or ai, in any letter case, marks a player run by the game. Such a
// slot gets its own state, no console line and no place in the player count.
TEST_F(ClientPoll, GameControlledPlayersAreBotsAndNotCounted) {
    sv.qv_sv_mod = 3;
    const char* addresses[] = {"bot", "BOT12", "Ai3", "aI"};
    // The bots are given the GUID ABC on purpose: their slots must end up with an empty one all
    // the same.
    for (int i = 0; i < 4; ++i) connect(i, "Bot", "ABC", addresses[i]);
    connect(4, "Human", "ABC", "5.6.7.8:9");
    poll();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sv.slots[i].state, SLOT_SBOT) << addresses[i];
        EXPECT_STREQ(sv.slots[i].guid, "") << addresses[i];
    }
    EXPECT_EQ(engine.console, std::vector<std::string>{"New Connection (slot #5) 5.6.7.8:9 Human"});
    EXPECT_EQ(sv.playersConnected, 1);
    std::vector<std::string> sets = cvarSets();
    // Guards the two index reads below. Each record is the cvar name, a blank and the value, so
    // the trailing blank means that the cvar was set to nothing.
    ASSERT_GE(sets.size(), 2u);
    EXPECT_EQ(sets[0], "guid_qv_01 ");
    EXPECT_EQ(sets[1], "guid_sv_00 ");
}

// Bit 1 of the setting writes the guid_qv cvar and bit 2 the guid_sv cvar. With 3, connecting sets
// both and leaving sets both to EmptySlot, four sets in all. The GUID is written in lower case.
TEST_F(ClientPoll, GuidCvarsFollowQvSvMod) {
    // Slot 5 as users count it: guid_qv_05 and guid_sv_04.
    struct Case {
        int mod;
        std::vector<std::string> sets;
    } cases[] = {
        {0, {}},
        {1, {"guid_qv_05 0123abcd", "guid_qv_05 EmptySlot"}},
        {2, {"guid_sv_04 0123abcd", "guid_sv_04 EmptySlot"}},
        {3, {"guid_qv_05 0123abcd", "guid_sv_04 0123abcd", "guid_qv_05 EmptySlot", "guid_sv_04 EmptySlot"}},
    };
    for (const Case& c : cases) {
        freshState();
        sv.enabled = 1;
        engine.clearRecords();
        sv.qv_sv_mod = c.mod;
        connect(4, "Five", "0123ABCD", "9.9.9.9:9");
        poll();
        engine.disconnect(4);
        poll();
        poll();  // a slot already free changes nothing
        EXPECT_EQ(cvarSets(), c.sets) << "qv_sv_mod " << c.mod;
    }
}

// The limit lies between 995 and 996. Up to 995 the engine's GUID is taken, lowered to small
// letters and published. From 996 on the slot keeps "?" and no cvar is set.
TEST_F(ClientPoll, OldClientsTakeTheGamesGuid) {
    struct Case {
        int clientVersion;
        const char* guid;
        std::vector<std::string> sets;
    } cases[] = {
        {0, "0123456789abcdef0123456789abcdef", {"guid_qv_01 0123456789abcdef0123456789abcdef",
                                                "guid_sv_00 0123456789abcdef0123456789abcdef"}},
        {995, "0123456789abcdef0123456789abcdef", {"guid_qv_01 0123456789abcdef0123456789abcdef",
                                                  "guid_sv_00 0123456789abcdef0123456789abcdef"}},
        {996, "?", {}},
        {1072, "?", {}},
    };
    for (const Case& c : cases) {
        freshState();
        sv.enabled = 1;
        engine.clearRecords();
        sv.qv_sv_mod = 3;
        sv.clientVersion = c.clientVersion;
        connect(0, "P", "0123456789ABCDEF0123456789abcdef", "4.4.4.4:4");
        poll();
        EXPECT_STREQ(sv.slots[0].guid, c.guid) << c.clientVersion;
        EXPECT_EQ(cvarSets(), c.sets) << c.clientVersion;
    }
}

TEST_F(ClientPoll, CountsPlayersUpToOkButNotSpectators) {
    for (int i = 0; i < 4; ++i) connect(i, "P" + std::to_string(i), "", "7.7.7." + std::to_string(i) + ":1");
    poll();
    // States are overwritten by hand after the players are known. Their addresses do not change,
    // so the second poll keeps these states and only counts again: INIT, UPDT and OK make 3, SPEC
    // is left out.
    sv.slots[1].state = SLOT_UPDT;
    sv.slots[2].state = SLOT_OK;
    sv.slots[3].state = SLOT_SPEC;
    poll();
    EXPECT_EQ(sv.playersConnected, 3);
}

// The list holds the GUID in capitals and the player brings it in small letters. The first
// matching entry gives 7 points; a player without an entry gets the default, 4.
TEST_F(ClientPoll, PowerFromThePowerListIgnoringCase) {
    stSvPowerEntry e;
    memset(&e, 0, sizeof e);
    strcpy(e.guid, "ABCDEF0123456789ABCDEF0123456789");
    strcpy(e.name, "Boss");
    e.points = 7;
    ASSERT_GT(namedTableAppend(powerList, &e), 0);
    e.points = 9;  // a later entry with the same GUID is not used
    ASSERT_GT(namedTableAppend(powerList, &e), 0);
    sv.qv_sv_PowerDef = 4;
    connect(0, "Boss", "abcdef0123456789abcdef0123456789", "1.1.1.1:1");
    connect(1, "Other", "ffff", "1.1.1.2:1");
    poll();
    EXPECT_EQ(sv.slots[0].power, 7);
    EXPECT_EQ(sv.slots[1].power, 4);
}

TEST_F(ClientPoll, VisitsNoMoreSlotsThanTheGameHasNorThan64) {
    int clientQueries = 0;
    // Counts only the per-slot client queries; the comparison adds 1 for those and 0 for other
    // operations such as the slot count.
    engine.onQuery = [&](int op, const char*) { clientQueries += op == QV_Q_CLIENT; };
    connect(3, "Late", "", "1.1.1.1:1");
    // The player sits in index 3, so two slots do not reach him and four do. With 100 slots the
    // poll stops after 64 queries.
    struct Case {
        int slotCount;
        int queries;
        int players;
    } cases[] = {{0, 0, 0}, {2, 2, 0}, {4, 4, 1}, {100, 64, 1}};
    for (const Case& c : cases) {
        engine.slotCount = c.slotCount;
        clientQueries = 0;
        sv.nameRecheck = 1;
        poll();
        EXPECT_EQ(clientQueries, c.queries) << c.slotCount;
        EXPECT_EQ(sv.playersConnected, c.players) << c.slotCount;
        // The recheck flag is cleared even by a poll that visits no slot.
        EXPECT_EQ(sv.nameRecheck, 0);
    }
}

TEST_F(ClientPoll, NewConnectionStartsItsMd5ToolChecksAtRandom) {
    stSvMd5Tool t;
    memset(&t, 0, sizeof t);
    for (int i = 0; i < 3; ++i) ASSERT_GT(namedTableAppend(md5ToolList, &t), 0);
    // A fixed random value makes the start predictable: with three tools in the list, 7 % 3 gives
    // index 1, which stays inside the list.
    testctl::setRandom([] { return 7; });
    connect(0, "P", "", "1.1.1.1:1");
    poll();
    EXPECT_EQ(sv.slots[0].md5CheckIndex, 7 % 3);
}

// An engine whose client records carry addresses longer than a slot keeps.
int longAddressQuery(int op, char* buffer) {
    if (op == QV_Q_SLOTCOUNT) {
        strcpy(buffer, "1");
        return 0;
    }
    if (op != QV_Q_CLIENT) return 1;
    // Clearing the whole record first ends both strings with a NUL and leaves the remaining fields
    // zero.
    memset(buffer, 0, 104);
    strcpy(buffer + QV_CLIENT_NAME, "Six");
    strcpy(buffer + QV_CLIENT_ADDR, "[2001:db8:0:1234:5678::abcd]:27960");  // 34 characters
    return 0;
}

// The slot keeps 32 of the 34 characters. Comparing the full address with the stored one would
// differ at each poll and report a new connection every time, so the second poll must print
// nothing.
TEST_F(ClientPoll, AnAddressLongerThanASlotKeepsIsStillOneConnection) {
    game->queryEngine = longAddressQuery;
    poll();
    poll();
    EXPECT_EQ(countLines("New Connection"), 1);
    EXPECT_STREQ(sv.slots[0].address, "[2001:db8:0:1234:5678::abcd]:279");
}

int failingClientQuery(int op, char* buffer) {
    if (op == QV_Q_SLOTCOUNT) {
        strcpy(buffer, "-6-4");  // read digit by digit: 64
        return 0;
    }
    // The slot count succeeds but each client query fails, so the poll does reach slot 0 and finds
    // no answer there.
    return 1;
}

TEST_F(ClientPoll, AFailedClientQueryIsAFreeSlot) {
    connect(0, "P", "", "1.1.1.1:1");
    poll();
    game->queryEngine = failingClientQuery;
    poll();
    EXPECT_EQ(sv.slots[0].state, SLOT_PRE);
    EXPECT_EQ(sv.playersConnected, 0);
}

}  // namespace
