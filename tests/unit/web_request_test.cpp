/*
 * Checks how the bytes of a web request become a page, from the parsing helpers up to the finished
 * reply. The first four tests call one helper each on a local buffer: finding a field, decoding,
 * judging whether enough has arrived, and dropping headers. The WebDispatch tests pass raw request
 * text to the fixture's answer() and look for a title or message in the reply, or compare it with
 * the complete login screen. They share the fixture's sv and engine, so each sets the key it needs
 * before its first request.
 */
#include <string.h>

#include <string>

#include "web_fixture.h"
#include "webtool/web_request.h"

namespace {

// The second search starts one byte into "PLIST=", at text + 4, so that occurrence no longer
// matches and the next one, at 13, is found. An empty name matches at the start, and a name may
// begin with a digit, which has no case to fold.
TEST(FindFormField, FindsTheEarliestOccurrenceInEitherCase) {
    const char text[] = "xx PLIST= yy plist= Plist=";
    EXPECT_EQ(findFormField(text, "plist="), text + 3);
    EXPECT_EQ(findFormField(text + 4, "plist="), text + 13);
    EXPECT_EQ(findFormField(text, "pLiSt="), text + 3);
    EXPECT_EQ(findFormField(text, ""), text);
    EXPECT_EQ(findFormField(text, "slot="), nullptr);
    const char cut[] = "ab\0plist=";
    EXPECT_EQ(findFormField(cut, "plist="), nullptr) << "the search stops at the first NUL";
    const char digits[] = "1slot=";
    EXPECT_EQ(findFormField(digits, "1slot"), digits);
}

// An escape takes up to two characters after the percent sign, and its value comes from the hex
// digits before the first bad one. So "%4G1" gives 4 and then a literal 1, while "%%41" gives 0
// and then 1, because the second percent sign ends the number at once. An escape cut off by the
// end of the text must not carry the decoder past the terminator.
TEST(UrlDecodeRequest, DecodesTheCasesOfTheFormEncoding) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a+b%41%4a", "a bAJ"},
        {"%4G1", std::string("\x04") + "1"},
        {"x%zzy", std::string("x\0y", 3)},
        {"ab%", std::string("ab\0", 3)},
        {"ab%4", "ab\x04"},
        {"a=1&b=2", "a=1\nb=2"},
        {"%0a%0D", "\n\r"},
        {"%%41", std::string("\0" "1", 2)},
        {"%2", "\x02"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        char buf[64];
        // The filler is neither zero nor a hex digit, so bytes beyond the copied text cannot pass
        // for a terminator or for part of an escape.
        memset(buf, 'Z', sizeof buf);
        memcpy(buf, c.in.c_str(), c.in.size() + 1);
        urlDecodeRequest(buf);
        // The decoded text ends where the encoded one ended, closed up.
        size_t end = c.out.size();
        // The length is given explicitly because some results contain a NUL, where a plain C
        // string comparison would stop early.
        EXPECT_EQ(std::string(buf, end), c.out) << c.in;
        EXPECT_EQ(buf[end], 0) << c.in;
    }
}

