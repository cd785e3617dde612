/*
 * Waits on the input queue's event and, when woken, empties the queue into one line of the
 * qualification data, dropping stripes without a valid machine location. The same routine serves
 * the flush. Target data and line are set before the thread starts, because the worker reads both
 * without a lock.
 */
#include "api/QuorinApi/pipeline/mlinebufferthread.h"

#include <memory>

#include "api/QuorinApi/pipeline/pipelinethread.h"
#include "api/QuorinApi/pipeline/stripes.h"
#include "framework/core/itemstatus.h"
#include "framework/core/tracing.h"
#include "platform/sync/wait.h"

FLOW_CLASS(MLinebufferThread);

namespace {

struct StripeDeleter {
  void operator()(MScanStripe2D* stripe) const { MPipeline::DeleteStripe(stripe); }
};

}  // namespace

MLinebufferThread::MLinebufferThread(MThreadSafeFifoOutput<MScanStripe2D*>* input,
                                     IThreadErrorHandler* errorHandler)
    : MEngineThread(errorHandler), m_input(input) {
  AddEvent(m_input->GetEvent(),
           new MCallbackFunctorImp<MLinebufferThread>(this, &MLinebufferThread::ProcessStripe));
}

MLinebufferThread::~MLinebufferThread() { ForceStop(); }

void MLinebufferThread::SetScancloud(MPlateQualificationData* data) {
  FLOW_METHOD(MLinebufferThread, "SetScancloud");
  // Refused while active, since the worker could otherwise switch data in the middle of a queue.
  if (IsActive()) FLOW_THROW_ERROR("ThreadRunning");
  m_data = data;
}

void MLinebufferThread::SetScancloud(LONG line) {
  FLOW_METHOD(MLinebufferThread, "SetScancloud");
  if (IsActive()) FLOW_THROW_ERROR("ThreadRunning");
  m_line = line;
}

void MLinebufferThread::ThreadFunction() {
  FLOW_METHOD(MLinebufferThread, "ThreadFunction");
  MPipelineThreadScope scope(_T("Linebuffer thread"));
  SignalThreadStarted();
  while (!IsStopRequested()) WaitForEvents(INFINITE);
}

void MLinebufferThread::ProcessStripe() {
  MScanStripe2D* taken = nullptr;
  // One wake-up takes all that is queued, so several pushes behind a single signal lose nothing.
  while (!IsStopRequested() && m_input->Pop(taken)) {
    // Owned from here on, so the stripe is deleted when it is skipped and also when AddStripe
    // raises.
    std::unique_ptr<MScanStripe2D, StripeDeleter> stripe(taken);
    if (m_data != nullptr && IsStatusValid(stripe->GetPositionInfo().MachineLocationStatus)) {
      m_data->AddStripe(m_line, *stripe);
    }
  }
}
