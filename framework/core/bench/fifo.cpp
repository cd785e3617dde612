// MThreadSafeFifo between a producer and a consumer thread, against a plain mutex-guarded
// deque with a condition variable as the peer.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "framework/core/mthreadsafefifo.h"

namespace {

void BM_FifoPushPopSameThread(benchmark::State& state) {
  MThreadSafeFifo<int> fifo;
  int item = 0;
  for (auto _ : state) {
    fifo.Push(1);
    fifo.Pop(item);
  }
  benchmark::DoNotOptimize(item);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FifoPushPopSameThread);

void BM_FifoProducerConsumer(benchmark::State& state) {
  MThreadSafeFifo<int> fifo;
  std::atomic<bool> done{false};
  std::thread consumer([&] {
    int item = 0;
    while (!done.load(std::memory_order_acquire)) {
      if (fifo.WaitForData(10)) {
        while (fifo.Pop(item)) benchmark::DoNotOptimize(item);
      }
    }
    while (fifo.Pop(item)) benchmark::DoNotOptimize(item);
  });
  for (auto _ : state) fifo.Push(1);
  done.store(true, std::memory_order_release);
  consumer.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FifoProducerConsumer)->UseRealTime();

void BM_PeerDequeProducerConsumer(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<int> queue;
  bool done = false;
  std::thread consumer([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      ready.wait(lock, [&] { return done || !queue.empty(); });
      while (!queue.empty()) {
        benchmark::DoNotOptimize(queue.front());
        queue.pop_front();
      }
      if (done) break;
    }
  });
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      queue.push_back(1);
    }
    ready.notify_one();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  ready.notify_one();
  consumer.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PeerDequeProducerConsumer)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
