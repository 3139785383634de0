// qvhost with the stand-ins of both server-side plug-ins in its home and a
// fast clock: players whose client agent answers go through challenge after
// challenge and the integrity-check chain and stay; a player whose agent
// keeps silent is raised 101 at the 7th challenge, two minutes on, and kicked.
#include <stdlib.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "host_fixture.h"

#if !defined(QVAGS_PATH) || !defined(QVCLS_PATH)
#error "QVAGS_PATH and QVCLS_PATH name the built stand-ins of the plug-ins"
#endif

namespace {

// Two minutes of the module's clock pass in twelve seconds.
constexpr int kClockRate = 10;
constexpr int kTwoMinutesWait = 40000;
const char* const kAuthFailure = "General QV Client Authentication Failure - Reinstall QV if problem persists";

class AgentExchangeE2e : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        agentLog = home + "/ags.log";
        setenv("QVAGS_LOG", agentLog.c_str(), 1);
        writeFile(home + "/qv/qvags.so", readFile(QVAGS_PATH));
        writeFile(home + "/qv/qvcls.so", readFile(QVCLS_PATH));
    }
    void TearDown() override {
        unsetenv("QVAGS_LOG");
        if (HasFailure())
            for (auto* p : {&answering, &silent}) ADD_FAILURE() << "a player said:\n" << p->transcript();
        HostTest::TearDown();
    }

    // A player from its own address who starts a session and reports ready.
    void ready(Process& p, const std::string& name, const std::string& address, const std::string& token,
               const char* agent) {
        ASSERT_TRUE(p.start({QVPLAYER_PATH, "--by-hand", "--port", port, "--name", name, "--guid", token, "--local-address", address,
                             "--framing", "plain", "--agent", agent}));
        ASSERT_FALSE(host.waitFor(std::regex("New Connection \\(slot #\\d+\\) " + address + ":\\d+ " + name), kWait)
                         .empty());
        p.writeLine("session");
        ASSERT_FALSE(host.waitFor(std::regex("Player GUID Computed .* " + address + ":\\d+ " + name), kWait).empty());
        p.writeLine("Dl");
    }

    // The challenge of a "N<code> <challenge>" text that the player printed.
    static std::string challengeIn(const std::string& line) {
        std::smatch m;
        return std::regex_match(line, m, std::regex(R"(qvplayer: N1000\d (L\d+))")) ? std::string(m[1]) : "";
    }

    std::vector<std::string> agentCalls() const {
        std::vector<std::string> out;
        std::istringstream in(readFile(agentLog));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    std::string agentLog;
    Process answering, silent;
};

TEST_F(AgentExchangeE2e, AnsweringPlayersStayAndASilentOneIsRaised101) {
    startHost({"--players", "1", "--clock-rate", std::to_string(kClockRate)});
    host.writeLine("QV_SV_SETCLVER 1072");
    host.writeLine("QV_SV_SETAGVER 1300");
    ready(answering, "Ann", "127.0.0.3", "Token-Ann", "answer");
    ready(silent, "Sil", "127.0.0.4", "Token-Sil", "silent");

    // Ann: a challenge, her answers, the two module checks of the chain with
    // the plug-ins' values for her platform, then a fresh challenge.
    const std::regex challenge(R"(qvplayer: N10000 L\d+)");
    std::string first = challengeIn(answering.waitFor(challenge, kWait));
    ASSERT_FALSE(first.empty());
    EXPECT_FALSE(answering.waitFor("qvplayer: N9999 " + first + " a 182001", kTwoMinutesWait).empty());
    EXPECT_FALSE(answering.waitFor("qvplayer: N9999 " + first + " c 2007", kTwoMinutesWait).empty());
    ASSERT_TRUE(answering.waitForCount(challenge, 2, kTwoMinutesWait));
    std::string second;
    for (const auto& l : answering.lines())
        if (std::regex_match(l, challenge) && challengeIn(l) != first) second = challengeIn(l);
    EXPECT_FALSE(second.empty()) << "an answered challenge is followed by a new one";
    std::vector<std::string> calls = agentCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "10000|ok|" + first), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "10001|fin|" + first), calls.end());

    // Sil: the same challenge every 20 s; the 7th raises 101, and the kick
    // leaves before the challenge that goes with it.
    std::string mute = challengeIn(silent.waitFor(challenge, kWait));
    ASSERT_FALSE(mute.empty());
    EXPECT_FALSE(host.waitFor(std::regex(R"(VIOLATION \(COMFAIL\) #101: Sil \(slot #\d+\) )" +
                                         std::string(kAuthFailure) + R"( \[.*127\.0\.0\.4.*)"),
                              kTwoMinutesWait)
                     .empty());
    EXPECT_FALSE(silent.waitFor(std::regex("qvplayer: dropped: .*" + std::string(kAuthFailure)), kWait).empty());
    EXPECT_EQ(silent.count(Process::literal("qvplayer: N10000 " + mute)), 6);
    EXPECT_EQ(silent.count(challenge), 6) << "one challenge, unchanged while unanswered";

    // The answering players are still served: a further challenge each, no
    // violation, no kick.
    int annChallenges = answering.count(challenge);
    EXPECT_TRUE(answering.waitForCount(challenge, annChallenges + 1, kTwoMinutesWait));
    host.drain(200);
    EXPECT_EQ(host.count(std::regex(".*VIOLATION.*")), 1);
    EXPECT_EQ(host.count(std::regex(R"(qvhost: \[.*\] was dropped: .*)")), 0) << "the simulated player stays";
    EXPECT_GE(host.count(std::regex(R"(qvhost: \[\^1Red\^7Fox\] got: N9999 L\d+ c 2007)")), 1)
        << "the simulated player went through the chain too";
    EXPECT_EQ(answering.count(std::regex("qvplayer: dropped: .*")), 0);
    quitHost();
}

}  // namespace
