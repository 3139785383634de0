// Queueing and flushing datagrams, plain and framed: the cost per datagram
// and proof that none of it allocates.
#include <benchmark/benchmark.h>
#include <string.h>

#include "admin/client_text.h"
#include "alloc_counter.h"
#include "base/outbound.h"
#include "base/state.h"
#include "base/tables.h"

namespace {

long g_sent;
// The two callbacks count and drop the datagram, so no network cost enters the timing.
void sendToSlot(int, const void*, int) { ++g_sent; }
void sendToAddress(const char*, int, int, const void*) { ++g_sent; }

// Sets up two occupied slots, 3 without a packet key and 4 with one, so both kinds of framing can
// be exercised. The record holds the callbacks that the flushes send through.
struct Ring {
    Ring() {
        memset(&record, 0, sizeof record);
        record.magic = QV_MAGIC;
        record.sendToSlot = sendToSlot;
        record.sendToAddress = sendToAddress;
        buildOutboundRing();
        sv.slots[3].state = SLOT_OK;
        strcpy(sv.slots[3].address, "10.0.0.3:27960");
        sv.slots[4].state = SLOT_OK;
        strcpy(sv.slots[4].address, "10.0.0.4:27960");
        strcpy(sv.slots[4].packetKey, "0123456789abcdef");
    }
    ~Ring() {
        // The queue and its indices are globals that outlive this object. They are reset together,
        // so that the next Ring does not start with indices left from the old queue.
        tableFree(outboundQueue);
        outboundQueue.growMin = 4;
        outReadIndex = outWriteIndex = 0;
        memset(&sv.slots[3], 0, sizeof sv.slots[3]);
        memset(&sv.slots[4], 0, sizeof sv.slots[4]);
    }
    stQvSv record;
};

// One round per iteration; every allocation a round makes is counted.
template <class Round>
void measure(benchmark::State& state, long datagramsPerRound, Round round) {
    // Built before counting starts, so what the set-up allocates is not charged to the rounds.
    Ring ring;
    size_t allocs = 0;
    for (auto _ : state) {
        alloccount::start();
        round(state, &ring.record);
        allocs += alloccount::stop();
    }
    // datagramsPerRound must match what the round really queues, or both the rate and the
    // allocations per datagram come out wrong.
    long datagrams = (long)state.iterations() * datagramsPerRound;
    state.counters["allocs/datagram"] = (double)allocs / (double)datagrams;
    state.SetItemsProcessed(datagrams);
    if (allocs != 0) state.SkipWithError("the outbound path allocated");
}

void QueueAndFlush(benchmark::State& state) {
    static unsigned char data[1200];
    // One datagram goes to slot 3 with no address given, the other to an address and port; that
    // makes the 2 passed to measure.
    measure(state, 2, [](benchmark::State&, stQvSv* game) {
        queueOutboundPacket(game, nullptr, 3, data, 600);
        queueOutboundPacket(game, "10.1.2.3", 24389, data, 1200);
        flushOutbound(game);
    });
}
BENCHMARK(QueueAndFlush);

// Bursts past the ring's size take the early flush on every datagram.
void BurstThroughAFullRing(benchmark::State& state) {
    static unsigned char data[64];
    measure(state, 1024, [](benchmark::State& st, stQvSv* game) {
        for (int i = 0; i < 1024; ++i) queueOutboundPacket(game, "10.1.2.3", 24389, data, sizeof data);
        // Pausing stops only the benchmark's clock. The allocation counter keeps running, so an
        // allocation in the flushes below still fails the run.
        st.PauseTiming();
        // Repeats the flush once per place in the ring, so leftovers of this burst do not weigh on
        // the next round.
        for (int i = 0; i < QV_OUT_RING; ++i) flushOutbound(game);
        st.ResumeTiming();
    });
}
BENCHMARK(BurstThroughAFullRing)->Unit(benchmark::kMicrosecond);

void ClientTextToAll(benchmark::State& state) {
    measure(state, 2, [](benchmark::State&, stQvSv* game) {
        // Slot -1 addresses all players. Ring occupies two slots, hence two datagrams a round.
        queueClientText(game, -1, "AWelcome to the server, framed plain for one player and scrambled for another");
        flushOutbound(game);
    });
}
BENCHMARK(ClientTextToAll);

}  // namespace
