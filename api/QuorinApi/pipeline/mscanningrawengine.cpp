#include "api/QuorinApi/pipeline/mscanningrawengine.h"

#include "api/QuorinApi/pipeline/capturerunlife.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MScanningRawEngine);

MScanningRawEngine::MScanningRawEngine(MPipeline::ISink<MScanStripe2D*>* stripeSink,
                                       IThreadErrorHandler* errorHandler)
    : m_captureThread(stripeSink, errorHandler) {
  FLOW_METHOD(MScanningRawEngine, "MScanningRawEngine");
  FLOW_CONSTRUCTED();
}

MScanningRawEngine::~MScanningRawEngine() {
  FLOW_METHOD(MScanningRawEngine, "~MScanningRawEngine");
  FLOW_DESTROYING();
  try {
    StopOnError();
    Reset();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
}

void MScanningRawEngine::SetCaptureRun(DICaptureRunD* run) {
  MMutexLock lock(m_lock);
  m_captureThread.SetCaptureRun(run);
  m_run = run;
}

void MScanningRawEngine::Start() {
  FLOW_METHOD(MScanningRawEngine, "Start");
  MMutexLock lock(m_lock);
  if (m_running) return;
  if (!m_run) FLOW_THROW_ERROR("NoCaptureRun");
  m_cookie = StartCaptureRun(flowScope_, m_run, [this] { m_captureThread.Start(); });
  m_running = true;
}

void MScanningRawEngine::Stop() {
  FLOW_METHOD(MScanningRawEngine, "Stop");
  MMutexLock lock(m_lock);
  if (!m_running) return;
  EndCaptureRun(flowScope_, m_run, m_cookie);
  m_cookie.Release();
  m_captureThread.Flush();
  m_captureThread.Stop();
  m_running = false;
}

void MScanningRawEngine::StopOnError() {
  FLOW_METHOD(MScanningRawEngine, "StopOnError");
  MMutexLock lock(m_lock);
  if (!m_running) return;
  m_run->Stop(m_cookie);
  m_cookie.Release();
  m_captureThread.ForceStop();
  m_running = false;
}

void MScanningRawEngine::Reset() {
  FLOW_METHOD(MScanningRawEngine, "Reset");
  MMutexLock lock(m_lock);
  if (m_running) FLOW_THROW_ERROR("EngineRunning");
}

bool MScanningRawEngine::IsRunning() {
  MMutexLock lock(m_lock);
  return m_running;
}
