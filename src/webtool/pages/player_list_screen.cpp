/*
 * Builds the player table and the action form below it into the one page buffer.
 * buildPlayerListScreen prepares the colours, the key digest and the player count, writes the
 * head, then has addFormAndFoot write the end of the page before there are any rows. That end is
 * parked, addPlayerRows fills the space below it from the slot table, and unparking joins the two.
 * The order matters, because the limit for the rows is known only once the end has been written.
 */
#include "webtool/pages/player_list_screen.h"

#include "admin/player_lookup.h"
#include "base/clock.h"
#include "base/state.h"
#include "webtool/web_key.h"
#include "webtool/web_page.h"

namespace {

// The four colour settings, escaped once for each page and shared by the rows and the form. They
// go into attributes without quotes, hence HTML_UNQUOTED in the builder.
struct stSvListColours {
    char line1[43], line2[43], back2[43], text1[43];
};

// The player's row and its registration rows, or as many of them as fit
// below limit; false once one did not.
bool addPlayerRows(stSvPage* page, int limit, int slot, int32_t now, const stSvListColours& c) {
    const stSvSlot& s = sv.slots[slot];
    // Names, addresses and platform letters all come from the players.
    char name[sizeof s.name * 5], address[sizeof s.address * 5], os[6];
    htmlEscape(name, sizeof name, s.name, HTML_TEXT);
    htmlEscape(address, sizeof address, s.address, HTML_TEXT);
    // A player without a platform letter gets a blank: a zero here would make the string empty.
    const char letter[2] = {s.osLetter ? s.osLetter : ' ', 0};
    htmlEscape(os, sizeof os, letter, HTML_TEXT);
    // The rate is in tenths and is split for printing without floating point: 57 gives 57 / 10 and
    // 57 % 10, shown as 5.7.
    long rate = (long)authRateTenths(s, now);
    if (!pageAddWithin(page, limit,
                       "<tr bgcolor=#%s><td><input type=submit value=\"Slot %02d\" name=%dslot></td><td>"
                       "<font color=#%s>%s</font></td><td>%s</td><td>%s</td><td>%ld.%ld</td><td>%d</td><td>%s</td></tr>\n",
                       c.back2, slot + 1, slot + 1, c.text1, name, address, slotStateName(s.state), rate / 10,
                       rate % 10, recentScreenshots(s, now), os))
        return false;
    // Registration rows follow the player's own row and leave the slot button's cell empty. When
    // one does not fit, the rows already written stay, so a player can appear with only some of
    // them.
    stSvRegisteredLines reg;
    registeredNameLines(slot, &reg);
    for (int k = 0; k < reg.count; ++k) {
        char line[sizeof reg.text[0] * 5];
        htmlEscape(line, sizeof line, reg.text[k], HTML_TEXT);
        if (!pageAddWithin(page, limit,
                           "<tr bgcolor=#%s><td></td><td><font color=#%s>%s</font></td><td></td><td></td><td></td>"
                           "<td></td><td></td></tr>\n",
                           c.back2, c.text1, line))
            return false;
    }
    return true;
}

// Closes the table that buildPlayerListScreen opened, so it must run after the heading row is
// written. Its text ends up below the player rows although it is written before them.
void addFormAndFoot(stSvPage* page, int players, const char* message, const char* slotText, const char* guidText,
                    const stSvListColours& c) {
    char slotShown[64], guidShown[33 * 6];
    htmlEscape(slotShown, sizeof slotShown, slotText, HTML_QUOTED);
    htmlEscape(guidShown, sizeof guidShown, guidText, HTML_QUOTED);
    // The plural depends on exactly one: 0 gives "0 Players", 1 gives "1 Player".
    pageAdd(page, "<tr bgcolor=#%s><td></td><td>%d Player%s</td><td></td><td></td><td></td><td></td><td></td></tr>\n",
            c.line2, players, players == 1 ? "" : "s");
    pageAdd(page, "<tr><td>&nbsp</td></tr>\n");
    pageAdd(page,
            "<tr><td>Slot #</td><td><input type=number name=slotnum maxlength=2 size=2 value=\"%s\"></td></tr>\n",
            slotShown);
    pageAdd(page, "<tr><td>GUID</td><td><input name=guid maxlength=32 size=35 value=\"%s\"></td></tr>\n", guidShown);
    pageAdd(page, "<tr><td>Reason</td><td><input name=webreason maxlength=32 size=35 value=\"%s\"></td></tr>\n",
            "Removed by Web Admin");
    pageAdd(page,
            "<tr><td>Kick Minutes</td><td><input type=number name=webkicklen maxlength=2 size=2 value=%d> <font "
            "size=2>Allowed range: 1 to 60</font></td></tr>\n",
            sv.qv_sv_KickLen);
    pageAdd(page, "</table>\n");
    pageAdd(page,
            "<br><input type=submit value=\"qv_sv_kick\" name=kickslot>&nbsp&nbsp&nbsp<input type=submit "
            "value=\"qv_sv_ban\" name=banslot>&nbsp&nbsp&nbsp<input type=submit value=\"qv_sv_getss\" "
            "name=getssslot>\n");
    httpPageFoot(page, message);
}

}  // namespace

