#include "admin/argument_text.h"

#include <string.h>
#include <strings.h>

#include "admin/command_processor.h"

bool tokenWasQuoted(const stSvCmdArgs& args, int i) {
    const stSvTokens& t = *args.tokens;
    if (i < 0 || i >= t.count || t.token[i] == args.line || t.token[i][-1] != '"') return false;
    // A token that follows a quoted one without a blank stands behind that
    // one's closing quote, which opens nothing.
    return i == 0 || t.token[i - 1] + t.length[i - 1] != t.token[i] - 1;
}

char* argumentText(const stSvCmdArgs& args, int i) {
    char* text = restOfLine(args, i);
    return tokenWasQuoted(args, i) ? text - 1 : text;
}

int tokenDigits(const stSvCmdArgs& args, int i) {
    const stSvTokens& t = *args.tokens;
    if (i < 0 || i >= t.count) return 0;
    t.token[i][t.length[i]] = 0;
    return digitsValue(t.token[i]);
}

bool containsNoCase(const char* name, const char* part) {
    size_t n = strlen(part);
    for (const char* p = name;; ++p) {
        if (strncasecmp(p, part, n) == 0) return true;
        if (!*p) return false;
    }
}
