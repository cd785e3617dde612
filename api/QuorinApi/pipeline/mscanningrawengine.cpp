/*
 * Drives one scan capture thread through a capture run. The run's state lives in m_life, which
 * receives the thread's part of each start and stop as a lambda, so the methods here add the lock
 * and the tracing around it. SetCaptureRun has to come before Start, as it gives the same run to
 * both members.
 */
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
  // The thread is asked first: while it is active it throws, and m_life then keeps the run that is
  // in use.
  m_captureThread.SetCaptureRun(run);
  m_life.SetRun(run);
}

void MScanningRawEngine::Start() {
  FLOW_METHOD(MScanningRawEngine, "Start");
  MMutexLock lock(m_lock);
  m_life.Start(flowScope_, [this] { m_captureThread.Start(); });
}

void MScanningRawEngine::Stop() {
  FLOW_METHOD(MScanningRawEngine, "Stop");
  MMutexLock lock(m_lock);
  m_life.Stop(flowScope_, MCaptureRunEventReceiver::kEndSilence, [this] {
    // The flush makes the thread read the lines that still wait in the service; stopping without
    // it could leave them there.
    m_captureThread.Flush();
    m_captureThread.Stop();
  });
}

void MScanningRawEngine::StopOnError() {
  FLOW_METHOD(MScanningRawEngine, "StopOnError");
  MMutexLock lock(m_lock);
  m_life.StopOnError([this] { m_captureThread.ForceStop(); });
}

void MScanningRawEngine::Reset() {
  FLOW_METHOD(MScanningRawEngine, "Reset");
  MMutexLock lock(m_lock);
  if (m_life.IsRunning()) FLOW_THROW_ERROR("EngineRunning");
}

bool MScanningRawEngine::IsRunning() {
  MMutexLock lock(m_lock);
  return m_life.IsRunning();
}
