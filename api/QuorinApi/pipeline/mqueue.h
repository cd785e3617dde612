// MPipeline::MQueue: a pipeline stage with a worker thread of its own. Add pushes the item into
// the queue's FIFO on the caller's thread; the worker hands the FIFO's items, oldest first and
// one at a time, to the sink. A stop request ends the worker even while items wait: the engine
// thread's flush and stop events come before the FIFO's event in its wait, and the delivery
// looks for it between two items. Flush returns once every item pushed before it has reached
// the sink. Destruction stops the worker without delivering what is left.
#pragma once

#include "api/QuorinApi/pipeline/mpipeline.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/mcallback.h"
#include "framework/core/menginethread.h"
#include "platform/sync/wait.h"

namespace MPipeline {

// Raises ("MQueue", "SetSink", "ThreadRunning").
[[noreturn]] void ThrowQueueRunning();

template <class T>
class MQueue : public ISource<T>, public ISink<T>, public MEngineThread, public MThreadSafeFifo<T> {
 public:
  // errorHandler receives an error that a sink raises on the worker; the worker then ends and
  // the items still queued stay in the FIFO.
  explicit MQueue(IThreadErrorHandler* errorHandler)
      : MEngineThread(errorHandler), MThreadSafeFifo<T>(1) {
    AddEvent(this->GetEvent(), new MCallbackFunctorImp<MQueue>(this, &MQueue::Process));
  }
  ~MQueue() override { ForceStop(); }
  MQueue(const MQueue&) = delete;
  MQueue& operator=(const MQueue&) = delete;

  // "ThreadRunning" while the worker is active.
  void SetSink(ISink<T>* sink) override {
    if (IsActive()) ThrowQueueRunning();
    m_sink = sink;
  }
  void Add(const T& item) override { this->Push(item); }

 protected:
  void ThreadFunction() override {
    SignalThreadStarted();
    while (!IsStopRequested()) WaitForEvents(INFINITE);
  }
  void OnFlush() override { Process(); }

 private:
  // Without a sink nothing is taken. A stop request ends the delivery between two items.
  void Process() {
    if (m_sink == nullptr) return;
    while (!IsStopRequested() && this->Pop(m_item)) m_sink->Add(m_item);
  }

  ISink<T>* m_sink = nullptr;
  T m_item;  // the worker's slot for the item it delivers
};

}  // namespace MPipeline
