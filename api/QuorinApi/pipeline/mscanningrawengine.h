// MScanningRawEngine: the engine of raw scanning, the scanner's stripes without localiser
// poses. It starts a capture run, lets its scan capture thread hand every accepted stripe to
// the sink, and at the end has the run end at the current frame, delivers every line up to it
// and stops. The engine lock serialises Start, Stop and StopOnError.
#pragma once

#include "api/QuorinApi/pipeline/capturerunlife.h"
#include "api/QuorinApi/pipeline/mpipeline.h"
#include "api/QuorinApi/pipeline/mscanstripecapturethread.h"
#include "scanserver/interfaces/scannerservice.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/mmutex.h"
#include "platform/com/comptr.h"

class MScanningRawEngine {
 public:
  MScanningRawEngine(MPipeline::ISink<MScanStripe2D*>* stripeSink,
                     IThreadErrorHandler* errorHandler);
  // StopOnError and Reset, their errors traced and dropped.
  ~MScanningRawEngine();
  MScanningRawEngine(const MScanningRawEngine&) = delete;
  MScanningRawEngine& operator=(const MScanningRawEngine&) = delete;

  // The run of the next Start, given to the capture thread (its "ThreadRunning" while it runs).
  void SetCaptureRun(DICaptureRunD* run);
  // As MHandheldScanningEngine's: "NoCaptureRun", "StartCaptureRun"; nothing when running.
  void Start();
  // Ends the run at the current frame, delivers the lines up to it and stops the thread.
  // "Advise" and "StopCaptureRun" leave the engine running.
  void Stop();
  // Stops the run (its answer ignored) and the thread without flushing. Nothing unless running.
  void StopOnError();
  // "EngineRunning" while running; the engine holds no data of its own.
  void Reset();

  bool IsRunning();

 private:
  MMutex m_lock;
  MCaptureRunLife m_life;
  MScanStripeCaptureThread m_captureThread;
};