// The three texts must not point into page->text: they are used only after httpPageHead has begun
// overwriting the request there. Callers copy the slot and GUID into buffers of their own first.
stSvPage* buildPlayerListScreen(stQvSv* game, stSvPage* page, const char* message, const char* slotText,
                                const char* guidText) {
    // One reading serves the whole page, so the rates and screenshot counts of all rows refer to
    // the same moment.
    const int32_t now = localClockMs();
    stSvListColours c;
    htmlEscape(c.line1, sizeof c.line1, sv.qv_sv_httpColLine1, HTML_UNQUOTED);
    htmlEscape(c.line2, sizeof c.line2, sv.qv_sv_httpColLine2, HTML_UNQUOTED);
    htmlEscape(c.back2, sizeof c.back2, sv.qv_sv_httpColBack2, HTML_UNQUOTED);
    htmlEscape(c.text1, sizeof c.text1, sv.qv_sv_httpColText1, HTML_UNQUOTED);
    char digest[33];
    webKeyDigest(webKeyInForce(), digest);
    // Counted in a pass of its own because the total is written before the rows. The test must
    // match the one in the row loop; when rows are dropped for space, the total still includes
    // their players.
    int players = 0;
    for (const stSvSlot& s : sv.slots)
        if (s.state > SLOT_PRE) ++players;

    httpPageHead(game, page, "Player List Screen", "plist=1", webKeyInForce());
    pageAdd(page, "<table border=0>\n");
    pageAdd(page,
            "<tr><td>Web Key</td><td><input type=password name=webkey maxlength=32 size=35 value=\"%s\"></td></tr>\n",
            digest);
    pageAdd(page, "<tr><td>&nbsp</td></tr>\n");
    pageAdd(page,
            "<tr bgcolor=#%s><td></td><td>Player</td><td>IP Address</td><td>Status</td><td>Auth</td><td>SS</td>"
            "<td>O/S</td></tr>\n",
            c.line1);

    // A full server with registration lines can outgrow the page: the rows
    // give way, never the count, the form or the menu.
    int at = page->length;
    // The end is written at the place where the rows will start, then parked. The value that
    // pageParkEnd returns is the limit the rows must stay below, and pageUnparkEnd needs the same
    // value to bring the end back behind the last row.
    addFormAndFoot(page, players, message, slotText, guidText, c);
    int parked = pageParkEnd(page, at);
    // The first row that does not fit ends the loop, even if a later, shorter one would, so the
    // list is cut at its tail and has no gaps in the middle.
    for (int i = 0; i < QV_SLOTS; ++i)
        if (sv.slots[i].state > SLOT_PRE && !addPlayerRows(page, parked, i, now, c)) break;
    pageUnparkEnd(page, parked);
    return page;
}
