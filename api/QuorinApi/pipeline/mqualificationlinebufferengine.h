// MQualificationLinebufferEngine: the engine of the plate qualification, a hand-held scanning
// engine whose aligned stripes go through a FIFO to the stripe filter thread, and those that
// pass through a second FIFO to the linebuffer thread, which stores them into one scan line of
// the qualification's data. Every operation takes the base engine's lock; Stop flushes the
// stages in the order the data flows, so that nothing is left between them when it returns.
#pragma once

#include "api/QuorinApi/mplatequalificationdata.h"
#include "api/QuorinApi/pipeline/mhandheldscanningengine.h"
#include "api/QuorinApi/pipeline/mlinebufferthread.h"
#include "api/QuorinApi/pipeline/mpipeline.h"
#include "api/QuorinApi/pipeline/mstripefilterthread.h"
#include "api/QuorinApi/pipeline/stripefilterchain.h"

// The two FIFOs, built before the engine that feeds them and gone after it; the stripes left in
// them then are deleted.
struct MQualificationFifos {
  ~MQualificationFifos();
  // Deletes the stripes of both.
  void DeleteStripes();

  MPipeline::MThreadSafeFifoSink<MScanStripe2D*> filteredStripes;  // filter -> linebuffer
  MPipeline::MThreadSafeFifoSink<MScanStripe2D*> alignedStripes;   // aligner -> filter
};

class MQualificationLinebufferEngine : private MQualificationFifos, public MHandheldScanningEngine {
 public:
  // progress hears the filter outcomes (may be null); the handler every thread's errors.
  MQualificationLinebufferEngine(IScanningEngineSettings& settings, IFilterStripeProgress* progress,
                                 IThreadErrorHandler* errorHandler);
  // StopOnError and Reset, their errors traced and dropped.
  ~MQualificationLinebufferEngine() override;

  // The data the stripes go to; the linebuffer thread's "ThreadRunning" during a run.
  void SetScancloud(MPlateQualificationData* data);
  // The chain of the next run; the filter thread's "ThreadRunning" during a run.
  void SetFilter(IStripeFilterChain* chain);

  // Starts the filter and linebuffer threads, collecting into the line, then the base engine.
  // "EngineRunning" when running; when the base does not start, the two threads are stopped.
  void Start(LONG line);
  // The base's Stop, then the filter and linebuffer threads flushed and stopped.
  void Stop();
  // The base's StopOnError, the two threads stopped without flushing, then Reset.
  void StopOnError();
  // The base's Reset; the stripes left in both FIFOs are deleted unfiltered.
  void Reset();

 private:
  void StopThreads();

  MStripeFilterThread m_filterThread;
  MLinebufferThread m_linebufferThread;
};
