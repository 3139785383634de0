// qvhost's console: the lines typed on standard input and the lines it
// prints. In a terminal, where qvhost was built with the line-editing
// library, the line being typed stays below what is printed, and Tab
// completes it the way the caller says (the module's completion).
#ifndef QV_HOST_CONSOLE_H
#define QV_HOST_CONSOLE_H

#include <functional>
#include <string>
#include <vector>

namespace qvhost {

class Console {
public:
    // Completes the text in place; whatever it prints goes through print().
    using Complete = std::function<void(std::string& text)>;

    // Interactive when standard input is a terminal and line editing is
    // built in; otherwise lines are read as they come.
    void start(Complete complete);
    void stop();
    ~Console() { stop(); }
    bool interactive() const { return interactive_; }

    // The whole lines typed since the last call; false once input ended.
    bool read(std::vector<std::string>& lines);
    void print(const std::string& line);

private:
    bool interactive_ = false;
    std::string pending_;
};

}  // namespace qvhost

#endif
