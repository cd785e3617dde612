// MHandheldScanningEngine: the engine of a hand-held scanning trigger channel. It joins the
// localiser positions that a position source delivers (on the source's queue thread) and the
// stripes that its scan capture thread reads from a capture run, and hands every stripe,
// completed with its interpolated position, to the stripe sink.
//
//   positions -> upsampler -> derivatives calculator -> interpolator -> aligner -> stripe sink
//   capture run -> "Scan capture thread" --------------------------------^
//
// The position chain runs whenever positions arrive, running or not; its entry takes the
// chain lock, which also guards the chain's flush and reset on the stopping thread. The stop
// waits, under the engine lock, for the source's queue thread to deliver what it holds. Lock
// order: the engine lock, the source's own, the chain lock, the aligner's lock, the queues'.
#pragma once

#include "api/QuorinApi/pipeline/capturerunlife.h"
#include "api/QuorinApi/pipeline/iscanningenginesettings.h"
#include "api/QuorinApi/pipeline/mcaptureruneventreceiver.h"
#include "api/QuorinApi/pipeline/mpipeline.h"
#include "api/QuorinApi/pipeline/mpositioninfoderivativescalculator.h"
#include "api/QuorinApi/pipeline/mpositioninfoindexupsampler.h"
#include "api/QuorinApi/pipeline/mpositioninfointerpolator.h"
#include "api/QuorinApi/pipeline/mpositionstripealigner.h"
#include "api/QuorinApi/pipeline/mscanstripecapturethread.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/mmutex.h"
#include "framework/qualification/mqualificationinfo.h"
#include "platform/com/comptr.h"
#include "scanserver/interfaces/scannerservice.h"

class MHandheldScanningEngine {
 public:
  // The aligner's queues hold this many entries before they grow, by as many.
  static constexpr ULONG kQueueSize = 1000;

  // Reads the settings (not kept): the upsampling factor F ("InvalidIndexUpsamplingFactor"
  // for 0) and the maximum time between positions F x (N + 1). The sink and the handler are
  // not owned; the handler receives the errors of the capture thread. endSilenceMs: how long
  // Stop waits for the run's next line event (tests give a short time).
  MHandheldScanningEngine(IScanningEngineSettings& settings,
                          MPipeline::ISink<MScanStripe2D*>* stripeSink,
                          IThreadErrorHandler* errorHandler,
                          DWORD endSilenceMs = MCaptureRunEventReceiver::kEndSilence);
  // StopOnError and Reset, their errors traced and dropped.
  virtual ~MHandheldScanningEngine();
  MHandheldScanningEngine(const MHandheldScanningEngine&) = delete;
  MHandheldScanningEngine& operator=(const MHandheldScanningEngine&) = delete;

  // Makes the source deliver into the position chain; before the source's run starts. The
  // source's run must have ended before the engine goes.
  void AttachReceiver(MPipeline::ISource<MPositionInfo>* source);
  // The run of the next Start, given to the capture thread (its "ThreadRunning" while it runs).
  void SetCaptureRun(DICaptureRunD* run);
  // The qualification of the tool poses (a copy; none for null); before the engine starts.
  void SetQualification(const MQualificationInfo* qualification);

  // Starts the capture run, then the capture thread. Nothing when running; "NoCaptureRun"
  // without a run; "StartCaptureRun". When the thread does not start, the run is stopped again.
  void Start();
  // Ends the run at the current frame (see EndCaptureRun), then delivers what is left: the
  // positions still queued in the attached source (its error traced and dropped), those held
  // in the chain, the lines read, the aligner's queues; and stops the thread. Nothing unless
  // running. "Advise" and "StopCaptureRun" leave the engine running.
  void Stop();
  // Stops the run (its answer ignored) and the capture thread, without waiting for the run's
  // end or flushing anything, then Reset. Nothing unless running.
  void StopOnError();
  // Forgets the positions held in the chain, so that a new run starts without them.
  // "EngineRunning" while running.
  void Reset();

  bool IsRunning();

 protected:
  MMutex& GetLock() { return m_lock; }

 private:
  // The chain's entry: every position enters under the chain lock.
  class PositionEntry : public MPipeline::ISink<MPositionInfo> {
   public:
    explicit PositionEntry(MHandheldScanningEngine& engine) : m_engine(engine) {}
    void Add(const MPositionInfo& position) override;

   private:
    MHandheldScanningEngine& m_engine;
  };

  // The positions the derivatives calculator holds go on; the interpolator's is forgotten.
  void FlushPositionChain();

  // The positions the source still queues go into the chain.
  void DrainSource();

  DWORD m_endSilence;
  MMutex m_lock;
  MCaptureRunLife m_life;
  MPipeline::ISource<MPositionInfo>* m_source = nullptr;
  MMutex m_chainLock;
  MPositionStripeAligner m_aligner{kQueueSize, kQueueSize};
  MPositionInfoInterpolator m_interpolator;
  MPositionInfoDerivativesCalculator m_derivatives;
  MPositionInfoIndexUpsampler m_upsampler;
  PositionEntry m_entry{*this};
  MScanStripeCaptureThread m_captureThread;
};
