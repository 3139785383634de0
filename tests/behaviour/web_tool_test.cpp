// The web tool of a loaded module, reached over loopback TCP while the
// frames run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "command_test.h"
#include "loopback.h"

namespace {

// Test and module share one thread, and the module serves only while frame() runs, so the helpers
// alternate socket work with frames. A test calls start(), then listen(), then request() or
// post(), which connect to whatever port holds at that moment.
class WebTool : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        testctl::setResolver([](const std::string&) { return std::string(); });
        testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
    }
    // Turns the tool on at a free port; the next poll opens it.
    void listen() {
        port = freePort();
        reply("qv_sv_httpPort " + std::to_string(port));
        second();
    }
    // A second of frames: one housekeeping pass, so one poll.
    void second() {
        // Frames alternate between housekeeping and the dispatch of console lines, so two of them
        // include one housekeeping pass whichever comes first.
        testctl::advanceMs(1000);
        frame();
        frame();
    }
    // The page one request gets, served by the frames of the next second:
    // made by its first pass, written and closed by the ones that follow.
    std::string request(const std::string& bytes) {
        // The kernel completes a loopback connection from the listen backlog, so this returns
        // before the module has accepted it.
        int fd = connectTo(port);
        EXPECT_GE(fd, 0);
        if (fd < 0) return std::string();
        EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size());
        second();
        std::string out;
        char buf[4096];
        // Gives up after 20 frames and returns what has arrived, so a page that never ends shows
        // up as a failed check and not as a hang.
        for (int frames = 0; frames < 20; ++frames) {
            struct pollfd p = {fd, POLLIN, 0};
            // Starts at 1 so that a turn with nothing to read is not taken for the end; only a
            // read of 0 or an error ends the loop.
            ssize_t n = 1;
            while (::poll(&p, 1, 0) > 0 && (n = read(fd, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
            if (n <= 0) break;
            frame();
        }
        close(fd);
        return out;
    }
    // The body holds one name=value pair per line, sent as it is without URL encoding, so values
    // may contain spaces and ^ colour codes.
    std::string post(const std::string& body) {
        return request("POST /qvsvweb HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    // The token a page carries in its webkey field.
    static std::string tokenIn(const std::string& page) {
        // Gives an empty string unless the field holds exactly 32 upper-case hex digits, so
        // callers check the size before they use the token.
        std::smatch m;
        return std::regex_search(page, m, std::regex("name=webkey maxlength=32 size=35 value=\"([0-9A-F]{32})\""))
                   ? m[1].str()
                   : std::string();
    }
    static bool isSettingsScreen(const std::string& page) {
        return page.find("<i>General QV Settings Screen</i>") != std::string::npos;
    }
    int port = 0;
};

TEST_F(WebTool, AConsoleLineMovesTheListener) {
    int listening = 0;
    // The comparison adds 0 or 1, which counts the lines that match in full.
    engine.onPrint = [&listening](const std::string& line) { listening += line == "Listening for HTTP"; };
    start();
    listen();
    EXPECT_EQ(listening, 1);
    EXPECT_EQ(request("GET / HTTP/1.0\r\n\r\n").compare(0, 15, "HTTP/1.0 200 OK"), 0);
    // listen() overwrites port, so the old number is kept for the check that it no longer answers.
    int old = port;
    listen();
    EXPECT_EQ(listening, 2);
    EXPECT_EQ(connectTo(old), -1) << "the old port is closed";
    EXPECT_NE(request("GET / HTTP/1.0\r\n\r\n").find("action=http://127.0.0.1:" + std::to_string(port) + "/qvsvweb>"),
              std::string::npos);
    reply("qv_sv_httpPort 0");
    // The console line only changes the setting; the listener closes at the next poll.
    second();
    EXPECT_EQ(connectTo(port), -1);
}

TEST_F(WebTool, TheTokenLogsInUntilTheNextLoad) {
    start();
    reply("qv_sv_httpKey Open-Sesame");
    listen();
    std::string page = post("webkey=Open-Sesame\r\nqv_settings=QV Settings\r\n");
    ASSERT_TRUE(isSettingsScreen(page)) << page;
    std::string token = tokenIn(page);
    ASSERT_EQ(token.size(), 32u) << page;
    // The page carries the token in place of the key that was typed.
    EXPECT_EQ(page.find("Open-Sesame"), std::string::npos);
    EXPECT_TRUE(isSettingsScreen(post("webkey=" + token + "\r\nqv_settings=QV Settings\r\n")));

    // Saves the key to the configuration so that the next load still accepts it; only the token is
    // meant to stop working.
    reply("qv_sv_WriteCfg");
    unload();
    engine.clearRecords();
    start();
    listen();
    page = post("webkey=" + token + "\r\nqv_settings=QV Settings\r\n");
    EXPECT_FALSE(isSettingsScreen(page)) << "a page of the last load no longer logs in";
    page = post("webkey=Open-Sesame\r\nqv_settings=QV Settings\r\n");
    ASSERT_TRUE(isSettingsScreen(page));
    EXPECT_NE(tokenIn(page), token);
}

TEST_F(WebTool, TheRconPasswordLogsInAndIsNeverSaved) {
    engine.setCvar("rconpassword", "rc0n-pw");
    start();
    listen();
    std::string page = post("webkey=rc0n-pw\r\nwriteqvcfg=qv_sv_writecfg\r\n");
    EXPECT_TRUE(isSettingsScreen(page)) << page;
    EXPECT_NE(page.find("* qv_sv_WriteCfg ISSUED *"), std::string::npos);
    EXPECT_EQ(page.find("rc0n-pw"), std::string::npos);
    // The web request wrote this file, so a password copied into a setting by the login would show
    // up here.
    std::string cfg = readFile(qvHome() + "qvsv.cfg");
    EXPECT_NE(cfg.find("qv_sv_httpKey \"\" //[key]\r\n"), std::string::npos);
    EXPECT_EQ(cfg.find("rc0n-pw"), std::string::npos);
    EXPECT_EQ(replyLine("qv_sv_httpKey"), "qv_sv_httpKey = *****");
}

TEST_F(WebTool, TheConfigurationWriteWritesWhatTheConsoleCommandWrites) {
    start();
    reply("qv_sv_httpKey k");
    reply("qv_sv_KickLen 9");
    listen();
    reply("qv_sv_WriteCfg");
    // The console command's output is the reference. Both files are then removed, so that finding
    // them again proves the web request wrote them.
    std::string cfg = readFile(qvHome() + "qvsv.cfg"), log = readFile(qvHome() + "qvsvlog.cfg");
    ASSERT_FALSE(cfg.empty());
    remove((qvHome() + "qvsv.cfg").c_str());
    remove((qvHome() + "qvsvlog.cfg").c_str());

    // A bad key writes nothing.
    std::string page = post("webkey=x\r\nwriteqvcfg=qv_sv_writecfg\r\n");
    EXPECT_NE(page.find("<b><i>* BAD KEY *</i></b>"), std::string::npos);
    struct stat st;
    EXPECT_NE(stat((qvHome() + "qvsv.cfg").c_str(), &st), 0);
    EXPECT_NE(stat((qvHome() + "qvsvlog.cfg").c_str(), &st), 0);

    // Drops the message of the console's own write, so the count of 1 below belongs to the web
    // request.
    engine.console.clear();
    page = post("webkey=k\r\nwriteqvcfg=qv_sv_writecfg\r\n");
    EXPECT_EQ(readFile(qvHome() + "qvsv.cfg"), cfg);
    EXPECT_EQ(readFile(qvHome() + "qvsvlog.cfg"), log);
    EXPECT_EQ(engine.consoleCount("Config File written to " + qvHome() + "qvsv.cfg"), 1);
    EXPECT_TRUE(isSettingsScreen(page));
    std::string issued = "<br><font color=#FF0000>* qv_sv_WriteCfg ISSUED *</font>";
    EXPECT_NE(page.find(issued), std::string::npos);
    EXPECT_NE(page.find("name=qv_sv_KickLen maxlength=2 size=2 value=9>"), std::string::npos);

    // The home folder gone (which stops root too): the error line, and the
    // same page.
    std::string away = home + "/qv.away";
    ASSERT_EQ(rename(qvHome().c_str(), away.c_str()), 0);
    engine.console.clear();
    std::string again = post("webkey=k\r\nwriteqvcfg=qv_sv_writecfg\r\n");
    // The folder goes back before the checks, since the later steps and the clean-up expect it in
    // place.
    ASSERT_EQ(rename(away.c_str(), qvHome().c_str()), 0);
    EXPECT_EQ(engine.consoleCount("Error opening \"" + qvHome() + "qvsv.cfg\" to write config"), 1);
    EXPECT_EQ(again, page);
}

TEST_F(WebTool, UpdatedSettingsComeBackAfterTheConfigurationWriteAndAReload) {
    start();
    reply("qv_sv_httpKey k");
    listen();
    engine.console.clear();
    std::string page = post(
        "webkey=k\r\nqv_sv_MsgPrefix=^1Web Admin\r\nqv_sv_Sleep=40\r\nqv_sv_KickLen=7\r\n"
        "qv_sv_httpMaps=vrdm1 vrdm2\r\nupdqv1=Update\r\n");
    EXPECT_NE(page.find("<b><i>* UPDATED *</i></b>"), std::string::npos) << page;
    EXPECT_EQ(engine.consoleCount("qv_sv_KickLen = 7 (0 to 60)"), 1);
    // The update changes the running settings only; this second request saves them, and without it
    // the reload below would not bring them back.
    EXPECT_TRUE(isSettingsScreen(post("webkey=k\r\nwriteqvcfg=qv_sv_writecfg\r\n")));

    unload();
    engine.clearRecords();
    start();
    EXPECT_EQ(replyLine("qv_sv_MsgPrefix"), "qv_sv_MsgPrefix = ^1Web Admin");
    EXPECT_EQ(replyLine("qv_sv_Sleep"), "qv_sv_Sleep = 40 (20 to 100)");
    EXPECT_EQ(replyLine("qv_sv_KickLen"), "qv_sv_KickLen = 7 (0 to 60)");
    EXPECT_EQ(replyLine("qv_sv_httpMaps"), "qv_sv_httpMaps = vrdm1 vrdm2");
}

TEST_F(WebTool, ARestartRequestIsCarriedOutByEveryLaterFrame) {
    start();
    reply("qv_sv_httpKey k");
    listen();
    post("webkey=bad\r\nrestartqv=qv_sv_restart\r\n");
    EXPECT_EQ(engine.record()->restartPending, 0);

    std::string page = post("webkey=k\r\nrestartqv=qv_sv_restart\r\n");
    EXPECT_TRUE(isSettingsScreen(page));
    EXPECT_NE(page.find("<br><font color=#FF0000>* qv_sv_Restart ISSUED *</font>"), std::string::npos);
    EXPECT_EQ(engine.record()->restartPending, 1);
    // The flag stays set because nothing here carries out the restart, so the notice comes once
    // per frame: three frames, three lines.
    engine.console.clear();
    for (int i = 0; i < 3; ++i) frame();
    const std::string notice = "Attempting to Restart QV Server... (" + std::string(engine.record()->homePath) + ")";
    EXPECT_EQ(engine.consoleCount(notice), 3);
}

// The settings screen's update sets every setting it shows, the port too:
// the same port keeps its listener, and the tool says once that it listens.
TEST_F(WebTool, TheSamePortSetAgainKeepsTheListener) {
    // The port is set again twice, through the form and then at the console. The two seconds that
    // follow give two polls, and a listener reopened at either would raise the count above 1.
    start();
    reply("qv_sv_httpKey k");
    int listens = 0;
    engine.onPrint = [&](const std::string& line) { listens += line == "Listening for HTTP"; };
    listen();
    EXPECT_EQ(listens, 1);
    std::string page = post("webkey=k\r\nqv_sv_httpPort=" + std::to_string(port) + "\r\nupdqv1=Update\r\n");
    EXPECT_NE(page.find("<b><i>* UPDATED *</i></b>"), std::string::npos) << page;
    reply("qv_sv_httpPort " + std::to_string(port));
    second();
    second();
    EXPECT_EQ(listens, 1);
    EXPECT_EQ(request("GET / HTTP/1.0\r\n\r\n").compare(0, 15, "HTTP/1.0 200 OK"), 0);
    reply("qv_sv_httpPort 0");
    second();
    EXPECT_EQ(connectTo(port), -1) << "port 0 turns the tool off";
}

TEST_F(WebTool, APortChangedInTheFormMovesTheListenerThere) {
    start();
    reply("qv_sv_httpKey k");
    listen();
    int old = port;
    int next = freePort();
    std::string page = post("webkey=k\r\nqv_sv_httpPort=" + std::to_string(next) + "\r\nupdqv1=Update\r\n");
    // The answer still travels over the old port's connection, but its form already points to the
    // new one, so the next submit reaches the moved listener.
    EXPECT_NE(page.find("action=http://127.0.0.1:" + std::to_string(next) + "/qvsvweb>"), std::string::npos);
    second();
    EXPECT_EQ(connectTo(old), -1) << "the old port is closed";
    // request() connects to port, which the form update did not change on the test's side.
    port = next;
    EXPECT_EQ(request("GET / HTTP/1.0\r\n\r\n").compare(0, 15, "HTTP/1.0 200 OK"), 0);
}

}  // namespace
