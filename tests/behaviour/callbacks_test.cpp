/*
 * Checks the function pointers a loaded module leaves in the engine's record, and the exported
 * query that resolves a host name. The callbacks are still null after loading and get filled in by
 * the first frame or event, so each test drives one of these before calling them.
 */
#include <string>

#include "module_fixture.h"

namespace {

using CallbacksTest = ModuleTest;

TEST_F(CallbacksTest, HashCallbackOfTheRecordIsSeededMd5) {
    load();
    EXPECT_EQ(engine.record()->hashCallback, nullptr);
    EXPECT_EQ(frame(), nullptr);
    qvHashCallbackFn hash = engine.record()->hashCallback;
    ASSERT_NE(hash, nullptr);
    EXPECT_STREQ(hash("abc", 3, 0), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_STREQ(hash("", 0, 0), "D41D8CD98F00B204E9800998ECF8427E");
    // Copied into a string, so the comparison below is by content and does not depend on the
    // returned pointer surviving another call.
    std::string seeded = hash("abc", 3, 12345);
    EXPECT_NE(seeded, "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(std::string(hash("abc", 3, 12345)), seeded);
    ASSERT_NE(engine.record()->admissionCallback, nullptr);
    EXPECT_EQ(engine.record()->admissionCallback("0123456789abcdef0123456789abcdef"), 0);
}

TEST_F(CallbacksTest, StoredAlsoWhileTheModuleStaysOff) {
    engine.setCvar("sv_quorvane", "0");
    load();
    // This event takes the place of a frame here: the callbacks are stored although the cvar is 0.
    EXPECT_EQ(event(QV_EV_NOOP, 0, "x"), nullptr);
    ASSERT_NE(engine.record()->hashCallback, nullptr);
    EXPECT_STREQ(engine.record()->hashCallback("a", 1, 0), "0CC175B9C0F1B6A831C399E269772661");
    EXPECT_NE(engine.record()->admissionCallback, nullptr);
    EXPECT_TRUE(engine.console.empty());
}

TEST_F(CallbacksTest, GameAsksItsOwnResolverThroughTheQuery) {
    load();
    auto query = reinterpret_cast<void (*)(char*, char*)>(module.symbol("gameIsDNSresolved"));
    ASSERT_NE(query, nullptr);
    std::string asked;
    engine.resolvedAnswer = [&](const std::string& host) {
        asked = host;
        return std::string("192.168.100.200 and more");
    };
    char host[] = "master.example";
    // Non-empty at first, so the empty result below proves that the query wrote to it.
    char ip[16] = "junk";
    query(host, ip);  // no start-up yet: no record kept
    EXPECT_STREQ(ip, "");
    EXPECT_EQ(asked, "");
    frame();
    // A different address from the engine's answer, so a lookup through the wrong resolver would
    // show.
    testctl::setResolver([](const std::string&) { return std::string("198.51.100.1"); });
    query(host, ip);
    EXPECT_EQ(asked, "master.example");
    EXPECT_STREQ(ip, "192.168.100.200");  // its first 15 characters
    EXPECT_EQ(testctl::resolverCalls(), 0);
}

}  // namespace
