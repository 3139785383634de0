// The Player List Screen of a full server at its heaviest: 64 players, each
// with a name of 32 "&" and three registration lines, against an idle frame
// of the module. The page must keep its form and foot within the buffer.
#include <benchmark/benchmark.h>

#include <string.h>

#include <chrono>
#include <string>

#include "base/state.h"
#include "engine.h"
#include "webtool/pages/player_list_screen.h"
#include "webtool/web_page.h"

namespace {

double nsSince(std::chrono::steady_clock::time_point t0) {
    return (double)std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
}

// Every slot at its heaviest. The slots are emptied again before the idle
// frames, whose poll would otherwise drop players the stand-in engine does
// not know.
void fillSlots() {
    static const std::string amps(32, '&');
    for (int i = 0; i < QV_SLOTS; ++i) {
        stSvSlot& s = sv.slots[i];
        s.state = SLOT_OK;
        trf(s.name, sizeof s.name, "%s", amps.c_str());
        trf(s.address, sizeof s.address, "10.0.%d.%d:27960", i / 250, i % 250 + 1);
        s.osLetter = 'L';
        for (stSvNameReg& r : s.nameReg) {
            trf(r.name, sizeof r.name, "%s", amps.c_str());
            trf(r.status, sizeof r.status, "%s", "Registered to this player since the first of June");
            r.number = 12;
        }
    }
}

void PlayerListFullServer(benchmark::State& state) {
    qvhost::Engine engine;
    engine.keepRecords = false;
    initialised = 1;
    sv.enabled = 1;
    sv.game = engine.record();
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "k");
    static stSvPage page;
    double screenNs = 0, idleNs = 0;
    const int frames = 20;
    bool whole = true;
    for (auto _ : state) {
        fillSlots();
        auto t0 = std::chrono::steady_clock::now();
        buildPlayerListScreen(engine.record(), &page, "<b><i>* COMMAND ISSUED *</i></b>", "", "");
        screenNs += nsSince(t0);
        const std::string shown(page.text, (size_t)page.length);
        whole = whole && page.length < QV_PAGE_SIZE - 1 && shown.find("<td>64 Players</td>") != std::string::npos &&
                shown.size() >= 24 && shown.compare(shown.size() - 24, 24, "</center></body></html>\n") == 0;
        for (stSvSlot& s : sv.slots) memset(&s, 0, sizeof s);
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) sa(engine.record(), 10);
        idleNs += nsSince(t0);
    }
    if (!whole) state.SkipWithError("the page lost its count, form or foot");
    const double it = (double)state.iterations();
    state.counters["screen_us"] = screenNs / it / 1000;
    state.counters["idle_frame_us"] = idleNs / it / frames / 1000;
    state.counters["screen/idle_frame"] = screenNs / (idleNs / frames);
    state.counters["page_bytes"] = page.length;
    for (stSvSlot& s : sv.slots) memset(&s, 0, sizeof s);
    initialised = 0;
    sv.game = nullptr;
}
BENCHMARK(PlayerListFullServer)->Unit(benchmark::kMicrosecond);

}  // namespace
