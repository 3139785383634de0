// The session start: the session id and its restarts, the GUID computed from
// the token with its power, cvars and log line, and the gates that keep it.
#include "admin/name_locks.h"
#include "admin/player_lookup.h"
#include "base/digest.h"
#include "base/host_cache.h"
#include "base/keyed_table.h"
#include "base/service_hosts.h"
#include "base/table_elements.h"
#include "client_messages_fixture.h"
#include "console_lines.h"
#include "protocol/session_start.h"
#include "supervision/ban_server.h"
#include "supervision/client_poll.h"

namespace {

// GUIDs kept in the data files depend on these staying what they are.
const char kGuidOfToken[] = "edd99a5bad8be120aa2df94a5a981f36";  // token "Token-42"
// Reached by a text of blanks only, which still yields a token, though an empty one. A text of
// length 0 yields no GUID at all.
const char kGuidOfEmpty[] = "2762ee2b6be70b6fff2defbf5389c11c";  // the empty text
const char kGuidOfNone[] = "8eadcf1ef20efea5f8754d63ef8c9aa5";   // the token none

// The length is given because the id holds zero bytes, at which a plain C string would end.
const std::string kId1("\x01\x00\x00\x01", 4);

// Sends session start messages to one slot and checks what they leave in it: the session id, the
// restart count, the GUID with its power, and the notice. Console lines, cvar sets, kicks and
// datagrams are read from the fake engine.
class SessionStartTest : public ClientMessageTest {
protected:
    void SetUp() override {
        ClientMessageTest::SetUp();
        // Well above 996, the first client version whose token is turned into a GUID. Tests that
        // call restart() set it again.
        sv.clientVersion = 1072;
        sv.qv_sv_mod = 3;
        noRestrictions();
    }
    void TearDown() override {
        // Releases the tables before the base class takes its own state down, so locks, power
        // entries or host names put in by one test can't reach the next.
        keyedTablesRelease();
        tableFree(powerList);
        tableFree(TrHostname);
        ClientMessageTest::TearDown();
    }
    // A player who passes the gates of the GUID part: the state is one that takes a GUID, and the
    // status "-" is not LAN, so every new token replaces the GUID. Tests change single fields from
    // here.
    stSvSlot& joined(int slot) {
        stSvSlot& s = player(slot);
        s.state = SLOT_INIT;
        trf(s.name, sizeof s.name, "%s", "Ann");
        trf(s.guidStatus, sizeof s.guidStatus, "%s", "-");
        return s;
    }
    // The message is the letter J, four raw bytes of session id, then the text with the token.
    int start(int slot, const std::string& id, const std::string& text) { return message(slot, "J" + id + text); }
    int computedLines() const { return countLines("Player GUID Computed "); }
};

TEST_F(SessionStartTest, DigestIsMd5FromStartWordsOfItsOwn) {
    unsigned char d[16];
    char text[33];
    guidDigest("", 0, d);
    digestText(d, text);
    // The standard MD5 of the same empty input, for contrast. Equal texts would mean that
    // guidDigest had lost its own start words, and every stored GUID would stop matching.
    md5Hex("", 0, hashText);
    EXPECT_STRNE(text, hashText);  // not the standard digest
    stSvSlot& s = joined(1);
    start(1, kId1, "Token-42");
    EXPECT_STREQ(s.guid, kGuidOfToken);
    start(1, kId1, "  \t ");
    EXPECT_STREQ(s.guid, kGuidOfEmpty);
    // The quotes keep the text from beginning with none, so it is hashed like any token, and they
    // are removed before the hashing.
    start(1, kId1, "\"none\"");
    EXPECT_STREQ(s.guid, kGuidOfNone);
}

TEST_F(SessionStartTest, TokenCaseAndCharactersAfterThe32ndDoNotCount) {
    stSvSlot& s = joined(1);
    start(1, kId1, "tOKEN-42 and more words");
    EXPECT_STREQ(s.guid, kGuidOfToken);
    // Exactly 32 characters: 26 letters and six digits. The digits 6789 sent after them must
    // change nothing, and neither must the quotes, which don't count towards the 32.
    const std::string t32 = "abcdefghijklmnopqrstuvwxyz012345";
    start(1, kId1, t32 + "6789");
    // A copy, because the next start writes into the same s.guid.
    std::string longer = s.guid;
    start(1, kId1, "\"" + t32 + "\"");
    EXPECT_EQ(longer, s.guid);
    start(1, kId1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345x");
    EXPECT_EQ(longer, s.guid);
    // Only A to Z are lowered: other bytes are kept as they are.
    start(1, kId1, "\xc9t\xe9");
    // The bytes C9 and E9 differ by 20 hex, just as A and a do. A locale-aware lowering could make
    // both tokens equal and so change GUIDs already stored.
    std::string accented = s.guid;
    start(1, kId1, "\xe9t\xe9");
    EXPECT_NE(accented, s.guid);
}

TEST_F(SessionStartTest, TextBeginningWithNoneDeclaresNoGuid) {
    // The first four characters decide, in either case and without trimming, so "nOnEsuch x"
    // declares no GUID while " none" is hashed. A null guid stands for some digest, of which only
    // the length is checked.
    struct Case {
        const char* text;
        const char* guid;
    } cases[] = {
        {"none", "NO_GUID"},
        {"NONE", "NO_GUID"},
        {"nOnEsuch x", "NO_GUID"},
        {"\"none\"", kGuidOfNone},
        {" none", kGuidOfNone},
        {"non", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        restart();
        sv.clientVersion = 1072;
        stSvSlot& s = joined(2);
        // The default differs from the 7 set below, so a power left over from the reported GUID
        // would show. The power list is empty here, hence the computed GUIDs earn nothing beyond
        // the default either.
        sv.qv_sv_PowerDef = 2;
        s.power = 7;  // as the poll gave it from the GUID the game reported
        start(2, kId1, c.text);
        if (c.guid) EXPECT_STREQ(s.guid, c.guid);
        else EXPECT_EQ(strlen(s.guid), 32u);
        // Power stays only with a computed GUID that earns it; declaring none
        // keeps none of what the reported GUID gave.
        EXPECT_EQ(s.power, 2);
    }
}

TEST_F(SessionStartTest, ChangedGuidIsLoggedOnceAndTheCvarsSetEveryTime) {
    stSvSlot& s = joined(4);
    trf(s.address, sizeof s.address, "%s", "10.9.8.7:27960");
    start(4, kId1, "Token-42");
    // Slot index 4 is shown as #5: people see slots counted from 1.
    EXPECT_EQ(engine.console, std::vector<std::string>{std::string("Player GUID Computed ") + kGuidOfToken +
                                                       "(-) (slot #5) 10.9.8.7:27960 Ann"});
    start(4, kId1, "TOKEN-42");
    EXPECT_EQ(computedLines(), 1);
    start(4, kId1, "none");
    EXPECT_EQ(computedLines(), 2);
    const std::string g = kGuidOfToken;
    // Three starts give three pairs of sets, though the second start changed nothing and logged
    // nothing. The number in guid_qv_ counts slots from 1 and the one in guid_sv_ from 0, so 05
    // and 04 are the same player.
    EXPECT_EQ(calls("Cvar_Set"), (std::vector<std::string>{"guid_qv_05 " + g, "guid_sv_04 " + g, "guid_qv_05 " + g,
                                                     "guid_sv_04 " + g, "guid_qv_05 NO_GUID", "guid_sv_04 NO_GUID"}));
}

TEST_F(SessionStartTest, PowerComesFromTheFirstEntryOfTheComputedGuid) {
    // The list holds the GUID in upper case while the computed one is lower case, so the lookup
    // has to ignore case.
    std::string upper = kGuidOfToken;
    for (char& c : upper) c = (char)toupper((unsigned char)c);
    stSvPowerEntry e = {};
    // Two entries with the same GUID: the first, with 40 points, must win, not the higher or the
    // later one.
    for (int points : {40, 90}) {
        e.points = points;
        trf(e.guid, sizeof e.guid, "%s", upper.c_str());
        namedTableAppend(powerList, &e);
    }
    sv.qv_sv_PowerDef = 3;
    stSvSlot& s = joined(1);
    // A token whose GUID is not in the list brings the default power, which also shows that the 40
    // further down comes from the entry.
    start(1, kId1, "other");
    EXPECT_EQ(s.power, 3);
    start(1, kId1, "Token-42");
    EXPECT_EQ(s.power, 40);
}

TEST_F(SessionStartTest, GatesOfTheGuidPart) {
    // The rows fix the order of the gates. The version comes first, so client 995 with an empty
    // text logs nothing. The empty text comes before the slot's state, so even a bot gets the
    // "Empty GUID" line. Last comes the LAN rule, under which a player keeps a GUID already
    // computed; "?" and "NO_GUID" don't count as one.
    struct Case {
        const char* what;
        int version;
        int state;
        const char* status;
        const char* guidBefore;
        std::string text;
        const char* guidAfter;  // nullptr: a digest
        bool emptyLine;
    } cases[] = {
        {"client 995", 995, SLOT_INIT, "-", "?", "Token-42", "?", false},
        {"client 996", 996, SLOT_INIT, "-", "?", "Token-42", kGuidOfToken, false},
        {"empty text", 1072, SLOT_INIT, "-", "?", "", "?", true},
        {"empty text, client 995", 995, SLOT_INIT, "-", "?", "", "?", false},
        {"blanks only", 1072, SLOT_INIT, "-", "?", "   ", kGuidOfEmpty, false},
        {"free slot", 1072, SLOT_PRE, "-", "?", "Token-42", "?", false},
        {"bot", 1072, SLOT_SBOT, "-", "?", "Token-42", "?", false},
        {"bot, empty text", 1072, SLOT_SBOT, "-", "?", "", "?", true},
        {"spectator", 1072, SLOT_SPEC, "-", "?", "Token-42", kGuidOfToken, false},
        {"LAN keeps its first", 1072, SLOT_OK, "lan", kGuidOfEmpty, "Token-42", kGuidOfEmpty, false},
        {"LAN without a GUID yet", 1072, SLOT_OK, "LAN", "NO_GUID", "Token-42", kGuidOfToken, false},
        {"LAN first time", 1072, SLOT_OK, "LAN", "?", "Token-42", kGuidOfToken, false},
        {"not LAN recomputes", 1072, SLOT_OK, "-", kGuidOfEmpty, "Token-42", kGuidOfToken, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        sv.clientVersion = c.version;
        noRestrictions();
        stSvSlot& s = joined(6);
        s.state = c.state;
        trf(s.guidStatus, sizeof s.guidStatus, "%s", c.status);
        trf(s.guid, sizeof s.guid, "%s", c.guidBefore);
        // The message counts as handled even where a gate keeps the GUID from being computed.
        EXPECT_EQ(start(6, kId1, c.text), 1);
        EXPECT_STREQ(s.guid, c.guidAfter);
        EXPECT_EQ(memcmp(&s.sessionId, kId1.data(), 4), 0);  // the id is taken in every case
        char line[128];
        trf(line, sizeof line, "Empty GUID (slot #7) %s 10.0.0.7:27960 Ann", slotStateName(c.state));
        EXPECT_EQ(engine.consoleCount(line), c.emptyLine ? 1 : 0);
    }
}

// The status comes from the poll: with no LAN mask only the server host's
// own players are LAN, so a 10.x player's GUID follows each token.
TEST_F(SessionStartTest, LanPlayersAreTheMasksOrTheServerHostsOwn) {
    struct Case {
        const char* mask;
        const char* address;
        bool keepsFirst;
    } cases[] = {
        {"", "10.1.2.3:27960", false},
        {"10.", "10.1.2.3:27960", true},
        {"", "loopback", true},
        {"192.168.", "10.1.2.3:27960", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + c.address);
        restart();
        sv.clientVersion = 1072;
        trf(sv.qv_sv_lanmask, sizeof sv.qv_sv_lanmask, "%s", c.mask);
        engine.disconnect(0);
        // This poll sees slot 0 empty, and the one after the connect takes the new player in and
        // sets his status from mask and address.
        sv_checkClientStatus(game, localClockMs());
        engine.connect(0, qvhost::Client{"Lan", "x", c.address, ""});
        sv_checkClientStatus(game, localClockMs());
        stSvSlot& s = sv.slots[0];
        ASSERT_EQ(s.state, SLOT_INIT);
        EXPECT_STREQ(s.guidStatus, c.keepsFirst ? "LAN" : "-");
        // The first start computes the GUID of the empty token. The second tells the two kinds
        // apart: a LAN player stays with it, another player gets the GUID of Token-42.
        start(0, kId1, "   ");
        start(0, kId1, "Token-42");
        EXPECT_STREQ(s.guid, c.keepsFirst ? kGuidOfEmpty : kGuidOfToken);
    }
}

TEST_F(SessionStartTest, EveryFourthChangeOfTheSessionIdRaisesTooManyRestarts) {
    stSvSlot& s = joined(3);
    trf(s.address, sizeof s.address, "%s", "10.1.1.1:27960");
    // AAAA is the first id and no restart, and a repeated id counts nothing. BBBB, CCCC and DDDD
    // bring the count to 3. EEEE is the fourth change: it raises the violation and sets the count
    // back to 0, so FFFF is 1 again.
    const char* ids[] = {"AAAA", "AAAA", "BBBB", "CCCC", "DDDD", "DDDD", "EEEE", "FFFF"};
    const int restarts[] = {0, 0, 1, 2, 3, 3, 0, 1};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(ids[i]);
        start(3, ids[i], "Token-42");
        EXPECT_EQ(memcmp(&s.sessionId, ids[i], 4), 0);
        EXPECT_EQ(s.sessionRestarts, restarts[i]);
        // The count of lines stays at 1 after EEEE, since FFFF begins a new round of four.
        EXPECT_EQ(countLines("VIOLATION (COMFAIL) #132: Ann (slot #4) Too Many Session Restarts (4)"), i >= 6 ? 1 : 0);
    }
    // A kick of 0 minutes: dropped, and no entry in the ban list.
    auto drops = calls("DropClient");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0], "3 You have been kicked via Quorvane (for 0 minutes) ... Too Many Session Restarts (4)");
}

TEST_F(SessionStartTest, ShortMessageIsDroppedUnread) {
    stSvSlot& s = joined(3);
    // J and three bytes, one short of a whole id. The message is still reported as handled, but
    // neither the id, the GUID nor the notice is touched.
    EXPECT_EQ(message(3, std::string("J\x01\x02\x03", 4)), 1);
    EXPECT_EQ(s.sessionId, 0u);
    EXPECT_STREQ(s.guid, "?");
    EXPECT_EQ(s.noticeSent, 0);
}

TEST_F(SessionStartTest, LockedNameWithAnotherGuidIsRemovedAtTheSessionStart) {
    registerNameLocks();
    // The computed GUID ends in 5a981f36, so a lock on 1234abcd can't match it.
    ASSERT_EQ(onlyLine(runConsoleLine(engine, game, "QV_SV_NAMELOCK 1234abcd Ann"), ""), "NameLock Guid 1234abcd for \"Ann\"");
    stSvSlot& s = joined(2);
    engine.clearRecords();
    start(2, kId1, "Token-42");
    EXPECT_TRUE(engine.consoleHas(std::string("Locked Player Name Detected with Non-Matching GUID (slot# 3) ") +
                                  kGuidOfToken + " Ann"))
        << ::testing::PrintToString(engine.console);
    EXPECT_EQ(calls("DropClient").size(), 1u);
    // The owner's GUID ends with the lock's text: he stays.
    engine.clearRecords();
    // Puts the slot back to having no GUID, so the same token counts as a change once more.
    trf(s.guid, sizeof s.guid, "%s", "?");
    // Characters 24 to 31 are the last eight of the 32, here 5a981f36.
    runConsoleLine(engine, game, std::string("QV_SV_NAMELOCK ") + std::string(kGuidOfToken).substr(24, 8) + " Ann");
    start(2, kId1, "Token-42");
    EXPECT_TRUE(calls("DropClient").empty());
}

TEST_F(SessionStartTest, RegisteredModuleAsksTheBanServerAboutTheNewGuid) {
    // Only the ban server's name resolves, so a query to another host could not pass for the one
    // expected.
    testctl::setResolver([](const std::string& host) { return host == QV_BAN_HOST ? "192.0.2.7" : ""; });
    // Session number, token and key together make the module count as registered; the query
    // carries the number and is scrambled with the key.
    sv.sessionNumber = 77;
    trf(sv.banToken, sizeof sv.banToken, "%s", "00112233445566778899aabbccddeeff");
    for (int i = 0; i < 16; ++i) sv.banKey[i] = (unsigned char)(0x21 + i);
    stSvSlot& s = joined(2);
    trf(s.address, sizeof s.address, "%s", "10.2.2.2:27960");
    start(2, kId1, "none");
    std::vector<std::string> queries;
    // A negative slot marks a datagram that goes to no player. Address and port then leave just
    // the ban queries.
    for (const auto& d : flushAll())
        if (d.slot < 0 && d.address == "192.0.2.7" && d.port == QV_BAN_SERVER_PORT) queries.push_back(d.bytes);
    ASSERT_EQ(queries.size(), 1u);
    std::string text = queries[0];
    // The first byte, K, travels plain. Each later byte is XORed with the 16-byte key, which
    // starts at byte 1 and begins again at byte 17; a second XOR restores the text.
    for (size_t i = 1; i < text.size(); ++i) text[i] = (char)(text[i] ^ sv.banKey[(i - 1) % 16]);
    EXPECT_EQ(text, withNul("KBanServ77 357afe12 NO_GUID 10.2.2.2:27960 \"Ann\""));
}

TEST_F(SessionStartTest, TheNoticeEndsEverySessionStart) {
    sv.qv_sv_restrictions = 1;
    stSvSlot& s = joined(2);
    // Below 996 the GUID part is skipped, which shows that the notice does not depend on it.
    sv.clientVersion = 900;  // no GUID part
    start(2, kId1, "Token-42");
    EXPECT_EQ(s.noticeSent, 1);
    EXPECT_EQ(textsTo(2), std::vector<std::string>{withNul("AWARNING: ^7QV Kicks for All QV Restrictions on this Server")});
    // noticeSent is already 1, so a repeated session start does not send the warning again.
    start(2, kId1, "Token-42");
    EXPECT_TRUE(textsTo(2).empty());
}

}  // namespace
