/*
 * Tests the host name cache by asking for names through resolve() and comparing the address given,
 * the number of resolver calls and the rows of TrHostname. The table and its allocator are globals
 * that outlive a test, so reset() puts them back before and after each one. A scripted resolver,
 * installed through testctl, makes answers predictable and lookups countable.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "base/host_cache.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "interpose.h"

namespace {

void* failingAllocator(size_t) { return nullptr; }

class HostCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        testctl::setResolver([](const std::string& name) {
            if (name.compare(0, 4, "host") == 0) return "10.9." + std::to_string(atoi(name.c_str() + 4) % 256) + ".1";
            return std::string(name == "Logs.Example" || name == "logs.example" ? "172.16.0.7" : "");
        });
    }
    void TearDown() override {
        reset();
        testctl::resetAll();
    }
    static void reset() {
        tableAllocator = malloc;
        tableFree(TrHostname);
        TrHostname.growMin = 4;
    }
    static std::string resolve(const std::string& host) {
        // The text put in beforehand shows whether the call wrote an answer at all; 16 bytes hold
        // the longest dotted address, 15 characters and the terminator.
        char out[16] = "junk";
        resolveHostCached(host.c_str(), out);
        return out;
    }
};

TEST_F(HostCacheTest, EachNameIsResolvedOnceWhateverItsCase) {
    EXPECT_EQ(resolve("Logs.Example"), "172.16.0.7");
    EXPECT_EQ(resolve("LOGS.EXAMPLE"), "172.16.0.7");
    EXPECT_EQ(resolve("logs.example"), "172.16.0.7");
    EXPECT_EQ(testctl::resolverCalls(), 1);
    ASSERT_EQ(TrHostname.count, 1);
    const stSvHost* h = tableGet<stSvHost>(TrHostname, 0);
    EXPECT_STREQ(h->name, "Logs.Example");
    EXPECT_STREQ(h->address, "172.16.0.7");
    EXPECT_EQ(h->resolved, 1);
}

TEST_F(HostCacheTest, DottedAddressNeedsNoResolver) {
    EXPECT_EQ(resolve("192.0.2.44"), "192.0.2.44");
    EXPECT_EQ(resolve("192.0.2.44"), "192.0.2.44");
    EXPECT_EQ(testctl::resolverCalls(), 0);
    EXPECT_EQ(TrHostname.count, 1);
}

TEST_F(HostCacheTest, FailureIsCachedToo) {
    EXPECT_EQ(resolve("nowhere.example"), "");
    EXPECT_EQ(resolve("Nowhere.Example"), "");
    EXPECT_EQ(testctl::resolverCalls(), 1);
    ASSERT_EQ(TrHostname.count, 1);
    EXPECT_EQ(tableGet<stSvHost>(TrHostname, 0)->resolved, 1);
    EXPECT_STREQ(tableGet<stSvHost>(TrHostname, 0)->address, "");
}

TEST_F(HostCacheTest, The65thNameGrowsTheCacheTo128) {
    TrHostname.growMin = 64;  // as the start-up sets it
    for (int i = 0; i < 64; ++i) ASSERT_EQ(resolve("host" + std::to_string(i)), "10.9." + std::to_string(i) + ".1");
    EXPECT_EQ(TrHostname.capacity, 64);
    resolve("host64");
    EXPECT_EQ(TrHostname.capacity, 128);
    EXPECT_EQ(TrHostname.count, 65);
    // The row must have survived the growth: were it lost, this would be resolver call 66.
    EXPECT_EQ(resolve("host3"), "10.9.3.1");
    EXPECT_EQ(testctl::resolverCalls(), 65);
}

TEST_F(HostCacheTest, NameThatCouldNotBeCachedIsAskedForAgain) {
    // Without memory for a row the answer is still given, but the next request has to ask again;
    // the third is served from the row the second one stored, hence two calls in all.
    tableAllocator = failingAllocator;
    EXPECT_EQ(resolve("host7"), "10.9.7.1");
    EXPECT_EQ(TrHostname.count, 0);
    tableAllocator = malloc;
    EXPECT_EQ(resolve("host7"), "10.9.7.1");
    EXPECT_EQ(resolve("host7"), "10.9.7.1");
    EXPECT_EQ(testctl::resolverCalls(), 2);
}

TEST_F(HostCacheTest, GameQueryBeforeTheStartUpAsksNobody) {
    char host[] = "logs.example";
    char ip[16] = "junk";
    ASSERT_EQ(sv.game, nullptr);
    gameIsDNSresolved(host, ip);
    EXPECT_STREQ(ip, "");
    EXPECT_EQ(testctl::resolverCalls(), 0);
}

TEST_F(HostCacheTest, FreshNamesWithoutEndStopAtTheBoundAndSpareTheNamesInUse) {
    testctl::setResolver([](const std::string& name) {
        return std::string(name.compare(0, 4, "dead") == 0 ? "" : "10.1.2.3");
    });
    // These three settings mark a name as in use. They are spelled in another case than the
    // requests below, so the comparison has to ignore case.
    trf(sv.qv_sv_LogAddr, sizeof sv.qv_sv_LogAddr, "%s", "logs.example");
    sv.secCount = 1;
    trf(sv.secRecords[0].host, sizeof sv.secRecords[0].host, "%s", "SEC.EXAMPLE");
    sv.secRecords[0].mirrorCount = 1;
    trf(sv.secRecords[0].mirrors[0].host, sizeof sv.secRecords[0].mirrors[0].host, "%s", "FILES.EXAMPLE");
    for (const char* kept : {"LOGS.EXAMPLE", "sec.example", "files.example", "dead.first"}) resolve(kept);
    // Every third name fails, so failures fill the cache along with successes: 9999 is divisible
    // by 3 and becomes dead9999, 9998 is not and becomes fresh9998.
    for (int i = 0; i < 10000; ++i) resolve((i % 3 ? "fresh" : "dead") + std::to_string(i) + ".example");
    EXPECT_EQ(TrHostname.count, QV_HOST_CACHE_MAX);
    const int calls = testctl::resolverCalls();
    for (const char* kept : {"logs.example", "SEC.EXAMPLE", "FILES.EXAMPLE"}) EXPECT_EQ(resolve(kept), "10.1.2.3");
    EXPECT_EQ(resolve("fresh9998.example"), "10.1.2.3");
    EXPECT_EQ(resolve("dead9999.example"), "") << "a failure is kept like any answer";
    EXPECT_EQ(testctl::resolverCalls(), calls) << "the names in use and the newest names stay cached";
    resolve("dead.first");
    EXPECT_EQ(testctl::resolverCalls(), calls + 1) << "the oldest unused name gave way";
    // sv is shared with other tests, so these names must not stay marked as in use.
    memset(&sv.secRecords[0], 0, sizeof sv.secRecords[0]);
    sv.secCount = 0;
    sv.qv_sv_LogAddr[0] = 0;
}

}  // namespace
