// cAsyncPosForwarder: the "Position forwarder thread", which hands the arm handler's positions
// to the receiver (the driver) in order, so that the handler never waits for the client.
#pragma once

#include "framework/core/mthreadsafefifo.h"
#include "localisers/QuorinArvoServer/arvopos.h"
#include "localisers/QuorinArvoServer/cthreadbase.h"

class cAsyncPosForwarder : public cWorkerThread {
 public:
  cAsyncPosForwarder();
  ~cAsyncPosForwarder() override;

  // A copy joins the queue and the thread wakes.
  void QueuePosition(const stArvoPos& position);
  void ClearQueue();
  // The previous receiver.
  IPosReceiver* SetReceiver(IPosReceiver* receiver);
  IPosReceiver* GetReceiver();
  void SetTraceLevel(ULONG level) { m_traceLevel = level; }

 protected:
  bool OnStart() override;
  void OnEvent() override;

 private:
  void Trace(const stArvoPos& position);

  CRITICAL_SECTION m_lock;  // of the receiver
  // Its ring keeps its slots from one position to the next: queuing allocates only to grow.
  MThreadSafeFifo<stArvoPos> m_queue{64};
  IPosReceiver* m_receiver = nullptr;
  std::atomic<ULONG> m_traceLevel{0};
};
