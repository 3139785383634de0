/*
 * Posts the web tool's update forms as whole request texts and checks what they leave behind: cvar
 * sets, console echoes, fields of the shared sv and game state, and the page sent back. A post
 * goes through the fixture's answer() with the key k; one test instead calls the cvar field parser
 * directly to reach its edge cases. Expected pages are rendered by the production screen builder
 * from the state held at that moment, so they have to be built after the post they are compared
 * with. The update command is watched through a replaceable pair of services, which must be put
 * back when its test ends.
 */
#include <fcntl.h>
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "web_fixture.h"
#include "webtool/life_cycle_actions.h"
#include "updates/master_query.h"
#include "updates/update_manager.h"
#include "webtool/settings_update.h"

namespace {

using Lines = std::vector<std::string>;

class WebUpdates : public WebTest {
protected:
    void SetUp() override {
        // The base set-up comes first, then the key, so that webkey=k is accepted in each test. A
        // test that wants a refusal sends some other key.
        WebTest::SetUp();
        trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "k");
    }
    // Fields of a plain body are separated by line ends and taken literally: an & or a %33 in it
    // is ordinary text.
    std::string post(const std::string& body) {
        return answer("POST /qvsvweb HTTP/1.1\r\nContent-Type: text/plain\r\n\r\n" + body);
    }
    // Fields of this body are separated by & and are decoded before they are read, so + becomes a
    // blank and %33%30 becomes 30.
    std::string postEncoded(const std::string& body) {
        return answer("POST /qvsvweb HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + body);
    }
    // Both parts are required: the title shows which screen came back, the red notice that the
    // update branch was taken. Neither proves that a value changed, since a form without fields
    // gets the same page.
    static bool saysUpdated(const std::string& page) {
        return page.find("<i>Command Screen</i>") != std::string::npos &&
               page.find("<br><font color=#FF0000><b><i>* UPDATED *</i></b></font>") != std::string::npos;
    }
    // Renders from the current sv and game, so calls before and after a post can differ. The text
    // is copied into the returned string before the page is freed.
    std::string settingsScreen(const char* message) {
        std::unique_ptr<stSvPage> own(new stSvPage);
        buildQvSettingsScreen(game, own.get(), message);
        return own->text;
    }
};

TEST_F(WebUpdates, GameSettingsAreSetInTheTablesOrderFromEitherEncoding) {
    std::string page = post(
        "webkey=k\r\ntimelimit=20\r\ng_friendlyfire=\r\nsv_maxclients=16\r\ng_useraxisrespawntime=30\r\n"
        "g_gametype=4\r\nupdgset=Update\r\n");
    // sv_maxclients was posted third but is set first, which shows that the code walks its own
    // table and looks each name up in the request. The empty g_friendlyfire is still set, to an
    // empty value.
    EXPECT_EQ(cvarSets(), (Lines{"sv_maxclients 16", "g_gametype 4", "g_friendlyfire ", "timelimit 20",
                                 "g_useraxisrespawntime 30"}));
    EXPECT_TRUE(saysUpdated(page)) << page;

    engine.clearRecords();
    page = postEncoded("webkey=k&G_GAMETYPE=2&timelimit=9&g_medicchargetime=%33%30&updgset=Update");
    // The name posted in capitals is set under the table's lower-case spelling.
    EXPECT_EQ(cvarSets(), (Lines{"g_gametype 2", "timelimit 9", "g_medicchargetime 30"}));
    EXPECT_TRUE(saysUpdated(page));

    engine.clearRecords();
    // With the button but no fields the answer still says updated, and no cvar is touched.
    EXPECT_TRUE(saysUpdated(post("webkey=k\r\nupdgset=Update\r\n")));
    EXPECT_TRUE(cvarSets().empty());

    page = post("webkey=wrong\r\ntimelimit=20\r\nupdgset=Update\r\n");
    EXPECT_TRUE(cvarSets().empty());
    EXPECT_NE(page.find("<b><i>* BAD KEY *</i></b>"), std::string::npos);
}

// Only a field of its own counts, and its value cannot carry a second
// command or cvar.
TEST_F(WebUpdates, AGameCvarFieldIsTheNameStartingAFieldWithACleanValue) {
    // The request line is ended here so that what each case appends starts a line, which is where
    // a field name has to stand.
    const std::string req = "POST /qvsvweb HTTP/1.1\n";
    const struct {
        const char* what;
        std::string request;
        int encoded;
        // Written as name, one blank, value. For "timelimit= 9 " that gives two blanks before the
        // 9, one from the separator and one from the value, and a blank at the end.
        const char* sets;  // null: no call
    } cases[] = {
        {"a line of its own", req + "timelimit=9\r\nx=1", 0, "timelimit 9"},
        {"capitals", req + "TimeLimit=9", 0, "timelimit 9"},
        {"blanks before the =", req + "timelimit  =9", 0, "timelimit 9"},
        {"blanks after the = stay", req + "timelimit= 9 ", 0, "timelimit  9 "},
        {"an empty value", req + "timelimit=\r\n", 0, "timelimit "},
        {"inside a longer name", req + "g_timelimit=5\n", 0, nullptr},
        {"a longer name, then its own", req + "g_timelimit=5\ntimelimitx=3\ntimelimit=9\n", 0, "timelimit 9"},
        {"inside another field's value", req + "exec_cmd_text=timelimit=5\ntimelimit=9", 0, "timelimit 9"},
        {"no =", req + "timelimit 9\n", 0, nullptr},
        {"a ; in the value", req + "timelimit=9;quit\n", 0, nullptr},
        {"a quote in the value", req + "timelimit=9\" \"rcon\n", 0, nullptr},
        {"the request line ends at &", "GET /qvsvweb/updgset=1&timelimit=9&webkey=k HTTP/1.1\n", 0, "timelimit 9"},
        {"the request line ends before HTTP/", "GET /qvsvweb/timelimit=9 HTTP/1.1\n", 0, "timelimit 9"},
        {"a plain body keeps & and HTTP/", req + "timelimit=9&x HTTP/1\n", 0, "timelimit 9&x HTTP/1"},
        {"an encoded body ends at &", req + "timelimit=9&x\n", 1, "timelimit 9"},
        {"an encoded body ends before HTTP/", req + "timelimit=9 HTTP/1\n", 1, "timelimit 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine.clearRecords();
        // Called directly, so no key is checked and the encoded flag is chosen by the case rather
        // than by a Content-Type header.
        webSetGameCvarField(game, c.request.c_str(), "timelimit", c.encoded);
        EXPECT_EQ(cvarSets(), c.sets ? Lines{c.sets} : Lines{});
    }

    // Name, "=" and value come from at most 255 characters.
    engine.clearRecords();
    // "g_friendlyfire=" takes 15 of the 255 characters, which leaves 240 of these 300 sevens.
    std::string longValue(300, '7');
    webSetGameCvarField(game, ("g_friendlyfire=" + longValue).c_str(), "g_friendlyfire", 0);
    EXPECT_EQ(cvarSets(), Lines{"g_friendlyfire " + std::string(240, '7')});
    engine.clearRecords();
    // The name and its blanks take 9 + 250 = 259 characters, so the = lies beyond the 255 and the
    // field counts as having none.
    webSetGameCvarField(game, ("timelimit" + std::string(250, ' ') + "=9").c_str(), "timelimit", 0);
    EXPECT_TRUE(cvarSets().empty());
}

TEST_F(WebUpdates, ThePostedSettingsFormEchoesItsSixteenRowsAndChangesNothing) {
    // The values match what the fixture already holds, so a correct update rewrites each setting
    // with itself. This form carries token() as its key, where the other tests post the key in
    // plain.
    const std::string body =
        "webkey=" + token() +
        "\r\nqv_sv_httpRefresh=30\r\nqv_sv_httpAddr=\r\nqv_sv_httpPort=0\r\nqv_sv_httpMaps=\r\n"
        "qv_sv_MsgPrefix=^3Quorvane Server\r\nqv_sv_Sleep=60\r\nqv_sv_KickLen=2\r\nqv_sv_ChangePeriod=999\r\n"
        "qv_sv_ChangeMax=1\r\nqv_sv_CvarFreq=6\r\nqv_sv_CvarLogging=1\r\nqv_sv_CvarWalk=1\r\n"
        "qv_sv_CvarChangedPulse=99\r\nqv_sv_CvarUserPulse=99\r\nqv_sv_MaxDlRate=4\r\nqv_sv_MaxConDls=1\r\n"
        "updqv1=Update\r\n";
    // Taken before the post: comparing two renderings covers every value the screen shows without
    // naming each one.
    const std::string before = settingsScreen("");
    std::string page = post(body);
    EXPECT_EQ(engine.console,
              (Lines{"qv_sv_httpRefresh = 30 (10 to 999)", "qv_sv_httpAddr = ", "qv_sv_httpPort = 0 (0 to 65535)",
                     "qv_sv_httpMaps = ", "qv_sv_MsgPrefix = ^3Quorvane Server", "qv_sv_Sleep = 60 (20 to 100)",
                     "qv_sv_KickLen = 2 (0 to 60)", "qv_sv_changePeriod = 999 (1 to 999)",
                     "qv_sv_changeMax = 1 (1 to 50)", "qv_sv_CvarFreq = 6 (2 to 10)", "qv_sv_CvarLogging = 1 (0 to 3)",
                     "qv_sv_CvarWalk = 1 (0 to 4)", "qv_sv_CvarChangedPulse = 99 (10 to 99)",
                     "qv_sv_CvarUserPulse = 99 (10 to 99)", "qv_sv_MaxDlRate = 4 (1 to 4)",
                     "qv_sv_MaxConDls = 1 (1 to 6)"}));
    EXPECT_TRUE(saysUpdated(page)) << page;
    EXPECT_EQ(settingsScreen(""), before);

    engine.console.clear();
    // A setting that is not in the form is neither changed nor echoed.
    EXPECT_TRUE(saysUpdated(post("webkey=k\r\nupdqv1=Update\r\n")));
    EXPECT_TRUE(engine.console.empty());

    page = post("webkey=wrong\r\nqv_sv_KickLen=9\r\nupdqv1=Update\r\n");
    // Still 2 from the first form: a refused key stops the 9 before it is stored, and the sole
    // console line is the refusal.
    EXPECT_EQ(sv.qv_sv_KickLen, 2);
    EXPECT_EQ(engine.console.size(), 1u);
    EXPECT_EQ(countLines("Bad Web Key sent from "), 1);
    EXPECT_NE(page.find("<b><i>* BAD KEY *</i></b>"), std::string::npos);
}

TEST_F(WebUpdates, ModuleSettingsTakeTheConsolesBoundsAndForms) {
    const std::string maps240(240, 'm');
    const struct {
        const char* what;
        std::string fields;
        std::string echo;
        // A function rather than a value, because the setting has to be read after the post and
        // the table is built before it.
        std::function<std::string()> held;
        std::string expected;
    } cases[] = {
        {"refresh below its range", "qv_sv_httpRefresh=5", "qv_sv_httpRefresh = 10 (10 to 999)",
         [] { return std::to_string(sv.qv_sv_httpRefresh); }, "10"},
        {"refresh above its range", "qv_sv_httpRefresh=1500", "qv_sv_httpRefresh = 999 (10 to 999)",
         [] { return std::to_string(sv.qv_sv_httpRefresh); }, "999"},
        {"a word without digits", "qv_sv_Sleep=abc", "qv_sv_Sleep = 20 (20 to 100)",
         [] { return std::to_string(sv.qv_sv_Sleep); }, "20"},
        {"a negative length", "qv_sv_KickLen=-5", "qv_sv_KickLen = 0 (0 to 60)",
         [] { return std::to_string(sv.qv_sv_KickLen); }, "0"},
        {"digits and then a letter", "qv_sv_MaxDlRate=3x", "qv_sv_MaxDlRate = 3 (1 to 4)",
         [] { return std::to_string(sv.qv_sv_MaxDlRate); }, "3"},
        {"an empty number box leaves the setting", "qv_sv_KickLen=\r\nqv_sv_CvarFreq=4", "qv_sv_KickLen = 9 (0 to 60)",
         [] { return std::to_string(sv.qv_sv_KickLen); }, "9"},
        {"a name in capitals", "QV_SV_SLEEP=40", "qv_sv_Sleep = 40 (20 to 100)",
         [] { return std::to_string(sv.qv_sv_Sleep); }, "40"},
        {"a field twice", "qv_sv_KickLen=7\r\nqv_sv_KickLen=12", "qv_sv_KickLen = 7 (0 to 60)",
         [] { return std::to_string(sv.qv_sv_KickLen); }, "7"},
        {"a prefix of 40 characters", "qv_sv_MsgPrefix=" + std::string(40, 'p'),
         "qv_sv_MsgPrefix = " + std::string(31, 'p'), [this] { return std::string(game->msgPrefix); },
         std::string(31, 'p')},
        {"an address of blanks", "qv_sv_httpAddr=   ", "qv_sv_httpAddr = ", [] { return std::string(sv.qv_sv_httpAddr); },
         ""},
        {"maps in quotes", "qv_sv_httpMaps=\"vrdm1 vrdm2\"", "qv_sv_httpMaps = vrdm1 vrdm2",
         [] { return std::string(sv.qv_sv_httpMaps); }, "vrdm1 vrdm2"},
        {"maps of 300 characters", "qv_sv_httpMaps=" + std::string(300, 'm'), "qv_sv_httpMaps = " + maps240,
         [] { return std::string(sv.qv_sv_httpMaps); }, maps240},
        {"the second name of the screen", "qv_sv_ChangePeriod=30", "qv_sv_changePeriod = 30 (1 to 999)",
         [] { return std::to_string(sv.qv_sv_changePeriod); }, "30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Known values before each case. The empty number box must leave this 9 standing, and the
        // address of blanks must clear a text that was really there; other settings carry over
        // from case to case.
        sv.qv_sv_KickLen = 9;
        trf(sv.qv_sv_httpAddr, sizeof sv.qv_sv_httpAddr, "%s", "qv.example.net");
        engine.console.clear();
        EXPECT_TRUE(saysUpdated(post("webkey=k\r\n" + c.fields + "\r\nupdqv1=Update\r\n")));
        ASSERT_FALSE(engine.console.empty());
        // Only the first echo is compared, since a case may post a second field, as the empty
        // number box does with qv_sv_CvarFreq.
        EXPECT_EQ(engine.console[0], c.echo);
        EXPECT_EQ(c.held(), c.expected);
    }

    // URL-encoded: the fields end at the "&" the decoding made line ends.
    engine.console.clear();
    EXPECT_TRUE(saysUpdated(postEncoded("webkey=k&qv_sv_httpMaps=vrdm1+vrdm2&qv_sv_KickLen=5&updqv1=Update")));
    // Two separate echoes show that the maps value stopped at the & and did not swallow the next
    // field, while its + became a blank.
    EXPECT_EQ(engine.console, (Lines{"qv_sv_httpMaps = vrdm1 vrdm2", "qv_sv_KickLen = 5 (0 to 60)"}));
}

TEST_F(WebUpdates, AChangedPortClosesTheListenerAndTheSamePortKeepsIt) {
    const struct {
        const char* value;
        // The port held afterwards. An empty box keeps 8100 and therefore the listener; 0 counts
        // as a change and closes it.
        int32_t port;
        bool closes;
    } cases[] = {{"8100", 8100, false}, {"", 8100, false}, {"8101", 8101, true}, {"0", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        sv.qv_sv_httpPort = 8100;
        // A real descriptor, neither bound nor listening, is enough here because the test only
        // asks whether it gets closed.
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(listener, 0);
        httpListenSock = listener;
        std::string page = post("webkey=k\r\nqv_sv_httpPort=" + std::string(c.value) + "\r\nupdqv1=Update\r\n");
        EXPECT_EQ(sv.qv_sv_httpPort, c.port);
        EXPECT_EQ(httpListenSock, c.closes ? -1 : listener);
        // F_GETFD fails on a closed descriptor, so this tells a real close from merely setting the
        // variable to -1.
        EXPECT_EQ(fcntl(listener, F_GETFD) == -1, c.closes);
        // The answer already posts where the tool will listen.
        EXPECT_NE(page.find("action=http://127.0.0.1:" + std::to_string(c.port) + "/qvsvweb>"), std::string::npos);
        // When the tool kept the socket the test still owns it. The variable is then reset so that
        // nothing later uses a closed descriptor.
        if (!c.closes) close(listener);
        httpListenSock = -1;
    }
}

TEST_F(WebUpdates, RestartRaisesTheFlagWithAGoodKeyOnly) {
    // A restart is accepted both right after a task and a minute later, unlike the update command,
    // which does nothing within half a second of one.
    for (int32_t sinceTask : {0, 60000}) {
        SCOPED_TRACE(sinceTask);
        game->restartPending = 0;
        sv.taskRunMs = localClockMs() - sinceTask;
        engine.console.clear();
        std::string page = post("webkey=k\r\nrestartqv=qv_sv_restart\r\n");
        EXPECT_EQ(game->restartPending, 1);
        EXPECT_TRUE(engine.console.empty());
        EXPECT_EQ(page, settingsScreen("* qv_sv_Restart ISSUED *"));
    }
    // Lowered again, or the flag from the accepted posts would hide what the refused one does. The
    // key kk begins with the good key, so a match on the first character alone would let it in.
    game->restartPending = 0;
    std::string page = post("webkey=kk\r\nrestartqv=qv_sv_restart\r\n");
    EXPECT_EQ(game->restartPending, 0);
    EXPECT_EQ(page, loginScreen("<b><i>* BAD KEY *</i></b>"));
}

// Recorders in front of the real services: each call, with the timers as
// the service found them.
struct ServiceCall {
    std::string service;
    // Stays 0 for the update service, which is not handed a time.
    int32_t now;
    int32_t updateCheckMs;
    int32_t masterQueryMs;
};
// Kept at namespace scope because the recorders are plain functions with no object to write to;
// each case clears it first.
std::vector<ServiceCall> serviceCalls;

void recordQuery(stQvSv* game, int32_t now) {
    // Recorded before the real call, which may stamp masterQueryMs itself.
    serviceCalls.push_back({"query", now, sv.updateCheckMs, sv.masterQueryMs});
    sv_queryMasters(game, now);
}

void recordUpdate(stQvSv* game) {
    serviceCalls.push_back({"update", 0, sv.updateCheckMs, sv.masterQueryMs});
    sv_updateModules(game);
}

// Swaps the recorders in for one scope. The destructor restores the services even when a failed
// ASSERT leaves the test early.
struct RecordedServices {
    RecordedServices() { webUpdateServices = {recordQuery, recordUpdate}; }
    ~RecordedServices() { webUpdateServices = real; }
    // Member initialisers run before the constructor's body, so this holds the real services
    // before they are overwritten.
    const stSvUpdateServices real = webUpdateServices;
};

TEST_F(WebUpdates, UpdateCallsBothServicesOnceWhenATaskIsHalfASecondBackAndAServerIsKnown) {
    RecordedServices recorded;
    // A marker different from both now and hourBack, so a timer that was left alone can be told
    // from one that was written.
    const int32_t before = 12345;
    // Read once and later compared exactly with the time the query receives, so the clock must
    // give the same reading throughout the test.
    const int32_t now = localClockMs();
    const int32_t hourBack = now - 3600000;
    const struct {
        const char* what;
        int32_t taskRunMs;
        // Ids for the security records. An id counts from 2 upwards, so {0, 1, 1, 0} is no known
        // server, while {3, 0, 4, 5} has three and still gives one call of each service.
        std::vector<int32_t> identifiers;
        int lan;
        bool acts;
    } cases[] = {
        {"499 ms after a task", now - 499, {2}, 0, false},
        {"500 ms after a task", now - 500, {2}, 0, true},
        {"a clock stepped back under 5 s", now + 4999, {2}, 0, false},
        {"a clock stepped back 5 s", now + 5000, {2}, 0, true},
        {"no security record", 0, {}, 0, false},
        {"identifiers 0 and 1 only", 0, {0, 1, 1, 0}, 0, false},
        {"several usable records", 0, {3, 0, 4, 5}, 0, true},
        {"a LAN server", 0, {2}, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        serviceCalls.clear();
        sv.taskRunMs = c.taskRunMs;
        sv.secCount = (int32_t)c.identifiers.size();
        // Slots past the count are zeroed too, so ids from an earlier, longer case cannot remain.
        for (int i = 0; i < QV_SECURITY_MAX; ++i) sv.secRecords[i].id = i < sv.secCount ? c.identifiers[i] : 0;
        sv.qv_sv_lan = c.lan;
        sv.masterIndex = 0;
        sv.updateCheckMs = sv.masterQueryMs = before;
        engine.console.clear();
        std::string page = post("webkey=k\r\nupdateqv=qv_sv_update\r\n");
        // The page says ISSUED whether or not the services were called, so it cannot tell the
        // cases apart; the recorded calls and the timers do that.
        EXPECT_EQ(page, settingsScreen("* qv_sv_Update ISSUED *"));
        EXPECT_TRUE(engine.console.empty());
        if (!c.acts) {
            EXPECT_TRUE(serviceCalls.empty());
            EXPECT_EQ(sv.updateCheckMs, before);
            EXPECT_EQ(sv.masterQueryMs, before);
            continue;
        }
        // An ASSERT, because the lines below index both calls.
        ASSERT_EQ(serviceCalls.size(), 2u);
        EXPECT_EQ(serviceCalls[0].service, "query");
        EXPECT_EQ(serviceCalls[0].now, now);
        // Both timers are already an hour back when the first service starts, so they are moved
        // before either call.
        EXPECT_EQ(serviceCalls[0].updateCheckMs, hourBack);
        EXPECT_EQ(serviceCalls[0].masterQueryMs, hourBack);
        EXPECT_EQ(serviceCalls[1].service, "update");
        EXPECT_EQ(sv.updateCheckMs, hourBack);
        // The query stamps its time unless a LAN server makes it do nothing.
        EXPECT_EQ(sv.masterQueryMs, c.lan ? hourBack : now);
    }

    serviceCalls.clear();
    // The last case left a usable record, and 0 satisfies the wait as it did there, so the bad key
    // is the one thing that can hold the services back.
    sv.taskRunMs = 0;
    post("webkey=bad\r\nupdateqv=qv_sv_update\r\n");
    EXPECT_TRUE(serviceCalls.empty());
}

}  // namespace
