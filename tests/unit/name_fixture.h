// Unit tests of the name rules and the chores pass: the poll and the
// chores run over a stand-in engine, with the violation logs in a home
// directory of their own.
#ifndef QV_TEST_NAME_FIXTURE_H
#define QV_TEST_NAME_FIXTURE_H

#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "supervision/chores.h"
#include "supervision/client_poll.h"
#include "violation_fixture.h"

class NameTest : public ViolationTest {
protected:
    void TearDown() override {
        tableFree(badNameList);
        tableFree(protNameList);
        ViolationTest::TearDown();
    }

    static std::string addressOf(int slot) { return "10.0.0." + std::to_string(slot + 1) + ":27960"; }
    static std::string guidOf(int slot) { return std::string(30, 'a') + std::to_string(10 + slot); }
    void join(int slot, const std::string& name) {
        engine.connect(slot, qvhost::Client{name, guidOf(slot), addressOf(slot), ""});
    }
    void rename(int slot, const std::string& name) { engine.client(slot).name = name; }

    // One housekeeping pass as far as names go: the poll, then the chores.
    void pass() {
        int32_t now = localClockMs();
        sv_checkClientStatus(game, now);
        sv_doClientRelatedChores(game, now);
    }
    // Passes every `stepMs` until `ms` have gone by; the texts that each slot
    // was sent, with the milliseconds since the start at which they left.
    struct Sent {
        int ms;
        int slot;
        std::string text;
    };
    std::vector<Sent> passesFor(int ms, int stepMs = 1000) {
        std::vector<Sent> out;
        for (int t = 0; t <= ms; t += stepMs) {
            if (t) testctl::advanceMs(stepMs);
            pass();
            for (const auto& p : takeTexts()) out.push_back({t, p.first, p.second});
        }
        return out;
    }
    // The plain texts sent since the last call, by slot, without the init
    // messages that a player in INIT is sent every 10 s.
    std::vector<std::pair<int, std::string>> takeTexts() {
        std::vector<std::pair<int, std::string>> texts;
        for (auto& t : sentTexts())
            if (!isInitMessage(t.second)) texts.push_back(std::move(t));
        engine.sent.clear();
        return texts;
    }
    static bool isInitMessage(const std::string& text) { return text.compare(0, 3, "Cl ") == 0; }
    // The violation lines printed, without the part after the text.
    std::vector<std::string> violations() const {
        std::vector<std::string> out;
        for (const auto& l : engine.console)
            if (l.compare(0, 10, "VIOLATION ") == 0) out.push_back(l.substr(0, l.find(" [")));
        return out;
    }
    // The drops of `slot` whose text ends with `reason`.
    int drops(int slot, const std::string& reason = "") const {
        int n = 0;
        const std::string head = std::to_string(slot) + " ";
        for (const auto& d : dropTexts())
            n += d.compare(0, head.size(), head) == 0 && d.size() >= reason.size() &&
                 d.compare(d.size() - reason.size(), reason.size(), reason) == 0;
        return n;
    }
};

#endif
