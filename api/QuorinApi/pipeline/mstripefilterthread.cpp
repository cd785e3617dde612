/*
 * Sorts the stripes of an input FIFO into those passed to the sink and those deleted.
 * ProcessStripes does the work for both the FIFO's event and a flush, and either sheds a stripe or
 * gives it to Filter. A popped stripe belongs to this thread until the sink takes it over.
 */
#include "api/QuorinApi/pipeline/mstripefilterthread.h"

#include <memory>

#include "api/QuorinApi/pipeline/pipelinethread.h"
#include "api/QuorinApi/pipeline/stripes.h"
#include "framework/core/tracing.h"
#include "platform/sync/wait.h"

FLOW_CLASS(MStripeFilterThread);

namespace {

struct FilterStripeDeleter {
  void operator()(MScanStripe2D* stripe) const { MPipeline::DeleteStripe(stripe); }
};

}  // namespace

MStripeFilterThread::MStripeFilterThread(MThreadSafeFifoOutput<MScanStripe2D*>* input,
                                         MPipeline::ISink<MScanStripe2D*>* sink,
                                         IFilterStripeProgress* progress,
                                         IThreadErrorHandler* errorHandler)
    : MEngineThread(errorHandler), m_input(input), m_sink(sink), m_progress(progress) {
  AddEvent(m_input->GetEvent(), new MCallbackFunctorImp<MStripeFilterThread>(
                                    this, &MStripeFilterThread::ProcessStripes));
}

MStripeFilterThread::~MStripeFilterThread() {
  FLOW_METHOD(MStripeFilterThread, "~MStripeFilterThread");
  FLOW_DESTROYING();
  ForceStop();
}

void MStripeFilterThread::SetFilter(IStripeFilterChain* chain) {
  FLOW_METHOD(MStripeFilterThread, "SetFilter");
  if (IsActive()) FLOW_THROW_ERROR("ThreadRunning");
  m_chain = chain;
}

void MStripeFilterThread::ThreadFunction() {
  FLOW_METHOD(MStripeFilterThread, "ThreadFunction");
  MPipelineThreadScope scope(_T("Stripe filter thread"));
  SignalThreadStarted();
  while (!IsStopRequested()) WaitForEvents(INFINITE);
}

void MStripeFilterThread::ProcessStripes() {
  MScanStripe2D* stripe = nullptr;
  while (!IsStopRequested() && m_input->Pop(stripe)) {
    // The count no longer includes the stripe just popped. With eight queued and none arriving,
    // the first two see 7 and 6 behind them and are dropped; the third sees 5 and is filtered, as
    // are the rest.
    if (m_input->GetCount() >= kShedding) {
      MPipeline::DeleteStripe(stripe);
    } else {
      Filter(stripe);
    }
  }
}

void MStripeFilterThread::Filter(MScanStripe2D* stripe) {
  // Deletes the stripe when the chain rejects it or throws.
  std::unique_ptr<MScanStripe2D, FilterStripeDeleter> owned(stripe);
  DWORD code = 0;
  bool accepted = true;
  if (m_chain != nullptr) m_chain->RunFilter(*stripe, code, accepted);
  if (accepted) m_sink->Add(owned.release());
  // Starting from 0, the codes 0, 3, 3, 0 give two messages, for the first 3 and the last 0.
  if (m_progress != nullptr && code != m_lastCode) {
    m_progress->OnFilterStripeMessage(code, accepted);
    m_lastCode = code;
  }
}
