/*
 * Loads and unloads the module to check its exported symbols, that an unload without a start-up
 * leaves no trace, and that no state survives from one load to the next.
 */
#include <dirent.h>

#include "module_fixture.h"

namespace {

int entriesIn(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        // The directory's own two entries are left out, so an empty directory gives 0; one that
        // cannot be opened gives 0 as well.
        while (struct dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
        closedir(d);
    }
    return n;
}

using LoadTest = ModuleTest;

TEST_F(LoadTest, ExportsTheEntryPointsAndUtilities) {
    load();
    for (const char* name : {"sa", "sb", "trf", "traf", "trLog", "hex", "maplist", "defmaplist", "TrHostname",
                             "gameIsDNSresolved", "TrDnsThreadRunning", "TrDnsThreadExit"})
        EXPECT_NE(module.symbol(name), nullptr) << name;
    // These names must stay hidden from the dynamic symbol lookup.
    for (const char* name : {"sv_print", "resetSlot", "tokenizeArgs", "queueModuleEvent", "sv"})
        EXPECT_EQ(module.symbol(name), nullptr) << name;
}

TEST_F(LoadTest, UnloadWithoutStartUpWritesNothing) {
    load();
    // The version query is answered without any frame having run, so it must not trigger the
    // start-up.
    EXPECT_EQ((intptr_t)module.sb(engine.record(), QV_CTL_VERSION, -1, 0, nullptr, 0), 1072);
    unload();
    EXPECT_EQ(entriesIn(home), 0);
    EXPECT_TRUE(engine.console.empty());
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(LoadTest, EachLoadStartsFromStaticConstruction) {
    engine.setCvar("sv_quorvane", "0");
    load();
    // Events are queued while the start-up does not apply; a fresh copy
    // must not see them.
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(event(QV_EV_NOOP, 0, "x"), nullptr);
    EXPECT_STREQ(event(QV_EV_NOOP, 0, "x"), "QV ERROR: Event Overflow");
    unload();
    load();
    // A queue kept from the first load would still be full and return the overflow error here.
    EXPECT_EQ(event(QV_EV_NOOP, 0, "x"), nullptr);
}

}  // namespace
