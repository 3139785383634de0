/*
 * Checks what sv_checkKrnfc does with transfers once they are complete or have stalled. Records
 * come either through the real request and delivery path or from a helper that builds a finished
 * one, for names the receiver would refuse. Each pass then verifies the digest, inflates if the
 * two sizes differ, and lets the name decide between pattern table, integrity table, security data
 * and a file on disk. A probe in place of the update manager counts its runs, and every finished
 * or failed entry must be free again afterwards.
 */
#include <sys/stat.h>
#include <zlib.h>

#include "base/digest.h"
#include "master_server.h"
#include "transfer_fixture.h"
#include "updates/update_manager.h"

namespace {

// Adds the probe and the record builder to the transfer fixture. The probe is a plain function
// pointer, so its lambda cannot capture the test and the results are kept in static members that
// SetUp resets.
class Transfers : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        runs = 0;
        // A value other than 0, so that a 0 seen later must come from the probe.
        seenFileId = 99;
        updateRunProbe = [](stQvSv*) {
            ++runs;
            seenFileId = tableGet<stSvTransfer>(transferList, 0)->fileId;
        };
    }
    void TearDown() override {
        // The probe reads transferList, so it is removed before the base fixture frees that table.
        updateRunProbe = nullptr;
        TransferTest::TearDown();
    }
    // A complete record as the receiver leaves it, for a name the receiver
    // would not take itself.
    stSvTransfer& complete(const std::string& name, const std::string& sent, uint32_t fullSize = 0) {
        stSvTransfer t;
        memset(&t, 0, sizeof t);
        t.fileId = 7;
        // Size is what was sent and fullSize what it unpacks to; leaving fullSize at 0 makes them
        // equal, which means not compressed.
        t.size = (uint32_t)sent.size();
        t.fullSize = fullSize ? fullSize : t.size;
        // Rounds up to whole blocks: 1024 bytes give 1 and 1025 give 2. A highest of blocks - 1 is
        // what marks the record as complete.
        t.blocks = (int32_t)((t.size + 1023) / 1024);
        t.highest = t.blocks - 1;
        t.lastMs = localClockMs();
        // The digest covers the bytes as sent, so a record built here passes that check and a
        // failing test fails at a later step.
        md5Raw(sent.data(), sent.size(), t.digest);
        trf(t.name, sizeof t.name, "%s", name.c_str());
        // One zeroed byte more than the data ends it as text. The buffer then belongs to the
        // table's entry and is released with it.
        t.data = static_cast<unsigned char*>(calloc(t.size + 1, 1));
        memcpy(t.data, sent.data(), sent.size());
        namedTableAppend(transferList, &t);
        return *transfer(transferList.count - 1);
    }
    void pass() { sv_checkKrnfc(game, localClockMs()); }
    static int runs;
    static uint32_t seenFileId;
};
int Transfers::runs;
uint32_t Transfers::seenFileId;

const char kPatterns[] = "<p> x 5 0 1 1\r\n<p> y 6 0 1 2\r\n";

TEST_F(Transfers, AnUpdateFileAnsweringTheRequestIsWrittenByteForByteAndTheUpdateManagerRunsOnce) {
    for (bool deflate : {false, true}) {
        SCOPED_TRACE(deflate);
        runs = 0;
        server.deflate = deflate;
        // The run of a's compresses well, so the deflated round has a sent size that differs from
        // the full size, as checked below.
        server.files["htm/lc001072.htm"] = bytes(5000) + std::string(3000, 'a');
        deliverAll(ask("htm/lc001072.htm"));
        EXPECT_EQ(transfer()->size != transfer()->fullSize, deflate);
        engine.console.clear();
        // Taken once and handed to the pass, so that the timers can be compared exactly.
        int32_t now = localClockMs();
        sv_checkKrnfc(game, now);
        EXPECT_EQ(readFile(dir + "/htm/lc001072.htm"), server.files["htm/lc001072.htm"]);
        EXPECT_TRUE(engine.consoleHas("Received Download File: htm/lc001072.htm"));
        EXPECT_EQ(runs, 1);
        // The entry must be released before the manager runs, not after.
        EXPECT_EQ(seenFileId, 0u) << "the manager no longer counts it as under way";
        EXPECT_EQ(sv.fileRequestMs, now - 5001);
        EXPECT_EQ(sv.updateCheckMs, now - 3600000);
        // The freed first entry is taken again in the second round, so looking at entry 0 is right
        // both times.
        EXPECT_EQ(transfer()->highest, -1);
        EXPECT_EQ(transfer()->data, nullptr);
        EXPECT_EQ(countFiles(), 1) << "htm/ only, no temporary file";
    }
}

