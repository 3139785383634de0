/*
 * Checks command-line completion by passing a buffer to the module's completion request and
 * reading back what it holds afterwards. A single match is finished in the buffer with a space
 * after it and prints nothing; several matches leave the buffer alone and are listed on the
 * console with their help, below the typed text. The expected listing is built from the command
 * table here and the setting table of the shared cases, so both the texts and their order are
 * checked. Guard bytes behind the buffer reveal a write beyond the room given.
 */
#include <string.h>

#include <string>
#include <vector>

#include "module_fixture.h"
#include "setting_cases.h"

namespace {

// The order is part of the expectation: the full listing is compared row by row, and the kick test
// takes its help text from index 7.
const char* const kCommandHelp[][2] = {
    {"qv_sv_Enable", "- Enable Quorvane"},
    {"qv_sv_Disable", "- Disable Quorvane"},
    {"qv_sv_Load", "[filename] - Load QV config file"},
    {"qv_sv_Ver", "- Display current QV Server version information"},
    {"qv_sv_Plist", "- Display list of currently connected players"},
    {"qv_sv_BanList", "[optional search text] - Display list of bans/kicks"},
    {"qv_sv_Ban", "[slot # /name] [reason | private] - Perm Ban from Server"},
    {"qv_sv_Kick", "[slot # /name] [minutes] [reason | private] - Kick from Server"},
    {"qv_sv_GetSs", "[slot # or \"search text\"] - Request Screenshot(s)"},
    {"qv_sv_BadName", "[grace seconds] [banned text] - Add Badname"},
    {"qv_sv_BadNameList", "- Display list of Bad Names"},
    {"qv_sv_BadNameDel", "[slot #] - Delete Bad Name"},
    {"qv_sv_CvarList", "- Display list of allowed Cvar Ranges"},
    {"qv_sv_CvarVal", "[Cvar name] [player] - Request value of Cvar"},
    {"qv_sv_Cvar", "[Cvar name] [type] [range] - Add Cvar Range"},
    {"qv_sv_BindSrch", "[search text] [player] - Request matching binds"},
    {"qv_sv_CvarSrch", "[search text] [player] - Request matching Cvars"},
    {"qv_sv_CvarUser", "[player] - Request list of user-defined Cvars"},
    {"qv_sv_CvarChanged", "[player] - Request list of non-default Cvars"},
    {"qv_sv_WriteCfg", "[filename (default=qvsv.cfg)] - Save settings"},
    {"qv_sv_BanEmpty", "- Empties ban list in memory"},
    {"qv_sv_BanLoad", "[optional filename] - loads bans from file"},
    {"qv_sv_UnBan", "[ban slot #] - unbans a guid in memory"},
    {"qv_sv_ReBan", "[ban slot #] - rebans an unbanned guid in memory"},
    {"qv_sv_UpdBanFile", "[optional filename] - updates ban file"},
    {"qv_sv_CvarEmpty", "- Empties cvar list in memory"},
    {"qv_sv_CvarDel", "[Cvar slot #] - removes a cvar check from memory"},
    {"qv_sv_Restart", "- Restart QV Server"},
    {"qv_sv_Update", "- Force QV Server to check for Updates"},
    {"qv_sv_Power", "[slot #] [power rating] - add player power record"},
    {"qv_sv_BanGuid", "[guid] [name] [ip] [reason]"},
    {"qv_sv_UnbanGuid", "[guid]"},
    {"qv_sv_PowerList", "[guid/name filter]"},
    {"qv_sv_PowerPoints", "[player power slot #] [points]"},
};

class CompletionTest : public ModuleTest {
protected:
    // Asks for completion of `text`, telling the module `size`, in a buffer
    // of `room` bytes followed by guard bytes; returns what the buffer then
    // holds.
    std::string complete(const std::string& text, int size = 64, int room = 0) {
        // The buffer is at least as large as the size told to the module; a larger room lets a
        // test pass a size smaller than the real space.
        if (room < size) room = size;
        engine.console.clear();
        std::vector<char> buf((size_t)room + 16, '#');
        // The terminating NUL is copied too, so the text plus one byte must fit the room and its
        // 16 guard bytes.
        memcpy(buf.data(), text.c_str(), text.size() + 1);
        EXPECT_EQ(control(QV_CTL_COMPLETE, buf.data(), size), 0);
        for (size_t i = (size_t)room; i < buf.size(); ++i) EXPECT_EQ(buf[i], '#') << "wrote past the buffer at " << i;
        // The bounded length keeps the read inside the room even if no NUL was left there.
        return std::string(buf.data(), strnlen(buf.data(), (size_t)room));
    }
};

TEST_F(CompletionTest, UniquePrefixIsCompletedInTheGamesBuffer) {
    load();
    // The typed letters keep their case and only the rest comes from the table: KICKL gains "en"
    // and a space.
    EXPECT_EQ(complete("QV_SV_KICKL"), "QV_SV_KICKLen ");
    EXPECT_EQ(complete("qv_sv_cvarv"), "qv_sv_cvarval ");
    EXPECT_EQ(complete("Qv_Sv_LogU"), "Qv_Sv_LogUser ");
    EXPECT_EQ(complete("qv_sv_PowerPoints"), "qv_sv_PowerPoints ");
    EXPECT_TRUE(engine.console.empty());
}

TEST_F(CompletionTest, TheLongestNameFitsTheRoomPromisedWhateverSizeTheGamePasses) {
    load();
    // The completed name has 22 characters; with the space and the NUL it fills exactly 24 bytes.
    EXPECT_EQ(complete("qv_sv_CvarChangedP", 24), "qv_sv_CvarChangedPulse ");
    // A game that passes the text's length still gets the completion.
    EXPECT_EQ(complete("qv_sv_CvarChangedP", 18, 24), "qv_sv_CvarChangedPulse ");
    EXPECT_EQ(complete("QV_SV_KICKL", 11, 24), "QV_SV_KICKLen ");
    EXPECT_EQ(complete("qv_sv_KickL", 0, 24), "qv_sv_KickLen ");
}

TEST_F(CompletionTest, SeveralCandidatesAreListedWithTheirHelp) {
    load();
    EXPECT_EQ(complete("qv_sv_kick"), "qv_sv_kick");
    // The first console line is the typed text itself, then the candidates follow in table order,
    // commands before settings.
    EXPECT_EQ(engine.console, (std::vector<std::string>{"qv_sv_kick", "qv_sv_Kick " + std::string(kCommandHelp[7][1]),
                                                        "qv_sv_KickLen [minutes (default=2)]"}));
    EXPECT_EQ(complete("qv_sv_ban"), "qv_sv_ban") << "a full name that begins others is listed, not completed";
    std::vector<std::string> names;
    // Starts at 1 to skip the echoed text, and cuts each line at its first space to leave the bare
    // name.
    for (size_t i = 1; i < engine.console.size(); ++i) names.push_back(engine.console[i].substr(0, engine.console[i].find(' ')));
    EXPECT_EQ(names, (std::vector<std::string>{"qv_sv_BanList", "qv_sv_Ban", "qv_sv_BanEmpty", "qv_sv_BanLoad", "qv_sv_BanGuid"}));
}

TEST_F(CompletionTest, EmptyTextListsEveryCommandThenEverySettingOfTheTables) {
    engine.setCvar("sv_quorvane", "0");  // served before start-up and while disabled
    load();
    std::vector<std::string> want{""};
    for (auto& c : kCommandHelp) want.push_back(std::string(c[0]) + " " + c[1]);
    // The setting cases need not be stored in listing order, so each place from 1 to 46 is looked
    // up in turn; an entry with a place outside that range is not expected.
    for (int place = 1; place <= 46; ++place)
        for (const cases::Setting& s : cases::kSettings)
            if (s.place == place) want.push_back(std::string(s.name) + " " + s.help);
    // One echoed empty line, 34 commands and 46 settings make 81; a missing or doubled place in
    // the cases shows up here.
    ASSERT_EQ(want.size(), 81u);
    EXPECT_EQ(complete(""), "");
    EXPECT_EQ(engine.console, want);
}

TEST_F(CompletionTest, NamesOutsideTheTablesAreNeverOffered) {
    load();
    // An argument or a trailing blank after a full name also counts as part of the text and so
    // matches nothing.
    for (const char* text : {"QV_SV_TASK", "qv_sv_lan", "qv_sv_httpCol", "qv_sv_KickLen 5", "qv_sv_Ver ", "xyz"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(complete(text), text);
        EXPECT_TRUE(engine.console.empty());
    }
    // A null buffer of size zero must be accepted and answered with 0.
    EXPECT_EQ(control(QV_CTL_COMPLETE, nullptr, 0), 0);
}

}  // namespace
