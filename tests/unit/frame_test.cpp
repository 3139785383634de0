// The entry points driven directly, with the module's state in reach.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "base/state.h"
#include "base/text.h"
#include "engine.h"
#include "frame/events.h"
#include "interpose.h"

namespace {

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearQueue();
        // Dispatch is what is under test here; the start-up has its own tests.
        initialised = 1;
        // The start-up is skipped, so the fields it would leave behind are set by hand. The game
        // pointer leads into this fixture's own engine, which is why TearDown clears it before the
        // engine is destroyed.
        sv.enabled = 1;
        sv.game = engine.record();
        // A zero frame clock makes the next frame a full one, which both dispatches and keeps
        // house. Tests set it to a nonzero value when they want the alternating frames instead.
        sv.frameMs = 0;
        sv.frameParity = -1;
        sv.housekeepingPasses = 0;
        testctl::setClock(testctl::localTime(2026, 5, 4, 10, 0, 0), 0);
    }
    void TearDown() override {
        clearQueue();
        initialised = 0;
        sv.enabled = 0;
        sv.game = nullptr;
        engine.record()->restartPending = 0;
        testctl::resetAll();
    }
    static void clearQueue() {
        // Entries may hold a null pointer when they were queued without data, and free accepts
        // that. The count is reset last because the loop depends on it.
        for (int i = 0; i < sv.eventCount; ++i) free(sv.events[i].data);
        sv.eventCount = 0;
    }
    const char* queue(int code, const std::string& data, int retries = 0) {
        // The call wants a writable buffer, so the text is copied into a local string first. The
        // length passed leaves out the terminator.
        std::string copy = data;
        return sb(engine.record(), code, -1, (int)copy.size(), &copy[0], retries);
    }
    // Every console line the command handler answered, in order.
    std::vector<std::string> answered() const {
        // The tests queue command words that no handler knows, so each dispatched one leaves a
        // console line. Stripping the prefix turns "Unknown Command/Setting: c1" into "c1", and
        // the order of the lines is the order of dispatch.
        std::vector<std::string> out;
        static const std::string prefix = "Unknown Command/Setting: ";
        for (auto& l : engine.console)
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l.substr(prefix.size()));
        return out;
    }
    qvhost::Engine engine;
};

TEST_F(FrameTest, EventsLeaveOldestFirstOnDispatchFrames) {
    // The first three events print nothing, so they show up only in the count of 5. The two
    // command lines are what reveals the order.
    for (const char* l : {"e1", "e2", "e3"}) ASSERT_EQ(queue(QV_EV_NOOP + 0, l), nullptr);
    for (const char* l : {"c1", "c2"}) ASSERT_EQ(queue(QV_EV_COMMAND, l), nullptr);
    EXPECT_EQ(sv.eventCount, 5);
    EXPECT_EQ(sv.frameMs, 0);  // a command line makes the next frame full
    EXPECT_EQ(sa(engine.record(), 0), nullptr);
    EXPECT_EQ(answered(), (std::vector<std::string>{"c1", "c2"}));
    EXPECT_EQ(sv.eventCount, 0);
    EXPECT_EQ(sv.housekeepingPasses, 1);  // full frame: housekeeping too
    EXPECT_NE(sv.frameMs, 0);

    // Parity now alternates: 1 dispatches, 0 keeps house.
    queue(QV_EV_PACKET, "x");
    // Any full frame would dispatch and keep house at once, so a nonzero clock is needed to see
    // the parity alone. The event "x" leaves on the first call while the passes stay at 1; "y"
    // stays queued on the second while the passes reach 2.
    sv.frameMs = 1;
    sa(engine.record(), 0);  // parity 1
    EXPECT_EQ(sv.eventCount, 0);
    EXPECT_EQ(sv.housekeepingPasses, 1);
    queue(QV_EV_PACKET, "y");
    sa(engine.record(), 0);  // parity 0
    EXPECT_EQ(sv.eventCount, 1);
    EXPECT_EQ(sv.housekeepingPasses, 2);
}

TEST_F(FrameTest, PositiveBudgetStopsTheDispatch) {
    struct {
        long stepMs;
        size_t dispatched;
    } cases[] = {
        {6, 2},      // 0 and 6 ms pass the test, 12 does not
        {-1000, 4},  // steps back that stay under 5 s in all count as no time
        {-6000, 1},  // a larger one as a very long time
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.stepMs);
        clearQueue();
        engine.clearRecords();
        // Each dispatched command prints its answer, so moving the clock in the print hook makes
        // each event appear to take stepMs. With 6 and a budget of 10, the third event would start
        // at 12 ms and stays queued with the fourth.
        engine.onPrint = [&](const std::string&) { testctl::advanceMs(c.stepMs); };
        for (const char* l : {"a", "b", "c", "d"}) queue(QV_EV_COMMAND, l);
        sa(engine.record(), 10);
        EXPECT_EQ(answered().size(), c.dispatched);
        EXPECT_EQ(sv.eventCount, (int)(4 - c.dispatched));
    }
}

