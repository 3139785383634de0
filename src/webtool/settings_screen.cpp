// The General QV Settings Screen and the configuration write that answers
// with it.
#include "admin/config_files.h"
#include "base/state.h"
#include "webtool/web_actions.h"
#include "webtool/web_key.h"
#include "webtool/web_page.h"

namespace {

// One numeric row of the form. The value is held by pointer, so it is read when the row is
// written. Browsers do not enforce maxlength on number inputs; the bounds that count are those
// webUpdateModuleSettings passes to the setter.
struct stSvScreenNumber {
    const char* field;
    const char* size;  // maxlength and size of the input
    const int32_t* value;
};

// The field name is printed twice, as the label and as the input's name, so renaming it also
// changes what the browser posts. The count must not exceed the array's length.
void numberRows(stSvPage* page, const stSvScreenNumber* rows, int count) {
    for (int i = 0; i < count; ++i)
        pageAdd(page, "<tr><td>%s</td><td><input type=number name=%s %s value=%d></td></tr>\n", rows[i].field,
                rows[i].field, rows[i].size, *rows[i].value);
}

// Handed to pageAdd as the format itself, so it must not contain a percent sign.
const char kGap[] = "<tr><td>&nbsp</td></tr>\n";

}  // namespace

// Shows the current settings and also answers the restart, update and configuration write
// requests, whose outcome text comes in as message and goes into the foot. The input names are
// what webUpdateModuleSettings later looks for in the posted form, so a new row needs an entry in
// its list as well.
stSvPage* buildQvSettingsScreen(stQvSv* game, stSvPage* page, const char* message) {
    char digest[33];
    webKeyDigest(webKeyInForce(), digest);
    // Stored texts may come from a configuration file or the console; as
    // attribute values they must not end the attribute.
    char addr[769], maps[6145], prefix[193];
    // The buffers allow six characters for each one stored, the length of an escaped double quote,
    // plus the terminator: 1024 characters of map names need 6144 + 1 = 6145, and a 32 character
    // prefix needs 192 + 1 = 193.
    htmlEscape(addr, sizeof addr, sv.qv_sv_httpAddr, HTML_QUOTED);
    htmlEscape(maps, sizeof maps, sv.qv_sv_httpMaps, HTML_QUOTED);
    htmlEscape(prefix, sizeof prefix, game->msgPrefix, HTML_QUOTED);

    httpPageHead(game, page, "General QV Settings Screen", nullptr, "");
    pageAdd(page, "<table border=0>\n");
    pageAdd(page,
            "<tr><td>Web Key</td><td><input type=password name=webkey maxlength=32 size=35 value=\"%s\"></td></tr>\n",
            digest);
    pageAdd(page, kGap);
    pageAdd(page,
            "<tr><td>qv_sv_httpRefresh</td><td><input type=number name=qv_sv_httpRefresh maxlength=3 size=3 "
            "value=%d></td></tr>\n",
            sv.qv_sv_httpRefresh);
    pageAdd(page,
            "<tr><td>qv_sv_httpAddr</td><td><input name=qv_sv_httpAddr maxlength=32 size=35 value=\"%s\"></td></tr>\n",
            addr);
    pageAdd(page,
            "<tr><td>qv_sv_httpPort</td><td><input type=number name=qv_sv_httpPort maxlength=5 size=6 "
            "value=%d></td></tr>\n",
            sv.qv_sv_httpPort);
    // A text input: a browser empties a number input that holds map names.
    pageAdd(page,
            "<tr><td>qv_sv_httpMaps</td><td><input name=qv_sv_httpMaps maxlength=1024 size=35 "
            "value=\"%s\"></td></tr>\n",
            maps);
    pageAdd(page, kGap);
    // The prefix is read from the game structure, while the other values on this screen come from
    // sv.
    pageAdd(page, "<tr><td>qv_sv_MsgPrefix</td><td><input name=%s maxlength=32 size=34 value=\"%s\"></td></tr>\n",
            "qv_sv_MsgPrefix", prefix);
    // The rows are grouped in small arrays only so that a gap can be put between them. The literal
    // count in each numberRows call has to change along with its array.
    const stSvScreenNumber sleepAndKick[] = {
        {"qv_sv_Sleep", "maxlength=3 size=3", &sv.qv_sv_Sleep},
        {"qv_sv_KickLen", "maxlength=2 size=2", &sv.qv_sv_KickLen},
    };
    numberRows(page, sleepAndKick, 2);
    pageAdd(page, kGap);
    const stSvScreenNumber nameChanges[] = {
        {"qv_sv_ChangePeriod", "maxlength=3 size=3", &sv.qv_sv_changePeriod},
        {"qv_sv_ChangeMax", "maxlength=2 size=2", &sv.qv_sv_changeMax},
    };
    numberRows(page, nameChanges, 2);
    pageAdd(page, kGap);
    const stSvScreenNumber cvarChecks[] = {
        {"qv_sv_CvarFreq", "maxlength=2 size=2", &sv.qv_sv_CvarFreq},
        {"qv_sv_CvarLogging", "maxlength=2 size=2", &sv.qv_sv_CvarLogging},
        {"qv_sv_CvarWalk", "maxlength=2 size=2", &sv.qv_sv_CvarWalk},
        {"qv_sv_CvarChangedPulse", "maxlength=2 size=2", &sv.qv_sv_CvarChangedPulse},
        {"qv_sv_CvarUserPulse", "maxlength=2 size=2", &sv.qv_sv_CvarUserPulse},
    };
    numberRows(page, cvarChecks, 5);
    pageAdd(page, kGap);
    const stSvScreenNumber downloads[] = {
        {"qv_sv_MaxDlRate", "maxlength=1 size=2", &sv.qv_sv_MaxDlRate},
        {"qv_sv_MaxConDls", "maxlength=1 size=2", &sv.qv_sv_MaxConDls},
    };
    numberRows(page, downloads, 2);
    pageAdd(page, "</table>\n");
    // The table is closed before the button, and the foot comes last because it carries the
    // message and ends the page.
    pageAdd(page, "<br><input type=submit value=\"Update\" name=updqv1>\n");
    httpPageFoot(page, message);
    return page;
}

// A refused key returns its own page before anything is written to disk.
stSvPage* webWriteConfig(stQvSv* game, stSvPage* page) {
    if (stSvPage* refused = checkWebKey(game, page)) return refused;
    // The write comes before the page is built, but its outcome is not passed on: the message says
    // that the command was issued, not that the file was saved.
    writeConfigFile(game, "");
    return buildQvSettingsScreen(game, page, "* qv_sv_WriteCfg ISSUED *");
}
