// qvhost as a newcomer meets it: the stand-in plug-ins in place, the web
// tool's address once it listens (and plain words when it cannot), the
// commands found by completion, and the programs' options.
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "host_fixture.h"
#include "loopback.h"

#if !defined(QVFILESERVER_PATH) || !defined(QVLOGSERVER_PATH) || !defined(QVNAMEREG_PATH) || !defined(QVMKUPDATE_PATH)
#error "the stand-in programs are named by the build"
#endif

namespace {

using QvhostConsole = HostTest;

// Group 1 is the port actually bound. The pattern ends in the password "pw", so it fits only a
// host started with --rcon-password pw.
const std::regex kWebAt(R"(qvhost: web tool on http://127\.0\.0\.1:(\d+)/qvsvweb \(web key: the rcon password pw\))");

// Two runs share one home: the first finds both plug-ins missing, the second only one.
TEST_F(QvhostConsole, TheStandInPluginsArePutInPlaceUnlessOneIsThere) {
    standInPlugins = true;
    startHost({"--players", "0"});
    EXPECT_FALSE(host.waitFor(std::regex(R"(Quorvane Server \(v1\.072 \| A1300 C1\.072\) Enabled)"), kWait).empty());
    // A wait of 0 gives no extra time: the line has to be out already when the module reports
    // itself enabled.
    EXPECT_FALSE(host.waitFor(std::regex(R"(qvhost: put the stand-in plug-ins qvcls\.so and qvags\.so into .*)"), 0)
                     .empty());
    quitHost();
    EXPECT_EQ(host.count(std::regex("CRITICAL ERROR.*")), 0);
    EXPECT_EQ(readFile(home + "/qv/qvcls.so"), readFile(QVCLS_PATH));

    // The administrator's own plug-in stays; only the missing one is put.
    writeFile(home + "/qv/qvags.so", "the administrator's own");
    // With qvcls.so gone and qvags.so holding plain text, an overwrite of the latter would show as
    // changed content.
    unlink((home + "/qv/qvcls.so").c_str());
    Process again;
    // --frames 20 ends this run by itself, so no "quit" is typed and the exit status can simply be
    // awaited.
    ASSERT_TRUE(again.start({QVHOST_PATH, "--home", home, "--port", "0", "--no-web", "--players", "0", "--frames", "20"}));
    EXPECT_EQ(again.wait(kWait), 0);
    // The pattern has the singular "plug-in": a run that put both would print "plug-ins ... and
    // ..." and count 0 here.
    EXPECT_EQ(again.count(std::regex(R"(qvhost: put the stand-in plug-in qvcls\.so into .*)")), 1) << again.transcript();
    EXPECT_EQ(readFile(home + "/qv/qvags.so"), "the administrator's own");
}

TEST_F(QvhostConsole, ASecondQvhostOnTheSameWebPortSaysSoAndShowsNoAddress) {
    // Port 0 leaves the choice to the system, so the number has to be read back from the announced
    // line before a second host can be sent to it.
    startHost({"--players", "0", "--web-port", "0", "--rcon-password", "pw"});
    std::smatch m;
    std::string line = host.waitFor(kWebAt, kWait);
    ASSERT_TRUE(std::regex_match(line, m, kWebAt)) << line;
    const std::string webPort = m[1];
    int fd = connectTo(atoi(webPort.c_str()));
    EXPECT_GE(fd, 0) << "--web-port 0 took a free port and the tool listens there";
    if (fd >= 0) close(fd);

    Process second;
    // A home of its own and --port 0 leave the web port as the one thing the two hosts compete
    // for.
    ASSERT_TRUE(second.start({QVHOST_PATH, "--home", home + "/second", "--port", "0", "--no-plugins", "--players", "0",
                              "--web-port", webPort, "--rcon-password", "pw"}));
    EXPECT_FALSE(second.waitFor("qvhost: the web tool could not listen on TCP port " + webPort +
                                    " (another program, another qvhost say, has it); --web-port N takes another port, "
                                    "--web-port 0 a free one",
                                kWait)
                     .empty())
        << second.transcript();
    // The second host goes on without its web tool: it still takes console lines and leaves with
    // status 0.
    second.writeLine("quit");
    EXPECT_EQ(second.wait(kWait), 0);
    EXPECT_EQ(second.count(std::regex(R"(qvhost: web tool on .*)")), 0) << second.transcript();

    // The first one's settings screen sets its port again: still one listen.
    host.writeLine("qv_sv_httpPort " + webPort);
    // This query is a marker: its answer shows that the console has got past the httpPort line
    // typed before it.
    host.writeLine("qv_sv_KickLen");
    ASSERT_FALSE(host.waitFor("qv_sv_KickLen = 2 (0 to 60)", kWait).empty());
    // The web tool polls once a second, so 1.5 seconds covers a poll in which a second listen
    // would show up.
    host.drain(1500);
    EXPECT_EQ(host.count(Process::literal("Listening for HTTP")), 1);
    EXPECT_EQ(host.count(kWebAt), 1);
    quitHost();
}

// The three cases are one fit, several fits and none. One fit gives the finished name and a space,
// keeping the letters as typed: QV_SV_KICKL becomes "QV_SV_KICKLen ". Several give their common
// text first, then a usage line for each.
TEST_F(QvhostConsole, CompleteShowsTheModulesCommandsAndSettings) {
    startHost({"--players", "0"});
    struct Case {
        const char* typed;
        std::vector<std::string> shown;  // lines in order
    } const cases[] = {
        {"complete QV_SV_KICKL", {"complete: QV_SV_KICKLen "}},
        {"complete qv_sv_kick",
         {"qv_sv_kick", "qv_sv_Kick [slot # /name] [minutes] [reason | private] - Kick from Server",
          "qv_sv_KickLen [minutes (default=2)]"}},
        {"complete qv_sv_lan", {"complete: nothing fits \"qv_sv_lan\""}},
    };
    for (const Case& c : cases) {
        host.writeLine(c.typed);
        for (const std::string& l : c.shown) EXPECT_FALSE(host.waitFor(l, kWait).empty()) << c.typed << ": " << l;
    }
    // Every name, the text first.
    host.writeLine("complete qv_sv_");
    EXPECT_FALSE(host.waitFor(std::regex(R"(qv_sv_CvarChangedPulse .*)"), kWait).empty());
    // count does not wait, so the Ban entry has to be printed ahead of the CvarChangedPulse one
    // awaited above. The space after Ban keeps longer names such as qv_sv_BanGuid out of the
    // count.
    EXPECT_EQ(host.count(std::regex(R"(qv_sv_Ban .*)")), 1);
    host.writeLine("help");
    EXPECT_FALSE(host.waitFor(std::regex(R"(qvhost: quit, help, complete TEXT .*)"), kWait).empty());
    quitHost();
    // The text after "complete" is only looked up; had it been run as a command, the module would
    // have complained about the unknown ones.
    EXPECT_EQ(host.count(std::regex("Unknown Command/Setting.*")), 0);
}

// Tab hands the whole line typed to the completion: a line longer than the
// room qvhost gives it must come back whole, not cut to that room.
TEST_F(QvhostConsole, CompleteLeavesALongTextWhole) {
    startHost({"--players", "0"});
    // The prefix has 16 characters, so the text has 316, and the whole answer expected below has
    // 341.
    const std::string text = "qv_sv_MsgPrefix " + std::string(300, 'x');
    host.writeLine("complete " + text);
    const std::string said = host.waitFor(std::regex("complete: .*"), kWait);
    EXPECT_EQ(said, "complete: nothing fits \"" + text + "\"") << said.size() << " characters";
    quitHost();
}

// The port the module could not listen on is the one its settings hold (a
// qvsv.cfg's qv_sv_httpPort), not the one qvhost meant to set afterwards.
TEST_F(QvhostConsole, TheWebPortThatCouldNotListenIsTheOneTried) {
    // The test itself occupies a port for both runs. sin_port stays 0, so bind picks a free one
    // and getsockname tells which; INADDR_ANY takes it on every local IPv4 address.
    int held = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(held, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t n = sizeof a;
    ASSERT_EQ(bind(held, (struct sockaddr*)&a, sizeof a), 0);
    ASSERT_EQ(listen(held, 1), 0);
    ASSERT_EQ(getsockname(held, (struct sockaddr*)&a, &n), 0);
    const std::string taken = std::to_string(ntohs(a.sin_port));
    // Written before any host starts, because the module takes its port from this file during
    // start-up.
    writeFile(home + "/qv/qvsv.cfg", "qv_sv_lan 1\r\nqv_sv_httpPort " + taken + "\r\n");
    // The field how labels a failure and also decides whether --no-web is passed. In the second
    // case qvhost is given a free port, which must still not be the one reported.
    struct Case {
        const char* how;
        std::vector<std::string> options;
    } const cases[] = {
        {"--no-web", {"--players", "0", "--frames", "60"}},
        {"--web-port N", {"--players", "0", "--frames", "60", "--web-port", std::to_string(freePort())}},
    };
    for (const Case& c : cases) {
        Process h;
        std::vector<std::string> argv = {QVHOST_PATH, "--home", home, "--port", "0", "--no-plugins"};
        if (std::string(c.how) == "--no-web") argv.push_back("--no-web");
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(h.start(argv));
        EXPECT_EQ(h.wait(kWait), 0);
        // The process has ended, so a wait of 0 is enough. A missing line comes back empty, and
        // the search below then fails with the transcript.
        const std::string said = h.waitFor(std::regex("qvhost: the web tool could not listen on TCP port .*"), 0);
        // The space after the number stops a longer port that merely begins with the same digits
        // from passing.
        EXPECT_NE(said.find("TCP port " + taken + " "), std::string::npos) << c.how << ":\n" << h.transcript();
    }
    close(held);
}

// A terminal, as the newcomer has: Tab completes the line typed. The
// terminal's lines end in a carriage return and carry its escapes.
TEST_F(QvhostConsole, TabInATerminalCompletesTheLineBeingTyped) {
#ifndef QV_HAVE_READLINE
    GTEST_SKIP() << "qvhost is built without line editing here";
#endif
    const std::string command = std::string(QVHOST_PATH) + " --home " + home +
                                " --port 0 --no-web --no-plugins --players 0 --fps 100";
    // script, of util-linux, gives qvhost a terminal of its own.
    ASSERT_TRUE(host.start({"/usr/bin/script", "-qfec", command, "/dev/null"}));
    // In these patterns a dot matches neither a carriage return nor a line feed, hence [\s\S]
    // around the text.
    ASSERT_FALSE(host.waitFor(std::regex(R"([\s\S]*Quorvane Server \(v1\.072 [\s\S]*)"), kWait).empty()) << host.transcript();
    // The Tab has to turn qv_sv_KickL into qv_sv_KickLen before the 7 arrives; uncompleted, the
    // line would name no setting and no value would be answered.
    host.writeLine("qv_sv_KickL\t 7");
    EXPECT_FALSE(host.waitFor(std::regex(R"([\s\S]*qv_sv_KickLen = 7 \(0 to 60\)[\s\S]*)"), kWait).empty());
    host.writeLine("quit");
    // The -e option makes script hand on its command's exit status, so this 0 is qvhost's own.
    EXPECT_EQ(host.wait(kWait), 0);
}

// What a shell command printed on standard output, and its exit status.
std::string run(const std::string& command, int& status) {
    // The pipe is read to its end before pclose, so the command cannot block on a full pipe while
    // it is waited for. The status stays -1 if popen fails or the shell is ended by a signal.
    std::string out;
    status = -1;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int s = pclose(p);
        status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    }
    return out;
}

TEST(ProgramOptions, HelpGoesToStandardOutputAndABadValueNamesItsOption) {
    struct Program {
        const char* path;
        const char* bad;  // a bad value of a numeric option
        // The name the complaint must start from: an option, or for a positional value its name in
        // capitals.
        const char* named;
    } const programs[] = {
        {QVHOST_PATH, "--port abc", "--port"},
        {QVHOST_PATH, "--web-port 70000", "--web-port"},
        {QVHOST_PATH, "--players 3x", "--players"},
        {QVPLAYER_PATH, "--port abc", "--port"},
        {QVPLAYER_PATH, "--seconds -1", "--seconds"},
        {QVPLAYER_PATH, "--ss-drop 1,x", "--ss-drop"},
        {QVFILESERVER_PATH, "--folder . --port abc", "--port"},
        {QVLOGSERVER_PATH, "--port abc", "--port"},
        {QVNAMEREG_PATH, "--number 1e3", "--number"},
        {QVMKUPDATE_PATH, "a b -5", "BYTES_PER_TAG"},
    };
    for (const Program& p : programs) {
        int status;
        // Standard error is thrown away, so the usage text can only have come from standard
        // output.
        std::string help = run(std::string(p.path) + " --help 2>/dev/null", status);
        EXPECT_EQ(status, 0) << p.path;
        EXPECT_EQ(help.compare(0, 7, "usage: "), 0) << p.path << ":\n" << help;
        // The order of the redirections matters: standard error is first pointed at the pipe, then
        // standard output alone is discarded. Input from /dev/null gives end of file at once to a
        // program that wrongly accepts the value and starts reading.
        std::string said = run(std::string(p.path) + " " + p.bad + " 2>&1 >/dev/null </dev/null", status);
        EXPECT_EQ(status, 2) << p.path << " " << p.bad;
        EXPECT_NE(said.find(std::string(p.named) + " takes "), std::string::npos) << p.path << " " << p.bad << ":\n" << said;
    }
}

}  // namespace
