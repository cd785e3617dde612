// Cycles from the simulator's stream (one 6D scene pose each, 115-byte frames) at 25, 100, 500
// and 1000 Hz to a registered cycle handler through HandleEvents: the rate delivered and the
// p50/p99 latency from the simulator's send to the handler, beside the framing-only receive of
// the same stream (the data connection's Receive and decode, no dispatch). Both poll every 1 ms,
// as the connection's waits do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "localisers/QuorinOcmmDriver/orbis/orbisservermessages.h"
#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnection.h"
#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnectionclient.h"
#include "simulators/ocmm/ocmm_simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSeconds = 1.0;

// The microsecond count is cut to 32 bits and so wraps about every 71.6 minutes. Only differences
// between two such readings mean anything.
std::uint32_t NowUs32() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
          .count());
}

// Collects one latency per value. Samples come either through the handler call or straight from
// Note, so both benchmarks share the same arithmetic and the same report.
struct LatencyRecorder : OrbisCycleHandler {
  void OnCycle(int, std::vector<KValue*>* values) override {
    for (KValue* value : *values) Note(static_cast<std::uint32_t>(value->GetTimestamp()));
  }
  // Unsigned subtraction stays right across a wrap: sent at 4294967290 and noted at 10 gives 16.
  // It needs the sender's timestamp to be in microseconds of the same steady clock.
  void Note(std::uint32_t sentUs) { latencies.push_back(NowUs32() - sentUs); }
  std::vector<std::uint32_t> latencies;
};

// Points discovery at the loopback address with the simulator's own ports; the empty reply group
// means that replies come unicast.
OrbisNetworkSettings Loopback(const ocmmsim::Simulator& simulator) {
  OrbisNetworkSettings network;
  network.requestGroup = "127.0.0.1";
  network.discoveryPort = simulator.discoveryPort();
  network.replyGroup = "";
  network.primaryPort = simulator.primaryPort();
  network.secondaryPort = simulator.secondaryPort();
  network.routerPort = simulator.routerPort();
  return network;
}

// Sorts the caller's vector in place, then reads the percentiles by rank.
void Report(benchmark::State& state, std::vector<std::uint32_t>& latencies, double seconds) {
  std::sort(latencies.begin(), latencies.end());
  // The rank is cut to a whole index and held to the last sample: with 25 samples p50 reads index
  // 12 and p99 index 24. With no samples it gives 0 instead of indexing an empty vector.
  const auto at = [&](double q) {
    return latencies.empty() ? 0.0
                             : double(latencies[std::min(latencies.size() - 1,
                                                          std::size_t(q * latencies.size()))]);
  };
  state.counters["delivered_hz"] = double(latencies.size()) / seconds;
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

// Runs one stream for kSeconds, calling receive about every millisecond. The receive callable must
// take everything that is waiting and return, since a blocking one would overrun the time limit.
template <class Receive>
void RunStream(benchmark::State& state, Receive receive, LatencyRecorder& recorder,
               ocmmsim::Simulator& simulator) {
  const double hz = double(state.range(0));
  double seconds = 0;
  for (auto _ : state) {
    // Samples are dropped at the start of each iteration, so the report covers the last one only.
    recorder.latencies.clear();
    simulator.StreamCycles(hz);
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::duration<double>(kSeconds)) {
      receive();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    simulator.StreamCycles(0);
    // The measured time is used for the rates, not kSeconds, because the last receive and sleep
    // can run past the limit.
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["sent_hz"] = double(simulator.CyclesSent()) / seconds;
  Report(state, recorder.latencies, seconds);
}

void BM_CyclesToHandler(benchmark::State& state) {
  ocmmsim::Simulator simulator{ocmmsim::Config{}};
  simulator.Start();
  // Declared before the connection, so it is destroyed after it and the registered pointer stays
  // valid for the connection's whole life.
  LatencyRecorder recorder;
  OrbisTCPConnection connection(ClientIdentity{}, nullptr, Loopback(simulator));
  if (connection.Connect("127.0.0.1") != 0 || connection.RegisterCycleHandler(0, &recorder) != 0) {
    state.SkipWithError("no connection to the simulator");
    return;
  }
  RunStream(state, [&] { connection.HandleEvents(); }, recorder, simulator);
}

void BM_FramingOnlyReceive(benchmark::State& state) {
  ocmmsim::Simulator simulator{ocmmsim::Config{}};
  simulator.Start();
  LatencyRecorder recorder;
  OrbisTCPConnection connection(ClientIdentity{}, nullptr, Loopback(simulator));
  if (connection.Connect("127.0.0.1") != 0 || connection.RegisterCycleHandler(0, &recorder) != 0) {
    state.SkipWithError("no connection to the simulator");
    return;
  }
  // Reading the data connection directly bypasses HandleEvents, so samples come from the loop
  // below and not from OnCycle.
  KNetObjectEthernetTCP* data = connection.GetClient().GetDataConnection();
  RunStream(
      state,
      [&] {
        // Empties the connection on each poll; a null message means nothing more is waiting.
        for (;;) {
          KMessage* message = nullptr;
          if (data->Receive(&message) != 0 || !message) return;
          if (auto* cycle = dynamic_cast<KMessageOrbisServer2OrbisClient_cycle*>(message)) {
            for (const auto& value : cycle->GetValues()) {
              recorder.Note(static_cast<std::uint32_t>(value->GetTimestamp()));
            }
          }
          // A received message belongs to this loop, whether or not it was a cycle.
          delete message;
        }
      },
      recorder, simulator);
}

// The argument is the stream rate in Hz. The iteration count is fixed at one because the body
// already lasts a second.
BENCHMARK(BM_CyclesToHandler)->Arg(25)->Arg(100)->Arg(500)->Arg(1000)->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramingOnlyReceive)->Arg(25)->Arg(100)->Arg(500)->Arg(1000)->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
