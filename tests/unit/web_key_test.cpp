/*
 * These tests decide who gets into the web tool and check what the pages give away. Most of them
 * write a request straight into the shared page buffer and call checkWebKey, which returns null
 * for a good key and otherwise replaces the request with the login screen. The token is a digest
 * of the key in force and a secret drawn when the module's state is set up, so it has to be
 * computed after the key is set and is void after a fresh start. The last test goes through the
 * full request path and searches pages and console for the secrets.
 */
#include <ctype.h>

#include <string>

#include "base/digest.h"
#include "web_fixture.h"

namespace {

using WebKey = WebTest;

const char kBadKey[] = "<b><i>* BAD KEY *</i></b>";

// The cast matters: tolower takes only values of unsigned char or EOF, and a plain char may be
// negative.
std::string lowerCase(std::string s) {
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

// Writes the request anew each time because a refusal leaves the login screen in the buffer. Null
// from checkWebKey means the caller may go on.
bool accepted(stQvSv* game, stSvPage& page, const std::string& request) {
    trf(page.text, sizeof page.text, "%s", request.c_str());
    page.length = (int)strlen(page.text);
    return checkWebKey(game, &page) == nullptr;
}

TEST_F(WebKey, TheKeyOrItsTokenPassesAndNothingElse) {
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "Open Sesame");
    const std::string t = token();
    // The key must match exactly, in case as well as in length, while the token passes in either
    // case. Blanks after the field name and after '=' are skipped, but a tab, a second '=' or a
    // trailing blank counts as part of the key. Only the first webkey field is looked at, so a
    // good one after a wrong one doesn't help.
    struct Case {
        std::string request;
        bool good;
    } cases[] = {
        {"webkey=Open Sesame\r\n", true},
        {"webkey = Open Sesame\n", true},
        {"webkey  =  Open Sesame", true},
        {"WEBKEY=Open Sesame\r\n", true},
        {"webkeyOpen Sesame\r\n", true},
        {"webkey=" + t + "\r\n", true},
        {"webkey=" + lowerCase(t) + "\r\n", true},
        {"GET /qvsvweb/plist=1&webkey=" + t + " HTTP/1.1\r\n", true},
        {"webkey=" + t.substr(0, 31) + "\r\n", false},
        {"webkey=open sesame\r\n", false},
        {"webkey=\tOpen Sesame\r\n", false},
        {"webkey=Open Sesame \r\n", false},
        {"webkey==Open Sesame\r\n", false},
        {"webkey=\r\n", false},
        {"nothing here\r\n", false},
        {"webkey=wrong\r\nwebkey=Open Sesame\r\n", false},
        {"webkey=Open Sesam\r\n", false},
        {"webkey=Open Sesame!\r\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(accepted(game, page, c.request), c.good) << c.request;
}

TEST_F(WebKey, WithNoKeyAndNoRconPasswordEveryCheckFails) {
    // Even the correct digest of the empty key must fail. Otherwise a server with nothing
    // configured would accept a token made from no key at all.
    char emptyToken[33];
    webKeyDigest("", emptyToken);
    const std::string requests[] = {"webkey=\r\n", "webkey=" + std::string(emptyToken) + "\r\n", "webkey=x\r\n", ""};
    for (const std::string& r : requests) EXPECT_FALSE(accepted(game, page, r)) << r;
}

TEST_F(WebKey, TheRconPasswordStandsInForAnEmptyKeyWithoutBecomingIt) {
    trf(sv.httpRconKey, sizeof sv.httpRconKey, "%s", "rc0n");
    EXPECT_TRUE(accepted(game, page, "webkey=rc0n\r\n"));
    // token() follows the key in force, so here it is the digest of the rcon password.
    EXPECT_TRUE(accepted(game, page, "webkey=" + token() + "\r\n"));
    // The fallback is applied at each check and not copied into the setting, which would otherwise
    // show up as a configured key.
    EXPECT_STREQ(sv.qv_sv_httpKey, "");
    // A key of its own replaces it.
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "own");
    EXPECT_FALSE(accepted(game, page, "webkey=rc0n\r\n"));
}

TEST_F(WebKey, ARefusalIsLoggedWithThePeerAndAnsweredWithTheLoginScreen) {
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "Open Sesame");
    // Address and port are stored in network byte order, as a socket call would leave them;
    // 0x7f000001 is 127.0.0.1.
    sv.httpPeerAddr.sin_family = AF_INET;
    sv.httpPeerAddr.sin_addr.s_addr = htonl(0x7f000001);
    sv.httpPeerAddr.sin_port = htons(54321);
    for (const char* request : {"webkey=nope\r\n", "no field\r\n"}) {
        // Cleared so that the comparison below proves one log line for each refusal.
        engine.console.clear();
        trf(page.text, sizeof page.text, "%s", request);
        EXPECT_EQ(checkWebKey(game, &page), &page);
        EXPECT_EQ(std::string(page.text), loginScreen(kBadKey));
        EXPECT_EQ(engine.console, std::vector<std::string>{"Bad Web Key sent from 127.0.0.1:54321"});
    }
}

TEST_F(WebKey, TheTokenIsNotThePlainDigestAndChangesWithTheLoadSecret) {
    const char* key = "Open Sesame";
    char t1[33], t2[33], t3[33], plain[33];
    webKeyDigest(key, t1);
    webKeyDigest(key, t2);
    EXPECT_STREQ(t1, t2);
    ASSERT_EQ(strlen(t1), 32u);
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(isdigit((unsigned char)t1[i]) || (t1[i] >= 'A' && t1[i] <= 'F')) << t1;
    md5Hex(key, strlen(key), plain);
    EXPECT_STRNE(t1, plain);
    // The digest with the terminating zero included is ruled out too, so the token can't be had
    // from the key alone in either form.
    md5Hex(key, strlen(key) + 1, plain);
    EXPECT_STRNE(t1, plain);
    webKeyDigest("Open Sesamf", t3);
    EXPECT_STRNE(t1, t3);
    // A new load of the module draws a new secret.
    freshState();
    // The key is passed in directly, so the different result comes from the new secret and not
    // from a setting that the fresh state cleared.
    webKeyDigest(key, t3);
    EXPECT_STRNE(t1, t3);
}

TEST_F(WebKey, NoPageCarriesTheKeyOrTheRconPassword) {
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "Key-9f3a");
    trf(sv.httpRconKey, sizeof sv.httpRconKey, "%s", "Rcon-77c1");
    // With a rate below 999 the player list puts a login into its refresh address, which is one
    // more place where the plain key could slip out.
    sv.qv_sv_httpRefresh = 30;
    for (const char* field : {"qv_settings=x", "writeqvcfg=x", "plist=x", "nothing=x"}) {
        // The request itself holds the key in the first round, so this also shows that no part of
        // the request survives in the answer.
        for (const std::string& key : {std::string("Key-9f3a"), token(), std::string("bad")}) {
            std::string got = answer(std::string("POST /qvsvweb HTTP/1.1\r\n\r\nwebkey=") + key + "\r\n" + field + "\r\n");
            EXPECT_EQ(got.find("Key-9f3a"), std::string::npos) << field;
            EXPECT_EQ(got.find("Rcon-77c1"), std::string::npos) << field;
        }
    }
    // The refused logins write to the console as well, and those lines must not repeat what was
    // sent.
    for (const auto& line : engine.console) {
        EXPECT_EQ(line.find("Key-9f3a"), std::string::npos) << line;
        EXPECT_EQ(line.find("Rcon-77c1"), std::string::npos) << line;
    }
}

}  // namespace