TEST_F(Transfers, APatternFileInBlocksRebuildsThePatternTable) {
    for (bool deflate : {false, true}) {
        SCOPED_TRACE(deflate);
        server.deflate = deflate;
        // The two records and the spaces take 3030 bytes, so the third record starts in the third
        // block of the plain file. It is found only if the later blocks were put in place.
        server.files["qvpat.1"] = std::string(kPatterns) + std::string(3000, ' ') + "<p> z 7 0 1 3";
        deliverAll(ask("qvpat.1"));
        // Emptied so that the second round cannot pass on the patterns of the first.
        tableClear(patternList);
        pass();
        ASSERT_EQ(patternList.count, 3);
        EXPECT_EQ(tableGet<stSvPattern>(patternList, 2)->type, 'z');
        EXPECT_EQ(inUse(), 0);
    }
}

TEST_F(Transfers, AnIntegrityFileReplacesTheTableSilentlyAndLeavesQvsviDbAlone) {
    writeFile(dir + "/qvsvi.db", "<p> m a b 1 2 0123456789ABCDEF0123456789ABCDEF\r\n");
    // An empty old record that must be gone afterwards: two of the three lines sent are valid, and
    // a kept one would make the count 3.
    stSvIntegrity old;
    memset(&old, 0, sizeof old);
    namedTableAppend(integrityList, &old);
    server.files["sec.ntg"] =
        "<p> m one two 0 4096 0123456789ABCDEF0123456789ABCDEF\r\n<p> m bad bad 0 0 x\r\n"
        "<p> c three four 5 6 FEDCBA9876543210FEDCBA9876543210\r\n";
    // An integrity file is accepted only while the security information has been asked for, so
    // this request has to come first. Its datagram is then dropped, leaving the server to answer
    // the one for sec.ntg.
    ASSERT_EQ(sendFileRequest(game, mirror, "qvsec.sv", 1), REQUEST_QUEUED);
    sent();
    deliverAll(ask("sec.ntg"));
    engine.console.clear();
    pass();
    ASSERT_EQ(integrityList.count, 2);
    EXPECT_STREQ(tableGet<stSvIntegrity>(integrityList, 0)->textA, "one");
    EXPECT_STREQ(tableGet<stSvIntegrity>(integrityList, 1)->textA, "three");
    EXPECT_TRUE(engine.console.empty());
    EXPECT_EQ(readFile(dir + "/qvsvi.db"), "<p> m a b 1 2 0123456789ABCDEF0123456789ABCDEF\r\n");
}

TEST_F(Transfers, SecurityInformationAnsweringTheRequestIsMergedWithOneOutcomeLine) {
    names["SEC.A.NET"] = "10.0.0.1";
    sv.securityDbLoaded = 1;
    std::string text = qvhost::SecurityText()
                           .server(2, "SEC.A.NET", 24305)
                           .mirror("FILES.EXAMPLE.NET", 27000)
                           .fileCheck('C', 'W', 1072, 0x100, kDigestA, kDigestB)
                           .str();
    text += std::string(2000, ' ');
    // The order of the rounds matters: the plain one brings new data and runs the manager, and the
    // deflated one repeats the same text, which adds no record and runs nothing.
    for (bool deflate : {false, true}) {
        SCOPED_TRACE(deflate);
        server.deflate = deflate;
        server.files["qvsec.sv"] = text;
        deliverAll(ask("qvsec.sv"));
        engine.console.clear();
        runs = 0;
        pass();
        EXPECT_EQ(engine.consoleCount("Received Master Security Information"), 1);
        EXPECT_EQ(engine.console.size(), 1u) << "one outcome line";
        EXPECT_EQ(runs, deflate ? 0 : 1) << "the update manager runs only when something was new";
        ASSERT_EQ(sv.secCount, 1);
        EXPECT_EQ(sv.secRecords[0].mirrorCount, 1);
        EXPECT_EQ(inUse(), 0);
    }
    EXPECT_NE(readFile(dbPath()).find("<p> M FILES.EXAMPLE.NET 27000"), std::string::npos);
}

