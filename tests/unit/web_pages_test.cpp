/*
 * These tests hold the web pages to their exact bytes and check the three helpers beneath them:
 * escaping, appending and appending below a limit. The screen builders and the page head start a
 * new page in the shared buffer, while the foot and the append helpers continue at page.length.
 * Text from cvars and settings must be escaped for the place where it stands, whereas messages
 * handed in by the module are markup and pass unchanged. Whatever the input, the buffer has to
 * stay terminated and its length true.
 */
#include <limits.h>
#include <stdio.h>

#include <algorithm>
#include <string>

#include "web_fixture.h"

namespace {

using WebPages = WebTest;

// Only the token and the prefix vary; every other value is the default written out. The prefix
// must come escaped, and here it keeps its colour code, unlike in the page title.
std::string settingsRows(const std::string& digest, const std::string& prefix) {
    // Builds the row shared by the plain numeric settings, whose cvar name serves as both label
    // and field name.
    auto number = [](const std::string& name, const std::string& size, int value) {
        return "<tr><td>" + name + "</td><td><input type=number name=" + name + " " + size +
               " value=" + std::to_string(value) + "></td></tr>\n";
    };
    const std::string gap = "<tr><td>&nbsp</td></tr>\n";
    return "<table border=0>\n<tr><td>Web Key</td><td><input type=password name=webkey maxlength=32 size=35 value=\"" +
           digest + "\"></td></tr>\n" + gap +
           "<tr><td>qv_sv_httpRefresh</td><td><input type=number name=qv_sv_httpRefresh maxlength=3 size=3 "
           "value=30></td></tr>\n"
           "<tr><td>qv_sv_httpAddr</td><td><input name=qv_sv_httpAddr maxlength=32 size=35 value=\"\"></td></tr>\n"
           "<tr><td>qv_sv_httpPort</td><td><input type=number name=qv_sv_httpPort maxlength=5 size=6 "
           "value=0></td></tr>\n"
           "<tr><td>qv_sv_httpMaps</td><td><input name=qv_sv_httpMaps maxlength=1024 size=35 value=\"\"></td></tr>\n" +
           gap + "<tr><td>qv_sv_MsgPrefix</td><td><input name=qv_sv_MsgPrefix maxlength=32 size=34 value=\"" + prefix +
           "\"></td></tr>\n" + number("qv_sv_Sleep", "maxlength=3 size=3", 60) +
           number("qv_sv_KickLen", "maxlength=2 size=2", 2) + gap +
           number("qv_sv_ChangePeriod", "maxlength=3 size=3", 999) + number("qv_sv_ChangeMax", "maxlength=2 size=2", 1) +
           gap + number("qv_sv_CvarFreq", "maxlength=2 size=2", 6) + number("qv_sv_CvarLogging", "maxlength=2 size=2", 1) +
           number("qv_sv_CvarWalk", "maxlength=2 size=2", 1) +
           number("qv_sv_CvarChangedPulse", "maxlength=2 size=2", 99) +
           number("qv_sv_CvarUserPulse", "maxlength=2 size=2", 99) + gap +
           number("qv_sv_MaxDlRate", "maxlength=1 size=2", 4) + number("qv_sv_MaxConDls", "maxlength=1 size=2", 1) +
           "</table>\n<br><input type=submit value=\"Update\" name=updqv1>\n";
}

TEST_F(WebPages, TheSettingsScreenShowsTheDefaultsByteForByte) {
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "k");
    // The three screens are built one after another in the same buffer, so anything left over from
    // the page before would break the comparison.
    for (const char* message : {"", "* qv_sv_WriteCfg ISSUED *", "* qv_sv_Restart ISSUED *"}) {
        buildQvSettingsScreen(game, &page, message);
        EXPECT_EQ(std::string(page.text),
                  head("General QV Settings Screen") + settingsRows(token(), "^3Quorvane Server") + foot(message));
    }
    EXPECT_EQ(page.length, (int)strlen(page.text));
}

TEST_F(WebPages, TheLoginScreenIsTheFrameAroundTheKeyInput) {
    buildLoginScreen(game, &page, "* Web Key Required *");
    EXPECT_EQ(std::string(page.text), loginScreen("* Web Key Required *"));
}

TEST_F(WebPages, OnlyARefreshQueryWithARateBelow999Refreshes) {
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "k");
    sv.qv_sv_httpPort = 8123;
    // The query given here is completed with "&webkey=" and the token of the last argument, so the
    // browser's reload logs in without the key itself.
    httpPageHead(game, &page, "Player List Screen", "plist=1", "k");
    std::string got = page.text;
    char t[33];
    webKeyDigest("k", t);
    EXPECT_NE(got.find("<html><head> <meta http-equiv=refresh content=\"30; url=http://127.0.0.1:8123/qvsvweb/plist=1"
                       "&webkey=" +
                       std::string(t) + "\"> </head>\n<body"),
              std::string::npos)
        << got;
    EXPECT_NE(got.find("<br><br></font></b><font size=3 color=#FFFFFF>This page auto-refreshes every 30 seconds\n<form"),
              std::string::npos);
    // 999 is the rate that turns refreshing off, even for a page that passes a query.
    sv.qv_sv_httpRefresh = 999;
    httpPageHead(game, &page, "Player List Screen", "plist=1", "k");
    got = page.text;
    EXPECT_EQ(got.find("refresh"), std::string::npos);
    sv.qv_sv_httpRefresh = 30;
    // Without a query there is no address to reload, so the rate of 30 has no effect.
    httpPageHead(game, &page, "Command Screen", nullptr, "");
    got = page.text;
    EXPECT_EQ(got.find("refresh"), std::string::npos);
}

