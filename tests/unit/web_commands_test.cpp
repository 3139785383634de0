// The web tool's console commands: the fixed commands, the console line and
// the results page with the engine's captured output.
#include <string>
#include <vector>

#include "web_fixture.h"
#include "webtool/console_command.h"

namespace {

// Each test drives the console buttons through a whole request: post() builds it, answer() from
// the base fixture runs it, and results() spells out the page that must come back. The hook set in
// SetUp stands where the engine would run a line, so a test can check both what was run and what
// was captured.
class WebCommands : public WebTest {
protected:
    // The base SetUp comes first because the key is written into the state it prepares. The key is
    // "k" to match the webkey field that post() sends.
    void SetUp() override {
        WebTest::SetUp();
        trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "k");
        // The hook reads output at the moment a line runs, so a test may change it between
        // requests. Only lines that reach the engine's captured run land in ran.
        engine.runCaptured = [this](const std::string& line) {
            ran.push_back(line);
            engine.print(output);
        };
    }

    // The key stands ahead of the body, so even a body with odd or unfinished fields is read with
    // a good login.
    std::string post(const std::string& body) { return answer("POST /qvsvweb HTTP/1.1\r\n\r\nwebkey=k\r\n" + body); }

    // Both arguments go into the page as they are: a caller passes text that is already escaped,
    // or the raw markup of the two notices below. The key field must hold the token, not the key
    // itself.
    std::string results(const std::string& command, const std::string& shown) {
        return head("Game Command Results") +
               "<table border=0>\n<tr><td>Web Key</td><td><input type=password name=webkey maxlength=32 size=35 "
               "value=\"" +
               token() + "\"></td></tr>\n<tr><td>&nbsp</td></tr>\n<tr><td></td><td><font color=#FF0000>" + command +
               "</font></td>\n<tr><td></td><td><pre>\n" + shown +
               "\n</pre>\n<tr><td>&nbsp</td></tr>\n<tr><td><input type=submit value=\"To console->\" name=exec_cmd>"
               "</td><td><input name=exec_cmd_text maxlength=127 size=35></td></tr>\n</table>\n" +
               foot("");
    }

    // The engine calls of one captured run of the line, and nothing else.
    void expectCapturedRun(const std::string& line) {
        // An ASSERT, since the loop below indexes four entries. It also rejects a stray extra
        // call.
        ASSERT_EQ(engine.calls.size(), 4u);
        // The order matters: the length is announced before the buffer, the buffer is in place
        // before the line runs, and the null afterwards takes it away so that later output can't
        // be written into it.
        const std::pair<std::string, std::string> want[] = {
            {"ConCapBufLen", "4096"}, {"ConCapBuf", "buffer"}, {"Cmd_Exec", line}, {"ConCapBuf", "null"}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(engine.calls[i].name, want[i].first) << i;
            EXPECT_EQ(engine.calls[i].argument, want[i].second) << i;
        }
        EXPECT_FALSE(engine.capturing());
    }

    std::string output;
    std::vector<std::string> ran;
};

// These notices are markup and appear in the page unescaped, in the place where the captured text
// would stand.
const char kIgnored[] = "<br><br><i><b>** Command Ignored by WebTool **</b></i>";
const char kBlocked[] = "<br><br><i><b>** Result Display Blocked by WebTool **</b></i>";

TEST_F(WebCommands, EachCommandRunsUnderCaptureAndItsOutputIsShownEscaped) {
    // The %s in the output and the %d in the typed line would be altered if either text were ever
    // used as a format string. Quotes stay as they are because the text stands between tags, not
    // in an attribute.
    output = "a<b> & c 100%s \"q\" 'x'\nline two\n";
    const std::string shown = "a&lt;b&gt; &amp; c 100%s \"q\" 'x'\nline two\n";
    // The line is what the engine must get, the row is the same text escaped for the page.
    // MAP_RESTART=x shows that a button is found whatever its case and that its value is ignored:
    // the fixed command map_restart runs.
    struct Case {
        std::string body;
        std::string line;
        std::string row;
    } cases[] = {
        {"map_restart=map_restart\r\n", "map_restart", "map_restart"},
        {"MAP_RESTART=x\r\n", "map_restart", "map_restart"},
        {"swap_teams=\r\n", "swap_teams", "swap_teams"},
        {"serverinfo=serverinfo\r\n", "serverinfo", "serverinfo"},
        {"exec_cmd_text=say <hi> & \"bye\" 5%d\r\nexec_cmd=To console->\r\n", "say <hi> & \"bye\" 5%d",
         "say &lt;hi&gt; &amp; \"bye\" 5%d"},
    };
    for (const Case& c : cases) {
        // expectCapturedRun wants exactly four calls, so the records of the case before have to go
        // first.
        engine.clearRecords();
        ran.clear();
        EXPECT_EQ(post(c.body), results(c.row, shown)) << c.body;
        expectCapturedRun(c.line);
        EXPECT_EQ(ran, std::vector<std::string>{c.line});
        // While captured, the output must go to the page alone and not to the console as well.
        EXPECT_TRUE(engine.console.empty()) << c.body;
    }
}

