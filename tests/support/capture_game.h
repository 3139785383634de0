// A game record for unit tests that keeps what the module printed and the
// engine functions it called, without loading the stand-in engine.
#ifndef QV_TEST_CAPTURE_GAME_H
#define QV_TEST_CAPTURE_GAME_H

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "qv/qvsv.h"

class CaptureGame {
public:
    CaptureGame() {
        memset(&record, 0, sizeof record);
        record.magic = QV_MAGIC;
        record.printConsole = &print;
        record.callEngine = &call;
        lines().clear();
        calls().clear();
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    static std::vector<std::pair<std::string, std::string>>& calls() {
        static std::vector<std::pair<std::string, std::string>> c;
        return c;
    }
    std::string joined() const {
        std::string all;
        for (auto& l : lines()) all += l + "\n";
        return all;
    }
    stQvSv record;

private:
    static void print(const char* text, int) { lines().emplace_back(text ? text : ""); }
    static void call(const char* name, const char* argument) {
        calls().emplace_back(name ? name : "", argument ? argument : "");
    }
};

#endif