TEST_F(Transfers, AHoleFailsTheDigestAndMovesBothTimersBack) {
    server.files["qvpat.1"] = bytes(4000);
    server.dropOnce = {1};
    // Just the first answers are delivered, so the missing block is asked for but does not come.
    // The last block did arrive, which is enough for the transfer to count as finished, and the
    // digest then catches the hole.
    deliverAll(ask("qvpat.1"));
    int32_t now = localClockMs();
    sv_checkKrnfc(game, now);
    EXPECT_TRUE(engine.consoleHas("File Corrupted During Transmission : " + dir + "/qvpat.1"));
    EXPECT_EQ(sv.fileRequestMs, now - 5001);
    EXPECT_EQ(sv.updateCheckMs, now - 3600000);
    EXPECT_EQ(patternList.count, 0);
    EXPECT_EQ(inUse(), 0);
}

TEST_F(Transfers, ABadStreamFailsToUncompress) {
    // 24 bytes sent against 100 announced means a packed file. The digest matches, so the error
    // comes from inflating.
    complete("qvpat.9", "not a zlib stream at all", 100);
    pass();
    EXPECT_TRUE(engine.consoleHas("Failure Uncompressing File : " + dir + "/qvpat.9"));
    // A stream that inflates to another size fails the same way.
    std::string text = "<p> x 5 0 1 1";
    // n goes into compress as the room available and comes back as the length used, to which the
    // buffer is then cut.
    uLongf n = compressBound(text.size());
    std::string packed(n, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(&packed[0]), &n, reinterpret_cast<const Bytef*>(text.data()),
                       text.size()),
              Z_OK);
    packed.resize(n);
    engine.console.clear();
    // The stream itself is sound and gives 13 bytes, but 14 are announced.
    complete("qvpat.9", packed, (uint32_t)text.size() + 1);
    pass();
    EXPECT_TRUE(engine.consoleHas("Failure Uncompressing File : " + dir + "/qvpat.9"));
    EXPECT_EQ(patternList.count, 0);
    // Equal sizes: used as received, packed or not.
    complete("qvpat.9", text);
    pass();
    EXPECT_EQ(patternList.count, 1);
}

TEST_F(Transfers, AStalledOrNeverStartedTransferIsDroppedAfterTwoMinutes) {
    server.files["qvpat.1"] = bytes(3000);
    server.files["qvpat.2"] = bytes(3000);
    std::vector<std::string> a = ask("qvpat.1");
    std::vector<std::string> b = ask("qvpat.2");
    deliver(a[0]);
    deliver(a[1]);     // receiving
    deliver(b[0]);     // announced only
    int32_t start = localClockMs();
    engine.console.clear();
    // The clock stays where it is and the later time is passed in. Exactly 120000 ms keeps both
    // transfers and one more drops them, whether or not a block had arrived.
    sv_checkKrnfc(game, start + 120000);
    EXPECT_EQ(inUse(), 2);
    sv_checkKrnfc(game, start + 120001);
    EXPECT_EQ(inUse(), 0);
    EXPECT_EQ(transfer(0)->data, nullptr);
    EXPECT_TRUE(engine.console.empty()) << "dropped without a message";
}

TEST_F(Transfers, TryCountersAgeAtOnceAfterLoadAndThenOnlyAfterMoreThanFiveMinutes) {
    // The 0 shows that a counter does not go below zero while the 3 counts down to 2 and then 1.
    for (int tries : {3, 0}) {
        stSvMirror m = mirror;
        m.tries = tries;
        namedTableAppend(fileServerList, &m);
    }
    auto tries = [](int i) { return tableGet<stSvMirror>(fileServerList, i)->tries; };
    int32_t now = localClockMs();
    sv_checkKrnfc(game, now);
    EXPECT_EQ(tries(0), 2);
    EXPECT_EQ(tries(1), 0);
    sv_checkKrnfc(game, now + 300000);
    EXPECT_EQ(tries(0), 2);
    sv_checkKrnfc(game, now + 300001);
    EXPECT_EQ(tries(0), 1);
    EXPECT_EQ(tries(1), 0);
}

