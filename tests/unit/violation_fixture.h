// Unit tests of violations and the ban-server link: a fresh state object
// with an empty ban list, a home directory for the violation logs, a fixed
// clock and a resolver that knows the ban server.
#ifndef QV_TEST_VIOLATION_FIXTURE_H
#define QV_TEST_VIOLATION_FIXTURE_H

#include <new>
#include <string>
#include <vector>

#include "ban_fixture.h"
#include "base/host_cache.h"
#include "base/service_hosts.h"
#include "supervision/ban_server.h"

class ViolationTest : public BanTest {
protected:
    static constexpr const char* kBanAddr = "192.0.2.7";
    static constexpr const char* kToken = "00112233445566778899aabbccddeeff";

    void SetUp() override {
        freshState();
        BanTest::SetUp();
        tableFree(TrHostname);
        banServerAt(kBanAddr);
        sv.sessionNumber = 3141592653u;
    }
    void TearDown() override {
        BanTest::TearDown();
        tableFree(TrHostname);
        freshState();
    }
    static void freshState() {
        sv.~stSvPrivData();
        new (&sv) stSvPrivData();
        shuttingDown = 0;
    }

    // The resolver's answer for the ban server's host; "" = unknown.
    void banServerAt(const std::string& address) {
        tableFree(TrHostname);
        testctl::setResolver([address](const std::string& host) {
            return host == QV_BAN_HOST ? address : std::string();
        });
    }
    // What the server's configuration reply leaves: the token and its bytes.
    void registerLink() {
        trf(sv.banToken, sizeof sv.banToken, "%s", kToken);
        for (int i = 0; i < 16; ++i) sv.banKey[i] = (unsigned char)(0x11 * i);
    }

    // Sends everything queued; the datagrams to the ban server, as sent.
    std::vector<std::string> banDatagrams() {
        for (int i = 0; i < QV_OUT_RING; ++i) flushOutbound(game);
        std::vector<std::string> out;
        for (const auto& d : engine.sent)
            if (d.slot < 0 && d.port == QV_BAN_SERVER_PORT) {
                EXPECT_EQ(d.address, kBanAddr);
                out.push_back(d.bytes);
            }
        return out;
    }
    // A report as the ban server reads it, its terminator included.
    std::string unscrambled(const std::string& bytes) const {
        std::string text = bytes;
        for (size_t p = 1; p < text.size(); ++p) text[p] = (char)(text[p] ^ sv.banKey[(p - 1) % 16]);
        return text;
    }
    // The lines of one of the violation logs, without their time stamps.
    std::vector<std::string> logLines(const char* name) const {
        std::vector<std::string> out;
        std::string all = readFile(dir + "/" + name);
        size_t at = 0;
        while (at < all.size()) {
            size_t end = all.find("\r\n", at);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(at, end - at);
            out.push_back(line.size() > 22 ? line.substr(22) : line);
            at = end + 2;
        }
        return out;
    }
    void removeLogs() {
        unlink((dir + "/sv_viol.log").c_str());
        unlink((dir + "/sv_cheat.log").c_str());
    }
};

#endif
