// A connecting player as a game sees him through the loaded module: the init
// message from the first housekeeping pass on, every 10 s, plain, with the
// slot's words and GUID; new words for a new connection.
#include <stdlib.h>

#include <string>
#include <vector>

#include "command_test.h"

namespace {

using Lines = std::vector<std::string>;

class ClientInit : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
        testctl::setResolver([](const std::string&) { return std::string(); });
    }
    // Frames for `ms`, four a second: a housekeeping pass every 500 ms.
    void run(int ms) {
        for (int t = 0; t < ms; t += 250) {
            testctl::advanceMs(250);
            frame();
        }
    }
    // The init messages that reached slot 0 since the last call, checked for
    // their form: plain, "Cl", the versions, four words and the GUID.
    Lines initMessages() {
        Lines out;
        for (const auto& d : engine.sent) {
            if (d.slot != 0 || d.bytes.compare(0, 4, "QV_P") != 0 || d.bytes.compare(8, 2, "Cl") != 0) continue;
            std::string text = d.bytes.substr(8);
            EXPECT_EQ(text.back(), '\0');
            out.push_back(text.c_str());
        }
        engine.sent.clear();
        return out;
    }
    static std::string words(const std::string& init) {
        const std::string head = "Cl 1072 0 0 ";
        EXPECT_EQ(init.compare(0, head.size(), head), 0) << init;
        const std::string guid = " a1b2c3d4e5f60718293a4b5c6d7e8f90";
        EXPECT_EQ(init.compare(init.size() - guid.size(), guid.size(), guid), 0) << init;
        std::string w = init.substr(head.size(), init.size() - head.size() - guid.size());
        const char* p = w.c_str();
        for (int i = 0; i < 4; ++i) {
            char* end = nullptr;
            strtoul(p, &end, 10);
            EXPECT_NE(end, p) << w;
            p = end;
        }
        EXPECT_EQ(*p, 0) << w;
        return w;
    }
};

TEST_F(ClientInit, APlayerIsSentTheSameInitMessageEveryTenSecondsAndNewWordsOnReturn) {
    start();
    replyLine("qv_sv_mod 1");
    engine.clearRecords();
    engine.connect(0, qvhost::Client{"Ann", "A1B2C3D4E5F60718293A4B5C6D7E8F90", "10.0.0.1:27960", ""});
    frame();
    frame();
    Lines first = initMessages();
    ASSERT_EQ(first.size(), 1u) << "at the first poll";
    const std::string w = words(first[0]);
    run(9000);
    EXPECT_TRUE(initMessages().empty());
    run(2000);
    EXPECT_EQ(initMessages(), first);
    run(10000);
    EXPECT_EQ(initMessages(), first);

    engine.disconnect(0);
    run(500);
    EXPECT_EQ(engine.cvar("guid_qv_01"), "EmptySlot");
    engine.connect(0, qvhost::Client{"Ann", "A1B2C3D4E5F60718293A4B5C6D7E8F90", "10.0.0.1:27960", ""});
    run(500);
    Lines again = initMessages();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(words(again[0]), w);
}

}  // namespace
