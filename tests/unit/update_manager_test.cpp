// The update manager over security records read from qvsv.db: which kinds
// are due, which update files are asked for and from which file server,
// the order of the kind blocks, and the build and install of a complete set.
#include <string.h>
#include <sys/stat.h>

#include <map>

#include "file_server.h"
#include "plugin_fixture.h"
#include "protocol/packet_kinds.h"
#include "update_file_maker.h"
#include "updates/local_versions.h"
#include "updates/security_db.h"
#include "updates/transfers.h"
#include "updates/update_files.h"
#include "updates/update_manager.h"

#ifndef QV_VERSION_1073_PATH
#error "QV_VERSION_1073_PATH names a module that reports version 1073"
#endif

namespace {

using Names = std::vector<std::string>;

// Drives sv_updateModules with a simulated clock, resolver and network. A test writes records with
// db, runs pass or laterPass, and reads from requests what was asked for and where it went. The
// loaded versions in sv decide which records are due.
class UpdateManager : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        mkdir((home + "/htm").c_str(), 0755);
        trf(sv.transferKey, sizeof sv.transferKey, "%s", "k3y!Pass");
        // The versions taken as loaded. A record has to be above its kind's number here before the
        // kind is due.
        sv.ownVersion = 1072;
        sv.clientVersion = 1072;
        sv.agentVersion = 4;
        // A name missing from the map resolves to an empty address. The map is read at each
        // lookup, so entries added after this call count too.
        testctl::setResolver([this](const std::string& name) {
            auto it = names.find(name);
            return it == names.end() ? std::string() : it->second;
        });
        names["FILES1.EXAMPLE.NET"] = "10.1.0.1";
        names["FILES2.EXAMPLE.NET"] = "10.1.0.2";
        names["FILES3.EXAMPLE.NET"] = "10.1.0.3";
    }
    // Between the cases of a table: a fresh state and an empty outbound ring.
    void fresh() {
        // The transfer key is set again after the reset, but the loaded versions are not, so a
        // case sets those it depends on after calling this.
        resetState();
        buildOutboundRing();
        engine.sent.clear();
        trf(sv.transferKey, sizeof sv.transferKey, "%s", "k3y!Pass");
    }
    void TearDown() override {
        // Rows left in these tables could reach the next test, which expects exact counts and
        // addresses.
        tableFree(fileServerList);
        tableFree(transferList);
        tableFree(TrHostname);
        PluginTest::TearDown();
    }

    // qvsv.db with one security server per group of lines, loaded as at start-up.
    void db(const std::vector<std::string>& servers) {
        // A server's F and M lines follow its S line, which is how they are tied to it. Two groups
        // give the servers 7 SEC0 and 8 SEC1.
        std::string text;
        for (size_t i = 0; i < servers.size(); ++i)
            text += "<p> S " + std::to_string(7 + i) + " SEC" + std::to_string(i) + ".EXAMPLE.NET 24305 0\r\n" +
                    servers[i];
        writeFile(home + "/qvsv.db", text);
        loadSecurityDb(game);
        // A failed assertion returns from this helper alone, and the calling test goes on.
        ASSERT_EQ(sv.secCount, (int)servers.size());
    }
    // One F line: the version is decimal and the size hexadecimal, so a 20000-byte module is
    // written as 4E20. Digest B leaves out the module's first byte, as the converter's check does.
    // Without a module the size is 0, enough for tests about versions and placeholders.
    static std::string entry(char kind, char platform, int version, const std::string& module = "") {
        char size[16];
        snprintf(size, sizeof size, "%X", (unsigned)module.size());
        std::string a = module.empty() ? std::string(32, '0') : qvhost::md5Text(module);
        std::string b = module.empty() ? std::string(32, '0') : qvhost::md5Text(module.substr(1));
        return std::string("<p> F ") + kind + " " + platform + " " + std::to_string(version) + " " + size + " " + a +
               " " + b + "\r\n";
    }
    // The same version on all three platforms is what makes a kind due, so this is the shortest
    // way to a due update.
    static std::string allPlatforms(char kind, int version) {
        return entry(kind, 'W', version) + entry(kind, 'L', version) + entry(kind, 'M', version);
    }
    // File server n, on a port of its own unless given one.
    static std::string mirror(int n, int port = 0) {
        // mirror(1) gives port 27951. The port matters because unresolved file servers are told
        // apart by host and port together.
        return "<p> M FILES" + std::to_string(n) + ".EXAMPLE.NET " + std::to_string(port ? port : 27950 + n) + "\r\n";
    }

    void pass() {
        // Clearing first lets a test compare the console with the lines of this one pass. A test
        // that counts lines over several passes calls sv_updateModules itself.
        engine.console.clear();
        sv_updateModules(game);
    }
    // The update files asked for since the last look, each with the address it went to.
    std::vector<std::pair<std::string, std::string>> requests() {
        // Takes the outbound packets, keeps those that ask for a file, and empties the record of
        // what was sent, so a second call sees later requests only.
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& d : flushAll()) {
            const std::string& b = d.bytes;
            size_t at = b.find("file \"");
            if (at == std::string::npos) continue;
            // Skips the six characters of the search text, so the name runs from here to the
            // closing quote.
            at += 6;
            out.push_back({b.substr(at, b.find('"', at) - at), d.address});
        }
        engine.sent.clear();
        return out;
    }
    std::vector<std::string> requestedFiles() {
        std::vector<std::string> out;
        for (auto& r : requests()) out.push_back(r.first);
        return out;
    }
    // A pass more than the request spacing after the last.
    std::vector<std::string> laterPass() {
        // Requests are at least 10,000 ms apart: one at 9,999 ms is still held back. Without this
        // step an empty result could mean the spacing and not the rule under test.
        testctl::advanceMs(10000);
        pass();
        return requestedFiles();
    }
    stSvTransfer& transfer(const char* name, int highest) {
        stSvTransfer t;
        memset(&t, 0, sizeof t);
        t.fileId = 7;
        t.highest = highest;
        trf(t.name, sizeof t.name, "%s", name);
        namedTableAppend(transferList, &t);
        // The reference is to the row in the table, not to the local copy, so a test can rename or
        // clear the transfer while passes run.
        return *tableGet<stSvTransfer>(transferList, transferList.count - 1);
    }
    // A file with this text stands for a platform without a module. It completes the set but is
    // not converted, so no file appears for it in dll.
    void placeholder(const std::string& name) { placeText(name, "not yet supported on this platform\r\n"); }

    std::map<std::string, std::string> names;
};

