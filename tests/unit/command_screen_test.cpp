// The Command Screen and its map selector.
#include <string>

#include "base/tables.h"
#include "data/data_files.h"
#include "module_files.h"
#include "web_fixture.h"
#include "webtool/command_screen.h"

namespace {

class CommandScreen : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "k");
        maplist = defmaplist;
        tableFree(mapTable);
        dir = makeTempDir("qvcmds");
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir.c_str());
    }
    void TearDown() override {
        tableFree(mapTable);
        maplist = defmaplist;
        removeTree(dir);
        WebTest::TearDown();
    }

    void loadMaps(const std::string& content) {
        writeFile(dir + "/qvsvmaps.cfg", content);
        loadMapFile(game);
    }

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
    EXPECT_EQ(answer("POST /qvsvweb HTTP/1.1\r\n\r\nwebkey=k\r\ncmds=Command Screen\r\n"), want);
    EXPECT_EQ(maplist, defmaplist);
    for (const char* message : {"Parse Error", "<b><i>* UPDATED *</i></b>", "Map Index Error"}) {
        buildCommandScreen(game, &page, message);
        EXPECT_EQ(std::string(page.text), screen(defaults, "vrdm3", message));
    }
    EXPECT_EQ(page.length, (int)strlen(page.text));
    EXPECT_EQ(std::string(page.text).find(">k<"), std::string::npos);
}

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
        EXPECT_EQ(maplist, sv.qv_sv_httpMaps) << c.setting;
        EXPECT_EQ(std::string(sv.qv_sv_httpMaps), c.setting) << "the split must leave the setting as it was";
    }
    sv.qv_sv_httpMaps[0] = 0;
    buildCommandScreen(game, &page, "");
    EXPECT_EQ(maplist, defmaplist);
}

TEST_F(CommandScreen, MapFileLinesComeFirstWithTheirWholeText) {
    const std::string longLine = "a very long map line " + std::string(200, 'q');
    trf(sv.qv_sv_httpMaps, sizeof sv.qv_sv_httpMaps, "%s", "set1 set2");
    char* before = maplist;
    loadMaps("vrdm7 Seven Gates\r\n; a comment\r\n\r\n" + longLine + "\r\n<b>bold</b>\n");
    buildCommandScreen(game, &page, "");
    EXPECT_EQ(std::string(page.text), screen(options({"vrdm7 Seven Gates", "", longLine, "&lt;b&gt;bold&lt;/b&gt;"}), "vrdm3", ""));
    EXPECT_EQ(maplist, before);
}

TEST_F(CommandScreen, TheRunningMapStandsInTheMapRestartRowEscaped) {
    engine.setCvar("mapname", "dm<17>&");
    buildCommandScreen(game, &page, "");
    std::string got = page.text;
    EXPECT_NE(got.find(afterSelector("dm&lt;17&gt;&amp;")), std::string::npos) << got;
}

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
    EXPECT_EQ(got.substr(got.size() - end.size()), end);
    // The options that are there are whole and in order, up to the last that fit.
    size_t shown = 0, at = got.find("<option value=mapno0>");
    for (; at != std::string::npos; at = got.find("<option value=mapno", at + 1)) {
        std::string row = "<option value=mapno" + std::to_string(shown) + ">map_number_" + std::to_string(shown) + "</option>\n";
        ASSERT_EQ(got.compare(at, row.size(), row), 0) << shown;
        ++shown;
    }
    EXPECT_GT(shown, 500u);
    EXPECT_LT(shown, 10000u);
    std::string next = "<option value=mapno" + std::to_string(shown) + ">map_number_" + std::to_string(shown) + "</option>\n";
    EXPECT_GE(got.size() + next.size(), (size_t)QV_PAGE_SIZE - 1) << "an option that fitted was left out";
}

TEST_F(CommandScreen, ABadKeyGetsTheLoginScreen) {
    EXPECT_EQ(answer("POST /qvsvweb HTTP/1.1\r\n\r\nwebkey=nope\r\ncmds=Command Screen\r\n"),
              loginScreen("<b><i>* BAD KEY *</i></b>"));
}

}  // namespace
