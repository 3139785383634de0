// The web tool of qvhost over loopback TCP, by hand and from a real
// headless browser.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "host_fixture.h"
#include "loopback.h"

namespace {

// Tests call startWebHost first: it fills in webPort, which exchange and the addresses built by
// the tests depend on.
class WebToolE2e : public HostTest {
protected:
    void startWebHost() {
        startHost({"--players", "0", "--web-port", "0", "--rcon-password", "pw-e2e"});
        // A failed ASSERT inside startHost leaves only startHost, so the failure has to be asked
        // for here before the host's output is used.
        if (HasFatalFailure()) return;
        std::smatch m;
        std::regex announce(R"(qvhost: web tool on http://127\.0\.0\.1:(\d+)/qvsvweb .*)");
        std::string line = host.waitFor(announce, kWait);
        ASSERT_TRUE(std::regex_match(line, m, announce)) << line;
        webPort = m[1];
        // The announced address alone is not enough to go on: the module must also have said that
        // it listens before a test connects.
        ASSERT_FALSE(host.waitFor("Listening for HTTP", kWait).empty());
    }

    // One request and its whole answer; the tool polls once a second.
    std::string exchange(const std::string& bytes) {
        int fd = connectTo(atoi(webPort.c_str()));
        // A function that returns a value cannot use ASSERT, so the failure is recorded and an
        // empty answer returned, in which the callers' searches find nothing.
        if (fd < 0) {
            ADD_FAILURE() << "cannot connect to " << webPort;
            return std::string();
        }
        // MSG_NOSIGNAL turns a connection closed by the host into an error return; without it
        // SIGPIPE would end the whole test program.
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        std::string out;
        char buf[4096];
        // The answer ends when the host closes the connection, not at a length read from its
        // header. kWait limits each silence, not the whole exchange; on a timeout or error, what
        // came so far is returned.
        for (;;) {
            struct pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, kWait) <= 0) break;
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, (size_t)n);
        }
        close(fd);
        return out;
    }

    // Kept as text because it goes into addresses and patterns; empty until startWebHost has run.
    std::string webPort;
};

