// MTrackingCycleBuffer: the FIFO sink of a tracking channel. It keeps only the newest cycle: a
// push drops the older ones under the same hold of the FIFO's lock, so a reader never sees two.
#pragma once

#include "api/QuorinApi/pipeline/mpipeline.h"
#include "framework/core/mmutex.h"

template <class T>
class MTrackingCycleBuffer : public MPipeline::MThreadSafeFifoSink<T> {
 public:
  MTrackingCycleBuffer() : MPipeline::MThreadSafeFifoSink<T>(1) {}

  void Push(const T& item) override {
    MMutexLock lock(this->GetMutex());
    MThreadSafeFifo<T>::Push(item);
    T dropped;
    while (this->GetCount() > 1) this->Pop(dropped);
  }
};
