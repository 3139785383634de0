// The argument text of a command line: the line from one of its tokens on,
// with the opening quote of a quoted token kept, so that splitting it again
// reads that argument whole, blanks included.
#ifndef QV_ADMIN_ARGUMENT_TEXT_H
#define QV_ADMIN_ARGUMENT_TEXT_H

#include "admin/command_table.h"
#include "base/text.h"

// Whether token i was written between double quotes.
bool tokenWasQuoted(const stSvCmdArgs& args, int i);
// The line from token i on, its opening quote included; "" past the last.
char* argumentText(const stSvCmdArgs& args, int i);
// Token i read digit by digit, '-' skipped (0 when absent); the token is
// terminated in place for it.
int tokenDigits(const stSvCmdArgs& args, int i);
// Whether a player argument occurs in a name, letters compared without
// case; the empty argument occurs in every name.
bool containsNoCase(const char* name, const char* part);

// The argument text split again with each token terminated in place; the
// line is whole again after restore() and when this goes.
class ArgumentTokens {
public:
    explicit ArgumentTokens(char* text) { tokenizeArgs(&tokens_, text, 1); }
    ~ArgumentTokens() { restore(); }
    ArgumentTokens(const ArgumentTokens&) = delete;
    ArgumentTokens& operator=(const ArgumentTokens&) = delete;

    int count() const { return tokens_.count; }
    // Terminated while in place; "" for an absent token.
    const char* at(int i) const { return tokenAt(&tokens_, i); }
    int length(int i) const { return tokenLength(&tokens_, i); }
    void copy(int i, char* dst, int size) const { tokenCopy(&tokens_, i, dst, size); }
    void restore() { restoreTokens(&tokens_); }

private:
    stSvTokens tokens_;
};

#endif
