// The Command Screen and its map selector.
#include <string>
#include <vector>

#include "base/tables.h"
#include "data/data_files.h"
#include "module_files.h"
#include "web_fixture.h"
#include "webtool/command_screen.h"

namespace {

// Writes out the expected page by hand and compares it with the whole answer, so a change to the
// screen's markup must be made here too. maplist and mapTable are globals that outlive a test;
// both go back to their starting state before and after each one.
class CommandScreen : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "k");
        // maplist points either to the built-in list or to the text of the qv_sv_httpMaps setting;
        // the tests below tell the two apart by address.
        maplist = defmaplist;
        tableFree(mapTable);
        dir = makeTempDir("qvcmds");
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir.c_str());
    }
    // Undoes the fixture's own state first and the base class last, the reverse of the setup.
    void TearDown() override {
        tableFree(mapTable);
        maplist = defmaplist;
        removeTree(dir);
        WebTest::TearDown();
    }

    // Goes through a real file, so comment lines, blank lines and line ends are handled by the
    // loader before a test looks at mapTable.
    void loadMaps(const std::string& content) {
        writeFile(dir + "/qvsvmaps.cfg", content);
        loadMapFile(game);
    }

    // The key field is expected to hold token(), not the key typed in. `options` and `map` go in
    // as they are, so a caller passes text that is already escaped.
    std::string screen(const std::string& options, const std::string& map, const std::string& message) {
        return head("Command Screen") +
               "<table border=0>\n<tr><td align=right>Web Key</td><td><input type=password name=webkey maxlength=32 "
               "size=35 value=\"" +
               token() +
               "\"></td></tr>\n<tr><td>&nbsp</td></tr>\n"
               "<tr><td align=right><input type=submit value=\"map\" name=map></td><td>\n<select name=map_names>\n"
               "<option value=nomap>choose map here</option>\n" +
               options + "</select>\n\n</td></tr>\n" + afterSelector(map) + foot(message);
    }
    // Kept apart from screen() so that tests can look for this part alone when the selector above
    // it is too long or of no interest.
    static std::string afterSelector(const std::string& map) {
        return "<tr><td align=right><input type=submit value=\"map_restart\" name=map_restart></td><td>" + map +
               "</td></tr>\n<tr><td align=right><input type=submit value=\"serverinfo\" name=serverinfo></td></tr>\n"
               "<tr><td>&nbsp</td></tr>\n<tr><td align=right><input type=submit value=\"To console->\" "
               "name=exec_cmd></td><td><input name=exec_cmd_text maxlength=127 size=35></td></tr>\n"
               "<tr><td>&nbsp</td></tr>\n"
               "<tr><td align=right><input type=submit value=\"qv_sv_writecfg\" name=writeqvcfg></td></tr>\n"
               "<tr><td align=right><input type=submit value=\"qv_sv_restart\" name=restartqv></td></tr>\n"
               "<tr><td align=right><input type=submit value=\"qv_sv_update\" name=updateqv></td></tr>\n</table>\n";
    }
    // Numbers the options from 0 by their place in the list, as the map button's mapno values do:
    // {"alpha", "beta"} gives mapno0 and mapno1. The names are not escaped here.
    static std::string options(std::initializer_list<std::string> names) {
        std::string out;
        int n = 0;
        for (const std::string& name : names)
            out += "<option value=mapno" + std::to_string(n++) + ">" + name + "</option>\n";
        return out;
    }

    std::string dir;
};

TEST_F(CommandScreen, TheDefaultListGivesTwentyMapsAndTheMenuReachesIt) {
    std::string defaults;
    for (int i = 0; i < 20; ++i) defaults += "<option value=mapno" + std::to_string(i) + ">vrdm" + std::to_string(i) + "</option>\n";
    const std::string want = screen(defaults, "vrdm3", "");
    // The first build goes through a whole request, which proves that the menu entry leads here;
    // the ones below call the builder directly.
    EXPECT_EQ(answer("POST /qvsvweb HTTP/1.1\r\n\r\nwebkey=k\r\ncmds=Command Screen\r\n"), want);
    EXPECT_EQ(maplist, defmaplist);
    for (const char* message : {"Parse Error", "<b><i>* UPDATED *</i></b>", "Map Index Error"}) {
        buildCommandScreen(game, &page, message);
        EXPECT_EQ(std::string(page.text), screen(defaults, "vrdm3", message));
    }
    // The length leaves out the ending null.
    EXPECT_EQ(page.length, (int)strlen(page.text));
    // The key is the single letter k, which also occurs in words such as webkey, so the search is
    // for k as the whole text of an element.
    EXPECT_EQ(std::string(page.text).find(">k<"), std::string::npos);
}