TEST_F(FrameTest, BudgetZeroTakesOnlyTheEventsPresentAtItsStart) {
    bool once = false;
    engine.onPrint = [&](const std::string&) {
        // The guard lets only the first answer add an event. Without it, the second answer would
        // add another and the final count would be 2.
        if (once) return;
        once = true;
        std::string late = "late";
        sb(engine.record(), QV_EV_COMMAND, -1, 4, &late[0], 0);
    };
    queue(QV_EV_COMMAND, "first");
    queue(QV_EV_COMMAND, "second");
    sa(engine.record(), 0);
    EXPECT_EQ(answered(), (std::vector<std::string>{"first", "second"}));
    // The late event was added during the dispatch, so it must survive the removal of the two
    // finished ones and move to the front of the queue.
    ASSERT_EQ(sv.eventCount, 1);
    EXPECT_STREQ(sv.events[0].data, "late");
}

TEST_F(FrameTest, UnhandledEventsComeBackWhileRetriesLast) {
    queue(12, "keep", 3);
    queue(QV_EV_NOOP, "");
    int dispatchFrames = 0;
    // The bound of 10 ends the loop if an event were to come back forever. Three retries allow
    // four dispatches: the count reads 2, 1 and 0 after the first three, and the fourth drops the
    // event.
    while (sv.eventCount > 0 && dispatchFrames < 10) {
        sv.frameMs = 0;  // full frames: each one dispatches
        sa(engine.record(), 0);
        ++dispatchFrames;
        if (sv.eventCount) {
            EXPECT_EQ(sv.events[0].code, 12);
            EXPECT_EQ(sv.events[0].retries, 3 - dispatchFrames);
            EXPECT_STREQ(sv.events[0].data, "keep");
        }
    }
    EXPECT_EQ(dispatchFrames, 4);
}

TEST_F(FrameTest, NewestEventModeTakesOnlyTheNewest) {
    queue(QV_EV_COMMAND, "old");
    queue(QV_EV_COMMAND, "new");
    // The frame state is saved because taking the newest event is meant to stand outside the frame
    // cycle: parity, clock and housekeeping count must be the same afterwards.
    int parity = sv.frameParity, frameMs = sv.frameMs, passes = sv.housekeepingPasses;
    EXPECT_EQ(sa(engine.record(), -1), nullptr);
    EXPECT_EQ(answered(), (std::vector<std::string>{"new"}));
    EXPECT_EQ(sv.eventCount, 1);
    EXPECT_EQ(sv.frameParity, parity);
    EXPECT_EQ(sv.frameMs, frameMs);
    EXPECT_EQ(sv.housekeepingPasses, passes);

    // An unhandled newest event stays the newest, with its data, while retries last.
    queue(12, "again", 2);
    // With 2 retries the event is present at the start of three calls, and the third uses up its
    // last chance. Only "old" is left, which the next call takes.
    for (int call = 0; call < 3; ++call) {
        ASSERT_EQ(sv.eventCount, 2);
        EXPECT_EQ(sv.events[1].code, 12);
        EXPECT_STREQ(sv.events[1].data, "again");
        sa(engine.record(), -1);
    }
    EXPECT_EQ(sv.eventCount, 1);
    sa(engine.record(), -1);
    sa(engine.record(), -1);  // empty queue: nothing
    EXPECT_EQ(sv.eventCount, 0);
}

TEST_F(FrameTest, QueueRefusesThe2049thEventAndStatisticsLines) {
    for (int i = 0; i < QV_EVENT_MAX; ++i) ASSERT_EQ(queue(QV_EV_NOOP, "n"), nullptr);
    sv.frameMs = 77;
    engine.clearRecords();
    // The statistics code is included although such lines are never stored: a full queue refuses
    // them as well, so the room check applies before the kind of event matters.
    for (int code : {QV_EV_COMMAND, QV_EV_STAT, QV_EV_PACKET}) {
        const char* r = queue(code, "over");
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r, "QV ERROR: Event Overflow");
    }
    EXPECT_EQ(engine.consoleCount("Error Adding QV Event: QV ERROR: Event Overflow"), 3);
    EXPECT_EQ(sv.frameMs, 77);  // a refused command line leaves the frame clock alone
    EXPECT_EQ(sv.eventCount, QV_EVENT_MAX);

    // Dispatched events leave the queue only when the dispatch ends, so an
    // unhandled event in a full queue finds no room for its retry.
    clearQueue();
    for (int i = 0; i < QV_EVENT_MAX - 1; ++i) queue(QV_EV_NOOP, "n");
    queue(12, "retry", 5);
    sv.frameMs = 0;
    sa(engine.record(), 0);
    EXPECT_EQ(sv.eventCount, 0);
}

