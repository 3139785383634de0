// The Player List Screen, the menu, the slot buttons and the kick, ban and
// screenshot buttons, each driven through the request dispatch as a browser
// posts it.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "admin/ban_list.h"
#include "base/clock.h"
#include "base/outbound.h"
#include "module_files.h"
#include "web_fixture.h"
#include "webtool/pages/player_list_screen.h"

namespace {

// Lower case on purpose: several tests send it in capitals to show that a GUID is compared without
// regard to case.
const char kGuid[] = "0123456789abcdef0123456789abcdef";

// Adds to the web fixture what the player actions touch: a home directory of its own for the files
// they write, an empty ban list, and a new outbound queue for the notices they send.
class WebPlayerPages : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        dir = makeTempDir("qvwebplayers");
        // The slash at the end is needed because the tests expect files such as qvbans.dat
        // directly inside this directory.
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir.c_str());
        trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "k");
        // Emptied here and again in TearDown, so that no ban or queued datagram passes from one
        // test to the next.
        banListEmpty();
        tableFree(outboundQueue);
        // The indexes go back to zero along with the table, before the new ring is built, so that
        // reading and writing start at the same entry.
        outReadIndex = outWriteIndex = 0;
        buildOutboundRing();
        // One reading of the clock serves as the reference for the ages given to slots and
        // screenshots.
        now = localClockMs();
    }
    void TearDown() override {
        banListEmpty();
        tableFree(outboundQueue);
        outReadIndex = outWriteIndex = 0;
        // The directory goes while its name is still at hand and before the base fixture takes the
        // state down.
        removeTree(dir);
        WebTest::TearDown();
    }

    // Fills a slot by its number from 1 to 64, the way the pages count, and returns it for further
    // changes. The array is counted from 0, so player 7 is slots[6], and the engine calls below
    // speak of client 6.
    stSvSlot& player(int slot, const std::string& name, int state = SLOT_OK, const std::string& guid = kGuid) {
        stSvSlot& s = sv.slots[slot - 1];
        // A slot used before loses its registrations, counters and old texts.
        memset(&s, 0, sizeof s);
        trf(s.name, sizeof s.name, "%s", name.c_str());
        trf(s.guid, sizeof s.guid, "%s", guid.c_str());
        trf(s.address, sizeof s.address, "10.0.0.%d:27960", slot);
        s.state = state;
        s.osLetter = 'L';
        s.stateMs = now;
        // 700000 ms is past the ten minutes that the SS column covers, so a new player starts with
        // a count of 0 and no request that would hold up the next one.
        for (int32_t& t : s.ssRequestMs) t = now - 700000;
        return s;
    }

    // Unlike the post() of the command tests this adds no key, so each body carries its own and
    // can leave it out or get it wrong.
    std::string post(const std::string& body) { return answer("POST /qvsvweb HTTP/1.1\r\n\r\n" + body); }

    std::string listHead() {
        std::string h = head("Player List Screen");
        // The refresh tag goes right behind "<html>", which is six characters long. The fixed 30
        // is the default rate, so this head doesn't fit a test that changes it.
        h.insert(h.find("<html>") + 6, "<head> <meta http-equiv=refresh content=\"30; url=http://127.0.0.1:" +
                                           std::to_string(sv.qv_sv_httpPort) + "/qvsvweb/plist=1&webkey=" + token() +
                                           "\"> </head>");
        // Inserted before the line break ahead of the form, which is where the page puts the
        // notice.
        h.insert(h.find("\n<form"), "<font size=3 color=#FFFFFF>This page auto-refreshes every 30 seconds");
        return h;
    }
    // Name, address and O/S letter must come already escaped. The state is four characters wide,
    // so "OK" has two blanks behind it.
    static std::string row(int slot, const std::string& name, const std::string& address, const std::string& state,
                           const std::string& auth, int ss, const std::string& os) {
        // Two digits and the terminator. The button's label is padded, its field name isn't: slot
        // 7 gives "Slot 07" and 7slot.
        char number[3];
        snprintf(number, sizeof number, "%02d", slot);
        return "<tr bgcolor=#808080><td><input type=submit value=\"Slot " + std::string(number) + "\" name=" +
               std::to_string(slot) + "slot></td><td><font color=#FFFFFF>" + name + "</font></td><td>" + address +
               "</td><td>" + state + "</td><td>" + auth + "</td><td>" + std::to_string(ss) + "</td><td>" + os +
               "</td></tr>\n";
    }
    static std::string regRow(const std::string& line) {
        return "<tr bgcolor=#808080><td></td><td><font color=#FFFFFF>" + line +
               "</font></td><td></td><td></td><td></td><td></td><td></td></tr>\n";
    }
    // Builds the full list page from finished rows. The count is given separately because it may
    // exceed the rows shown; only a count of 1 loses the plural s, so 0 reads "0 Players". The
    // kick length is read from the state.
    std::string listPage(const std::string& rows, int count, const std::string& message = "",
                         const std::string& slot = "", const std::string& guid = "") {
        return listHead() +
               "<table border=0>\n<tr><td>Web Key</td><td><input type=password name=webkey maxlength=32 size=35 "
               "value=\"" +
               token() +
               "\"></td></tr>\n<tr><td>&nbsp</td></tr>\n<tr bgcolor=#FF0000><td></td><td>Player</td><td>IP "
               "Address</td><td>Status</td><td>Auth</td><td>SS</td><td>O/S</td></tr>\n" +
               rows + "<tr bgcolor=#0000FF><td></td><td>" + std::to_string(count) + " Player" +
               (count == 1 ? "" : "s") +
               "</td><td></td><td></td><td></td><td></td><td></td></tr>\n<tr><td>&nbsp</td></tr>\n"
               "<tr><td>Slot #</td><td><input type=number name=slotnum maxlength=2 size=2 value=\"" +
               slot + "\"></td></tr>\n<tr><td>GUID</td><td><input name=guid maxlength=32 size=35 value=\"" + guid +
               "\"></td></tr>\n<tr><td>Reason</td><td><input name=webreason maxlength=32 size=35 value=\"Removed by "
               "Web Admin\"></td></tr>\n<tr><td>Kick Minutes</td><td><input type=number name=webkicklen maxlength=2 "
               "size=2 value=" +
               std::to_string(sv.qv_sv_KickLen) +
               "> <font size=2>Allowed range: 1 to 60</font></td></tr>\n</table>\n<br><input type=submit "
               "value=\"qv_sv_kick\" name=kickslot>&nbsp&nbsp&nbsp<input type=submit value=\"qv_sv_ban\" "
               "name=banslot>&nbsp&nbsp&nbsp<input type=submit value=\"qv_sv_getss\" name=getssslot>\n" +
               foot(message);
    }

    // What the form's fields make of a slot and GUID, with the other two.
    static std::string form(const std::string& slot, const std::string& guid, const std::string& minutes = "5",
                            const std::string& reason = "camping") {
        // Sets the fields in the order in which the page's form has them; the caller adds the
        // button at the end.
        return "webkey=k\r\nslotnum=" + slot + "\r\nguid=" + guid + "\r\nwebreason=" + reason +
               "\r\nwebkicklen=" + minutes + "\r\n";
    }

    // Picks the dropped clients out of all engine calls. Each argument starts with the client
    // number counted from 0, followed by the reason the player sees.
    std::vector<std::string> drops() const {
        std::vector<std::string> out;
        for (const auto& c : engine.calls)
            if (c.name == "DropClient") out.push_back(c.argument);
        return out;
    }

    std::string dir;
    int32_t now = 0;
};

