#include "module_fixture.h"

namespace {

const char kBanHost[] = "VRK-b.quorvane.net";

class BanServerLink : public ModuleTest {
protected:
    // The hellos the loaded module sent the ban server over 205 passes with
    // a player connected; every datagram to its port, as sent.
    std::vector<std::string> hellosOfOneRun() {
        for (int i = 0; i < 2 * 205; ++i) frame();
        std::vector<std::string> out;
        for (const auto& d : engine.sent)
            if (d.port == 24340) {
                EXPECT_EQ(d.address, "192.0.2.9");
                out.push_back(d.bytes);
            }
        return out;
    }
};

TEST_F(BanServerLink, AStartedModuleSaysHelloWithANumberNoClockSeedGives) {
    testctl::setResolver([](const std::string& host) { return host == kBanHost ? "192.0.2.9" : ""; });
    // rand() as guessable as it gets: a module that drew its number from it
    // would send (7 << 16) | 7.
    testctl::setRandom([] { return 7; });
    engine.connect(0, qvhost::Client{"Alpha", "AA", "10.1.1.1:27960", ""});
    std::vector<std::string> numbers;
    for (int run = 0; run < 2; ++run) {
        load();
        std::vector<std::string> hellos = hellosOfOneRun();
        ASSERT_EQ(hellos.size(), 1u) << "one hello, after the 200th pass";
        const std::string& h = hellos[0];
        ASSERT_EQ(h.back(), '\0');
        ASSERT_EQ(h[0], 'G');
        size_t blank = h.find(' ');
        numbers.push_back(h.substr(1, blank - 1));
        EXPECT_EQ(h.substr(blank), " 357afe12 0 l 1072 0 0 1 \"e\" \"h\"" + std::string(1, '\0'));
        EXPECT_NE(numbers.back(), std::to_string((7u << 16) | 7u));
        unload();
        engine.clearRecords();
    }
    EXPECT_NE(numbers[0], numbers[1]) << "each load draws its own";
}

}  // namespace