TEST_F(Transfers, TheNameDecidesWhatACompleteFileIsUsedFor) {
    struct Case {
        const char* name;
        bool patterns;   // the pattern table is rebuilt
        bool integrity;  // the integrity table is rebuilt
        const char* written;
        bool security = false;  // merged as security information
    };
    // Some rows show which rule wins: a/qvpat.ntg goes to the patterns despite its ending, and
    // qvsec.cl followed by a pattern name is used for nothing. The names are case-sensitive, and
    // an update name must match as a whole.
    const Case cases[] = {
        {"qvsec.sv", false, false, nullptr, true},
        {"x/qvsec.sv.1", false, false, nullptr, true},
        {"qvsec.svx", false, false, nullptr, true},
        {"qvpat.1", true, false, nullptr},
        {"a/qvpat.ntg", true, false, nullptr},
        {"qvsec.cl qvpat.1", false, false, nullptr},
        {"x.ntg", false, true, nullptr},
        {"QVSEC.SV", false, false, nullptr},
        {"htm/lc001072.htm", false, false, "htm/lc001072.htm"},
        {"htm/lc1072.htm", false, false, nullptr},
        {"htm/xc001072.htm", false, false, nullptr},
        {"htm/LC001072.htm", false, false, nullptr},
        {"../qvsv.so", false, false, nullptr},
        {"htm/lc001072.htm.bak", false, false, nullptr},
        {"qvsv.so", false, false, nullptr},
    };
    // Holds a record for each kind of table, so that a file sent down the wrong path would leave a
    // trace there.
    const std::string text =
        "<p> x 5 0 1 1 0123456789ABCDEF0123456789ABCDEF <p> m a b 1 2 0123456789ABCDEF0123456789ABCDEF <p> S 9 b.net";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tableClear(patternList);
        stSvPattern p;
        memset(&p, 0, sizeof p);
        // Marks the old table. The text may rebuild it with a single pattern too, so the count
        // alone would not show the change.
        p.type = '@';
        namedTableAppend(patternList, &p);
        tableClear(integrityList);
        runs = 0;
        engine.console.clear();
        complete(c.name, text);
        pass();
        EXPECT_EQ(patternList.count != 1 || tableGet<stSvPattern>(patternList, 0)->type != '@', c.patterns);
        EXPECT_EQ(integrityList.count > 0, c.integrity);
        // The security rows expect no run either, as their text brings nothing new.
        EXPECT_EQ(runs, c.written ? 1 : 0);
        EXPECT_EQ(engine.consoleHas("Received Master Security Information"), c.security);
        if (c.written) {
            EXPECT_EQ(readFile(dir + "/" + c.written), text);
        } else if (!c.security) {
            EXPECT_TRUE(engine.console.empty());
        }
        // The database file is left out of the count because a merge may create it in the same
        // folder.
        EXPECT_EQ(countFiles() - (fileExists(dbPath()) ? 1 : 0), 1) << "nothing beside htm/ and qvsv.db";
        EXPECT_FALSE(fileExists(dir + "/../qvsv.so"));
        if (c.written) remove((dir + "/" + c.written).c_str());
        EXPECT_EQ(inUse(), 0);
    }
}

TEST_F(Transfers, SecurityInformationThatCannotBeParsedIsReportedAndLanModeLeavesItAlone) {
    std::string text = "<P> S 2 A.EXAMPLE.NET 24305 0";
    // The zero replaces the space after the first tag, so the text ends there as a C string while
    // the record's size still covers the rest.
    text[3] = 0;  // a NUL before its end
    complete("qvsec.sv", text);
    pass();
    EXPECT_TRUE(engine.consoleHas("Cannot Load New Master Security Data : " + dir + "/qvsec.sv"));
    engine.console.clear();
    // In this mode the same bad text gives no message, yet its entry is still released.
    sv.qv_sv_lan = 1;
    complete("x/qvsec.sv.1", text);
    pass();
    EXPECT_TRUE(engine.console.empty());
    EXPECT_EQ(inUse(), 0);
}

TEST_F(Transfers, AnUpdateFileThatCannotBeWrittenLeavesNothingAndRunsNoManager) {
    // Without the folder the file cannot be created. The count of 0 below also shows that no
    // temporary file stays in the home folder.
    ASSERT_EQ(rmdir((dir + "/htm").c_str()), 0);
    complete("htm/lc001072.htm", "payload");
    pass();
    EXPECT_TRUE(engine.consoleHas("File Open/Creation Error : " + dir + "/htm/lc001072.htm"));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(countFiles(), 0);
}

}  // namespace