TEST_F(WebPlayerPages, ThePlayerListByteForByte) {
    struct Case {
        const char* what;
        // Puts the players in place for the case. It runs inside the loop, after the slots have
        // been cleared.
        std::function<void()> place;
        std::string rows;
        int count;
    };
    // Fills one of a slot's registrations. The rows show that one with an empty status is skipped
    // whatever its number, and that the number is shown in brackets for 12 but not for 1, 0 or -1.
    auto reg = [](stSvSlot& s, int k, const char* name, const char* status, int number) {
        trf(s.nameReg[k].name, sizeof s.nameReg[k].name, "%s", name);
        trf(s.nameReg[k].status, sizeof s.nameReg[k].status, "%s", status);
        s.nameReg[k].number = number;
    };
    const Case cases[] = {
        {"no player", [] {}, "", 0},
        {"slot 7", [&] { player(7, "Fox"); }, row(7, "Fox", "10.0.0.7:27960", "OK  ", "0.0", 0, "L"), 1},
        {"slots 7 and 64",
         [&] {
             player(7, "a");
             player(64, "b", SLOT_SBOT);
         },
         row(7, "a", "10.0.0.7:27960", "OK  ", "0.0", 0, "L") + row(64, "b", "10.0.0.64:27960", "SBOT", "0.0", 0, "L"),
         2},
        {"states by name",
         [&] {
             // The values 1 to 5 have names of their own, and 6, which has none, must show as UNKN
             // and not read past the known names.
             for (int st = 1; st <= 6; ++st) player(st, "p", st);
         },
         row(1, "p", "10.0.0.1:27960", "INIT", "0.0", 0, "L") + row(2, "p", "10.0.0.2:27960", "UPDT", "0.0", 0, "L") +
             row(3, "p", "10.0.0.3:27960", "OK  ", "0.0", 0, "L") +
             row(4, "p", "10.0.0.4:27960", "SPEC", "0.0", 0, "L") +
             row(5, "p", "10.0.0.5:27960", "SBOT", "0.0", 0, "L") + row(6, "p", "10.0.0.6:27960", "UNKN", "0.0", 0, "L"),
         6},
        {"auth rates",
         [&] {
             stSvSlot& a = player(1, "a");
             // Below 6000 ms the rate is 0.0 whatever the count, which avoids dividing by next to
             // nothing. From there it is per minute: 1 in 6000 ms gives 10.0 and 12 in 240000 ms
             // give 3.0.
             a.stateMs = now - 5999, a.authCount = 9;
             stSvSlot& b = player(2, "b");
             b.stateMs = now - 6000, b.authCount = 1;
             stSvSlot& c = player(3, "c");
             c.stateMs = now - 240000, c.authCount = 12;
             stSvSlot& d = player(4, "d");
             // 7 in 100000 ms would be 4.2 exactly. The expected 4.3 fits a rate over whole tenths
             // of a minute: 100000 / 6000 is 16 tenths, and 700 / 16 is 43, shown as 4.3.
             d.stateMs = now - 100000, d.authCount = 7;
         },
         row(1, "a", "10.0.0.1:27960", "OK  ", "0.0", 0, "L") + row(2, "b", "10.0.0.2:27960", "OK  ", "10.0", 0, "L") +
             row(3, "c", "10.0.0.3:27960", "OK  ", "3.0", 0, "L") + row(4, "d", "10.0.0.4:27960", "OK  ", "4.3", 0, "L"),
         4},
        {"screenshots of the last ten minutes, the bound included",
         [&] {
             stSvSlot& a = player(1, "a");
             // A request exactly 600000 ms old still counts and one a millisecond older doesn't,
             // so the column shows 2.
             a.ssRequestMs[0] = now - 600000, a.ssRequestMs[1] = now - 600001, a.ssRequestMs[2] = now - 10;
         },
         row(1, "a", "10.0.0.1:27960", "OK  ", "0.0", 2, "L"), 1},
        {"a blank O/S, and a name with % and <",
         [&] { player(2, "100%<b>x").osLetter = 0; },
         row(2, "100%&lt;b&gt;x", "10.0.0.2:27960", "OK  ", "0.0", 0, " "), 1},
        {"registration rows",
         [&] {
             stSvSlot& s = player(3, "r");
             reg(s, 0, "One", "ok", 1);
             reg(s, 1, "Skipped", "", 12);
             reg(s, 2, "Twelve&", "held", 12);
             stSvSlot& t = player(4, "s");
             reg(t, 0, "Zero", "z", 0);
             reg(t, 1, "Minus", "m", -1);
         },
         row(3, "r", "10.0.0.3:27960", "OK  ", "0.0", 0, "L") + regRow("   ^7*REGISTERED \"One^7\" ok") +
             regRow("   ^7*REGISTERED \"Twelve&amp;^7\"(12) held") + row(4, "s", "10.0.0.4:27960", "OK  ", "0.0", 0, "L") +
             regRow("   ^7*REGISTERED \"Zero^7\" z") + regRow("   ^7*REGISTERED \"Minus^7\" m"),
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state of a cleared slot is 0, which the list treats as no player.
        for (auto& s : sv.slots) memset(&s, 0, sizeof s);
        c.place();
        EXPECT_EQ(post("webkey=k\r\nplist=Player List\r\n"), listPage(c.rows, c.count));
    }
}

TEST_F(WebPlayerPages, TheListShowsAZeroKickLengthAndRefreshesUnlessTheRateIs999) {
    // 0 lies outside the range printed beside the field, yet the list shows the setting as it is.
    // The limits are applied when a kick is made.
    sv.qv_sv_KickLen = 0;
    std::string got = post("webkey=k\r\nplist=1\r\n");
    EXPECT_EQ(got, listPage("", 0));
    EXPECT_NE(got.find("webkicklen maxlength=2 size=2 value=0>"), std::string::npos);
    sv.qv_sv_httpRefresh = 999;
    got = post("webkey=k\r\nplist=1\r\n");
    EXPECT_EQ(got.find("refresh"), std::string::npos);
    EXPECT_NE(got.find("<i>Player List Screen</i>"), std::string::npos);
}

// The page's auto-refresh is a GET with the token in its query.
TEST_F(WebPlayerPages, TheRefreshAddressLogsInWithItsToken) {
    player(5, "Fox");
    // The same page as for a posted form is expected, with the token ended by the blank before the
    // protocol word.
    std::string got = answer("GET /qvsvweb/plist=1&webkey=" + token() + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(got, listPage(row(5, "Fox", "10.0.0.5:27960", "OK  ", "0.0", 0, "L"), 1));
}

TEST_F(WebPlayerPages, AFullServerKeepsTheCountTheFormAndTheMenu) {
    for (int i = 1; i <= QV_SLOTS; ++i) {
        // Entities make these texts several times longer: '&' takes five bytes, '<' and '>' four.
        // Filled this way, the 64 slots can't all fit in one page.
        stSvSlot& s = player(i, std::string(32, '&'));
        for (int k = 0; k < 3; ++k) {
            trf(s.nameReg[k].name, sizeof s.nameReg[k].name, "%s", std::string(32, '<').c_str());
            trf(s.nameReg[k].status, sizeof s.nameReg[k].status, "%s", std::string(80, '>').c_str());
            s.nameReg[k].number = 99;
        }
    }
    std::string got = post("webkey=k\r\nplist=1\r\n");
    // The page must stay inside its buffer even so, and the rows are what gives way.
    EXPECT_LT(got.size(), (size_t)QV_PAGE_SIZE);
    EXPECT_NE(got.find("name=1slot>"), std::string::npos);
    EXPECT_EQ(got.find("name=64slot>"), std::string::npos) << "these rows cannot all fit";
    // The count covers all the players, including those whose rows were left out.
    EXPECT_NE(got.find("<td>64 Players</td>"), std::string::npos);
    // The end is compared as a whole, because without the form and the menu the page would be of
    // no use to the admin.
    const std::string end = "name=getssslot>\n" + foot("");
    ASSERT_GE(got.size(), end.size());
    EXPECT_EQ(got.substr(got.size() - end.size()), end);
    // The rows stop at a whole row.
    size_t count = got.find("<tr bgcolor=#0000FF>");
    ASSERT_NE(count, std::string::npos);
    // The 11 characters before the count row are the end of a complete row, so no row was cut in
    // the middle.
    EXPECT_EQ(got.compare(count - 11, 11, "</td></tr>\n"), 0);
}

// What a player chooses (an old client its GUID) or the game reports stays
// a value inside the form's attributes.
TEST_F(WebPlayerPages, PlayerTextsCannotLeaveTheirAttributeOrCell) {
    // The GUID tries to close its attribute and add a ban button of its own. The slot button
    // copies it into the guid field, so it has to come back as entities there, as do the address
    // and the O/S letter in their cells.
    stSvSlot& s = player(3, "n", SLOT_OK, "\"><input name=banslot value=x>");
    trf(s.address, sizeof s.address, "%s", "<i>1.2.3.4");
    s.osLetter = '<';
    std::string got = post("webkey=k\r\n3slot=Slot 03\r\n");
    EXPECT_EQ(got, listPage(row(3, "n", "&lt;i&gt;1.2.3.4", "OK  ", "0.0", 0, "&lt;"), 1, "", "3",
                            "&quot;&gt;&lt;input name=banslot value=x&gt;"))
        << got;
}

TEST_F(WebPlayerPages, TheMenuShowsOnlyItsFourScreensByTheirExactNames) {
    std::string request = "POST /qvsvweb HTTP/1.1\r\n\r\nwebkey=k\r\n";
    // Copies the request in before each call, since the answer overwrites it. It reads request by
    // reference, so the wrong key assigned further down takes effect without a second helper.
    auto menu = [&](const char* screen) {
        page.length = (int)request.size();
        // The extra byte is the terminator.
        memcpy(page.text, request.c_str(), request.size() + 1);
        EXPECT_EQ(sv_HTTPmenu(game, &page, screen), &page);
        return std::string(page.text);
    };
    EXPECT_EQ(menu("plist"), listPage("", 0));
    EXPECT_NE(menu("gsettings").find("<i>Game Settings Screen</i>"), std::string::npos);
    EXPECT_NE(menu("cmds").find("<i>Command Screen</i>"), std::string::npos);
    EXPECT_NE(menu("qv_settings").find("<i>General QV Settings Screen</i>"), std::string::npos);
    // Names must match in full and in case. A near miss gets the login screen even though the key
    // was good, with the plain notice instead of the one for a bad key.
    for (const char* other : {"PLIST", "plis", "plist ", "gsetting", "Cmds", "qv_settings ", ""})
        EXPECT_EQ(menu(other), loginScreen("* Web Key Required *")) << other;
    request = "POST /qvsvweb HTTP/1.1\r\n\r\nwebkey=wrong\r\n";
    for (const char* any : {"plist", "gsettings", "cmds", "qv_settings", "x"})
        EXPECT_EQ(menu(any), loginScreen("<b><i>* BAD KEY *</i></b>")) << any;
}

TEST_F(WebPlayerPages, TheGameSettingsScreenShowsTheFourCvars) {
    engine.setCvar("sv_maxclients", "16");
    engine.setCvar("timelimit", "20");
    engine.setCvar("g_gametype", "3");
    // A cvar can hold any text, not just a number. Its quote must not end the value attribute.
    engine.setCvar("g_friendlyfire", "1\"><b");
    EXPECT_EQ(post("webkey=k\r\ngsettings=Game Settings\r\n"),
              head("Game Settings Screen") +
                  "<table border=0>\n<tr><td>Web Key</td><td><input type=password name=webkey maxlength=32 size=35 "
                  "value=\"" +
                  token() +
                  "\"></td></tr>\n<tr><td>&nbsp</td></tr>\n"
                  "<tr><td>sv_maxclients</td><td><input type=number name=sv_maxclients maxlength=2 size=2 "
                  "value=\"16\"></td></tr>\n"
                  "<tr><td>timelimit</td><td><input name=timelimit maxlength=2 size=2 value=\"20\"></td></tr>\n"
                  "<tr><td>g_gametype</td><td><input name=g_gametype maxlength=2 size=2 value=\"3\"></td></tr>\n"
                  "<tr><td>g_friendlyfire</td><td><input name=g_friendlyfire maxlength=2 size=2 "
                  "value=\"1&quot;&gt;&lt;b\"></td></tr>\n"
                  "</table>\n<br><input type=submit value=\"Update\" name=updgset>\n" +
                  foot(""));
}

TEST_F(WebPlayerPages, ASlotButtonSelectsOnlyAPlayerTheActionsMayTake) {
    // The number is read from the digits in front of "slot", with leading zeros allowed. Refused
    // are a number that is absent, above 64 or too long for an integer, an empty slot (1), and the
    // spectator and bot in 4 and 5. A player still connecting, in 9, may be chosen.
    struct Case {
        std::string request;
        std::string slot;  // "" = refused with message
        std::string message;
    };
    const std::string invalid = "<b><i>* INVALID SLOT *</i></b>";
    const Case cases[] = {
        {"webkey=k\r\n12slot=Slot 12\r\n", "12", ""},
        {"webkey=k\r\n12SLOT=Slot 12\r\n", "12", ""},
        {"webkey=k\r\n007slot=Slot 07\r\n", "7", ""},
        {"webkey=k\r\nslot=Slot 12\r\n", "", invalid},
        {"webkey=k\r\n65slot=Slot 65\r\n", "", invalid},
        {"webkey=k\r\n" + std::string(20, '1') + "slot=x\r\n", "", invalid},
        {"webkey=k\r\n1slot=Slot 01\r\n", "", invalid},
        {"webkey=k\r\n4slot=Slot 04\r\n", "", invalid},
        {"webkey=k\r\n5slot=Slot 05\r\n", "", invalid},
        {"webkey=k\r\n9slot=Slot 09\r\n", "9", ""},
    };
    player(7, "seven");
    player(12, "twelve", SLOT_UPDT, "fedcba9876543210fedcba9876543210");
    player(4, "spec", SLOT_SPEC);
    player(5, "bot", SLOT_SBOT);
    player(9, "new", SLOT_INIT, "?");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        std::string got = post(c.request);
        EXPECT_NE(got.find("<i>Player List Screen</i>"), std::string::npos);
        // A refused slot must leave both fields empty; a chosen one fills in the GUID stored in
        // the slot, not anything from the request.
        std::string guid = c.slot.empty() ? "" : sv.slots[atoi(c.slot.c_str()) - 1].guid;
        EXPECT_NE(got.find("name=slotnum maxlength=2 size=2 value=\"" + c.slot + "\">"), std::string::npos);
        EXPECT_NE(got.find("name=guid maxlength=32 size=35 value=\"" + guid + "\">"), std::string::npos);
        EXPECT_NE(got.find(foot(c.message)), std::string::npos);
    }
    // Choosing a slot only fills in the form, so the engine must not be called.
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(WebPlayerPages, ASlotButtonIsReadBackToTheRequestsStartAndNoFurther) {
    player(12, "twelve");
    // The action itself, for a request whose first bytes are the digits.
    auto slotPage = [&](const std::string& request) {
        // Calls the action directly, because a request sent through the dispatch begins with its
        // method and never with the digits.
        page.length = (int)request.size();
        memcpy(page.text, request.c_str(), request.size() + 1);
        sv_HTTPslot(game, &page);
        return std::string(page.text);
    };
    // The digits are collected backwards from "slot". Here they start at the first byte of the
    // buffer, where the search has to stop instead of reading in front of it.
    EXPECT_NE(slotPage("12slot=Slot 12\nwebkey=k").find("name=slotnum maxlength=2 size=2 value=\"12\">"),
              std::string::npos);
    EXPECT_NE(slotPage("webkey=k\nno field here").find(foot("<b><i>* Missing slot *</i></b>")), std::string::npos);
    EXPECT_EQ(slotPage("webkey=bad\n12slot=x"), loginScreen("<b><i>* BAD KEY *</i></b>"));
}

TEST_F(WebPlayerPages, KickAndBanFormsThatFailChangeNothing) {
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF";
    struct Case {
        std::string body;
        std::string message;
    };
    const std::string invalid = "<b><i>* INVALID PLAYER *</i></b>";
    // First come the absent fields, each named in the answer, then slots out of range, empty, or
    // held by a spectator or bot, and last a GUID that differs or is only half as long. The GUID
    // guards against acting on someone who took the slot after the page was loaded.
    const Case cases[] = {
        {"webkey=k\r\nguid=x\r\nkickslot=qv_sv_kick\r\n", "<b><i>* Missing slotnum *</i></b>"},
        {"webkey=k\r\nslotnum=7\r\nkickslot=qv_sv_kick\r\n", "<b><i>* Missing guid *</i></b>"},
        {"webkey=k\r\nslotnum=7\r\nguid=" + std::string(kGuid) + "\r\nwebreason=r\r\nkickslot=qv_sv_kick\r\n",
         "<b><i>* Missing webkicklen *</i></b>"},
        {"webkey=k\r\nslotnum=7\r\nguid=" + std::string(kGuid) + "\r\nwebkicklen=5\r\nbanslot=qv_sv_ban\r\n",
         "<b><i>* Missing webreason *</i></b>"},
        {form("0", kGuid) + "kickslot=qv_sv_kick\r\n", invalid},
        {form("65", kGuid) + "kickslot=qv_sv_kick\r\n", invalid},
        {form("8", kGuid) + "kickslot=qv_sv_kick\r\n", invalid},
        {form("4", kGuid) + "banslot=qv_sv_ban\r\n", invalid},
        {form("5", kGuid) + "kickslot=qv_sv_kick\r\n", invalid},
        {form("7", "ffffffffffffffffffffffffffffffff") + "kickslot=qv_sv_kick\r\n", invalid},
        {form("7", "0123456789abcdef") + "kickslot=qv_sv_kick\r\n", invalid},
        {"webkey=wrong\r\n" + form("7", kGuid).substr(9) + "kickslot=qv_sv_kick\r\n", "BAD KEY"},
    };
    player(7, "seven", SLOT_OK, upper);
    player(4, "spec", SLOT_SPEC);
    player(5, "bot", SLOT_SBOT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string got = post(c.body);
        if (c.message == "BAD KEY") {
            EXPECT_EQ(got, loginScreen("<b><i>* BAD KEY *</i></b>"));
        } else {
            EXPECT_NE(got.find(foot(c.message)), std::string::npos);
            // After a refusal the form comes back without a slot, so pressing the button again
            // can't hit a player by accident.
            EXPECT_NE(got.find("name=slotnum maxlength=2 size=2 value=\"\">"), std::string::npos);
        }
        // Checked for the bad key as well: neither a drop nor a ban may happen before everything
        // has been accepted.
        EXPECT_TRUE(drops().empty());
        EXPECT_EQ(banList.count, 0);
    }
}

TEST_F(WebPlayerPages, AKickTakesTheFormsMinutesAndReason) {
    struct Case {
        std::string minutes, reason;
        int kicked;
        std::string text;
    };
    // Minutes are held between 1 and 60: 0 and an empty field give 1, 61 and 600 give 60. "-5"
    // gives 5 because the sign is passed over. The reason loses its leading blanks but not the
    // trailing one, and is cut to 32 characters.
    const Case cases[] = {
        {"0", "camping", 1, "camping"},
        {"61", "camping", 60, "camping"},
        {"600", "camping", 60, "camping"},
        {"-5", "camping", 5, "camping"},
        {"", "   three blanks ", 1, "three blanks "},
        {"3", std::string(40, 'r'), 3, std::string(32, 'r')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes + "/" + c.reason);
        // The same player is kicked in each round. With the earlier entry still listed, the count
        // of 1 below would say nothing about the new kick.
        banListEmpty();
        engine.calls.clear();
        player(7, "Target", SLOT_OK, kGuid);
        std::string upper = "0123456789ABCDEF0123456789ABCDEF";
        // "07" and the GUID in capitals must both match slot 7 as it is stored.
        std::string got = post(form("07", upper, c.minutes, c.reason) + "kickslot=qv_sv_kick\r\n");
        // The player is still listed, because the kick asks the engine to drop the client and
        // doesn't clear the slot itself.
        EXPECT_EQ(got, listPage(row(7, "Target", "10.0.0.7:27960", "OK  ", "0.0", 0, "L"), 1,
                                "<b><i>* COMMAND ISSUED *</i></b>"));
        std::string plural = c.kicked == 1 ? "" : "s";
        EXPECT_EQ(drops(), std::vector<std::string>{"6 You have been kicked via Quorvane (for " +
                                                   std::to_string(c.kicked) + " minute" + plural + ") ... " + c.text +
                                                   " [Admin Decision]"});
        ASSERT_EQ(banList.count, 1);
        // The entry holds the GUID as the slot has it, in lower case, and not as the form sent it.
        EXPECT_STREQ(banList.bans[0].key, kGuid);
        EXPECT_EQ(banList.bans[0].minutes, c.kicked);
        // The expected part starts at the first character that isn't a blank and takes at most 32,
        // like the reason in the drop.
        EXPECT_NE(std::string(banList.bans[0].text).find(c.reason.substr(c.reason.find_first_not_of(' '), 32)),
                  std::string::npos);
    }
    // The console isn't cleared between rounds, so the six cases leave six lines.
    EXPECT_EQ(countLines("Kick Command Issued"), 6);
}

TEST_F(WebPlayerPages, AKicksNoticesLeaveOnTheFollowingFrames) {
    player(7, "Target");
    player(2, "Other");
    post(form("7", kGuid, "5", "camping") + "kickslot=qv_sv_kick\r\n");
    EXPECT_TRUE(engine.sent.empty()) << "queued, not sent by the page";
    // As many frames as the ring has entries are enough to send whatever is waiting, without
    // knowing how many go out in each.
    for (int i = 0; i < QV_OUT_RING; ++i) flushOutbound(game);
    std::vector<std::pair<int, std::string>> texts;
    // Leaves out the eight bytes in front of the text and the one byte behind it, so that only the
    // type letter and the message are compared.
    for (const auto& d : engine.sent) texts.emplace_back(d.slot, d.bytes.substr(8, d.bytes.size() - 9));
    const std::string removing = "ARemoving \"Target\" (5 minutes) camping [Admin Decision]";
    // Clients are counted from 0 here: 1 is the other player and 6 the one being kicked. Both get
    // the announcement, and only the target also gets the reason by itself.
    EXPECT_EQ(texts, (std::vector<std::pair<int, std::string>>{
                         {1, removing}, {6, removing}, {6, "Tcamping [Admin Decision]"}}));
}

TEST_F(WebPlayerPages, ABanIsWrittenOnceAndTheServerHostStays) {
    // The escape ends before the G, which isn't a hexadecimal digit, so the name holds a single
    // control character. In the ban file it must become a blank, since the file is read by lines.
    stSvSlot& s = player(7, "Bad\x01Guy");
    post(form("7", kGuid, "5", "aimbot") + "banslot=qv_sv_ban\r\n");
    EXPECT_EQ(drops(), std::vector<std::string>{
                           "6 You have been permanently banned from this Game Server via Quorvane ... aimbot"});
    ASSERT_EQ(banList.count, 1);
    // Zero or less marks a ban without an end, and the 5 minutes sent with the form play no part.
    EXPECT_LE(banList.bans[0].minutes, 0);
    std::string file = readFile(dir + "/qvbans.dat");
    EXPECT_NE(file.find("] " + std::string(kGuid) + " \"Bad Guy\" \"10.0.0.7:27960\" aimbot\r\n"), std::string::npos)
        << file;

    // The slot still holds the player until the poll sees the drop.
    std::string again = post(form("7", kGuid, "5", "aimbot") + "banslot=qv_sv_ban\r\n");
    // The page says the command was issued even when the ban is turned down; only the console
    // tells the difference. The number of drops stays at 1.
    EXPECT_NE(again.find(foot("<b><i>* COMMAND ISSUED *</i></b>")), std::string::npos);
    EXPECT_EQ(drops().size(), 1u);
    EXPECT_EQ(countLines("Ban Failed for (slot #7) Bad"), 1);

    trf(s.address, sizeof s.address, "%s", "localhost");
    // A new GUID, so that the refusals below come from the host's address and not from the ban
    // already on the list.
    trf(s.guid, sizeof s.guid, "%s", "11111111111111111111111111111111");
    for (const char* button : {"kickslot=qv_sv_kick", "banslot=qv_sv_ban"}) {
        std::string host = post(form("7", s.guid, "5", "x") + button + "\r\n");
        EXPECT_NE(host.find(foot("<b><i>* COMMAND ISSUED *</i></b>")), std::string::npos);
    }
    EXPECT_EQ(drops().size(), 1u);
    EXPECT_EQ(countLines("Kick Command Ignored (Server Host) for 7"), 1);
    EXPECT_EQ(countLines("Ban Command Ignored (Server Host) for 7"), 1);
}

// The datagrams queued for each slot since the last call, as text.
std::vector<std::pair<int, std::string>> queuedTexts(qvhost::Engine& engine, stQvSv* game) {
    // One call per entry of the ring empties it wherever the reading index stands.
    for (int i = 0; i < QV_OUT_RING; ++i) flushOutbound(game);
    std::vector<std::pair<int, std::string>> out;
    // The first eight bytes are left out. The length check keeps substr from throwing on a
    // datagram shorter than that.
    for (const auto& d : engine.sent) out.emplace_back(d.slot, d.bytes.size() > 8 ? d.bytes.substr(8) : "");
    // Cleared so that the next call reports only what was queued after this one.
    engine.sent.clear();
    return out;
}

TEST_F(WebPlayerPages, ScreenshotFormsThatFailAskNobody) {
    const std::string invalid = "<b><i>* INVALID PLAYER *</i></b>";
    // There is no line break after the button, so the last field ends with the request itself.
    auto getss = [](const std::string& slot, const std::string& guid) {
        return "webkey=k\r\nslotnum=" + slot + "\r\nguid=" + guid + "\r\ngetssslot=qv_sv_getss";
    };
    struct Case {
        std::string body;
        std::string message;
    };
    const Case cases[] = {
        {"webkey=k\r\ngetssslot=qv_sv_getss\r\n", "<b><i>* Missing slotnum *</i></b>"},
        {"webkey=k\r\nguid=" + std::string(kGuid) + "\r\ngetssslot=qv_sv_getss", "<b><i>* Missing slotnum *</i></b>"},
        {"webkey=k\r\nslotnum=7\r\ngetssslot=qv_sv_getss\r\n", "<b><i>* Missing guid *</i></b>"},
        {getss("0", kGuid), invalid},
        {getss("65", kGuid), invalid},
        {getss("8", kGuid), invalid},
        {getss("4", kGuid), invalid},
        {getss("5", kGuid), invalid},
        {getss("7", "ffffffffffffffffffffffffffffffff"), invalid},
        {getss(std::string(30, '9'), kGuid), invalid},
        {getss("4294967303", kGuid), invalid},  // 2^32 + 7 must not wrap to slot 7
        {"webkey=wrong\r\nslotnum=7\r\nguid=" + std::string(kGuid) + "\r\ngetssslot=x", "BAD KEY"},
    };
    player(7, "seven");
    player(4, "spec", SLOT_SPEC);
    player(5, "bot", SLOT_SBOT);
    // A number other than the starting value, so that both an increase and a reset would be
    // noticed.
    sv.qv_sv_SsNext = 41;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        engine.console.clear();
        std::string got = post(c.body);
        if (c.message == "BAD KEY") {
            EXPECT_EQ(got, loginScreen("<b><i>* BAD KEY *</i></b>"));
        } else {
            // The whole page is compared: the SS column of player 7 must still be 0, which shows
            // that a refused form leaves no trace in the player's request times.
            EXPECT_EQ(got, listPage(row(4, "spec", "10.0.0.4:27960", "SPEC", "0.0", 0, "L") +
                                        row(5, "bot", "10.0.0.5:27960", "SBOT", "0.0", 0, "L") +
                                        row(7, "seven", "10.0.0.7:27960", "OK  ", "0.0", 0, "L"),
                                    3, c.message));
            EXPECT_TRUE(engine.console.empty());
        }
        EXPECT_EQ(sv.qv_sv_SsNext, 41);
        EXPECT_TRUE(queuedTexts(engine, game).empty());
    }
    // Neither the index of screenshots nor the file with the next numbers may be written for a
    // request that was never made.
    EXPECT_FALSE(fileExists(dir + "/svss/qvsvss.htm"));
    EXPECT_FALSE(fileExists(dir + "/qvsv.dat"));
}

TEST_F(WebPlayerPages, AScreenshotFormAsksTheNamedPlayerOnce) {
    struct Case {
        std::string slot;
        int number;
        int state;
        std::string guid;  // as the form carries it
    };
    // "07" and "x12" show that zeros and other characters before the number are passed over. A
    // player who is still connecting or updating can be asked as well as one in full play.
    const Case cases[] = {
        {"07", 7, SLOT_OK, kGuid},
        {"x12", 12, SLOT_UPDT, "0123456789ABCDEF0123456789ABCDEF"},
        {"3", 3, SLOT_INIT, kGuid},
    };
    // The directory is made beforehand because the page and the index of screenshots are written
    // into it.
    ASSERT_EQ(mkdir((dir + "/svss").c_str(), 0755), 0);
    sv.qv_sv_SsNext = 41;
    sv.qv_sv_LogNext = 5;
    int serial = 41;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        // Only the player of this case is left, so the list has one row and no earlier request
        // counts against the limits.
        for (auto& s : sv.slots) memset(&s, 0, sizeof s);
        player(c.number, "Shot<me>", c.state);
        engine.console.clear();
        std::string got = post("webkey=k\r\nslotnum=" + c.slot + "\r\nguid=" + c.guid + "\r\ngetssslot=qv_sv_getss");
        // Indexed by the state's value, so the order must follow that of the states from 0 on.
        const char* states[] = {"PRE ", "INIT", "UPDT", "OK  "};
        // The SS column already shows 1: the request is recorded before the list is built.
        EXPECT_EQ(got, listPage(row(c.number, "Shot&lt;me&gt;", "10.0.0." + std::to_string(c.number) + ":27960",
                                    states[c.state], "0.0", 1, "L"),
                                1, "<b><i>* COMMAND ISSUED *</i></b>"));
        char line[80];
        // The console gets the name as it is, with no entities, and the slot number filled up with
        // a blank to two places.
        snprintf(line, sizeof line, "Screenshot %06d Requested from %-2d Shot<me>", serial, c.number);
        EXPECT_EQ(engine.console, (std::vector<std::string>{line, "1 Screenshot Requested"}));
        char name[32];
        snprintf(name, sizeof name, "/svss/qv%06d.htm", serial);
        // The file exists from the moment of the request and says that nothing came back, so the
        // index never links to a page that isn't there.
        EXPECT_EQ(readFile(dir + name), "<p> Screenshot was not returned by Client.\r\n");
        ++serial;
        // The number was used up, so the next one must be in the state and also in the file read
        // back below. The file also keeps the log's number, which is why that was set to 5.
        EXPECT_EQ(sv.qv_sv_SsNext, serial);
        EXPECT_EQ(readFile(dir + "/qvsv.dat"), "qv_sv_ssnext " + std::to_string(serial) + "\r\nqv_sv_lognext 5\n\n");
        auto texts = queuedTexts(engine, game);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].first, c.number - 1);
        EXPECT_EQ(texts[0].second.substr(0, 1), "I");
        // serial has already moved on, so the datagram must carry the number before it, the same
        // one as in the file name.
        EXPECT_NE(texts[0].second.find(" " + std::to_string(serial - 1) + " "), std::string::npos) << texts[0].second;
    }
    std::string index = readFile(dir + "/svss/qvsvss.htm");
    // Four zeros and two digits make the six-digit names qv000041 to qv000043. All of them must be
    // linked, so each request adds to the index and doesn't replace it.
    for (int k = 41; k < serial; ++k)
        EXPECT_NE(index.find("<a href=qv0000" + std::to_string(k) + ".htm target=_blank>"), std::string::npos);
}

