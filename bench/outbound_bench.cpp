// Queueing and flushing datagrams, plain and framed: the cost per datagram
// and proof that none of it allocates.
#include <benchmark/benchmark.h>
#include <string.h>

#include "admin/client_text.h"
#include "alloc_counter.h"
#include "frame/outbound.h"
#include "frame/state.h"
#include "frame/tables.h"

namespace {

long g_sent;
void sendToSlot(int, const void*, int) { ++g_sent; }
void sendToAddress(const char*, int, int, const void*) { ++g_sent; }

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
        tableFree(outboundQueue);
        outboundQueue.growMin = 4;
        outReadIndex = outWriteIndex = 0;
        memset(&sv.slots[3], 0, sizeof sv.slots[3]);
        memset(&sv.slots[4], 0, sizeof sv.slots[4]);
    }
    stQvSv record;
};

void report(benchmark::State& state, size_t allocs, long datagrams) {
    state.counters["allocs/datagram"] = (double)allocs / (double)datagrams;
    state.SetItemsProcessed(datagrams);
    if (allocs != 0) state.SkipWithError("the outbound path allocated");
}

void QueueAndFlush(benchmark::State& state) {
    Ring ring;
    unsigned char data[1200];
    memset(data, 'd', sizeof data);
    size_t allocs = 0;
    for (auto _ : state) {
        alloccount::start();
        queueOutboundPacket(&ring.record, nullptr, 3, data, 600);
        queueOutboundPacket(&ring.record, "10.1.2.3", 24389, data, 1200);
        flushOutbound(&ring.record);
        allocs += alloccount::stop();
    }
    report(state, allocs, (long)state.iterations() * 2);
}
BENCHMARK(QueueAndFlush);

// Bursts past the ring's size take the early flush on every datagram.
void BurstThroughAFullRing(benchmark::State& state) {
    Ring ring;
    unsigned char data[64];
    memset(data, 'b', sizeof data);
    size_t allocs = 0;
    for (auto _ : state) {
        alloccount::start();
        for (int i = 0; i < 1024; ++i) queueOutboundPacket(&ring.record, "10.1.2.3", 24389, data, sizeof data);
        allocs += alloccount::stop();
        state.PauseTiming();
        for (int i = 0; i < QV_OUT_RING; ++i) flushOutbound(&ring.record);
        state.ResumeTiming();
    }
    report(state, allocs, (long)state.iterations() * 1024);
}
BENCHMARK(BurstThroughAFullRing)->Unit(benchmark::kMicrosecond);

void ClientTextToAll(benchmark::State& state) {
    Ring ring;
    const char text[] = "AWelcome to the server, this text is framed plain for one player and scrambled for another";
    size_t allocs = 0;
    for (auto _ : state) {
        alloccount::start();
        queueClientText(&ring.record, -1, text);
        flushOutbound(&ring.record);
        allocs += alloccount::stop();
    }
    report(state, allocs, (long)state.iterations() * 2);
}
BENCHMARK(ClientTextToAll);

}  // namespace
