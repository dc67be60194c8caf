// Costs of the network layer's in-memory paths: address text parsing (the
// monitoring panel converts every adapter on each refresh) and the outgoing
// packet queue (one push per log record offered to the network).

#include <benchmark/benchmark.h>

#include <string>

#include "kesh/network/mesh_network.h"
#include "kesh/network/network_adapter_manager.h"

namespace {

void bm_ipv4_to_uint(benchmark::State& state) {
    const std::string texts[] = {"192.168.1.5", "10.0.0.255", "1.2.3.x", "255.255.255.255."};
    std::uint32_t sum = 0;
    for (auto _ : state) {
        for (const std::string& t : texts) sum += kesh::socket::ipv4_to_uint(t);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(bm_ipv4_to_uint);

void bm_packet_queue_push_pop(benchmark::State& state) {
    kesh::packet_queue q;
    const std::string packet(static_cast<std::size_t>(state.range(0)), 'r');
    std::string out;
    for (auto _ : state) {
        q.push(packet);
        q.pop(out, 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(bm_packet_queue_push_pop)->Arg(200)->Arg(1400);

}  // namespace
