// The player, alias and power lists, asked through the client stand-in.
#include "base/keyed_table.h"
#include "client_queries_fixture.h"
#include "data/aliases.h"

namespace {

// Fills slots, registrations and aliases by hand, asks for a list by its query letter and compares
// the answer with the expected text byte for byte or in parts. D gives the players, T with a slot
// number the aliases of that slot, and J the power list. askAll() sends the query and joins the
// texts that come back. Alias tests have to call registerAliases() before addAlias(), which
// inserts into the table that call sets up.
class ClientListTest : public ClientQueryTest {
protected:
    // Letters and NULs of the texts are kept when they are joined. A match with a single withNul()
    // string therefore also proves that the answer came as one text.
    std::string askAll(int slot, const std::string& q) {
        EXPECT_EQ(ask(slot, q), 1);
        std::string all;
        for (const auto& t : textsTo(slot)) all += t;
        return all;
    }
    void registerAliases() {
        sv.ktHashNext = 1001;
        sv.ktAlias = multiIndexRegister("Alias", (int)sizeof(stSvAlias));
        ASSERT_GE(sv.ktAlias, 0);
    }
    static void addAlias(const char* guid, const char* name, uint32_t uses, uint32_t first, uint32_t last) {
        stSvAlias r;
        memset(&r, 0, sizeof r);
        trf(r.guid, sizeof r.guid, "%s", guid);
        trf(r.alias, sizeof r.alias, "%s", name);
        r.useCount = uses;
        r.firstUsed = first;
        r.lastUsed = last;
        ASSERT_GE(multiIndexInsert(sv.ktAlias, &r), 0);
    }
    static void reg(stSvSlot& s, int k, const char* name, const char* status, int number) {
        trf(s.nameReg[k].name, sizeof s.nameReg[k].name, "%s", name);
        trf(s.nameReg[k].status, sizeof s.nameReg[k].status, "%s", status);
        s.nameReg[k].number = number;
    }
    // Subtracts unsigned, so a clock younger than ms wraps instead of overflowing: at 5000, a time
    // 6000 ago is -1000.
    static void ago(int32_t& t, int32_t ms) { t = (int32_t)((uint32_t)localClockMs() - (uint32_t)ms); }
};

// The lists show the last eight characters, 23456789. The first eight, and the eight just before
// the last, are 01234567, so a cut at the wrong place shows.
const char kGuid[] = "0123456789abcdef0123456723456789";

TEST_F(ClientListTest, PlayerListRowsRatesScreenshotsAndRegistrations) {
    stSvSlot& a = named(0, "^1Ann");
    trf(a.guid, sizeof a.guid, "%s", kGuid);
    // 2 in 6000 ms make 20.0 a minute. Slot 3 is one millisecond short of that time and shows 0.0,
    // though its 9 would make about 90.
    ago(a.stateMs, 6000);
    a.authCount = 2;
    // Two of the three requests count as recent, those 1 and 9 minutes old; the one 11 minutes old
    // does not.
    ago(a.ssRequestMs[0], 60000);
    ago(a.ssRequestMs[1], 540000);
    ago(a.ssRequestMs[2], 660000);
    reg(a, 0, "[XY]", "Clan X", 12);
    // Record 1 stays empty between the two, so a gap must not end the walk over the records. The
    // number 1 is left out of its row, while 12 is shown.
    reg(a, 2, "Bob", "Mine", 1);
    stSvSlot& b = named(3, "Bo");
    b.guid[0] = 0;
    ago(b.stateMs, 5999);
    b.authCount = 9;
    b.state = SLOT_SBOT;
    // A bot's and a spectator's GUID is empty; only one not yet known is "?".
    stSvSlot& c = named(4, "Cy");
    c.guid[0] = 0;
    c.state = SLOT_SPEC;
    stSvSlot& d = named(5, "Di");
    trf(d.guid, sizeof d.guid, "%s", "?");
    d.state = SLOT_INIT;
    EXPECT_EQ(askAll(0, "Dignored"),
              withNul("A^5Player List: [Slot #] [GUID] [Status] [Auth Rate] [Recent SS] [Name]\r\n"
                      "^51  23456789(-) OK   20.0 2 ^1Ann\r\n"
                      "   ^7*REGISTERED \"[XY]^7\"(12) Clan X\r\n"
                      "   ^7*REGISTERED \"Bob^7\" Mine\r\n"
                      "^54  (-) SBOT 0.0 0 Bo\r\n"
                      "^55  (-) SPEC 0.0 0 Cy\r\n"
                      "^56  ?(-) INIT 0.0 0 Di\r\n"
                      "^5End of Player List (4 Players)"));
    b.state = c.state = d.state = SLOT_PRE;
    // The names stay in place: a record without a status gets no row.
    a.nameReg[0].status[0] = a.nameReg[2].status[0] = 0;
    EXPECT_EQ(askAll(0, "D"), withNul("A^5Player List: [Slot #] [GUID] [Status] [Auth Rate] [Recent SS] [Name]\r\n"
                                      "^51  23456789(-) OK   20.0 2 ^1Ann\r\n^5End of Player List (1 Player)"));
}

TEST_F(ClientListTest, TwentyLongNamesArriveAsTwoTextsWithoutASplitLine) {
    for (int i = 0; i < 20; ++i) {
        stSvSlot& s = named(i, std::string(32, (char)('a' + i)).c_str());
        trf(s.guid, sizeof s.guid, "%s", kGuid);
    }
    ASSERT_EQ(ask(0, "D"), 1);
    auto texts = textsTo(0);
    ASSERT_EQ(texts.size(), 2u);
    // The heading takes 73 bytes and each row 62, so fifteen rows and the NUL make 1004. The
    // second text holds its letter, five rows, the closing line of 33 bytes and the NUL, which
    // make 345.
    EXPECT_EQ(texts[0].size(), 1004u);
    EXPECT_EQ(texts[1].size(), 345u);
    // The second text opens with a whole row; the first ends on a whole one.
    EXPECT_EQ(texts[1].compare(0, 6, "A^516 "), 0) << texts[1];
    EXPECT_EQ(texts[0].substr(texts[0].size() - 3), withNul("\r\n"));
}

TEST_F(ClientListTest, AliasMarkerOnlyForAnotherName) {
    registerAliases();
    sv.qv_sv_aliasmax = 5;
    // Colour codes and case do not make another name: ^1A^2nn counts as the same as ann.
    struct Case {
        const char* alias;
        bool marked;
    } cases[] = {{"ann", false}, {"Annie", true}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias ? c.alias : "none");
        // One table serves all cases, so the alias of the case before has to go first. Rows with
        // an empty guid are passed over.
        for (int i = 0; stSvAlias* r = static_cast<stSvAlias*>(multiIndexAt(sv.ktAlias, i)); ++i)
            if (r->guid[0]) multiIndexDelete(sv.ktAlias, i);
        if (c.alias) addAlias(kGuid, c.alias, 3, 1, 2);
        stSvSlot& a = named(0, "^1A^2nn");
        trf(a.guid, sizeof a.guid, "%s", kGuid);
        std::string all = askAll(0, "D");
        EXPECT_EQ(all.find("0 0 ~ALIAS~^1A^2nn\r\n") != std::string::npos, c.marked) << all;
    }
    sv.qv_sv_aliasmax = 0;  // tracking off: no alias is known
    EXPECT_EQ(askAll(0, "D").find("~ALIAS~"), std::string::npos);
}