TEST_F(WebPlayerPages, ScreenshotFormsKeepToThePlayersRateLimits) {
    const time_t base = testctl::localTime(2026, 6, 1, 12, 0, 0);
    // Splits the milliseconds into seconds and microseconds: 29999 becomes 29 s and 999000 µs.
    auto at = [&](long ms) { testctl::setClock(base + ms / 1000, (ms % 1000) * 1000); };
    struct Step {
        long ms;
        bool made;
        const char* refusal;
    };
    const char gap[] = "Screenshot Request Ignored ... Less than 30 seconds have passed since last request.";
    const char window[] =
        "Screenshot Request Ignored (Slot #7) ... There have been 3 requests during the past 10 minutes.";
    // The first run tries the gap of 30 seconds: 29999 ms is refused, 30000 is enough, and the
    // refusal in between doesn't restart the wait. In the second, three requests fill the window.
    // At 600001 ms the first has left it, at 630001 those of 60000, 120000 and 600001 still count,
    // and at 660001 the one of 60000 has gone.
    const std::vector<std::vector<Step>> runs = {
        {{0, true, ""}, {29999, false, gap}, {30000, true, ""}},
        {{0, true, ""}, {60000, true, ""}, {120000, true, ""}, {180000, false, window}, {600001, true, ""},
         {630001, false, window}, {660001, true, ""}},
    };
    for (const auto& run : runs) {
        at(0);
        // Sets the slot up anew, so the second run doesn't inherit the request times of the first.
        player(7, "seven");
        sv.qv_sv_SsNext = 1;
        int made = 0;
        for (const Step& s : run) {
            SCOPED_TRACE(s.ms);
            at(s.ms);
            engine.console.clear();
            std::string got = post(form("7", kGuid) + "getssslot=qv_sv_getss");
            // The answer is the same whether or not the limits allowed the request; the refusal
            // appears only on the console.
            EXPECT_NE(got.find(foot("<b><i>* COMMAND ISSUED *</i></b>")), std::string::npos);
            if (s.made) {
                ++made;
                // The size is asserted because the next line reads the second entry.
                ASSERT_EQ(engine.console.size(), 2u);
                EXPECT_EQ(engine.console[1], "1 Screenshot Requested");
            } else {
                EXPECT_EQ(engine.console, (std::vector<std::string>{s.refusal, "0 Screenshots Requested"}));
            }
            // A refused request must not use up a number, or the series of screenshots would have
            // gaps.
            EXPECT_EQ(sv.qv_sv_SsNext, 1 + made);
            EXPECT_EQ(queuedTexts(engine, game).size(), s.made ? 1u : 0u);
        }
    }
}

}  // namespace