TEST_F(WebCommands, ALineNamingTheWebKeyOrRconIsNeverRun) {
    // 1020 characters plus the four of "rcon" make exactly 1024, so the word ends on the last
    // character that counts and must still be found.
    const std::string longPrefix(1020, 'x');
    struct Case {
        std::string line;
        std::string row;
    } cases[] = {
        {"rcon status", "rcon status"},
        {"RCON", "RCON"},
        {"set rconPassword x", "set rconPassword x"},
        {"echo myRcOnline", "echo myRcOnline"},
        {"qv_sv_httpkey", "qv_sv_httpkey"},
        {"set QV_SV_HTTPKEY <new> & more", "set QV_SV_HTTPKEY &lt;new&gt; &amp; more"},
        {"say a;qv_sv_HttpKey_x", "say a;qv_sv_HttpKey_x"},
        {longPrefix + "rcon", longPrefix + "rcon"},
    };
    for (const Case& c : cases) {
        engine.clearRecords();
        EXPECT_EQ(post("exec_cmd=\r\nexec_cmd_text=" + c.line + "\r\n"), results(c.row, kIgnored)) << c.line;
        // A refused line must not even set up a capture, so there are no calls at all rather than
        // three.
        EXPECT_TRUE(engine.calls.empty()) << c.line;
    }
    EXPECT_TRUE(ran.empty());
}

TEST_F(WebCommands, OnlyTheFirst1024CharactersCountAndRun) {
    // 1021 characters leave room for three more below 1024, so "rco" stays and the "n" is dropped.
    // What remains no longer names rcon and therefore runs.
    const std::string kept = std::string(1021, 'x');
    std::string line = kept + "rcon";  // "rcon" straddles the cut
    post("exec_cmd=\r\nexec_cmd_text=" + line + "\r\n");
    expectCapturedRun(kept + "rco");
}

TEST_F(WebCommands, ACaptureHoldingRconIsHiddenAfterTheCommandRan) {
    // The word is looked for anywhere in the captured text and in any case. The command has
    // already run by then, so its four calls are expected and only the display is withheld.
    for (const char* text : {"rconpassword is secret\n", "xxRCONyy", "a RcOn"}) {
        engine.clearRecords();
        ran.clear();
        output = text;
        EXPECT_EQ(post("serverinfo=\r\n"), results("serverinfo", kBlocked)) << text;
        expectCapturedRun("serverinfo");
    }
}

TEST_F(WebCommands, TheEscapedCaptureAndCommandAreCutAtWholeEntities) {
    // The escaped text may take 4096 bytes. 4096 '<' at four bytes each leave 1024 of them; 4091
    // letters and "&amp;" fill the space exactly, while 4092 letters would need 4097, so the whole
    // entity is dropped instead of part of it.
    struct Case {
        std::string capture;
        std::string shown;
    } cases[] = {
        {std::string(4096, '<'), [] {
             std::string s;
             for (int i = 0; i < 1024; ++i) s += "&lt;";
             return s;
         }()},
        {std::string(4090, 'a') + "<<<", std::string(4090, 'a') + "&lt;"},
        {std::string(4091, 'a') + "&", std::string(4091, 'a') + "&amp;"},
        {std::string(4092, 'a') + "&", std::string(4092, 'a')},
        {std::string(4092, 'a') + "<", std::string(4092, 'a') + "&lt;"},
        {std::string(4096, '%'), std::string(4096, '%')},
        {"", ""},
    };
    for (const Case& c : cases) {
        engine.clearRecords();
        output = c.capture;
        // Long pages: a plain check keeps the failure message readable.
        EXPECT_TRUE(post("serverinfo=\r\n") == results("serverinfo", c.shown)) << c.capture.size();
    }

    // The command row: 1024 bytes at most once escaped.
    output = "";
    engine.clearRecords();
    // In the row, 1019 letters and "&gt;" take 1023 bytes, and another "&lt;" would pass 1024. The
    // cut concerns the display only: the line itself has 1021 characters and runs whole.
    std::string line = std::string(1019, 'y') + "><";
    std::string page = post("exec_cmd=\r\nexec_cmd_text=" + line + "\r\n");
    EXPECT_TRUE(page == results(std::string(1019, 'y') + "&gt;", ""));
    expectCapturedRun(line);
}

