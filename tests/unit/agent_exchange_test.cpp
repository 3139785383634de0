// The agent exchange end to end inside the module: the 20-s challenge step,
// the agent's datagrams judged by the qvags.so stand-in and the
// integrity-check chain, with the check values of both plug-ins.
#include <stdlib.h>

#include "base/peer_constants.h"
#include "base/table_elements.h"
#include "player_client.h"
#include "plugin_fixture.h"
#include "protocol/agent_exchange.h"
#include "supervision/auth_challenge.h"
#include "supervision/integrity_chain.h"
#include "supervision/plugin_check_value.h"
#include "updates/integrity_table.h"

namespace {

using Lines = std::vector<std::string>;
// Compared as a substring of the console line that carries #101, so the text that the module adds
// around it does not matter.
const char* const kAuthFailure = "General QV Client Authentication Failure - Reinstall QV if problem persists";

// Plays both ends of the exchange on slot 0. step() runs the server's timed step and returns the
// text it sent, answer() hands back a scrambled datagram as the client would, and agentCalls()
// shows what reached the agent plug-in. Tests that start in the middle of an exchange write
// authChallenge, authSeq and checkIndex into the slot instead of playing the earlier steps.
class AgentExchange : public PluginTest {
protected:
    // The base set-up has to run first because the log path is built from home. integrityList is
    // not part of the fixture, so it is emptied here and again in TearDown, or entries from
    // another test would shift the chain positions.
    void SetUp() override {
        PluginTest::SetUp();
        agsLog = home + "/ags.log";
        setenv("QVAGS_LOG", agsLog.c_str(), 1);
        tableClear(integrityList);
        // Any version above 1284 lets challenges go out; 1300 is also the version under which the
        // tests list their agent digests.
        sv.agentVersion = 1300;
        stSvSlot& s = player(0, "0123456789abcdef0123456789abcdef");
        s.osLetter = 'L';
        const uint32_t words[4] = {0x01020304u, 0xdeadbeefu, 7u, 0x80000000u};
        // answer() and the handler both derive the scrambling key from these words and the
        // challenge, so they must be in the slot before a datagram is built.
        memcpy(s.initWords, words, sizeof words);
    }
    // The environment variable and the list outlive the test object, so they are undone here,
    // before the base class takes its own state down.
    void TearDown() override {
        unsetenv("QVAGS_LOG");
        tableClear(integrityList);
        PluginTest::TearDown();
    }
    // Puts both plug-in files in place but opens only the client-support one. The agent module
    // stays unloaded, so the first answer that needs a verdict has to load it.
    void loadBoth() {
        place("qvags.so", "qvags");
        place("qvcls.so", "qvcls");
        game->clientSupportHandle = dlopen((home + "/qvcls.so").c_str(), RTLD_NOW);
        ASSERT_NE(game->clientSupportHandle, nullptr);
    }
    // Needs loadBoth() first, which puts qvags.so in place. Keeping the handle and the entry lets
    // step() ask for the agent's check value before any answer has caused a load.
    void loadAgentToo() {
        game->agentHandle = dlopen((home + "/qvags.so").c_str(), RTLD_NOW);
        ASSERT_NE(game->agentHandle, nullptr);
        game->agentEntry = dlsym(game->agentHandle, "a");
    }
    // The entry starts zeroed, so fields not set here are 0. The kind, both texts and both values
    // go into the request; checkText is held back as the answer that the client must give.
    void addIntegrity(char kind, const char* a, const char* b, int va, int vb, const char* check) {
        stSvIntegrity e{};
        e.kind = kind;
        e.valueA = va;
        e.valueB = vb;
        trf(e.textA, sizeof e.textA, "%s", a);
        trf(e.textB, sizeof e.textB, "%s", b);
        trf(e.checkText, sizeof e.checkText, "%s", check);
        ASSERT_NE(tableAddOrUpdate(integrityList, &e), 0);
    }
    // A file-check entry of `kind` for the platform, in security record `rec`.
    void listVersion(char kind, char platform, int version, const char* digest, int rec = 0) {
        stSvFileCheckTable* t = fileCheckTable(sv.secRecords[rec], kind, platform);
        stSvVersionEntry& e = t->entries[t->count++];
        e.version = version;
        trf(e.digestA, sizeof e.digestA, "%s", digest);
        // secCount only grows, so listing in record 0 after record 1 keeps both records within the
        // searched range.
        if (sv.secCount <= rec) sv.secCount = rec + 1;
    }

