/*
 * Plays the security server's side of a pattern file transfer. A player connects, the module's
 * request is picked from the sent datagrams, the file server turns it into answer packets, and
 * these are handed back as game events before more frames run. The results are read from the
 * console for a finished file and from the newly sent datagrams for a transfer with gaps.
 */
#include "file_server.h"
#include "module_fixture.h"
#include "security_hosts.h"

namespace {

// The module asks the security servers for their pattern file once a player
// is in; the stand-in server's answer comes back as the game hands it over.
class FileTransfers : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        resolveSecurityHosts();
    }
    // Emptying the record on each call means a later call sees only what was sent since; the gap
    // test relies on this to skip the first requests.
    std::vector<qvhost::Datagram> take() {
        std::vector<qvhost::Datagram> out = engine.sent;
        engine.sent.clear();
        return out;
    }
    // Runs frames until the first security server has asked for a file.
    qvhost::Datagram firstRequest() {
        load();
        engine.connect(0, qvhost::Client{"Alpha", "AA", "10.1.1.1:27960", ""});
        for (int i = 0; i < 12; ++i) frame();
        for (const qvhost::Datagram& d : take())
            if (d.address == "10.9.0.1" && d.bytes.compare(0, 5, "key \"") == 0) return d;
        // A non-fatal failure, since a function that returns a value cannot use ASSERT; the caller
        // then goes on with an empty datagram.
        ADD_FAILURE() << "no file request to the first security server";
        return qvhost::Datagram();
    }
    void hand(const std::vector<std::string>& wires) {
        for (const std::string& w : wires) event(QV_EV_PACKET, -1, qvhost::withoutWirePrefix(w));
    }
    qvhost::FileServer server;
};

const char kSuspended[] =
    "Kicking for new violations has been temporarily disabled per QV Master Servers - use the qv_sv_enablekicks "
    "command to manually re-enable kicks.";

TEST_F(FileTransfers, AnAskedForPatternFileArrivesDeflatedInBlocksAndSuspendsKicksUntilTheCommand) {
    server.deflate = true;
    server.files["qvpat.1"] = "<p> ! 20000 5 1 150\r\n" + std::string(5000, ' ') + "<p> x 5 0 1 1\r\n";
    qvhost::Datagram request = firstRequest();
    std::vector<std::string> answers = server.answer(request.bytes);
    ASSERT_EQ(server.asked, std::vector<std::string>{"qvpat.1"});
    hand(answers);
    for (int i = 0; i < 6; ++i) frame();
    EXPECT_EQ(engine.consoleCount(kSuspended), 1);
    // Upper case works for this command too, although its reply is printed in lower case.
    command("QV_SV_ENABLEKICKS");
    for (int i = 0; i < 2; ++i) frame();
    EXPECT_TRUE(engine.consoleHas("qv_sv_enablekicks: Kicking for violations is now enabled"));
}

TEST_F(FileTransfers, GapsAreAskedForAgainFromTheServerThatWasAsked) {
    server.files["qvpat.1"] = std::string(6 * 1024, 'p');
    // Block 1 is a lone gap and gets a reblock; 3 and 4 are adjacent and share one restart from 3,
    // so no request names 4.
    server.dropOnce = {1, 3, 4};
    qvhost::Datagram request = firstRequest();
    hand(server.answer(request.bytes));
    for (int i = 0; i < 4; ++i) frame();
    std::vector<std::string> asked;
    for (const qvhost::Datagram& d : take())
        if (d.bytes.compare(0, 7, "reblock") == 0 || d.bytes.compare(0, 7, "restart") == 0) {
            EXPECT_EQ(d.address + ":" + std::to_string(d.port), "10.9.0.1:24305");
            asked.push_back(d.bytes);
        }
    // The NUL is added as a character because the requests carry it as their last byte and a plain
    // literal would end before it.
    EXPECT_EQ(asked, (std::vector<std::string>{std::string("reblock 1 1") + '\0', std::string("restart 1 3") + '\0'}));
}

TEST_F(FileTransfers, AHeaderForAFileNeverAskedForOpensNothing) {
    server.files["qvpat.7"] = "<p> ! 20000 5 1 150\r\n";
    qvhost::Datagram request = firstRequest();
    std::string forged = request.bytes;
    // Only the name changes, so the answer is well formed and holds the same record that suspends
    // kicks in the first test; the missing message shows the file was not taken.
    forged.replace(forged.find("qvpat.1"), 7, "qvpat.7");
    hand(server.answer(forged));
    for (int i = 0; i < 6; ++i) frame();
    EXPECT_FALSE(engine.consoleHas(kSuspended));
}

}  // namespace
