/*
 * Builds the pages of the web tool in one fixed buffer. A page begins with the head, which
 * discards the request held there, grows by bounded appends and is closed by the foot; the length
 * beside the text is where the next append goes. Values from the engine and the settings pass
 * through the escaping before they enter the frame. A screen with a long middle can park its end
 * at the back of the buffer and fetch it once the middle is written.
 */
#include "webtool/web_page.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "base/state.h"
#include "base/text.h"
#include "webtool/web_key.h"

namespace {

// Writes at from and sets the length to what really went in. A result as large as the room means
// the text was cut: 25 characters at 29990 have room for 10 bytes, so 9 are kept and the length
// becomes 29999.
void pageFormat(stSvPage* page, int from, const char* fmt, va_list ap) {
    if (from >= QV_PAGE_SIZE - 1) {
        page->length = QV_PAGE_SIZE - 1;
        page->text[QV_PAGE_SIZE - 1] = 0;
        return;
    }
    int room = QV_PAGE_SIZE - from;
    long r = formatInto(page->text + from, room, fmt, ap);
    if (r < 0) r = 0;
    page->length = from + (int)(r < room ? r : room - 1);
    page->text[QV_PAGE_SIZE - 1] = 0;
}

// The engine's answer to a cvar query, made safe to stand between tags.
void engineValue(stQvSv* game, const char* name, char* out, int size) {
    // One buffer carries the name in and the answer out. Without queryEngine the name itself is
    // shown.
    char value[256];
    trf(value, sizeof value, "%s", name);
    if (game->queryEngine) game->queryEngine(QV_Q_CVAR, value);
    value[sizeof value - 1] = 0;
    htmlEscape(out, size, value, HTML_TEXT);
}

const char* pageHost() { return sv.qv_sv_httpAddr[0] ? sv.qv_sv_httpAddr : "127.0.0.1"; }

}  // namespace

// No argument may point into the page's text, since this writes over it from the start. Whatever
// is still needed from the request must be read before.
void pageStart(stSvPage* page, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    pageFormat(page, 0, fmt, ap);
    va_end(ap);
}

void pageAdd(stSvPage* page, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    pageFormat(page, page->length, fmt, ap);
    va_end(ap);
}

bool pageAddWithin(stSvPage* page, int limit, const char* fmt, ...) {
    if (limit > QV_PAGE_SIZE) limit = QV_PAGE_SIZE;
    int room = limit - page->length;
    if (room <= 0) return false;
    va_list ap;
    va_start(ap, fmt);
    long r = formatInto(page->text + page->length, room, fmt, ap);
    va_end(ap);
    // Part of the text may already stand behind the old end, so the zero is put back there to hide
    // it.
    if (r < 0 || r >= room) {
        page->text[page->length] = 0;
        return false;
    }
    page->length += (int)r;
    return true;
}

// With at 1000 and a length of 1500, the 500 bytes of the end move to 29499 and the page ends at
// 1000 again. Appends must then use pageAddWithin with 29499 as the limit, because pageAdd knows
// only the buffer's own end and would run over the parked bytes.
int pageParkEnd(stSvPage* page, int at) {
    int rest = page->length - at;
    int parked = QV_PAGE_SIZE - 1 - rest;
    memmove(page->text + parked, page->text + at, (size_t)rest);
    page->length = at;
    page->text[at] = 0;
    return parked;
}

void pageUnparkEnd(stSvPage* page, int parked) {
    // The size of the end follows from its place alone: 29999 - 29499 gives the 500 bytes back.
    int rest = QV_PAGE_SIZE - 1 - parked;
    memmove(page->text + page->length, page->text + parked, (size_t)rest);
    page->length += rest;
    page->text[page->length] = 0;
}