    // The datagram as the client agent sends it: the text and its NUL
    // scrambled under the slot's current challenge.
    int answer(const std::string& text, int slot = 0) {
        // A slot outside the table has no challenge of its own, so slot 0 supplies the key while
        // the number given is still passed to the handler unchanged.
        const stSvSlot& s = sv.slots[slot < 0 || slot >= QV_SLOTS ? 0 : slot];
        unsigned char key[4];
        agentKeyBytes(challengeNumber(s.authChallenge), s.initWords, key);
        std::string d = "QV_A" + text + '\0';
        // The four header letters stay readable and the key repeats every four bytes after them:
        // byte 4 takes key[0], byte 7 key[3] and byte 8 key[0] again. The NUL is scrambled too,
        // since it counts in d.size().
        for (size_t i = 4; i < d.size(); ++i) d[i] = (char)(d[i] ^ key[(i - 4) % 4]);
        // The handler gets a writable pointer, so the datagram lives in a member buffer. The NUL
        // added here lies beyond the length passed on.
        handled = d + '\0';
        sv.slots[0].violationMs = 0;  // each case may raise its own
        return handleAgentPacket(game, slot, (int)d.size(), &handled[0]);
    }
    // The 'N' texts sent to slot 0 since the last call (kicks send others).
    Lines texts() {
        Lines out;
        // The kind letter is at offset 8, after QV_P and four bytes that are not checked. Going
        // through c_str() cuts the text at its first NUL.
        for (const auto& d : flushAll())
            if (d.slot == 0 && d.bytes.compare(0, 4, "QV_P") == 0 && d.bytes.size() > 8 && d.bytes[8] == 'N')
                out.push_back(d.bytes.substr(8).c_str());
        // Emptied so that the next call reports only what was sent after this one.
        engine.sent.clear();
        return out;
    }
    std::string step(int32_t now) {
        // Time is an argument, so a test chooses the spacing of the steps without moving the test
        // clock.
        authChallengeStep(game, 0, now);
        Lines t = texts();
        // More than one text gives a word that matches no expected request, so a double sending
        // fails the comparison instead of hiding behind its first text.
        return t.empty() ? "" : t.size() == 1 ? t[0] : "several";
    }
    int violations(int code, const std::string& text) const {
        // The # in front and the colon behind make the code match whole: 101 is not found in a
        // line for 10101 or 1010.
        std::string tag = "#" + std::to_string(code) + ": ";
        int n = 0;
        for (const auto& l : engine.console)
            if (l.find(tag) != std::string::npos && l.find(text) != std::string::npos) ++n;
        return n;
    }
    // Reads the log from its start on each call, one line per judged answer: the number, the
    // client's word and the text it was judged against, parted by bars. The last line therefore
    // belongs to the latest call.
    Lines agentCalls() const {
        Lines out;
        std::istringstream in(readFile(agsLog));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    std::string agsLog;
};

// 1284 is the last version that gets nothing and 1285 the first that is challenged. The sending at
// 60000 starts the 20 s wait, so 79999 is one millisecond early and 80000 is just due.
TEST_F(AgentExchange, ChallengesNeedAnAgentVersionAbove1284) {
    sv.agentVersion = 1284;
    EXPECT_EQ(step(20000), "");
    EXPECT_EQ(step(40000), "");
    sv.agentVersion = 1285;
    std::string first = step(60000);
    const stSvSlot& s = sv.slots[0];
    // The request is the number 10000 and the challenge, which opens with the slot's platform
    // letter and goes on with at least one more character.
    EXPECT_EQ(first, "N10000 " + std::string(s.authChallenge));
    EXPECT_EQ(s.authChallenge[0], 'L');
    EXPECT_GT(strlen(s.authChallenge), 1u);
    EXPECT_EQ(step(79999), "") << "under 20 s since the last step";
    EXPECT_EQ(step(80000), first) << "unanswered: the same challenge again";
}

// Sendings fall at 20 s, 40 s and so on. Without a rotation the seventh, at 140 s, raises the
// violation. With a rotation at 80 s the one at 180 s, 100 s after it, is still quiet and the one
// at 200 s, 120 s after it, raises.
TEST_F(AgentExchange, TheSeventhUnansweredChallengeRaises101) {
    const struct {
        const char* what;
        int32_t rotatedMs;  // newLogMs
        int firstRaised;    // the sending that raises first
    } cases[] = {
        {"no rotation", 0, 7},
        {"a rotation 60 s before the 7th", 80000, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the tries that the previous case left behind; otherwise the second case would not
        // start counting at its own first sending.
        resetSlot(sv.slots[0]);
        player(0).osLetter = 'W';
        engine.console.clear();
        sv.newLogMs = c.rotatedMs;
        std::string challenge;
        for (int k = 1; k <= c.firstRaised; ++k) {
            // Zeroed before each sending so that an earlier violation time cannot influence
            // whether this one is raised.
            sv.slots[0].violationMs = 0;
            std::string sent = step(20000 * k);
            if (k == 1) challenge = sv.slots[0].authChallenge;
            bool raised = k == c.firstRaised;
            EXPECT_EQ(violations(101, kAuthFailure), raised ? 1 : 0) << "sending " << k;
            // The sending that raises also changes its number from 10000 to 10001, while the
            // challenge stays the one from the first sending.
            EXPECT_EQ(sent, (raised ? "N10001 " : "N10000 ") + challenge) << "sending " << k;
        }
    }
}

// With two list entries, positions 1 and 2 ask for them, 3 asks for the agent module, 4 for the
// client module, and 5 is past the end. In general the module checks sit at the list's count plus
// 1 and plus 2.
TEST_F(AgentExchange, ChainRequestsByPosition) {
    loadBoth();
    loadAgentToo();
    addIntegrity('g', "abc", "def", 7, -3, "xyz");
    addIntegrity('h', "one", "two", 1, 2, "three");
    stSvSlot& s = sv.slots[0];
    const struct {
        int index;
        const char* sent;
        int after;
    } cases[] = {
        {1, "N9999 W123 G g abc def 7 -3", 1},
        {2, "N9999 W123 G h one two 1 2", 2},
        {3, "N9999 W123 a 181001", 3},
        {4, "N9999 W123 c 1907", 4},
    };
    int32_t now = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // W differs on purpose from the slot's letter L: the check values 181001 and 1907 are
        // those for W, so the platform comes from the challenge and not from osLetter.
        trf(s.authChallenge, sizeof s.authChallenge, "W123");
        s.checkIndex = c.index;
        s.authTries = 3;
        EXPECT_EQ(step(now += 20000), c.sent);
        // Sending leaves the position alone; only an answer moves it on. The tries are not touched
        // by chain requests either.
        EXPECT_EQ(s.checkIndex, c.after);
        EXPECT_EQ(s.authTries, 3);
    }
    // Beyond the last check the step resets the position and sends a new challenge. That one opens
    // with L again, since it is made from the slot's letter.
    s.checkIndex = 5;
    s.authTries = 0;
    std::string sent = step(now += 20000);
    EXPECT_EQ(s.checkIndex, 0) << "past the end: back to a challenge";
    EXPECT_EQ(sent, "N10000 " + std::string(s.authChallenge));
    EXPECT_EQ(s.authChallenge[0], 'L');
}

// A letter that is not known, such as x, gets the values for W, and a small m counts as M. Without
// a plug-in both kinds give 25000.
TEST_F(AgentExchange, CheckValuesByPlatform) {
    const struct {
        char platform;
        int32_t agent;
        int32_t client;
    } cases[] = {{'W', 181001, 1907}, {'L', 182001, 2007}, {'M', 183001, 2107}, {'x', 181001, 1907}, {'m', 183001, 2107}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        EXPECT_EQ(pluginCheckValue(game, 'a', c.platform), 25000) << "no plug-in";
        EXPECT_EQ(pluginCheckValue(game, 'c', c.platform), 25000) << "no plug-in";
    }
    loadBoth();
    // Opened without setting agentEntry, so the call has to find the entry through the handle. The
    // last check shows that it does not store what it found.
    game->agentHandle = dlopen((home + "/qvags.so").c_str(), RTLD_NOW);
    ASSERT_NE(game->agentHandle, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        EXPECT_EQ(pluginCheckValue(game, 'a', c.platform), c.agent) << "looked up without an entry kept";
        EXPECT_EQ(pluginCheckValue(game, 'c', c.platform), c.client);
    }
    EXPECT_EQ(game->agentEntry, nullptr) << "the entry looked up is not stored";
}

// Follows one exchange from the challenge through both answers, the two module checks and a late
// answer, up to a new challenge. The digests are listed first because a version without an entry
// passes without any call to the plug-in.
TEST_F(AgentExchange, AnExchangeFinishesAndTheChainRuns) {
    loadBoth();
    listVersion('A', 'L', 1300, "aaaa");
    sv.clientVersion = 1072;
    listVersion('C', 'L', 1072, "cccc");
    stSvSlot& s = sv.slots[0];
    // Seven characters, N10000 and the blank, come before the challenge.
    std::string challenge = step(20000).substr(7);
    ASSERT_EQ(challenge, s.authChallenge);

    EXPECT_EQ(answer("10000 ok"), 1);
    EXPECT_EQ(s.authSeq, 10001);
    EXPECT_EQ(s.authTries, 0);
    EXPECT_EQ(s.authCount, 1);
    EXPECT_NE(game->agentEntry, nullptr) << "loaded on first need";

    engine.console.clear();
    // The slot now expects 10001, so the same answer again brings only the notice and is not
    // counted.
    answer("10000 ok");
    EXPECT_TRUE(engine.consoleHas("NOTICE: QV Client (10000/10001) out of sequence - Slot #1"));
    EXPECT_EQ(s.authCount, 1);

    // The dash in the number is skipped, so this reads as 10001. The word fin closes the exchange:
    // the sequence drops to 1 and the chain position is set.
    answer("1-0001 fin");
    EXPECT_EQ(s.authSeq, 1);
    EXPECT_EQ(s.checkIndex, 1) << "an empty INTG list: the agent-module check first";
    EXPECT_EQ(s.authCount, 2);

    EXPECT_EQ(step(40000), "N9999 " + challenge + " a 182001");
    answer("9999 aaaa");
    EXPECT_EQ(s.checkIndex, 2);
    EXPECT_EQ(s.authCount, 3);
    EXPECT_EQ(step(60000), "N9999 " + challenge + " c 2007");
    engine.console.clear();
    engine.calls.clear();
    // A mismatch still advances the position but leaves authCount at 3, so the count holds passed
    // answers only.
    answer("9999 wrong");
    EXPECT_EQ(s.checkIndex, 3) << "moves on all the same";
    EXPECT_EQ(violations(50007, "Positive Violation: 50007 chain mismatch"), 1);
    EXPECT_EQ(s.authCount, 3);
    int kicks = 0;
    // rfind with position 0 tests for a prefix: the argument must begin with slot number 0.
    for (const auto& c : engine.calls)
        kicks += c.name == "DropClient" && c.argument.rfind("0 ", 0) == 0 &&
                 c.argument.find("Positive Violation: 50007 chain mismatch") != std::string::npos;
    EXPECT_EQ(kicks, 1) << "the plug-in's violation kicks the player";

    // Position 3 is past a chain of two checks, so the answer raises 10006 and clears both
    // sequence and position, which opens the way for the new challenge.
    answer("9999 late");
    EXPECT_EQ(violations(10006, "Technical Violation: Failed Quorvane Integrity Check"), 1);
    EXPECT_EQ(s.authSeq, 0);
    EXPECT_EQ(s.checkIndex, 0);
    EXPECT_EQ(step(80000).substr(0, 7), "N10000 ") << "a new exchange";
    EXPECT_NE(std::string(s.authChallenge), challenge) << "a fresh challenge after a judged answer";

    Lines calls = agentCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "10000|ok|" + challenge);
    EXPECT_EQ(calls[1], "10001|fin|" + challenge);
    // The text judged against is the request without its number, followed by the listed digest.
    // The wrong answer below is handed over with cccc in the same way, so the plug-in itself finds
    // the mismatch.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "9999|aaaa|" + challenge + " a 182001 aaaa"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "9999|wrong|" + challenge + " c 2007 cccc"), calls.end());
}

// Positions are worked out from the list's current count. With five entries fin sets 6, the
// agent-module check; when the list grows to eight, position 6 becomes its sixth entry, the one
// with value 5.
TEST_F(AgentExchange, ChainPositionsFollowTheIntegrityList) {
    loadBoth();
    stSvSlot& s = sv.slots[0];
    for (int i = 0; i < 5; ++i) addIntegrity('g', "abc", "def", i, -i, "xyz");
    trf(s.authChallenge, sizeof s.authChallenge, "W123");
    // Set by hand because no step has run: answers are taken only while an exchange is open.
    s.authSeq = 10000;
    answer("10000 fin");
    EXPECT_EQ(s.checkIndex, 6);
    for (int i = 5; i < 8; ++i) addIntegrity('k', "p", "q", i, 0, "third");
    EXPECT_EQ(step(20000), "N9999 W123 G k p q 5 0") << "the request without the third text";
    answer("9999 third");
    EXPECT_EQ(s.checkIndex, 7);
    EXPECT_EQ(agentCalls().back(), "9999|third|W123 k p q 5 0 third");
    EXPECT_EQ(s.authCount, 2);

    // No file-check entry for the version: a pass without a call.
    s.checkIndex = 9;
    // With eight entries position 9 is the agent-module check. No digest is listed for version
    // 1300, so the log must not grow although the position and the count both do.
    size_t before = agentCalls().size();
    answer("9999 anything");
    EXPECT_EQ(s.checkIndex, 10);
    EXPECT_EQ(agentCalls().size(), before);
    EXPECT_EQ(s.authCount, 3);

    // Shrinking past the end of the chain.
    s.checkIndex = 8;
    tableClear(integrityList);
    // Three entries make a chain of five positions, so the 8 kept in the slot now lies outside it.
    for (int i = 0; i < 3; ++i) addIntegrity('g', "a", "b", 0, 0, "c");
    engine.console.clear();
    answer("9999 x");
    EXPECT_EQ(violations(10006, "Failed Quorvane Integrity Check"), 1);
}

// The challenge's letter picks both the digest table and the plug-in operation. The two choices
// differ for an unknown letter: X takes its digests from the M table but its check values from W.
TEST_F(AgentExchange, ModuleChecksUseThePlatformsTableAndOperation) {
    loadBoth();
    sv.clientVersion = 1072;
    for (char table : {'W', 'L', 'M'}) {
        listVersion('A', table, 1300, (std::string("a-") + table).c_str());
        listVersion('C', table, 1072, (std::string("c-") + table).c_str());
    }
    const struct {
        char platform;
        char table;
        const char* agentValue;   // ops 181, 182, 183 of the stand-in
        const char* clientValue;  // ops 0x13, 0x14, 0x15
    } cases[] = {
        {'W', 'W', "181001", "1907"},
        {'L', 'L', "182001", "2007"},
        {'M', 'M', "183001", "2107"},
        {'X', 'M', "181001", "1907"},
    };
    stSvSlot& s = sv.slots[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        const std::string challenge = std::string(1, c.platform) + "5";
        const std::string table(1, c.table);
        trf(s.authChallenge, sizeof s.authChallenge, "%s", challenge.c_str());
        s.authSeq = 1;
        // The integrity list is empty, so position 1 is the agent module. The first answer moves
        // it to 2, the client module, which the second answer relies on.
        s.checkIndex = 1;
        s.authCount = 0;
        answer("9999 a-" + table);
        EXPECT_EQ(agentCalls().back(), "9999|a-" + table + "|" + challenge + " a " + c.agentValue + " a-" + table);
        answer("9999 c-" + table);
        EXPECT_EQ(agentCalls().back(), "9999|c-" + table + "|" + challenge + " c " + c.clientValue + " c-" + table);
        EXPECT_EQ(s.authCount, 2) << "both passed";
    }

    // Without the client-support plug-in the expected text carries 25000.
    dlclose(game->clientSupportHandle);
    // The handle is dead after dlclose, so it must be nulled before the next check value is asked
    // for. The digest is still found, because it comes from the table and not from the plug-in.
    game->clientSupportHandle = nullptr;
    trf(s.authChallenge, sizeof s.authChallenge, "W5");
    s.checkIndex = 2;
    answer("9999 c-W");
    EXPECT_EQ(agentCalls().back(), "9999|c-W|W5 c 25000 c-W");
}

TEST_F(AgentExchange, TheFirstListedDigestWinsAndEmptyPlacesMatchNothing) {
    loadBoth();
    sv.agentVersion = 0;  // no version known: no empty place may match
    stSvSlot& s = sv.slots[0];
    trf(s.authChallenge, sizeof s.authChallenge, "M5");
    s.authSeq = 1;
    s.checkIndex = 1;
    answer("9999 x");
    EXPECT_EQ(s.authCount, 1) << "a pass without a call";
    EXPECT_TRUE(agentCalls().empty());

    sv.agentVersion = 1300;
    // Both records list version 1300. The logged text ends in first, which shows that record 0 is
    // searched before record 1.
    listVersion('A', 'M', 1300, "first", 0);
    listVersion('A', 'M', 1300, "second", 1);
    s.checkIndex = 1;
    answer("9999 first");
    EXPECT_EQ(agentCalls().back(), "9999|first|M5 a 183001 first");
    EXPECT_EQ(s.authCount, 2);
}

// An answer beginning with V is a report by the client about itself, raised without a plug-in and
// without regard to its number: 5 is accepted here while the slot expects 4. Digits after the V
// give the code and what follows gives the description, so V alone yields code 0 and an empty one.
TEST_F(AgentExchange, VerdictsAndSelfReports) {
    stSvSlot& s = sv.slots[0];
    trf(s.authChallenge, sizeof s.authChallenge, "W77");
    // Self-reports need no plug-in.
    const struct {
        const char* text;
        int code;
        const char* description;
    } reports[] = {
        {"5 V10005", 10005, "Positive Violation: 10005 ["},
        {"5 \"V12 abc\"", 12, "Positive Violation: 12 abc ["},
        {"5 V", 0, "Positive Violation:  ["},
    };
    for (const auto& r : reports) {
        SCOPED_TRACE(r.text);
        s.authSeq = s.authTries = s.checkIndex = 4;
        engine.console.clear();
        EXPECT_EQ(answer(r.text), 1);
        EXPECT_EQ(violations(r.code, r.description), 1);
        EXPECT_EQ(s.authSeq + s.authTries + s.checkIndex, 0);
    }
    EXPECT_EQ(game->agentHandle, nullptr);

    engine.console.clear();
    // Reopens an exchange, which the reports have closed. No plug-in file is in place yet, so
    // these answers meet a failed load.
    s.authSeq = 10000;
    answer("10000 ok");
    answer("10000 ok");
    EXPECT_EQ(countLines("Critical ERROR: Cannot Load qvags.so - Detection System Inoperative"), 1)
        << "a failed load is retried at most once in 5 s";
    testctl::advanceMs(5000);
    answer("10000 ok");
    EXPECT_EQ(countLines("Critical ERROR: Cannot Load qvags.so - Detection System Inoperative"), 2);

    place("qvags.so", "qvags", "#cur");
    // The tags at the file ends tell the two copies apart after the rotation. The clock moves
    // another 5 s so that the load is tried again.
    place("qvagsnew.so", "qvags", "#new");
    testctl::advanceMs(5000);
    engine.console.clear();
    answer("10000 bad");
    EXPECT_EQ(tailOf("qvags.so", 4), "#new") << "the waiting file is rotated in";
    EXPECT_EQ(tailOf("qvagsold.so", 4), "#cur");
    EXPECT_EQ(violations(30012, "Positive Violation: 30012 bad answer"), 1);
    // A bad verdict ends the exchange with sequence 1 but starts no chain and counts no pass, so
    // the 9999 answer that follows is out of sequence.
    EXPECT_EQ(s.authSeq, 1);
    EXPECT_EQ(s.authCount, 0);

    engine.console.clear();
    answer("9999 ok");
    EXPECT_TRUE(engine.consoleHas("NOTICE: QV Client (9999/1) out of sequence - Slot #1")) << "no chain runs";
    s.authSeq = 0;
    engine.console.clear();
    // The number equals the slot's sequence 0, yet 0 means that nothing is open, so not even a
    // notice appears.
    answer("0 ok");
    EXPECT_TRUE(engine.console.empty()) << "no exchange open";
}

TEST_F(AgentExchange, DatagramsOutsideTheSlotsOrWithAnotherKeyChangeNothing) {
    loadBoth();
    stSvSlot& s = sv.slots[0];
    trf(s.authChallenge, sizeof s.authChallenge, "L42");
    s.authSeq = 10000;
    // One slot past the end and one before the start. The buffer must come back byte for byte,
    // since the text would be unscrambled in place, and the agent module must not be loaded.
    for (int slot : {64, -1}) {
        std::string d = "QV_A10000 ok";
        handled = d + '\0';
        EXPECT_EQ(handleAgentPacket(game, slot, (int)d.size(), &handled[0]), 1);
        EXPECT_EQ(handled, d + '\0');
    }
    EXPECT_EQ(game->agentHandle, nullptr);

    // Scrambled under another challenge, the text is not the answer.
    unsigned char key[4];
    // The scrambling is done by hand because answer() takes the slot's own challenge, L42, and
    // this case needs the key of L43.
    agentKeyBytes(challengeNumber("L43"), s.initWords, key);
    std::string d = "QV_A10000 ok";
    for (size_t i = 4; i < d.size(); ++i) d[i] = (char)(d[i] ^ key[(i - 4) % 4]);
    handled = d + '\0';
    handleAgentPacket(game, 0, (int)d.size(), &handled[0]);
    EXPECT_EQ(s.authCount, 0);
    EXPECT_EQ(s.authSeq, 10000);
    // 4294967297 is 2^32 + 1, so 1 remains. In the next line the dash is skipped and the x ends
    // the number, which leaves 12.
    EXPECT_EQ(challengeNumber("L4294967297"), 1u) << "wraps modulo 2^32";
    EXPECT_EQ(challengeNumber("W1-2x3"), 12u);
}

// Ties the simulated client to the server. It answers a challenge with ok, a chain request with
// the last word of the request, and any other text with nothing.
TEST_F(AgentExchange, TheClientStandInAnswersUnderTheSameKey) {
    loadBoth();
    stSvSlot& s = sv.slots[0];
    std::string request = step(20000);
    EXPECT_EQ(qvhost::agentAnswerText(request), "10000 ok");
    EXPECT_EQ(qvhost::agentAnswerText("N9999 L5 a 182001"), "9999 182001");
    EXPECT_EQ(qvhost::agentAnswerText("T hello"), "");
    for (const char* answerText : {"10000 ok", "10001 fin"}) {
        // The added NUL is left out of the length on the next line, so the handler gets the
        // datagram's own size.
        handled = qvhost::agentDatagram(answerText, s.authChallenge, s.initWords) + '\0';
        handleAgentPacket(game, 0, (int)handled.size() - 1, &handled[0]);
    }
    EXPECT_EQ(s.authCount, 2);
    EXPECT_EQ(s.checkIndex, 1);
}

TEST_F(AgentExchange, IntegrityPositionsFromTheDbAndFromAReceivedFile) {
    loadBoth();
    const std::string d1 = "0123456789ABCDEF0123456789ABCDEF";
    const std::string d2 = "FEDCBA9876543210FEDCBA9876543210";
    // The file writes the kind as a capital M; the request below shows it stored as a small m. The
    // digest is the text to be answered and does not appear in the request.
    placeText("qvsvi.db", "<p> M a b 1 2 " + d1 + "\r\n");
    loadIntegrityDb(game);
    ASSERT_EQ(integrityList.count, 1);
    stSvSlot& s = sv.slots[0];
    trf(s.authChallenge, sizeof s.authChallenge, "W123");
    s.authSeq = 1;
    s.checkIndex = 1;
    EXPECT_EQ(step(20000), "N9999 W123 G m a b 1 2");
    answer("9999 " + d1);
    EXPECT_EQ(agentCalls().back(), "9999|" + d1 + "|W123 m a b 1 2 " + d1);
    EXPECT_EQ(s.authCount, 1);

    // A file received during the chain: position 2 is now its second record.
    std::string file = "<p> M a b 1 2 " + d1 + "\n<p> Q c d 3 4 " + d2 + "\n";
    // The table is built from a writable buffer, hence the named string. Position 2 meant the
    // agent-module check while there was one record; with two it means the new record, and the
    // module check moves to 3.
    rebuildIntegrityTable(&file[0]);
    ASSERT_EQ(integrityList.count, 2);
    EXPECT_EQ(step(40000), "N9999 W123 G q c d 3 4");
    answer("9999 " + d2);
    EXPECT_EQ(agentCalls().back(), "9999|" + d2 + "|W123 q c d 3 4 " + d2);
    EXPECT_EQ(s.checkIndex, 3);
    EXPECT_EQ(step(60000), "N9999 W123 a 181001") << "the agent-module check follows";
}

}  // namespace