// A blank line ends the headers, with or without carriage returns. "webkey=ab" is 9 bytes of a
// declared 10, so more is awaited; "webkey=abc" completes it. A longer header name that merely
// ends in Content-Length must not count, and a length too big for 32 bits must not wrap round to a
// small one.
TEST(RequestWhole, WaitsForTheHeadersAndTheDeclaredBody) {
    struct Case {
        std::string bytes;
        bool whole;
    } cases[] = {
        {"GET /qvsvweb HTTP/1.1\r\nHost: a\r\n", false},
        {"GET /qvsvweb HTTP/1.1\r\nHost: a\r\n\r\n", true},
        {"GET / HTTP/1.0\n\n", true},
        {"POST /qvsvweb HTTP/1.1\r\nContent-Length: 10\r\n\r\nwebkey=ab", false},
        {"POST /qvsvweb HTTP/1.1\r\ncontent-length:10\r\n\r\nwebkey=abc", true},
        {"POST /qvsvweb HTTP/1.1\r\nX-Content-Length: 99\r\n\r\n", true},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999999\r\n\r\nabc", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(requestWhole(c.bytes.data(), (int)c.bytes.size(), 4096), c.whole) << c.bytes;
    // There is no blank line here, so only the third argument, the capacity, can make this request
    // whole. Otherwise a reader would wait for bytes it has no room for.
    std::string full(4096, 'a');
    EXPECT_TRUE(requestWhole(full.data(), 4096, 4096)) << "a full buffer is all that is read";
}

// The request line keeps its own line ending and the body follows directly, without the blank
// line. If no blank line is found, everything after the request line goes; text with no line
// ending stays unchanged.
TEST(KeepRequestLineAndBody, DropsTheHeaders) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"POST /qvsvweb HTTP/1.1\r\nReferer: http://h/qvsvweb/plist=1\r\n\r\nwebkey=k\r\ncmds=x\r\n",
         "POST /qvsvweb HTTP/1.1\r\nwebkey=k\r\ncmds=x\r\n"},
        {"GET /qvsvweb/plist=1 HTTP/1.1\r\nHost: x\r\n\r\n", "GET /qvsvweb/plist=1 HTTP/1.1\r\n"},
        {"GET /qvsvweb/plist=1 HTTP/1.1\r\nHost: x", "GET /qvsvweb/plist=1 HTTP/1.1\r\n"},
        {"GET /qvsvweb/plist=1", "GET /qvsvweb/plist=1"},
        {"GET / HTTP/1.0\n\nbody", "GET / HTTP/1.0\nbody"},
    };
    for (const Case& c : cases) {
        char buf[256];
        memcpy(buf, c.in.c_str(), c.in.size() + 1);
        // The edit is made in place, and the returned length must agree with the new terminator.
        int n = keepRequestLineAndBody(buf, (int)c.in.size());
        EXPECT_EQ(std::string(buf, (size_t)n), c.out) << c.in;
        EXPECT_EQ(buf[n], 0);
    }
}

using WebDispatch = WebTest;

// The field that decides is seen by the page it gets: qv_settings its own
// screen, writeqvcfg the same with its message, the player actions the
// Player List with theirs, map the Command Screen with its own.
TEST_F(WebDispatch, TheFirstFieldInTableOrderDecides) {
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "s3cret");
    trf(sv.homeDir, sizeof sv.homeDir, "%s", "/nonexistent-qv-home/");
    const std::string key = "webkey=s3cret\r\n";
    // Both orders of plist and qv_settings give the Player List, so position in the body does not
    // matter. The search also looks inside values: "say plist=" in a command text is enough to
    // select that page.
    struct Case {
        std::string body;
        std::string page;  // "S" settings screen, "W" write, else a title
    } cases[] = {
        {"qv_settings=QV Settings\r\n", "S"},
        {"QV_SETTINGS=x\r\n", "S"},
        {"writeqvcfg=x\r\n", "W"},
        {"plist=Player List\r\nqv_settings=x\r\n", "Player List Screen"},
        {"qv_settings=x\r\nplist=x\r\n", "Player List Screen"},
        {"exec_cmd_text=say plist=\r\nexec_cmd=Run\r\nqv_settings=x\r\n", "Player List Screen"},
        {"writeqvcfg=x\r\nqv_settings=x\r\n", "S"},
        {"restartqv=x\r\nwriteqvcfg=x\r\n", "W"},
        {"kickslot=x\r\nslot=1\r\n", "* Missing slotnum *"},
        {"3slot=x\r\n", "* INVALID SLOT *"},
        {"gsettings=x\r\n", "Game Settings Screen"},
        {"cmds=x\r\n", "Command Screen"},
        {"map=x\r\n", "Map Name Not Found"},
        {"serverinfo=x\r\n", "Game Command Results"},
    };
    for (const Case& c : cases) {
        std::string got = answer("POST /qvsvweb HTTP/1.1\r\nHost: h\r\n\r\n" + key + c.body);
        // Here the expected text is a message in the page's foot, so the title is checked
        // separately.
        if (c.page == "Map Name Not Found") {
            EXPECT_NE(got.find("<i>Command Screen</i>"), std::string::npos) << c.body;
            EXPECT_NE(got.find(foot(c.page)), std::string::npos) << c.body;
        } else if (c.page.size() > 1) {
            EXPECT_NE(got.find("<i>" + c.page + "</i>"), std::string::npos) << c.body;
        } else {
            // Both settings cases share one title, so the red message tells them apart: it must be
            // empty for "S".
            std::string message = c.page == "W" ? "* qv_sv_WriteCfg ISSUED *" : "";
            EXPECT_NE(got.find("<i>General QV Settings Screen</i>"), std::string::npos) << c.body;
            EXPECT_NE(got.find("<font color=#FF0000>" + message + "</font>"), std::string::npos) << c.body;
        }
    }
}