TEST_F(UpdateManager, DueTestsDecideWhatIsRequested) {
    // A kind is due when the newest versions of its three platforms are equal and above the loaded
    // one. For 'W' with 3 and 5 the 5 counts. A client 1010 on 'W' is taken as 1009, so it agrees
    // with 1009 on the others and is due over 1008, but not over 1009. The server is asked for as
    // 'l' because its 'w' and 'm' files are not requested.
    const struct {
        const char* what;
        std::string server;
        int32_t clientVersion;
        const char* requested;  // nullptr: nothing due
    } cases[] = {
        {"three equal platforms above the loaded agent", allPlatforms('A', 5), 1072, "htm/wa000005.htm"},
        {"two platforms only", entry('A', 'W', 5) + entry('A', 'L', 5), 1072, nullptr},
        {"equal to the loaded agent", allPlatforms('A', 4), 1072, nullptr},
        {"newest over the entries of a table", entry('A', 'W', 3) + entry('A', 'W', 5) + entry('A', 'L', 5) +
                                                    entry('A', 'M', 5), 1072, "htm/wa000005.htm"},
        {"1010 on W counts as 1009", entry('C', 'W', 1010) + entry('C', 'L', 1009) + entry('C', 'M', 1009), 1008,
         "htm/wc001009.htm"},
        {"1009 loaded: not due", entry('C', 'W', 1010) + entry('C', 'L', 1009) + entry('C', 'M', 1009), 1009, nullptr},
        {"server above its own version", allPlatforms('S', 1073), 1072, "htm/ls001073.htm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        sv.ownVersion = 1072;
        sv.agentVersion = 4;
        sv.clientVersion = c.clientVersion;
        tableFree(fileServerList);
        // A row without a host is planted as a marker: it survives when nothing is due and is gone
        // once a due pass rebuilds the list.
        stSvMirror old;
        memset(&old, 0, sizeof old);
        namedTableAppend(fileServerList, &old);
        db({c.server + mirror(1)});
        pass();
        if (!c.requested) {
            // Not due: the file-server list is not rebuilt and nothing is asked.
            EXPECT_EQ(fileServerList.count, 1);
            EXPECT_STREQ(tableGet<stSvMirror>(fileServerList, 0)->host, "");
            EXPECT_TRUE(requests().empty());
            EXPECT_EQ(sv.updateCheckMs, 0);
            continue;
        }
        // Still one row, but now it is FILES1: had the marker been kept, there would be two.
        EXPECT_EQ(fileServerList.count, 1);
        EXPECT_EQ(requests(), (std::vector<std::pair<std::string, std::string>>{{c.requested, "10.1.0.1"}}));
        EXPECT_EQ(countLines(std::string("Download Request for ") + c.requested +
                             " Sent to (FILES1.EXAMPLE.NET) 10.1.0.1"), 1);
        EXPECT_STREQ(sv.lastMirrorAddress, "10.1.0.1");
        EXPECT_EQ(sv.lastMirrorPort, 27951u);
    }
}

TEST_F(UpdateManager, OnlyMissingFilesAreRequestedInPlatformOrderOnePerPassSpacedOut) {
    db({allPlatforms('A', 5) + mirror(1)});
    // What the file holds does not matter while others of the set are missing: its presence alone
    // keeps it from being requested.
    placeText("htm/la000005.htm", "present, whatever it holds");
    pass();
    EXPECT_EQ(requestedFiles(), Names{"htm/wa000005.htm"});
    // The next pass at once, and one 9,999 ms after the request: no request.
    int32_t taken = sv.fileRequestMs;
    // The subtraction is done unsigned because a signed one could overflow near the lower end of
    // the clock.
    EXPECT_EQ(sv.updateCheckMs, (int32_t)((uint32_t)localClockMs() - 360000u));
    pass();
    testctl::advanceMs(9999);
    pass();
    EXPECT_TRUE(requestedFiles().empty());
    // Passes that send nothing leave the time of the last request alone. Otherwise frequent passes
    // would keep pushing the next request away.
    EXPECT_EQ(sv.fileRequestMs, taken);
    // The file that never started to arrive is asked for again.
    testctl::advanceMs(1);
    pass();
    EXPECT_EQ(requestedFiles(), Names{"htm/wa000005.htm"});
    placeText("htm/wa000005.htm", "arrived");
    // 'w' has arrived and 'l' was there from the start, so 'm' is the one still missing.
    EXPECT_EQ(laterPass(), Names{"htm/ma000005.htm"});
}

TEST_F(UpdateManager, MultiListedServersComeFirstOtherwiseTheServersTakeTurns) {
    // In the first case two security servers list FILES2, so it gets every request. Three requests
    // stay below the four tries at which a server is skipped. In the second each is listed once,
    // and the fourth request comes back to the first server.
    const struct {
        const char* what;
        std::vector<std::string> servers;
        Names addresses;
    } cases[] = {
        {"listed twice wins", {allPlatforms('A', 5) + mirror(1) + mirror(2), allPlatforms('A', 5) + mirror(2)},
         {"10.1.0.2", "10.1.0.2", "10.1.0.2"}},
        {"each listed once, unresolved, in turn", {allPlatforms('A', 5) + mirror(1) + mirror(2) + mirror(3)},
         {"10.1.0.1", "10.1.0.2", "10.1.0.3", "10.1.0.1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        // The reset also touched the loaded version, and 5 must be above it for the kind to be
        // due.
        sv.agentVersion = 4;
        tableFree(TrHostname);
        db(c.servers);
        Names got;
        for (size_t i = 0; i < c.addresses.size(); ++i) {
            testctl::advanceMs(10000);
            pass();
            for (auto& r : requests()) got.push_back(r.second);
        }
        EXPECT_EQ(got, c.addresses);
    }
}

TEST_F(UpdateManager, UnresolvedFileServersAreOneOnlyWithTheSameHostAndPort) {
    // Hosts 7 to 9 resolve nowhere, so every address stays empty.
    db({allPlatforms('A', 5) + mirror(7, 27960) + mirror(8, 27960) + mirror(9, 27961),
        allPlatforms('A', 5) + mirror(7, 27960) + mirror(9, 27960)});
    pass();
    // Five lines become four rows. FILES7 at 27960 appears in both groups and is merged, while
    // FILES9 has two ports and stays two rows. Comparing the empty addresses alone would have made
    // them all one.
    ASSERT_EQ(fileServerList.count, 4);
    std::vector<std::pair<std::string, int>> listed;
    for (int i = 0; i < fileServerList.count; ++i) {
        const stSvMirror* m = tableGet<stSvMirror>(fileServerList, i);
        EXPECT_STREQ(m->address, "");
        listed.push_back({m->host, m->listedBy});
    }
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, int>>{{"FILES7.EXAMPLE.NET", 2},
                                                                {"FILES8.EXAMPLE.NET", 1},
                                                                {"FILES9.EXAMPLE.NET", 1},
                                                                {"FILES9.EXAMPLE.NET", 1}}));
}

TEST_F(UpdateManager, AServerAtFourTriesIsSkippedUntilItsCounterAges) {
    db({allPlatforms('A', 5) + mirror(1)});
    // Each request counts as a try, and since the file does not arrive, the same one is asked for
    // until the counter reaches four.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(laterPass(), Names{"htm/wa000005.htm"}) << i;
    EXPECT_TRUE(laterPass().empty());
    // The transfers' completion lowers the counter by one at its first run ...
    sv_checkKrnfc(game, localClockMs());
    // The counter went from 4 to 3, which leaves room for exactly one more request before the
    // server is skipped again.
    EXPECT_EQ(laterPass(), Names{"htm/wa000005.htm"});
    EXPECT_TRUE(laterPass().empty());
    // ... and then only every five minutes.
    sv_checkKrnfc(game, localClockMs());
    EXPECT_TRUE(laterPass().empty());
    // One millisecond past five minutes, so the next run lowers the counter once more.
    testctl::advanceMs(300001);
    sv_checkKrnfc(game, localClockMs());
    // Read before the next pass, because the request it sends raises the counter to 4 again.
    EXPECT_EQ(tableGet<stSvMirror>(fileServerList, 0)->tries, 3);
    EXPECT_EQ(laterPass(), Names{"htm/wa000005.htm"});
}

TEST_F(UpdateManager, DownloadLimitsAndLanModeHoldRequests) {
    db({allPlatforms('A', 5) + mirror(1)});
    // A transfer with highest at -1 already takes up a download slot, although it is for a file
    // this set does not need.
    stSvTransfer& t = transfer("htm/lc001080.htm", -1);
    EXPECT_TRUE(laterPass().empty()) << "one update file at a time by default";
    // One of the two slots is held by the other transfer, so one request can go out.
    sv.qv_sv_MaxConDls = 2;
    EXPECT_EQ(laterPass(), Names{"htm/wa000005.htm"});
    // The file already arriving is not asked for twice: the slot goes to the next one.
    trf(t.name, sizeof t.name, "%s", "htm/wa000005.htm");
    t.highest = 0;
    EXPECT_EQ(laterPass(), Names{"htm/la000005.htm"});
    // The row no longer names 'w', and that file was not stored, so it is missing again and first
    // in line once LAN mode is off.
    transferClear(t);
    sv.qv_sv_lan = 1;
    EXPECT_TRUE(laterPass().empty());
    sv.qv_sv_lan = 0;
    EXPECT_EQ(laterPass(), Names{"htm/wa000005.htm"});
}

TEST_F(UpdateManager, TheServersOwnMissingFileHoldsEveryRequestWhileATransferIsLive) {
    db({allPlatforms('A', 5) + allPlatforms('S', 1073) + mirror(1)});
    // Puts the first two passes, which belong to the server alone, in the past. The limit of 6 in
    // the next line rules out the download limit as the reason for the held requests.
    sv.serverUpdatePasses = 2;
    sv.qv_sv_MaxConDls = 6;
    stSvTransfer& t = transfer("htm/lc001080.htm", 3);
    // The server's block comes last, so the agent's request is already out when the pass finds the
    // server's file missing and sets serverFilePending. The hold therefore starts with the
    // following pass.
    EXPECT_EQ(laterPass(), Names{"htm/wa000005.htm"});
    EXPECT_EQ(sv.serverFilePending, 1);
    EXPECT_TRUE(laterPass().empty());
    EXPECT_TRUE(laterPass().empty());
    transferClear(t);
    // With no transfer live the hold ends. The agent's block comes before the server's again, and
    // a pass sends one request.
    EXPECT_EQ(laterPass(), Names{"htm/wa000005.htm"});
}

TEST_F(UpdateManager, TheServerHasTheFirstTwoPassesAloneThenComesLast) {
    db({allPlatforms('A', 5) + allPlatforms('S', 1073) + mirror(1)});
    // With 'w' and 'l' present the agent lacks just 'm', so the requested name shows which block
    // sent the request.
    placeText("htm/wa000005.htm", "present");
    placeText("htm/la000005.htm", "present");
    pass();
    EXPECT_EQ(requestedFiles(), Names{"htm/ls001073.htm"});
    EXPECT_EQ(sv.updateCheckMs, localClockMs()) << "block 1 with files missing";
    EXPECT_EQ(laterPass(), Names{"htm/ls001073.htm"});
    // The agent's file was missing during both passes and was not asked for, as the counter had
    // not yet reached 2 when they began.
    EXPECT_EQ(sv.serverUpdatePasses, 2);
    // Third pass: the agent's missing file is the one asked for.
    EXPECT_EQ(laterPass(), Names{"htm/ma000005.htm"});
    EXPECT_EQ(sv.serverUpdatePasses, 3);
    EXPECT_EQ(sv.updateCheckMs, (int32_t)((uint32_t)localClockMs() - 360000u));
}

// The agent set of version 5: placeholders for 'w' and 'm', a real 'l'.
class UpdateInstall : public UpdateManager {
protected:
    void SetUp() override {
        UpdateManager::SetUp();
        module = standinBytes("qvags_5");
        ASSERT_FALSE(module.empty());
        // No agent is loaded at this point. The tests either load one through agentSet or set the
        // version by hand.
        sv.agentVersion = 0;
    }
    // The record describes the advertised bytes and the update file carries lModule. The order
    // matters: the old agent must be in place before sv_checkLocalVersions loads it, and the
    // version is lowered to 4 after that, since loading sets it.
    void agentSet(const std::string& lModule, const std::string& advertised) {
        db({entry('A', 'W', 5) + entry('A', 'L', 5, advertised) + entry('A', 'M', 5) + mirror(1)});
        placeholder("htm/wa000005.htm");
        placeText("htm/la000005.htm", qvhost::makeUpdateFile(lModule));
        placeholder("htm/ma000005.htm");
        // The loaded agent, to be replaced.
        place("qvags.so", "qvags");
        sv_checkLocalVersions(game);
        ASSERT_EQ(sv.agentVersion, kStandinAgentVersion);
        // Advertised above what is loaded.
        sv.agentVersion = 4;
    }
    // The line is the SHA-256 of the module in 64 hex digits and a label. The server test lists
    // its module under this same label and it is still installed, so the digest is what has to
    // match.
    void allowModule(const std::string& bytes) {
        char hex[65];
        sha256Hex(bytes.data(), bytes.size(), hex);
        writeFile(home + "/qvallow.dat", std::string(hex) + " la000005\r\n");
    }
    // Gives the first matching line, or an empty text if none was printed, so a missing banner
    // shows up as a failed comparison.
    std::string banner() const {
        for (const auto& l : engine.console)
            if (l.rfind("Quorvane Server (", 0) == 0) return l;
        return "";
    }
    std::string module;
};

TEST_F(UpdateInstall, AListedAgentSetIsBuiltTestLoadedInstalledAndRotatedIn) {
    agentSet(module, module);
    allowModule(module);
    player(3);
    // Rotating the agent resets the slots, and a pending download buffer has to be released with
    // them. This one comes from malloc for that reason.
    sv.slots[3].dlBuffer = static_cast<unsigned char*>(malloc(8));
    trf(sv.slots[3].name, sizeof sv.slots[3].name, "%s", "Player");
    // One pass does it all: it converts the 'l' file into dll, checks it against qvallow.dat,
    // loads it to ask its version, copies it to qvagsnew.so and rotates that in.
    pass();
    EXPECT_TRUE(content("dll/la000005.so") == module);
    EXPECT_TRUE(content("qvags.so") == module) << "qvagsnew.so rotated in";
    EXPECT_FALSE(exists("qvagsnew.so"));
    EXPECT_EQ(sv.agentVersion, 5);
    EXPECT_NE(game->agentEntry, nullptr);
    // Version 1072 is printed as 1.072, while the agent's 5 is printed as it is.
    EXPECT_EQ(banner(), "Quorvane Server (v1.072 | A5 C1.072) Enabled");
    // Slot 3 was in use, but the reset reaches all slots, and stateMs carries the time of the
    // rotation.
    for (const stSvSlot& s : sv.slots) {
        EXPECT_EQ(s.state, SLOT_PRE);
        EXPECT_STREQ(s.address, "");
        EXPECT_STREQ(s.name, "");
        EXPECT_EQ(s.dlBuffer, nullptr);
        EXPECT_EQ(s.stateMs, localClockMs());
    }
    // The update files stay for the players' downloads; no 'w' or 'm' module file.
    EXPECT_TRUE(exists("htm/la000005.htm"));
    EXPECT_FALSE(exists("dll/wa000005.so"));
    EXPECT_FALSE(exists("dll/ma000005.so"));
    // An agent is exchanged while the server runs. Only a new server module asks for a restart.
    EXPECT_EQ(game->restartPending, 0);
}

TEST_F(UpdateInstall, AnUnlistedCandidateIsNeitherLoadedNorInstalledAndSaidOnce) {
    agentSet(module, module);
    pass();
    testctl::advanceMs(10000);
    // Called directly because pass would clear the console, and the count below has to cover both
    // passes.
    sv_updateModules(game);
    char hex[65];
    sha256Hex(module.data(), module.size(), hex);
    EXPECT_EQ(countLines(std::string("Update Not Installed: dll/la000005.so (SHA-256 ") + hex +
                         ") is not in qvallow.dat"), 1);
    EXPECT_FALSE(exists("qvagsnew.so"));
    EXPECT_TRUE(content("qvags.so") == standinBytes("qvags"));
    // The built module stays, so listing it later is enough and nothing has to be downloaded
    // again.
    EXPECT_TRUE(exists("dll/la000005.so"));
    EXPECT_TRUE(exists("htm/la000005.htm"));
    EXPECT_EQ(sv.agentVersion, 4);
    // Listed later, it is installed at the next pass.
    allowModule(module);
    pass();
    EXPECT_EQ(sv.agentVersion, 5);
}

TEST_F(UpdateInstall, ACandidateReportingAnotherVersionInstallsNothingSilently) {
    // The record, the digests and the allow list all agree with this module. What stops it is the
    // version it reports once loaded, which is not the 5 of its record.
    std::string other = standinBytes("qvags_1010");
    agentSet(other, other);
    allowModule(other);
    pass();
    EXPECT_TRUE(engine.console.empty());
    EXPECT_FALSE(exists("qvagsnew.so"));
    EXPECT_TRUE(content("dll/la000005.so") == other);
    EXPECT_EQ(sv.agentVersion, 4);
}

TEST_F(UpdateInstall, OnlyAFailingWConversionGivesItsLinesAndRemovesItsFile) {
    sv.agentVersion = 4;
    // The 'W' record describes module, but its file holds one byte more, so that conversion must
    // fail. The records for 'L' and 'M' match their files.
    std::string w = module + "w", m = module + "m";
    db({entry('A', 'W', 5, module) + entry('A', 'L', 5, module) + entry('A', 'M', 5, m) + mirror(1)});
    placeText("htm/wa000005.htm", qvhost::makeUpdateFile(w));
    placeText("htm/la000005.htm", qvhost::makeUpdateFile(module));
    placeText("htm/ma000005.htm", qvhost::makeUpdateFile(m));
    allowModule(module);
    // What the converter says of the 'w' file, from a copy of it.
    placeText("w.htm", content("htm/wa000005.htm"));
    unsigned char a[16], b[16];
    memcpy(a, qvhost::md5Bytes(module).data(), 16);
    memcpy(b, qvhost::md5Bytes(module.substr(1)).data(), 16);
    // The expected line comes from the converter itself, given the size and digests of the 'W'
    // record, so this test does not depend on which check fails first.
    const char* said = convertHtmToBinary((home + "/w.htm").c_str(), (home + "/w.so").c_str(), (int32_t)module.size(), a, b);
    ASSERT_NE(said, nullptr);
    pass();
    ASSERT_EQ(engine.console.size(), 2u);
    EXPECT_EQ(engine.console[0], said);
    EXPECT_EQ(engine.console[1], "Error #5B76A Making DLL wa000005");
    // Once removed, the file counts as missing and can be requested again.
    EXPECT_FALSE(exists("htm/wa000005.htm"));
    EXPECT_FALSE(exists("dll/wa000005.so"));
    EXPECT_FALSE(exists("dll/ma000005.so"));
    EXPECT_TRUE(exists("htm/ma000005.htm"));
    EXPECT_TRUE(content("dll/la000005.so") == module);
    // The 'l' module was built and is listed, but one bad file in the set holds back the whole
    // install.
    EXPECT_FALSE(exists("qvagsnew.so"));
    EXPECT_EQ(sv.agentVersion, 4);
}

TEST_F(UpdateInstall, AShortFileThatIsNotThePlaceholderGivesItsLineAndStays) {
    sv.agentVersion = 4;
    db({entry('A', 'W', 5) + entry('A', 'L', 5, module) + entry('A', 'M', 5) + mirror(1)});
    // Shorter than the placeholder's text; and a 99-byte placeholder in lower case.
    placeText("htm/wa000005.htm", "Not Yet");
    placeText("htm/la000005.htm", qvhost::makeUpdateFile(module));
    // The 17 characters of the phrase and 82 dots make 99 bytes. The one line expected below
    // belongs to 'w', so this file passes as a placeholder.
    placeText("htm/ma000005.htm", "not yet supported" + std::string(82, '.'));
    allowModule(module);
    pass();
    EXPECT_EQ(engine.console, Names{"Error #5B76A Making DLL wa000005"});
    // Unlike a file that fails its conversion, this one is not removed, and no message from the
    // converter comes before the error line.
    EXPECT_EQ(content("htm/wa000005.htm"), "Not Yet");
    EXPECT_FALSE(exists("qvagsnew.so"));
    EXPECT_EQ(sv.agentVersion, 4);
}

TEST_F(UpdateInstall, AFailedInstallCopySaysSoAndChangesNothingElse) {
    agentSet(module, module);
    allowModule(module);
    // A directory under that name makes the copy fail, because no file can be created there.
    ASSERT_EQ(mkdir((home + "/qvagsnew.so").c_str(), 0755), 0);
    player(3);
    void* loaded = game->agentHandle;
    pass();
    EXPECT_EQ(engine.console, Names{"ERROR Installing New Module (qvagsnew.so)"});
    // The old agent must still be the loaded one: the slots are reset and the handle exchanged
    // only after a successful copy.
    EXPECT_EQ(game->agentHandle, loaded);
    EXPECT_EQ(sv.agentVersion, 4);
    EXPECT_EQ(sv.slots[3].state, SLOT_OK);
}

TEST_F(UpdateInstall, AServerSetLeavesQvsvnewAndAsksForARestart) {
    std::string server = readFile(QV_VERSION_1073_PATH);
    ASSERT_FALSE(server.empty());
    db({entry('S', 'W', 1073) + entry('S', 'L', 1073, server) + entry('S', 'M', 1073) + mirror(1)});
    // No file is placed for 'w' or 'm', not even a placeholder. For the server the 'l' file alone
    // makes the set complete.
    placeText("htm/ls001073.htm", qvhost::makeUpdateFile(server));
    allowModule(server);
    pass();
    EXPECT_TRUE(content("qvsvnew.so") == server);
    // The new file waits beside the running server, which is not replaced in memory as an agent
    // is.
    EXPECT_EQ(game->restartPending, 1);
    EXPECT_EQ(countLines("Installing New Server Version"), 1);
    EXPECT_TRUE(requestedFiles().empty()) << "'w' and 'm' are never asked for";
}

TEST_F(UpdateInstall, TheWholeRoadFromRequestsToTheNewAgent) {
    agentSet(module, module);
    allowModule(module);
    // Drops the update files agentSet placed, so all three have to come over the network. The
    // records and the loaded agent stay.
    removeTree(home + "/htm");
    mkdir((home + "/htm").c_str(), 0755);
    qvhost::FileServer server;
    server.deflate = true;
    server.files["htm/wa000005.htm"] = "Not Yet Supported";
    server.files["htm/la000005.htm"] = qvhost::makeUpdateFile(module);
    server.files["htm/ma000005.htm"] = "Not Yet Supported";
    Names received;
    // One file per round would take three rounds. The bound of ten ends the loop when the install
    // does not happen.
    for (int round = 0; round < 10 && sv.agentVersion != 5; ++round) {
        testctl::advanceMs(10000);
        pass();
        std::vector<qvhost::Datagram> out = flushAll();
        engine.sent.clear();
        for (const qvhost::Datagram& d : out)
            for (const std::string& wire : server.answer(d.bytes)) {
                std::string data = qvhost::withoutWirePrefix(wire);
                std::vector<char> copy(data.begin(), data.end());
                // The ending zero is added behind the data and left out of the size passed on.
                copy.push_back(0);
                fileTransferPacket(game, -1, (int)data.size(), copy.data());
            }
        // The completion stores the file and runs a pass of its own.
        sv_checkKrnfc(game, localClockMs());
        // Collected in each round because the next pass clears the console. The prefix is 24
        // characters long, so the rest of the line is the file name.
        for (const auto& l : engine.console)
            if (l.rfind("Received Download File: ", 0) == 0) received.push_back(l.substr(24));
    }
    // Each file is asked for once, in platform order, so none was requested again after it had
    // arrived.
    EXPECT_EQ(server.asked, (Names{"htm/wa000005.htm", "htm/la000005.htm", "htm/ma000005.htm"}));
    EXPECT_EQ(received, server.asked);
    EXPECT_EQ(sv.agentVersion, 5);
    EXPECT_TRUE(content("qvags.so") == module);
    EXPECT_EQ(banner(), "Quorvane Server (v1.072 | A5 C1.072) Enabled");
}

}  // namespace