// Three requests in turn: no key, the right key, a wrong key.
TEST_F(WebToolE2e, TheRconPasswordOpensTheSettingsScreenAndAWrongKeyIsLogged) {
    startWebHost();
    std::string login = exchange("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    // The status line is 16 characters with its bare line feed, and says HTTP/1.0 although the
    // request said 1.1.
    EXPECT_EQ(login.compare(0, 16, "HTTP/1.0 200 OK\n"), 0) << login;
    EXPECT_NE(login.find("<i>Login Screen</i>"), std::string::npos);

    // A text/plain form is one name=value per line, each ended by CR LF, and the pressed button is
    // sent as a field too. These two lines make a Content-Length of 15 + 25 = 40.
    std::string body = "webkey=pw-e2e\r\nqv_settings=QV Settings\r\n";
    std::string page = exchange("POST /qvsvweb HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_NE(page.find("<i>General QV Settings Screen</i>"), std::string::npos) << page;
    EXPECT_NE(page.find("name=qv_sv_httpPort maxlength=5 size=6 value=" + webPort + ">"), std::string::npos);
    // The page must not carry the password back to the browser, in a field or anywhere else.
    EXPECT_EQ(page.find("pw-e2e"), std::string::npos);

    // This request has neither Content-Type nor Content-Length, yet its body must still be read
    // for the key to be judged.
    page = exchange("POST /qvsvweb HTTP/1.1\r\n\r\nwebkey=wrong\r\nqv_settings=QV Settings\r\n");
    EXPECT_NE(page.find("<b><i>* BAD KEY *</i></b>"), std::string::npos);
    // The port is the client's own, picked by the system for each connection, so any number fits.
    EXPECT_FALSE(host.waitFor(std::regex(R"(.*Bad Web Key sent from 127\.0\.0\.1:\d+)"), kWait).empty());
    quitHost();
}

TEST_F(WebToolE2e, TheCommandScreenShowsWhatTheModulesOwnCommandsPrint) {
    startWebHost();
    // Gives the ban list its single entry, which the "1 of 1" and the GUID in the cases below
    // count on.
    host.writeLine("qv_sv_BanGuid 0123456789abcdef0123456789abcdef Cheater 10.1.2.3 aimbot");
    ASSERT_FALSE(host.waitFor("Ban Added to Ban List", kWait).empty());
    // Sends one line as if typed into the Command Screen's text field with Execute pressed, and
    // returns the page that answers.
    auto run = [&](const std::string& line) {
        std::string body = "webkey=pw-e2e\r\nexec_cmd_text=" + line + "\r\nexec_cmd=Execute\r\n";
        return exchange("POST /qvsvweb HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    // The cases run in order on one host. The last one changes a setting, and the check after the
    // loop reads that value back.
    struct Case {
        const char* line;
        const char* shown;  // a line of what it printed, as the page shows it
    } const cases[] = {
        {"qv_sv_BanList", "End of Ban List (1 of 1 displayed)"},
        {"qv_sv_BanList", "0123456789abcdef0123456789abcdef"},
        {"qv_sv_Plist", "End of Player List (0 Players)"},
        {"qv_sv_Plsit", "Unknown Command/Setting: qv_sv_Plsit"},
        {"qv_sv_KickLen 9", "qv_sv_KickLen = 9 (0 to 60)"},
    };
    host.drain(300);
    for (const Case& c : cases) {
        std::string page = run(c.line);
        EXPECT_NE(page.find("<i>Game Command Results</i>"), std::string::npos) << c.line << page;
        size_t pre = page.find("<pre>");
        EXPECT_NE(pre, std::string::npos) << c.line << page;
        // The search starts at the pre element because the page also repeats the command itself
        // further up, and a match there would say nothing about its output. Without that element
        // the whole page is searched, the failure being recorded already.
        EXPECT_NE(page.find(c.shown, pre == std::string::npos ? 0 : pre), std::string::npos) << c.line << page;
    }
    // Captured, so not on the game's console as well.
    host.drain(300);
    EXPECT_EQ(host.count(Process::literal("End of Ban List (1 of 1 displayed)")), 0);
    EXPECT_EQ(host.count(Process::literal("Unknown Command/Setting: qv_sv_Plsit")), 0);
    // The line the web tool ran took effect in the module.
    host.writeLine("qv_sv_KickLen");
    // This time the setting is asked for on the console: 9 instead of the default 2 shows that the
    // web request changed the module itself and not just its page.
    EXPECT_FALSE(host.waitFor("qv_sv_KickLen = 9 (0 to 60)", kWait).empty());
    quitHost();
}

TEST_F(WebToolE2e, ThePagesShowTheAddressAndPortTheGameListensOn) {
    startWebHost();
    std::string body = "webkey=pw-e2e\r\ngsettings=Game Settings\r\n";
    std::string page = exchange("POST /qvsvweb HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body);
    // port is the game's own port from the fixture, not webPort; the two are different sockets.
    EXPECT_NE(page.find("net_ip:net_port = 0.0.0.0:" + port + "<br>"), std::string::npos) << page;
    EXPECT_NE(page.find("name=sv_maxclients maxlength=2 size=2 value=\"16\""), std::string::npos) << page;
    EXPECT_NE(page.find("name=timelimit maxlength=2 size=2 value=\"30\""), std::string::npos) << page;
    quitHost();
}

// chromium from PATH; CI installs it (scripts/deps.sh), so its absence is a
// failure, not a reason to skip.
std::string findChromium() {
    // Walks PATH from left to right and returns the first executable found, trying "chromium"
    // before "chromium-browser" in each directory; an empty string means none.
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The last directory has no colon after it, so end becomes the length and start then passes
    // it, ending the loop. For "/a:/b" start takes the values 0, 3 and 6 against a length of 5.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        for (const char* name : {"chromium", "chromium-browser"}) {
            std::string candidate = dirs.substr(start, end - start) + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

// Adds a real browser to the web tool's host. Tests save small pages under profile whose script
// presses a button, and dumpDom returns the page chromium ends up on, so the form data is encoded
// by the browser and not by the test.
class BrowserE2e : public WebToolE2e {
protected:
    // The base sets up first. If chromium is not found, the ASSERT returns before profile is set.
    void SetUp() override {
        WebToolE2e::SetUp();
        chromium = findChromium();
        ASSERT_FALSE(chromium.empty()) << "chromium is not on PATH: scripts/deps.sh installs it";
        profile = makeTempDir("qvchromium");
        ASSERT_FALSE(profile.empty());
    }
    void TearDown() override {
        // TearDown also runs after a SetUp that failed, when there may be no directory to remove.
        if (!profile.empty()) removeTree(profile);
        WebToolE2e::TearDown();
    }

    // The page's DOM after chromium loaded it (and whatever it navigated to).
    std::string dumpDom(const std::string& url) {
        // The virtual time budget lets chromium run up to 15 seconds of page time, fast-forwarded,
        // before it dumps the page, which leaves room for a script's click and the navigation that
        // follows. The user data goes under profile, apart from any other chromium's and removed
        // with it.
        std::vector<std::string> argv = {chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                         "--disable-background-networking", "--disable-component-update",
                                         "--disable-sync", "--user-data-dir=" + profile + "/profile",
                                         "--virtual-time-budget=15000"};
        // Chromium refuses to start as root unless its sandbox is switched off.
        if (geteuid() == 0) argv.push_back("--no-sandbox");
        argv.push_back("--dump-dom");
        argv.push_back(url);
        Process browser;
        EXPECT_TRUE(browser.start(argv));
        // Up to a minute for the page's closing tag to appear, then kWait for the browser to exit
        // by itself.
        browser.waitFor(std::regex(".*</html>.*"), 60000);
        EXPECT_EQ(browser.wait(kWait), 0) << browser.transcript();
        std::string dom;
        bool in = false;
        // Keeps the lines from the opening html tag to the closing one, both included. in is
        // cleared only after the line has been added, so a page on a single line is kept as well.
        // Each line gets a line feed back, which patterns spanning lines rely on.
        for (const std::string& l : browser.lines()) {
            if (l.find("<html") != std::string::npos) in = true;
            // chromium's own log lines go to the same stream
            if (in && l.compare(0, 1, "[") != 0) dom += l + "\n";
            if (l.find("</html>") != std::string::npos) in = false;
        }
        return dom;
    }

    // Counts matches that do not overlap. The iterators refer to text and pattern without copying
    // them; temporaries passed by a caller live until the call returns.
    static int count(const std::string& text, const std::regex& pattern) {
        return (int)std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator());
    }
    // Exactly one input of that name, so a doubled field fails too. The name must be in quotes, as
    // chromium writes attributes; the host's own pages leave them off, so this fits what dumpDom
    // returns and not what exchange returns.
    static bool hasInput(const std::string& dom, const std::string& name) {
        return count(dom, std::regex("<input[^>]* name=\"" + name + "\"")) == 1;
    }

    // Ann in slot 1, her GUID known to the module once her session began.
    void joinAnn(Process& player) {
        host.writeLine("QV_SV_SETCLVER 1072");
        ASSERT_TRUE(player.start({QVPLAYER_PATH, "--by-hand", "--port", port, "--name", "Ann", "--guid", "Token-42",
                                  "--local-address", "127.0.0.2", "--framing", "plain", "--session", "0A0B0C0D"}));
        ASSERT_TRUE(host.waitForCount(std::regex(R"(New Connection \(slot #1\) 127\.0\.0\.2:\d+ Ann)"), 1, kWait));
        // A player started with --by-hand waits for this line, so the session is begun only once
        // the host has shown the connection.
        player.writeLine("session");
        ASSERT_FALSE(host.waitFor(std::regex(std::string(".*Player GUID Computed ") + kAnnGuid + R"(.*Ann)"), kWait)
                         .empty());
    }
    // The Player List as chromium holds it after the key was typed.
    std::string playerList() {
        // The saved page clicks its button by script. A click matters here: the form's submit()
        // would leave out the button's own plist field, which names the screen wanted.
        std::string login = profile + "/login.html";
        writeFile(login, "<html><body><form method=post enctype=text/plain action=http://127.0.0.1:" + webPort +
                             "/qvsvweb><input type=password name=webkey value=\"pw-e2e\">"
                             "<input type=submit value=\"Player List\" name=plist id=go></form>"
                             "<script>document.getElementById('go').click();</script></body></html>\n");
        return dumpDom("file://" + login);
    }

    // The Command Screen as qvhost serves it to a good key.
    std::string commandScreen() {
        // Fetched without the browser, so the result starts with the HTTP header and has unquoted
        // attributes; screenThatDoes cuts the header off.
        std::string body = "webkey=pw-e2e\r\ncmds=Command Screen\r\n";
        return exchange("POST /qvsvweb HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
    }

    // The GUID the module is expected to compute for the player joinAnn starts; it has to be
    // changed along with that player's --guid.
    static constexpr const char* kAnnGuid = "edd99a5bad8be120aa2df94a5a981f36";
    std::string chromium;
    std::string profile;
};

TEST_F(BrowserE2e, LoadsTheLoginScreenAndPostsItsKeyForTheSettingsScreen) {
    startWebHost();
    // The root address serves the Login Screen, whose form posts to the full /qvsvweb address.
    // That full address is what lets a copy saved to disk still reach the host.
    std::string login = dumpDom("http://127.0.0.1:" + webPort + "/");
    EXPECT_EQ(count(login, std::regex("<form ")), 1) << login;
    EXPECT_NE(login.find("action=\"http://127.0.0.1:" + webPort + "/qvsvweb\""), std::string::npos) << login;
    EXPECT_NE(login.find("<input type=\"password\" name=\"webkey\" maxlength=\"127\""), std::string::npos) << login;
    for (const char* name : {"cmds", "gsettings", "plist", "qv_settings"}) EXPECT_TRUE(hasInput(login, name)) << name;

    // The Login Screen's form as the browser posts it: text/plain, the key
    // typed, the "QV Settings" button pressed.
    std::string form = profile + "/login.html";
    writeFile(form, "<html><body><form method=post enctype=text/plain action=http://127.0.0.1:" + webPort +
                        "/qvsvweb><input type=password name=webkey value=\"pw-e2e\">"
                        "<input type=submit value=\"QV Settings\" name=qv_settings id=go></form>"
                        "<script>document.getElementById('go').click();</script></body></html>\n");
    std::string settings = dumpDom("file://" + form);
    EXPECT_NE(settings.find("<i>General QV Settings Screen</i>"), std::string::npos) << settings;
    EXPECT_EQ(count(settings, std::regex("<form ")), 1) << settings;
    // Covers the key, the settings fields and the buttons; hasInput also fails if one of them
    // appears twice.
    for (const char* name :
         {"webkey", "qv_sv_httpRefresh", "qv_sv_httpAddr", "qv_sv_httpPort", "qv_sv_httpMaps", "qv_sv_MsgPrefix",
          "qv_sv_Sleep", "qv_sv_KickLen", "qv_sv_ChangePeriod", "qv_sv_ChangeMax", "qv_sv_CvarFreq",
          "qv_sv_CvarLogging", "qv_sv_CvarWalk", "qv_sv_CvarChangedPulse", "qv_sv_CvarUserPulse", "qv_sv_MaxDlRate",
          "qv_sv_MaxConDls", "updqv1", "cmds", "gsettings", "plist", "qv_settings"})
        EXPECT_TRUE(hasInput(settings, name)) << name;
    // In place of the password the page holds a key of 32 capital hexadecimal digits, which its
    // own buttons send back. The next check makes sure that the password itself is absent.
    EXPECT_EQ(count(settings, std::regex("name=\"webkey\" maxlength=\"32\" size=\"35\" value=\"[0-9A-F]{32}\"")), 1);
    EXPECT_EQ(settings.find("pw-e2e"), std::string::npos);
    quitHost();
}

TEST_F(BrowserE2e, ChangesTheKickLengthOnTheSettingsScreenAndPressesUpdate) {
    // Has to be there before the host starts, since the module reads it during start-up; the map
    // list is later looked for in the form.
    writeFile(home + "/qv/qvsv.cfg", "qv_sv_lan 1\r\nqv_sv_httpMaps \"vrdm1 vrdm2 vrdm3\"\r\n");
    startWebHost();
    std::string login = profile + "/login.html";
    writeFile(login, "<html><body><form method=post enctype=text/plain action=http://127.0.0.1:" + webPort +
                         "/qvsvweb><input type=password name=webkey value=\"pw-e2e\">"
                         "<input type=submit value=\"QV Settings\" name=qv_settings id=go></form>"
                         "<script>document.getElementById('go').click();</script></body></html>\n");
    std::string settings = dumpDom("file://" + login);
    // Takes the page's first form.
    size_t from = settings.find("<form "), to = settings.find("</form>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << settings;
    EXPECT_NE(settings.find("name=\"qv_sv_httpMaps\" maxlength=\"1024\" size=\"35\" value=\"vrdm1 vrdm2 vrdm3\""),
              std::string::npos)
        << settings;

    // The settings screen's form as chromium holds it, the kick length typed
    // over and "Update" pressed.
    std::string edit = profile + "/edit.html";
    // The 7 is the length of the closing form tag, so the cut includes it. The form keeps the key
    // and all the values it was served with; the script changes one field and then presses Update.
    writeFile(edit, "<html><body>" + settings.substr(from, to + 7 - from) +
                        "<script>document.getElementsByName('qv_sv_KickLen')[0].value = '7';"
                        "document.getElementsByName('updqv1')[0].click();</script></body></html>\n");
    // The start-up echoed the configuration's lines already.
    host.drain(200);
    const std::regex kick = Process::literal("qv_sv_KickLen = 7 (0 to 60)");
    const std::regex maps = Process::literal("qv_sv_httpMaps = vrdm1 vrdm2 vrdm3");
    const std::regex sameport = Process::literal("qv_sv_httpPort = " + webPort + " (0 to 65535)");
    // Both settings may have been printed during start-up, so only an increase counts. The kick
    // length was not set before, so its first appearance is enough.
    const int mapsBefore = host.count(maps), portBefore = host.count(sameport);
    std::string answer = dumpDom("file://" + edit);
    EXPECT_NE(answer.find("<i>Command Screen</i>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("<b><i>* UPDATED *</i></b>"), std::string::npos) << answer;
    EXPECT_TRUE(host.waitForCount(kick, 1, kWait));
    // Update sends every field, so the unchanged map list and port are set and echoed again as
    // well. Setting the same port must not cost the host its listener.
    EXPECT_TRUE(host.waitForCount(maps, mapsBefore + 1, kWait));
    EXPECT_TRUE(host.waitForCount(sameport, portBefore + 1, kWait));
    quitHost();
}

// A screen as qvhost served it or chromium holds it, with a script that
// works its form as an administrator would, to be saved where chromium can
// open it.
std::string screenThatDoes(const std::string& served, const std::string& script) {
    // Starting at the html tag drops the HTTP header of a page that came from exchange; a page
    // from dumpDom has none. The script goes in just before the last closing body tag, when the
    // form's elements already exist. A page lacking either tag gives an empty string, so the test
    // fails at its next search.
    size_t html = served.find("<html>");
    size_t end = served.rfind("</body>");
    if (html == std::string::npos || end == std::string::npos) return std::string();
    return served.substr(html, end - html) + "<script>" + script + "</script>" + served.substr(end);
}

TEST_F(BrowserE2e, PressesServerinfoAndSendsATypedLineFromTheCommandScreen) {
    startWebHost();
    std::string served = commandScreen();
    ASSERT_NE(served.find("<i>Command Screen</i>"), std::string::npos) << served;
    // The attribute is unquoted here because this is the host's own text, not chromium's rendering
    // of it.
    EXPECT_NE(served.find("<option value=mapno19>vrdm19</option>"), std::string::npos);

    std::string form = profile + "/cmds.html";
    // served is kept unchanged and used for both presses in this test, so the key inside it has to
    // be good more than once.
    writeFile(form, screenThatDoes(served, "document.getElementsByName('serverinfo')[0].click();"));
    std::string info = dumpDom("file://" + form);
    EXPECT_NE(info.find("<i>Game Command Results</i>"), std::string::npos) << info;
    EXPECT_NE(info.find(">serverinfo</font>"), std::string::npos) << info;
    // Names are padded to 16 columns: sv_hostname is 11 characters and 5 spaces, mapname 7 and 9.
    EXPECT_NE(info.find("<pre>Server info settings:\nsv_hostname     qvhost\nmapname         vrdm0\n"), std::string::npos)
        << info;
    EXPECT_TRUE(hasInput(info, "exec_cmd_text")) << info;

    // A typed line whose output carries markup: the browser shows it as text.
    writeFile(form, screenThatDoes(served, "document.getElementsByName('exec_cmd_text')[0].value = "
                                                  "'map <i>x</i>'; document.getElementsByName('exec_cmd')[0].click();"));
    std::string typed = dumpDom("file://" + form);
    EXPECT_NE(typed.find(">map &lt;i&gt;x&lt;/i&gt;</font>"), std::string::npos) << typed;
    EXPECT_NE(typed.find("<pre>------ Server Initialization ------\nServer: &lt;i&gt;x&lt;/i&gt;\n"), std::string::npos)
        << typed;
    // Had the markup been passed through, chromium would have built an i element and written it
    // back as a tag. Escaped text keeps its &lt; in the dump, so the count is 0.
    EXPECT_EQ(count(typed, std::regex("<i>x</i>")), 0) << typed;
    EXPECT_NE(typed.find("mapname = &lt;i&gt;x&lt;/i&gt;"), std::string::npos) << typed;
    // Captured output goes to the page, not to the game's console.
    host.drain(300);
    // After the pause a wait of 0 only looks through what has arrived, and an empty result is the
    // pass.
    EXPECT_TRUE(host.waitFor("Server info settings:", 0).empty());
    EXPECT_TRUE(host.waitFor(std::regex(".*Server Initialization.*"), 0).empty());
    quitHost();
}

// The game unloads the module at the end of the frame that asked for the
// restart: the answer has to be out by then.
TEST_F(BrowserE2e, PressesRestartAndGetsItsPageBeforeTheModuleIsLoadedAfresh) {
    startWebHost();
    std::string served = commandScreen();
    ASSERT_NE(served.find("name=restartqv>"), std::string::npos) << served;
    std::string form = profile + "/restart.html";
    writeFile(form, screenThatDoes(served, "document.getElementsByName('restartqv')[0].click();"));
    std::string done = dumpDom("file://" + form);
    // The browser must receive a complete page, here the settings screen with its notice, although
    // the module that wrote it is about to be unloaded.
    EXPECT_NE(done.find("<i>General QV Settings Screen</i>"), std::string::npos) << done;
    EXPECT_NE(done.find("* qv_sv_Restart ISSUED *"), std::string::npos) << done;
    EXPECT_FALSE(host.waitFor("qvhost: the module asks for a restart: unloading it", kWait).empty());
    quitHost();
}

TEST_F(BrowserE2e, ShowsTheBanListTypedOnTheCommandScreen) {
    startWebHost();
    // Typed on the console and later read through the web tool, so both have to work on the same
    // list.
    host.writeLine("qv_sv_BanGuid 0123456789abcdef0123456789abcdef Cheater 10.1.2.3 aimbot");
    ASSERT_FALSE(host.waitFor("Ban Added to Ban List", kWait).empty());
    std::string served = commandScreen();
    ASSERT_NE(served.find("<i>Command Screen</i>"), std::string::npos) << served;
    std::string form = profile + "/banlist.html";
    writeFile(form, screenThatDoes(served, "document.getElementsByName('exec_cmd_text')[0].value = 'qv_sv_BanList';"
                                           "document.getElementsByName('exec_cmd')[0].click();"));
    std::string shown = dumpDom("file://" + form);
    EXPECT_NE(shown.find(">qv_sv_BanList</font>"), std::string::npos) << shown;
    std::smatch m;
    // The pattern allows no tag between the pre tags, so it also requires the output to be plain
    // text. The match points into shown, which therefore has to outlive it.
    ASSERT_TRUE(std::regex_search(shown, m, std::regex("<pre>([^<]*)</pre>"))) << shown;
    const std::string list = m[1];
    EXPECT_NE(list.find("1   0123456789abcdef0123456789abcdef {0/-1} "), std::string::npos) << list;
    EXPECT_NE(list.find("End of Ban List (1 of 1 displayed)"), std::string::npos) << list;
    quitHost();
}

// The road of a kick: the key typed, the Player List opened, a slot button
// pressed (on the first page and on the one its refresh loads), minutes and
// a reason typed and qv_sv_kick pressed.
TEST_F(BrowserE2e, KicksAPlayerPickedWithItsSlotButton) {
    startWebHost();
    Process player;
    joinAnn(player);
    // joinAnn's own ASSERT returns only from joinAnn, so the test has to stop itself here.
    if (HasFatalFailure()) return;
    const std::string guid = kAnnGuid;

    std::string list = playerList();
    ASSERT_NE(list.find("<i>Player List Screen</i>"), std::string::npos) << list;
    EXPECT_NE(list.find("<td>1 Player</td>"), std::string::npos) << list;
    EXPECT_TRUE(hasInput(list, "1slot")) << list;
    std::smatch m;
    // The page reloads itself from an address that carries the 32-digit key in place of the
    // password.
    ASSERT_TRUE(std::regex_search(list, m, std::regex(R"(url=(http://127\.0\.0\.1:\d+/qvsvweb/plist=1&amp;webkey=[0-9A-F]{32}))")))
        << list;
    // In the dump the ampersand is escaped as &amp;. A browser following the link would undo that,
    // but here the address goes onto a command line, so it is undone by hand.
    const std::string refreshUrl = std::regex_replace(m[1].str(), std::regex("&amp;"), "&");
    std::string refreshed = dumpDom(refreshUrl);
    ASSERT_NE(refreshed.find("<i>Player List Screen</i>"), std::string::npos) << refreshed;

    std::string picked;
    // Both copies of the list must lead to the same filled-in slot and GUID. picked keeps the page
    // from the second round, the refreshed list, and the kick is made from that one.
    for (const std::string* shown : {&list, &refreshed}) {
        std::string press = profile + "/press.html";
        writeFile(press, screenThatDoes(*shown, "document.getElementsByName('1slot')[0].click();"));
        picked = dumpDom("file://" + press);
        EXPECT_NE(picked.find("name=\"slotnum\" maxlength=\"2\" size=\"2\" value=\"1\""), std::string::npos) << picked;
        EXPECT_NE(picked.find("name=\"guid\" maxlength=\"32\" size=\"35\" value=\"" + guid + "\""), std::string::npos)
            << picked;
    }

    std::string kick = profile + "/kick.html";
    // Three minutes differs from the default of 2, so the text the player gets shows that the
    // typed value was used.
    writeFile(kick, screenThatDoes(picked, "document.getElementsByName('webkicklen')[0].value = '3';"
                                           "document.getElementsByName('webreason')[0].value = 'web test';"
                                           "document.getElementsByName('kickslot')[0].click();"));
    std::string done = dumpDom("file://" + kick);
    EXPECT_NE(done.find("<b><i>* COMMAND ISSUED *</i></b>"), std::string::npos) << done;
    // The module adds "[Admin Decision]" to the typed reason; the same wording reaches both the
    // console and the player.
    const std::string text = "You have been kicked via Quorvane (for 3 minutes) ... web test [Admin Decision]";
    EXPECT_FALSE(host.waitFor("Kick Command Issued (web test [Admin Decision]) for (1) Ann", kWait).empty());
    EXPECT_FALSE(player.waitFor("qvplayer: dropped: " + text, kWait).empty()) << player.transcript();
    quitHost();
}

TEST_F(BrowserE2e, ChoosesAMapOnTheCommandScreenAndPressesMap) {
    startWebHost();
    std::string served = commandScreen();
    ASSERT_NE(served.find("<option value=mapno5>vrdm5</option>"), std::string::npos) << served;
    std::string form = profile + "/map.html";
    // The option's value is mapno5 while the command run is "map vrdm5": the module turns the
    // entry into the map's name.
    writeFile(form, screenThatDoes(served, "document.getElementsByName('map_names')[0].value = 'mapno5';"
                                           "document.getElementsByName('map')[0].click();"));
    std::string done = dumpDom("file://" + form);
    EXPECT_NE(done.find("<i>Game Command Results</i>"), std::string::npos) << done;
    EXPECT_NE(done.find(">map vrdm5</font>"), std::string::npos) << done;
    EXPECT_NE(done.find("<pre>------ Server Initialization ------\nServer: vrdm5\n"), std::string::npos) << done;
    EXPECT_NE(done.find("mapname = vrdm5<br>"), std::string::npos) << done;

    // The first option names no map: nothing is run.
    writeFile(form, screenThatDoes(served, "document.getElementsByName('map')[0].click();"));
    // With nothing chosen, the browser submits the first option. The served page is older than the
    // map change, but the answer still gives vrdm5 as the current map, so nothing was loaded.
    std::string none = dumpDom("file://" + form);
    EXPECT_NE(none.find("<i>Command Screen</i>"), std::string::npos) << none;
    EXPECT_NE(none.find(">No Map Chosen</font>"), std::string::npos) << none;
    EXPECT_NE(none.find("mapname = vrdm5<br>"), std::string::npos) << none;
    quitHost();
}

TEST_F(BrowserE2e, AsksASelectedPlayerForAScreenshot) {
    startWebHost();
    Process player;
    joinAnn(player);
    if (HasFatalFailure()) return;
    // Fixes the number of the next screenshot, so the console must show 000012 and the player must
    // receive 12.
    host.writeLine("qv_sv_SsNext 12");
    std::string list = playerList();
    ASSERT_TRUE(hasInput(list, "1slot")) << list;
    std::string press = profile + "/press.html";
    writeFile(press, screenThatDoes(list, "document.getElementsByName('1slot')[0].click();"));
    std::string picked = dumpDom("file://" + press);
    ASSERT_NE(picked.find(std::string("value=\"") + kAnnGuid + "\""), std::string::npos) << picked;

    std::string getss = profile + "/getss.html";
    // The slot and the GUID come from the fields the slot button filled in, so the script only has
    // to press the screenshot button.
    writeFile(getss, screenThatDoes(picked, "document.getElementsByName('getssslot')[0].click();"));
    std::string done = dumpDom("file://" + getss);
    EXPECT_NE(done.find("<b><i>* COMMAND ISSUED *</i></b>"), std::string::npos) << done;
    // The SS column counts the request just made.
    EXPECT_EQ(count(done, std::regex("Ann</font></td><td>[^<]*</td><td>[^<]*</td><td>[^<]*</td><td>1</td>")), 1)
        << done;
    EXPECT_FALSE(host.waitFor("Screenshot 000012 Requested from 1  Ann", kWait).empty());
    EXPECT_FALSE(host.waitFor("1 Screenshot Requested", kWait).empty());
    EXPECT_FALSE(player.waitFor(std::regex(R"(qvplayer: I0 \d+ 12 320 240 50 50 1)"), kWait).empty())
        << player.transcript();
    quitHost();
}

}  // namespace