TEST_F(FrameTest, StatisticsLineNeverEntersTheQueue) {
    // The nullptr reports success, so the line was accepted and handled without taking a place in
    // the queue.
    EXPECT_EQ(queue(QV_EV_STAT, "NEWLOG"), nullptr);
    EXPECT_EQ(sv.eventCount, 0);
}

TEST_F(FrameTest, EventDataIsCopiedWithATerminator) {
    // A null pointer wins over the stated length of 200: the stored length becomes 0, so no reader
    // is led to bytes that do not exist.
    ASSERT_EQ(sb(engine.record(), QV_EV_PACKET, 3, 200, nullptr, 0), nullptr);
    EXPECT_EQ(sv.events[0].length, 0);
    EXPECT_EQ(sv.events[0].data, nullptr);
    char bytes[] = {'a', 'b', 'c'};
    // Zero bytes from a real pointer are a different case: the event gets its own buffer holding
    // just the terminator, so its data can be read as an empty string.
    sb(engine.record(), QV_EV_PACKET, 4, 0, bytes, 0);
    ASSERT_NE(sv.events[1].data, nullptr);
    EXPECT_EQ(sv.events[1].data[0], 0);
    // The source array has no terminator, and only two of its three bytes are taken. Reading "ab"
    // back as a string therefore proves that the terminator was added.
    sb(engine.record(), QV_EV_PACKET, 5, 2, bytes, 1);
    EXPECT_EQ(std::string(sv.events[2].data), "ab");
    EXPECT_EQ(sv.events[2].argument, 5);
    EXPECT_EQ(sv.events[2].retries, 1);
}

TEST_F(FrameTest, ControlCodes) {
    initialised = 0;
    // The answers to control codes are small numbers carried in the returned pointer, so they are
    // cast back and must never be read as text.
    EXPECT_EQ((intptr_t)sb(engine.record(), QV_CTL_VERSION, -1, 0, nullptr, 0), 1072);
    struct {
        const char* value;
        // The expected answers follow the first character alone: "10" and "1abc" count as enabled,
        // while " 1" does not because of its leading blank.
        intptr_t answer;
    } cases[] = {{"1", 1}, {"1abc", 1}, {"10", 1}, {"", 0}, {"0", 0}, {" 1", 0}};
    for (auto& c : cases) {
        engine.setCvar("sv_quorvane", c.value);
        EXPECT_EQ((intptr_t)sb(engine.record(), QV_CTL_ISENABLED, -1, 0, nullptr, 0), c.answer) << c.value;
    }
    EXPECT_EQ(initialised, 0);  // control codes never run the start-up

    sv.enabled = 1;
    sb(engine.record(), QV_CTL_DISABLE, -1, 0, nullptr, 0);
    EXPECT_EQ(engine.cvar("sv_quorvane"), "0");
    // Disabling changes the cvar but leaves the module's own flag at 1, whereas enabling sets both
    // at once.
    EXPECT_EQ(sv.enabled, 1);
    sv.enabled = 0;
    sb(engine.record(), QV_CTL_ENABLE, -1, 0, nullptr, 0);
    EXPECT_EQ(engine.cvar("sv_quorvane"), "1");
    EXPECT_EQ(sv.enabled, 1);
    // Exactly two recorded calls also shows that the enabled queries above changed no cvar.
    ASSERT_EQ(engine.calls.size(), 2u);
    EXPECT_EQ(engine.calls[0].name, "set_sv_quorvane");
    EXPECT_EQ(engine.calls[0].argument, "0");
    EXPECT_EQ(engine.calls[1].argument, "1");
}

TEST_F(FrameTest, RestartNoticeOnEveryFrame) {
    engine.record()->restartPending = 1;
    trf(engine.record()->homePath, sizeof engine.record()->homePath, "%s", "/srv/game/qv/");
    // Three calls cover the full first frame and both parities after it, so the notice depends on
    // neither dispatch nor housekeeping.
    for (int i = 0; i < 3; ++i) sa(engine.record(), 0);
    EXPECT_EQ(engine.consoleCount("Attempting to Restart QV Server... (/srv/game/qv/)"), 3);
}

}  // namespace