TEST_F(WebPages, ADisabledModuleSaysSoInTheFoot) {
    sv.enabled = 0;
    sv.agentVersion = 7;
    // The client version is split at the thousands: 1045 is shown as 1.045, while the agent's 7
    // stays a plain number.
    sv.clientVersion = 1045;
    // The foot only appends, so the buffer must be made an empty page first.
    page.text[0] = 0;
    page.length = 0;
    httpPageFoot(&page, "");
    EXPECT_NE(std::string(page.text).find("Quorvane Server (v1.072 | A7 C1.045) **DISABLED**<br>\n"), std::string::npos);
}

// Values set elsewhere (by the engine, a configuration file, the console)
// can no longer carry markup into the page; ordinary ones are unchanged.
TEST_F(WebPages, TextsFromOutsideAreEscapedForWhereTheyStand) {
    engine.setCvar("sv_hostname", "<script>alert(1)</script> & \"co\"");
    engine.setCvar("mapname", "q3dm17");
    // One address, three places. In the quoted refresh content the quotes become entities but
    // blanks and '=' may stay; in the unquoted form action they are replaced as well, since a
    // blank there would start a new attribute.
    trf(sv.qv_sv_httpAddr, sizeof sv.qv_sv_httpAddr, "%s", "x\" onfocus='y' a=b");
    trf(sv.qv_sv_httpColText1, sizeof sv.qv_sv_httpColText1, "%s", "1 a=<");
    trf(sv.qv_sv_httpMaps, sizeof sv.qv_sv_httpMaps, "%s", "m1 m2\"><b>");
    trf(game->msgPrefix, sizeof game->msgPrefix, "%s", "^1It's <me>");
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "k");
    sv.qv_sv_httpPort = 80;
    httpPageHead(game, &page, "Player List Screen", "plist=1", "k");
    std::string got = page.text;
    EXPECT_NE(got.find("sv_hostname = &lt;script&gt;alert(1)&lt;/script&gt; &amp; \"co\"<br>"), std::string::npos) << got;
    EXPECT_NE(got.find("mapname = q3dm17<br>"), std::string::npos);
    EXPECT_NE(got.find("url=http://x&quot; onfocus=&#39;y&#39; a=b:80/qvsvweb/"), std::string::npos) << got;
    EXPECT_NE(got.find("action=http://x&quot;&#32;onfocus&#61;&#39;y&#39;&#32;a&#61;b:80/qvsvweb>"), std::string::npos)
        << got;
    EXPECT_NE(got.find("<body text=#1&#32;a&#61;&lt; bgcolor=#000000>"), std::string::npos) << got;
    // The message is the one text here that is meant as markup, so its tags must arrive intact. A
    // caller must not pass text from outside through it.
    buildQvSettingsScreen(game, &page, "<b>ours</b>");
    got = page.text;
    EXPECT_NE(got.find("value=\"m1 m2&quot;&gt;&lt;b&gt;\""), std::string::npos) << got;
    EXPECT_NE(got.find("value=\"^1It&#39;s &lt;me&gt;\""), std::string::npos);
    EXPECT_NE(got.find("<font color=#FF0000><b>ours</b></font>"), std::string::npos);
}

TEST_F(WebPages, APageThatOutgrowsTheBufferIsCutAndStaysTerminated) {
    std::string big(200, 'n');
    engine.setCvar("sv_hostname", std::string(255, '&'));
    page.text[0] = 0;
    page.length = 0;
    // 400 appends of 200 bytes come to 80000, more than the page holds. The length must stop one
    // below QV_PAGE_SIZE to leave room for the terminator, and a further append must change
    // nothing.
    for (int i = 0; i < 400; ++i) pageAdd(&page, "%s", big.c_str());
    EXPECT_EQ(page.length, QV_PAGE_SIZE - 1);
    EXPECT_EQ(page.text[QV_PAGE_SIZE - 1], 0);
    pageAdd(&page, "more");
    EXPECT_EQ(page.length, QV_PAGE_SIZE - 1);
    // The full page is no obstacle, because the head sets the length back before it writes.
    httpPageHead(game, &page, "t", nullptr, "");
    EXPECT_EQ(page.length, (int)strlen(page.text)) << "a new page starts at the buffer's start";
    EXPECT_NE(std::string(page.text).find("sv_hostname = &amp;&amp;"), std::string::npos);
}

}  // namespace

