/*
 * Joins the base engine, the filter thread and the linebuffer thread into one start and stop
 * sequence around two shared FIFOs. Start brings up the two consumers before the base engine that
 * produces stripes, while Stop ends the producer first and then drains each consumer in turn.
 * StopOnError gives up what is still queued, and Reset deletes it. These operations nest under the
 * base engine's lock, so the lock has to be one that its owning thread can take again.
 */
#include "api/QuorinApi/pipeline/mqualificationlinebufferengine.h"

#include "api/QuorinApi/pipeline/stripes.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MQualificationLinebufferEngine);

namespace {

void DeleteAll(MThreadSafeFifo<MScanStripe2D*>& fifo) {
  MScanStripe2D* stripe = nullptr;
  while (fifo.Pop(stripe)) MPipeline::DeleteStripe(stripe);
}

}  // namespace

MQualificationFifos::~MQualificationFifos() { DeleteStripes(); }

void MQualificationFifos::DeleteStripes() {
  DeleteAll(alignedStripes);
  DeleteAll(filteredStripes);
}

MQualificationLinebufferEngine::MQualificationLinebufferEngine(IScanningEngineSettings& settings,
                                                               IFilterStripeProgress* progress,
                                                               IThreadErrorHandler* errorHandler)
    : MHandheldScanningEngine(settings, &alignedStripes, errorHandler),
      m_filterThread(&alignedStripes, &filteredStripes, progress, errorHandler),
      m_linebufferThread(&filteredStripes, errorHandler) {
  FLOW_METHOD(MQualificationLinebufferEngine, "MQualificationLinebufferEngine");
  FLOW_CONSTRUCTED();
}

MQualificationLinebufferEngine::~MQualificationLinebufferEngine() {
  FLOW_METHOD(MQualificationLinebufferEngine, "~MQualificationLinebufferEngine");
  FLOW_DESTROYING();
  try {
    // StopOnError returns at once on an engine that is not running, so Reset follows to clear the
    // FIFOs in that case too.
    StopOnError();
    Reset();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
}

void MQualificationLinebufferEngine::SetScancloud(MPlateQualificationData* data) {
  m_linebufferThread.SetScancloud(data);
}

void MQualificationLinebufferEngine::SetFilter(IStripeFilterChain* chain) {
  m_filterThread.SetFilter(chain);
}

void MQualificationLinebufferEngine::Start(LONG line) {
  FLOW_METHOD(MQualificationLinebufferEngine, "Start");
  MMutexLock lock(GetLock());
  if (IsRunning()) FLOW_THROW_ERROR("EngineRunning");
  m_linebufferThread.SetScancloud(line);
  // Outside the try block: if this first start fails, no other thread has been started that would
  // need stopping.
  m_filterThread.Start();
  try {
    m_linebufferThread.Start();
    MHandheldScanningEngine::Start();
  } catch (const MException&) {
    // Threads left running would refuse the next Start.
    StopThreads();
    throw;
  }
}

void MQualificationLinebufferEngine::Stop() {
  FLOW_METHOD(MQualificationLinebufferEngine, "Stop");
  MMutexLock lock(GetLock());
  if (!IsRunning()) return;
  MHandheldScanningEngine::Stop();
  // The filter goes first because its flush still adds accepted stripes to filteredStripes, which
  // the linebuffer thread's flush then takes. In the reverse order those late stripes would stay
  // in the second FIFO.
  m_filterThread.Flush();
  m_linebufferThread.Flush();
  m_filterThread.Stop();
  m_linebufferThread.Stop();
}

void MQualificationLinebufferEngine::StopOnError() {
  FLOW_METHOD(MQualificationLinebufferEngine, "StopOnError");
  MMutexLock lock(GetLock());
  if (!IsRunning()) return;
  MHandheldScanningEngine::StopOnError();
  StopThreads();
  Reset();
}

void MQualificationLinebufferEngine::Reset() {
  FLOW_METHOD(MQualificationLinebufferEngine, "Reset");
  MMutexLock lock(GetLock());
  MHandheldScanningEngine::Reset();
  DeleteStripes();
}

void MQualificationLinebufferEngine::StopThreads() {
  m_filterThread.ForceStop();
  m_linebufferThread.ForceStop();
}
