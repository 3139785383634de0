// A screenshot arriving whole in one frame, as a client on a good link
// sends it: the announce and the chunks of a 1500-byte image, the digest,
// the image file and its page; and the request before it: the placeholder
// page, the index line, qvsv.dat and the 'I' text. The argument 0 takes a
// serial no file holds yet, as each new serial does; 1 one whose files an
// earlier round of the serials left, as serials do once they wrap. The
// session log is off: its line costs the same whatever the screenshot.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/clock.h"
#include "base/digest.h"
#include "base/state.h"
#include "base/text.h"
#include "engine.h"
#include "admin/screenshots.h"
#include "protocol/message_letters.h"

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

struct ScreenshotHome {
    ScreenshotHome() {
        char pattern[] = "/tmp/qvssbench.XXXXXX";
        if (!mkdtemp(pattern)) return;
        root = pattern;
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", pattern);
        mkdir((root + "/svss").c_str(), 0755);
        sv.qv_sv_SsPath[0] = 0;
        sv.qv_sv_SsCmd[0] = 0;
        sv.sessionLogPath[0] = 0;
        sv.enabled = 1;
        stSvSlot& s = sv.slots[0];
        s.state = SLOT_OK;
        trf(s.name, sizeof s.name, "%s", "Bench");
    }
    ~ScreenshotHome() {
        for (auto& e : ssTransfers) {
            free(e.image);
            e.image = nullptr;
            e.path[0] = 0;
        }
        memset(sv.slots[0].ssSerials, 0, sizeof sv.slots[0].ssSerials);
        if (!root.empty()) nftw(root.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
        sv.homeDir[0] = 0;
    }
    // The game record, or NULL when the home could not be made.
    stQvSv* game(benchmark::State& state) {
        if (root.empty()) {
            state.SkipWithError("no home folder");
            return nullptr;
        }
        engine.keepRecords = false;
        return engine.record();
    }
    std::string root;
    qvhost::Engine engine;
};

std::string chunk(int n, const std::string& image) {
    return std::string(1, 'H') + (char)(n >> 8) + (char)(n & 0xFF) + 'q' + image.substr((size_t)n * 1024, 1024);
}

void writeFile(const std::string& path, const char* text) {
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fputs(text, f);
        fclose(f);
    }
}

void BM_ScreenshotArrivesWhole(benchmark::State& state) {
    ScreenshotHome home;
    stQvSv* game = home.game(state);
    if (!game) return;
    const bool older = state.range(0) != 0;
    std::string image(1500, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = (char)(i * 31);
    char md5[33];
    md5Hex(image.data(), image.size(), md5);
    stSvSlot& s = sv.slots[0];
    int serial = 1;
    for (auto _ : state) {
        state.PauseTiming();
        char name[32];
        snprintf(name, sizeof name, "qv%06d.png", older ? 1 : serial);
        ++serial;
        if (older) {
            // An older image of another size, and the page as the request
            // left it.
            writeFile(home.root + "/svss/" + name, "an older image");
            writeFile(home.root + "/svss/qv000001.htm", "<p> Screenshot was not returned by Client.\r\n");
        }
        // The request this image answers, as requestScreenshot leaves it.
        s.ssSerials[0] = older ? 1 : serial - 1;
        s.ssRequestMs[0] = localClockMs();
        s.ssImage[0][0] = 0;
        std::string announce = std::string("G1500 ") + md5 + " " + name;
        std::string first = chunk(0, image), last = chunk(1, image);
        state.ResumeTiming();
        clientMessageG(game, 0, (int)announce.size(), &announce[0]);
        clientMessageH(game, 0, (int)first.size(), &first[0]);
        clientMessageH(game, 0, (int)last.size(), &last[0]);
        writeDueScreenshotPages();
    }
    struct stat st;
    char check[64];
    snprintf(check, sizeof check, "/svss/qv%06d.png", older ? 1 : serial - 1);
    if (stat((home.root + check).c_str(), &st) != 0 || st.st_size != 1500) state.SkipWithError("no image written");
}
BENCHMARK(BM_ScreenshotArrivesWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ScreenshotRequested(benchmark::State& state) {
    ScreenshotHome home;
    stQvSv* game = home.game(state);
    if (!game) return;
    const bool wrapped = state.range(0) != 0;
    sv.qv_sv_SsFloor = 1;
    sv.qv_sv_SsCeiling = wrapped ? 100 : 999999;
    sv.qv_sv_SsNext = 1;
    if (wrapped) {
        // The files a first round of the serials left, each page showing
        // its image, as a completed transfer leaves it.
        for (int n = 1; n <= 100; ++n) {
            char name[32], line[64];
            snprintf(name, sizeof name, "/svss/qv%06d.htm", n);
            snprintf(line, sizeof line, "<p> <img src=qv%06d.png>\r\n", n);
            writeFile(home.root + name, line);
        }
    }
    writeFile(home.root + "/qvsv.dat", "qv_sv_ssnext 1\r\nqv_sv_lognext 2\n\n");
    stSvSlot& s = sv.slots[0];
    long granted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Past the rate limits: the player's earlier requests lie long ago.
        for (auto& t : s.ssRequestMs) t = localClockMs() - 700000;
        state.ResumeTiming();
        if (requestScreenshot(game, 0)) ++granted;
    }
    if (granted != (long)state.iterations()) state.SkipWithError("a request was refused");
    sv.qv_sv_SsNext = 0;
    sv.qv_sv_SsCeiling = 100;
}
BENCHMARK(BM_ScreenshotRequested)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
