#include <sys/stat.h>

#include "command_test.h"
#include "master_server.h"

namespace {

using qvhost::SecurityText;

const char kDigestA[] = "0123456789ABCDEF0123456789ABCDEF";
const char kDigestB[] = "FEDCBA9876543210FEDCBA9876543210";
const char kDbHeader[] = "\r\nTHIS IS A GENERATED FILE - ** DO NOT EDIT **\r\n\r\n";
const char kReceived[] = "Received Master Security Information";

std::string server(int id, const char* host) { return SecurityText().server(id, host, 24305).str(); }
std::string check(char kind, char platform, int version) {
    return SecurityText().fileCheck(kind, platform, version, 0x2F00, kDigestA, kDigestB).str();
}
const std::string kFirst = server(2, "SEC1.QUORVANE.NET");

ino_t inodeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A module whose qvsv.db names one security server, fed datagrams as a
// game hands over what an outside server sent.
class MasterSecurity : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        testctl::setResolver([](const std::string& name) {
            if (name == "SEC1.QUORVANE.NET") return std::string("10.9.0.1");
            if (name == "FILES.EXAMPLE.NET") return std::string("10.8.0.1");
            if (name == "FILES2.EXAMPLE.NET") return std::string("10.8.0.2");
            return std::string();
        });
        mkdir(qvHome().c_str(), 0755);
        writeFile(db(), kDbHeader + kFirst);
        start();
    }
    std::string db() const { return qvHome() + "qvsv.db"; }
    std::vector<std::string> deliver(const std::string& datagram, int slot = -1) {
        engine.console.clear();
        event(QV_EV_PACKET, slot, datagram);
        frame();
        frame();
        return engine.console;
    }
    std::string datagram(const std::string& text, char kind = 'M') {
        return qvhost::masterSecurityDatagram(*engine.record(), text, kind);
    }
    static std::string padded(std::string text, size_t length) {
        text.resize(length, ' ');
        return text;
    }
    const std::vector<std::string> received{kReceived};
};

class MasterSecurityKinds : public MasterSecurity, public ::testing::WithParamInterface<char> {};

TEST_P(MasterSecurityKinds, NewsRewritesQvsvDbAndTheSameInformationAgainLeavesItAlone) {
    const char kind = GetParam();
    const std::string newServer =
        server(7, "SEC7.EXAMPLE.NET") + SecurityText().mirror("FILES.EXAMPLE.NET", 27000).str() + check('C', 'W', 1072);
    EXPECT_EQ(deliver(datagram(newServer, kind)), received);
    EXPECT_EQ(readFile(db()), kDbHeader + kFirst + newServer);

    const ino_t written = inodeOf(db());
    EXPECT_EQ(deliver(datagram(newServer, kind)), received);
    EXPECT_EQ(inodeOf(db()), written) << "nothing new: qvsv.db is not rewritten";
    EXPECT_EQ(readFile(db()), kDbHeader + kFirst + newServer);

    const std::string mirror = SecurityText().mirror("FILES2.EXAMPLE.NET", 27001).str();
    EXPECT_EQ(deliver(datagram(kFirst + mirror, kind)), received);
    EXPECT_EQ(readFile(db()), kDbHeader + kFirst + mirror + newServer);

    EXPECT_EQ(deliver(datagram(kFirst + check('S', 'L', 1072), kind)), received);
    EXPECT_EQ(readFile(db()), kDbHeader + kFirst + mirror + check('S', 'L', 1072) + newServer);

    EXPECT_EQ(deliver(datagram(kFirst + SecurityText().fileCheck('S', 'L', 1072, 0x2F01, kDigestA, kDigestB).str(),
                               kind)),
              std::vector<std::string>{"Security Discrepancy between existing and new data"});
    EXPECT_EQ(readFile(db()), kDbHeader + kFirst + mirror + check('S', 'L', 1072) + newServer);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MasterSecurityKinds, ::testing::Values('M', '2'),
                         [](const ::testing::TestParamInfo<char>& info) {
                             return std::string("Kind") + info.param;
                         });

TEST_F(MasterSecurity, TheTextHoldsAtMost1400CharactersUpToItsFirstNul) {
    EXPECT_EQ(deliver(datagram(padded(kFirst + check('C', 'W', 1070), 1400))), received);
    EXPECT_EQ(readFile(db()), kDbHeader + kFirst + check('C', 'W', 1070));

    EXPECT_EQ(deliver(datagram(padded(kFirst + check('C', 'W', 1071), 1401))),
              std::vector<std::string>{"ERROR: Corrupted Data Buffer"});
    EXPECT_EQ(readFile(db()), kDbHeader + kFirst + check('C', 'W', 1070));

    // Past the NUL nothing is read, however long the datagram.
    const std::string cut = kFirst + check('C', 'W', 1072) + std::string(1, '\0') + padded(check('C', 'L', 1072), 1500);
    EXPECT_EQ(deliver(datagram(cut)), received);
    EXPECT_EQ(readFile(db()), kDbHeader + kFirst + check('C', 'W', 1070) + check('C', 'W', 1072));

    const ino_t written = inodeOf(db());
    EXPECT_TRUE(deliver("QV_M").empty()) << "no payload is an empty text, and says nothing";
    EXPECT_EQ(inodeOf(db()), written);
}

TEST_F(MasterSecurity, NothingHappensInLanModeFromAPlayerSlotOrUnderAnotherKey) {
    const std::string news = datagram(kFirst + check('A', 'L', 7));
    for (int slot : {0, 63}) EXPECT_TRUE(deliver(news, slot).empty()) << "slot " << slot;
    reply("qv_sv_lan 1");
    EXPECT_TRUE(deliver(news).empty());
    EXPECT_EQ(readFile(db()), kDbHeader + kFirst);

    reply("qv_sv_lan 0");
    unsigned char otherKey[16] = {1, 2, 3};
    EXPECT_TRUE(deliver(qvhost::masterSecurityDatagram(otherKey, kFirst + check('A', 'L', 7))).empty())
        << "noise under another key holds no line to merge";
    EXPECT_EQ(readFile(db()), kDbHeader + kFirst);

    EXPECT_EQ(deliver(news), received);
    EXPECT_EQ(readFile(db()), kDbHeader + kFirst + check('A', 'L', 7));
}

}  // namespace
