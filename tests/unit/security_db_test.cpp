#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "security_fixture.h"
#include "updates/security_db.h"
#include "updates/security_info.h"
#include "updates/security_merge.h"

namespace {

class SecurityDb : public SecurityTest {
protected:
    static constexpr const char* kFileHeader = "\r\nTHIS IS A GENERATED FILE - ** DO NOT EDIT **\r\n\r\n";

    static void entry(stSvFileCheckTable& t, int version, uint32_t size, const char* a = kDigestA,
                      const char* b = kDigestB) {
        stSvVersionEntry& e = t.entries[t.count++];
        e.version = version;
        e.size = size;
        trf(e.digestA, sizeof e.digestA, "%s", a);
        trf(e.digestB, sizeof e.digestB, "%s", b);
    }
    static void mirror(stSvSecurity& r, const char* host, uint32_t port) {
        stSvMirror& m = r.mirrors[r.mirrorCount++];
        trf(m.host, sizeof m.host, "%s", host);
        m.port = port;
    }
    // Two records whose every table and file server shows on the file.
    void prepare() {
        stSvSecurity& a = record(0, 7, "SEC.EXAMPLE.NET", 24305);
        a.queryCount = -3;
        mirror(a, "FILES.EXAMPLE.NET", 3000000000u);
        mirror(a, "LOCALFILES", 27960);
        entry(a.serverM, 30, 0);
        entry(a.clientW, 20, 0xFFFFFFFFu);
        entry(a.clientW, 21, 5, "0123456789ABCDEF0123456789ABCDE");  // 31 digits: dropped
        entry(a.clientW, 22, 6, kDigestA, "0123456789ABCDEF0123456789ABCDEG");  // not a digit: dropped
        entry(a.clientW, 23, 7);
        entry(a.agentW, 10, 0x1A2B);
        entry(a.agentM, -11, 1);
        record(1, 0, "", 0);
    }
    static std::string fileOfPrepared() {
        const std::string d = std::string(kDigestA) + " " + kDigestB + "\r\n";
        return std::string(kFileHeader) + "<p> S 7 SEC.EXAMPLE.NET 24305 -3\r\n" +
               "<p> M FILES.EXAMPLE.NET 3000000000\r\n" + "<p> M LOCALFILES 27960\r\n" + "<p> F A W 10 1A2B " + d +
               "<p> F A M -11 1 " + d + "<p> F C W 20 FFFFFFFF " + d + "<p> F C W 23 7 " + d +
               "<p> F S M 30 0 " + d + "<p> S 0  0 0\r\n";
    }
    std::string defaultFile() const {
        std::string f = kFileHeader;
        for (int i = 0; i < 4; ++i)
            f += "<p> S " + std::to_string(i + 2) + " SEC" + std::to_string(i + 1) + ".QUORVANE.NET 24305 0\r\n";
        return f;
    }
    void expectDefaults() const {
        ASSERT_EQ(sv.secCount, 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(sv.secRecords[i].id, i + 2);
            EXPECT_EQ(sv.secRecords[i].port, 24305);
        }
    }
    void resolveDefaults() {
        for (int i = 1; i <= 4; ++i)
            names["SEC" + std::to_string(i) + ".QUORVANE.NET"] = "10.9.0." + std::to_string(i);
    }
    void load() { loadSecurityDb(game); }
};

TEST_F(SecurityDb, WritesTheRecordsByteForByte) {
    prepare();
    writeSecurityDb();
    EXPECT_EQ(readFile(dbPath()), fileOfPrepared());
}

TEST_F(SecurityDb, WithNoRecordTheFileHoldsTheHeader) {
    prepare();
    sv.secCount = 0;
    writeSecurityDb();
    EXPECT_EQ(readFile(dbPath()), kFileHeader);
}

TEST_F(SecurityDb, WhatIsWrittenReadsBack) {
    prepare();
    writeSecurityDb();
    stSvSecurity written[QV_SECURITY_MAX];
    memcpy(written, sv.secRecords, sizeof written);
    std::string text = readFile(dbPath());
    int32_t count = 0;
    stSvSecurity back[QV_SECURITY_MAX];
    memset(back, 0, sizeof back);
    ASSERT_EQ(parseSecurityInfo(&text[0], (int32_t)text.size(), &count, back), nullptr);
    ASSERT_EQ(count, 2);
    for (int i = 0; i < 2; ++i) {
        const stSvSecurity &w = written[i], &b = back[i];
        EXPECT_EQ(b.id, w.id);
        EXPECT_STREQ(b.host, w.host);
        EXPECT_EQ(b.port, w.port);
        EXPECT_EQ(b.queryCount, w.queryCount);
        ASSERT_EQ(b.mirrorCount, w.mirrorCount);
        for (int m = 0; m < w.mirrorCount; ++m) EXPECT_STREQ(b.mirrors[m].host, w.mirrors[m].host);
    }
    // A port beyond the signed range comes back held at its limit.
    EXPECT_EQ(back[0].mirrors[0].port, 2147483647u);
    EXPECT_EQ(back[0].mirrors[1].port, 27960u);
    ASSERT_EQ(back[0].clientW.count, 2);
    EXPECT_EQ(back[0].clientW.entries[0].size, 0xFFFFFFFFu);
    EXPECT_EQ(back[0].clientW.entries[1].version, 23);
    EXPECT_EQ(back[0].agentM.entries[0].version, -11);
    EXPECT_EQ(back[0].serverM.entries[0].size, 0u);
}

TEST_F(SecurityDb, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    writeFile(dbPath(), "old content");
    prepare();
    // Writes past a few bytes fail, as on a full disk.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    sighandler_t old = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    writeSecurityDb();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old);
    EXPECT_EQ(readFile(dbPath()), "old content");
    EXPECT_EQ(countFiles(), 1);
}

TEST_F(SecurityDb, ARenameThatFailsLeavesNoTemporary) {
    ASSERT_EQ(mkdir(dbPath().c_str(), 0755), 0);
    prepare();
    writeSecurityDb();
    struct stat st;
    ASSERT_EQ(stat(dbPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(countFiles(), 1);
}

TEST_F(SecurityDb, AFreshHomeGetsTheBuiltInServersEachLookedUpOnce) {
    resolveDefaults();
    load();
    EXPECT_EQ(readFile(dbPath()), defaultFile());
    expectDefaults();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(sv.secRecords[i].address), "10.9.0." + std::to_string(i + 1));
    EXPECT_EQ(testctl::resolverCalls(), 4);
}

TEST_F(SecurityDb, APreparedFileTakesThePlaceOfTheBuiltInServersAndIsNotRewritten) {
    names["SEC.EXAMPLE.NET"] = "10.0.0.2";
    // Lower-case tags, text before the first tag, and an entry that a
    // rewrite would drop (its digest is malformed).
    std::string file = std::string("notes of the administrator\r\n") + "<p> s 7 sec.example.net 24305 5\r\n" +
                       "<p> m files.example.net 27960\r\n" + "<p> f c l 20 1f " + kDigestA + " " + kDigestB +
                       "\r\n<p> F C L 21 1F " + kDigestA + " XYZ\r\n" + "<p> S 9 unresolved.example.net 1 0\r\n" +
                       "<p> S 3\r\n";
    writeFile(dbPath(), file);
    load();
    EXPECT_EQ(readFile(dbPath()), file);
    ASSERT_EQ(sv.secCount, 3);
    const stSvSecurity& r = sv.secRecords[0];
    EXPECT_EQ(r.id, 7);
    EXPECT_STREQ(r.host, "SEC.EXAMPLE.NET");
    EXPECT_STREQ(r.address, "10.0.0.2");
    EXPECT_EQ(r.queryCount, 5);
    ASSERT_EQ(r.mirrorCount, 1);
    EXPECT_STREQ(r.mirrors[0].host, "FILES.EXAMPLE.NET");
    EXPECT_STREQ(r.mirrors[0].address, "");  // file servers keep what the parser gave
    ASSERT_EQ(r.clientL.count, 1);
    EXPECT_EQ(r.clientL.entries[0].size, 0x1Fu);
    // An unresolved host stands in for its address; no host keeps the loopback.
    EXPECT_STREQ(sv.secRecords[1].address, "UNRESOLVED.EXAMPLE.NET");
    EXPECT_STREQ(sv.secRecords[2].address, "127.0.0.1");
}

TEST_F(SecurityDb, AFileWithoutServerLinesIsKeptAndLeavesNoRecord) {
    for (std::string file : {std::string(), std::string(kFileHeader)}) {
        SCOPED_TRACE(file.size());
        writeFile(dbPath(), file);
        load();
        EXPECT_EQ(sv.secCount, 0);
        EXPECT_EQ(readFile(dbPath()), file);
    }
}

TEST_F(SecurityDb, AnUnreadableFileIsKeptAsBadAndTheDefaultsWritten) {
    std::string file = std::string(kFileHeader) + "<p> S 7 SEC.EXAMPLE.NET 24305 5\r\n" + std::string(1, '\0') + "x";
    writeFile(dbPath(), file);
    resolveDefaults();
    load();
    expectDefaults();
    EXPECT_EQ(readFile(dbPath()), defaultFile());
    EXPECT_EQ(readFile(dbPath() + ".bad"), file);
}

TEST_F(SecurityDb, APipeInTheFilesPlaceIsNotWaitedOn) {
    ASSERT_EQ(mkfifo(dbPath().c_str(), 0600), 0);
    resolveDefaults();
    load();
    expectDefaults();
    EXPECT_EQ(readFile(dbPath()), defaultFile());
    struct stat st;
    ASSERT_EQ(stat((dbPath() + ".bad").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(SecurityDb, InformationReceivedAfterALanStartIsMergedIntoTheFileNotOverIt) {
    sv.qv_sv_lan = 1;
    writeFile(dbPath(), "<p> S 7 SEC.EXAMPLE.NET 24305 5\r\n");
    load();
    sv.qv_sv_lan = 0;
    stSvSecuritySet set;
    char text[] = "<p> S 8 NEW.EXAMPLE.NET 24305 0\r\n";
    ASSERT_TRUE(parseSecuritySet(text, (int32_t)strlen(text), set));
    EXPECT_EQ(mergeSecurityInfo(game, set), kMergeNews);
    std::string file = readFile(dbPath());
    EXPECT_NE(file.find("<p> S 7 SEC.EXAMPLE.NET 24305"), std::string::npos) << file;
    EXPECT_NE(file.find("<p> S 8 NEW.EXAMPLE.NET 24305"), std::string::npos) << file;
}

TEST_F(SecurityDb, InLanModeNothingIsReadOrWritten) {
    sv.qv_sv_lan = 1;
    load();
    EXPECT_EQ(sv.secCount, 0);
    EXPECT_FALSE(fileExists(dbPath()));
    writeFile(dbPath(), "<p> S 7 SEC.EXAMPLE.NET 24305 5\r\n");
    load();
    EXPECT_EQ(sv.secCount, 0);
    EXPECT_EQ(readFile(dbPath()), "<p> S 7 SEC.EXAMPLE.NET 24305 5\r\n");
    EXPECT_EQ(testctl::resolverCalls(), 0);
}

}  // namespace
