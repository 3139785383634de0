// A player's client channel through the entry points of a loaded module:
// the client-support plug-in's stand-in gives the key, and the module's
// texts to the player follow it.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "client_framing.h"
#include "module_fixture.h"

#ifndef QVCLS_PATH
#error "QVCLS_PATH names the built stand-in of the client-support plug-in"
#endif

namespace {

class ClientChannel : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        engine.connect(2, qvhost::Client{"Keyed", "AA", "10.1.2.3:27960", ""});
        engine.connect(4, qvhost::Client{"Plain", "BB", "10.1.2.4:27960", ""});
        load();
        for (int i = 0; i < 4; ++i) frame();
        ASSERT_EQ(engine.consoleCount("New Connection (slot #3) 10.1.2.3:27960 Keyed"), 1);
    }
    void TearDown() override {
        unload();
        // The module never closes the plug-in; the game's record keeps it.
        if (engine.record()->clientSupportHandle) dlclose(engine.record()->clientSupportHandle);
        engine.record()->clientSupportHandle = nullptr;
        ModuleTest::TearDown();
    }
    void installPlugin(const std::string& key) {
        writeFile(qvHome() + "qvcls.so", readFile(QVCLS_PATH));
        writeFile(qvHome() + "qvcls.key", key);
    }
    std::vector<std::string> pluginRequests() const {
        std::vector<std::string> out;
        std::istringstream in(readFile(qvHome() + "qvcls.req"));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    void packetFrames(int slot, const std::string& d, int retries = 0) {
        ASSERT_EQ(event(QV_EV_PACKET, slot, d, retries), nullptr);
        for (int i = 0; i < 2; ++i) frame();
    }
    // What the module sent the slot since the records were cleared.
    std::vector<std::string> sentTo(int slot) {
        for (int i = 0; i < 8; ++i) frame();
        std::vector<std::string> out;
        for (const auto& d : engine.sent)
            if (d.slot == slot) out.push_back(d.bytes);
        return out;
    }
};

TEST_F(ClientChannel, KeyedPlayerGetsScrambledTextsAndOthersPlainOnes) {
    installPlugin("Op3n-S3same");
    packetFrames(2, qvhost::frameScrambledPacket("Op3n-S3same", "Vhello"));
    packetFrames(2, qvhost::frameScrambledPacket("Op3n-S3same", "Vagain"));
    auto requests = pluginRequests();
    ASSERT_EQ(requests.size(), 1u);
    // The GUID as the game gave it, upper-cased, and the four words.
    EXPECT_TRUE(std::regex_match(requests[0], std::regex(R"(game=0 op=12 len=\d+ arg=0 \*AA \d+ \d+ \d+ \d+)")))
        << requests[0];

    engine.clearRecords();
    command("qv_sv_Kick 3 5 camping");
    auto keyed = sentTo(2);
    ASSERT_FALSE(keyed.empty());
    std::vector<std::string> texts;
    for (const auto& d : keyed) {
        auto t = qvhost::decodeModuleDatagram(d, "Op3n-S3same");
        EXPECT_EQ(t.framing, qvhost::DecodedText::Scrambled);
        EXPECT_TRUE(t.intact);
        texts.push_back(t.text.c_str());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"ARemoving \"Keyed\" (5 minutes) camping [Admin Decision]",
                                                "Tcamping [Admin Decision]"}));
    auto plain = sentTo(4);
    ASSERT_FALSE(plain.empty());
    for (const auto& d : plain) EXPECT_EQ(qvhost::decodeModuleDatagram(d, "").framing, qvhost::DecodedText::Plain);
}

TEST_F(ClientChannel, WithoutAKeyEveryScrambledPacketAsksAndTextsStayPlain) {
    installPlugin("");
    for (int i = 0; i < 3; ++i) packetFrames(2, qvhost::frameScrambledPacket("", "Vplain"));
    EXPECT_EQ(pluginRequests().size(), 3u);
    // Refused while keyless, offered again with its retries, taken once a key is there.
    packetFrames(2, qvhost::frameScrambledPacket("late", "Vlate"), 5);
    EXPECT_EQ(pluginRequests().size(), 4u);
    writeFile(qvHome() + "qvcls.key", "late");
    for (int i = 0; i < 8; ++i) frame();
    EXPECT_EQ(pluginRequests().size(), 5u);  // the first retry found the key; then none more

    engine.clearRecords();
    unlink((qvHome() + "qvcls.key").c_str());
    command("qv_sv_Kick 3 5 camping");
    for (const auto& d : sentTo(2))
        EXPECT_TRUE(qvhost::decodeModuleDatagram(d, "late").intact);
}

}  // namespace
