// A program started for an end-to-end test, with its standard input on a
// pipe and its standard output and error read back as lines.
#ifndef QV_TEST_E2E_PROCESS_H
#define QV_TEST_E2E_PROCESS_H

#include <sys/types.h>

#include <regex>
#include <string>
#include <vector>

class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool start(const std::vector<std::string>& argv);
    void writeLine(const std::string& line);
    void closeInput();
    void signal(int sig);
    // The exit status, or -1 when it did not end in time (it is then killed).
    int wait(int timeoutMs);

    // Reads until some line read so far matches; that line, or "" on timeout.
    std::string waitFor(const std::regex& pattern, int timeoutMs);
    std::string waitFor(const std::string& text, int timeoutMs) { return waitFor(literal(text), timeoutMs); }
    // Reads whatever arrives within the time.
    void drain(int timeoutMs);
    int count(const std::regex& pattern) const;
    // Reads until `n` lines read so far match; false on timeout.
    bool waitForCount(const std::regex& pattern, int n, int timeoutMs);

    const std::vector<std::string>& lines() const { return lines_; }
    std::string transcript() const;
    static std::regex literal(const std::string& text);

private:
    bool readSome(int timeoutMs);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
};

// The first line a command prints, without its line end.
std::string firstLine(const std::string& command);

#endif