TEST_F(WebCommands, AnEngineThatFillsTheWholeAreaStillEndsWithinIt) {
    // 5000 bytes are printed into an area announced as 4096. The page must show the 4096 that fit
    // and nothing from beyond them. This hook replaces the one from SetUp, so ran isn't filled
    // here.
    engine.runCaptured = [this](const std::string&) { engine.print(std::string(5000, 'z')); };
    EXPECT_EQ(post("serverinfo=\r\n"), results("serverinfo", std::string(4096, 'z')));
}

TEST_F(WebCommands, TheConsoleLineIsTakenFromItsFieldAsTyped) {
    const std::string longLine(300, 'w');
    // Blanks around one '=' are skipped and the '=' may be absent. A tab, a second '=' and blanks
    // inside or after the text belong to the line, which ends at the first carriage return or line
    // feed. An empty line still runs, as a captured empty command.
    struct Case {
        std::string body;
        std::string line;
    } cases[] = {
        {"exec_cmd_text=status\r\n", "status"},
        {"exec_cmd_text  =  status\r\n", "status"},
        {"exec_cmd_textstatus\r\n", "status"},
        {"exec_cmd_text=\tstatus\r\n", "\tstatus"},
        {"exec_cmd_text==status\r\n", "=status"},
        {"exec_cmd_text= say a  b  \r\n", "say a  b  "},
        {"EXEC_CMD_TEXT=status\r\n", "status"},
        {"Exec_Cmd_Text=status\nexec_cmd_text=other\r\n", "status"},
        {"exec_cmd_text=" + longLine + "\r\n", longLine},
        {"exec_cmd_text=\r\n", ""},
        {"exec_cmd_text", ""},
    };
    for (const Case& c : cases) {
        engine.clearRecords();
        post("exec_cmd=To console->\r\n" + c.body);
        SCOPED_TRACE(c.body);
        expectCapturedRun(c.line);
    }
    // The first occurrence counts also before the path word.
    engine.clearRecords();
    // The field is found inside the address, so the line is the rest of that request line up to
    // its end, including the protocol word. The later field with "second" isn't used.
    answer("POST /exec_cmd_text=first/qvsvweb HTTP/1.1\r\n\r\nwebkey=k\r\nexec_cmd=\r\nexec_cmd_text=second\r\n");
    expectCapturedRun("first/qvsvweb HTTP/1.1");
}

TEST_F(WebCommands, AnUrlEncodedLineRunsDecoded) {
    // '+' becomes a blank, %3C becomes '<' and %25 becomes '%', and the line ends before the next
    // '&'. The urlencode field may follow the text it applies to.
    answer("GET /qvsvweb/exec_cmd=1&webkey=k&exec_cmd_text=say+a%3Cb%25&urlencode=1 HTTP/1.1\r\n\r\n");
    expectCapturedRun("say a<b%");
}

TEST_F(WebCommands, NoLineGivesTheCommandScreenWithParseErrorAndABadKeyRunsNothing) {
    std::string page = post("exec_cmd=To console->\r\n");
    EXPECT_NE(page.find("<i>Command Screen</i>"), std::string::npos);
    EXPECT_NE(page.find("<br><font color=#FF0000>Parse Error</font>"), std::string::npos);
    EXPECT_TRUE(engine.calls.empty());

    // The key is wrong, absent, empty and absent again. The last body also lacks the line, and the
    // answer is still the login screen, so the key is judged before the fields.
    for (const char* body : {"webkey=wrong\r\nexec_cmd=\r\nexec_cmd_text=status\r\n", "serverinfo=\r\n",
                             "webkey=\r\nmap_restart=\r\n", "exec_cmd=\r\n"}) {
        engine.clearRecords();
        EXPECT_EQ(answer(std::string("POST /qvsvweb HTTP/1.1\r\n\r\n") + body), loginScreen("<b><i>* BAD KEY *</i></b>"))
            << body;
        EXPECT_TRUE(engine.calls.empty()) << body;
        EXPECT_EQ(countLines("Bad Web Key sent from"), 1) << body;
    }
    EXPECT_TRUE(ran.empty());
}

TEST_F(WebCommands, ATypedLineNamingAnEarlierActionIsThatAction) {
    // Actions are searched for in the whole request, typed text included. "serverinfo=1" inside
    // the line is therefore taken as the button, and serverinfo runs in place of the echo.
    std::string page = post("exec_cmd=\r\nexec_cmd_text=echo serverinfo=1\r\n");
    expectCapturedRun("serverinfo");
}

TEST_F(WebCommands, TheColourOfTheCommandRowCannotOpenMarkup) {
    // The colour stands in an attribute without quotes, where a blank would end the value and '>'
    // the tag. Both must come out as entities.
    trf(sv.qv_sv_httpColMsg, sizeof sv.qv_sv_httpColMsg, "%s", "a>b c");
    std::string page = post("serverinfo=\r\n");
    EXPECT_NE(page.find("<font color=#a&gt;b&#32;c>serverinfo</font>"), std::string::npos) << page;
}

}  // namespace
