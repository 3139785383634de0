// The fixed console commands and webExecCommand, which every web console
// command goes through.
#include "webtool/console_command.h"

#include <stdint.h>
#include <string.h>
#include <strings.h>

#include "base/state.h"
#include "webtool/web_actions.h"
#include "webtool/web_key.h"
#include "webtool/web_page.h"

namespace {

const char kIgnored[] = "<br><br><i><b>** Command Ignored by WebTool **</b></i>";
const char kBlocked[] = "<br><br><i><b>** Result Display Blocked by WebTool **</b></i>";

// A command that could read or change the web key or the rcon password is
// never run from the web tool.
bool refused(const char* command) { return strcasestr(command, "qv_sv_httpkey") || strcasestr(command, "rcon"); }

// The engine writes what the command prints into the area while it runs it;
// the capture is on for this one call only.
void runCaptured(stQvSv* game, const char* command, char* capture) {
    if (!game->callEngine) return;
    game->callEngine("ConCapBufLen", (const char*)(intptr_t)QV_CAPTURE_MAX);
    game->callEngine("ConCapBuf", capture);
    game->callEngine("Cmd_Exec", command);
    game->callEngine("ConCapBuf", nullptr);
}

void resultsPage(stQvSv* game, stSvPage* page, const char* command, const char* output) {
    char digest[33], colour[43];
    webKeyDigest(webKeyInForce(), digest);
    htmlEscape(colour, sizeof colour, sv.qv_sv_httpColMsg, HTML_UNQUOTED);
    httpPageHead(game, page, "Game Command Results", nullptr, "");
    pageAdd(page, "<table border=0>\n");
    pageAdd(page,
            "<tr><td>Web Key</td><td><input type=password name=webkey maxlength=32 size=35 value=\"%s\"></td></tr>\n",
            digest);
    pageAdd(page, "<tr><td>&nbsp</td></tr>\n");
    pageAdd(page, "<tr><td></td><td><font color=#%s>%s</font></td>\n", colour, command);
    pageAdd(page, "<tr><td></td><td><pre>\n");
    pageAdd(page, "%s", output);
    pageAdd(page, "\n</pre>\n");
    pageAdd(page, "<tr><td>&nbsp</td></tr>\n");
    pageAdd(page,
            "<tr><td><input type=submit value=\"To console->\" name=exec_cmd></td><td><input name=exec_cmd_text "
            "maxlength=127 size=35></td></tr>\n");
    pageAdd(page, "</table>\n");
    httpPageFoot(page, "");
}

}  // namespace

void webExecCommand(stQvSv* game, stSvPage* page) {
    char command[QV_COMMAND_MAX + 1];
    char capture[QV_CAPTURE_MAX + 1];
    memset(capture, 0, sizeof capture);
    size_t n = strnlen(page->text, QV_COMMAND_MAX);
    memcpy(command, page->text, n);
    command[n] = 0;

    // Each text is escaped once into an area of its own; what does not fit
    // escaped is dropped from the end, so no markup ever reaches the page raw.
    char shownCapture[QV_CAPTURE_MAX + 1];
    char shownCommand[QV_COMMAND_MAX + 1];
    const char* output = kIgnored;
    if (!refused(command)) {
        runCaptured(game, command, capture);
        htmlEscape(shownCapture, sizeof shownCapture, capture, HTML_TEXT);
        output = strcasestr(shownCapture, "rcon") ? kBlocked : shownCapture;
    }
    htmlEscape(shownCommand, sizeof shownCommand, command, HTML_TEXT);
    resultsPage(game, page, shownCommand, output);
}

stSvPage* webFixedCommand(stQvSv* game, stSvPage* page, const char* command) {
    if (stSvPage* refusedKey = checkWebKey(game, page)) return refusedKey;
    trf(page->text, QV_PAGE_SIZE, "%s", command);
    webExecCommand(game, page);
    return page;
}
