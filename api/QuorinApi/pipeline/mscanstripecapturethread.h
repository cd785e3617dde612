// MScanStripeCaptureThread: the engine thread ("Scan capture thread") that reads a capture
// run's accepted lines. Its receiver's accepted event wakes it; it then takes every waiting
// line from the run's captured data, oldest frame first, rebuilds each as a stripe and hands it
// to the sink (the stripe's ownership goes with it); lines without a positive trigger number
// are dropped. Flush reads what waits on the thread and returns when done. An error ends the
// thread and goes to the thread-error handler; the lines still in the service stay there.
#pragma once

#include "api/QuorinApi/pipeline/mcaptureruneventreceiver.h"
#include "api/QuorinApi/pipeline/mpipeline.h"
#include "scanserver/interfaces/scannerservice.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/menginethread.h"
#include "framework/scandata/mscanstripe2d.h"
#include "platform/com/comptr.h"

class MScanStripeCaptureThread : public MEngineThread {
 public:
  // "NoSink" for a null sink.
  MScanStripeCaptureThread(MPipeline::ISink<MScanStripe2D*>* sink,
                           IThreadErrorHandler* errorHandler);
  ~MScanStripeCaptureThread() override;

  // The run to read (null: none), replacing the previous one, whose events are left. Refused
  // while the thread is active ("ThreadRunning"). A run whose captured data cannot be had
  // ("GetCapturedData", with the COM error) or whose events cannot be subscribed ("Advise",
  // with the COM error) is not kept.
  void SetCaptureRun(DICaptureRunD* run);

 protected:
  void ThreadFunction() override;
  void OnFlush() override { ProcessNewStripes(); }

 private:
  // Takes lines until the service has none: "GetScanLineSerialized" (with the COM error),
  // "GetArray" for an announced line without bytes, "Read" for bytes that are no stripe.
  void ProcessNewStripes();
  void ReleaseRun();

  CComPtr<DICaptureRunD> m_run;
  CComPtr<DICoMCapturedData> m_capturedData;
  MCaptureRunEventReceiver m_receiver;
  MPipeline::ISink<MScanStripe2D*>* m_sink;
};
