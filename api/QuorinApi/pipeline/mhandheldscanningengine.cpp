/*
 * Joins two streams for a hand-held scan: positions run synchronously through the wired stages
 * into the aligner, on the thread that delivers them, while the capture thread feeds stripes into
 * the same aligner. The engine lock covers start, stop and reset; a separate chain lock covers the
 * stages, so positions can still flow while a stop holds the engine lock. A normal stop empties
 * everything from the source end towards the sink.
 */
#include "api/QuorinApi/pipeline/mhandheldscanningengine.h"

#include "api/QuorinApi/pipeline/capturerunlife.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MHandheldScanningEngine);

MHandheldScanningEngine::MHandheldScanningEngine(IScanningEngineSettings& settings,
                                                 MPipeline::ISink<MScanStripe2D*>* stripeSink,
                                                 IThreadErrorHandler* errorHandler,
                                                 DWORD endSilenceMs)
    : m_endSilence(endSilenceMs), m_captureThread(&m_aligner, errorHandler) {
  FLOW_METHOD(MHandheldScanningEngine, "MHandheldScanningEngine");
  // The limit counts upsampled index steps, since the calculator's period stays 1: with factor 4
  // and 2 positions, neighbours up to 4 x 3 = 12 steps apart still count.
  const ULONG positions = settings.GetMaximumReconstructedPositions();
  const ULONG factor = settings.GetSubSamplingFactor();
  m_upsampler.SetFactor(static_cast<LONG>(factor));
  // In unsigned 32-bit arithmetic, as the device's values are.
  m_derivatives.SetMaximumTimeBetweenPositions(static_cast<double>(factor * (positions + 1)));
  m_upsampler.SetSink(&m_derivatives);
  m_derivatives.SetSink(&m_interpolator);
  m_interpolator.SetSink(&m_aligner);
  m_aligner.SetSink(stripeSink);
  FLOW_CONSTRUCTED();
}

MHandheldScanningEngine::~MHandheldScanningEngine() {
  FLOW_METHOD(MHandheldScanningEngine, "~MHandheldScanningEngine");
  FLOW_DESTROYING();
  try {
    StopOnError();
    Reset();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
}

void MHandheldScanningEngine::AttachReceiver(MPipeline::ISource<MPositionInfo>* source) {
  source->SetSink(&m_entry);
  MMutexLock lock(m_lock);
  m_source = source;
}

void MHandheldScanningEngine::SetCaptureRun(DICaptureRunD* run) {
  MMutexLock lock(m_lock);
  m_captureThread.SetCaptureRun(run);
  m_life.SetRun(run);
}

void MHandheldScanningEngine::SetQualification(const MQualificationInfo* qualification) {
  m_aligner.SetQualification(qualification);
}

void MHandheldScanningEngine::Start() {
  FLOW_METHOD(MHandheldScanningEngine, "Start");
  MMutexLock lock(m_lock);
  m_life.Start(flowScope_, [this] { m_captureThread.Start(); });
}

void MHandheldScanningEngine::Stop() {
  FLOW_METHOD(MHandheldScanningEngine, "Stop");
  MMutexLock lock(m_lock);
  m_life.Stop(flowScope_, m_endSilence, [this] {
    // The order matters: drained positions still enter the chain, whose flush then releases the
    // one held back, and the last lines read must reach the aligner before its flush sends
    // unmatched entries out unpaired. The chain lock is not held here, because the source's thread
    // needs it to deliver.
    DrainSource();
    FlushPositionChain();
    m_captureThread.Flush();
    m_aligner.Flush();
    m_captureThread.Stop();
  });
}

void MHandheldScanningEngine::StopOnError() {
  FLOW_METHOD(MHandheldScanningEngine, "StopOnError");
  MMutexLock lock(m_lock);
  // Reset takes the engine lock again on the same thread, so the mutex has to be re-enterable by
  // its owner.
  if (m_life.StopOnError([this] { m_captureThread.ForceStop(); })) Reset();
}

void MHandheldScanningEngine::Reset() {
  FLOW_METHOD(MHandheldScanningEngine, "Reset");
  MMutexLock lock(m_lock);
  if (m_life.IsRunning()) FLOW_THROW_ERROR("EngineRunning");
  FlushPositionChain();
}

bool MHandheldScanningEngine::IsRunning() {
  MMutexLock lock(m_lock);
  return m_life.IsRunning();
}

void MHandheldScanningEngine::DrainSource() {
  FLOW_METHOD(MHandheldScanningEngine, "DrainSource");
  if (m_source == nullptr) return;
  try {
    m_source->Drain();
  } catch (const MException&) {
    // The source's broken worker has reported its error; the stop goes on without its rest.
    FLOW_DISMISSED();
  }
}

void MHandheldScanningEngine::FlushPositionChain() {
  MMutexLock chain(m_chainLock);
  // The flush makes the released position the interpolator's last one, so the discard must follow
  // it; otherwise a new run starting at a lower index would raise "InvalidIndex".
  m_derivatives.Flush();
  m_interpolator.DiscardLastPosition();
}

void MHandheldScanningEngine::PositionEntry::Add(const MPositionInfo& position) {
  // Held through all the stages, and through the stripe sink too when this position completes a
  // pair.
  MMutexLock chain(m_engine.m_chainLock);
  m_engine.m_upsampler.Add(position);
}