// Fields under another path, or only in a Referer, do not count, and slotnum alone selects no
// action.
TEST_F(WebDispatch, WithoutThePathWordOrAFieldTheLoginScreenAnswers) {
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "s3cret");
    const std::string requests[] = {
        "GET /favicon.ico HTTP/1.1\r\nHost: h\r\n\r\n",
        "GET /qvsvweb HTTP/1.1\r\n\r\n",
        "POST / HTTP/1.1\r\n\r\nwebkey=s3cret\r\nqv_settings=x\r\n",
        "GET / HTTP/1.1\r\nReferer: http://h/qvsvweb/qv_settings=1&webkey=s3cret\r\n\r\n",
        "POST /qvsvweb HTTP/1.1\r\n\r\nwebkey=s3cret\r\nslotnum=3\r\n",
        "x",
    };
    // Emptied first so that whatever is found after the loop was written by these requests.
    engine.console.clear();
    for (const std::string& r : requests) EXPECT_EQ(answer(r), loginScreen("")) << r;
    EXPECT_TRUE(engine.console.empty()) << "no key was checked";
}

// The Referer names plist, which outranks qv_settings, and stands ahead of the body's key, so
// leaving headers in the searched text would change both the page and the key. In the second
// request the field is found but the key is only in a Cookie, hence the bad key message rather
// than the plain login screen.
TEST_F(WebDispatch, AHeaderNeitherChoosesTheActionNorGivesTheKey) {
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "s3cret");
    // A post from the Player List page carries its address as Referer.
    std::string got = answer("POST /qvsvweb HTTP/1.1\r\nReferer: http://127.0.0.1:0/qvsvweb/plist=1&webkey=" + token() +
                             "\r\nContent-Type: text/plain\r\n\r\nwebkey=s3cret\r\nqv_settings=QV Settings\r\n");
    EXPECT_NE(got.find("<i>General QV Settings Screen</i>"), std::string::npos);
    got = answer("POST /qvsvweb HTTP/1.1\r\nCookie: webkey=s3cret\r\n\r\nqv_settings=x\r\n");
    EXPECT_EQ(got, loginScreen("<b><i>* BAD KEY *</i></b>"));
}

// A literal ampersand separates fields and becomes a newline, but %26 must yield an ampersand that
// stays in the key. Decoding in two passes would cut the key short at "a b".
TEST_F(WebDispatch, AUrlEncodedPostIsDecodedBeforeTheSearch) {
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "a b&c");
    std::string got = answer(
        "POST /qvsvweb HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n"
        "webkey=a+b%26c&qv_settings=QV+Settings");
    EXPECT_NE(got.find("<i>General QV Settings Screen</i>"), std::string::npos);
    // Not encoded: the same bytes stay as they are, and the key is wrong.
    got = answer("POST /qvsvweb HTTP/1.1\r\n\r\nwebkey=a+b%26c&qv_settings=QV+Settings");
    EXPECT_EQ(got, loginScreen("<b><i>* BAD KEY *</i></b>"));
}

// The filler alone is 4096 bytes, which pushes qv_settings beyond the limit. The key is still
// within it, but with no field found the plain login screen is the answer.
TEST_F(WebDispatch, OnlyTheFirst4096BytesAreSearched) {
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "s3cret");
    std::string body = "webkey=s3cret\r\n" + std::string(4096, 'x') + "\r\nqv_settings=x\r\n";
    EXPECT_EQ(answer("POST /qvsvweb HTTP/1.1\r\n\r\n" + body), loginScreen(""));
}

}  // namespace