namespace {

// The entity of each character that a place needs escaped; none for the rest.
const char* entityFor(char c, int mode) {
    if (c == '&') return "&amp;";
    if (c == '<') return "&lt;";
    if (c == '>') return "&gt;";
    if (mode != HTML_TEXT && c == '"') return "&quot;";
    if (mode != HTML_TEXT && c == '\'') return "&#39;";
    if (mode == HTML_UNQUOTED && c == '=') return "&#61;";
    // Any white space would end an unquoted value, so each kind becomes the entity of a blank.
    if (mode == HTML_UNQUOTED && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')) return "&#32;";
    return nullptr;
}

// The characters entityFor escapes, by place: the runs between them go
// over whole.
const char* const kEscaped[] = {"&<>", "&<>\"'", "&<>\"'= \t\n\r\f"};

}  // namespace

const char* htmlEscape(char* out, int size, const char* in, int mode) {
    int n = 0;
    while (*in && n < size - 1) {
        // Cut at a whole character or entity, never inside one.
        int run = (int)strcspn(in, kEscaped[mode]);
        if (run > size - 1 - n) run = size - 1 - n;
        memcpy(out + n, in, (size_t)run);
        n += run;
        in += run;
        if (!*in || n >= size - 1) break;
        const char* entity = entityFor(*in, mode);
        // Every character listed in kEscaped for a mode must have an entity in entityFor for that
        // mode; otherwise this would measure a null pointer. Change the two together.
        int len = (int)strlen(entity);
        // An entity that does not fit with its ending zero is left out whole: "a<b" between tags,
        // into 5 bytes, gives just "a".
        if (n + len >= size) break;
        memcpy(out + n, entity, (size_t)len);
        n += len;
        ++in;
    }
    if (size > 0) out[n] = 0;
    return out;
}

void httpPageHead(stQvSv* game, stSvPage* page, const char* title, const char* refreshQuery, const char* key) {
    // Sized for the worst case: 255 characters of an engine value, each turned into an entity of
    // five. The address has one byte more for the colon added behind it.
    char version[1537], hostname[1537], ip[1538], port[1537], map[1537];
    engineValue(game, "version", version, sizeof version);
    engineValue(game, "sv_hostname", hostname, sizeof hostname);
    engineValue(game, "net_ip", ip, sizeof ip - 1);
    strcat(ip, ":");
    engineValue(game, "net_port", port, sizeof port);
    engineValue(game, "mapname", map, sizeof map);
    char hostQuoted[769], hostBare[769];
    htmlEscape(hostQuoted, sizeof hostQuoted, pageHost(), HTML_QUOTED);
    htmlEscape(hostBare, sizeof hostBare, pageHost(), HTML_UNQUOTED);
    // Seven characters at six bytes each, the longest entity, and the zero.
    char text1[43], text2[43], back1[43], line1[43], line2[43];
    htmlEscape(text1, sizeof text1, sv.qv_sv_httpColText1, HTML_UNQUOTED);
    htmlEscape(text2, sizeof text2, sv.qv_sv_httpColText2, HTML_UNQUOTED);
    htmlEscape(back1, sizeof back1, sv.qv_sv_httpColBack1, HTML_UNQUOTED);
    htmlEscape(line1, sizeof line1, sv.qv_sv_httpColLine1, HTML_UNQUOTED);
    htmlEscape(line2, sizeof line2, sv.qv_sv_httpColLine2, HTML_UNQUOTED);

    pageStart(page, "HTTP/1.0 200 OK\nAccept: text/html\nConnection: close\n\n<html>");
    // A refresh setting of 999 switches the refresh off, even for a screen that asks for it.
    bool refreshes = refreshQuery && sv.qv_sv_httpRefresh != 999;
    if (refreshes) {
        char digest[33];
        // The address in the refresh tag shows the token in place of the key.
        webKeyDigest(key ? key : "", digest);
        pageAdd(page, "<head> <meta http-equiv=refresh content=\"%d; url=http://%s:%d/qvsvweb/%s&webkey=%s\"> </head>",
                sv.qv_sv_httpRefresh, hostQuoted, sv.qv_sv_httpPort, refreshQuery, digest);
    }
    pageAdd(page,
            "\n<body text=#%s bgcolor=#%s>\n<center><b><hr height=4 width=400 color=#%s>\n"
            "<font size=5>Quorvane Server WebTool for VRK</font>\n<hr height=4 width=400 color=#%s>\n"
            "<br><br><font size=4><i>%s</i><br><br></font></b><font size=3 color=#%s>version = %s<br>"
            "sv_hostname = %s<br>net_ip:net_port = %s%s<br>mapname = %s<br><br></font></b>",
            text1, back1, line1, line2, title, text2, version, hostname, ip, port, map);
    if (refreshes)
        pageAdd(page, "<font size=3 color=#%s>This page auto-refreshes every %d seconds", text1, sv.qv_sv_httpRefresh);
    pageAdd(page, "\n");
    // A text/plain form sends each field as name=value on a line of its own, which is how the key
    // check reads it. The form stays open for the screen's own fields until httpPageFoot closes
    // it.
    pageAdd(page, "<form method=post enctype=text/plain action=http://%s:%ld/qvsvweb>\n", hostBare,
            (long)sv.qv_sv_httpPort);
}

void httpPageFoot(stSvPage* page, const char* message) {
    char msg[43], line1[43], line2[43];
    htmlEscape(msg, sizeof msg, sv.qv_sv_httpColMsg, HTML_UNQUOTED);
    htmlEscape(line1, sizeof line1, sv.qv_sv_httpColLine1, HTML_UNQUOTED);
    htmlEscape(line2, sizeof line2, sv.qv_sv_httpColLine2, HTML_UNQUOTED);
    pageAdd(page, "<br><font color=#%s>%s</font><br><br>\n<hr height=4 width=400 color=#%s>\n", msg, message, line2);
    pageAdd(page, "<table border=0>\n");
    // The names of these four buttons are fields in the dispatch table, so renaming one here
    // breaks its screen.
    pageAdd(page,
            "<tr><td align=right><input type=submit value=\"Command Screen\" name=cmds></td><td>&nbsp&nbsp&nbsp</td>"
            "<td><input type=submit value=\"Game Settings\" name=gsettings></td></tr>\n");
    pageAdd(page,
            "<tr><td align=right><input type=submit value=\"Player List\" name=plist></td><td></td>"
            "<td><input type=submit value=\"QV Settings\" name=qv_settings></td></tr>\n");
    pageAdd(page, "</table>\n");
    pageAdd(page, "<hr height=4 width=400 color=#%s>\n", line1);
    pageAdd(page, "</form>\n");
    // Versions are kept in thousandths: a client version of 1072 shows as C1.072.
    pageAdd(page, "Quorvane Server (v%d.%03d | A%d C%d.%03d) %s<br>\n", QV_VERSION / 1000, QV_VERSION % 1000, sv.agentVersion,
            sv.clientVersion / 1000, sv.clientVersion % 1000, sv.enabled ? "Enabled" : "**DISABLED**");
    pageAdd(page, "</center></body></html>\n");
}
