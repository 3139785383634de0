#include <unistd.h>

#include <set>

#include "base/host_cache.h"
#include "master_server.h"
#include "protocol/packet_kinds.h"
#include "security_fixture.h"
#include "supervision/housekeeping.h"
#include "updates/security_db.h"
#include "updates/security_info.h"
#include "updates/security_merge.h"
#include "updates/update_manager.h"

namespace {

using qvhost::SecurityText;

const char kDigestA[] = "0123456789ABCDEF0123456789ABCDEF";
const char kDigestB[] = "FEDCBA9876543210FEDCBA9876543210";
const char kOther[] = "00112233445566778899AABBCCDDEEFF";
const char kFileHeader[] = "\r\nTHIS IS A GENERATED FILE - ** DO NOT EDIT **\r\n\r\n";

int updateRuns;
void countUpdateRun(stQvSv*) { ++updateRuns; }

std::string S(int id, const char* host = "SEC.A.NET", int queries = 0) {
    return SecurityText().server(id, host, 24305, queries).str();
}
std::string M(const char* host, int port = 27000) { return SecurityText().mirror(host, port).str(); }
std::string F(char kind, char platform, int version, const char* digestA = kDigestA) {
    return SecurityText().fileCheck(kind, platform, version, 0x100, digestA, kDigestB).str();
}
std::string CW(int version, const char* digestA = kDigestA) { return F('C', 'W', version, digestA); }

class SecurityMerge : public SecurityTest {
protected:
    void SetUp() override {
        SecurityTest::SetUp();
        names = {{"SEC.A.NET", "10.0.0.1"},   {"SEC.B.NET", "10.0.0.2"},  {"SEC.C.NET", "10.0.0.3"},
                 {"SEC.D.NET", "10.0.0.4"},   {"FILES1.NET", "10.1.0.1"}, {"FILES2.NET", "10.1.0.2"},
                 {"FILES3.NET", "10.1.0.3"}, {"ALIAS1.NET", "10.1.0.1"}};
        updateRuns = 0;
        updateRunProbe = countUpdateRun;
    }
    void TearDown() override {
        updateRunProbe = nullptr;
        SecurityTest::TearDown();
    }
    void store(const std::string& text) {
        std::string copy = text;
        memset(sv.secRecords, 0, sizeof sv.secRecords);
        ASSERT_EQ(parseSecurityInfo(&copy[0], (int32_t)copy.size(), &sv.secCount, sv.secRecords), nullptr);
        sv.securityDbLoaded = 1;
    }
    MergeOutcome receive(const std::string& text, bool lowerDigests = false) {
        std::string copy = text;
        stSvSecuritySet set;
        EXPECT_TRUE(parseSecuritySet(&copy[0], (int32_t)copy.size(), set));
        if (lowerDigests)
            for (stSvSecurity& r : set.records)
                for (char k : {'A', 'C', 'S'})
                    for (char p : {'W', 'L', 'M'}) {
                        stSvFileCheckTable* t = fileCheckTable(r, k, p);
                        for (stSvVersionEntry& e : t->entries)
                            for (char* d : {e.digestA, e.digestB})
                                for (; *d; ++d) *d = (char)tolower((unsigned char)*d);
                    }
        return mergeSecurityInfo(game, set);
    }
    // The stored records as qvsv.db shows them, without its header.
    std::string rendered() {
        std::string keep = fileExists(dbPath()) ? readFile(dbPath()) : std::string();
        writeSecurityDb();
        std::string body = readFile(dbPath()).substr(strlen(kFileHeader));
        if (keep.empty()) unlink(dbPath().c_str());
        else writeFile(dbPath(), keep);
        return body;
    }
};

TEST_F(SecurityMerge, FollowsTheRulesOfIdsTablesAndMirrors) {
    const std::string four = S(2) + S(3, "SEC.B.NET") + CW(1070) + S(4, "SEC.C.NET") + S(5, "SEC.D.NET");
    const std::string full = S(2) + CW(1065) + CW(1058) + CW(1072) + CW(1060) + CW(1068) + CW(1070) + CW(1071) +
                             CW(1069);
    const std::string same;  // the stored records as they were
    struct Case {
        const char* what;
        std::string stored;
        std::string received;
        int times;
        MergeOutcome outcome;
        std::string after;
        bool lowerDigests;
    } cases[] = {
        {"one new entry per table per merge", S(2) + CW(1070), S(2) + CW(1071) + CW(1072) + F('S', 'L', 1072), 1,
         kMergeNews, S(2) + CW(1070) + CW(1071) + F('S', 'L', 1072), false},
        {"the next new entry on the next receipt", S(2) + CW(1070), S(2) + CW(1071) + CW(1072) + F('S', 'L', 1072), 2,
         kMergeNews, S(2) + CW(1070) + CW(1071) + CW(1072) + F('S', 'L', 1072), false},
        {"all of it held: nothing new", S(2) + CW(1070), S(2) + CW(1071) + CW(1072) + F('S', 'L', 1072), 3,
         kMergeNothingNew, S(2) + CW(1070) + CW(1071) + CW(1072) + F('S', 'L', 1072), false},
        {"the lowest version replaced in a full table", full, S(2) + CW(1073), 1, kMergeNews,
         S(2) + CW(1065) + CW(1073) + CW(1072) + CW(1060) + CW(1068) + CW(1070) + CW(1071) + CW(1069), false},
        {"a missing version hides a later conflict in its table", S(2) + CW(1070),
         S(2) + CW(1071) + CW(1070, kOther), 1, kMergeNews, S(2) + CW(1070) + CW(1071), false},
        {"the hidden conflict refused on the next receipt", S(2) + CW(1070), S(2) + CW(1071) + CW(1070, kOther), 2,
         kMergeDiscrepancy, S(2) + CW(1070) + CW(1071), false},
        {"received digests in lower case are equal", S(2) + CW(1070), S(2) + CW(1070), 1, kMergeNothingNew, same,
         true},
        {"a record with two mirrors takes no third", S(2) + M("FILES1.NET") + M("FILES2.NET"),
         S(2) + M("FILES3.NET"), 1, kMergeNothingNew, same, false},
        {"one mirror per merge", S(2) + M("FILES1.NET"), S(2) + M("FILES2.NET") + M("FILES3.NET"), 1, kMergeNews,
         S(2) + M("FILES1.NET") + M("FILES2.NET"), false},
        {"a mirror's name is compared without case", S(2) + M("FILES1.NET"), S(2) + M("files1.net"), 1,
         kMergeNothingNew, same, false},
        {"mirrors are told apart by name, not address", S(2) + M("FILES1.NET"), S(2) + M("ALIAS1.NET"), 1, kMergeNews,
         S(2) + M("FILES1.NET") + M("ALIAS1.NET"), false},
        {"and by port", S(2) + M("FILES1.NET"), S(2) + M("FILES1.NET", 27001), 1, kMergeNews,
         S(2) + M("FILES1.NET") + M("FILES1.NET", 27001), false},
        {"a new server is stored whole, three mirrors too", S(2),
         S(7, "SEC.B.NET") + M("FILES1.NET") + M("FILES2.NET") + M("FILES3.NET") + F('A', 'W', 5), 1, kMergeNews,
         S(2) + S(7, "SEC.B.NET") + M("FILES1.NET") + M("FILES2.NET") + M("FILES3.NET") + F('A', 'W', 5), false},
        {"a fifth server is dropped", four, S(9, "SEC.B.NET") + CW(1071), 1, kMergeNothingNew, same, false},
        {"a fifth server's conflict is still refused", four, S(9, "SEC.B.NET") + CW(1070, kOther), 1,
         kMergeDiscrepancy, same, false},
        {"a counter before the received id is zeroed but no news", S(2, "SEC.A.NET", 3) + S(3, "SEC.B.NET"),
         S(3, "SEC.B.NET"), 1, kMergeNothingNew, S(2) + S(3, "SEC.B.NET"), false},
        {"a counter at or after the received id is news", S(2) + S(3, "SEC.B.NET", 5), S(2), 1, kMergeNews,
         S(2) + S(3, "SEC.B.NET"), false},
        {"an entry that only a record before the received id lacks", S(2) + S(3, "SEC.B.NET") + CW(1070),
         S(3, "SEC.B.NET") + CW(1070), 1, kMergeNothingNew, same, false},
        {"a conflict under another id is refused", S(2) + CW(1070) + S(3, "SEC.B.NET"),
         S(3, "SEC.B.NET") + CW(1070, kOther), 1, kMergeDiscrepancy, same, false},
        {"a refused text keeps nothing an earlier record merged", S(2, "SEC.A.NET", 4) + CW(1070) + S(3, "SEC.B.NET"),
         S(3, "SEC.B.NET") + F('S', 'W', 1071) + S(2) + CW(1070, kOther), 1, kMergeDiscrepancy, same, false},
        {"a record contradicting what an earlier one just added", S(2) + S(3, "SEC.B.NET"),
         S(2) + CW(1071) + S(3, "SEC.B.NET") + CW(1071, kOther), 1, kMergeDiscrepancy, same, false},
        {"a text without tags", S(2) + CW(1070), "S 3 SEC.B.NET 24305 0", 1, kMergeNothingUsable, same, false},
        {"no server line, only what would follow one", S(2) + CW(1070), M("FILES1.NET") + CW(1071), 1,
         kMergeNothingUsable, same, false},
        {"a server line without an identifier", S(2, "SEC.A.NET", 3), "<p> S x SEC.B.NET 1 0" + CW(1071), 1,
         kMergeNothingUsable, same, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store(c.stored);
        const std::string before = rendered();
        MergeOutcome outcome = kMergeNothingNew;
        for (int i = 0; i < c.times; ++i) {
            engine.console.clear();
            updateRuns = 0;
            unlink(dbPath().c_str());
            outcome = receive(c.received, c.lowerDigests);
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(rendered(), c.after.empty() ? before : c.after);
        const char* line = outcome == kMergeDiscrepancy ? QV_SECURITY_DISCREPANCY : QV_SECURITY_RECEIVED;
        EXPECT_EQ(engine.console, outcome == kMergeNothingUsable ? std::vector<std::string>{}
                                                                 : std::vector<std::string>{line});
        EXPECT_EQ(fileExists(dbPath()), outcome == kMergeNews) << "qvsv.db is rewritten only with news";
        EXPECT_EQ(updateRuns, outcome == kMergeNews ? 1 : 0);
    }
}

TEST_F(SecurityMerge, NewsWritesWhatIsStoredByteForByte) {
    store(S(2) + CW(1070));
    ASSERT_EQ(receive(S(2) + M("FILES1.NET") + CW(1071)), kMergeNews);
    EXPECT_EQ(readFile(dbPath()), kFileHeader + S(2) + M("FILES1.NET") + CW(1070) + CW(1071));
}

TEST_F(SecurityMerge, ReceivedInformationSwitchesScramblingOffAndMakesTheUpdateManagerDue) {
    store(S(2) + CW(1070) + S(3, "NOWHERE.NET"));
    sv.logScramble = 99999999;
    sv.securityInfoMs = 5;
    sv.updateCheckMs = 7;
    ASSERT_EQ(receive(S(2) + CW(1070, kOther)), kMergeDiscrepancy);
    EXPECT_EQ(sv.logScramble, 99999999) << "a refused text changes no timer or switch";
    EXPECT_EQ(sv.securityInfoMs, 5);
    EXPECT_EQ(sv.updateCheckMs, 7);

    testctl::advanceMs(1500);
    const int32_t now = localClockMs();
    ASSERT_EQ(receive(S(2) + CW(1071)), kMergeNews);
    EXPECT_EQ(sv.logScramble, 0);
    EXPECT_EQ(sv.securityInfoMs, now);
    EXPECT_EQ(sv.updateCheckMs, (int32_t)((uint32_t)now - 3660000u));
    EXPECT_EQ(updateRuns, 1) << "news runs the update manager at once";
    EXPECT_STREQ(sv.secRecords[0].address, "10.0.0.1");
    EXPECT_STREQ(sv.secRecords[1].address, "NOWHERE.NET") << "an unresolved host stands for its address";

    // The housekeeping pass that reaches the update step runs it again, and
    // the one after it does not.
    sv.playerSeen = 1;
    sv.startMs = (int32_t)((uint32_t)now - 20000u);
    sv_generalHousekeeping(game);
    EXPECT_EQ(updateRuns, 2);
    EXPECT_EQ(sv.logScramble, 0);
    testctl::advanceMs(1000);
    sv_generalHousekeeping(game);
    EXPECT_EQ(updateRuns, 2);
}

// What anyone who holds the master key can send: four servers, each with
// three file servers, every name one the sender answers for.
std::string strangersText(int firstId, const char* conflict = nullptr) {
    std::string text;
    for (int r = 0; r < 4; ++r) {
        char host[32];
        snprintf(host, sizeof host, "NS%d.SLOW.EXAMPLE", firstId + r);
        text += S(firstId + r, host);
        for (int m = 0; m < 3; ++m) {
            snprintf(host, sizeof host, "F%d-%d.SLOW.EXAMPLE", firstId + r, m);
            text += M(host);
        }
        if (r == 0 && conflict) text += CW(1070, conflict);
    }
    return text;
}

class StrangersDatagram : public SecurityMerge {
protected:
    void SetUp() override {
        SecurityMerge::SetUp();
        testctl::setResolver([this](const std::string& name) {
            asked.insert(name);
            auto it = names.find(name);
            return it == names.end() ? std::string("10.66.0.1") : it->second;
        });
        store(S(2) + CW(1070));
        refreshSecurityAddresses(sv.secRecords, sv.secCount);
        asked.clear();
    }
    void deliver(const std::string& text) {
        std::string d = qvhost::masterSecurityDatagram(*game, text);
        d.push_back('\0');  // as the event queue hands it over
        masterSecurityPacket(game, -1, (int)d.size() - 1, &d[0]);
    }
    std::set<std::string> asked;
};

TEST_F(StrangersDatagram, ARefusedOneLooksUpNothingAndAKeptOneOnlyWhatIsStored) {
    const std::string refused = strangersText(7, kOther) + S(2) + CW(1070, kOther);
    EXPECT_GT(qvhost::masterSecurityDatagram(*game, refused).size(), 593u);
    deliver(refused);
    EXPECT_EQ(engine.console, std::vector<std::string>{QV_SECURITY_DISCREPANCY});
    EXPECT_TRUE(asked.empty()) << *asked.begin();
    EXPECT_FALSE(fileExists(dbPath()));

    // Room for three more servers: the fourth new one and its file servers
    // are dropped unseen.
    engine.console.clear();
    deliver(strangersText(7));
    EXPECT_EQ(engine.console, std::vector<std::string>{QV_SECURITY_RECEIVED});
    std::set<std::string> stored;
    for (int id = 7; id < 10; ++id) {
        stored.insert("NS" + std::to_string(id) + ".SLOW.EXAMPLE");
        for (int m = 0; m < 3; ++m) stored.insert("F" + std::to_string(id) + "-" + std::to_string(m) + ".SLOW.EXAMPLE");
    }
    EXPECT_EQ(asked, stored);
    ASSERT_EQ(sv.secCount, 4);
    EXPECT_STREQ(sv.secRecords[3].address, "10.66.0.1");
    EXPECT_STREQ(sv.secRecords[3].mirrors[2].address, "10.66.0.1");
    EXPECT_TRUE(fileExists(dbPath())) << "kept information is written";
    EXPECT_EQ(updateRuns, 1) << "and runs the update manager";

    // Full: more of the same looks nothing up however new its names.
    asked.clear();
    for (int i = 0; i < 10000; ++i) deliver(strangersText(100 + 4 * i));
    EXPECT_TRUE(asked.empty());
    EXPECT_LE(TrHostname.count, QV_HOST_CACHE_MAX);
    engine.console.clear();
    deliver(S(2) + CW(1071));
    EXPECT_EQ(engine.console, std::vector<std::string>{QV_SECURITY_RECEIVED}) << "real information still merges";
    EXPECT_EQ(updateRuns, 2);
}

// Whatever the key made of a datagram, a text that names no server leaves
// the module exactly as it was.
TEST_F(StrangersDatagram, NoiseChangesNothingAtAll) {
    sv.logScramble = 12345678;
    sv.securityInfoMs = 5;
    sv.updateCheckMs = 7;
    const std::string noise[] = {"", "junk of any kind", "<p> M FILES1.NET 27000 <p> F C W 1071 100 " +
                                                             std::string(kDigestA) + " " + kDigestB,
                                 "<p>S", "<p> S 0 ZERO.NET 1 1", std::string(1400, '<')};
    for (const std::string& text : noise) {
        SCOPED_TRACE(text.substr(0, 40));
        std::vector<unsigned char> before(sizeof sv);
        memcpy(before.data(), &sv, sizeof sv);
        const int hosts = TrHostname.count;
        deliver(text);
        EXPECT_EQ(memcmp(before.data(), &sv, sizeof sv), 0) << "the module's state changed";
        EXPECT_EQ(TrHostname.count, hosts);
        EXPECT_TRUE(engine.console.empty());
        EXPECT_FALSE(fileExists(dbPath()));
        EXPECT_EQ(updateRuns, 0);
    }
}

// The refusal comes from a later server line, after earlier ones of the
// same datagram were merged into the scratch set: with fresh names each
// time, nothing of it may be looked up, however often it comes.
TEST_F(StrangersDatagram, RefusedByALaterServerLineStillLooksUpNothing) {
    struct Case {
        const char* what;
        std::string stored;
        std::string (*text)(int);
    } cases[] = {
        {"a new server with three file servers, then a contradiction", S(2) + CW(1070),
         [](int i) {
             std::string t = S(7, "NS7.SLOW.EXAMPLE");
             for (int m = 0; m < 3; ++m)
                 t += M(("F" + std::to_string(i) + "-" + std::to_string(m) + ".SLOW.EXAMPLE").c_str());
             return t + S(2) + CW(1070, kOther);
         }},
        {"four servers stored, a file server offered to three, then a contradiction",
         S(2) + CW(1070) + S(3, "SEC.B.NET") + S(4, "SEC.C.NET") + S(5, "SEC.D.NET"),
         [](int i) {
             std::string t;
             for (int id = 2; id < 5; ++id)
                 t += S(id) + M(("G" + std::to_string(i) + "-" + std::to_string(id) + ".SLOW.EXAMPLE").c_str());
             return t + S(5, "SEC.D.NET") + CW(1070, kOther);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store(c.stored);
        refreshSecurityAddresses(sv.secRecords, sv.secCount);
        const int count = sv.secCount;
        int lookedUp = 0;
        for (int i = 0; i < 50; ++i) {
            asked.clear();
            engine.console.clear();
            deliver(c.text(i));
            EXPECT_EQ(engine.console, std::vector<std::string>{QV_SECURITY_DISCREPANCY});
            lookedUp += (int)asked.size();
        }
        EXPECT_EQ(sv.secCount, count) << "nothing was kept";
        for (int r = 0; r < sv.secCount; ++r) EXPECT_EQ(sv.secRecords[r].mirrorCount, 0);
        EXPECT_FALSE(fileExists(dbPath()));
        EXPECT_EQ(lookedUp, 0) << "names of refused datagrams were looked up in the frame";
    }
}

}  // namespace
