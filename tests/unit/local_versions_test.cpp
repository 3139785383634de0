// Loading the two server-side plug-ins and learning their versions: the
// rotation, the shipped copies, the version calls, the cached versions and
// how often a failing load is tried and reported.
#include <string.h>
#include <unistd.h>

#include "console_lines.h"
#include "plugin_fixture.h"
#include "updates/local_versions.h"

namespace {

using Names = std::vector<std::string>;

// The fixture for the whole check. check() empties the console first, so that engine.console holds
// the lines of that one call; tests that count lines over several calls use sv_checkLocalVersions
// directly.
class LocalVersions : public PluginTest {
protected:
    void check() {
        engine.console.clear();
        sv_checkLocalVersions(game);
    }
};

// A version other than 0 means known, and the check then neither rotates nor loads. Either step
// would show here: a rotation would rename the waiting file, and a load of the text file would
// fail with a message.
TEST_F(LocalVersions, BothVersionsKnownTouchesNothing) {
    place("qvclsnew.so", "qvcls", "#new");
    placeText("qvcls.so", "not a library");
    sv.clientVersion = 1072;
    sv.agentVersion = 3;
    check();
    EXPECT_TRUE(engine.console.empty());
    EXPECT_EQ(game->clientSupportHandle, nullptr);
    EXPECT_EQ(game->agentHandle, nullptr);
    EXPECT_EQ(tailOf("qvclsnew.so", 4), "#new");
    EXPECT_EQ(content("qvcls.so"), "not a library");
    EXPECT_EQ(homeNames(), (Names{"dll", "qvcls.so", "qvclsnew.so"}));
}

// With a new file waiting, #new becomes current, #cur becomes old and the former #old is gone.
// With nothing waiting no name moves, so a good old file is not lost to a needless rotation.
TEST_F(LocalVersions, FirstLoadRotatesTheWaitingFileIn) {
    const struct {
        const char* what;
        bool withNew;
        const char* current;  // tail of the current file afterwards
        const char* old;      // tail of the old file afterwards
    } cases[] = {
        {"a new file waits", true, "#new", "#cur"},
        {"nothing waits", false, "#cur", "#old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* p : {"qvcls", "qvags"}) {
            const std::string base = p;
            if (c.withNew) place(base + "new.so", p, "#new");
            place(base + ".so", p, "#cur");
            place(base + "old.so", p, "#old");
        }
        check();
        EXPECT_EQ(sv.clientVersion, kStandinClientVersion);
        EXPECT_EQ(sv.agentVersion, kStandinAgentVersion);
        EXPECT_NE(game->clientSupportHandle, nullptr);
        EXPECT_NE(game->agentHandle, nullptr);
        EXPECT_NE(game->agentEntry, nullptr);
        EXPECT_TRUE(engine.console.empty());
        for (const char* p : {"qvcls", "qvags"}) {
            const std::string base = p;
            EXPECT_FALSE(exists(base + "new.so"));
            EXPECT_EQ(tailOf(base + ".so", 4), c.current);
            EXPECT_EQ(tailOf(base + "old.so", 4), c.old);
        }
        closePlugins();
        sv.clientVersion = sv.agentVersion = 0;
    }
}

// The plug-ins differ in what counts as a failed load. The agent without its entry a is replaced
// by the shipped copy, just like a file that is no library; the client-support module without cb
// counts as loaded and stays in place with version 0.
TEST_F(LocalVersions, ShippedFileReplacesOneThatWillNotLoad) {
    const struct {
        const char* what;
        const char* plugin;   // current file
        const char* shipped;  // its shipped file
        const char* placed;   // what lies under the current name, "" = nothing, "-" = no library
        bool copied;
        int client, agent;    // versions afterwards
    } cases[] = {
        {"client-support: no library", "qvcls.so", "qvcl.so", "-", true, kStandinClientVersion, 0},
        {"client-support: missing", "qvcls.so", "qvcl.so", "", true, kStandinClientVersion, 0},
        {"client-support: without cb", "qvcls.so", "qvcl.so", "qvcls_noentry", false, 0, 0},
        {"agent: no library", "qvags.so", "qvag.so", "-", true, 0, kStandinAgentVersion},
        {"agent: without a", "qvags.so", "qvag.so", "qvags_noentry", true, 0, kStandinAgentVersion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool client = c.plugin[2] == 'c';
        if (!strcmp(c.placed, "-"))
            placeText(c.plugin, "not a library");
        else if (c.placed[0])
            place(c.plugin, c.placed, "#was");
        place(c.shipped, client ? "qvcls" : "qvags", "#shipped");
        // The other plug-in is there, so that only this one is looked at.
        place(client ? "qvags.so" : "qvcls.so", client ? "qvags" : "qvcls");
        if (client) sv.agentVersion = 0;
        check();
        EXPECT_EQ(tailOf(c.plugin, c.copied ? 8 : 4), c.copied ? "#shipped" : "#was");
        EXPECT_EQ(client ? sv.clientVersion : sv.agentVersion, client ? c.client : c.agent);
        if (client && !c.copied) {
            // Loaded without a version: no copy, on to the cached versions, then the message.
            EXPECT_NE(game->clientSupportHandle, nullptr);
            EXPECT_EQ(engine.console, (Names{critical("qvcls.so")}));
        } else {
            EXPECT_TRUE(engine.console.empty());
        }
        closePlugins();
        resetState();
        // The dll directory stays. The files go, since a shipped file or plug-in left behind could
        // decide the next case, such as the one that needs qvcls.so to be missing.
        for (const auto& n : homeNames())
            if (n != "dll") unlink((home + "/" + n).c_str());
    }
}

// What the library reports is recorded, except that 1010 from the client-support module becomes
// 1008. A reported 0 leaves the version unknown and brings the same message as a load that failed.
TEST_F(LocalVersions, VersionsAsRecorded) {
    const struct {
        const char* cls;
        const char* ags;
        int client, agent;
        Names lines;
    } cases[] = {
        {"qvcls", "qvags", kStandinClientVersion, kStandinAgentVersion, {}},
        {"qvcls_1010", "qvags_1010", 1008, 1010, {}},  // only the client-support module's 1010 is mapped
        {"qvcls_0", "qvags_0", 0, 0, {"qvcls.so", "qvags.so"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        place("qvcls.so", c.cls);
        place("qvags.so", c.ags);
        check();
        EXPECT_EQ(sv.clientVersion, c.client);
        EXPECT_EQ(sv.agentVersion, c.agent);
        Names expected;
        for (const auto& p : c.lines) expected.push_back(critical(p.c_str()));
        EXPECT_EQ(engine.console, expected);
        closePlugins();
        resetState();
    }
}

// No qvcls.so is placed, so a try to load it would leave a message. The empty console shows that
// the version typed in holds back that load, while the agent, still at 0, loads as usual.
TEST_F(LocalVersions, VersionSetAtTheConsoleStopsThatLoad) {
    place("qvags.so", "qvags");
    runConsoleLine(engine, game, "QV_SV_SETCLVER 1072");
    check();
    EXPECT_EQ(sv.clientVersion, 1072);
    EXPECT_EQ(game->clientSupportHandle, nullptr);
    EXPECT_EQ(sv.agentVersion, kStandinAgentVersion);
    EXPECT_TRUE(engine.console.empty());
    EXPECT_FALSE(exists("qvcls.so"));
}

// A streak begins with the first failure and ends with a load that gives a version. Within it the
// tries go on ten seconds apart, but the message is not repeated.
TEST_F(LocalVersions, OneMessagePerFailureStreakAndARetryEveryTenSeconds) {
    place("qvags.so", "qvags");
    check();
    // The agent part runs in the same call as the failed client-support part.
    EXPECT_EQ(engine.console, (Names{critical("qvcls.so")}));
    EXPECT_EQ(sv.agentVersion, kStandinAgentVersion);

    // Offered 9,999 ms after the failure it waits; at 10,000 ms it loads, silently.
    engine.console.clear();
    // This call falls inside the wait and must not start it afresh: counted from here, the ten
    // seconds would end at 15,000 ms and the load expected at 10,000 ms would not come.
    testctl::advanceMs(5000);
    sv_checkLocalVersions(game);
    place("qvcls.so", "qvcls");
    testctl::advanceMs(4999);
    sv_checkLocalVersions(game);
    EXPECT_EQ(sv.clientVersion, 0);
    EXPECT_EQ(game->clientSupportHandle, nullptr);
    testctl::advanceMs(1);
    sv_checkLocalVersions(game);
    EXPECT_EQ(sv.clientVersion, 1072);
    EXPECT_TRUE(engine.console.empty());

    // Reloaded after an install (version 0) and failing: a new streak, a new message.
    unlink((home + "/qvcls.so").c_str());
    sv.clientVersion = 0;
    // Thirty calls a second apart cover 29 seconds, enough for more than one failed try, yet the
    // message is counted once.
    for (int i = 0; i < 30; ++i) {
        sv_checkLocalVersions(game);
        testctl::advanceMs(1000);
    }
    EXPECT_EQ(countLines(critical("qvcls.so")), 1);
    EXPECT_EQ(engine.console.size(), 1u);
}

// After a failure the plain check leaves even a newly placed file alone until the wait is over.
// sv_checkLocalVersionsNow does not wait: it tries at once and rotates the new file in on the way.
TEST_F(LocalVersions, InstallTriesAtOnce) {
    place("qvags.so", "qvags");
    check();
    ASSERT_EQ(sv.clientVersion, 0);
    place("qvclsnew.so", "qvcls", "#new");
    sv_checkLocalVersions(game);
    EXPECT_EQ(sv.clientVersion, 0);
    EXPECT_TRUE(exists("qvclsnew.so"));
    sv_checkLocalVersionsNow(game);
    EXPECT_EQ(sv.clientVersion, 1072);
    EXPECT_EQ(tailOf("qvcls.so", 4), "#new");
}

// The cached copy is put in place, loaded and asked within the call that found the current file
// broken, so no message is due. The file is cached as 1072 but reports 1010, recorded as 1008: the
// record follows the library's answer, not the cached name.
TEST_F(LocalVersions, CachedVersionIsRecordedInTheSameCall) {
    place("qvags.so", "qvags");
    placeText("qvcls.so", "not a library");
    advertise('C', {1072});
    cache('c', 1072, "qvcls_1010");
    check();
    EXPECT_EQ(sv.clientVersion, 1008);
    EXPECT_EQ(tailOf("qvcls.so", 6), "#v1072");
    EXPECT_EQ(content("qvclsold.so"), "not a library");
    EXPECT_TRUE(engine.console.empty());
}

// With false as its last argument, cache() leaves the file off the allow list, so the first try
// passes it over and ends with the message. The next try looks at the list afresh, and no restart
// is needed.
TEST_F(LocalVersions, ListingAddedWhileRunningCountsAtTheNextTry) {
    place("qvags.so", "qvags");
    advertise('C', {7});
    const std::string cached = cache('c', 7, "qvcls", false);
    check();
    EXPECT_EQ(sv.clientVersion, 0);
    EXPECT_EQ(engine.console, (Names{critical("qvcls.so")}));
    EXPECT_FALSE(exists("qvcls.so"));
    allow(cached);
    testctl::advanceMs(QV_PLUGIN_RETRY_MS);
    check();
    EXPECT_EQ(sv.clientVersion, 1072);
    EXPECT_TRUE(engine.console.empty());
}

TEST_F(LocalVersions, NothingWithoutAHomeDirectory) {
    sv.homeDir[0] = 0;
    game->homePath[0] = 0;
    check();
    EXPECT_TRUE(engine.console.empty());
    EXPECT_EQ(game->clientSupportHandle, nullptr);
}

class CachedVersions : public PluginTest {};

// The ten versions tried include the newest: advertised 2000 gives 2000 down to 1991, so 1990 is
// out of reach. For client-support a newest of 1010 is turned into 1008 before the count begins,
// which leaves 1010 and 1009 untried.
TEST_F(CachedVersions, SearchRunsFromTheNewestAdvertisedDownTenVersions) {
    const struct {
        const char* what;
        char kind;
        std::vector<int> advertised;
        std::vector<int> cached;
        int loaded;  // the cached version in place afterwards, 0 = none
    } cases[] = {
        {"1990 is the eleventh", 'c', {2000}, {1990, 1989}, 0},
        {"1991 is the tenth", 'c', {2000}, {1991, 1990}, 1991},
        {"down to 1, never 0", 'c', {5}, {1}, 1},
        {"0 is never tried", 'c', {5}, {0}, 0},
        {"client 1010 starts at 1008", 'c', {1010}, {1010, 1009}, 0},
        {"client 1010 finds 1008", 'c', {1010}, {1010, 1008}, 1008},
        {"agent 1010 is 1010", 'a', {1010}, {1010}, 1010},
        {"the newest of every record", 'a', {3, 12, 9}, {12, 3}, 12},
        {"nothing advertised", 'c', {}, {1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const char* current = c.kind == 'c' ? "qvcls.so" : "qvags.so";
        // Each advertised version goes into a record of its own, so that 3, 12, 9 calls for the
        // highest over the records, not the first or the last.
        for (size_t i = 0; i < c.advertised.size(); ++i)
            advertise((char)toupper(c.kind), {c.advertised[i]}, (int)i);
        for (int v : c.cached) cache(c.kind, v, c.kind == 'c' ? "qvcls" : "qvags");
        // No library in these cases reports -4, so a search that wrote the client version would
        // show below.
        sv.clientVersion = -4;
        sv.agentVersion = 0;
        sv_findLocalVersion(game, c.kind);
        void* handle = c.kind == 'c' ? game->clientSupportHandle : game->agentHandle;
        EXPECT_EQ(handle != nullptr, c.loaded != 0);
        EXPECT_EQ(exists(current), c.loaded != 0);
        if (c.loaded) {
            const std::string tail = "#v" + std::to_string(c.loaded);
            EXPECT_EQ(tailOf(current, tail.size()), tail);
        }
        if (c.kind == 'a') {
            EXPECT_EQ(game->agentEntry != nullptr, c.loaded != 0);
        }
        // The caller asks the version; the search leaves both as they were.
        EXPECT_EQ(sv.clientVersion, -4);
        EXPECT_EQ(sv.agentVersion, 0);
        closePlugins();
        resetState();
        // Cached files and listings must not outlive their case: version 1 left over from "down to
        // 1, never 0" would be found by the next case, which expects nothing to load.
        removeTree(home + "/dll");
        mkdir((home + "/dll").c_str(), 0755);
        for (const char* n : {"qvcls.so", "qvclsold.so", "qvags.so", "qvagsold.so", "qvallow.dat"})
            unlink((home + "/" + n).c_str());
    }
}

// Version 3 is tried first; where it is passed over, version 2 must load. For the agent the entry
// a is part of loading, so a library without it is closed and the search goes on. A client-support
// module ends the search as soon as it loads, with or without cb.
TEST_F(CachedVersions, WhatIsPassedOverAndWhatEndsTheSearch) {
    const struct {
        const char* what;
        char kind;
        const char* newest;  // stand-in of version 3; version 2 is always a good one
        bool newestListed;
        int loaded;
        bool entry;
    } cases[] = {
        {"not listed: as if missing", 'c', "qvcls", false, 2, true},
        {"agent without a: unloaded, next one", 'a', "qvags_noentry", true, 2, true},
        {"client-support without cb: kept", 'c', "qvcls_noentry", true, 3, false},
        {"no library: next one", 'c', "", true, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool client = c.kind == 'c';
        const char* current = client ? "qvcls.so" : "qvags.so";
        advertise(client ? 'C' : 'A', {3});
        if (c.newest[0]) {
            cache(c.kind, 3, c.newest, c.newestListed);
        } else {
            // The text file is listed too, so that it gets past the allow list and fails at the
            // load itself.
            placeText(client ? "dll/lc000003.so" : "dll/la000003.so", "not a library");
            allow(client ? "dll/lc000003.so" : "dll/la000003.so");
        }
        cache(c.kind, 2, client ? "qvcls" : "qvags");
        sv_findLocalVersion(game, c.kind);
        ASSERT_NE(client ? game->clientSupportHandle : game->agentHandle, nullptr);
        EXPECT_EQ(tailOf(current, 3), "#v" + std::to_string(c.loaded));
        if (client) {
            EXPECT_EQ(dlsym(game->clientSupportHandle, "cb") != nullptr, c.entry);
        } else {
            EXPECT_NE(game->agentEntry, nullptr);
        }
        closePlugins();
        resetState();
        removeTree(home);
        mkdir(home.c_str(), 0755);
        mkdir((home + "/dll").c_str(), 0755);
    }
}

TEST_F(CachedVersions, AFailedCopyLoadsNothingNew) {
    // A new-file name that cannot be written: nothing is unloaded and no
    // partial library is rotated in.
    place("qvcls.so", "qvcls_noentry", "#cur");
    game->clientSupportHandle = dlopen((home + "/qvcls.so").c_str(), RTLD_LAZY);
    ASSERT_NE(game->clientSupportHandle, nullptr);
    void* before = game->clientSupportHandle;
    // A directory under the new-file name makes the write fail even for root, whom file
    // permissions would not stop.
    mkdir((home + "/qvclsnew.so").c_str(), 0755);
    advertise('C', {2});
    cache('c', 2, "qvcls");
    cache('c', 1, "qvcls");
    sv_findLocalVersion(game, 'c');
    EXPECT_EQ(game->clientSupportHandle, before);
    EXPECT_EQ(tailOf("qvcls.so", 4), "#cur");
    // No qvclsold.so has appeared, so the rotation did not run.
    EXPECT_EQ(homeNames(), (Names{"dll", "qvallow.dat", "qvcls.so", "qvclsnew.so"}));
}

// The way from the current file to the cache: qvcls.so is no library, the shipped file is empty,
// and the search takes version 4. Its report of 0 is no reason to go on, although version 3 would
// report a usable version.
TEST_F(CachedVersions, ACachedClientSupportModuleThatLoadsEndsTheSearch) {
    advertise('C', {4});
    cache('c', 4, "qvcls_0");
    cache('c', 3, "qvcls");
    placeText("qvcl.so", "");  // an empty shipped file is not copied
    placeText("qvcls.so", "not a library");
    sv_checkLocalVersions(game);
    // Version 4 loads and reports 0: the search is over, version 3 stays cached.
    EXPECT_EQ(sv.clientVersion, 0);
    EXPECT_NE(game->clientSupportHandle, nullptr);
    EXPECT_EQ(tailOf("qvcls.so", 3), "#v4");
    EXPECT_EQ(content("qvclsold.so"), "not a library");
    EXPECT_EQ(content("qvcl.so"), "");
    // No temporary copy is left behind.
    EXPECT_EQ(homeNames(), (Names{"dll", "qvallow.dat", "qvcl.so", "qvcls.so", "qvclsold.so"}));
}

}  // namespace