namespace {

TEST(HtmlEscape, EachPlaceGetsItsFormAndACutNeverSplitsAnEntity) {
    // The size counts the terminator. "ab<" needs 2 + 4 + 1 = 7 bytes, so at 6 the entity is left
    // out whole; at 7, "<abcd" gives "&lt;ab". With a size of 1 only the terminator fits. In
    // unquoted places each blank, tab or line break becomes &#32;, one for one.
    struct Case {
        const char* in;
        int mode;
        int size;
        const char* out;
    } cases[] = {
        {"FF00aa", HTML_UNQUOTED, 64, "FF00aa"},
        {"a<b>&c", HTML_TEXT, 64, "a&lt;b&gt;&amp;c"},
        {"\"it's\" a=b", HTML_TEXT, 64, "\"it's\" a=b"},
        {"\"it's\" a=b", HTML_QUOTED, 64, "&quot;it&#39;s&quot; a=b"},
        {"\"it's\" a=b", HTML_UNQUOTED, 64, "&quot;it&#39;s&quot;&#32;a&#61;b"},
        {"a\tb", HTML_UNQUOTED, 64, "a&#32;b"},
        {"ab<", HTML_TEXT, 6, "ab"},
        {"ab<", HTML_TEXT, 7, "ab&lt;"},
        {"abc", HTML_TEXT, 3, "ab"},
        {"<abcd", HTML_TEXT, 7, "&lt;ab"},
        {"a\r\n\fb=", HTML_UNQUOTED, 64, "a&#32;&#32;&#32;b&#61;"},
        {"x", HTML_TEXT, 1, ""},
        {"", HTML_QUOTED, 1, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_STREQ(htmlEscape(out, c.size, c.in, c.mode), c.out) << c.in << " " << c.mode << " " << c.size;
    }
}

}  // namespace

namespace {

// Every append of the pages, whole, cut at the buffer's end, or refused
// below a limit, writes what the C library's formatting writes.
template <typename... A>
void expectAsCLibrary(const char* fmt, A... args) {
    // Static because two page-sized buffers would weigh on the stack. Each call fills them again
    // before use.
    static stSvPage page;
    static char want[QV_PAGE_SIZE];
    // The full length of the text, taken before the loop below cuts it; the limit checks at the
    // end depend on it.
    const int whole = snprintf(want, sizeof want, fmt, args...);
    // Besides an empty page, the starts leave 40, 9 and 2 bytes, so the cut falls in different
    // parts of the format; with 2 bytes only one character and the terminator fit.
    for (int from : {0, QV_PAGE_SIZE - 40, QV_PAGE_SIZE - 9, QV_PAGE_SIZE - 2}) {
        const int room = QV_PAGE_SIZE - from;
        // snprintf returns the length the whole text would have had, not what was written, hence
        // the smaller of r and room - 1 below.
        const int r = snprintf(want, (size_t)room, fmt, args...);
        // Filled with letters so that a forgotten terminator shows up in the comparison and isn't
        // hidden by an old zero.
        memset(page.text, 'x', sizeof page.text);
        page.length = from;
        pageAdd(&page, fmt, args...);
        EXPECT_EQ(std::string(page.text + from), want) << fmt << " from " << from;
        EXPECT_EQ(page.length, from + std::min(r, room - 1)) << fmt << " from " << from;
    }
    // The loop left a shortened text in want, so the whole one is formatted again.
    snprintf(want, sizeof want, fmt, args...);
    // The text must end below the limit: one of exactly the limit's length is refused and one byte
    // more lets it in. A refusal must leave the page empty and terminated, with no part of the
    // text added.
    for (int limit : {whole, whole + 1}) {
        memset(page.text, 'x', sizeof page.text);
        page.length = 0;
        const bool fits = pageAddWithin(&page, limit, fmt, args...);
        EXPECT_EQ(fits, whole < limit) << fmt << " below " << limit;
        EXPECT_EQ(std::string(page.text), fits ? want : "") << fmt << " below " << limit;
        EXPECT_EQ(page.length, fits ? whole : 0) << fmt << " below " << limit;
    }
}

TEST(PageAppends, WriteWhatTheCLibraryWrites) {
    expectAsCLibrary("<td>%s</td><td>%d</td><td>%ld.%ld</td>", "a name", 42, 12L, 7L);
    expectAsCLibrary("Slot %02d name=%dslot %03d%%", 5, 5, 7);
    // The smallest values have no positive counterpart in their type, so a conversion that simply
    // negates them would overflow. Padding has to count the minus sign too: %02d of -5 is "-5" and
    // %05d of -42 is "-0042".
    expectAsCLibrary("%02d|%05d|%d|%d|%ld|%ld", -5, -42, 0, INT_MIN, LONG_MIN, LONG_MAX);
    expectAsCLibrary("%010d and %s", 123, "");
    expectAsCLibrary("%s", "a text of more than forty bytes, cut wherever the page ends");
    // Forms the pages seldom use go to the C library whole.
    expectAsCLibrary("%.3s %5d %x %c %s", "abcdef", 42, 255, 'q', "tail");
    // The ordinary %d comes before a form that takes two arguments, so the arguments must still be
    // in step when the text is formatted: the result is "9 then ab".
    expectAsCLibrary("%d then %.*s", 9, 2, "abc");
}

}  // namespace