TEST_F(ClientListTest, AliasListOfASlotAndItsNotices) {
    registerAliases();
    addAlias(kGuid, "Annie", 4, 100, 200);
    addAlias(kGuid, "Anna", 1, 300, 400);
    addAlias("ffff456789abcdef0123456723456789", "Other", 9, 1, 2);
    stSvSlot& a = named(6, "^1Ann");
    trf(a.guid, sizeof a.guid, "%s", kGuid);
    named(0, "Asker");
    // Until qv_sv_aliasmax is set the list is refused, whatever the table holds.
    EXPECT_EQ(askAll(0, "T7"), withNul("A^5Alias Tracking Facility is currently disabled on this server"));
    sv.qv_sv_aliasmax = 5;
    const std::string head =
        "A^5Alias List for (slot #7) ^1Ann\r\n[Count] [First Used] [Last Used] [Alias] (Server Alias Limit is 5)\r\n";
    // A blank before the number and text after it are ignored; number 7 is slot index 6.
    for (const char* q : {"T7", "T 7", "T7x"}) {
        SCOPED_TRACE(q);
        std::string all = askAll(0, q);
        EXPECT_EQ(all.compare(0, head.size(), head), 0) << all;
        EXPECT_NE(all.find("^54 100 200 Annie\r\n"), std::string::npos);
        EXPECT_NE(all.find("^51 300 400 Anna\r\n"), std::string::npos);
        EXPECT_EQ(all.find("Other"), std::string::npos);
        EXPECT_EQ(all.substr(all.size() - 32), withNul("^5End of Alias List (2 Aliases)"));
    }
    named(1, "Solo");
    trf(sv.slots[1].guid, sizeof sv.slots[1].guid, "%s", "ffff456789abcdef0123456723456789");
    EXPECT_NE(askAll(0, "T2").find("^5End of Alias List (1 Alias)"), std::string::npos);
    // The number shown is the one read from the query, and no digits give 0. 9 is refused because
    // slot index 8 holds no player.
    struct Bad {
        const char* q;
        int shown;
    } bad[] = {{"T", 0}, {"T0", 0}, {"T65", 65}, {"T-1", -1}, {"T9", 9}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.q);
        EXPECT_EQ(askAll(0, b.q), withNul("A^5Invalid Slot Number (" + std::to_string(b.shown) +
                                          ") Specified (Server Alias Limit is 5)"));
    }
}

