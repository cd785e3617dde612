// MStripeFilterThread: the engine thread ("Stripe filter thread") of the plate qualification
// that runs the filter chain on every aligned stripe and hands the accepted ones on. It sheds
// load: a stripe taken while six or more wait behind it is dropped unfiltered. The progress
// handler hears each outcome whose code differs from the last one reported. A stop request
// ends the work between two stripes.
#pragma once

#include "api/QuorinApi/pipeline/mpipeline.h"
#include "api/QuorinApi/pipeline/stripefilterchain.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/menginethread.h"
#include "framework/core/mthreadsafefifo.h"

class MStripeFilterThread : public MEngineThread {
 public:
  // Stripes waiting behind the one taken from which it is dropped unfiltered.
  static constexpr ULONG kShedding = 6;

  // None owned; the handler may be null.
  MStripeFilterThread(MThreadSafeFifoOutput<MScanStripe2D*>* input,
                      MPipeline::ISink<MScanStripe2D*>* sink, IFilterStripeProgress* progress,
                      IThreadErrorHandler* errorHandler);
  ~MStripeFilterThread() override;

  // The chain (not owned); "ThreadRunning" while the thread is active. Without a chain every
  // stripe passes with code 0.
  void SetFilter(IStripeFilterChain* chain);

 protected:
  void ThreadFunction() override;
  void OnFlush() override { ProcessStripes(); }

 private:
  void ProcessStripes();
  void Filter(MScanStripe2D* stripe);

  MThreadSafeFifoOutput<MScanStripe2D*>* m_input;
  MPipeline::ISink<MScanStripe2D*>* m_sink;
  IStripeFilterChain* m_chain = nullptr;
  IFilterStripeProgress* m_progress;
  DWORD m_lastCode = 0;
};
