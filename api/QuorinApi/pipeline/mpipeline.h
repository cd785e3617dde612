// The stage interfaces of the measurement pipeline and the FIFO sink that decouples two threads.
//
// Items travel in one of two ways. A position record (MPositionInfo and its kin) is passed by
// reference and a stage that keeps it keeps a copy. A stripe (MScanStripe2D*) is a heap object
// whose ownership passes with the pointer: the stage that receives it frees it or passes it on,
// also when its Add raises.
#pragma once

#include "framework/core/mthreadsafefifo.h"
#include "platform/types/wintypes.h"

namespace MPipeline {

template <class T>
class ISink {
 public:
  virtual ~ISink() = default;
  // Hands one item to the stage, on the caller's thread.
  virtual void Add(const T& item) = 0;
};

template <class T>
class ISource {
 public:
  virtual ~ISource() = default;
  // The next stage (not owned). Refused by a stage whose thread runs.
  virtual void SetSink(ISink<T>* sink) = 0;
  // Hands the sink every item still waiting on the source's own thread and returns once the
  // sink has them; a source without a thread of its own holds none.
  virtual void Drain() {}
};

// A FIFO whose Add is its Push, on the producer's thread; the consumer takes the items through
// the FIFO's output view on its own thread.
template <class T>
class MThreadSafeFifoSink : public MThreadSafeFifo<T>, public ISink<T> {
 public:
  explicit MThreadSafeFifoSink(ULONG growBy = 1) : MThreadSafeFifo<T>(growBy) {}
  void Add(const T& item) override { this->Push(item); }
};

}  // namespace MPipeline
