/*
 * Runs a child program and turns its output into lines that a test can search against a deadline.
 * start forks and wires two pipes, one to the child's input and one shared by its output and
 * error. Output is read only in readSome, which the waiting methods call; it adds whole lines to
 * lines_, where they stay, so later searches still see old ones. pid_, in_ and out_ are -1 once
 * the child is reaped or the pipe closed, and the methods check for that.
 */
#include "process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "input_lines.h"

namespace {
long long nowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

Process::~Process() {
    closeInput();
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}

// A program that cannot be run still gives true here and shows up as exit status 127 in wait. Call
// it once per object, since it overwrites pid_ and both descriptors.
bool Process::start(const std::vector<std::string>& argv) {
    // A program that has ended must not take the test with it.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    // Close-on-exec keeps these ends out of children started later; a stray copy of a write end
    // would hold back end-of-file. The dup2 copies do not inherit the flag.
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    return pid_ > 0;
}

void Process::writeLine(const std::string& line) {
    if (in_ < 0) return;
    std::string l = line + "\n";
    if (write(in_, l.data(), l.size()) != (ssize_t)l.size()) closeInput();
}

void Process::closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

void Process::signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

int Process::wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    long long end = nowMs() + timeoutMs;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        if (nowMs() >= end) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        // Keeps emptying the pipe, since a child blocked on a full one would never exit.
        readSome(10);
    }
    pid_ = -1;
    drain(0);
    // A child ended by SIGKILL gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// False means a timeout as well as the end of output; callers tell them apart by out_ being -1.
bool Process::readSome(int timeoutMs) {
    if (out_ < 0) return false;
    struct pollfd p = {out_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) {
        close(out_);
        out_ = -1;
        if (!partial_.empty()) lines_.push_back(partial_);
        partial_.clear();
        return false;
    }
    partial_.append(buf, (size_t)n);
    qvhost::takeWholeLines(partial_, lines_);
    return true;
}

std::string Process::waitFor(const std::regex& pattern, int timeoutMs) {
    long long end = nowMs() + timeoutMs;
    for (;;) {
        // Searches from the oldest line each time, so waiting for a repeated message takes
        // waitForCount.
        for (const auto& l : lines_)
            if (std::regex_match(l, pattern)) return l;
        long long left = end - nowMs();
        if (left <= 0) return std::string();
        if (!readSome((int)left) && out_ < 0) return std::string();
    }
}

void Process::drain(int timeoutMs) {
    long long end = nowMs() + timeoutMs;
    do {
        while (readSome(0)) {
        }
    } while (nowMs() < end && readSome((int)(end - nowMs())));
}

int Process::count(const std::regex& pattern) const {
    int n = 0;
    for (const auto& l : lines_) n += std::regex_match(l, pattern);
    return n;
}

bool Process::waitForCount(const std::regex& pattern, int n, int timeoutMs) {
    long long end = nowMs() + timeoutMs;
    while (count(pattern) < n) {
        long long left = end - nowMs();
        if (left <= 0) return false;
        if (!readSome((int)left) && out_ < 0) return false;
    }
    return true;
}

std::string Process::transcript() const {
    std::string t;
    for (const auto& l : lines_) t += l + "\n";
    return t;
}

std::regex Process::literal(const std::string& text) {
    // Puts a backslash before each special character, so "(slot #1)" becomes "\(slot #1\)" and
    // matches only itself.
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex(std::regex_replace(text, special, R"(\$&)"));
}

std::string firstLine(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        if (fgets(buf, sizeof buf, p)) out = buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}