// Runs of blanks and tabs part the words, quotes hold several together, and an empty pair of
// quotes still takes a number. A quote left open runs to the end. Of 120 words, m0 to m99 are
// shown, and a word of 60 letters shows its first 50.
TEST_F(CommandScreen, TheMapSettingIsSplitIntoAtMostAHundredShortenedWords) {
    std::string many, hundred;
    for (int i = 0; i < 120; ++i) {
        many += "m" + std::to_string(i) + " ";
        if (i < 100) hundred += "<option value=mapno" + std::to_string(i) + ">m" + std::to_string(i) + "</option>\n";
    }
    const std::string sixty(60, 'L');
    struct Case {
        std::string setting;
        std::string options;
    } cases[] = {
        {"alpha   \t  beta", options({"alpha", "beta"})},
        {"\"big map\" plain", options({"big map", "plain"})},
        {"\"\" after", options({"", "after"})},
        {"\"open end", options({"open end"})},
        {many, hundred},
        {"a " + sixty + " b", options({"a", sixty.substr(0, 50), "b"})},
        {"   ", ""},
        {"x<y> &z", options({"x&lt;y&gt;", "&amp;z"})},
    };
    for (const Case& c : cases) {
        trf(sv.qv_sv_httpMaps, sizeof sv.qv_sv_httpMaps, "%s", c.setting.c_str());
        buildCommandScreen(game, &page, "");
        EXPECT_EQ(std::string(page.text), screen(c.options, "vrdm3", "")) << c.setting;
        // Compares addresses: maplist now points into the setting itself, not to a copy, so a
        // later change of the setting changes the list at once.
        EXPECT_EQ(maplist, sv.qv_sv_httpMaps) << c.setting;
        EXPECT_EQ(std::string(sv.qv_sv_httpMaps), c.setting) << "the split must leave the setting as it was";
    }
    // An empty setting sends maplist back to the built-in list, but not before the next screen is
    // built.
    sv.qv_sv_httpMaps[0] = 0;
    buildCommandScreen(game, &page, "");
    EXPECT_EQ(maplist, defmaplist);
}

TEST_F(CommandScreen, MapFileLinesComeFirstWithTheirWholeText) {
    const std::string longLine = "a very long map line " + std::string(200, 'q');
    trf(sv.qv_sv_httpMaps, sizeof sv.qv_sv_httpMaps, "%s", "set1 set2");
    char* before = maplist;
    // The comment line takes no number but the blank line does, so the long line is mapno2. File
    // lines are not shortened to 50 characters as the words of the setting are.
    loadMaps("vrdm7 Seven Gates\r\n; a comment\r\n\r\n" + longLine + "\r\n<b>bold</b>\n");
    buildCommandScreen(game, &page, "");
    EXPECT_EQ(std::string(page.text), screen(options({"vrdm7 Seven Gates", "", longLine, "&lt;b&gt;bold&lt;/b&gt;"}), "vrdm3", ""));
    // While the table has rows, building the screen does not move maplist, even though the setting
    // holds two words.
    EXPECT_EQ(maplist, before);
}

TEST_F(CommandScreen, TheRunningMapStandsInTheMapRestartRowEscaped) {
    // The running map's name comes from the mapname cvar, so it can hold characters that mean
    // something in HTML.
    engine.setCvar("mapname", "dm<17>&");
    buildCommandScreen(game, &page, "");
    std::string got = page.text;
    EXPECT_NE(got.find(afterSelector("dm&lt;17&gt;&amp;")), std::string::npos) << got;
}

// Far more rows than a page can hold. The options have to end early enough to leave room for the
// rest of the form and the message.
TEST_F(CommandScreen, ALongMapFileStopsBeforeTheRestOfTheScreen) {
    std::string lines;
    for (int i = 0; i < 10000; ++i) lines += "map_number_" + std::to_string(i) + "\n";
    loadMaps(lines);
    ASSERT_EQ(mapTable.count, 10000);
    buildCommandScreen(game, &page, "Map Name Not Found");
    std::string got = page.text;
    EXPECT_EQ(page.length, (int)got.size());
    EXPECT_LT(page.length, QV_PAGE_SIZE);
    const std::string end = "</select>\n\n</td></tr>\n" + afterSelector("vrdm3") + foot("Map Name Not Found");
    ASSERT_GT(got.size(), end.size());
    // Compares the end of the page exactly, so the selector is closed and no later button is lost
    // or cut.
    EXPECT_EQ(got.substr(got.size() - end.size()), end);
    // The options that are there are whole and in order, up to the last that fit.
    size_t shown = 0, at = got.find("<option value=mapno0>");
    // Each search starts one character past the last match, and the whole row is compared with the
    // one its number calls for. A row that was cut, left out or out of order fails at that number.
    for (; at != std::string::npos; at = got.find("<option value=mapno", at + 1)) {
        std::string row = "<option value=mapno" + std::to_string(shown) + ">map_number_" + std::to_string(shown) + "</option>\n";
        ASSERT_EQ(got.compare(at, row.size(), row), 0) << shown;
        ++shown;
    }
    // Wide bounds: the lower one rules out a list that stops almost at once, the upper one a list
    // that was not cut at all.
    EXPECT_GT(shown, 500u);
    EXPECT_LT(shown, 10000u);
    std::string next = "<option value=mapno" + std::to_string(shown) + ">map_number_" + std::to_string(shown) + "</option>\n";
    // A page can hold at most QV_PAGE_SIZE - 1 characters. If the next row would still have ended
    // below that, the builder stopped too soon.
    EXPECT_GE(got.size() + next.size(), (size_t)QV_PAGE_SIZE - 1) << "an option that fitted was left out";
}