TEST_F(ClientListTest, PowerListShowsPlayingStatesOnly) {
    sv.qv_sv_PowerMin = 12;
    sv.qv_sv_PowerKickLen = 5;
    stSvSlot& a = named(0, "Alice");
    trf(a.guid, sizeof a.guid, "%s", kGuid);
    a.power = 7;
    reg(a, 1, "[XY]", "Clan X", 3);
    stSvSlot& u = named(1, "Upd");
    // A player in a download is still listed, unlike the spectator and the bot below. 7/12 in the
    // row is votePoints over qv_sv_PowerMin, and a GUID shorter than eight characters is shown
    // whole.
    u.state = SLOT_UPDT;
    u.power = 1;
    u.votePoints = 7;
    trf(u.guid, sizeof u.guid, "%s", "abc");
    named(2, "Spec").state = SLOT_SPEC;
    named(3, "Bot").state = SLOT_SBOT;
    EXPECT_EQ(askAll(0, "J"), withNul("A^5Power Kicking Enabled: [Slot #] [Power] [Points Against] [GUID] [Name]\r\n"
                                      "^51  7 0/12 23456789(-) Alice\r\n"
                                      "   ^7*REGISTERED \"[XY]^7\"(3) Clan X\r\n"
                                      "^52  1 7/12 abc(-) Upd\r\n"
                                      "^5End of Power List (2 Players)"));
    // A length of 0 changes the heading; the rows vanish because both players become spectators.
    sv.qv_sv_PowerKickLen = 0;
    for (int i = 0; i < 2; ++i) sv.slots[i].state = SLOT_SPEC;
    EXPECT_EQ(askAll(0, "J"), withNul("A^5Power Kicking Disabled: [Slot #] [Power] [Points Against] [GUID] [Name]\r\n"
                                      "^5End of Power List (0 Players)"));
}

}  // namespace
