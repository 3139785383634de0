#include "input_lines.h"

#include <poll.h>
#include <unistd.h>

namespace qvhost {

void takeWholeLines(std::string& pending, std::vector<std::string>& lines) {
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pending.erase(0, nl + 1);
    }
}

bool readInputLines(std::string& pending, std::vector<std::string>& lines) {
    struct pollfd p = {0, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP))) {
        char buf[4096];
        ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) {
            if (!pending.empty()) lines.push_back(pending);
            pending.clear();
            return false;
        }
        pending.append(buf, (size_t)n);
        takeWholeLines(pending, lines);
    }
    return true;
}

}  // namespace qvhost