TEST_F(CommandScreen, ABadKeyGetsTheLoginScreen) {
    EXPECT_EQ(answer("POST /qvsvweb HTTP/1.1\r\n\r\nwebkey=nope\r\ncmds=Command Screen\r\n"),
              loginScreen("<b><i>* BAD KEY *</i></b>"));
}

// The map button: what each request runs, or which Command Screen answers.
class MapChange : public CommandScreen {
protected:
    // Stands in for the engine running a command: it notes the line and prints a reply for the
    // capture to pick up. For "map m2" the reply is "changed to m2". A line without a blank would
    // be echoed whole, since npos + 1 wraps to 0.
    void SetUp() override {
        CommandScreen::SetUp();
        engine.runCaptured = [this](const std::string& line) {
            ran.push_back(line);
            engine.print("changed to " + line.substr(line.find(' ') + 1));
        };
    }
    std::string choose(const std::string& body) {
        // Both records are emptied first, so each body is judged by its own request even when a
        // test sends many.
        ran.clear();
        engine.calls.clear();
        return answer("POST /qvsvweb HTTP/1.1\r\n\r\nwebkey=k\r\nmap=map\r\n" + body);
    }
    // A refusal: the Command Screen with the message, and nothing run.
    void expectRefused(const std::string& body, const std::string& message) {
        std::string got = choose(body);
        EXPECT_NE(got.find("<i>Command Screen</i>"), std::string::npos) << body;
        EXPECT_NE(got.find(foot(message)), std::string::npos) << body;
        // No engine call at all means that the capture was not even opened before the refusal.
        EXPECT_TRUE(engine.calls.empty()) << body;
    }
    // A run: the four engine calls of one capture, and the results page.
    void expectRun(const std::string& body, const std::string& command) {
        std::string got = choose(body);
        // An ASSERT leaves this helper on a wrong count, so the indexes below stay in range.
        ASSERT_EQ(engine.calls.size(), 4u) << body;
        EXPECT_EQ(engine.calls[0].name, "ConCapBufLen");
        EXPECT_EQ(engine.calls[1].name, "ConCapBuf");
        EXPECT_EQ(engine.calls[2].name, "Cmd_Exec");
        EXPECT_EQ(engine.calls[2].argument, command) << body;
        // The second ConCapBuf comes after Cmd_Exec and carries "null", so the capture buffer is
        // set just for the time the command runs.
        EXPECT_EQ(engine.calls[3].name, "ConCapBuf");
        EXPECT_EQ(engine.calls[3].argument, "null");
        // The whole list is compared, so a command that ran twice would fail as well.
        EXPECT_EQ(ran, std::vector<std::string>{command});
        EXPECT_NE(got.find("<i>Game Command Results</i>"), std::string::npos) << body;
        EXPECT_NE(got.find("<pre>\nchanged to "), std::string::npos) << got;
    }
    std::vector<std::string> ran;
};

