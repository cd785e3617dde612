/*
 * Moves accepted lines from a capture run's COM data to the sink as stripes. SetCaptureRun
 * prepares the source while the thread is inactive: it fetches the captured data and subscribes
 * the receiver. From then on either the receiver's event or a flush leads to ProcessNewStripes,
 * which reads until no line is left. Failures on the way are thrown, and a stripe not yet handed
 * over is deleted by its owning pointer.
 */
#include "api/QuorinApi/pipeline/mscanstripecapturethread.h"

#include <memory>

#include "api/QuorinApi/pipeline/comerror.h"
#include "api/QuorinApi/pipeline/pipelinethread.h"
#include "api/QuorinApi/pipeline/serializedstripe.h"
#include "api/QuorinApi/pipeline/stripes.h"
#include "framework/core/tracing.h"
#include "platform/sync/wait.h"

FLOW_CLASS(MScanStripeCaptureThread);

namespace {

struct CaptureStripeDeleter {
  void operator()(MScanStripe2D* stripe) const { MPipeline::DeleteStripe(stripe); }
};

const TCHAR kGetCapturedData[] = _T("GetCapturedData");
const TCHAR kAdviseStep[] = _T("Advise");
const TCHAR kGetScanLineSerialized[] = _T("GetScanLineSerialized");

}  // namespace

MScanStripeCaptureThread::MScanStripeCaptureThread(MPipeline::ISink<MScanStripe2D*>* sink,
                                                   IThreadErrorHandler* errorHandler)
    : MEngineThread(errorHandler), m_sink(sink) {
  FLOW_METHOD(MScanStripeCaptureThread, "MScanStripeCaptureThread");
  if (m_sink == nullptr) FLOW_THROW_ERROR("NoSink");
  // The event belongs to the receiver, which lives as long as this object, so one registration
  // serves every run set later.
  AddEvent(m_receiver.GetAcceptedEvent(), new MCallbackFunctorImp<MScanStripeCaptureThread>(
                                              this, &MScanStripeCaptureThread::ProcessNewStripes));
  FLOW_CONSTRUCTED();
}

MScanStripeCaptureThread::~MScanStripeCaptureThread() {
  FLOW_METHOD(MScanStripeCaptureThread, "~MScanStripeCaptureThread");
  FLOW_DESTROYING();
  // The worker must have ended before the run is released, because ProcessNewStripes reads through
  // m_capturedData without a lock.
  ForceStop();
  ReleaseRun();
}

void MScanStripeCaptureThread::SetCaptureRun(DICaptureRunD* run) {
  FLOW_METHOD(MScanStripeCaptureThread, "SetCaptureRun");
  if (IsActive()) FLOW_THROW_ERROR("ThreadRunning");
  // The previous run goes before the new one is checked, so a refused run leaves the thread with
  // none.
  ReleaseRun();
  if (run == nullptr) return;
  CComPtr<IUnknown> data;
  HRESULT hr = run->GetCapturedData(&data);
  CComPtr<DICoMCapturedData> capturedData;
  if (SUCCEEDED(hr)) {
    // A call that succeeds but returns no object is turned into E_POINTER and so fails like the
    // others.
    hr = data ? data->QueryInterface(IID_DICoMCapturedData, reinterpret_cast<void**>(&capturedData))
              : E_POINTER;
  }
  if (FAILED(hr)) ThrowComError(flowScope_, __LINE__, kGetCapturedData, hr, run);
  // A run whose events do not reach the receiver would give no line before the flush at its
  // end: it is refused.
  hr = m_receiver.Advise(run);
  if (FAILED(hr)) ThrowComError(flowScope_, __LINE__, kAdviseStep, hr, run);
  // The members are set after both steps have succeeded; on an earlier throw the local pointers
  // release what was fetched.
  m_run = run;
  m_capturedData = capturedData;
}

void MScanStripeCaptureThread::ThreadFunction() {
  FLOW_METHOD(MScanStripeCaptureThread, "ThreadFunction");
  MPipelineThreadScope scope(_T("Scan capture thread"));
  SignalThreadStarted();
  while (!IsStopRequested()) WaitForEvents(INFINITE);
}

void MScanStripeCaptureThread::ProcessNewStripes() {
  FLOW_METHOD(MScanStripeCaptureThread, "ProcessNewStripes");
  if (!m_capturedData) return;
  for (;;) {
    MSerializedStripe line;
    LONG index = -1;
    const HRESULT hr = m_capturedData->GetScanLineSerialized(line.Get(), &index);
    const bool bytes = line.AccessBytes();
    // The order of the checks matters: a failed call comes first, then a negative index, which
    // means that no line waits and ends the loop. Missing bytes are an error only after that, for
    // a line that was really announced.
    if (FAILED(hr)) {
      ThrowComError(flowScope_, __LINE__, kGetScanLineSerialized, hr, m_capturedData);
    }
    if (index < 0) return;
    if (!bytes) FLOW_THROW_ERROR("GetArray");
    // Owned here until the sink takes it, so a failed read and a line with trigger number 0 both
    // delete the stripe.
    std::unique_ptr<MScanStripe2D, CaptureStripeDeleter> stripe(MPipeline::NewStripe());
    if (!line.ReadInto(*stripe)) FLOW_THROW_ERROR("Read");
    if (stripe->GetTriggerNumber() > 0) {
      FLOW_TIMING_POINT(index, stripe->GetTriggerNumber());
      m_sink->Add(stripe.release());
    }
  }
}

void MScanStripeCaptureThread::ReleaseRun() {
  m_receiver.Unadvise();
  m_capturedData.Release();
  m_run.Release();
}
