/*
 * Checks the reports that sv_print sends to a log server besides writing to the console. A message
 * gets a header with the user, a password digest and a sequence number, waits in outboundQueue and
 * leaves through flushOutbound, after which the tests read it from the engine's record of sent
 * datagrams. The settings, the sequence and the queue are global, so the fixture clears them
 * around each test.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/digest.h"
#include "base/outbound.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "engine.h"
#include "interpose.h"
#include "module_files.h"

namespace {

class RemoteLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        // The violation log of a level -1 message lands here.
        dir = makeTempDir("qvremotelog");
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir.c_str());
        configure();
        // Only logs.example resolves. The empty answer for other names is the failed lookup that
        // the "unresolvable" case needs.
        testctl::setResolver([](const std::string& name) { return name == "logs.example" ? "10.1.2.3" : ""; });
        logPwDigest("", emptyPw);
    }
    // Starts from reset(), so a table of cases can call it again and get sequence 0, an empty ring
    // and no remembered address each time.
    static void configure() {
        reset();
        buildOutboundRing();
        sv.enabled = 1;
        trf(sv.qv_sv_LogUser, sizeof sv.qv_sv_LogUser, "%s", "alice");
        trf(sv.qv_sv_LogAddr, sizeof sv.qv_sv_LogAddr, "%s", "logs.example");
    }
    void TearDown() override {
        reset();
        sv.homeDir[0] = 0;
        removeTree(dir);
        testctl::resetAll();
    }
    static void reset() {
        tableFree(outboundQueue);
        outboundQueue.growMin = 4;
        // The positions go back to 0 together with the freed queue, since they index its entries.
        outReadIndex = outWriteIndex = 0;
        tableFree(TrHostname);
        sv.enabled = 0;
        sv.qv_sv_LogUser[0] = sv.qv_sv_LogAddr[0] = 0;
        sv.qv_sv_LogPort = 24389;
        // Both are filled in by the first report and then reused, so a value left here would carry
        // over into the next test.
        sv.logPwHash[0] = sv.logAddrIp[0] = 0;
        sv.logSeq = 0;
        sv.logScramble = 0;
        memset(sv.logToken, 0, sizeof sv.logToken);
    }
    std::vector<qvhost::Datagram> reports() {
        // One flush for each ring entry drains a full ring even if a call sends a single packet.
        for (int i = 0; i < QV_OUT_RING; ++i) flushOutbound(engine.record());
        return engine.sent;
    }
    // The expected text before any scrambling: report(1, "first 1") ends in "|1| first 1".
    std::string report(unsigned seq, const std::string& text) const {
        return std::string("LKRRep \"alice\" ") + emptyPw + " |" + std::to_string(seq) + "| " + text;
    }
    qvhost::Engine engine;
    char emptyPw[33];
    std::string dir;
};

TEST_F(RemoteLogTest, ReportsCarryTheUserDigestAndASequenceFromOne) {
    sv_print(engine.record(), 1, "first %d", 1);
    sv_print(engine.record(), QV_LISTING, "a listing");
    sv_print(engine.record(), -1, "a violation");
    auto sent = reports();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].address, "10.1.2.3");
    EXPECT_EQ(sent[0].port, 24389);
    EXPECT_EQ(sent[0].bytes, report(1, "first 1"));
    EXPECT_EQ(sent[1].bytes, report(2, "a listing"));
    EXPECT_EQ(sent[2].bytes, report(3, "a violation"));
    EXPECT_STREQ(sv.logPwHash, emptyPw);
    EXPECT_STREQ(sv.logAddrIp, "10.1.2.3");
    // Three reports cost one lookup, because the address is kept in sv.logAddrIp.
    EXPECT_EQ(testctl::resolverCalls(), 1);
}

TEST_F(RemoteLogTest, PasswordDigestAlreadySetIsSent) {
    // A digest set beforehand must survive the first report and not be replaced by that of the
    // empty password.
    logPwDigest("secret", sv.logPwHash);
    std::string hash = sv.logPwHash;
    sv_print(engine.record(), 0, "x");
    auto sent = reports();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, "LKRRep \"alice\" " + hash + " |1| x");
}

TEST_F(RemoteLogTest, NoReportWhileItsSettingsOrStateSayNo) {
    // Each case spoils one condition of a setup that would otherwise report.
    struct {
        const char* what;
        void (*set)(stQvSv*);
    } cases[] = {
        {"restart pending", [](stQvSv* g) { g->restartPending = 1; }},
        {"port 0", [](stQvSv*) { sv.qv_sv_LogPort = 0; }},
        {"no address", [](stQvSv*) { sv.qv_sv_LogAddr[0] = 0; }},
        {"disabled", [](stQvSv*) { sv.enabled = 0; }},
        {"unresolvable", [](stQvSv*) { trf(sv.qv_sv_LogAddr, sizeof sv.qv_sv_LogAddr, "%s", "nowhere.example"); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        configure();
        engine.clearRecords();
        // configure() resets only the globals. This flag lives in the engine's record, and left
        // set by the first case it would silence the later ones and hide what they test.
        engine.record()->restartPending = 0;
        c.set(engine.record());
        sv_print(engine.record(), 0, "quiet");
        sv_print(engine.record(), 0, "quiet again");
        EXPECT_TRUE(reports().empty());
        // A report that is held back uses up no sequence number, while both messages still reach
        // the console.
        EXPECT_EQ(sv.logSeq, 0u);
        EXPECT_EQ(engine.console.size(), 2u);
    }
    // The failed name was asked for once only.
    EXPECT_EQ(testctl::resolverCalls(), 1);
}

TEST_F(RemoteLogTest, ScrambledAfterTheLogServerSetItsToken) {
    sv.logScramble = 98;
    sv_print(engine.record(), 1, "still plain");
    // The sixteen bytes all differ, running from 0x80 to 0xAD in steps of 3, so a token applied at
    // the wrong offset shows up.
    for (int i = 0; i < 16; ++i) sv.logToken[i] = (unsigned char)(0x80 + i * 3);
    sv.logScramble = 99999999;
    sv_print(engine.record(), 1, "now scrambled");
    // Both reports are collected after the token is set, yet the first is expected plain: the
    // state at the time of the print decides.
    auto sent = reports();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, report(1, "still plain"));
    std::string b = sent[1].bytes;
    std::string plain = report(2, "now scrambled");
    ASSERT_EQ(b.size(), plain.size());
    EXPECT_EQ(b[0], 'L');
    // The first byte stays readable and the token starts at the second, repeating every 16 bytes:
    // bytes 1 and 17 both use logToken[0].
    for (size_t p = 1; p < b.size(); ++p)
        EXPECT_EQ((unsigned char)b[p], (unsigned char)plain[p] ^ sv.logToken[(p - 1) % 16]) << p;
}

TEST_F(RemoteLogTest, OverLongReportIsReplacedByTheRefusal) {
    std::string longText(1300, 'm');
    sv_print(engine.record(), 1, "%s", longText.c_str());
    // The length in the refusal counts the whole report with its header, not just the 1300
    // characters of the message.
    size_t refusedLength = report(1, longText).size();
    std::string refusal = "Bad Outbound Packet: Invalid Packet Length (" + std::to_string(refusedLength) + ")";
    // The message reaches the console before its report is judged.
    EXPECT_EQ(engine.console, (std::vector<std::string>{longText, refusal}));
    auto sent = reports();
    ASSERT_EQ(sent.size(), 1u);
    // The refused report has already used number 1, and the refusal, itself printed through
    // sv_print, goes out as number 2.
    EXPECT_EQ(sent[0].bytes, report(2, refusal));

    // A report is cut to 1500 characters before the queue judges it.
    engine.clearRecords();
    sv_print(engine.record(), 1, "%s", std::string(3000, 'n').c_str());
    EXPECT_EQ(engine.console.at(1), "Bad Outbound Packet: Invalid Packet Length (1500)");
}

TEST_F(RemoteLogTest, QueueThatStaysFullEndsAfterOneRefusalReport) {
    // A read position left on a free entry keeps the early flush from
    // making room, so every report is refused.
    for (int i = 0; i < QV_OUT_RING; ++i) {
        // A payload length other than 0 marks an entry as taken.
        stSvOutPacket* e = tableGet<stSvOutPacket>(outboundQueue, i);
        e->payloadLength = 1;
        e->toSlotOrPort = 1;
    }
    tableGet<stSvOutPacket>(outboundQueue, 9)->payloadLength = 0;
    outReadIndex = 9;
    sv_print(engine.record(), 1, "hello");
    const std::string full = "ERROR Outbound Packet Queue Full - Packet Not Sent";
    EXPECT_EQ(engine.console, (std::vector<std::string>{"hello", full, full}));
    // "hello" takes number 1 and its refusal number 2. That second report is refused too, but the
    // refusal it prints is not reported again, which ends the chain.
    EXPECT_EQ(sv.logSeq, 2u);
}

}  // namespace