TEST_F(MapChange, TheValueIsReadAfterTheFieldName) {
    loadMaps("m0\nm1\nm2\nm3\nm4\n");
    expectRefused("", "Map Name Not Found");
    expectRefused("map_names=nomap\r\n", "No Map Chosen");
    // The value begins after the first equals sign, so here it is "=mapno1" and does not start
    // with mapno.
    expectRefused("map_names==mapno1\r\n", "No Map Chosen");
    expectRefused("map_names=map1\r\n", "No Map Chosen");
    // The field name and the mapno prefix both match without case, and blanks round the equals
    // sign are skipped.
    expectRun("MAP_NAMES  =  MapNo2\r\n", "map m2");
    // No digits after the prefix read as 0, the first map. Below, blanks and a plus sign before
    // the number are accepted, and reading stops at the first character that is not a digit, so 3x
    // gives 3.
    expectRun("map_names=mapno\r\n", "map m0");
    expectRun("map_names=mapno \t 1\r\n", "map m1");
    expectRun("map_names=mapno3x\r\n", "map m3");
    expectRun("map_names=mapno+4\r\n", "map m4");
    expectRefused("map_names=mapno-1\r\n", "Invalid Map Specification");
    expectRefused("map_names=mapno5\r\n", "Invalid Map Specification");
    expectRefused("map_names=mapno99999999999999999999\r\n", "Invalid Map Specification");
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would become 1 and run m1, so the range must be
    // checked on the full value.
    expectRefused("map_names=mapno4294967297\r\n", "Invalid Map Specification");
    // The table decides whatever the setting says.
    trf(sv.qv_sv_httpMaps, sizeof sv.qv_sv_httpMaps, "%s", "a b c d e f g");
    // The setting has a seventh word and so an f at index 5, but the table ends at index 4 and is
    // the one that counts.
    expectRefused("map_names=mapno5\r\n", "Invalid Map Specification");
    expectRun("map_names=mapno4\r\n", "map m4");
    // The refusals built Command Screens while the setting held words, yet maplist stayed, because
    // the table had rows.
    EXPECT_EQ(maplist, defmaplist);
}

TEST_F(MapChange, TableEntriesRunWholeUpTo150Characters) {
    const std::string line200 = "x" + std::string(199, 'y');
    loadMaps("two words\n\n" + line200 + "\nrConMap\nqv_sv_httpkey\n");
    expectRun("map_names=mapno0\r\n", "map two words");
    // A blank line of the file is a valid row, so it runs the command with nothing after the
    // blank.
    expectRun("map_names=mapno1\r\n", "map ");
    // The limit counts the map text alone: the command is "map " and then 150 of the row's 200
    // characters.
    expectRun("map_names=mapno2\r\n", "map " + line200.substr(0, 150));
    // Both numbers are in range, so these rows are turned away for their text. The message is
    // therefore not the one for a wrong number.
    for (const char* refused : {"map_names=mapno3\r\n", "map_names=mapno4\r\n"}) {
        std::string got = choose(refused);
        EXPECT_TRUE(engine.calls.empty()) << refused;
        EXPECT_NE(got.find("** Command Ignored by WebTool **"), std::string::npos) << refused;
    }
}

TEST_F(MapChange, WithoutATableTheWordsOfTheLastSelectorCount) {
    expectRun("map_names=mapno0\r\n", "map vrdm0");
    expectRun("map_names=mapno19\r\n", "map vrdm19");
    // The built-in list ends at mapno19. Without a table, a number outside the list gets this
    // message in place of "Invalid Map Specification", and a negative one is treated alike.
    expectRefused("map_names=mapno20\r\n", "Map Index Error");
    expectRefused("map_names=mapno-1\r\n", "Map Index Error");

    // Set before any Command Screen: the default list still answers.
    std::string many;
    for (int i = 0; i < 101; ++i) many += "w" + std::to_string(i) + " ";
    const std::string word80(80, 'w');
    trf(sv.qv_sv_httpMaps, sizeof sv.qv_sv_httpMaps, "first \"two names\" %s %s", word80.c_str(), many.c_str());
    expectRun("map_names=mapno0\r\n", "map vrdm0");
    // Building the screen is what moves maplist to the setting; from here on its words answer.
    buildCommandScreen(game, &page, "");
    EXPECT_EQ(maplist, sv.qv_sv_httpMaps);
    expectRun("map_names=mapno0\r\n", "map first");
    expectRun("map_names=mapno1\r\n", "map two names");
    // The selector shows 50 letters of this word, but the command gets all 80.
    expectRun("map_names=mapno2\r\n", "map " + word80);
    // Three words stand before w0, so index 99 is w96. The words after it lie past the limit of a
    // hundred, which is why mapno100 is refused.
    expectRun("map_names=mapno99\r\n", "map w96");
    expectRefused("map_names=mapno100\r\n", "Map Index Error");

    // An emptied setting leaves no word until the next screen, which the
    // refusal itself builds.
    sv.qv_sv_httpMaps[0] = 0;
    // maplist still points to the setting, so emptying the setting emptied the list and not even
    // index 0 exists.
    expectRefused("map_names=mapno0\r\n", "Map Index Error");
    EXPECT_EQ(maplist, defmaplist);
    expectRun("map_names=mapno0\r\n", "map vrdm0");
}

// The body would run a map if the key were right, so the empty call list shows that the key is
// checked first.
TEST_F(MapChange, ABadKeyRunsNothing) {
    std::string got = answer("POST /qvsvweb HTTP/1.1\r\n\r\nwebkey=no\r\nmap=map\r\nmap_names=mapno0\r\n");
    EXPECT_EQ(got, loginScreen("<b><i>* BAD KEY *</i></b>"));
    EXPECT_TRUE(engine.calls.empty());
}

}  // namespace
