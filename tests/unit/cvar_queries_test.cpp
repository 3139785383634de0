/*
 * Runs the cvar and bind query commands and checks both the console answer and the text that
 * reaches each slot. The same seated players serve a whole table of command lines, and taking the
 * texts after each line keeps the rows apart. A player argument that starts with a digit is a slot
 * number counted from 1; other text is looked for anywhere in the name, without case; a missing or
 * empty one chooses all players who can be asked.
 */
#include <string>
#include <vector>

#include "admin_command_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class CvarQueries : public AdminCommandTest {
protected:
    // The spectator Alphonse and the bot BotAl must stay out of the results. Alphonse would match
    // ALPH by name, so rows with that filter show that the state counts too. Slot 3 stays empty.
    void SetUp() override {
        AdminCommandTest::SetUp();
        player(0, "Alpha");
        player(1, "3rdMan", SLOT_UPDT);
        player(2, "^1Charlie-1", SLOT_INIT);
        player(4, "Alphonse", SLOT_SPEC);
        player(5, "BotAl", SLOT_SBOT);
        trf(sv.slots[5].address, sizeof sv.slots[5].address, "bot");
        player(6, "alphabet");
    }
};

TEST_F(CvarQueries, EachQueryReachesTheChosenPlayersWithItsText) {
    const std::vector<int> all = {0, 1, 2, 6};
    struct Case {
        const char* line;
        std::vector<int> slots;
        std::string text;
        Lines console;
    } cases[] = {
        {"qv_sv_CvarVal r_gamma", all, "BAr_gamma", {"4 Cvar Queries Sent"}},
        {"QV_SV_CVAR= r_gamma", all, "BAr_gamma", {"4 Cvar Queries Sent"}},
        {"qv_sv_CvarVal r_gamma ALPH", {0, 6}, "BAr_gamma", {"2 Cvar Queries Sent"}},
        {"qv_sv_CvarVal r_gamma 7", {6}, "BAr_gamma", {"1 Cvar Query Sent"}},
        {"qv_sv_CvarVal r_gamma 3rd", {2}, "BAr_gamma", {"1 Cvar Query Sent"}},  // a number, not a name
        {"qv_sv_CvarVal r_gamma 0", {}, "", {"0 Cvar Queries Sent"}},
        {"qv_sv_CvarVal r_gamma 65", {}, "", {"0 Cvar Queries Sent"}},
        {"qv_sv_CvarVal r_gamma 5", {}, "", {"0 Cvar Queries Sent"}},  // a spectator
        {"qv_sv_CvarVal r_gamma -1", {2}, "BAr_gamma", {"1 Cvar Query Sent"}},  // a name part
        {"qv_sv_CvarVal r_gamma ^1ch", {2}, "BAr_gamma", {"1 Cvar Query Sent"}},
        {"qv_sv_CvarVal r_gamma \"\"", all, "BAr_gamma", {"4 Cvar Queries Sent"}},
        {"qv_sv_CvarVal r_gamma nobody", {}, "", {"0 Cvar Queries Sent"}},
        {"qv_sv_CvarVal", {}, "", {"Command Ignored: No Cvar Specified"}},
        {"QV_SV_CVAR= \"\" 1", {}, "", {"Command Ignored: No Cvar Specified"}},
        {"qv_sv_BindSrch \"+attack mouse\" 1", {0}, "BE+attack mouse", {"1 Bind Query Sent"}},
        {"QV_SV_BIND? fire", all, "BEfire", {"4 Bind Queries Sent"}},
        {"qv_sv_BindSrch", {}, "", {"Command Ignored: No Search Text Specified"}},
        {"QV_SV_BIND?", {}, "", {"Command Ignored: No Search Text Specified"}},
        {"qv_sv_CvarSrch r_ alpha", {0, 6}, "BFr_", {}},
        {"QV_SV_CVAR? r_", all, "BFr_", {}},
        {"qv_sv_CvarSrch r_ nobody", {}, "", {}},
        {"qv_sv_CvarSrch", {}, "", {"Command Ignored: No Search Text Specified"}},
        {"QV_SV_CVAR?", {}, "", {"Command Ignored: No Search Text Specified"}},
        {"qv_sv_CvarUser", all, "BG", {}},
        {"qv_sv_CvarUser 2", {1}, "BG", {}},
        {"qv_sv_CvarUser nobody 2", {}, "", {}},
        {"qv_sv_CvarChanged alphabet", {6}, "BH", {}},
        {"qv_sv_CvarChanged", all, "BH", {}},
    };
    // The row with 3rd picks slot 2 because its leading 3 is read as a number, although slot 1 is
    // named 3rdMan. For CvarUser and CvarChanged the first argument already is the player, so in
    // "nobody 2" the 2 is ignored.
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), c.console) << c.line;
        std::vector<std::pair<int, std::string>> expect;
        for (int s : c.slots) expect.emplace_back(s, c.text);
        EXPECT_EQ(texts(), expect) << c.line;
    }
}

TEST_F(CvarQueries, ALongNameIsCutToWhatTheQueryHolds) {
    std::string name(300, 'v');
    // With the BA in front, 253 characters of the name make a text of 255.
    run("qv_sv_CvarVal " + name + " 1");
    EXPECT_EQ(texts(), (std::vector<std::pair<int, std::string>>{{0, "BA" + name.substr(0, 253)}}));
}

TEST_F(CvarQueries, APlayerUnreachableIsCountedButGetsNothing) {
    // The state still lets slot 6 be chosen, and only the address keeps the text from going out,
    // so the count reports players chosen, not texts sent.
    trf(sv.slots[6].address, sizeof sv.slots[6].address, "bot");
    EXPECT_EQ(run("qv_sv_BindSrch fire alpha"), Lines{"2 Bind Queries Sent"});
    EXPECT_EQ(texts(), (std::vector<std::pair<int, std::string>>{{0, "BEfire"}}));
}

}  // namespace
