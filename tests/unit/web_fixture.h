// Unit tests of the web tool: the module's state fresh for each test, a
// stand-in engine with known cvars, and the pages a request gets.
#ifndef QV_TEST_WEB_FIXTURE_H
#define QV_TEST_WEB_FIXTURE_H

#include <string.h>
#include <unistd.h>

#include <string>

#include "base/state.h"
#include "supervision_fixture.h"
#include "webtool/web_actions.h"
#include "webtool/web_key.h"
#include "webtool/web_page.h"

// The base of the web test fixtures. A derived SetUp calls this one before setting values of its
// own, and a derived TearDown calls this one last.
class WebTest : public SupervisionTest {
protected:
    void SetUp() override {
        SupervisionTest::SetUp();
        // These values reappear word for word in head(), so the two have to be changed together.
        engine.setCvar("version", "stand-in 1.0");
        engine.setCvar("sv_hostname", "Test Server");
        engine.setCvar("net_ip", "10.1.2.3");
        engine.setCvar("net_port", "27960");
        engine.setCvar("mapname", "vrdm3");
        // The colour code ^3 at the front is left out of the page title in head(), but the
        // settings screen shows the prefix with it.
        trf(game->msgPrefix, sizeof game->msgPrefix, "%s", "^3Quorvane Server");
    }
    void TearDown() override {
        // A negative number means no socket. Resetting to -1 after the close keeps a later test
        // from closing a descriptor number that has since been given out again.
        if (httpListenSock >= 0) close(httpListenSock);
        httpListenSock = -1;
        if (httpClientSock >= 0) close(httpClientSock);
        httpClientSock = -1;
        SupervisionTest::TearDown();
    }

    // The page that webAnswerRequest builds for a request as read.
    std::string answer(const std::string& request) {
        // A longer request is cut at QV_REQUEST_MAX, and the zero goes right behind the copied
        // bytes, so page.text needs room for one byte more than that.
        page.length = (int)(request.size() < QV_REQUEST_MAX ? request.size() : QV_REQUEST_MAX);
        memcpy(page.text, request.data(), (size_t)page.length);
        page.text[page.length] = 0;
        // The request and its answer share one buffer: the call must return the same page, with a
        // length that agrees with the text's terminator. The request is gone afterwards.
        stSvPage* p = webAnswerRequest(game, &page);
        EXPECT_EQ(p, &page);
        EXPECT_EQ((size_t)page.length, strlen(page.text));
        return std::string(page.text, (size_t)page.length);
    }
    // Worked out from the key in force at the time of the call, so set the key before asking for
    // the token or for a page that holds it.
    std::string token() {
        // 32 hexadecimal digits and the terminator.
        char d[33];
        webKeyDigest(webKeyInForce(), d);
        return d;
    }

    // The frame of every page, written out here from the pages' layout with
    // the defaults and the cvars above.
    std::string head(const std::string& title) const {
        // This is the frame without auto-refresh. The title is inserted unescaped, and the port is
        // read from the state, so a test that changes it still gets a matching page.
        return "HTTP/1.0 200 OK\nAccept: text/html\nConnection: close\n\n<html>\n<body text=#FFFFFF bgcolor=#000000>\n"
               "<center><b><hr height=4 width=400 color=#FF0000>\n<font size=5>Quorvane Server WebTool for VRK</font>\n"
               "<hr height=4 width=400 color=#0000FF>\n<br><br><font size=4><i>" +
               title +
               "</i><br><br></font></b><font size=3 color=#0000FF>version = stand-in 1.0<br>sv_hostname = Test "
               "Server<br>net_ip:net_port = 10.1.2.3:27960<br>mapname = vrdm3<br><br></font></b>\n"
               "<form method=post enctype=text/plain action=http://127.0.0.1:" + std::to_string(sv.qv_sv_httpPort) +
               "/qvsvweb>\n";
    }
    // The message is markup and goes in as given. The version line holds for an enabled module
    // whose agent and client versions are zero.
    static std::string foot(const std::string& message) {
        return "<br><font color=#FF0000>" + message +
               "</font><br><br>\n<hr height=4 width=400 color=#0000FF>\n<table border=0>\n"
               "<tr><td align=right><input type=submit value=\"Command Screen\" name=cmds></td><td>&nbsp&nbsp&nbsp</td>"
               "<td><input type=submit value=\"Game Settings\" name=gsettings></td></tr>\n"
               "<tr><td align=right><input type=submit value=\"Player List\" name=plist></td><td></td>"
               "<td><input type=submit value=\"QV Settings\" name=qv_settings></td></tr>\n"
               "</table>\n<hr height=4 width=400 color=#FF0000>\n</form>\n"
               "Quorvane Server (v1.072 | A0 C0.000) Enabled<br>\n</center></body></html>\n";
    }
    // Unlike the other screens, the key field here is empty and takes 127 characters, so a refused
    // request gets no token back.
    std::string loginScreen(const std::string& message) {
        return head("Login Screen") +
               "<table border=0>\n<tr><td>Web Key</td><td><input type=password name=webkey maxlength=127 size=35 "
               "value=\"\"></td></tr>\n<tr><td>&nbsp</td></tr>\n</table>\n" +
               foot(message);
    }

    stSvPage page;
};

#endif
