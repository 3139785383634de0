#include "console.h"

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "input_lines.h"

#ifdef QV_HAVE_READLINE
#include <readline/history.h>
#include <readline/readline.h>
#endif

namespace qvhost {

#ifdef QV_HAVE_READLINE
namespace {

Console::Complete g_complete;
std::vector<std::string>* g_lines = nullptr;
bool g_ended = false;
// Ctrl-C ends the input, so that the terminal is given back as it was.
volatile sig_atomic_t g_interrupted = 0;
void onInterrupt(int) { g_interrupted = 1; }

void takeLine(char* line) {
    if (!line) {
        g_ended = true;
        return;
    }
    if (*line) add_history(line);
    if (g_lines) g_lines->push_back(line);
    free(line);
}

// Tab: the word under the cursor is the line typed so far, as a game's
// console hands it to the module; what the module completes replaces it.
int completeLine(int, int) {
    std::string text(rl_line_buffer, (size_t)rl_end);
    const std::string before = text;
    g_complete(text);
    if (text != before) {
        rl_replace_line(text.c_str(), 0);
        rl_point = rl_end;
    }
    rl_redisplay();
    return 0;
}

}  // namespace
#endif

void Console::start(Complete complete) {
#ifdef QV_HAVE_READLINE
    if (!isatty(0) || !isatty(1)) return;
    g_complete = std::move(complete);
    rl_catch_signals = 0;
    signal(SIGINT, onInterrupt);
    signal(SIGTERM, onInterrupt);
    rl_bind_key('\t', completeLine);
    rl_callback_handler_install("> ", takeLine);
    interactive_ = true;
#else
    (void)complete;
#endif
}

void Console::stop() {
#ifdef QV_HAVE_READLINE
    if (!interactive_) return;
    rl_callback_handler_remove();
    // The line left unfinished goes; what follows starts at the margin.
    printf("\r\033[K");
    interactive_ = false;
#endif
}

bool Console::read(std::vector<std::string>& lines) {
#ifdef QV_HAVE_READLINE
    if (interactive_) {
        g_lines = &lines;
        struct pollfd p = {0, POLLIN, 0};
        while (!g_ended && !g_interrupted && poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP)))
            rl_callback_read_char();
        g_lines = nullptr;
        if (g_interrupted) g_ended = true;
        return !g_ended;
    }
#endif
    return readInputLines(pending_, lines);
}

void Console::print(const std::string& line) {
#ifdef QV_HAVE_READLINE
    if (interactive_) {
        // Over the line being typed, which comes back below.
        printf("\r\033[K%s\n", line.c_str());
        rl_on_new_line();
        rl_redisplay();
        return;
    }
#endif
    printf("%s\n", line.c_str());
}

}  // namespace qvhost
