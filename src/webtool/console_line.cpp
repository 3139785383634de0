// The console line of the Command Screen and the results page: any line
// the administrator types, run as the fixed commands are.
#include <string.h>

#include "webtool/command_screen.h"
#include "webtool/console_command.h"
#include "webtool/web_actions.h"
#include "webtool/web_key.h"
#include "webtool/web_page.h"
#include "webtool/web_request.h"

stSvPage* webConsoleLine(stQvSv* game, stSvPage* page) {
    if (stSvPage* refused = checkWebKey(game, page)) return refused;
    static const char kField[] = "exec_cmd_text";
    const char* field = findFormField(page->text, kField);
    if (!field) return buildCommandScreen(game, page, "Parse Error");
    const char* line = field + sizeof kField - 1;
    while (*line == ' ') ++line;
    if (*line == '=') ++line;
    while (*line == ' ') ++line;
    size_t length = strcspn(line, "\r\n");
    memmove(page->text, line, length);
    page->text[length] = 0;
    webExecCommand(game, page);
    return page;
}
