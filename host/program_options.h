// The stand-in programs' options, read one way: a number that is not one,
// or lies out of its range, is an error naming the option, and --help is
// asked for on standard output.
#ifndef QV_HOST_PROGRAM_OPTIONS_H
#define QV_HOST_PROGRAM_OPTIONS_H

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace qvhost {

// The whole text as a decimal number from min to max; else false, with
// why in `error`.
inline bool optionNumber(const std::string& option, const std::string& text, long min, long max, long& out,
                         std::string& error) {
    errno = 0;
    char* end = nullptr;
    long v = text.empty() ? 0 : strtol(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || !end || *end != 0 || v < min || v > max) {
        error = option + " takes a number from " + std::to_string(min) + " to " + std::to_string(max) + ", not \"" +
                text + "\"";
        return false;
    }
    out = v;
    return true;
}

template <typename Int>
bool optionNumber(const std::string& option, const std::string& text, long min, long max, Int& out,
                  std::string& error) {
    long v = 0;
    if (!optionNumber(option, text, min, max, v, error)) return false;
    out = (Int)v;
    return true;
}

// What a program does with a bad command line: the reason and the hint on
// standard error, exit status 2.
inline int optionError(const char* program, const std::string& error) {
    fprintf(stderr, "%s: %s\n%s: --help lists the options\n", program, error.c_str(), program);
    return 2;
}

}  // namespace qvhost

#endif
