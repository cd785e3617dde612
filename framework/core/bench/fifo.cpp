// MThreadSafeFifo between a producer and a consumer thread, against a plain mutex-guarded
// deque with a condition variable as the peer; and a backlog of 100,000 elements pushed, then
// popped, with growth steps of 1 and 1000, against a std::deque, bare and under a std::mutex.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/sync/wait.h"

#include "framework/core/mthreadsafefifo.h"

namespace {

// Push and pop alternate on one thread, so the queue never holds more than one element and nobody
// waits: the cost of the pair without contention.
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
    // The 10 ms limit on the wait lets the consumer look at done again when no push wakes it. The
    // drain after the loop takes what arrived between the last inner drain and the end.
    while (!done.load(std::memory_order_acquire)) {
      if (fifo.WaitForData(10)) {
        while (fifo.Pop(item)) benchmark::DoNotOptimize(item);
      }
    }
    while (fifo.Pop(item)) benchmark::DoNotOptimize(item);
  });
  for (auto _ : state) fifo.Push(1);
  // Stored after the last Push with release order; the consumer's acquire load pairs with it, so
  // its final drain sees every element.
  done.store(true, std::memory_order_release);
  consumer.join();
  // Counts pushes. Timing ends with the loop, so the final drain and the join are not in the rate.
  state.SetItemsProcessed(state.iterations());
}
// Wall-clock time, because the CPU time measured by default is that of the producer's thread and
// leaves out the consumer.
BENCHMARK(BM_FifoProducerConsumer)->UseRealTime();

void BM_PeerDequeProducerConsumer(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<int> queue;
  bool done = false;
  std::thread consumer([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      // The predicate is tested under the mutex before sleeping, so a notification sent before the
      // wait is not lost and no time limit is needed.
      ready.wait(lock, [&] { return done || !queue.empty(); });
      // The lock is held for the whole drain, so the producer blocks until the batch is gone.
      while (!queue.empty()) {
        benchmark::DoNotOptimize(queue.front());
        queue.pop_front();
      }
      // Checked after the drain under the same lock, so elements pushed before done was set are
      // taken first.
      if (done) break;
    }
  });
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      queue.push_back(1);
    }
    // Sent after the lock is released, so the woken consumer does not run straight into a mutex
    // still held here.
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

// The consumer waits on the FIFO's event handle, as an engine thread does.
void BM_FifoProducerEventConsumer(benchmark::State& state) {
  MThreadSafeFifo<int> fifo;
  std::atomic<bool> done{false};
  // Fetched once before the thread starts; the FIFO outlives its use because join comes before the
  // end of the function.
  const HANDLE event = fifo.GetEvent();
  std::thread consumer([&] {
    int item = 0;
    while (!done.load(std::memory_order_acquire)) {
      if (WaitForSingleObject(event, 10) == WAIT_OBJECT_0) {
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
BENCHMARK(BM_FifoProducerEventConsumer)->UseRealTime();

constexpr int kBacklog = 100000;

void BM_FifoBacklog(benchmark::State& state) {
  const auto growBy = static_cast<ULONG>(state.range(0));
  // One round adds 0 to 99,999, which is 4,999,950,000 and too large for 32 bits.
  long long sum = 0;
  for (auto _ : state) {
    // Built inside the timed loop, so each round starts empty and pays for its growth, and for
    // destruction, again.
    MThreadSafeFifo<int> fifo(growBy);
    for (int i = 0; i < kBacklog; ++i) fifo.Push(i);
    int item = 0;
    while (fifo.Pop(item)) sum += item;
  }
  benchmark::DoNotOptimize(sum);
  // An element pushed and popped counts as one item, as in the two deque peers below.
  state.SetItemsProcessed(state.iterations() * kBacklog);
}
BENCHMARK(BM_FifoBacklog)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PeerDequeBacklog(benchmark::State& state) {
  long long sum = 0;
  for (auto _ : state) {
    std::deque<int> queue;
    for (int i = 0; i < kBacklog; ++i) queue.push_back(i);
    while (!queue.empty()) {
      sum += queue.front();
      queue.pop_front();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kBacklog);
}
BENCHMARK(BM_PeerDequeBacklog)->Unit(benchmark::kMillisecond);

void BM_PeerLockedDequeBacklog(benchmark::State& state) {
  long long sum = 0;
  for (auto _ : state) {
    // One lock for each push and each pop on a single thread: the price of an uncontended mutex on
    // top of the bare deque.
    std::mutex mutex;
    std::deque<int> queue;
    for (int i = 0; i < kBacklog; ++i) {
      std::lock_guard<std::mutex> lock(mutex);
      queue.push_back(i);
    }
    for (;;) {
      std::lock_guard<std::mutex> lock(mutex);
      if (queue.empty()) break;
      sum += queue.front();
      queue.pop_front();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kBacklog);
}
BENCHMARK(BM_PeerLockedDequeBacklog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
